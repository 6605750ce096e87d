// Collation-aware string operations and LIKE without a collation: comparison, patterns
// compiled at run time, POSITION, REPLACE, TRIM, UPPER and LOWER, concatenation.
#include <gtest/gtest.h>

#include <string>

#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_test_support.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_layout.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::exec {
namespace {

using testing::Outcome;
using testing::StringArea;
using testing::StringHandler;

constexpr std::int32_t a_at = 100, a_lf = 90, b_at = 200, b_lf = 190, c_at = 300, c_lf = 290, max = 10;
constexpr std::int32_t res = 400, res_lf = 390;
constexpr std::int32_t num = 500, prec = 5;
constexpr std::int32_t char_type = 1, nchar_type = 3;
constexpr std::int32_t eq = 1, lt = 5;
constexpr std::int32_t jump = 40;  // every branch operand of these tests

TEST(CollationStrings, CompareAndBranch) {
  StringArea a;
  auto moved = [&](StringHandler* handler, const char* mnemonic, std::int32_t relation, std::int32_t type) {
    return a.run(handler, mnemonic, {relation, a_at, max, a_lf, b_at, max, b_lf, type, 0, jump}).moved;
  };
  a.put(a_at, max, a_lf, "abc");
  a.put(b_at, max, b_lf, "abc  ");
  EXPECT_EQ(moved(dacxt2, "CXT", eq, char_type), jump);  // blank padding
  EXPECT_EQ(moved(dacxf2, "CXF", eq, char_type), 11);
  EXPECT_EQ(moved(dacxt2, "CXT", lt, char_type), 11);
  a.put_national(a_at, max, a_lf, U"\u00E9");
  a.put_national(b_at, max, b_lf, U"\u4E2D");
  EXPECT_EQ(moved(dacxt2, "CXT", lt, nchar_type), jump);
  a.put_null(a_at);  // unknown: CXT falls through, CXF jumps
  EXPECT_EQ(moved(dacxt2, "CXT", eq, nchar_type), 11);
  EXPECT_EQ(moved(dacxf2, "CXF", eq, nchar_type), jump);
  EXPECT_EQ(a.run(dacxt2, "CXT", {7, a_at, max, a_lf, b_at, max, b_lf, 1, 0, jump}).code, -19020);
}

// The process's SQL pool for the compiled patterns while a test runs.
class LikeInstructions : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = dbdyn2;
    dbdyn2 = pool_.p();
  }
  void TearDown() override { dbdyn2 = saved_; }

  std::int64_t words_in_use() const {
    std::int64_t n = 0;
    for (std::int32_t c = 1; c <= sql_pool::class_count; ++c) n += pool_.at(c, sql_pool::d_in_use);
    return n;
  }

  static constexpr std::int32_t slot_word = 200;  // word index of the pattern slot
  static constexpr std::int32_t pattern = 1000, pattern_lf = 990, escape = 1100, escape_lf = 1090;
  static constexpr std::int32_t value = 1200, value_lf = 1190;

  // RMX of the pattern (and escape character when given), then the LIKE (operator 1) or
  // NOT LIKE (2) of the value through MXT; true when MXT jumped.
  bool like(StringArea& a, std::int32_t type, std::int32_t op = 1, bool with_escape = false) {
    const Outcome compiled = a.run(darmx2, "RMX", {with_escape ? 3 : 1, slot_word, 0, pattern, max, pattern_lf, escape,
                                                   max, escape_lf, type});
    EXPECT_EQ(compiled.code, 0);
    const Outcome matched = a.run(damxt2, "MXT", {op, value, max, value_lf, slot_word, type, 0, jump});
    EXPECT_EQ(matched.code, 0);
    return matched.moved == jump;
  }

  testing::Pool pool_{1 << 16};
  std::int32_t* saved_ = nullptr;
};

TEST_F(LikeInstructions, PatternsCompiledAtRunTime) {
  struct Case {
    const char* pattern;
    const char* value;
    bool matches;
  };
  const Case cases[] = {{"a%", "abc", true}, {"%", "", true}, {"", "", true}, {"", "a", false},
                        {"%ab", "abxab", true}, {"a_c", "abd", false}};
  for (const Case& c : cases) {
    StringArea a;
    a.put(pattern, max, pattern_lf, c.pattern);
    a.put(value, max, value_lf, c.value);
    EXPECT_EQ(like(a, char_type), c.matches) << c.pattern << " " << c.value;
    EXPECT_EQ(like(a, char_type, 2), !c.matches) << "NOT " << c.pattern << " " << c.value;
  }
  StringArea a;
  a.put(pattern, max, pattern_lf, "a\\%b");
  a.put(escape, max, escape_lf, "\\");
  a.put(value, max, value_lf, "a%b");
  EXPECT_TRUE(like(a, char_type, 1, true));
  a.put_national(pattern, max, pattern_lf, U"a_b");
  a.put_national(value, max, value_lf, U"a\u00E9b");
  EXPECT_TRUE(like(a, nchar_type));
}

TEST_F(LikeInstructions, NullsSlotsAndErrors) {
  StringArea a;
  a.put(pattern, max, pattern_lf, "a%");
  a.put_null(value);
  // NOT LIKE of a NULL value is unknown: MXT falls through, MXF jumps.
  EXPECT_FALSE(like(a, char_type, 2));
  EXPECT_EQ(a.run(damxf2, "MXF", {2, value, max, value_lf, slot_word, char_type, 0, jump}).moved, jump);
  // A NULL pattern leaves -1 in the slot: unknown as well.
  a.put_null(pattern);
  a.put(value, max, value_lf, "abc");
  EXPECT_FALSE(like(a, char_type));
  EXPECT_EQ(a.data()[slot_word - 1], -1);

  // Each RMX frees the previous program; IMX compiles only into an empty slot.
  a.put(pattern, max, pattern_lf, "a%");
  like(a, char_type);
  const std::int64_t in_use = words_in_use();
  like(a, char_type);
  EXPECT_EQ(words_in_use(), in_use);
  const std::int32_t slot = a.data()[slot_word - 1];
  EXPECT_EQ(a.run(daimx2, "IMX", {1, slot_word, 0, pattern, max, pattern_lf, escape, max, escape_lf, 1}).moved, 11);
  EXPECT_EQ(a.data()[slot_word - 1], slot);

  a.put(escape, max, escape_lf, "ab");
  EXPECT_EQ(a.run(darmx2, "RMX", {3, slot_word, 0, pattern, max, pattern_lf, escape, max, escape_lf, 1}).code, -10315);
  a.put(escape, max, escape_lf, "\\");
  a.put(pattern, max, pattern_lf, "a\\x");
  EXPECT_EQ(a.run(darmx2, "RMX", {3, slot_word, 0, pattern, max, pattern_lf, escape, max, escape_lf, 1}).code, -10314);
  a.data()[slot_word - 1] = 0;
  EXPECT_EQ(a.run(damxt2, "MXT", {1, value, max, value_lf, slot_word, 1, 0, jump}).code, -19019);

  // RMC reads a pattern with a 3-byte length prefix.
  const std::uint8_t prefixed[] = {0, 0, 2, 'a', '%'};
  std::memcpy(a.bytes() + pattern, prefixed, sizeof prefixed);
  EXPECT_EQ(a.run(darmc2, "RMC", {1, slot_word, 0, pattern, -1}).code, 0);
  EXPECT_EQ(a.run(damxt2, "MXT", {1, value, max, value_lf, slot_word, 1, 0, jump}).moved, jump);
}

TEST(CollationStrings, PositionAndReplace) {
  struct Position {
    const char* search;
    const char* text;
    std::int32_t expected;
  };
  for (const Position& p : {Position{"", "abc", 1}, Position{"x", "abc", 0}, Position{"c", "abc", 3},
                            Position{"bc", "abcbc", 2}}) {
    StringArea a;
    a.put(a_at, max, a_lf, p.text);
    a.put(b_at, max, b_lf, p.search);
    EXPECT_EQ(a.run(dapox2, "POX", {num, prec, a_at, max, a_lf, b_at, max, b_lf, char_type, 0}).code, 0);
    EXPECT_EQ(a.number(num, prec), p.expected) << p.search << " in " << p.text;
  }
  StringArea a;
  a.put_national(a_at, max, a_lf, U"a\u00E9b");
  a.put_national(b_at, max, b_lf, U"b");
  a.run(dapox2, "POX", {num, prec, a_at, max, a_lf, b_at, max, b_lf, nchar_type, 0});
  EXPECT_EQ(a.number(num, prec), 3);

  struct Replace {
    const char* source;
    const char* search;
    const char* replacement;
    std::string expected;
  };
  for (const Replace& r : {Replace{"abcb", "b", "XY", "aXYcXY"}, Replace{"abc", "", "XY", "abc"},
                           Replace{"abc", "bc", "", "a"}, Replace{"bbbbb", "b", "XYZ", "error -10311"}}) {
    StringArea s;
    s.put(a_at, max, a_lf, r.source);
    s.put(b_at, max, b_lf, r.search);
    s.put(c_at, max, c_lf, r.replacement);
    const Outcome o = s.run(darpx2, "RPX", {res, max, res_lf, a_at, max, a_lf, b_at, max, b_lf, c_at, max, c_lf, 1, 0});
    EXPECT_EQ(o.code != 0 ? "error " + std::to_string(o.code) : s.text(res, max, res_lf), r.expected) << r.source;
  }
}

TEST(CollationStrings, TrimInPlace) {
  struct Case {
    std::int32_t mode;
    const char* trim;
    const char* value;
    std::string expected;
  };
  const Case cases[] = {{3, "x", "xxx", ""},       {1, "x", "xxaxx", "axx"}, {2, "x", "xxaxx", "xxa"},
                        {3, "x", "xxaxx", "a"},    {3, "x", "", ""},         {3, "xy", "xxa", "error -12219"},
                        {4, "x", "xxa", "error -19020"}};
  for (const Case& c : cases) {
    StringArea a;
    a.put(a_at, max, a_lf, c.trim);
    a.put(b_at, max, b_lf, c.value);
    const Outcome o = a.run(datrx2, "TRX", {c.mode, a_at, max, a_lf, b_at, max, b_lf, char_type, 0});
    EXPECT_EQ(o.code != 0 ? "error " + std::to_string(o.code) : a.text(b_at, max, b_lf), c.expected)
        << c.mode << " " << c.value;
  }
  StringArea a;
  a.put_national(a_at, max, a_lf, U"\u00E9");
  a.put_national(b_at, max, b_lf, U"\u00E9a\u00E9b\u00E9");
  EXPECT_EQ(a.run(datrx2, "TRX", {3, a_at, max, a_lf, b_at, max, b_lf, nchar_type, 0}).code, 0);
  EXPECT_EQ(a.national(b_at, max, b_lf), U"a\u00E9b");
}

TEST(CollationStrings, CaseAndConcatenation) {
  StringArea a;
  a.put(a_at, max, a_lf, "abc");
  EXPECT_EQ(a.run(daulx2, "ULX", {2, a_at, max, a_lf, 1}).code, 0);
  EXPECT_EQ(a.text(a_at, max, a_lf), "ABC");
  EXPECT_EQ(a.run(daulx2, "ULX", {4, a_at, max, a_lf, 1}).code, -19020);
  // Upper case of U+00DF is two characters: the value lengthens, or is cut with warning 54.
  a.put_national(a_at, 3, a_lf, U"a\u00DF");
  EXPECT_EQ(a.run(daulx2, "ULX", {2, a_at, 3, a_lf, 3}).code, 0);
  EXPECT_EQ(a.national(a_at, 3, a_lf), U"ASS");
  a.put_national(a_at, 3, a_lf, U"ab\u00DF");
  EXPECT_EQ(a.run(daulx2, "ULX", {4, a_at, 3, a_lf, 3}).code, 54);
  EXPECT_EQ(a.length(3, a_lf), 3);

  a.put(a_at, max, a_lf, "ab");
  a.put(b_at, max, b_lf, "cd");
  EXPECT_EQ(a.run(daapx2, "APX", {a_at, max, a_lf, b_at, max, b_lf, 1}).code, 0);
  EXPECT_EQ(a.text(a_at, max, a_lf), "abcd");
  a.put(b_at, max, b_lf, "0123456");
  EXPECT_EQ(a.run(daapx2, "APX", {a_at, max, a_lf, b_at, max, b_lf, 1}).code, -10311);
  a.put_null(b_at);
  a.run(daapx2, "APX", {a_at, max, a_lf, b_at, max, b_lf, 1});
  EXPECT_TRUE(a.is_null(a_at));
  EXPECT_TRUE(a.is_null(a_lf));
  // A combining accent at the seam composes with the e before it.
  a.put_national(a_at, max, a_lf, U"e");
  a.put_national(b_at, max, b_lf, U"\u0301x");
  EXPECT_EQ(a.run(daapx2, "APX", {a_at, max, a_lf, b_at, max, b_lf, 3}).code, 0);
  EXPECT_EQ(a.national(a_at, max, a_lf), U"\u00E9x");
  // A fixed first value (APC's) grows by the second value's maximum, padded; the byte after
  // that room is left alone.
  a.put(a_at, 8, -1, "abZZZZZZ");
  a.put(b_at, 3, b_lf, "cd");
  EXPECT_EQ(a.run(daapx2, "APX", {a_at, 2, -1, b_at, 3, b_lf, 1}).code, 0);
  EXPECT_EQ(a.text(a_at, 6, -1), "abcd Z");
  a.put_national(a_at, 3, -1, U"eZZ");
  a.put_national(b_at, 1, b_lf, U"\u0301");
  EXPECT_EQ(a.run(daapx2, "APX", {a_at, 1, -1, b_at, 1, b_lf, 3}).code, 0);
  EXPECT_EQ(a.national(a_at, 3, -1), U"\u00E9 Z");
}

// RMC's pattern carries its length in a prefix that the program can set: a pattern, or its
// prefix, that runs past the data area stops the run instead of being read.
TEST(CollationStrings, RunTimePatternStaysInTheDataArea) {
  constexpr std::int32_t slot_word = 200;
  constexpr std::int32_t area_end = 4 * testing::MaeRun::data_words;
  for (const std::int32_t pattern : {area_end - 1, area_end - 18}) {
    testing::MaeRun run;
    testing::Assembler program;
    const std::int32_t at = program.add("RMC", {2, slot_word, 0, pattern, -1});
    program.add("END", {0});
    run.load(program);
    run.bytes()[pattern] = 0;  // the prefix: 0, then a length of 16 where there is room for 15
    if (pattern + 2 < area_end) run.bytes()[pattern + 2] = 16;
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), err::invalid_program) << pattern;
    EXPECT_EQ(run.status(rvec::pc), at) << pattern;
  }
}

}  // namespace
}  // namespace tavik::exec
