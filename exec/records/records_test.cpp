// The hand-written constants of the engine-services blocks against what their readers
// expect: the fill bytes of dscsp2 read as bytes, and the decimal constant one of dscsu2
// as the decimal routines write it.
#include <gtest/gtest.h>

#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::exec {
namespace {

TEST(ServerParameterBlock, FillBytesReadAsBytes) {
  struct Case {
    std::int32_t byte;
    std::uint8_t value;
  };
  for (const Case& c : {Case{sp::null_fill_byte, 0xFF}, Case{7, 0xFF}, Case{sp::high_fill_byte, 0xFF},
                        Case{sp::zero_fill_byte, 0x00}, Case{15, 0x00}, Case{sp::present_byte, 0x00},
                        Case{sp::blank_byte, 0x20}, Case{23, 0x20}, Case{sp::decimal_point_byte, '.'}}) {
    EXPECT_EQ(dscsp2_byte(c.byte), c.value) << "byte " << c.byte;
  }
  EXPECT_EQ(dscsp2[sp::bytes_per_word], 4);
}

TEST(ServerWorkBlock, ConstantOneIsTheDecimalOne) {
  std::uint8_t expected[4] = {};
  const std::int32_t desc[3] = {0, 1, 0};
  std::int32_t status = -99;
  mdrcxi_c(&status, expected, desc, 1);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::memcmp(&dscsu2[su::one], expected, 2), 0);
  EXPECT_EQ(dscsu2[su::one_descriptor + 1], 1);
}

}  // namespace
}  // namespace tavik::exec
