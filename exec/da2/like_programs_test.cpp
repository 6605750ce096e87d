// LIKE pattern programs: compile and match through the entry points for CHAR and NCHAR,
// the national compiler's programs, the bound on a match's work, corrupt programs, the
// collation's status and the listing.
#include "exec/da2/like_programs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/like/like_program.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/event_log_test_support.h"
#include "types/collation/collation_interface.h"
#include "types/collation/collation_pool.h"

namespace tavik::exec {
namespace {

using namespace tavik::like;

constexpr std::int32_t char_unit = 1, nchar_unit = 3;
constexpr std::int32_t escape_at = 4;    // indicator byte of the escape character
constexpr std::int32_t pattern_at = 17;  // first pattern character, after its indicator byte

void put(std::vector<std::uint8_t>& area, std::int32_t unit, std::u32string_view text) {
  for (const char32_t c : text) {
    if (unit == nchar_unit) {
      area.push_back(static_cast<std::uint8_t>(c >> 16));
      area.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    area.push_back(static_cast<std::uint8_t>(c));
  }
}

// The process's SQL pool while a test runs, for the programs the entry points store.
class LikePrograms : public tavik::testing::ProcessPoolTest {
 protected:

  struct Compiled {
    std::int32_t status = 0;
    std::int32_t slot = 0;
    std::vector<std::uint8_t> area;  // escape character, then the pattern as the compile left it
    const std::int32_t* program() const { return dbdyn2 + (slot - 1); }
  };

  static Compiled compile(std::int32_t unit, std::u32string_view pattern, std::int32_t mode) {
    Compiled c;
    c.area.assign(escape_at + 1, 0);
    put(c.area, unit, U"\\");
    c.area.resize(pattern_at, 0);
    put(c.area, unit, pattern);
    const auto length = static_cast<std::int32_t>(pattern.size());
    if (unit == char_unit) {
      dapmc2_c(&c.status, &c.slot, c.area.data(), pattern_at, length, mode, 0, c.area.data(), escape_at);
    } else {
      dapmcu2_c(&c.status, &c.slot, c.area.data(), pattern_at, length, mode, 0, escape_at);
    }
    return c;
  }

  // Runs the program over the value placed after the pattern in a copy of its area.
  static std::int32_t match(const Compiled& c, std::int32_t unit, std::u32string_view value,
                            std::int32_t collation = 0) {
    std::vector<std::uint8_t> area = c.area;
    const auto at = static_cast<std::int32_t>(area.size());
    put(area, unit, value);
    area.shrink_to_fit();  // the value ends the allocation, so a read past it is seen
    const auto length = static_cast<std::int32_t>(value.size());
    if (unit == nchar_unit) return dapmxu1_c(c.program(), area.data(), at, length, collation);
    std::vector<std::int32_t> storage(static_cast<std::size_t>(c.program()[word_storage - 1]));
    return dapmx1_c(c.program(), storage.data(), area.data(), at, length * unit, collation);
  }

  static void release(Compiled& c) {
    if (c.slot != 0) dgspc2_c(dbdyn2, &c.slot, 0);
  }
};

// Both kinds compile and match alike; a negative expectation is the compile's status.
TEST_F(LikePrograms, MatchesBothKinds) {
  struct Case {
    std::u32string_view pattern;
    std::int32_t mode;
    std::u32string_view value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {U"%", 2, U"", 1},           {U"%", 2, U"abc", 1},
      {U"", 2, U"", 1},            {U"", 2, U"a", 2},
      {U"a\\%b", 3, U"a%b", 1},    {U"a\\%b", 3, U"axb", 2},        {U"a\\%b", 3, U"a%xb", 2},
      {U"a\\\\", 3, U"a\\", 1},    {U"a\\_", 3, U"ax", 2},
      {U"a\\", 3, U"a", -10314},   {U"a\\x", 3, U"ax", -10314},     {U"a%", 1, U"a", -10314},
      {U"%ab%", 2, U"xaab", 1},    {U"%ab", 2, U"abxab", 1},        {U"%ab", 2, U"abx", 2},
      {U"%ab", 2, U"b", 2},        {U"a_b", 2, U"a\u00e9b", 1},     {U"a_b", 2, U"ab", 2},
      {U"%a_%c", 2, U"abcac", 1},  {U"%a%b%", 2, U"xxaxxbxx", 1},   {U"%a%b%", 2, U"xxbxxaxx", 2},
      {U"%_%", 2, U"", 2},         {U"_", 2, U"x", 1},              {U"abc%", 2, U"abd", 2},
  };
  for (const std::int32_t unit : {char_unit, nchar_unit}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << "unit " << unit << " pattern #" << (&k - cases));
      Compiled c = compile(unit, k.pattern, k.mode);
      if (k.expected < 0) {
        EXPECT_EQ(c.status, k.expected);
        EXPECT_EQ(c.slot, 0);
        continue;
      }
      ASSERT_EQ(c.status, 0);
      ASSERT_GT(c.slot, 0);
      EXPECT_EQ(c.program()[word_strings - 1], 1);
      EXPECT_EQ(match(c, unit, k.value), k.expected);
      release(c);
    }
  }
}

// The national compiler's programs, literal offsets left out; lengths are in bytes except
// for SMC, which counts characters.
std::string shape(const std::int32_t* program) {
  std::string out;
  for (std::int32_t ip = first_instruction; ip < program[word_length - 1];) {
    const std::int32_t* in = program + ip - 1;
    if (!out.empty()) out += ", ";
    switch (in[0]) {
      case op_exit: out += "EXIT"; break;
      case op_eos: out += "EOS"; break;
      case op_smc: out += "SMC " + std::to_string(in[2]); break;
      case op_clb: out += "CLB " + std::to_string(in[2]); break;
      case op_fstep: out += "FSTEP " + std::to_string(in[1]); break;
      case op_fpos: out += "FPOS " + std::to_string(in[1]); break;
      default: return out + "? " + std::to_string(in[0]);
    }
    ip += instruction_words(in[0]);
  }
  return out;
}

TEST(NationalCompiler, Programs) {
  struct Case {
    std::u32string_view pattern;
    std::string_view program;
    std::u32string_view text;  // the pattern after the compile
  };
  const Case cases[] = {
      {U"abc%", "CLB 9, EXIT", U"abc%"},
      {U"%abc", "FPOS 9, CLB 9, EOS", U"%abc"},
      {U"a_c", "CLB 3, FSTEP 3, CLB 3, EOS", U"a_c"},
      {U"%a%b%", "SMC 1, SMC 1, EXIT", U"%a%b%"},
      {U"", "EOS", U""},
      {U"%", "EXIT", U"%"},
      {U"%a_", "FPOS 6, CLB 3, FSTEP 3, EOS", U"%a_"},
      {U"%_a%", "FSTEP 3, SMC 1, EXIT", U"%_a%"},
      {U"a\\%b%c", "CLB 9, FPOS 3, CLB 3, EOS", U"a%b%c"},
      {U"\\\\\\_", "CLB 6, EOS", U"\\_"},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> area(escape_at + 1, 0);
    put(area, nchar_unit, U"\\");
    area.resize(pattern_at, 0);
    put(area, nchar_unit, k.pattern);
    std::vector<std::int32_t> program(500, 0x7a7a7a7a);
    auto length = static_cast<std::int32_t>(k.pattern.size());
    dapmcu1_c(program.data(), 500, area.data(), pattern_at, &length, 3, escape_at);
    EXPECT_EQ(shape(program.data()), k.program);
    EXPECT_EQ(program[word_storage - 1], 0);
    EXPECT_EQ(program[word_strings - 1], strings_unplaced);
    EXPECT_EQ(program[word_retry - 1], op_retry);
    std::vector<std::uint8_t> text;
    put(text, nchar_unit, k.text);
    ASSERT_EQ(length, static_cast<std::int32_t>(k.text.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(area.begin() + pattern_at, area.begin() + pattern_at + 3 * length), text);
  }
}

// Each 'a_' needs five words (CLB, FSTEP) after the four header words, and EOS one more:
// 98 pairs fit into 500 words, 99 do not.
TEST_F(LikePrograms, ProgramOver500Words) {
  for (const std::int32_t unit : {char_unit, nchar_unit}) {
    std::u32string pattern;
    for (int i = 0; i < 98; ++i) pattern += U"a_";
    Compiled fits = compile(unit, pattern, 2);
    EXPECT_EQ(fits.status, 0);
    release(fits);
    pattern += U"a_";
    const Compiled over = compile(unit, pattern, 2);
    EXPECT_EQ(over.status, -11011);
    EXPECT_EQ(over.slot, 0);
  }
}

// Every retry goes back to the last search only and starts it one character further on,
// so the instructions run grow linearly with the value.
TEST_F(LikePrograms, HostilePatternsStayLinear) {
  struct Case {
    std::u32string_view pattern;
    char32_t last;  // last character of the value, the rest being 'a'
    std::int32_t expected;
  };
  const Case cases[] = {
      {U"%a%a%a%a%a%a%b", U'a', 2},
      {U"%a%a%a%a%a%a%b", U'b', 1},
      {U"%a%a%a%a%a%a%b%", U'a', 2},
      {U"%a%a%a_%a%a%ab", U'a', 2},
      {U"%a%a%a%a%a%a%ab_", U'a', 2},
  };
  for (const std::int32_t characters : {1000, 8000}) {
    std::u32string value(static_cast<std::size_t>(characters - 1), U'a');
    for (const Case& k : cases) {
      value.push_back(k.last);
      for (const std::int32_t unit : {char_unit, nchar_unit}) {
        Compiled c = compile(unit, k.pattern, 2);
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(match(c, unit, value), k.expected);
        if (unit == nchar_unit) {
          std::vector<std::uint8_t> area = c.area;
          const auto at = static_cast<std::int32_t>(area.size());
          put(area, unit, value);
          const PatternRun run = run_pattern_program(c.program(), area.data(), at, 3 * characters, nchar_unit, 0);
          EXPECT_EQ(run.result, k.expected);
          EXPECT_LE(run.steps, 6 * characters + 50) << characters;
        }
        release(c);
      }
      value.pop_back();
    }
  }
}

TEST_F(LikePrograms, CorruptProgramsAndCollationStatus) {
  std::vector<std::uint8_t> area(64, 'a');
  // Header, then one instruction and an end word.
  auto program = [](std::initializer_list<std::int32_t> code) {
    std::vector<std::int32_t> p{0, 0, 1, op_retry};
    p.insert(p.end(), code);
    p.push_back(0);
    p[0] = static_cast<std::int32_t>(p.size());
    return p;
  };
  const std::vector<std::int32_t> unknown = program({42});
  const std::vector<std::int32_t> eosr = program({op_eosr, 3});
  const std::vector<std::int32_t> rsmc = program({op_rsmc, 0, 1, 2});
  EXPECT_EQ(dapmxu1_c(unknown.data(), area.data(), 30, 3, 0), -1);
  EXPECT_EQ(dapmxu1_c(eosr.data(), area.data(), 30, 3, 0), -1);
  EXPECT_EQ(dapmxu1_c(rsmc.data(), area.data(), 30, 3, 0), -1);
  std::int32_t storage[3] = {};
  EXPECT_EQ(dapmx1_c(unknown.data(), storage, area.data(), 30, 3, 0), -1);
  EXPECT_EQ(dapmx1_c(eosr.data(), storage, area.data(), 30, 3, 0), 1);  // CHAR knows EOSR

  // An unknown collation: the lookup status of the search or compare, passed on as it is.
  const std::int32_t searched = cspsmchar_c(area.data(), 30, 3, area.data(), 0, 1, storage, 7);
  const std::int32_t compared = cspmchar_c(area.data(), 30, 3, area.data(), 0, 1, 7);
  ASSERT_LT(searched, -1);
  ASSERT_LT(compared, -1);
  EXPECT_EQ(dapmx1_c(program({op_smc, 0, 1, op_exit}).data(), storage, area.data(), 30, 3, 7), searched);
  EXPECT_EQ(dapmx1_c(program({op_clb, 0, 1, op_exit}).data(), storage, area.data(), 30, 3, 7), compared);
}

// A LIKE reference by plain recursion over the pattern's elements, for short texts.
struct Element {
  enum Kind : std::uint8_t { literal, one, any } kind;
  char32_t c;
};

bool reference_match(std::span<const Element> pattern, std::u32string_view value) {
  if (pattern.empty()) return value.empty();
  const Element& e = pattern.front();
  if (e.kind == Element::any) {
    for (std::size_t skip = 0; skip <= value.size(); ++skip) {
      if (reference_match(pattern.subspan(1), value.substr(skip))) return true;
    }
    return false;
  }
  if (value.empty() || (e.kind == Element::literal && value.front() != e.c)) return false;
  return reference_match(pattern.subspan(1), value.substr(1));
}

// Random patterns (escapes good and bad) against random texts and texts made from the
// pattern: both kinds agree with the reference, and a national match runs at most one
// pass through its program per character of the value. 'w' stands for U+2561 in national
// texts, whose bytes hold those of % and a off the character boundary.
TEST_F(LikePrograms, RandomPatternsAgreeWithAReference) {
  constexpr std::u32string_view symbols = U"abw\u00e9%_\\";
  const auto as_nchar = [](std::u32string text) {
    for (char32_t& c : text) {
      if (c == U'w') c = U'\u2561';
    }
    return text;
  };
  std::mt19937 random(4107);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Mostly a and b, so that literals recur and searches have to be retried.
  const auto symbol = [&] { return pick(3) != 0 ? U"ab"[pick(2)] : symbols[pick(symbols.size())]; };
  for (int round = 0; round < 5000; ++round) {
    const std::int32_t mode = 2 + static_cast<std::int32_t>(pick(2));
    std::u32string pattern;
    for (std::size_t i = pick(9); i > 0; --i) pattern += pick(2) == 0 ? U"%_"[pick(2)] : symbol();
    std::vector<Element> elements;
    bool bad_escape = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char32_t c = pattern[i];
      if (mode == 3 && c == U'\\') {
        if (i + 1 == pattern.size() || std::u32string_view(U"%_\\").find(pattern[i + 1]) == std::u32string_view::npos) {
          bad_escape = true;
          break;
        }
        elements.push_back({Element::literal, pattern[++i]});
      } else {
        elements.push_back({c == U'%' ? Element::any : c == U'_' ? Element::one : Element::literal, c});
      }
    }
    std::u32string value;
    if (pick(2) == 0) {
      for (std::size_t i = pick(13); i > 0; --i) value += symbol();
    } else {
      for (const Element& e : elements) {
        for (std::size_t i = e.kind == Element::any ? pick(4) : 1; i > 0; --i) {
          value += e.kind == Element::literal ? e.c : symbol();
        }
      }
    }
    const std::int32_t expected = bad_escape ? -10314 : reference_match(elements, value) ? 1 : 2;
    for (const std::int32_t unit : {char_unit, nchar_unit}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " unit " << unit);
      Compiled c = compile(unit, unit == nchar_unit ? as_nchar(pattern) : pattern, mode);
      if (expected < 0) {
        EXPECT_EQ(c.status, expected);
        continue;
      }
      ASSERT_EQ(c.status, 0);
      const std::u32string text = unit == nchar_unit ? as_nchar(value) : value;
      EXPECT_EQ(match(c, unit, text), expected);
      if (unit == nchar_unit) {
        std::vector<std::uint8_t> area = c.area;
        const auto at = static_cast<std::int32_t>(area.size());
        put(area, unit, text);
        area.shrink_to_fit();
        const auto characters = static_cast<std::int32_t>(text.size());
        const PatternRun run = run_pattern_program(c.program(), area.data(), at, 3 * characters, nchar_unit, 0);
        EXPECT_EQ(run.result, expected);
        EXPECT_LE(run.steps, std::int64_t{c.program()[word_length - 1]} * (characters + 1));
      }
      release(c);
    }
  }
}

// Damaged header words are refused before anything is computed from them: a literal base
// (word 3) below 1, and a word 4 other than RETRY, where every failed test would continue
// (an EOS there would fail for ever).
TEST(DamagedPrograms, HeaderWords) {
  std::vector<std::uint8_t> area(64, 'a');
  std::int32_t storage[3] = {};
  const std::vector<std::int32_t> headers[] = {
      {0, 1, op_retry}, {-1, 1, op_retry}, {INT32_MIN, 1, op_retry}, {1, op_eos, op_eos}, {1, op_fstep, 0},
  };
  for (const std::vector<std::int32_t>& h : headers) {
    const std::vector<std::int32_t> program{7, 3, h[0], h[1], h[2], op_eos, 0};
    SCOPED_TRACE(::testing::Message() << h[0] << " " << h[1]);
    EXPECT_EQ(dapmxu1_c(program.data(), area.data(), 30, 3, 0), -1);
    EXPECT_EQ(dapmx1_c(program.data(), storage, area.data(), 30, 3, 0), -1);
    EXPECT_EQ(run_pattern_program(program.data(), area.data(), 30, 3, 1, 5).result, -1);
  }
}

// A collation of the first level (case and accents ignored) loaded as id 5.
class LikeCollation : public LikePrograms {
 protected:
  static constexpr std::int32_t level_one = 5;
  void SetUp() override {
    LikePrograms::SetUp();
    tavik::set_sql_pool_system_record(dbdyn2, dgspc2_c(dbdyn2, &system_, 4 * 800));
    ASSERT_EQ(tavik::collation_pool::create_pool(), 0);
    std::vector<std::uint8_t> rules;
    put(rules, nchar_unit, U"[level 1]");
    ASSERT_EQ(cspload2_c(level_one, rules.data(), 9), 0);
  }
  void TearDown() override {
    tavik::collation_pool::drop_pool();
    LikePrograms::TearDown();
  }

 private:
  std::int32_t system_ = 0;
};

TEST_F(LikeCollation, MatchesUnderTheCollation) {
  struct Case {
    std::u32string_view pattern, value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {U"AB%", U"abxyz", 1}, {U"%B", U"xxab", 1}, {U"%b_", U"xxAbc", 1}, {U"a_C", U"Abc", 1},
      {U"abc", U"abd", 2},   {U"%x%", U"abc", 2}, {U"%bc", U"abcd", 2},  {U"%", U"", 1},
  };
  for (const std::int32_t unit : {char_unit, nchar_unit}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << "unit " << unit << " pattern #" << (&k - cases));
      Compiled c = compile(unit, k.pattern, 2);
      ASSERT_EQ(c.status, 0);
      EXPECT_EQ(match(c, unit, k.value, level_one), k.expected);
      release(c);
    }
  }
}

// Damaged programs, with their literals kept inside the data area: every word of the
// instructions random (codes, counts and the extremes of a word), the matchers return
// without touching anything outside the program, the area or the value.
TEST_F(LikeCollation, DamagedProgramsStayInBounds) {
  constexpr std::int32_t words = 24, value_at = 40, characters = 8;
  std::mt19937 random(4107);
  const auto pick = [&](std::int32_t n) { return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(n)); };
  const auto operand = [&] {
    constexpr std::int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX};
    return pick(4) == 0 ? extremes[pick(6)] : pick(24) - 3;
  };
  // Literal offsets up to 12 from word 3's base of at most 2 leave room for any literal that
  // fits into the value, so every read the program asks for lies in the area (the matchers
  // cannot know the area's extent; a literal offset beyond it is not theirs to catch).
  std::vector<std::uint8_t> area(value_at + 3 * characters);
  for (std::uint8_t& b : area) b = U"ab"[pick(2)] & 0xff;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::int32_t> program(words);
    for (std::int32_t& w : program) w = pick(3) == 0 ? operand() : pick(10);
    program[word_length - 1] = pick(8) == 0 ? operand() : pick(words + 1);
    program[word_storage - 1] = 3 * pick(2);
    program[word_strings - 1] = pick(8) == 0 ? -pick(2) : 1 + pick(2);
    if (pick(8) != 0) program[word_retry - 1] = op_retry;
    for (std::int32_t i = word_retry; i < words;) {
      const std::int32_t size = std::max(instruction_words(program[i - 1]), 1);
      if (size >= 3 && i + 1 < words && program[i - 1] != op_fstep) program[i] = pick(13);
      i += size;
    }
    const std::int32_t length = pick(characters + 1);
    for (const std::int32_t collation : {0, level_one}) {
      const std::int32_t national = dapmxu1_c(program.data(), area.data(), value_at, length, collation);
      EXPECT_TRUE(national == 1 || national == 2 || national == -1) << national;
      std::int32_t storage[3] = {};
      const std::int32_t single = dapmx1_c(program.data(), storage, area.data(), value_at, 3 * length, collation);
      EXPECT_TRUE(single == 1 || single == 2 || single == -1) << single;
    }
  }
}

// The retries under a collation are bounded as without one.
TEST_F(LikeCollation, HostilePatternStaysLinear) {
  const std::int32_t characters = 4000;
  for (const std::int32_t unit : {char_unit, nchar_unit}) {
    Compiled c = compile(unit, U"%a%a%a%a%a%a%b", 2);
    ASSERT_EQ(c.status, 0);
    std::vector<std::uint8_t> area = c.area;
    const auto at = static_cast<std::int32_t>(area.size());
    put(area, unit, std::u32string(characters, U'A'));
    const PatternRun run = run_pattern_program(c.program(), area.data(), at, unit * characters, unit, level_one);
    EXPECT_EQ(run.result, 2);
    EXPECT_LE(run.steps, 6 * characters + 50);
    release(c);
  }
}

TEST_F(LikePrograms, ListsANationalProgram) {
  Compiled c = compile(nchar_unit, U"%\u0161_", 2);
  ASSERT_EQ(c.status, 0);
  lines().clear();
  daptfu1(c.program(), c.area.data());
  const std::vector<std::string> expected = {
      "Pattern program size: 13", "Maximum storage size: 0", "  4: RETRY",  "  5: FPOS   6",
      "  7: CLB   '?'",           " 10: FSTEP  3",           " 12: EOS",
  };
  EXPECT_EQ(text_lines(), expected);
  release(c);
}

}  // namespace
}  // namespace tavik::exec
