// LOB column values: what a row holds for a large object stored apart from it.
//
// Layout (part of the stored and exchanged format: rows, result rows, request blocks):
//   bytes 0..11  the LOB id, 12 bytes copied as they are;
//   bytes 12..   the LOB's length in bytes, an internal decimal number of scale 0 whose
//                precision is the number of decimal digits of the column's maximum length
//                (19 when the maximum's high word is positive), (digits + 4) / 2 bytes.
// A NULL LOB value has the NULL byte 255 first in its length number. The column's maximum
// length is a 64-bit count given as a high and a low word.
//
// The record is a byte buffer and offset the value's byte offset in it. Status: one
// numeric status word (the length routines pass the decimal conversion's status on; a
// negative length number reads as -3). Each `_c` routine takes its scalars by value; its
// twin without the suffix takes every argument by reference and only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

inline constexpr std::int32_t lob_id_bytes = 12;

}  // namespace tavik

// The 12-byte id out of / into the value at record + offset; status 0. The maximum is not
// needed to place the id and is ignored.
TAVIK_API void lrlobgetid1_c(std::int32_t* status, std::uint8_t* id, std::int32_t offset,
                             const std::uint8_t* record);
TAVIK_API void lrlobgetid1(std::int32_t* status, std::uint8_t* id, const std::int32_t* offset,
                           const std::uint8_t* record);
TAVIK_API void lrlobsetid1_c(std::int32_t* status, std::uint8_t* record, std::int32_t offset,
                             std::int32_t max_high, std::int32_t max_low, const std::uint8_t* id);
TAVIK_API void lrlobsetid1(std::int32_t* status, std::uint8_t* record, const std::int32_t* offset,
                           const std::int32_t* max_high, const std::int32_t* max_low, const std::uint8_t* id);

// The length as an unsigned 64-bit value, split into a high and a low word or whole.
TAVIK_API void lrlobgetlength1_c(std::int32_t* status, std::int32_t* high, std::int32_t* low,
                                 const std::uint8_t* record, std::int32_t offset, std::int32_t max_high,
                                 std::int32_t max_low);
TAVIK_API void lrlobgetlength1(std::int32_t* status, std::int32_t* high, std::int32_t* low,
                               const std::uint8_t* record, const std::int32_t* offset,
                               const std::int32_t* max_high, const std::int32_t* max_low);
TAVIK_API void lrlobgetlength2_c(std::int32_t* status, std::uint64_t* length, const std::uint8_t* record,
                                 std::int32_t offset, std::int32_t max_high, std::int32_t max_low);
TAVIK_API void lrlobgetlength2(std::int32_t* status, std::uint64_t* length, const std::uint8_t* record,
                               const std::int32_t* offset, const std::int32_t* max_high,
                               const std::int32_t* max_low);

// Writes the length with the column's precision.
TAVIK_API void lrlobsetlength1_c(std::int32_t* status, std::uint8_t* record, std::int32_t offset,
                                 std::int32_t max_high, std::int32_t max_low, std::int32_t high,
                                 std::int32_t low);
TAVIK_API void lrlobsetlength1(std::int32_t* status, std::uint8_t* record, const std::int32_t* offset,
                               const std::int32_t* max_high, const std::int32_t* max_low,
                               const std::int32_t* high, const std::int32_t* low);
TAVIK_API void lrlobsetlength2_c(std::int32_t* status, std::uint8_t* record, std::int32_t offset,
                                 std::int32_t max_high, std::int32_t max_low, std::uint64_t length);
TAVIK_API void lrlobsetlength2(std::int32_t* status, std::uint8_t* record, const std::int32_t* offset,
                               const std::int32_t* max_high, const std::int32_t* max_low,
                               const std::uint64_t* length);

// Byte size of the column value: 12 plus the byte size of the length number.
TAVIK_API std::int32_t lrlobcolumnsize1_c(std::int32_t max_high, std::int32_t max_low);
TAVIK_API std::int32_t lrlobcolumnsize1(const std::int32_t* max_high, const std::int32_t* max_low);
