// LOB column values: their size by the column's maximum length, the byte layout of id and
// length number, and the statuses of lengths that cannot be read or written.
#include "types/cast/lob_value.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(LobValue, ColumnSizeFollowsTheDigitsOfTheMaximum) {
  struct Case {
    std::int32_t high, low, size;
  } cases[] = {
      {0, 0, 14},           // 1 digit
      {0, 99, 15},          // 2 digits
      {0, 2147483646, 19},  // 10 digits: 12 + 7
      {0, -1, 19},          // low word above 2^31: 10 digits
      {1, 0, 23},           // high word positive: 19 digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lrlobcolumnsize1_c(c.high, c.low), c.size) << c.high << "/" << c.low;
    EXPECT_EQ(lrlobcolumnsize1(&c.high, &c.low), c.size);
  }
}

TEST(LobValue, IdAndLengthSitAtTheirBytes) {
  constexpr std::int32_t at = 3;
  std::array<std::uint8_t, 24> record{};
  record.fill(0xEE);
  const std::array<std::uint8_t, 12> id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::int32_t status = 9;
  lrlobsetid1_c(&status, record.data(), at, 0, 9, id.data());
  EXPECT_EQ(status, 0);
  lrlobsetlength2_c(&status, record.data(), at, 0, 9, 5);  // precision 1: two bytes
  EXPECT_EQ(status, 0);

  // 5 = 0.5 x 10^1: exponent field 3073 (0xC01), then the digit 5.
  const std::array<std::uint8_t, 24> expected = {0xEE, 0xEE, 0xEE, 1,    2,    3,    4,    5,
                                                 6,    7,    8,    9,    10,   11,   12,   0xC0,
                                                 0x15, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(record, expected);

  std::array<std::uint8_t, 12> back{};
  lrlobgetid1_c(&status, back.data(), at, record.data());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(back, id);
}

TEST(LobValue, LengthsRoundTripInBothForms) {
  std::array<std::uint8_t, 40> record{};
  std::int32_t status = 9;
  // A column of 2^32 + 5 bytes at most: 19 digits; the length above 32 bits.
  lrlobsetlength1_c(&status, record.data(), 4, 1, 5, 1, 5);
  EXPECT_EQ(status, 0);
  std::uint64_t length = 0;
  lrlobgetlength2_c(&status, &length, record.data(), 4, 1, 5);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 0x100000005u);

  lrlobsetlength2_c(&status, record.data(), 0, 0, 2147483646, 2147483646u);
  EXPECT_EQ(status, 0);
  std::int32_t high = -1, low = -1;
  lrlobgetlength1_c(&status, &high, &low, record.data(), 0, 0, 2147483646);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(low, 2147483646);
}

TEST(LobValue, LengthNumbersThatDoNotConvertKeepTheirStatus) {
  std::array<std::uint8_t, 16> record{};
  std::int32_t status = 9;
  std::uint64_t length = 7;

  // A length above the column's precision does not fit its number.
  lrlobsetlength2_c(&status, record.data(), 0, 0, 99, 100);
  EXPECT_EQ(status, -2);

  // A NULL length number.
  record[12] = 0xFF;
  record[13] = 0xFF;
  lrlobgetlength2_c(&status, &length, record.data(), 0, 0, 9);
  EXPECT_EQ(status, 1);

  // A negative length number (the complement of 5's bytes).
  record[12] = 0x3F;
  record[13] = 0xEA;
  lrlobgetlength2_c(&status, &length, record.data(), 0, 0, 9);
  EXPECT_EQ(status, -3);
}

}  // namespace
