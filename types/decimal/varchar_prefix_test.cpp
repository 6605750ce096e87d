// The varchar prefix: exact bytes of each length, NULL, refused lengths and read-back.
#include "types/decimal/varchar_prefix.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(VarcharPrefix, WritesBigEndianLengthsAndReadsThemBack) {
  struct Case {
    std::int32_t length;
    std::int32_t result;
    std::array<std::uint8_t, 3> bytes;  // the three bytes after the call (0xAA: untouched)
    std::int32_t read_back;
  };
  const Case cases[] = {
      {0, 0, {0x00, 0x00, 0x00}, 0},     {200, 0, {0x00, 0x00, 0xC8}, 200},
      {258, 0, {0x00, 0x01, 0x02}, 258}, {65535, 0, {0x00, 0xFF, 0xFF}, 65535},
      {-1, 0, {0xFF, 0xFF, 0xFF}, -1},   {65536, -1, {0xAA, 0xAA, 0xAA}, -1},
      {-2, -1, {0xAA, 0xAA, 0xAA}, -1},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 6> buf;
    buf.fill(0xAA);
    EXPECT_EQ(mdrcvi_c(buf.data(), 2, c.length), c.result) << c.length;
    EXPECT_EQ((std::array<std::uint8_t, 3>{buf[2], buf[3], buf[4]}), c.bytes) << c.length;
    EXPECT_EQ(buf[1], 0xAA);
    EXPECT_EQ(buf[5], 0xAA);
    if (c.result == 0) {
      EXPECT_EQ(mdrciv_c(buf.data(), 2), c.read_back) << c.length;
    }
  }
  // Only byte 0 marks NULL.
  const std::uint8_t null_first[3] = {0xFF, 0x00, 0x05};
  EXPECT_EQ(mdrciv_c(null_first, 0), -1);
}

}  // namespace
