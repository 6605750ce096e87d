#include "dictionary/typecodes/check_text.h"

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chk_tables.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace {

using tavik::testing::consistent;
using tavik::testing::Pool;

constexpr std::int32_t bytes_in_use = 31;
constexpr std::int32_t allocations_made = 48;

class CheckText : public tavik::testing::ProcessPoolTest {
 protected:
  CheckText() : ProcessPoolTest(1 << 20) {}

  struct Edited {
    std::int32_t area;
    std::int32_t length;
  };
  static Edited edit(std::string_view text, std::string_view name) {
    Edited e{-1, -1};
    const auto text_length = static_cast<std::int32_t>(text.size());
    const auto name_length = static_cast<std::int32_t>(name.size());
    ddeditcheck2(&e.area, &e.length, reinterpret_cast<const std::uint8_t*>(text.data()), &text_length,
                 reinterpret_cast<const std::uint8_t*>(name.data()), &name_length);
    return e;
  }
  static std::string text_of(const Edited& e) {
    return {reinterpret_cast<const char*>(tavik::pool_record(e.area)), static_cast<std::size_t>(e.length)};
  }
  static std::int64_t in_use() { return dgsta2_c(dbdyn2, bytes_in_use); }
};

struct EditCase {
  std::string_view text;
  std::string_view name;
  std::string_view edited;
};

constexpr EditCase edit_cases[] = {
    // The keyword twice, and once inside a string literal that is copied as it is.
    {"VALUE > 0 AND VALUE <> 'VALUE'", "C", R"("C" > 0 AND "C" <> 'VALUE')"},
    // Letters of any case.
    {"value BETWEEN 1 AND Value", "C", R"("C" BETWEEN 1 AND "C")"},
    // A double quote of the name is doubled: the name reads back as itself.
    {"VALUE IS NOT NULL", R"(a"b)", R"("a""b" IS NOT NULL)"},
    {"VALUE = 1", R"("x")", R"("""x""" = 1)"},
    // The word inside a delimited identifier, a longer name, a national literal or a
    // comment is not the keyword; the blanks, the line end and the comment stay.
    {"\"VALUE\" = VALUE_X OR N'VALUE' = X'00' -- VALUE\n  AND VALUE=1",
     "C",
     "\"VALUE\" = VALUE_X OR N'VALUE' = X'00' -- VALUE\n  AND \"C\"=1"},
    // Operators right against the keyword; a doubled apostrophe stays inside its literal.
    {"VALUE+VALUE*2>=3 OR 'it''s VALUE'<(VALUE)", "C", R"("C"+"C"*2>=3 OR 'it''s VALUE'<("C"))"},
    // A literal that the text ends inside is taken whole.
    {"VALUE = 'abc VALUE", "C", R"("C" = 'abc VALUE)"},
    // Nothing to replace: the text as it is, also an empty one.
    {"LENGTH(NAME) > 3", "C", "LENGTH(NAME) > 3"},
    {"", "C", ""},
};

TEST_F(CheckText, ReplacesTheKeywordByTheQuotedColumnName) {
  const std::int64_t before = in_use();
  for (const EditCase& c : edit_cases) {
    SCOPED_TRACE(std::string(c.text));
    const Edited e = edit(c.text, c.name);
    ASSERT_NE(e.area, 0);
    EXPECT_EQ(text_of(e), c.edited);
    EXPECT_GE(tavik::sql_pool_record_words(dbdyn2, e.area) * 4, tavik::dictionary::checktext::first_area_bytes);
    tavik::pool_free(e.area);
    // The memory pool and every area tried before went back.
    EXPECT_EQ(in_use(), before);
  }
}

TEST_F(CheckText, ResultLongerThanTheFirstAreaIsMadeInALargerOne) {
  // 300 conditions of 13 bytes become 300 of 14: 4,200 bytes, in the fourth area tried.
  std::string text;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    text += "VALUE > 0 OR ";
    expected += R"("COL1" > 0 OR )";
  }
  const std::int64_t before = in_use();
  const Edited e = edit(text, "COL1");
  ASSERT_NE(e.area, 0);
  EXPECT_EQ(e.length, static_cast<std::int32_t>(expected.size()));
  EXPECT_EQ(text_of(e), expected);
  EXPECT_GE(tavik::sql_pool_record_words(dbdyn2, e.area) * 4, 8192);
  tavik::pool_free(e.area);
  EXPECT_EQ(in_use(), before);
}

TEST_F(CheckText, BadLengthsGiveNoArea) {
  const std::int64_t before = in_use();
  const std::int32_t minus_one = -1;
  const std::int32_t zero = 0;
  const std::int32_t five = 5;
  const auto* text = reinterpret_cast<const std::uint8_t*>("VALUE");
  struct Case {
    const std::int32_t* text_length;
    const std::int32_t* name_length;
  };
  for (const Case c : {Case{&minus_one, &five}, Case{&five, &zero}, Case{&five, &minus_one}}) {
    std::int32_t area = -1;
    std::int32_t length = -1;
    ddeditcheck2(&area, &length, text, c.text_length, text, c.name_length);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(length, 0);
  }
  EXPECT_EQ(in_use(), before);
}

// An SQL pool without room: at the first block of the memory pool; at an area for the
// result once the first ones were had; or inside the scanner, which copies a long literal
// into a memory pool that cannot grow, while the rewriter holds its first area. Either way
// no area, and every byte taken went back.
TEST_F(CheckText, ExhaustedPoolGivesNoAreaAndTakesNothing) {
  std::string many_conditions;
  for (int i = 0; i < 4000; ++i) many_conditions += "VALUE > 0 OR ";
  const std::string long_literal = "VALUE <> '" + std::string(30000, 'x') + "'";
  struct Case {
    const char* what;
    std::int32_t budget_words;
    const std::string& text;
    std::int64_t least_allocations;  // made by the rewriter before it failed
  };
  const std::string one_condition = "VALUE > 0";
  const Case cases[] = {
      {"nothing left", 0, one_condition, 0},
      {"no room for a larger area", 6000, many_conditions, 3},
      {"no room for the scanner's token", 3000, long_literal, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pool small(4000, c.budget_words);
    dbdyn2 = small.p();
    if (c.budget_words == 0) {
      // Fill the pool's large records until none more can be had.
      for (int i = 0; i < 1000 && small.alloc(600) != 0; ++i) {
      }
    }
    const std::int64_t before = in_use();
    const std::int64_t allocations = dgsta2_c(dbdyn2, allocations_made);
    const Edited e = edit(c.text, "A_LONGER_COLUMN_NAME");
    EXPECT_EQ(e.area, 0);
    EXPECT_EQ(e.length, 0);
    EXPECT_EQ(in_use(), before);
    EXPECT_TRUE(consistent(dbdyn2));
    EXPECT_GE(dgsta2_c(dbdyn2, allocations_made) - allocations, c.least_allocations);
    dbdyn2 = pool_.p();
  }
}

// The codes of the text's tokens, at most `room`; their number. The pool's trap may
// unwind this frame, which holds nothing with a destructor.
std::int32_t scan_codes(tavik::Scanner* scanner, std::string_view text, std::int32_t* codes, std::int32_t room) {
  ScnBuffer(scanner, text.data());
  ScnSize(scanner, static_cast<std::int32_t>(text.size()));
  std::int32_t n = 0;
  for (std::int32_t code = ScnScan(scanner); code != tavik::token_end && n < room; code = ScnScan(scanner)) {
    codes[n++] = code;
  }
  return n;
}

// The scanner's tokens: the keyword in any case, and the pieces that keep the word from
// being read inside them.
TEST(CheckTextScanner, TokensOfTheCheckText) {
  struct Case {
    std::string_view text;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"VALUE value VaLuE", {2, 2, 2}},
      {"VALUE_X \"VALUE\" 'VALUE' N'VALUE' X'0F' B'01' _LATIN1",
       {tavik::chk_tok_IDENT, tavik::chk_tok_DELIMITED, tavik::chk_tok_STRING, tavik::chk_tok_NATIONAL,
        tavik::chk_tok_HEXSTRING, tavik::chk_tok_BITSTRING, tavik::chk_tok_CHARSET}},
      {"12 1.5 .5 1E3 2.5e-3", {tavik::chk_tok_INTEGER, tavik::chk_tok_DECIMAL, tavik::chk_tok_DECIMAL,
                                tavik::chk_tok_FLOAT, tavik::chk_tok_FLOAT}},
      {"( ) * + , - . / < <= = > >=", {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}},
      {"-- VALUE\nVALUE 'VALUE", {2, tavik::chk_tok_UNTERMINATED}},
  };
  tavik::MemPool pool{};
  pool.routine.heap = allocator;
  pool.min_extension = 1024;
  if (setjmp(pool.recovery) != 0) {
    FAIL() << "memory pool exhausted";
  }
  tavik::Scanner* scanner = nullptr;
  ASSERT_EQ(ddscn2(&scanner, &pool), scanner);
  for (const Case& c : cases) {
    std::array<std::int32_t, 16> codes{};
    const std::int32_t n = scan_codes(scanner, c.text, codes.data(), static_cast<std::int32_t>(codes.size()));
    EXPECT_EQ(std::vector<std::int32_t>(codes.begin(), codes.begin() + n), c.codes) << c.text;
  }
  const auto text_of_code = [&](std::int32_t code) {
    return std::string_view(ScnText(scanner, code), static_cast<std::size_t>(ScnTextlen(scanner, code)));
  };
  EXPECT_EQ(text_of_code(tavik::chk_tok_VALUE), "VALUE");
  EXPECT_EQ(text_of_code(tavik::chk_tok_DELIMITED), "<delimited identifier>");
  EXPECT_EQ(text_of_code(tavik::chk_tok_UNTERMINATED), "");
  ScnDestroy(scanner);
  MemDestroy(&pool);
}

}  // namespace
