// Tests of compiled collations: rule language errors, tailorings and their weights, the
// four comparison levels and the attributes, contractions, expansions, ignorables, the
// three string forms, prefix matching, and a randomized check that key order equals
// comparison order.
//
// Raw weights are checked where the default table reproduces them (SPACE 0x001200A2,
// 'a' 0x206600A2 and the tailorings built on them); elsewhere the tests check relative
// order.
#include "types/collation/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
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
  std::int32_t cmp(CompiledCollation* c, const std::u32string& a, const std::u32string& b) {
    return collatorCompare(c, text(a), text(b));
  }
  std::vector<std::uint32_t> key(CompiledCollation* c, const std::u32string& s) {
    std::vector<std::uint32_t> out(1024);
    out.resize(static_cast<std::size_t>(collatorGetKey(c, out.data(), 1024, text(s))));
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
  c->match_flag = 1;
  EXPECT_EQ(compare(c, ab, 2, ab_blanks, 4), 0);
  EXPECT_EQ(c->match_length, 2);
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

TEST_F(CollationTest, LongStringsCompareTheirFirstElements) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  CompiledCollation* c = compile(U"");
  const std::u32string run(1100, U'b');
  EXPECT_EQ(cmp(c, U"\u0001" + run + U"x", run + U"y"), 0);
  EXPECT_EQ(cmp(c, U"\u0001" + run.substr(0, 1000) + U"x", run.substr(0, 1000) + U"y"), -1);
  EXPECT_EQ(cmp(c, run + U"x", run + U"y"), -1);  // binary prefix: compared near the difference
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
