// Internal decimal numbers and binary numbers: 32-bit signed and unsigned integers, 64-bit
// integers as two 32-bit words (high word first), 128-bit magnitudes as four 32-bit words
// (most significant first; with a sign byte and a scale they form the ODBC numeric
// structure) and doubles.
//
// Values are addressed as buffer + descriptor base (descriptor: base, precision 1..45,
// scale -1..p). Status: the numeric status word (types/decimal/numeric_status.h). On error
// the 32-bit targets receive 0x80000000 and the double target the most negative double;
// the 64-bit and 128-bit targets are left unwritten.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// 32-bit integers.
TAVIK_API void mdrcxi_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        std::int32_t integer);
TAVIK_API void mdrcxi(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                      const std::int32_t* integer);
TAVIK_API void mdrcix(std::int32_t* status, std::int32_t* integer, const std::uint8_t* value,
                      const std::int32_t* desc);
TAVIK_API void mdrcxu_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        std::uint32_t integer);
TAVIK_API void mdrcxu(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                      const std::uint32_t* integer);
TAVIK_API void mdrcux(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* value,
                      const std::int32_t* desc);

// 64-bit integers.
TAVIK_API void mdrsbiginttointernal_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                                      const std::int32_t* high, const std::int32_t* low);
TAVIK_API void mdrsbiginttointernal(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                                    const std::int32_t* high, const std::int32_t* low);
TAVIK_API void mdrinternaltosbigint(std::int32_t* status, std::int32_t* high, std::int32_t* low,
                                    const std::uint8_t* value, const std::int32_t* desc);
TAVIK_API void mdrubiginttointernal_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                                      std::uint32_t high, std::uint32_t low);
TAVIK_API void mdrubiginttointernal(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                                    const std::uint32_t* high, const std::uint32_t* low);
TAVIK_API void mdrinternaltoubigint(std::int32_t* status, std::uint32_t* high, std::uint32_t* low,
                                    const std::uint8_t* value, const std::int32_t* desc);
// Decimal digits of an unsigned 64-bit value without leading zeros (length 0 for zero);
// the buffer takes up to 20 digits.
TAVIK_API void bigint_to_str(std::uint8_t* buf, std::int32_t* length, std::uint32_t high, std::uint32_t low);

// The numeric structure: a 128-bit magnitude, a sign byte (1 positive or zero, 0 negative)
// and a scale.
TAVIK_API void mdrnumerictointernal_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                                      std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                                      std::uint8_t sign, std::uint8_t scale);
TAVIK_API void mdrnumerictointernal(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                                    const std::uint32_t* w0, const std::uint32_t* w1, const std::uint32_t* w2,
                                    const std::uint32_t* w3, const std::uint8_t* sign,
                                    const std::uint8_t* scale);
TAVIK_API void mdrinternaltonumeric(std::int32_t* status, std::uint32_t* w0, std::uint32_t* w1,
                                    std::uint32_t* w2, std::uint32_t* w3, std::uint8_t* sign,
                                    const std::int8_t* scale, const std::uint8_t* value,
                                    const std::int32_t* desc);

// 128-bit magnitudes and digit strings: the digits ("0" for zero) written at buf + offset,
// and at most 40 digit characters read back (more: status -1, nothing written).
TAVIK_API void mdrcc128b_c(std::int32_t* status, std::int32_t* length, std::uint8_t* buf, std::int32_t offset,
                           std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3);
TAVIK_API void mdrcc128b(std::int32_t* status, std::int32_t* length, std::uint8_t* buf,
                         const std::int32_t* offset, const std::uint32_t* w0, const std::uint32_t* w1,
                         const std::uint32_t* w2, const std::uint32_t* w3);
TAVIK_API void mdrc128bc_c(std::int32_t* status, std::uint32_t* w0, std::uint32_t* w1, std::uint32_t* w2,
                           std::uint32_t* w3, const std::uint8_t* text, std::int32_t start,
                           std::int32_t length);
TAVIK_API void mdrc128bc(std::int32_t* status, std::uint32_t* w0, std::uint32_t* w1, std::uint32_t* w2,
                         std::uint32_t* w3, const std::uint8_t* text, std::int32_t start,
                         const std::int32_t* length);

// Doubles: the value rounded half away from zero at the target's last digit, and back.
TAVIK_API void mdrcxf(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, double number);
TAVIK_API void mdrcfx(std::int32_t* status, double* number, const std::uint8_t* value,
                      const std::int32_t* desc);
