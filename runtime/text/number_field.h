// Number texts in fields: the number scanner and 32-bit integers written right-aligned
// into blank-padded fields and read from fields that may carry blanks around the number.
//
// A text field is a buffer, an offset and a length (a length below 1 is invalid). Each
// routine reports through its own status word (codes listed with the routine). A missing
// integer is 0x80000000.
#pragma once

#include <cstdint>
#include <limits>

#include "runtime/platform/api.h"

namespace tavik {

// Scanner codes of mdr_num.
inline constexpr std::int32_t scan_invalid = -1;
inline constexpr std::int32_t scan_integer = 0;       // an integer text that fits 32 bits
inline constexpr std::int32_t scan_decimal = 1;       // a text with a point or an exponent
inline constexpr std::int32_t scan_big_integer = 2;   // an integer text beyond 32 bits
inline constexpr std::int32_t scan_out_of_range = 3;  // decimal exponent above 99

// Reads a number text (blanks around it allowed) into a 32-bit integer and a double;
// returns the scanner code.
std::int32_t mdr_num(const std::uint8_t* text, std::int32_t length, std::int32_t* integer, double* number);

// The missing integer, and the status words of the field conversions.
inline constexpr std::int32_t missing_integer = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t field_done = 0;
inline constexpr std::int32_t field_missing = -1;  // invalid text, bad length or missing value
inline constexpr std::int32_t field_range = 2;     // out of the target's range

}  // namespace tavik

// Writing: 0 done, 2 too wide (the field gets the largest number of its width), -1 bad
// length or missing value (NUL bytes). Reading: 0 done, 2 out of range (+-2147483647), -1
// invalid text (0x80000000); a text with a fraction or an exponent rounds, halves up.
TAVIK_API void mdrcci_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length, std::int32_t integer,
                        std::int32_t* status);
TAVIK_API void mdrcci(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length,
                      const std::int32_t* integer, std::int32_t* status);
TAVIK_API void mdrcic_c(std::int32_t* integer, const std::uint8_t* buf, std::int32_t offset,
                        std::int32_t length, std::int32_t* status);
TAVIK_API void mdrcic(std::int32_t* integer, const std::uint8_t* buf, const std::int32_t* offset,
                      const std::int32_t* length, std::int32_t* status);
