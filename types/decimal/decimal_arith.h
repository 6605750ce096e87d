// Internal decimal arithmetic: the four operations, CEILING and FLOOR.
//
// The result replaces the first operand, in the first operand's field and precision; it is
// cut, never rounded. Every error leaves the first operand NULL. Status codes: the numeric
// status word (types/decimal/numeric_status.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Operation codes of mdrari_c.
inline constexpr std::int32_t dec_add = 1;
inline constexpr std::int32_t dec_subtract = 2;  // first minus second
inline constexpr std::int32_t dec_multiply = 3;
inline constexpr std::int32_t dec_divide = 4;  // first by second
// Loss modes: digits lost are not reported (1) or reported as -1 (2).
inline constexpr std::int32_t dec_loss_silent = 1;
inline constexpr std::int32_t dec_loss_report = 2;

// first = first (op) second.
TAVIK_API void mdrari_c(std::int32_t* status, std::uint8_t* first, const std::int32_t* first_desc,
                        const std::uint8_t* second, const std::int32_t* second_desc, std::int32_t operation,
                        std::int32_t loss_mode);

// CEILING and FLOOR in place.
TAVIK_API void mdrcex(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc);
TAVIK_API void mdrflx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc);

// One added in place to a positive number of that precision whose units digit lies within
// its digits, when no carry passes its leading digit; false, and the value untouched,
// otherwise (NULL, zero, negative, damaged digits): mdrari_c takes those. A count's step.
bool dec_add_one_in_place(std::uint8_t* v, std::int32_t precision);

// a + b in place, a running sum's step: true when mdrari_c's addition (either loss mode)
// would take it on its fast path's in-place step, whose result is exact, keeps a's exponent
// and has status 0; false, and a untouched, otherwise: mdrari_c takes those.
bool dec_add_in_place(std::uint8_t* a, std::int32_t pa, const std::uint8_t* b, std::int32_t pb);
