// Direct conversions between binary integers (32 and 64 bits, signed and unsigned) and
// internal decimal numbers: they write and read the stored form byte by byte, without
// the work form, for the hot paths of records and request blocks.
//
// Values are addressed as buffer + descriptor base (descriptor: base, precision 1..45,
// scale -1..p). Status: the numeric status word (types/decimal/numeric_status.h).
// Writers: a value with more integer digits than the precision and scale allow becomes
// NULL with -2 (positive) or -3 (negative); with a floating scale (-1) the digits beyond
// the precision are cut (-1 when one of them was not 0). A bad precision sets -5 and
// makes the value's first byte NULL; a bad scale makes the whole value NULL.
// Readers: the fraction is cut toward zero (-1 when it was not 0); NULL gives 1; on any
// status other than 0 and -1 the signed targets receive their most negative value and the
// unsigned targets 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Writers. A native 64-bit value is the machine's own integer; mdrcxi64 takes its
// magnitude as a low and a high word.
TAVIK_API void mdrcxi32(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        const std::uint32_t* magnitude, const std::int32_t* negative);
TAVIK_API void mdrcx32_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                         std::int32_t integer);
TAVIK_API void mdrcx32(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                       const std::int32_t* integer);
TAVIK_API void mdrcxu32_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                          std::uint32_t integer);
TAVIK_API void mdrcxu32(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        const std::uint32_t* integer);
TAVIK_API void mdrcxi64(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        const std::uint32_t* low, const std::uint32_t* high, const std::int32_t* negative);
TAVIK_API void mdrcx64_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                         std::int64_t integer);
TAVIK_API void mdrcx64(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                       const std::int64_t* integer);
TAVIK_API void mdrcxu64_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                          std::uint64_t integer);
TAVIK_API void mdrcxu64(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                        const std::uint64_t* integer);

// Readers. mdrcix64 stores the magnitude of the integer part and returns 0 for a value of
// 0 or more, 1 for a negative value and -1 when there is no result (NULL or an error).
TAVIK_API std::int32_t mdrcix64(std::int32_t* status, std::uint64_t* magnitude, const std::uint8_t* value,
                                const std::int32_t* desc);
TAVIK_API void mdrc64x(std::int32_t* status, std::int64_t* integer, const std::uint8_t* value,
                       const std::int32_t* desc);
TAVIK_API void mdrcu64x(std::int32_t* status, std::uint64_t* integer, const std::uint8_t* value,
                        const std::int32_t* desc);
TAVIK_API void mdrc32x(std::int32_t* status, std::int32_t* integer, const std::uint8_t* value,
                       const std::int32_t* desc);
TAVIK_API void mdrcu32x(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* value,
                        const std::int32_t* desc);
