// Decimal text conversions: parsing into a precision and scale, writing into a field.
#include "types/decimal/decimal_text.h"

#include <string>

#include <gtest/gtest.h>

#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;
using dectest::parse;

// One parser case. `expected` goes through the parser too, so it has to be written in a form that
// fits the precision without loss, such as 12345000 for 12345678 at precision 5.
struct ParseCase {
  // A std::string and not a char pointer, because some cases hold zero bytes that count towards
  // the length.
  std::string text;
  std::int32_t precision;
  std::int32_t scale;
  std::string expected;  // the value as an exact text of the same precision; "." for NULL
  std::int32_t status;
};

class TextToDecimal : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TextToDecimal, GivesValueAndStatus) {
  const ParseCase& c = GetParam();
  const dectest::Value v = parse(c.text, c.precision, c.scale);
  EXPECT_EQ(v.status, c.status);
  if (c.expected == ".") {
    // Only the first byte is compared for NULL: some of these cases have precision 0 or 46, from
    // which no value length follows.
    EXPECT_EQ(v.bytes[0], 0xFF);
  } else {
    // Compares stored bytes, so sign, exponent and each digit must agree; the status of the second
    // parse is not looked at.
    EXPECT_EQ(hex(v), hex(parse(c.expected, c.precision))) << dectest::text(v);
  }
}

// The explicit length 3 keeps the zero bytes; built from the literal alone, the string would end
// after "1".
const std::string nul3("1\0\0", 3);
// Without the length this would be an empty string, which is a different case: length 0 gives -5,
// three zero bytes count as blank and give 1.
const std::string nuls("\0\0\0", 3);

// Digits are cut, not rounded: 12345678 at precision 5 gives 12345000. Dropping a fraction digit
// gives -1 even when it is 0, as for 1.50 at scale 1. Precision 3 with scale 2 leaves one integer
// digit, so -12.50 gives -3 but still stores -12.5; 1e1000 gives NULL with -2, so -2 and -3 alone
// do not tell whether a value was stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToDecimal,
    ::testing::Values(
        ParseCase{" -12.50 ", 5, 2, "-12.50", 0}, ParseCase{" -12.50 ", 5, 1, "-12.5", -1},
        // the integer part does not fit: the first p digits are stored with their exponent
        ParseCase{" -12.50 ", 3, 2, "-12.5", -3}, ParseCase{"1e5", 3, 0, "100000", -2},
        ParseCase{"1.50", 5, 1, "1.5", -1}, ParseCase{"12345678", 5, -1, "12345000", -1},
        ParseCase{"0.000", 5, 1, "0", -1}, ParseCase{"0.05", 3, 1, "0", -1},
        ParseCase{"1E-2", 3, 2, "0.01", 0}, ParseCase{"1E-3", 3, 2, "0", -1}, ParseCase{"-0", 3, -1, "0", 0},
        ParseCase{"00012", 5, 0, "12", 0}, ParseCase{".5", 2, -1, "0.5", 0}, ParseCase{"5.", 2, -1, "5", 0},
        ParseCase{"+7e+2", 3, -1, "700", 0}, ParseCase{"0.00123e2", 3, -1, "0.123", 0},
        ParseCase{nul3, 1, 0, "1", 0},
        ParseCase{std::string(47, '9'), 45, -1, std::string(45, '9') + "00", -1},
        // runs of digits: after leading zeros, on both sides of the point, past the limit
        ParseCase{"  +00120.0500  ", 7, 4, "120.0500", 0},
        ParseCase{"98765432109876543210987654321098765432109876543210.5", 45, -1,
                  "98765432109876543210987654321098765432109876500000", -1},
        // empty, blank and invalid texts: NULL with status 1
        ParseCase{nuls, 5, 2, ".", 1}, ParseCase{"   ", 5, 2, ".", 1}, ParseCase{"+", 5, 2, ".", 1},
        ParseCase{"1E", 5, 2, ".", 1}, ParseCase{".", 5, 2, ".", 1}, ParseCase{"1 2", 5, 2, ".", 1},
        ParseCase{"\t1", 5, 2, ".", 1}, ParseCase{"1..2", 5, 2, ".", 1}, ParseCase{"--1", 5, 2, ".", 1},
        ParseCase{"abc", 5, 2, ".", 1},
        // exponents out of range
        ParseCase{"1e1000", 5, -1, ".", -2}, ParseCase{"-1e1000", 5, -1, ".", -3},
        ParseCase{"1e-1000", 5, -1, "0", -1}, ParseCase{"1E99999999999", 5, -1, ".", -2},
        ParseCase{"1E-99999999999", 5, -1, "0", -1}, ParseCase{"0E-99999999999", 5, -1, "0", -1},
        ParseCase{"0E99999999999", 5, -1, "0", 0},
        // bad precision, scale or length
        ParseCase{"1", 0, -1, ".", -5}, ParseCase{"1", 46, -1, ".", -5}, ParseCase{"1", 5, 6, ".", -5},
        ParseCase{"1", 5, -2, ".", -5}, ParseCase{"", 5, 2, ".", -5}));

TEST(TextToDecimal, ReadsFromTheStartForLengthAndRejectsOverlongFields) {
  const std::string text = "xx12yy";
  const auto d = dectest::desc(3, 0);
  // Room for the longest value: at precision 45 the last digit falls in byte 23.
  std::uint8_t v[24];
  std::int32_t status = 99;
  // The start counts from 0: start 2 and length 2 select "12" between the letters.
  mdrcxc_c(&status, v, d.data(), dectest::bytes_of(text), 2, 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(hex(v, 3), hex(parse("12", 3)));
  const std::int32_t start = 2;
  // One character more takes in the "y", which makes the text invalid.
  const std::int32_t length = 3;
  mdrcxc(&status, v, d.data(), dectest::bytes_of(text), &start, &length);
  EXPECT_EQ(status, 1);
  // Blanks alone would give status 1, so -5 here shows that the length is what gets rejected.
  const std::string huge(32769, ' ');
  mdrcxc_c(&status, v, d.data(), dectest::bytes_of(huge), 0, 32769);
  EXPECT_EQ(status, -5);
}

struct FormatCase {
  const char* value;  // parsed at the precision, scale -1; "." for NULL
  std::int32_t precision;
  // 0 or more is the number of fraction digits, with the point written even for 0; -1 is the
  // exponent form, -2 the integer part without a point.
  std::int32_t mode;
  std::int32_t length;
  const char* field;
  std::int32_t status;
};

class DecimalToText : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecimalToText, WritesTheField) {
  const FormatCase& c = GetParam();
  dectest::Value v = dectest::value(c.value, c.precision);
  // One guard character on each side of the field: the write starts at offset 1, and the
  // comparison below fails if either '#' is overwritten.
  std::string buf(static_cast<std::size_t>(c.length) + 2, '#');
  std::int32_t status = 99;
  mdrccx_c(&status, reinterpret_cast<std::uint8_t*>(buf.data()), 1, c.length, c.mode, v.data(), v.dp());
  EXPECT_EQ(buf, std::string("#") + c.field + "#");
  EXPECT_EQ(status, c.status);
}

// Fields are right-aligned and cut, not rounded; a result of only zeros loses its minus sign. The
// sign keeps its place even when positive, so 12 in mode 0 needs four characters and gives stars
// in three. The zero before the point gives way first: 0.5 in three characters is " .5". In
// exponent form, 9 characters less the sign and "E+002" leave three for "1.2". Stars mark a value
// that does not fit, dots NULL or a bad argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalToText,
    ::testing::Values(FormatCase{"0.05", 2, 1, 5, "  0.0", -1}, FormatCase{"-0.05", 2, 1, 5, "  0.0", -1},
                      FormatCase{"123.7", 4, -2, 5, "  123", -1}, FormatCase{"12", 2, 0, 4, " 12.", 0},
                      FormatCase{"-12.5", 3, 2, 7, " -12.50", 0}, FormatCase{"0", 1, 2, 5, " 0.00", 0},
                      FormatCase{"0.5", 1, 1, 3, " .5", 0}, FormatCase{"1E-5", 1, 3, 6, " 0.000", -1},
                      FormatCase{"-7", 1, -2, 2, "-7", 0}, FormatCase{"-0.7", 1, -2, 3, "  0", -1},
                      FormatCase{"0", 3, -2, 3, "  0", 0}, FormatCase{"1E3", 1, -2, 5, " 1000", 0},
                      // exponent form: one digit before the point, the exponent of d.ddd
                      FormatCase{"0.5", 1, -1, 10, "   5.E-001", 0},
                      FormatCase{"0", 3, -1, 10, " 0.00E+000", 0},
                      FormatCase{"-123.45", 5, -1, 12, "-1.2345E+002", 0},
                      FormatCase{"123.45", 5, -1, 9, " 1.2E+002", -1},
                      FormatCase{"-123.45", 5, -1, 7, "*******", -3},
                      // does not fit
                      FormatCase{"12", 2, 0, 3, "***", -2}, FormatCase{"-12", 2, 0, 3, "***", -3},
                      FormatCase{"0.05", 1, 0, 2, "**", -2},
                      // NULL and bad arguments
                      FormatCase{".", 3, 2, 5, ".....", 1}, FormatCase{"1", 3, 46, 4, "....", -5},
                      FormatCase{"1", 3, -3, 4, "....", -5}));

TEST(DecimalToText, ByReferenceTwinForwards) {
  dectest::Value v = parse("-1.5", 2);
  std::string buf(6, '#');
  // 99 is no status expected here, so a call that leaves the status unwritten fails the test.
  std::int32_t status = 99;
  const std::int32_t offset = 0;
  const std::int32_t length = 6;
  const std::int32_t mode = 1;
  // Offset, length and mode differ from one another, so arguments passed on in the wrong order
  // would change the text.
  mdrccx(&status, reinterpret_cast<std::uint8_t*>(buf.data()), &offset, &length, &mode, v.data(), v.dp());
  EXPECT_EQ(buf, "  -1.5");
  EXPECT_EQ(status, 0);
}

}  // namespace
