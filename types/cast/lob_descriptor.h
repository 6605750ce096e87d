// LOB descriptors: one piece of a LOB transfer between an application buffer and the
// engine, with a header and a data area, kept in a word space.
//
// Layout (part of the exchanged format: the descriptor travels as a request and a reply).
// 32-bit words, counted from header word 0, whose 1-based word index names the
// descriptor; the caller may reserve prefix words in front of it in the same allocation:
//    0      14, the number of header words
//    1      11
//    2      the descriptor's size in words, header and data area
//    3, 4   the LOB's length in bytes, 64 bits, high word first
//    5      the caller's
//    6, 7   1-based position of the piece's first byte in the LOB, high word first
//    8, 9   bytes of the piece in the data area, high word first (the high word 0)
//    10     the LOB's column or parameter number in the statement
//    11..13 the caller's
//    14..   the data area, (word 2 - 14) * 4 bytes, in memory order
// The data area holds the LOB's own bytes: 8-bit characters for binary and character
// LOBs (width 1), the 3-byte NCHAR storage form for national LOBs (width 3).
//
// Application buffers are in a character format: 0 bytes, 1 8-bit, 2 UTF-16, 3 national
// (3 bytes), 4 UCS-4, -1 skip (nothing moves, the piece still counts); a format's width
// is its number (1 for 0 and -1). The running position is the caller's 0-based count of
// LOB bytes transferred; the header shows it plus 1. Position, offset, remaining and room
// are updated in place, and only on status 0.
//
// Status: one word. 0 done; the character move's status on a failed conversion (1 for
// characters cut, negative for characters that cannot be represented); -4 a format or
// LOB width that the transfer does not support; -5 a piece count (word 9) beyond the data
// area; the hexadecimal routines' codes for bad hexadecimal text. Each `_c` routine takes its scalars by
// value; its twin without the suffix takes every argument by reference and only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::lob_descriptor {

inline constexpr std::int32_t header_words = 14;
inline constexpr std::int32_t kind_value = 11;
inline constexpr std::int32_t largest_data_bytes = 0x1FFFFFFF;

inline constexpr int at_header_words = 0;
inline constexpr int at_kind = 1;
inline constexpr int at_size = 2;
inline constexpr int at_length = 3;
inline constexpr int at_position = 6;
inline constexpr int at_piece_bytes = 8;
inline constexpr int at_column = 10;
inline constexpr int at_lob_id = 11;  // three words: the LOB id the piece requests carry
inline constexpr int at_data = 14;

}  // namespace tavik::lob_descriptor

// Allocates and initialises a descriptor whose data area takes the smallest of
// largest_bytes, the LOB's length and 536870911 bytes, behind `prefix` words; *index is
// header word 0, or 0 when the space is exhausted (nothing changed).
TAVIK_API void lrlobdscinit2_c(std::int32_t* index, std::int32_t* space, std::int32_t largest_bytes,
                               std::int32_t prefix, std::int64_t lob_length, std::int32_t column,
                               std::int64_t position);
TAVIK_API void lrlobdscinit2(std::int32_t* index, std::int32_t* space, const std::int32_t* largest_bytes,
                             const std::int32_t* prefix, const std::int64_t* lob_length,
                             const std::int32_t* column, const std::int64_t* position);
// Writes the length, the column number and the position plus 1.
TAVIK_API void lrlobdscinit1_c(std::int32_t* space, std::int32_t index, std::int64_t lob_length,
                               std::int32_t column, std::int64_t position);
TAVIK_API void lrlobdscinit1(std::int32_t* space, const std::int32_t* index, const std::int64_t* lob_length,
                             const std::int32_t* column, const std::int64_t* position);
// The data area's size in bytes.
TAVIK_API void lrlobdscdatasize1_c(std::int32_t* size, const std::int32_t* space, std::int32_t index);
TAVIK_API void lrlobdscdatasize1(std::int32_t* size, const std::int32_t* space, const std::int32_t* index);

// Fills the data area with the next piece from application characters or bytes.
TAVIK_API void lrlobdscfromchar1_c(std::int32_t* status, std::int32_t* space, std::int32_t index,
                                   std::int64_t* position, std::int32_t lob_width, const std::uint8_t* source,
                                   std::int32_t* source_offset, std::int32_t* remaining,
                                   std::int32_t source_format);
TAVIK_API void lrlobdscfromchar1(std::int32_t* status, std::int32_t* space, const std::int32_t* index,
                                 std::int64_t* position, const std::int32_t* lob_width,
                                 const std::uint8_t* source, std::int32_t* source_offset,
                                 std::int32_t* remaining, const std::int32_t* source_format);
// Fills the data area from all remaining hexadecimal text of the given character width.
TAVIK_API void lrlobdscfromhex1_c(std::int32_t* status, std::int32_t* space, std::int32_t index,
                                  std::int64_t* position, const std::uint8_t* source,
                                  std::int32_t* source_offset, std::int32_t* remaining,
                                  std::int32_t source_width);
TAVIK_API void lrlobdscfromhex1(std::int32_t* status, std::int32_t* space, const std::int32_t* index,
                                std::int64_t* position, const std::uint8_t* source,
                                std::int32_t* source_offset, std::int32_t* remaining,
                                const std::int32_t* source_width);

// Drains the piece in the data area into an application buffer.
TAVIK_API void lrlobdsctochar1_c(std::int32_t* status, std::int64_t* position, std::int32_t lob_width,
                                 std::uint8_t* target, std::int32_t* target_offset, std::int32_t* room,
                                 std::int32_t target_format, std::int32_t* space, std::int32_t index);
TAVIK_API void lrlobdsctochar1(std::int32_t* status, std::int64_t* position, const std::int32_t* lob_width,
                               std::uint8_t* target, std::int32_t* target_offset, std::int32_t* room,
                               const std::int32_t* target_format, std::int32_t* space,
                               const std::int32_t* index);
// Drains the piece as upper-case hexadecimal text of the given character width (1 8-bit,
// 2 UTF-16, 3 national, 4 UCS-4); only whole bytes are written, two digits each.
TAVIK_API void lrlobdsctohex1_c(std::int32_t* status, std::int64_t* position, std::uint8_t* target,
                                std::int32_t* target_offset, std::int32_t* room, std::int32_t target_width,
                                std::int32_t* space, std::int32_t index);
TAVIK_API void lrlobdsctohex1(std::int32_t* status, std::int64_t* position, std::uint8_t* target,
                              std::int32_t* target_offset, std::int32_t* room,
                              const std::int32_t* target_width, std::int32_t* space,
                              const std::int32_t* index);
