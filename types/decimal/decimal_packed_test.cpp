// Packed decimal fields to and from internal decimal numbers.
#include "types/decimal/decimal_packed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;
using dectest::value;

// Steps three characters at a time, two hex digits and a separator, so "12 3C" is read at 0 and 3
// and gives two bytes. Bytes must be separated by exactly one character.
std::vector<std::uint8_t> from_hex(const std::string& h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < h.size(); i += 3)
    out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// q and t describe the packed field, precision and scale the descriptor of the target; expected is
// parsed as text, with "." for NULL.
struct FromPackedCase {
  const char* packed;
  std::int32_t q;
  std::int32_t t;
  std::int32_t precision;
  std::int32_t scale;
  const char* expected;
  std::int32_t status;
};

class PackedToDecimal : public ::testing::TestWithParam<FromPackedCase> {};

TEST_P(PackedToDecimal, ReadsTheNibbles) {
  const FromPackedCase& c = GetParam();
  std::vector<std::uint8_t> packed = from_hex(std::string("77 ") + c.packed);  // at offset 1
  // The target starts as 9, which no case expects, so a call that leaves it untouched fails. The
  // case's scale goes in only afterwards, because parsing with a bad one such as 6 for precision 5
  // would give NULL.
  dectest::Value v = value("9", c.precision);
  v.d = dectest::desc(c.precision, c.scale);
  std::int32_t status = 99;
  mdrcxp_c(&status, v.data(), v.dp(), packed.data(), 1, c.q, c.t);
  EXPECT_EQ(status, c.status);
  // The scale is not part of the stored bytes, so the expected value can be parsed as floating.
  EXPECT_EQ(hex(v), hex(value(c.expected, c.precision))) << dectest::text(v);
}

// Surplus digits are cut, not rounded: 12345 into precision 3 keeps 123 and the exponent, giving
// 12300 with status -1. In "11 23 4C" the fault is the pad nibble of an even q, which must be 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackedToDecimal,
    ::testing::Values(
        FromPackedCase{"12 3C", 3, 1, 5, -1, "12.3", 0}, FromPackedCase{"12 3D", 3, 1, 5, -1, "-12.3", 0},
        FromPackedCase{"01 23 4C", 4, 2, 5, 2, "12.34", 0}, FromPackedCase{"00 0D", 3, 1, 5, 2, "0", 0},
        FromPackedCase{"12 3C", 3, 1, 3, 0, "12", -1}, FromPackedCase{"12 34 5C", 5, 0, 3, -1, "12300", -1},
        FromPackedCase{"00 1C", 3, 3, 5, 2, "0", -1}, FromPackedCase{"00 1C", 3, 3, 5, 3, "0.001", 0},
        // the integer part does not fit: the digits are stored anyway
        FromPackedCase{"12 3C", 3, 1, 2, 1, "12", -2}, FromPackedCase{"12 3D", 3, 1, 2, 1, "-12", -3},
        // bad packed data
        FromPackedCase{"12 3A", 3, 1, 5, -1, ".", -6}, FromPackedCase{"1A 3C", 3, 1, 5, -1, ".", -6},
        FromPackedCase{"11 23 4C", 4, 2, 5, 2, ".", -6},
        // bad arguments
        FromPackedCase{"12 3C", 3, 4, 5, -1, ".", -5}, FromPackedCase{"12 3C", 0, 0, 5, -1, ".", -5},
        FromPackedCase{"12 3C", 3, 1, 5, 6, ".", -5}));

struct ToPackedCase {
  const char* value;
  std::int32_t precision;
  std::int32_t q;
  std::int32_t t;
  const char* packed;  // the bytes written from offset 1, "" when nothing is written
  std::int32_t status;
};

class DecimalToPacked : public ::testing::TestWithParam<ToPackedCase> {};

TEST_P(DecimalToPacked, WritesTheNibbles) {
  const ToPackedCase& c = GetParam();
  dectest::Value v = value(c.value, c.precision);
  // The longest result is 23 bytes, so one guard byte before it and one after it fit.
  std::vector<std::uint8_t> packed(26, 0x77);
  std::int32_t status = 99;
  mdrcpx_c(&status, packed.data(), 1, c.q, c.t, v.data(), v.dp());
  EXPECT_EQ(status, c.status);
  const std::string expected = c.packed;
  const int n = expected.empty() ? 0 : static_cast<int>((expected.size() + 1) / 3);
  // Compares the guard bytes on both sides too; when nothing is expected, the first two bytes must
  // still be 77.
  EXPECT_EQ(hex(packed.data(), n + 2), "77" + (expected.empty() ? std::string() : " " + expected) + " 77");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalToPacked,
    ::testing::Values(
        ToPackedCase{"12.3", 3, 3, 1, "12 3C", 0}, ToPackedCase{"-12.3", 3, 3, 1, "12 3D", 0},
        ToPackedCase{"12.3", 3, 4, 2, "01 23 0C", 0}, ToPackedCase{".", 3, 4, 2, "09 99 9D", 1},
        ToPackedCase{"0", 3, 3, 1, "00 0C", 0}, ToPackedCase{"123.4", 4, 3, 1, "99 9D", -2},
        ToPackedCase{"-123.4", 4, 3, 1, "99 9D", -3}, ToPackedCase{"-0.04", 1, 3, 1, "00 0C", -1},
        ToPackedCase{"12.34", 4, 3, 1, "12 3C", -1}, ToPackedCase{"1E3", 1, 5, 1, "10 00 0C", 0},
        ToPackedCase{"1", 1, 3, 4, "", -5}, ToPackedCase{"1", 1, -1, 0, "", -5},
        ToPackedCase{"1", 1, 0, 0, "9D", -5}, ToPackedCase{"1", 46, 3, 1, "", -5},
        ToPackedCase{"1", 1, 46, 1, "99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 9D",
                     -5}));

}  // namespace
