// Text fields and binary numbers: doubles and unsigned 32-bit integers written into
// blank-padded fields and read from fields that may carry blanks around the number (the
// 32-bit integer fields are in runtime/text/number_field.h).
//
// A text field is a buffer, an offset and a length (a length below 1 is invalid). Each
// routine reports through its own status word (codes listed with the routine). Missing
// values: 0x80000000 for integers, the most negative double for doubles.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Doubles in exponent form (d.dddddE+xx). Writing: 0 done, 3 clamped to +-9.4E+99, -1 field
// below 6 characters or missing value. Reading: 0 done, 1 out of range (the largest double
// with the sign), -1 invalid text; the twin also returns the scanner code plus one.
TAVIK_API void mdrccf_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length, double number,
                        std::int32_t* status);
TAVIK_API void mdrccf(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length,
                      const double* number, std::int32_t* status);
TAVIK_API void mdrcfc_c(double* number, const std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                        std::int32_t* status);
TAVIK_API std::int32_t mdrcfc(double* number, const std::uint8_t* buf, const std::int32_t* offset,
                              const std::int32_t* length, std::int32_t* status);

// Integers and doubles: 0 done, 2 out of range (+-2147483647), -1 missing value.
TAVIK_API void mdrcfi_c(double* number, std::int32_t integer, std::int32_t* status);
TAVIK_API void mdrcfi(double* number, const std::int32_t* integer, std::int32_t* status);
TAVIK_API void mdrcif(std::int32_t* integer, const double* number, std::int32_t* status);

// Unsigned 32-bit integers through an internal decimal number of precision 45, scale 0;
// status: the numeric status word.
TAVIK_API void mdrccu_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                        std::uint32_t integer);
TAVIK_API void mdrcuc_c(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* text,
                        std::int32_t start, std::int32_t length);
