// Internal decimal numbers as text: writing a value into a fixed-length text field and
// parsing a text into a value.
//
// Values are addressed as buffer + descriptor base; a descriptor is three words (base,
// precision 1..45, scale -1..p). Text fields are buffer, offset and length; the output is
// right-aligned and blank-padded, '.' for NULL, '*' when the value does not fit. Every
// routine sets the numeric status word (types/decimal/numeric_status.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Value to text. Scale mode -2 integer form, -1 exponent form (d.ddd E+nnn), 0..45 fixed
// form with that many decimals.
TAVIK_API void mdrccx_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                        std::int32_t scale_mode, const std::uint8_t* value, const std::int32_t* desc);
TAVIK_API void mdrccx(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset,
                      const std::int32_t* length, const std::int32_t* scale_mode, const std::uint8_t* value,
                      const std::int32_t* desc);

// Text to value, truncating to the descriptor's precision and scale. Empty, blank and
// invalid texts give NULL with status 1.
TAVIK_API void mdrcxc_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        const std::uint8_t* text, std::int32_t start, std::int32_t length);
TAVIK_API void mdrcxc(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                      const std::uint8_t* text, const std::int32_t* start, const std::int32_t* length);
