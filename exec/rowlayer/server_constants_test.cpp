// dscsr2 fills the server work block: the masks and the decimal one, and the NULL form of
// the parameter block as the conversions give it back, which is the smallest value of each
// integer, real and packed width.
#include "exec/rowlayer/server_constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "exec/records/engine_services_layout.h"

namespace tavik::exec {
namespace {

TEST(ServerConstants, FillEveryWordOfTheWorkBlock) {
  dscsu2.fill(-7);
  dscsr2();

  const std::int32_t head[] = {0x12, 0x16, 0x1E, 0x80, 0x11C0, 0, 1, 0, 0x04, 0x08, 0x0C, 0x10};
  for (std::int32_t k = 0; k < 12; ++k) EXPECT_EQ(dscsu2[static_cast<std::size_t>(k)], head[k]) << "word " << k;

  // An integer field of 3 bytes does not exist: nothing is stored or read back.
  const std::int32_t integers[] = {-128, -32768, 0, std::numeric_limits<std::int32_t>::min()};
  for (std::int32_t size = 1; size <= su::integer_sizes; ++size) {
    EXPECT_EQ(dscsu2[static_cast<std::size_t>(su::integers + size - 1)], integers[size - 1]) << size << " bytes";
  }

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(dscsu2.data());
  for (std::int32_t size = 1; size <= su::real_sizes; ++size) {
    double real = 1.0;
    std::memcpy(&real, bytes + su::doubles_byte + 8 * (size - 1), sizeof real);
    const double expected = size == 4   ? -static_cast<double>(std::numeric_limits<float>::max())
                            : size == 8 ? -std::numeric_limits<double>::max()
                                        : 0.0;
    EXPECT_EQ(real, expected) << size << " bytes";
  }

  // Precision p: p nines and the minus sign 0xD in the last half byte, a leading 0 half
  // byte when p is even, the rest of the 12-byte cell 0.
  for (std::int32_t p = 1; p <= su::packed_precisions; ++p) {
    std::vector<std::uint8_t> expected(su::packed_cell_bytes, 0);
    const std::int32_t length = p / 2 + 1;
    for (std::int32_t k = 0; k < length; ++k) expected[static_cast<std::size_t>(k)] = 0x99;
    if (p % 2 == 0) expected[0] = 0x09;
    expected[static_cast<std::size_t>(length - 1)] = 0x9D;
    const std::uint8_t* cell = bytes + su::packed_byte + su::packed_cell_bytes * (p - 1);
    EXPECT_EQ(std::vector<std::uint8_t>(cell, cell + su::packed_cell_bytes), expected) << "precision " << p;
  }
}

}  // namespace
}  // namespace tavik::exec
