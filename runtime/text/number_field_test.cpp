// Number texts in fields: the scanner and 32-bit integers in fields.
#include "runtime/text/number_field.h"

#include <algorithm>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs tables of texts and field values through the scanner, the integer writer and the integer
// reader. Each table has a case struct, a fixture parameterised with it, one test body and an
// instantiation holding the rows. The bodies preset the outputs before the call, and the two field
// tests put a marker byte beside the field so that a wrong offset shows. The writer is entered
// through its pointer form and the reader through its by-value form.
constexpr double largest = std::numeric_limits<double>::max();
// Same value as tavik::missing_integer, but spelt out here so that the expected results do not
// follow a change of that constant.
constexpr std::int32_t int_marker = std::numeric_limits<std::int32_t>::min();

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// An expected code of -1 makes integer and number fillers, because the test compares them only for
// valid texts.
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
    // Compared without tolerance: the scanner must give the very double the compiler gives for the
    // literal, also for 0.00123 or 1.23e-97.
    EXPECT_EQ(number, c.number);
  }
}

// With code 2 the integer keeps only leading digits: 2147483648 gives 214748364. With a point or
// exponent it holds the digits before the point, so +1.5E3 gives 1 beside 1500.0. The limit of 99
// applies to the value, not to the written exponent: 0.001E102 is 1e99 and passes, while 1E100
// gives the largest double with the text's sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, Scanner,
    ::testing::Values(
        ScanCase{"  42  ", 0, 42, 42.0}, ScanCase{"-0042", 0, -42, -42.0},
        ScanCase{"2147483647", 0, 2147483647, 2147483647.0}, ScanCase{"+7", 0, 7, 7.0},
        ScanCase{"-2147483647 ", 0, -2147483647, -2147483647.0},
        ScanCase{"2147483648", 2, 214748364, 2147483648.0},
        ScanCase{"-2147483648", 2, -214748364, -2147483648.0},
        ScanCase{"99999999999999999999", 2, 999999999, 1e20}, ScanCase{"1.5", 1, 1, 1.5},
        ScanCase{"+1.5E3 ", 1, 1, 1500.0}, ScanCase{"5.", 1, 5, 5.0}, ScanCase{".5", 1, 0, 0.5},
        ScanCase{". ", 1, 0, 0.0}, ScanCase{"0.00123", 1, 0, 0.00123}, ScanCase{"1E99", 1, 1, 1e99},
        ScanCase{"1E100", 3, 1, largest}, ScanCase{"-1E100", 3, -1, -largest},
        ScanCase{"123E-99", 1, 123, 1.23e-97}, ScanCase{"1E-100", 1, 0, 0.0},
        ScanCase{"0.001E102", 1, 0, 1e99}, ScanCase{"1E999999999999", 3, 1, largest},
        // blanks and digits alone, up to nine digits and beyond
        ScanCase{"0", 0, 0, 0.0}, ScanCase{"  000 ", 0, 0, 0.0},
        ScanCase{" 123456789", 0, 123456789, 123456789.0},
        ScanCase{"1234567890  ", 0, 1234567890, 1234567890.0}, ScanCase{"000000000012", 0, 12, 12.0},
        ScanCase{"9999999999", 2, 999999999, 9999999999.0},
        // invalid texts
        ScanCase{".", -1, 0, 0}, ScanCase{"   ", -1, 0, 0}, ScanCase{"", -1, 0, 0}, ScanCase{"\t1", -1, 0, 0},
        ScanCase{std::string("1\0", 2), -1, 0, 0}, ScanCase{"1 2", -1, 0, 0}, ScanCase{"1e", -1, 0, 0},
        ScanCase{"+-1", -1, 0, 0}, ScanCase{"1.2.3", -1, 0, 0}, ScanCase{"\xB5", -1, 0, 0}));

struct IntWriteCase {
  std::int32_t integer;
  std::int32_t length;
  std::string field;
  std::int32_t status;
};

class IntegerToText : public ::testing::TestWithParam<IntWriteCase> {};

TEST_P(IntegerToText, WritesRightAligned) {
  const IntWriteCase& c = GetParam();
  // One '#' stands on each side of the field, so a byte written outside it breaks the comparison
  // below; max keeps a negative length from becoming a huge size.
  std::string buf(static_cast<std::size_t>(std::max(c.length, 0)) + 2, '#');
  std::int32_t status = 99;
  const std::int32_t offset = 1;
  mdrcci(reinterpret_cast<std::uint8_t*>(buf.data()), &offset, &c.length, &c.integer, &status);
  EXPECT_EQ(buf, "#" + c.field + "#");
  EXPECT_EQ(status, c.status);
}

// A sign takes one place of the width: -12345 in four places becomes -999, and -5 in one place
// leaves no room for a digit beside the sign and becomes 0. Length 0 must leave both '#' bytes as
// they were.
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

// Halves go towards plus infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2. The text
// -2147483648 counts as out of range, since its value is the missing marker.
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

}  // namespace
