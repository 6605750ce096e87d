// The varchar prefix, written and read byte by byte so that it never follows the host's
// byte order.
#include "types/decimal/varchar_prefix.h"

namespace {

constexpr std::uint8_t null_byte = 0xFF;
constexpr std::int32_t max_length = 65535;

}  // namespace

std::int32_t mdrcvi_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t length) {
  std::uint8_t* at = buffer + offset;
  if (length == -1) {
    at[0] = at[1] = at[2] = null_byte;
    return 0;
  }
  if (length < 0 || length > max_length) return -1;
  at[0] = 0x00;
  at[1] = static_cast<std::uint8_t>(length >> 8);
  at[2] = static_cast<std::uint8_t>(length & 0xFF);
  return 0;
}

std::int32_t mdrciv_c(const std::uint8_t* buffer, std::int32_t offset) {
  const std::uint8_t* at = buffer + offset;
  if (at[0] == null_byte) return -1;
  return at[1] * 256 + at[2];
}
