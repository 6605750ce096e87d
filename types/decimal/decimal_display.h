// Integers and decimal numbers for display and catalogs: the digits and the stored size of
// an integer taken as an internal decimal number, and an internal decimal number shown in
// a column. Every routine has a by-reference twin without "_c" that only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Decimal digits of v (0 for a negative v); byte length of v as an internal decimal.
TAVIK_API std::int32_t dgvpr1_c(std::int32_t v);
TAVIK_API std::int32_t dgvpr1(const std::int32_t* v);
TAVIK_API std::int32_t dgvbl1_c(std::int32_t v);
TAVIK_API std::int32_t dgvbl1(const std::int32_t* v);
// The same for a 64-bit integer given as high and low word.
TAVIK_API std::int32_t dglpr1_c(std::int32_t high, std::int32_t low);
TAVIK_API std::int32_t dglpr1(const std::int32_t* high, const std::int32_t* low);
TAVIK_API std::int32_t dglbl1_c(std::int32_t high, std::int32_t low);
TAVIK_API std::int32_t dglbl1(const std::int32_t* high, const std::int32_t* low);

// An internal decimal number in a column of `length` positions (text in at most 52):
// scale mode as the text writer's (0 taken as -2); non-negative values gain the sign
// position as a digit position; the exponent form shows two exponent digits.
TAVIK_API void ccxdl2_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                        std::int32_t scale_mode, const std::uint8_t* value, const std::int32_t* desc);
TAVIK_API void ccxdl2(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset,
                      const std::int32_t* length, const std::int32_t* scale_mode, const std::uint8_t* value,
                      const std::int32_t* desc);
