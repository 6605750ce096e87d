// The key of an SQL entry of the shared pool, over the qualifier and then the SQL text.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::services::stmtpool {

std::int32_t text_key(std::span<const std::uint8_t> qualifier, std::span<const std::uint8_t> text);

// The bytes of a caller's buffer, offset and length (none for a negative length).
inline std::span<const std::uint8_t> bytes_of(const std::uint8_t* base, std::int32_t offset,
                                              std::int32_t length) {
  if (base == nullptr || length <= 0) return {};
  return {base + offset, static_cast<std::size_t>(length)};
}

}  // namespace tavik::services::stmtpool
