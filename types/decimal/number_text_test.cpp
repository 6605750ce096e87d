// Number text fields: doubles and unsigned integers in fields.
#include "types/decimal/number_text.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::bytes_of;

constexpr double largest = std::numeric_limits<double>::max();
// Stated from the documented marker value rather than taken from the implementation, whose
// constant is local to its own source.
constexpr double marker = -largest;
constexpr std::int32_t int_marker = std::numeric_limits<std::int32_t>::min();

// The expected field excludes the guard characters that the test puts around it.
struct DoubleWriteCase {
  double number;
  std::int32_t length;
  std::string field;
  std::int32_t status;
};

class DoubleToText : public ::testing::TestWithParam<DoubleWriteCase> {};

TEST_P(DoubleToText, WritesExponentForm) {
  const DoubleWriteCase& c = GetParam();
  // The field starts at offset 1 with one '#' on either side, so a write before or after it
  // changes a guard. A length of 0 leaves just the two guards, which must both survive.
  std::string buf(static_cast<std::size_t>(std::max(c.length, 0)) + 2, '#');
  // 99 is no status of these routines, so a status left unwritten fails the check.
  std::int32_t status = 99;
  mdrccf_c(reinterpret_cast<std::uint8_t*>(buf.data()), 1, c.length, c.number, &status);
  EXPECT_EQ(buf, "#" + c.field + "#");
  EXPECT_EQ(status, c.status);
}

// The lengths cover each layout: 6 has no point, 7 has a bare point, 8 has two digits, and 25 has
// the digit limit with padding. In the last of these, five spaces stand before the number: four
// blanks and the empty sign column. Missing values and short fields expect zero bytes, not blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleToText,
    ::testing::Values(DoubleWriteCase{9.99999999999999E+99, 12, " 9.40000E+99", 3},
                      DoubleWriteCase{-1E200, 10, "-9.400E+99", 3},
                      DoubleWriteCase{std::numeric_limits<double>::infinity(), 8, " 9.4E+99", 3},
                      DoubleWriteCase{-0.0000001, 6, "-1E-07", 0},
                      DoubleWriteCase{1.5, 12, " 1.50000E+00", 0}, DoubleWriteCase{1.5, 7, " 2.E+00", 0},
                      DoubleWriteCase{0.95, 6, " 1E+00", 0}, DoubleWriteCase{-0.0, 8, " 0.0E+00", 0},
                      DoubleWriteCase{-0.00001, 6, "-1E-05", 0}, DoubleWriteCase{-0.000004, 8, "-4.0E-06", 0},
                      DoubleWriteCase{1E-100, 8, " 0.0E+00", 0},
                      DoubleWriteCase{123456789.0, 25, "     1.23456789000000E+08", 0},
                      DoubleWriteCase{1.5, 5, std::string(5, '\0'), -1},
                      DoubleWriteCase{marker, 6, std::string(6, '\0'), -1},
                      DoubleWriteCase{std::nan(""), 6, std::string(6, '\0'), -1},
                      DoubleWriteCase{1.5, 0, "", -1}));

TEST(DoubleToText, ByReferenceTwinForwards) {
  std::string buf(8, '#');
  const std::int32_t offset = 0;
  const std::int32_t length = 8;
  // Two digits fit in length 8, and 2.25 is exact in binary, so this is a true tie. It rounds away
  // from zero to 2.3, where printf-style rounding to even would give 2.2.
  const double number = -2.25;
  std::int32_t status = 99;
  mdrccf(reinterpret_cast<std::uint8_t*>(buf.data()), &offset, &length, &number, &status);
  EXPECT_EQ(buf, "-2.3E+00");
  EXPECT_EQ(status, 0);
}

TEST(TextToDouble, GivesValueStatusAndScannerCode) {
  struct Case {
    std::string text;
    double number;
    std::int32_t status;
    std::int32_t code_plus_one;
  };
  // The last column separates results that share status 0: 42 gives 1, 1.5 gives 2, and
  // 2147483648, one above the signed 32-bit range, gives 3. Both "-1E100" and "x" yield the marker
  // double, but with status 1 and -1.
  const Case cases[] = {
      {"1.5", 1.5, 0, 2},       {"  42", 42.0, 0, 1},       {"2147483648", 2147483648.0, 0, 3},
      {"1E100", largest, 1, 4}, {"-1E100", -largest, 1, 4}, {"x", marker, -1, 0},
      {"", marker, -1, 0}};
  for (const Case& c : cases) {
    double number = 7.0;
    std::int32_t status = 99;
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(c.text.size());
    EXPECT_EQ(mdrcfc(&number, bytes_of(c.text), &offset, &length, &status), c.code_plus_one) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
    // The by-value form returns no scanner code, so its status is what is compared here.
    mdrcfc_c(&number, bytes_of(c.text), 0, length, &status);
    EXPECT_EQ(status, c.status) << c.text;
  }
}

TEST(IntegerAndDouble, ConvertWithMarkersAndRounding) {
  double number = 0;
  std::int32_t status = 99;
  const std::int32_t seven = 7;
  mdrcfi(&number, &seven, &status);
  EXPECT_EQ(number, 7.0);
  EXPECT_EQ(status, 0);
  // The integer marker must turn into the double marker, not into the number -2147483648.0.
  mdrcfi_c(&number, int_marker, &status);
  EXPECT_EQ(number, marker);
  EXPECT_EQ(status, -1);

  // The limits count as out of range themselves: 2147483647.0 returns the same integer with status
  // 2. By contrast -2147483646.6 lies inside, rounds to -2147483647 and keeps status 0. The rows
  // at 1.5 and -1.5 show halves moving away from zero.
  const std::pair<double, std::pair<std::int32_t, std::int32_t>> cases[] = {{-1.5, {-2, 0}},
                                                                            {1.5, {2, 0}},
                                                                            {0.49, {0, 0}},
                                                                            {-0.49, {0, 0}},
                                                                            {2147483647.0, {2147483647, 2}},
                                                                            {3e9, {2147483647, 2}},
                                                                            {-2147483647.0, {-2147483647, 2}},
                                                                            {-2147483646.6, {-2147483647, 0}},
                                                                            {marker, {int_marker, -1}},
                                                                            {std::nan(""), {int_marker, -1}}};
  for (const auto& [d, expected] : cases) {
    // 7 is no expected result, so an integer left untouched is noticed.
    std::int32_t integer = 7;
    mdrcif(&integer, &d, &status);
    EXPECT_EQ(integer, expected.first) << d;
    EXPECT_EQ(status, expected.second) << d;
  }
}

TEST(UnsignedText, WritesAndReadsThroughADecimal) {
  struct WriteCase {
    std::uint32_t integer;
    std::int32_t length;
    std::string field;
    std::int32_t status;
  };
  // Ten digits fit in eleven columns, but 123 does not fit in three: the number needs a column
  // beyond its digits. Length 0 writes nothing and reports -5.
  const WriteCase writes[] = {
      {4294967295U, 11, " 4294967295", 0}, {0, 3, "  0", 0}, {123, 3, "***", -2}, {123, 0, "", -5}};
  for (const WriteCase& c : writes) {
    std::string buf(static_cast<std::size_t>(c.length) + 2, '#');
    std::int32_t status = 99;
    mdrccu_c(&status, reinterpret_cast<std::uint8_t*>(buf.data()), 1, c.length, c.integer);
    EXPECT_EQ(buf, "#" + c.field + "#") << c.integer;
    EXPECT_EQ(status, c.status) << c.integer;
  }

  struct ReadCase {
    std::string text;
    std::uint32_t integer;
    std::int32_t status;
  };
  // Two rows overflow at different stages. 4294967296 fits the 45-digit decimal and fails on the
  // way to 32 bits, which leaves 0x80000000; 1e50 already exceeds the decimal, so the routine
  // stores 0. Both report -2, while -1 reports -3 because the overflow code follows the sign.
  const ReadCase reads[] = {{" 4294967295 ", 4294967295U, 0},
                            {"4294967296", 0x80000000U, -2},
                            {"-1", 0x80000000U, -3},
                            {"1.5", 1, -1},
                            {"abc", 0x80000000U, 1},
                            {"1e50", 0, -2},
                            {"", 0, -5}};
  for (const ReadCase& c : reads) {
    std::uint32_t integer = 7;
    std::int32_t status = 99;
    // The length comes from the string, so the empty text is passed as length 0 and is expected to
    // be a bad argument, not NULL as "abc" is.
    mdrcuc_c(&status, &integer, bytes_of(c.text), 0, static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(integer, c.integer) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
}

}  // namespace
