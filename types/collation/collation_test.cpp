// Tests of compiled collations: rule language errors, tailorings and their weights, the
// four comparison levels and the attributes, contractions, expansions, ignorables, the
// three string forms, prefix matching, values with more elements than the iterator's
// fixed buffer, one collation shared by threads, and a randomized check that key order
// equals comparison order.
//
// Raw weights are checked where the default table reproduces them (SPACE 0x001200A2,
// 'a' 0x206600A2 and the tailorings built on them); elsewhere the tests check relative
// order.
#include "types/collation/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "types/collation/collation_internal.h"
#include "types/collation/collation_test_support.h"

namespace {

using tavik::CompiledCollation;
using tavik::collation_test::nchar;

class CollationTest : public tavik::collation_test::PoolTest {
 protected:
  CompiledCollation* compile(const std::u32string& rules) {
    CompiledCollation* c = collatorNew(&env);
    if (!rules.empty()) {
      EXPECT_EQ(collatorDelta(c, text(rules)), 1) << narrow(rules);
    }
    return c;
  }
  // The texts of cmp, match and key go back to the pool at once: long values would
  // fill it otherwise.
  std::int32_t cmp(CompiledCollation* c, const std::u32string& a, const std::u32string& b) {
    tavik::UnicodeString* ua = text(a);
    tavik::UnicodeString* ub = text(b);
    const std::int32_t r = collatorCompare(c, ua, ub);
    unistrDelete(ua);
    unistrDelete(ub);
    return r;
  }
  std::int32_t match(CompiledCollation* c, const std::u32string& pattern, const std::u32string& subject) {
    tavik::UnicodeString* up = text(pattern);
    tavik::UnicodeString* us = text(subject);
    const std::int32_t r = collatorMatch(c, up, us);
    unistrDelete(up);
    unistrDelete(us);
    return r;
  }
  std::vector<std::uint32_t> key(CompiledCollation* c, const std::u32string& s, std::int32_t capacity = 4096) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(capacity));
    tavik::UnicodeString* u = text(s);
    out.resize(static_cast<std::size_t>(collatorGetKey(c, out.data(), capacity, u)));
    unistrDelete(u);
    return out;
  }
  static std::string narrow(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
  }
};

TEST_F(CollationTest, RuleTextsThatDoNotCompile) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const std::u32string bad[] = {
      U"< a",           U"& a <",         U"& a < b c ?",     U"[level 5]",     U"[level 2",
      U"& a < #041#",   U"& #0000# < a",  U"& a < #FFFF#",    U"& a < #110000#", U"[numeric]",
      U"& a < b [level two]",
  };
  for (const auto& rules : bad) {
    CompiledCollation* c = collatorNew(&env);
    EXPECT_EQ(collatorDelta(c, text(rules)), 0) << narrow(rules);
    collatorDelete(c);
  }
  CompiledCollation* c = compile(U"[Level 2] [ALTERNATE Shifted]");
  EXPECT_EQ(c->strength, 2);
  EXPECT_EQ(c->alternate, 1);
  EXPECT_EQ(c->tailoring, nullptr);
  // A new delta starts from the defaults.
  EXPECT_EQ(collatorDelta(c, text(U"[numeric on]")), 1);
  EXPECT_EQ(c->strength, 3);
  EXPECT_EQ(c->numeric, 1);
  EXPECT_EQ(collatorDelta(c, text(U"")), 1);
  EXPECT_EQ(c->numeric, 0);
}

TEST_F(CollationTest, DefaultTableRawWeights) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  CompiledCollation* c = compile(U"");
  EXPECT_EQ(key(c, U"a"), (std::vector<std::uint32_t>{0x206600A2}));
  EXPECT_EQ(key(c, U"A"), (std::vector<std::uint32_t>{0x20660088}));
  EXPECT_EQ(key(c, U" "), (std::vector<std::uint32_t>{0x001200A2}));
  EXPECT_EQ(key(c, U"\u4E00"), (std::vector<std::uint32_t>{0xFE8100A2, 0x80000000u | (0x4E00u & 0x3FFF) << 17}));
  EXPECT_EQ(key(c, U"\U00020000"), (std::vector<std::uint32_t>{0xFF0800A2, 0x80000000u}));
  const auto acute = key(c, U"\u0301");
  ASSERT_EQ(acute.size(), 1u);
  EXPECT_EQ(acute[0] >> 16, 0u);  // a non-spacing mark: no primary
  EXPECT_EQ(acute[0] & 0x3F, 0x22u);
  EXPECT_EQ(key(c, U"\u00C5"), key(c, U"A\u030A"));
  EXPECT_EQ(key(c, U"\u0000\u200B"), (std::vector<std::uint32_t>{}));
}

struct Order {
  const char32_t* rules;
  const char32_t* a;
  const char32_t* b;
  std::int32_t expected;
};

TEST_F(CollationTest, Order) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const Order cases[] = {
      // Default table and levels.
      {U"", U"a", U"A", -1},
      {U"[casefirst upper]", U"a", U"A", 1},
      {U"[level 2]", U"a", U"A", 0},
      {U"", U"a", U"\u00E1", -1},
      {U"", U"\u00E1", U"b", -1},
      {U"[level 1]", U"\u00E1", U"A", 0},
      {U"", U"\u00C5", U"A\u030A", 0},
      {U"", U"ab", U"abc", -1},
      {U"", U"", U"a", -1},
      {U"", U" ", U"a", -1},
      {U"", U"a\u0001b", U"ab", 0},       // completely ignorable
      {U"", U"\u0439", U"\u0438\u0306", 0},  // a contraction of the default table
      {U"", U"\u0439", U"\u0438", 1},
      {U"", U"\u0E40\u0E01", U"\u0E02", -1},  // a Thai prevowel sorts after its consonant
      {U"[level 1]", U"\u00E6", U"ae", 1},    // a letter of its own in this table
      {U"", U"\uFB00", U"ff", 1},             // an expansion, different at level 3
      {U"[level 2]", U"\uFB00", U"ff", 0},
      {U"", U"z", U"\u4E00", -1},
      {U"", U"\u4E00", U"\u3400", -1},        // implicit weights: core ideographs first
      {U"", U"\U0010FFFD", U"\u4E00", 1},
      // Accent order.
      {U"", U"c\u00F4te", U"co\u0302te\u0301", -1},
      {U"[accentorder backward]", U"cot\u00E9", U"c\u00F4te", 1},
      {U"", U"cot\u00E9", U"c\u00F4te", -1},
      // Alternate handling.
      {U"[alternate shifted]", U"de-luge", U"deluge", 0},
      {U"[alternate shifted][level 4]", U"de-luge", U"deluge", -1},
      {U"[alternate shift-trimmed][level 4]", U"de-luge", U"deluge", 1},
      {U"", U"de-luge", U"deluge", -1},
      // Kana.
      {U"[hiragana on]", U"\u3042", U"\u30A2", 0},
      {U"[hiragana on][level 4]", U"\u3042", U"\u30A2", -1},
      {U"[hiragana on][level 4]", U"\u30A2", U"\uFF71", 0},
      {U"[level 4]", U"\u3042", U"\u30A2", -1},
      // Numeric ordering.
      {U"[numeric on]", U"a9", U"a10", -1},
      {U"", U"a9", U"a10", 1},
      {U"[numeric on]", U"007", U"7", -1},
      {U"[numeric on]", U"7", U"08", -1},
      {U"[numeric on]", U"x123456789", U"x123456790", -1},
      {U"[numeric on]", U"x99999", U"x100000", -1},
      {U"[numeric on]", U"\u0661\u0660", U"9", 1},  // digits of any script
      // Tailorings.
      {U"& a < b", U"b", U"a", 1},
      {U"& a < b", U"b", U"\u00E1", 1},
      {U"& a < b", U"b", U"c", -1},
      {U"& a < b <<< B", U"b", U"B", -1},
      {U"[level 2] & a < b <<< B", U"b", U"B", 0},
      {U"& a < x & a < y", U"y", U"x", -1},
      {U"& a < x & a < y", U"a", U"y", -1},
      {U"& a < b < c", U"b", U"c", -1},
      {U"& a < b < c", U"c", U"\u00E0", 1},
      {U"& a < b < c", U"c", U"d", -1},
      {U"& a = b", U"a", U"b", 0},
      {U"& a , b", U"a", U"b", -1},
      {U"& a < b , c", U"b", U"c", -1},
      {U"& a < b , c", U"c", U"\u00E0", 1},
      {U"& a ; b", U"b", U"\u00E0", 1},
      {U"& a ; b", U"b", U"a", 1},
      {U"& a ; b", U"b", U"A", 1},
      {U"& < z", U"z", U"\uA000", 1},
      {U"& < z", U"z", U"\u4E00", -1},
      {U"& < z < y", U"z", U"y", -1},
      {U"& c < ch", U"ch", U"c", 1},
      {U"& c < ch", U"ch", U"cz", 1},
      {U"& c < ch", U"ch", U"d", -1},
      {U"& c < ch", U"Ch", U"ch", -1},  // only ch is tailored
      {U"& c < ch", U"c\u0301h", U"ch", -1},  // a mark between them breaks the unit
      {U"& c < ch & ch < chx", U"chx", U"chy", 1},
      {U"& c < ch & ch < chx", U"chy", U"ci", 1},
      {U"& a < \"-\"", U"-", U"b", -1},
      {U"& #61# < #E9#", U"\u00E9", U"b", -1},
      {U"& a < e\u0301", U"\u00E9", U"b", -1},
      {U"& Z < \u00E6 <<< \u00C6", U"\u00E6", U"\u00C6", -1},
      {U"[casefirst upper] & Z < \u00E6 <<< \u00C6", U"\u00E6", U"\u00C6", 1},
      {U"& \u00E6 < \u00E6e", U"\u00E6e", U"\u00E6f", 1},
  };
  for (const auto& c : cases) {
    CompiledCollation* coll = compile(c.rules);
    EXPECT_EQ(cmp(coll, c.a, c.b), c.expected) << narrow(c.rules) << " | " << narrow(c.a) << " | " << narrow(c.b);
    EXPECT_EQ(cmp(coll, c.b, c.a), -c.expected) << narrow(c.rules) << " | " << narrow(c.b) << " | " << narrow(c.a);
    collatorDelete(coll);
  }
}

TEST_F(CollationTest, TailoredWeights) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  CompiledCollation* simple = compile(U"& a < b <<< B");
  EXPECT_EQ(key(simple, U"b"), (std::vector<std::uint32_t>{0x206700A2}));
  EXPECT_EQ(key(simple, U"B"), (std::vector<std::uint32_t>{0x20670088}));
  CompiledCollation* general = compile(U"& a < b < c");
  const auto b = key(general, U"b");
  const auto c = key(general, U"c");
  ASSERT_EQ(b.size(), 2u);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(b[0] >> 16, 0x2067u);
  EXPECT_EQ(b[1] >> 16, 0x2001u);
  EXPECT_EQ(c[0] >> 16, 0x2067u);
  EXPECT_EQ(c[1] >> 16, 0x2002u);
  CompiledCollation* level1 = compile(U"[level 1]");
  EXPECT_EQ(level1->tailoring, nullptr);
  CompiledCollation* contraction = compile(U"& c < ch");
  EXPECT_EQ(key(contraction, U"c"), key(compile(U""), U"c"));
  EXPECT_EQ(key(contraction, U"ch").size(), 1u);
  EXPECT_EQ(contraction->longest, 2);
  EXPECT_EQ(compile(U"& a < abcd")->longest, 3);
}

TEST_F(CollationTest, StringFormsAndTrailingBlanks) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  CompiledCollation* c = compile(U"");
  const std::uint8_t ab[] = {'a', 'b'};
  const std::uint8_t ab_blanks[] = {'a', 'b', ' ', ' '};
  const std::uint8_t latin[] = {0xE9};  // é in Latin-1
  EXPECT_EQ(collatorCompareCHAR(c, ab, 2, ab_blanks, 4), 0);
  EXPECT_EQ(cmp(c, U"ab", U"ab  "), -1);
  EXPECT_EQ(collatorCompareCHAR(c, latin, 1, ab, 2), 1);
  const auto n1 = nchar(U"e\u0301 ");
  const auto n2 = nchar(U"\u00E9");
  EXPECT_EQ(collatorCompareNCHAR(c, n1.data(), 2, n2.data(), 1), 0);
  EXPECT_EQ(collatorCompareNCHAR(c, n1.data(), 3, n2.data(), 1), 0);
  const std::uint8_t big[] = {0xFF, 0xFF, 0xFF};  // the largest NCHAR value
  const auto high = nchar(U"\U0010FFFD");
  EXPECT_EQ(collatorCompareNCHAR(c, big, 1, high.data(), 1), 1);
  // The exported comparison reads the collation's access table and match flag.
  c->method = &tavik::collation::char_method;
  EXPECT_EQ(compare(c, ab, 2, ab_blanks, 2), 0);
  EXPECT_EQ(compare(c, ab, 2, ab_blanks, 4), -1);
  c->match_flag = 1;  // the first value is a pattern that matches the second's beginning
  EXPECT_EQ(compare(c, ab, 2, ab_blanks, 4), 0);
  EXPECT_EQ(collatorHighCHAR(c), 0xB5);  // the micro sign (Greek) sorts highest
  EXPECT_EQ(collatorHighCHAR(compile(U"& a < b")), 0xB5);
  EXPECT_EQ(collatorHighCHAR(compile(U"& \u00B5 < z")), 'z');
}

TEST_F(CollationTest, Matching) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const struct {
    const char32_t* rules;
    const char32_t* pattern;
    const char32_t* subject;
    std::int32_t expected;
  } cases[] = {
      {U"", U"ab", U"abc", 2},
      {U"", U"abc", U"abc", 3},
      {U"", U"b", U"abc", -1},
      {U"", U"abcd", U"abc", -1},
      {U"", U"A", U"abc", -1},
      {U"[level 1]", U"A", U"abc", 1},
      {U"[level 1]", U"a", U"a\u0308b", 2},  // the mark belongs to the matched character
      {U"", U"a", U"a\u0308b", -1},
      {U"[level 1]", U"a", U"\u00E4b", 1},
      {U"[level 1]", U"f", U"\uFB00", -1},  // the pattern ends inside an expansion
      {U"[level 1]", U"\uFB00", U"ffb", 2},
      {U"& c < ch", U"c", U"ch", -2},         // ch is one unit: the next start is after it
      {U"& c < ch", U"ch", U"chi", 2},
      {U"[numeric on]", U"1", U"12", 1},      // digits one by one
      {U"", U"x", U"\u00E9x", -1},
  };
  for (const auto& c : cases) {
    CompiledCollation* coll = compile(c.rules);
    EXPECT_EQ(collatorMatch(coll, text(c.pattern), text(c.subject)), c.expected)
        << narrow(c.rules) << " | " << narrow(c.pattern) << " | " << narrow(c.subject);
    collatorDelete(coll);
  }
  CompiledCollation* c = compile(U"");
  const auto pattern = nchar(U"b");
  const auto subject = nchar(U"\u00E9b");
  EXPECT_EQ(collatorMatchNCHAR(c, pattern.data(), 1, subject.data(), 2), -1);
  EXPECT_EQ(collatorMatchNCHAR(c, pattern.data(), 1, subject.data() + 3, 1), 1);
  const std::uint8_t p[] = {'a'};
  const std::uint8_t s[] = {'a', 'b'};
  EXPECT_EQ(collatorMatchCHAR(c, p, 1, s, 2), 1);
}

// Sort keys built from the elements as the comparison reads them (primaries, then
// secondaries, then tertiaries) order strings as the comparison does.
std::vector<std::uint32_t> sort_key(const std::vector<std::uint32_t>& e, std::uint32_t tertiary_mask) {
  std::vector<std::uint32_t> k;
  for (auto x : e) if (x >> 16) k.push_back(x >> 16);
  k.push_back(0);
  for (auto x : e) if ((x >> 6) & 0x3FF) k.push_back((x >> 6) & 0x3FF);
  k.push_back(0);
  for (auto x : e) if (x & 0x3F) k.push_back(x & tertiary_mask);
  return k;
}

// Values whose elements outgrow the iterator's fixed buffer: a difference after the
// 1,024th element still decides, at every level and in both accent orders. Each case
// pairs head1 + run + tail1 with head2 + run + tail2; a short run gives the order that the
// long run must keep. The completely ignorable U+0001 in front makes the values differ
// in their first character, so the comparison has to read them from the start.
TEST_F(CollationTest, DifferencesBeyondTheFixedElementBuffer) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const struct {
    const char32_t* rules;
    const char32_t* head1;
    const char32_t* tail1;
    const char32_t* head2;
    const char32_t* tail2;
    std::int32_t expected;
  } cases[] = {
      {U"", U"a", U"d", U"A", U"c", 1},  // the primary difference outweighs the case
      {U"", U"\u0001", U"x", U"", U"y", -1},
      {U"", U"", U"x", U"", U"y", -1},  // a common prefix: compared near the difference
      {U"[accentorder backward]", U"", U"d", U"", U"c", 1},
      {U"[accentorder backward]", U"a", U"d", U"A", U"c", 1},
      {U"", U"a", U"\u00E0", U"A", U"a", 1},  // the accent outweighs the case
      {U"[accentorder backward]", U"\u00E0", U"a", U"a", U"\u00E0", -1},  // the last accent decides
      {U"", U"\u00E0", U"a", U"a", U"\u00E0", 1},
      {U"", U"\u0001", U"c", U"", U"C", -1},
      {U"[accentorder backward]", U"\u0001", U"c", U"", U"C", -1},
      {U"[casefirst upper]", U"\u0001", U"c", U"", U"C", 1},
      {U"[alternate shifted][level 4]", U"\u0001", U"-x", U"", U"x", -1},
      {U"[alternate shifted]", U"\u0001", U"-x", U"", U"x", 0},
      {U"[hiragana on][level 4]", U"\u0001", U"\u3042", U"", U"\u30A2", -1},
      {U"[hiragana on]", U"\u0001", U"\u3042", U"", U"\u30A2", 0},
      {U"& c < ch", U"\u0001", U"ch", U"", U"cz", 1},
  };
  const auto latin1 = [](const std::u32string& s) {
    std::vector<std::uint8_t> out;
    for (char32_t c : s) {
      if (c > 0xFF) return std::vector<std::uint8_t>{};
      out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
  };
  for (const auto& t : cases) {
    CompiledCollation* c = compile(t.rules);
    for (const std::size_t n : {std::size_t{10}, std::size_t{1100}, std::size_t{2500}}) {
      const std::u32string run(n, U'b');
      const std::u32string a = t.head1 + run + t.tail1;
      const std::u32string b = t.head2 + run + t.tail2;
      const std::string what = narrow(t.rules) + " | " + narrow(t.head1) + "..." + narrow(t.tail1) + " | " +
                               narrow(t.head2) + "..." + narrow(t.tail2) + " | run " + std::to_string(n);
      EXPECT_EQ(cmp(c, a, b), t.expected) << what;
      EXPECT_EQ(cmp(c, b, a), -t.expected) << what;
      const auto na = nchar(a);
      const auto nb = nchar(b);
      EXPECT_EQ(collatorCompareNCHAR(c, na.data(), static_cast<std::int32_t>(a.size()), nb.data(),
                                     static_cast<std::int32_t>(b.size())),
                t.expected)
          << what;
      const auto ca = latin1(a);
      const auto cb = latin1(b);
      if (!ca.empty() && !cb.empty()) {
        EXPECT_EQ(collatorCompareCHAR(c, ca.data(), static_cast<std::int32_t>(ca.size()), cb.data(),
                                      static_cast<std::int32_t>(cb.size())),
                  t.expected)
            << what;
      }
    }
    collatorDelete(c);
  }
}

TEST_F(CollationTest, LongValuesMatchAndKeyWhole) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  CompiledCollation* c = compile(U"");
  const std::u32string run(1100, U'b');
  EXPECT_EQ(match(c, run + U"c", run + U"cd"), 1101);
  EXPECT_LT(match(c, run + U"d", run + U"cd"), 0);
  EXPECT_LT(match(c, run + U"cd", run + U"c"), 0);
  // Every element of a long value is a key element, and the capacity still limits them.
  const auto long_key = key(c, run + U"d");
  ASSERT_EQ(long_key.size(), 1101u);
  EXPECT_EQ(long_key.back(), key(c, U"d").front());
  EXPECT_EQ(key(c, run, 5).size(), 5u);
  // Sort keys of long values order them as the comparison does.
  const std::u32string values[] = {run + U"c", run + U"C", U"\u0001" + run + U"d", run + U"\u00E7", run};
  for (const auto& x : values) {
    for (const auto& y : values) {
      const auto kx = sort_key(key(c, x), 0x1F);
      const auto ky = sort_key(key(c, y), 0x1F);
      EXPECT_EQ(cmp(c, x, y), kx < ky ? -1 : ky < kx ? 1 : 0);
    }
  }
}

TEST_F(CollationTest, RandomizedKeyOrderEqualsComparisonOrder) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const std::u32string alphabet = U"abchACH\u00E9e\u0301\u0323-1095\u00E6 \u0439\u0438\u0306";
  const struct {
    const char32_t* rules;
    std::uint32_t tertiary_mask;
  } collations[] = {
      {U"", 0x1F},
      {U"[casefirst upper] & c < ch <<< cH <<< Ch & a < \u00E6 & h < e\u0301", 0x3F},
      {U"[numeric on] & b < c\u0323", 0x1F},
  };
  std::mt19937 random(20240607);
  for (const auto& setup : collations) {
    CompiledCollation* c = compile(setup.rules);
    std::vector<std::u32string> strings;
    for (int i = 0; i < 300; ++i) {
      std::u32string s;
      const auto n = random() % 7;
      for (std::uint32_t k = 0; k < n; ++k) s += alphabet[random() % alphabet.size()];
      strings.push_back(s);
    }
    for (std::size_t i = 0; i + 1 < strings.size(); ++i) {
      for (std::size_t j = i + 1; j < strings.size(); j += 7) {
        const auto ka = sort_key(key(c, strings[i]), setup.tertiary_mask);
        const auto kb = sort_key(key(c, strings[j]), setup.tertiary_mask);
        const std::int32_t by_key = ka < kb ? -1 : kb < ka ? 1 : 0;
        ASSERT_EQ(cmp(c, strings[i], strings[j]), by_key)
            << narrow(setup.rules) << " | " << narrow(strings[i]) << " | " << narrow(strings[j]);
      }
    }
    collatorDelete(c);
  }
}

// Every session compares under the same compiled collation: threads comparing at once
// each get their own results and leave the collation as it was, also when the exported
// comparison runs with the collation's match flag set.
TEST_F(CollationTest, OneCollationSharedByThreads) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  CompiledCollation* c = compile(U"[accentorder backward] & c < ch <<< cH & a < \u00E6");
  c->method = &tavik::collation::nchar_method;
  c->match_flag = 1;
  std::array<unsigned char, sizeof(CompiledCollation)> before{};
  std::memcpy(before.data(), c, sizeof(CompiledCollation));

  const std::u32string run(1100, U'b');
  const std::vector<std::u32string> values = {
      U"ch",        U"cH",         U"c",          U"cz",         U"\u00E6",       U"ae",
      U"c\u00F4te", U"cot\u00E9",  run + U"ch",   run + U"cz",   U"\u0001" + run + U"d", run + U"c\u00F4te"};
  std::vector<tavik::UnicodeString*> texts;
  std::vector<std::vector<std::uint8_t>> nchars;
  for (const auto& v : values) {
    texts.push_back(text(v));
    nchars.push_back(nchar(v));
  }
  const auto results = [&](std::size_t i, std::size_t j) {
    const auto ni = static_cast<std::int32_t>(values[i].size());
    const auto nj = static_cast<std::int32_t>(values[j].size());
    return std::array<std::int32_t, 4>{
        collatorCompare(c, texts[i], texts[j]),
        collatorCompareNCHAR(c, nchars[i].data(), ni, nchars[j].data(), nj),
        collatorMatch(c, texts[i], texts[j]),
        compare(c, nchars[i].data(), ni, nchars[j].data(), nj),
    };
  };
  std::vector<std::array<std::int32_t, 4>> expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) expected.push_back(results(i, j));
  }
  EXPECT_EQ(expected[1][0], -1);                     // ch < cH
  EXPECT_EQ(expected[values.size() * 7 + 7][2], 4);  // cot\u00E9 matches itself whole

  std::atomic<std::int32_t> wrong{0};
  std::vector<std::thread> threads;
  for (std::int32_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::int32_t round = 0; round < 4; ++round) {
        for (std::size_t k = 0; k < expected.size(); ++k) {
          const std::size_t at = (k + static_cast<std::size_t>(t) * 7) % expected.size();  // threads out of step
          if (results(at / values.size(), at % values.size()) != expected[at]) ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(std::memcmp(before.data(), c, sizeof(CompiledCollation)), 0) << "a comparison wrote into the collation";
  for (auto* u : texts) unistrDelete(u);
  collatorDelete(c);
}

TEST_F(CollationTest, CompilationGivesBackItsWorkMemory) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const std::int64_t before = in_use();
  tavik::UnicodeString* rules = text(U"& a < b <<< B & c < ch < cch & a < x ; y , z = w & < q [level 2]");
  CompiledCollation* c = collatorNew(&env);
  EXPECT_EQ(collatorDelta(c, rules), 1);
  EXPECT_EQ(collatorDelta(c, rules), 1);  // the first tailoring is freed
  collatorDelete(c);
  unistrDelete(rules);
  EXPECT_EQ(in_use(), before);
}

}  // namespace
