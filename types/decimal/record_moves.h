// Record moves: integers and reals loaded from and stored into a field at any byte offset
// of a record buffer, in the machine's byte order, with range checks on the way in.
//
// Integer fields are 1, 2 or 4 bytes (signed or unsigned), real fields 4 (single
// precision) or 8 (double precision) bytes; another size gives -5 and moves nothing.
// Status: the numeric status word (0, -2 above the field's range, -3 below it, -5).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Loads.
TAVIK_API void mdrmir_c(std::int32_t* status, std::int32_t* integer, const std::uint8_t* buffer,
                        std::int32_t offset, std::int32_t size);
TAVIK_API void mdrmir(std::int32_t* status, std::int32_t* integer, const std::uint8_t* buffer,
                      const std::int32_t* offset, const std::int32_t* size);
TAVIK_API void mdrmur_c(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* buffer,
                        std::int32_t offset, std::int32_t size);
// A 4-byte real is widened to a double.
TAVIK_API void mdrmfr_c(std::int32_t* status, double* real, const std::uint8_t* buffer, std::int32_t offset,
                        std::int32_t size);

// Stores. Out of range: a signed field receives its smallest value (0x80, 0x8000), an
// unsigned one its largest (0xFF, 0xFFFF), a 4-byte real -3.4028235E+38. A 4-byte real
// takes a nonzero double below the smallest normal single-precision magnitude as 0.
TAVIK_API void mdrmri_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t size,
                        std::int32_t integer);
TAVIK_API void mdrmri(std::int32_t* status, std::uint8_t* buffer, const std::int32_t* offset,
                      const std::int32_t* size, const std::int32_t* integer);
TAVIK_API void mdrmru_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t size,
                        std::uint32_t integer);
TAVIK_API void mdrmrf_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t size,
                        double real);
