// Internal decimal numbers and packed decimal fields.
//
// A packed decimal of precision q (1..45) and scale t (0..q) takes (q + 2) / 2 bytes: the
// digits in nibbles, most significant first, then the sign nibble 0xC (positive) or 0xD
// (negative); an even q starts with a pad nibble 0. Its NULL pattern is every digit 9 with
// sign 0xD. Both routines set the numeric status word (types/decimal/numeric_status.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Packed decimal to value (status -6 for bad packed data).
TAVIK_API void mdrcxp_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        const std::uint8_t* packed, std::int32_t packed_offset, std::int32_t packed_precision,
                        std::int32_t packed_scale);
// Value to packed decimal.
TAVIK_API void mdrcpx_c(std::int32_t* status, std::uint8_t* packed, std::int32_t packed_offset,
                        std::int32_t packed_precision, std::int32_t packed_scale, const std::uint8_t* value,
                        const std::int32_t* desc);
