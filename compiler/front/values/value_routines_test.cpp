/*
 * Checks the value routines, from scanning and converting literals to storage widths, cost
 * arithmetic and type-code maps, mostly by running tables of inputs with their expected outputs.
 * The first tests call stateless routines that hand results back through pointers, so the outputs
 * are often preset to values that no case expects. The later ones derive from ContextFixture and
 * work on a compile context `c`, whose workspace holds the lists and whose traversal stack takes
 * their elements. Failures that unwind rather than return are caught through exit_code, and
 * last_condition then tells what was reported.
 */
#include "compiler/front/values/value_routines.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/values/context_fixture.h"
#include "compiler/front/values/traversal.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_display.h"

namespace tavik::compiler {
namespace {

using testing::ContextFixture;

// The pointer borrows the view's bytes and carries no length, so callers pass len() beside it or,
// as with qqstcm, rely on the zero that ends a string literal.
const std::uint8_t* u8(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t len(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

TEST(NumericLiterals, Classification) {
  struct Case {
    std::string_view text;
    std::int32_t status, precision, scale;
  };
  // Precision counts the written digits, leading and trailing zeros included: -12.50 gives 4 and
  // 2, and 007 gives 3. Scale -1 marks a text with an exponent. An empty text has a status of its
  // own, -8, while one of blanks only gets 1, as does a trailing tab, since only blanks may
  // surround the number.
  const std::vector<Case> cases = {
      {"  -12.50  ", 0, 4, 2}, {"1E5", 0, 1, -1}, {"1.2.3", 1, 0, 0}, {"", -8, 0, 0},
      {".5", 0, 1, 1},         {"1\t", 1, 0, 0},  {"007", 0, 3, 0},   {"+3.", 0, 1, 0},
      {"2.5e-07 ", 0, 2, -1},  {"1E", 1, 0, 0},   {"-", 1, 0, 0},     {".", 1, 0, 0},
      {"1 2", 1, 0, 0},        {"   ", 1, 0, 0},  {"\xB5", 1, 0, 0},  {"12x", 1, 0, 0},
  };
  for (const Case& k : cases) {
    // No case expects 99, so an output the scan leaves unwritten shows up as a mismatch.
    std::int32_t status = 99, precision = 99, scale = 99;
    qqmprx(&status, &precision, &scale, u8(k.text), 0, len(k.text));
    EXPECT_EQ(status, k.status) << "'" << k.text << "'";
    EXPECT_EQ(precision, k.precision) << "'" << k.text << "'";
    EXPECT_EQ(scale, k.scale) << "'" << k.text << "'";
  }
  // The text is read from its offset.
  std::int32_t status, precision, scale;
  qqmprx(&status, &precision, &scale, u8("xx123.4"), 2, 5);
  EXPECT_EQ((std::array{status, precision, scale}), (std::array{0, 4, 1}));
}

// A literal the scan vouches for converts at 45 digits and scale 0 without fault, so the
// analysis need not convert it to learn that: every text of up to five characters drawn from
// the characters a numeric literal may hold, and digit strings around the 45-digit bound. A
// text the scan leaves open is still converted by the analysis; one of each kind shows it
// can fail there.
TEST(NumericLiterals, WhatTheScanVouchesForConvertsWithoutFault) {
  constexpr std::int32_t room = 45;
  // Only these statuses count as faults; a conversion that ends with another non-zero status still
  // satisfies the check.
  const auto faulty = [](std::int32_t status) {
    return status == 1 || status == -5 || status == -2 || status == -3;
  };
  // The implication runs one way: a vouched text must convert without fault, but a text left open
  // may convert or not. The caller gets the scan's verdict, not the conversion's.
  const auto check = [&](std::string_view text) {
    std::int32_t status = 0, precision = 0, scale = 0;
    qqmprx(&status, &precision, &scale, u8(text), 0, len(text));
    std::array<std::uint8_t, 32> value{};
    std::int32_t converted = 0;
    qqmcxc(&converted, value.data(), room, u8(text), 0, len(text), 0);
    const bool vouched = exact_literal_fits(status, precision, scale, room);
    EXPECT_FALSE(vouched && faulty(converted)) << "'" << text << "' " << converted;
    return vouched;
  };
  constexpr std::string_view alphabet = " +-.05E9x";
  std::int32_t vouched = 0;
  std::string text;
  for (std::size_t n = 1; n <= 5; ++n) {
    std::vector<std::size_t> at(n, 0);
    for (;;) {
      text.clear();
      for (const std::size_t k : at) text += alphabet[k];
      vouched += check(text) ? 1 : 0;
      // Steps the indexes like an odometer whose first position turns fastest. For n = 2, {8, 0}
      // becomes {0, 1}: the first index reaches 9, wraps to 0 and carries. When the last position
      // wraps too, k reaches n and this length is finished.
      std::size_t k = 0;
      while (k < n && ++at[k] == alphabet.size()) at[k++] = 0;
      if (k == n) break;
    }
  }
  // Without this the loop would also pass if the scan vouched for nothing, because check only
  // looks for a fault in vouched texts.
  EXPECT_GT(vouched, 1000);
  for (const std::string_view sign : {"", "-", "+", " "}) {
    for (std::int32_t digits = 40; digits <= 50; ++digits) {
      const std::string whole(static_cast<std::size_t>(digits), '9');
      EXPECT_EQ(check(std::string(sign) + whole), digits <= room) << digits;
      // Only digits before the point use up the room at scale 0: 45 nines and .25 have precision
      // 47 and scale 2, which leaves 45 and fits.
      EXPECT_EQ(check(std::string(sign) + whole + ".25 "), digits <= room) << digits;
      // A leading zero takes a place like any other digit, so 0 followed by 45 nines is left open
      // although its value has only 45 digits.
      EXPECT_EQ(check(std::string(sign) + "0" + whole.substr(1) + ".5"), digits <= room) << digits;
      // With the point in front, precision equals scale and no whole digits remain, so even 50
      // digits are vouched for.
      EXPECT_TRUE(check(std::string(sign) + "." + whole)) << digits;
    }
  }
  // What the scan leaves open may fail the conversion.
  for (const std::string_view open : {"1x", "1.5.", "-99999999999999999999999999999999999999999999999"}) {
    EXPECT_FALSE(check(std::string(open))) << open;
    std::array<std::uint8_t, 32> value{};
    std::int32_t converted = 0;
    qqmcxc(&converted, value.data(), room, u8(open), 0, len(open), 0);
    EXPECT_TRUE(faulty(converted)) << open << " " << converted;
  }
}

TEST(Widths, ByTypeAndByValue) {
  struct Case {
    std::int32_t type, length, high, width;
  };
  const std::vector<Case> cases = {
      {4, 10, 0, 11}, {8, 1, 0, 2},  {29, 5, 0, 6}, {30, 0, 0, 1},   {34, 10, 0, 31},
      {35, 1, 0, 4},  {1, 10, 0, 7}, {3, 15, 0, 9}, {12, 20, 0, 12}, {2, 16, 0, 10},
  };
  for (const Case& k : cases) EXPECT_EQ(qqxwdt(k.type, k.length, k.high), k.width) << k.type;
  // The descriptor's variable part is the decimal of the maximum length, given to dglbl1_c with
  // the high word first; the two cases put the length in the low word and then in the high word.
  EXPECT_EQ(qqxwdt(31, 1'048'576, 0), 12 + dglbl1_c(0, 1'048'576));
  EXPECT_EQ(qqxwdt(33, 0, 1), 12 + dglbl1_c(1, 0));

  struct Value {
    std::int32_t v, digits, width;
  };
  // The width follows from the digit count as digits / 2 + 2 in integer division, so 99 and 100
  // both need 3 bytes (2 / 2 + 2 and 3 / 2 + 2), while ten digits need 7.
  for (const Value& k : std::vector<Value>{{9, 1, 2},
                                           {10, 2, 3},
                                           {0, 1, 2},
                                           {-5, 1, 2},
                                           {99, 2, 3},
                                           {100, 3, 3},
                                           {12345, 5, 4},
                                           {2147483647, 10, 7}}) {
    EXPECT_EQ(qqlsiz(k.v), k.digits) << k.v;
    EXPECT_EQ(qqlwdt(k.v), k.width) << k.v;
  }
  EXPECT_EQ(qqnwdt(15), 9);
  EXPECT_EQ(qqcwdt(4), 5);
  EXPECT_EQ(qquwdt(4), 13);
}

TEST(CostValues, CappedDivision) {
  struct Case {
    double a, b, result;
  };
  // A zero divisor yields the cap with the dividend's sign, and 0 / 0 the positive cap. The cap
  // does not bound every result: 1e30 / 1e-10 is cut to 1.7e37, but 0.5 / 1e-40 comes back as
  // 5e39.
  const std::vector<Case> cases = {
      {5, 0, 1.7e37},          {-5, 0, -1.7e37}, {0.5, 1e-40, 5e39}, {1e30, 1e-10, 1.7e37},
      {-1e30, 1e-10, -1.7e37}, {6, -3, -2},      {0, 0, 1.7e37},     {1.7e37, 1, 1.7e37},
  };
  for (const Case& k : cases) EXPECT_DOUBLE_EQ(qqsdiv(k.a, k.b), k.result) << k.a << " / " << k.b;
}

// The result is the difference of the first unequal bytes, taken as unsigned. The terminating zero
// takes part, so AB against ABC gives 0 - 'C', and 0xFF against 'A' gives 190 rather than a
// negative number.
TEST(CostValues, TextComparison) {
  EXPECT_EQ(qqstcm(u8("ABC"), u8("ABC")), 0);
  EXPECT_EQ(qqstcm(u8("ABD"), u8("ABC")), 1);
  EXPECT_EQ(qqstcm(u8("AB"), u8("ABC")), -'C');
  EXPECT_EQ(qqstcm(u8("\xFF"), u8("A")), 0xFF - 'A');
}

TEST(TypeMaps, ClientCodes) {
  struct Case {
    std::array<std::int32_t, 4> type;
    std::int32_t plain, non_negative;
  };
  // A non-zero fourth word can override the code of the base type: {1, 10, 0, 0} maps to 3, but
  // with 200 there it maps to 6. An unknown word such as 150 gives 0.
  const std::vector<Case> cases = {
      {{1, 10, 0, 0}, 3, 28},    {{2, 16, -1, 0}, 4, 4},     {{3, 15, 2, 0}, 2, 2},
      {{4, 1, -1, 0}, 1, 1},     {{5, 9, 0, 0}, 31, 31},     {{6, 0, 0, 0}, 0, 0},
      {{8, 9, -1, 0}, 11, 11},   {{9, 3, 0, 0}, 5, 5},       {{10, 8, 0, 0}, 12, 12},
      {{25, 9, 3, 0}, 27, 27},   {{26, 0, 0, 0}, 0, 0},      {{28, 19, 0, 0}, 3, 28},
      {{29, 4, -1, 0}, 34, 34},  {{30, 4, -1, 0}, 35, 35},   {{31, 9, 0, 0}, 37, 37},
      {{32, 9, 0, 0}, 38, 38},   {{33, 9, 0, 0}, 41, 41},    {{34, 2, -1, 0}, 39, 39},
      {{35, 2, -1, 0}, 40, 40},  {{36, 0, 0, 0}, 0, 0},      {{1, 10, 0, 200}, 6, 29},
      {{1, 10, 0, 201}, 6, 29},  {{1, 5, 0, 202}, 7, 30},    {{2, 16, -1, 203}, 8, 8},
      {{2, 7, -1, 204}, 9, 9},   {{2, 16, -1, 205}, 10, 10}, {{3, 15, 0, 206}, 2, 2},
      {{3, 15, 0, 207}, 31, 31}, {{1, 19, 0, 208}, 32, 33},  {{1, 10, 0, 150}, 0, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(qqtycv(k.type.data(), 0, 0), k.plain) << k.type[0] << "/" << k.type[3];
    EXPECT_EQ(qqtycv(k.type.data(), 0, 1), k.non_negative) << k.type[0] << "/" << k.type[3];
    // Setting the second argument negates the code, so type 1 gives 3, 28 and -28 in the three
    // calls; a code of 0 stays 0.
    EXPECT_EQ(qqtycv(k.type.data(), 1, 1), -k.non_negative) << k.type[0] << "/" << k.type[3];
  }
}

TEST(TypeMaps, CompilerCodesOfCatalogTypes) {
  const std::array<std::int32_t, 36> expected = {0,  4,  3,  1,  2,  8,  1,  1,  2,  2,  2,  3,
                                                 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                 22, 23, 24, 25, 1,  29, 30, 31, 32, 33, 34, 35};
  for (std::int32_t d = 0; d < 36; ++d) EXPECT_EQ(qqctct(d), expected[static_cast<std::size_t>(d)]) << d;
  // Codes on either side of the table's range 0 to 35 map to 0 instead of indexing outside it.
  EXPECT_EQ(qqctct(-1), 0);
  EXPECT_EQ(qqctct(36), 0);

  EXPECT_EQ(qqcdop(9), 0);
  EXPECT_EQ(qqcdop(10), 1);
  EXPECT_EQ(qqcdop(25), 16);
  EXPECT_EQ(qqcdop(26), 0);
}

TEST(Conversions, CountedTextsAndDecimals) {
  std::array<std::uint8_t, 12> counted{};
  // Writes a four-byte length in host order and then the characters, at most 8 in this buffer.
  // Older bytes stay behind: after "12z" the buffer still holds "17" from " -417", so the routine
  // must stop at the length.
  const auto put = [&](std::string_view text) {
    const std::int32_t n = len(text);
    std::memcpy(counted.data(), &n, 4);
    std::memcpy(counted.data() + 4, text.data(), text.size());
  };
  std::int32_t status = 9, result = 9;
  put(" -417");
  qqcosi(&status, &result, counted.data());
  EXPECT_EQ((std::array{status, result}), (std::array{0, -417}));
  put("12z");
  qqcosi(&status, &result, counted.data());
  EXPECT_EQ((std::array{status, result}), (std::array{-1, -1}));
  put("");
  qqcosi(&status, &result, counted.data());
  EXPECT_EQ((std::array{status, result}), (std::array{-1, -1}));

  // Text and integer reach the same internal decimal.
  std::array<std::uint8_t, 16> from_text{}, from_integer{};
  qqmcxc(&status, from_text.data(), 9, u8("x-1234"), 1, 5, 0);
  EXPECT_EQ(status, 0);
  qqmcxi(&status, from_integer.data(), 9, 0, -1234);
  EXPECT_EQ(status, 0);
  // Both buffers start as zeros and are compared whole, so bytes that neither conversion writes
  // cannot make them differ.
  EXPECT_EQ(from_text, from_integer);
}

// The datetime converter receives code type + 23 and the field class of the type; an
// interval without the signed flag gets the code negated (the converter then negates
// the value).
TEST(Conversions, DatetimeLiteralsReachTheConverterWithTheirCodes) {
  struct Case {
    std::int32_t type, signed_, code, field_class, length;
    std::string_view text;
  };
  // Type 13 gives 13 + 23 = 36 when signed and -36 when not; types 10 and 12 keep positive codes
  // with the flag at 0 because they are not intervals.
  const std::vector<Case> cases = {
      {10, 0, 33, 1, 8, "2003-11-15"}, {12, 0, 35, 3, 20, "2003-11-15 12:30:45.5"},
      {13, 1, 36, 4, 4, "-12"},        {13, 0, -36, 4, 4, "12"},
      {18, 0, -41, 5, 2, "30"},
  };
  for (const Case& k : cases) {
    std::array<std::uint8_t, 32> ours{}, direct{};
    std::int32_t status = 9, value_length = 0;
    qqmtdc(&status, ours.data(), k.length, u8(k.text), 0, len(k.text), &value_length, k.type, k.signed_);
    std::int32_t direct_status = 9;
    // Word 1 passes the length in and word 3 the field class; word 2 is read after the call as the
    // length of the value, which qqmtdc returns through value_length.
    std::int32_t desc[4] = {0, k.length, 0, k.field_class};
    dgtdc1_c(&direct_status, direct.data(), desc, u8(k.text), 0, len(k.text), k.code);
    EXPECT_EQ(status, 0) << k.text;
    EXPECT_EQ(direct_status, 0) << k.text;
    EXPECT_EQ(ours, direct) << k.text;
    EXPECT_EQ(value_length, desc[2]) << k.text;
  }
}

class ContextValues : public ContextFixture {};

TEST_F(ContextValues, ConstantValuesForCosts) {
  // Character values: the first 8 bytes, blank-padded, base 256.
  double expected = 65.0 * 0x1p56 + 66.0 * 0x1p48;
  for (int i = 0; i < 6; ++i) expected += 32.0 * std::ldexp(1.0, 8 * i);
  EXPECT_EQ(qqsvtf(&c, u8("AB"), 0, 2, 4), expected);
  // The ninth byte must not count. The constant needs 57 bits, more than a double holds, so the
  // comparison is made on its rounded value, 0x0102030405060700.
  EXPECT_EQ(qqsvtf(&c, u8("\x01\x02\x03\x04\x05\x06\x07\x08\x09"), 0, 9, 29), 0x0102030405060708);

  EXPECT_DOUBLE_EQ(qqsvtf(&c, u8("  -2.5E3 "), 0, 9, 2), -2500.0);
  EXPECT_DOUBLE_EQ(qqsvtf(&c, u8("17"), 0, 2, 1), 17.0);
  EXPECT_DOUBLE_EQ(qqsvtf(&c, u8("1E100"), 0, 5, 3), 1.7e37);
  // A text that is no number leaves through an unwind instead of returning a value. The lambda
  // holds only references, as a frame that such an exit jumps over must have no destructors to
  // run.
  EXPECT_EQ(exit_code([&] { qqsvtf(&c, u8("1x"), 0, 2, 5); }), -19231);
  EXPECT_EQ(last_condition().text, "N\tQCO: qcnstd");
}

TEST_F(ContextValues, IntegerTexts) {
  std::array<std::uint8_t, 14> buffer;
  buffer.fill('#');
  qqcois(&c, buffer.data(), 1, -42);
  // The text starts at offset 1 and is right-aligned in 11 characters, enough for -2147483648. Its
  // terminator falls on byte 12, so byte 13 must keep its filler.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()) + 1), "        -42");
  EXPECT_EQ(buffer[13], '#');
}

TEST_F(ContextValues, ListsComeOffTheTraversalStackInOrder) {
  std::int32_t list = 0;
  // Each new cell goes in front of the list so far, so building from 300 down to 100 leaves the
  // list as 100, 200, 300.
  for (std::int32_t element : {300, 200, 100}) list = new_cell(c, element, list);
  // Starting above zero shows that the list is stacked on top of pending entries: three elements
  // raise the depth to 8, and three pops bring it back to 5.
  c.traversal_depth = 5;
  std::int32_t count = 0;
  EXPECT_EQ(qqxlps(&c, 4, 1, list, &count), list);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(c.traversal_depth, 8);
  // The first element comes off first, so it must have been pushed last.
  for (std::int32_t element : {100, 200, 300}) {
    TraversalEntry entry{};
    ASSERT_TRUE(traversal_pop(c, entry));
    EXPECT_EQ((std::array{entry.action, entry.sub_action, entry.node}), (std::array{4, 1, element}));
  }
  // The list is as it was.
  std::int32_t element = 0, next = 0;
  qqglea(&c, list, 3, &element, &next);
  EXPECT_EQ(element, 300);
  EXPECT_EQ(qqlcnt(&c, list), 3);

  // An empty list is no error: the routine returns 0, counts 0 and leaves the depth alone.
  EXPECT_EQ(qqxlps(&c, 4, 1, 0, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(c.traversal_depth, 5);
}

TEST_F(ContextValues, TheTwoThousandFortyEighthPushIsTheLimit) {
  c.traversal_depth = 0;
  for (std::int32_t i = 1; i <= 2047; ++i) traversal_push(c, 1, 1, i);
  // The depth is raised before the entry is stored, so entry i lies at index i, index 0 stays
  // unused and 2047 is the last index of the 2,048-word arrays.
  EXPECT_EQ(c.traversal_node[2047], 2047);
  EXPECT_EQ(exit_code([&] { traversal_push(c, 1, 1, 2048); }), -11107);
  EXPECT_EQ(last_condition().severity, severity_fatal);

  // A list that does not fit is refused before anything is pushed, and stays intact.
  const std::int32_t list = new_cell(c, 100, new_cell(c, 104, 0));
  // One entry is still free but the list has two cells, so a routine that pushed until it failed
  // would leave the depth at 2047.
  c.traversal_depth = 2046;
  std::int32_t count = 0;
  EXPECT_EQ(exit_code([&] { qqxlps(&c, 1, 1, list, &count); }), -11107);
  EXPECT_EQ(c.traversal_depth, 2046);
  EXPECT_EQ(qqlcnt(&c, list), 2);
  EXPECT_EQ(get_word(c, list, ws::cell_element), 100);
}

}  // namespace
}  // namespace tavik::compiler
