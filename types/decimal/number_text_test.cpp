// Number text fields: the scanner, integers, doubles and unsigned integers in fields.
#include "types/decimal/number_text.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::bytes_of;

constexpr double largest = std::numeric_limits<double>::max();
constexpr double marker = -largest;
constexpr std::int32_t int_marker = std::numeric_limits<std::int32_t>::min();

struct ScanCase {
  std::string text;
  std::int32_t code;
  std::int32_t integer;
  double number;
};

class Scanner : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanner, ReadsKindIntegerAndDouble) {
  const ScanCase& c = GetParam();
  std::int32_t integer = 7;
  double number = 7.0;
  EXPECT_EQ(tavik::mdr_num(bytes_of(c.text), static_cast<std::int32_t>(c.text.size()), &integer, &number),
            c.code);
  if (c.code != -1) {
    EXPECT_EQ(integer, c.integer);
    EXPECT_EQ(number, c.number);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scanner,
    ::testing::Values(ScanCase{"  42  ", 0, 42, 42.0}, ScanCase{"-0042", 0, -42, -42.0},
                      ScanCase{"2147483647", 0, 2147483647, 2147483647.0},
                      ScanCase{"2147483648", 2, 214748364, 2147483648.0},
                      ScanCase{"-2147483648", 2, -214748364, -2147483648.0},
                      ScanCase{"99999999999999999999", 2, 999999999, 1e20}, ScanCase{"1.5", 1, 1, 1.5},
                      ScanCase{"+1.5E3 ", 1, 1, 1500.0}, ScanCase{"5.", 1, 5, 5.0}, ScanCase{".5", 1, 0, 0.5},
                      ScanCase{". ", 1, 0, 0.0}, ScanCase{"0.00123", 1, 0, 0.00123},
                      ScanCase{"1E99", 1, 1, 1e99}, ScanCase{"1E100", 3, 1, largest},
                      ScanCase{"-1E100", 3, -1, -largest}, ScanCase{"123E-99", 1, 123, 1.23e-97},
                      ScanCase{"1E-100", 1, 0, 0.0}, ScanCase{"0.001E102", 1, 0, 1e99},
                      ScanCase{"1E999999999999", 3, 1, largest},
                      // invalid texts
                      ScanCase{".", -1, 0, 0}, ScanCase{"   ", -1, 0, 0}, ScanCase{"", -1, 0, 0},
                      ScanCase{"\t1", -1, 0, 0}, ScanCase{std::string("1\0", 2), -1, 0, 0},
                      ScanCase{"1 2", -1, 0, 0}, ScanCase{"1e", -1, 0, 0}, ScanCase{"+-1", -1, 0, 0},
                      ScanCase{"1.2.3", -1, 0, 0}, ScanCase{"\xB5", -1, 0, 0}));

struct IntWriteCase {
  std::int32_t integer;
  std::int32_t length;
  std::string field;
  std::int32_t status;
};

class IntegerToText : public ::testing::TestWithParam<IntWriteCase> {};

TEST_P(IntegerToText, WritesRightAligned) {
  const IntWriteCase& c = GetParam();
  std::string buf(static_cast<std::size_t>(std::max(c.length, 0)) + 2, '#');
  std::int32_t status = 99;
  const std::int32_t offset = 1;
  mdrcci(reinterpret_cast<std::uint8_t*>(buf.data()), &offset, &c.length, &c.integer, &status);
  EXPECT_EQ(buf, "#" + c.field + "#");
  EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerToText,
                         ::testing::Values(IntWriteCase{-5, 1, "0", 2}, IntWriteCase{12345, 3, "999", 2},
                                           IntWriteCase{-12345, 4, "-999", 2},
                                           IntWriteCase{-12, 5, "  -12", 0}, IntWriteCase{0, 1, "0", 0},
                                           IntWriteCase{2147483647, 10, "2147483647", 0},
                                           IntWriteCase{-2147483647, 11, "-2147483647", 0},
                                           IntWriteCase{int_marker, 3, std::string(3, '\0'), -1},
                                           IntWriteCase{5, 0, "", -1}));

struct IntReadCase {
  std::string text;
  std::int32_t integer;
  std::int32_t status;
};

class TextToInteger : public ::testing::TestWithParam<IntReadCase> {};

TEST_P(TextToInteger, RoundsHalvesUp) {
  const IntReadCase& c = GetParam();
  const std::string buf = "#" + c.text;
  std::int32_t integer = 7;
  std::int32_t status = 99;
  mdrcic_c(&integer, bytes_of(buf), 1, static_cast<std::int32_t>(c.text.size()), &status);
  EXPECT_EQ(integer, c.integer);
  EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextToInteger,
                         ::testing::Values(IntReadCase{" 7 ", 7, 0}, IntReadCase{"2147483647", 2147483647, 0},
                                           IntReadCase{"2147483648", 2147483647, 2},
                                           IntReadCase{"-2147483648", -2147483647, 2},
                                           IntReadCase{"1.5", 2, 0}, IntReadCase{"-1.5", -1, 0},
                                           IntReadCase{"2.5", 3, 0}, IntReadCase{"-2.5", -2, 0},
                                           IntReadCase{"1E100", 2147483647, 2}, IntReadCase{"1E-100", 0, 0},
                                           IntReadCase{"1E3", 1000, 0}, IntReadCase{"   ", int_marker, -1},
                                           IntReadCase{"", int_marker, -1},
                                           IntReadCase{"x", int_marker, -1}));

struct DoubleWriteCase {
  double number;
  std::int32_t length;
  std::string field;
  std::int32_t status;
};

class DoubleToText : public ::testing::TestWithParam<DoubleWriteCase> {};

TEST_P(DoubleToText, WritesExponentForm) {
  const DoubleWriteCase& c = GetParam();
  std::string buf(static_cast<std::size_t>(std::max(c.length, 0)) + 2, '#');
  std::int32_t status = 99;
  mdrccf_c(reinterpret_cast<std::uint8_t*>(buf.data()), 1, c.length, c.number, &status);
  EXPECT_EQ(buf, "#" + c.field + "#");
  EXPECT_EQ(status, c.status);
}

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
  mdrcfi_c(&number, int_marker, &status);
  EXPECT_EQ(number, marker);
  EXPECT_EQ(status, -1);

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
    mdrcuc_c(&status, &integer, bytes_of(c.text), 0, static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(integer, c.integer) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
}

}  // namespace
