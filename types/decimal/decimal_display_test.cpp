// Integers as internal decimals and the decimal display column.
#include "types/decimal/decimal_display.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "types/decimal/decimal_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string text_of(const std::uint8_t* p, std::int32_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}
const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

TEST(DecimalDisplay, IntegerSizes) {
  struct Case {
    std::int32_t v, digits, bytes;
  };
  for (const Case& c : {Case{0, 1, 2}, Case{9, 1, 2}, Case{99, 2, 3}, Case{100, 3, 3}, Case{99999, 5, 4},
                        Case{1000000000, 10, 7}, Case{INT32_MAX, 10, 7}, Case{-1, 0, 2}}) {
    EXPECT_EQ(dgvpr1_c(c.v), c.digits) << c.v;
    EXPECT_EQ(dgvbl1_c(c.v), c.bytes) << c.v;
  }
  EXPECT_EQ(dglpr1_c(1, 0), 19);
  EXPECT_EQ(dglbl1_c(1, 0), 11);
  EXPECT_EQ(dglpr1_c(0, INT32_MIN), 10);
  EXPECT_EQ(dglbl1_c(0, INT32_MIN), 7);
  EXPECT_EQ(dglpr1_c(0, 12345), 5);
}

// A value parsed from text at the given precision and scale.
Bytes decimal(const char* text, std::int32_t precision, std::int32_t scale) {
  Bytes value(24, 0);
  std::int32_t desc[3] = {0, precision, scale};
  std::int32_t status = 0;
  mdrcxc_c(&status, value.data(), desc, bytes(text), 0, static_cast<std::int32_t>(std::strlen(text)));
  return value;
}

TEST(DecimalDisplay, Column) {
  struct Case {
    const char* value;
    std::int32_t precision, scale, mode, length;
    std::string shown;
    std::int32_t status;
  };
  const Case cases[] = {
      {"123", 5, 0, -2, 3, "123", 0},    // the sign position becomes a digit position
      {"-123", 5, 0, -2, 3, "***", -3},  // no room for the sign
      {"-123", 5, 0, 0, 5, " -123", 0},  // mode 0 is the integer form
      {"1.5", 5, 2, 2, 5, " 1.50", 0},
      {"123", 5, 0, -1, 11, " 1.2300E+02", 0},  // two exponent digits
      {"-123", 5, 0, -1, 11, "-1.2300E+02", 0},
      {"1E150", 5, -1, -1, 11, "***********", -2},
      {"-1E150", 5, -1, -1, 11, "***********", -3},
      {"1E-150", 5, -1, -1, 11, " 0.0000E+00", -1},  // too small for two exponent digits
  };
  for (const auto& c : cases) {
    Bytes value = decimal(c.value, c.precision, c.scale);
    std::int32_t desc[3] = {0, c.precision, c.scale};
    Bytes out(80, '#');
    std::int32_t status = 99;
    ccxdl2_c(&status, out.data(), 1, c.length, c.mode, value.data(), desc);
    EXPECT_EQ(text_of(out.data() + 1, c.length), c.shown) << c.value << " mode " << c.mode;
    EXPECT_EQ(status, c.status) << c.value << " mode " << c.mode;
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(out[1 + c.length], '#');
  }
  // A wide column: at most 52 positions carry text, right-aligned.
  Bytes value = decimal("42", 5, 0);
  std::int32_t desc[3] = {0, 5, 0};
  Bytes out(60, '#');
  std::int32_t status = 99;
  ccxdl2_c(&status, out.data(), 0, 56, -2, value.data(), desc);
  EXPECT_EQ(text_of(out.data(), 56), std::string(54, ' ') + "42");
}

}  // namespace
