// The 1-based inclusive field of the character-position routines as a byte span, and the
// status codes and padded write they share (inside this module only).
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/status.h"

namespace tavik::cast {

// Statuses of the character-position routines.
inline constexpr std::int32_t pos_ok = 0;
inline constexpr std::int32_t pos_invalid = -1;
inline constexpr std::int32_t pos_over_pos = -2;
inline constexpr std::int32_t pos_over_neg = -3;
inline constexpr std::int32_t pos_empty = -4;
inline constexpr std::int32_t pos_bad_name = -5;
inline constexpr std::int32_t pos_bad_date = -6;

// Positions from..to of buf; empty when to < from or from < 1.
template <typename Byte>
std::span<Byte> field(Byte* buf, std::int32_t from, std::int32_t to) {
  if (from < 1 || to < from) return {};
  return {buf + (from - 1), static_cast<std::size_t>(to - from + 1)};
}

// Writes text into the field, truncated or blank-padded.
void put_padded(std::span<std::uint8_t> out, std::span<const std::uint8_t> text);

}  // namespace tavik::cast
