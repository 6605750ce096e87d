// Layout of a word space (see word_space.h) and a walk over its blocks, shared by the
// allocator and the leak reports of this folder. The header elements are read by the
// word space's owners and dumps: they keep their places.
#pragma once

#include <cstdint>

namespace tavik::word_space {

inline constexpr std::int32_t at_upper = 0;
inline constexpr std::int32_t at_lower = 1;
inline constexpr std::int32_t at_rover = 4;
inline constexpr std::int32_t at_last_extension = 6;
inline constexpr std::int32_t at_first_area = 7;  // holds the first area of the chain
inline constexpr std::int32_t format_area = 9;    // the area made at format
inline constexpr std::int32_t format_lower = 8;
inline constexpr std::int32_t block_overhead = 2;
// First block after an area's start sentinel: the format area's sentinel also carries
// the two free-list links.
inline constexpr std::int32_t format_first_block = format_area + 6;
inline constexpr std::int32_t extension_first_block = 4;
inline constexpr std::int32_t extension_overhead = 8;  // words of an extension area besides its body

inline std::int32_t first_block(std::int32_t area) {
  return area == format_area ? format_first_block : area + extension_first_block;
}

// Calls f(h) for every block between the start and end sentinels of every area, in
// chain order. A corrupt size cannot walk out of its area.
template <typename F>
void for_each_block(const std::int32_t* w, F f) {
  for (std::int32_t e = w[at_first_area]; e != 0; e = w[e - 1]) {
    const std::int32_t end = e + w[e] - 2;
    for (std::int32_t h = first_block(e); h < end;) {
      f(h);
      const std::int32_t s = w[h];
      h += (s < 0 ? -s : s) + block_overhead;
    }
  }
}

}  // namespace tavik::word_space
