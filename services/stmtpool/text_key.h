// The key of an SQL entry of the shared pool, over the qualifier and then the SQL text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tavik::services::stmtpool {

std::int32_t text_key(std::span<const std::uint8_t> qualifier, std::span<const std::uint8_t> text);

// The key steps one table load per byte in a serial chain, which dominates an open of a long
// text. Opens therefore remember the keys they computed under a fingerprint of the bytes,
// a hash taken several words at a time. A remembered key is only a hint: it may belong to
// other bytes (fingerprints collide, slots are overwritten by other threads), so it must
// never be handed out; an open uses it only to find an entry whose own bytes are equal,
// and such an entry's key is the key of these bytes.
std::uint64_t text_fingerprint(std::span<const std::uint8_t> qualifier, std::span<const std::uint8_t> text);
std::optional<std::int32_t> remembered_key(std::uint64_t fingerprint);
void remember_key(std::uint64_t fingerprint, std::int32_t key);

// The bytes of a caller's buffer, offset and length (none for a negative length).
inline std::span<const std::uint8_t> bytes_of(const std::uint8_t* base, std::int32_t offset,
                                              std::int32_t length) {
  if (base == nullptr || length <= 0) return {};
  return {base + offset, static_cast<std::size_t>(length)};
}

}  // namespace tavik::services::stmtpool
