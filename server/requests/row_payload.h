// The row payload: the variable part of the execute and fetch requests, in 32-bit words
// counted from its start. Word 0 the used words (header included), word 1 a shape word,
// word 2 the capacity; data from word 3. Input parameter sets are stacked at the end of the
// used part and taken from the top; output rows are appended at the used end.
//
// Every request that carries one checks it with `check` before anything is copied into or
// out of it, so that a client's count can never make a handler read or write past the
// block.
#pragma once

#include <cstdint>

namespace tavik::server::requests::row_payload {

inline constexpr std::int32_t used = 0;
inline constexpr std::int32_t shape = 1;     // 3 in requests 73 and 96; equal to `used` in the replies of 72 and 73
inline constexpr std::int32_t capacity = 2;
inline constexpr std::int32_t first_data = 3;
inline constexpr std::int32_t header_words = 3;
inline constexpr std::int32_t extended_shape = 3;  // the shape word the extended requests require

namespace code {
inline constexpr std::int32_t does_not_fit = -19053;   // "Output descriptor overflow"
inline constexpr std::int32_t bad_descriptor = -19085;  // "Invalid descriptor encountered on server"
}  // namespace code

// 0 when the used part is at least the header, fits the capacity and, when `sets` input
// sets of `set_words` each are stacked, holds them all; else the answer: -19085 for a used
// part shorter than the header or than its sets, -19053 with the words needed in the
// capacity word for a used part above the capacity.
constexpr std::int32_t check(std::int32_t* payload, std::int32_t sets = 0, std::int32_t set_words = 0) {
  const std::int64_t used_words = payload[used];
  if (used_words < header_words) return code::bad_descriptor;
  if (used_words > payload[capacity]) {
    payload[capacity] = payload[used];
    return code::does_not_fit;
  }
  if (sets > 0 && header_words + std::int64_t{sets} * set_words > used_words) return code::bad_descriptor;
  return 0;
}

}  // namespace tavik::server::requests::row_payload
