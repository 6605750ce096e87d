// Numeric status word and compare class: how the number, conversion and datetime routines
// report.
//
// One 32-bit word, returned through a pointer (not the two-word status record). The codes
// reach callers in other subsystems and clients: they are part of the exchanged format and
// must not be renumbered.
#pragma once

#include <cstdint>

namespace tavik {

// Numeric status word.
inline constexpr std::int32_t num_exact = 0;      // exact result
inline constexpr std::int32_t num_null = 1;       // the result is NULL (NULL operand, empty or invalid text)
inline constexpr std::int32_t num_lost = -1;      // digits lost: truncated or rounded, still usable
inline constexpr std::int32_t num_over_pos = -2;  // overflow of a positive value
inline constexpr std::int32_t num_over_neg = -3;  // overflow of a negative value
inline constexpr std::int32_t num_div_zero = -4;  // division by zero
inline constexpr std::int32_t num_bad_arg = -5;   // bad precision, scale, length, mode or operation
inline constexpr std::int32_t num_bad_packed = -6;  // bad packed decimal data
inline constexpr std::int32_t num_malformed = -7;   // malformed stored value

// Overflow code that follows the sign of the value being converted.
constexpr std::int32_t num_overflow(bool negative) { return negative ? num_over_neg : num_over_pos; }

// Compare class of the sign test and the comparison.
inline constexpr std::int32_t cmp_null = 1;     // either value NULL
inline constexpr std::int32_t cmp_less = 2;     // negative, or less
inline constexpr std::int32_t cmp_equal = 3;    // zero, or equal
inline constexpr std::int32_t cmp_greater = 4;  // positive, or greater
inline constexpr std::int32_t cmp_bad = -5;     // bad precision

}  // namespace tavik
