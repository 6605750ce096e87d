// Sequential files, text-file layer: line-oriented text files in Latin-1, UTF-8, UTF-16 or
// UTF-32, read into and written from arrays of 32-bit code points, with byte-order-mark
// detection on input and an optional byte-order mark on output.
//
// All state lives in the caller's text file control block: a header of 32-bit words at the
// word indexes below, then the byte buffer, which takes the rest of the block (the block
// size given at open minus 40 bytes, at least 64). Nothing is ever written past the block
// size given at open. The layout is shared with the callers, who fill the header before
// the open: it is part of the interface and must not change.
//
// Encoding word on open (units and tens; plus 100 to ask for a byte-order mark on output):
// 0 automatic (the byte-order mark decides on input, else the locale), 2 Latin-1, 3 UTF-8,
// 4 UTF-16 (mark, else little-endian), 5 UTF-16BE, 6 UTF-16LE, 7 UTF-32 (mark, else
// little-endian), 8 UTF-32BE, 9 UTF-32LE. After the open it holds the encoding in use.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Word indexes of the text file control block header.
inline constexpr int text_status = 0;       // status record: result code ...
inline constexpr int text_os_error = 1;     // ... and OS error word
inline constexpr int text_length = 2;       // open: block size in bytes; write: characters to
                                            // write; read: characters stored
inline constexpr int text_encoding = 3;     // see above
inline constexpr int text_buffer_size = 4;  // bytes
inline constexpr int text_buffer_pos = 5;   // next byte to decode, or bytes waiting to be written
inline constexpr int text_buffer_fill = 6;  // bytes read into the buffer
inline constexpr int text_flags = 7;        // open mode in the low byte, then the flags below
inline constexpr int text_descriptor = 8;
inline constexpr int text_reserved = 9;  // kept 0; the buffer starts after it
inline constexpr std::int32_t text_header_bytes = 40;
inline constexpr std::int32_t text_min_buffer = 64;

// Flags of the flags word.
inline constexpr std::int32_t text_mode_mask = 0xFF;
inline constexpr std::int32_t text_readable = 0x100;
inline constexpr std::int32_t text_end_seen = 0x200;
inline constexpr std::int32_t text_line_complete = 0x400;  // the last write ended a line
inline constexpr std::int32_t text_after_cr = 0x800;       // the last line ended with U+000D
inline constexpr std::int32_t text_invalid_pending = 0x1000;

// Encodings of the encoding word.
inline constexpr std::int32_t text_auto = 0;
inline constexpr std::int32_t text_latin1 = 2;
inline constexpr std::int32_t text_utf8 = 3;
inline constexpr std::int32_t text_utf16 = 4;
inline constexpr std::int32_t text_utf16be = 5;
inline constexpr std::int32_t text_utf16le = 6;
inline constexpr std::int32_t text_utf32 = 7;
inline constexpr std::int32_t text_utf32be = 8;
inline constexpr std::int32_t text_utf32le = 9;
inline constexpr std::int32_t text_with_bom = 100;

// Line read results besides 0 (a whole line) and errors.
inline constexpr std::int32_t text_line_continues = 1;  // capacity reached
inline constexpr std::int32_t text_end_of_file = 99;
inline constexpr std::int32_t text_invalid_char = 100;  // one U+FFFD returned

}  // namespace tavik

// --- Open and close --------------------------------------------------------------------------

// Opens the path with the mode in the status word (1..6 as for mdrsani_c), the block size
// in the length word and the encoding word as above. -21412 when the buffer would be
// below 64 bytes; -21410 for another mode or encoding.
TAVIK_API void mdrsanu(std::int32_t* block, const char* path);
// Closes: an output file whose last line is not complete gets a line terminator; the
// buffer is written out; the descriptor is closed unless it is a standard stream.
TAVIK_API void mdrsacu(std::int32_t* block);

// --- Lines -----------------------------------------------------------------------------------

// Reads the next line, without its terminator, into at most `capacity` code points; the
// length word receives the number stored. Status 0 a line (or the last one), 1 capacity
// reached (the next call continues the line), 99 end of file, 100 one U+FFFD for an
// invalid character, -21407 not readable.
TAVIK_API void mdrsaru_c(std::int32_t* block, std::int32_t* chars, std::int32_t capacity);
// Writes the length word's number of code points (chars may be null for none). Status
// word on entry 0: they complete a line; 1: they are part of one. Result: the number of
// characters that had to be replaced, or an error (-21408 open for reading).
TAVIK_API void mdrsawu(std::int32_t* block, const std::int32_t* chars);
// With the status word 1: writes out the buffered bytes.
TAVIK_API void mdrsatu(std::int32_t* block);
