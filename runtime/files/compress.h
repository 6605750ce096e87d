// Compressed records: the entry points of the record coders (method 1 RLE, method 2 LZM).
//
// Buffers are a base pointer and a 0-based byte offset; lengths and the method are
// 32-bit words. A method other than 1 and 2 ends in the fatal stop with status 4.
//
// Compressed records come from pages on disk, so they are not trusted: a corrupt record
// never makes these routines read or write outside the given lengths. It is reported as
// compress_corrupt_length in the length word (expansion), as a produced count of
// compress_corrupt_length in the state (piecewise expansion; later calls with that state
// do nothing), or as compress_corrupt_order (comparisons).
#pragma once

#include <cstdint>
#include <limits>

#include "runtime/platform/api.h"

namespace tavik {

// Length word after lrzip1_c when the record does not fit the room given on entry, after
// lrzun1_c for a corrupt record, and produced count of a piecewise state that met one.
inline constexpr std::int32_t compress_corrupt_length = -1;
// Result of lrzct1_c and lrzcz1_c for a corrupt record (or, for method 2 record-to-record
// comparison, a length above its 16384-byte work buffer); never a comparison result.
inline constexpr std::int32_t compress_corrupt_order = std::numeric_limits<std::int32_t>::min();

}  // namespace tavik

// Compresses source[offset, offset + length) into destination + offset. On entry the
// length word is the room there; on return the compressed length.
TAVIK_API void lrzip1_c(std::uint8_t* destination, std::int32_t destination_offset, std::int32_t* length,
                        const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
                        std::int32_t method);
// Expands a compressed record of source_length bytes. On entry the length word is the
// expected length (the room at the destination); on return the bytes produced.
TAVIK_API void lrzun1_c(std::uint8_t* destination, std::int32_t destination_offset, std::int32_t* length,
                        const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
                        std::int32_t method);
// Piecewise method-2 expansion: lrzub1_c reads the first-run header into the five-word
// state; lrzum1_c continues into output + output_offset until `limit` bytes are there or
// the record ends, and can be called again with a higher limit.
TAVIK_API void lrzub1_c(std::int32_t* state, const std::uint8_t* source, std::int32_t source_offset);
TAVIK_API void lrzum1_c(std::int32_t* state, std::uint8_t* output, std::int32_t output_offset,
                        std::int32_t limit, const std::uint8_t* source, std::int32_t source_offset,
                        std::int32_t source_length);
// Compares the expansion of a compressed record with a plain string over `length` bytes:
// 0 when equal, else the sign of (record byte - plain byte) at the first difference.
TAVIK_API std::int32_t lrzct1_c(const std::uint8_t* compressed, std::int32_t compressed_offset,
                                const std::uint8_t* plain, std::int32_t plain_offset, std::int32_t length,
                                std::int32_t method);
// Compares the expansions of two compressed records over `length` bytes (sign of 1 - 2).
TAVIK_API std::int32_t lrzcz1_c(const std::uint8_t* compressed1, std::int32_t offset1,
                                const std::uint8_t* compressed2, std::int32_t offset2, std::int32_t length,
                                std::int32_t method);
