// Compressed records: the entry points of the record coders (method 1 RLE, method 2 LZM).
//
// Buffers are a base pointer and a 0-based byte offset; lengths and the method are
// 32-bit words. A method other than 1 and 2 ends in the fatal stop with status 4.
//
// Compressed records come from pages on disk, so they are not trusted. Where a routine is
// given the compressed length (expansion) or the record's bytes as a span (the storage
// kernel's comparisons below), a corrupt record never makes it read or write outside
// them. It is reported as compress_corrupt_length in the length word (expansion), as a
// produced count of compress_corrupt_length in the state (piecewise expansion; later
// calls with that state do nothing), or as compress_corrupt_order (comparisons).
// The exported comparisons and lrzub1_c are given no compressed length: they read from
// the record's start as far as the walk needs, at most the bound given with each, and
// the caller must have that many bytes readable there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "runtime/platform/api.h"

namespace tavik {

// Length word after lrzip1_c when the record does not fit the room given on entry, after
// lrzun1_c for a corrupt record, and produced count of a piecewise state that met one.
inline constexpr std::int32_t compress_corrupt_length = -1;
// Result of the comparisons for a corrupt record or one whose expansion is shorter than
// the compared length (and, for method 2 record-to-record comparison, for a length above
// its 16384-byte work buffer); never a comparison result.
inline constexpr std::int32_t compress_corrupt_order = std::numeric_limits<std::int32_t>::min();

// Comparisons for callers that know where each record ends, as the storage kernel does
// (the record's bytes up to the end of its page, or up to its compressed length): no
// byte outside the spans is read, whatever the records hold. Results as lrzct1_c and
// lrzcz1_c below, which are these routines over spans of their read bound.
std::int32_t compare_compressed(std::span<const std::uint8_t> record, std::span<const std::uint8_t> plain,
                                std::int32_t method);
std::int32_t compare_compressed(std::span<const std::uint8_t> record1, std::span<const std::uint8_t> record2,
                                std::size_t length, std::int32_t method);

// Compresses `in` into `out` as lrzip1_c does, for callers that hold spans (the storage
// kernel's sequential tables, which compress a read-set record for every row read): the
// compressed length, or nothing when the record does not fit `out`.
std::optional<std::size_t> compress_record(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                           std::int32_t method);

}  // namespace tavik

// Compresses source[offset, offset + length) into destination + offset. On entry the
// length word is the room there; on return the compressed length, or
// compress_corrupt_length when the record does not fit (nothing is written past the room).
TAVIK_API void lrzip1_c(std::uint8_t* destination, std::int32_t destination_offset, std::int32_t* length,
                        const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
                        std::int32_t method);
// Expands a compressed record of source_length bytes. On entry the length word is the
// expected length (the room at the destination); on return the bytes produced, fewer when
// the record ends first. After a corrupt record the room may hold part of the expansion.
TAVIK_API void lrzun1_c(std::uint8_t* destination, std::int32_t destination_offset, std::int32_t* length,
                        const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
                        std::int32_t method);
// Piecewise method-2 expansion: lrzub1_c reads the first-run header into the five-word
// state (it reads 1 to 6 bytes: the header's own, as far as they go); lrzum1_c, given the
// record's length, checks the state against it and continues the expansion, whose first
// byte is at output + output_offset, until `limit` bytes are there or the record ends.
// It can be called again with a higher limit.
TAVIK_API void lrzub1_c(std::int32_t* state, const std::uint8_t* source, std::int32_t source_offset);
TAVIK_API void lrzum1_c(std::int32_t* state, std::uint8_t* output, std::int32_t output_offset,
                        std::int32_t limit, const std::uint8_t* source, std::int32_t source_offset,
                        std::int32_t source_length);
// Compares the expansion of a compressed record with a plain string over `length` bytes:
// 0 when equal, else a value with the sign of (record byte - plain byte) at the first
// difference (-1 or 1 in literal bytes, the byte difference inside an RLE repeat). Reads
// at most 2 * length + 16 bytes of the record.
TAVIK_API std::int32_t lrzct1_c(const std::uint8_t* compressed, std::int32_t compressed_offset,
                                const std::uint8_t* plain, std::int32_t plain_offset, std::int32_t length,
                                std::int32_t method);
// Compares the expansions of two compressed records over `length` bytes: a value with the
// sign of record 1 - record 2 at the first difference, 0 when equal. Reads at most
// 2 * length + 16 bytes of each record.
TAVIK_API std::int32_t lrzcz1_c(const std::uint8_t* compressed1, std::int32_t offset1,
                                const std::uint8_t* compressed2, std::int32_t offset2, std::int32_t length,
                                std::int32_t method);
