// The contract between the table generator (buildtools/unigen --collation) and the
// comparison code: the default collation table's layout and names. Internal to the
// module.
//
// Value of a code point cp below kTableLimit: c[r[t[cp >> 9] + ((cp & 0x1FF) >> 3)] + (cp & 7)].
// Values: 0 completely ignorable; 1, 2 implicit weights from base 0xFE80, 0xFF00; 3 not in
// the table; low byte 4 a prevowel (primary in the high half); 5 a contraction (start
// index in the high half, count in bits 8..15, lists `match` and `contraction`); 6 an
// expansion (start in the high half, count in bits 8..15, list `expansion`); anything
// else one collation element. Precomposed characters above U+00BF are not in the table:
// comparisons decompose them first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik::ducet {

constexpr std::uint32_t kTableLimit = 0x30000;

extern const std::uint16_t t[];
extern const std::uint16_t r[];
extern const std::uint32_t c[];
extern const std::uint32_t expansion[];
extern const std::uint32_t contraction[];
extern const std::uint32_t match[];
extern const std::size_t t_size, r_size, c_size, expansion_size, contraction_size, match_size;
// The largest primary weight below the implicit weights.
extern const std::uint32_t largest_primary;

inline std::uint32_t lookup(std::uint32_t cp) { return c[r[t[cp >> 9] + ((cp & 0x1FF) >> 3)] + (cp & 7)]; }

}  // namespace tavik::ducet
