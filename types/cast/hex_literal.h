// Hexadecimal text and bytes, the catalog's literal texts, and the length number of a
// variable-length value in a network buffer.
//
// Text comes in the character formats 1 (8-bit), 2 (UTF-16, host order) and 3 (NCHAR
// storage form); a routine's width argument is that format number, and source lengths
// are in bytes. Hexadecimal output uses "0123456789ABCDEF"; input accepts either case.
// The numeric results go through one status word (not a two-word record).
//
// Each `_c` routine takes its scalars by value; its twin without the suffix takes every
// argument by reference and only forwards. The literal routines exist in one form only.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Bytes to hexadecimal text ------------------------------------------------------------

// Writes two digits per source byte at dst[*pos], advancing *pos, while room is left (a
// last single position gets the high digit only).
TAVIK_API void lrchc1_c(std::uint8_t* dst, std::int32_t* pos, std::int32_t room, const std::uint8_t* src,
                        std::int32_t src_off, std::int32_t count);
TAVIK_API void lrchc1(std::uint8_t* dst, std::int32_t* pos, const std::int32_t* room, const std::uint8_t* src,
                      const std::int32_t* src_off, const std::int32_t* count);

// --- Hexadecimal text to bytes -------------------------------------------------------------

// *value: 0..15 for a hexadecimal digit, -1 for any other character.
TAVIK_API void lrcch0_c(std::int32_t* value, std::uint8_t character);
TAVIK_API void lrcch0(std::int32_t* value, const std::uint8_t* character);

// Pairs of digits to bytes. Status 0 done, -1 a character that is no digit, -2 an odd
// number of digits, -3 the target is full, s - 10 when narrowing a character failed with
// the move status s (for example -14 for an unknown width).
TAVIK_API void lrcch2_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                        const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len, std::int32_t width);
TAVIK_API void lrcch2(std::int32_t* status, std::uint8_t* dst, const std::int32_t* dst_off,
                      const std::int32_t* dst_len, const std::uint8_t* src, const std::int32_t* src_off,
                      const std::int32_t* src_len, const std::int32_t* width);
// lrcch2_c on 8-bit text.
TAVIK_API void lrcch1_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                        const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len);
TAVIK_API void lrcch1(std::int32_t* status, std::uint8_t* dst, const std::int32_t* dst_off,
                      const std::int32_t* dst_len, const std::uint8_t* src, const std::int32_t* src_off,
                      const std::int32_t* src_len);

// A hexadecimal literal, bare (0AFF) or quoted (X'0AFF', leading and trailing blanks
// allowed), to bytes; the rest of the target is filled with zero bytes. Status as
// lrcch2_c, or -1 for a text of any other shape; *count receives the bytes (0 on error).
TAVIK_API void lrcch3_c(std::int32_t* status, std::int32_t* count, std::int32_t dst_off, std::uint8_t* dst,
                        std::int32_t dst_len, const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len,
                        std::int32_t width);
TAVIK_API void lrcch3(std::int32_t* status, std::int32_t* count, const std::int32_t* dst_off, std::uint8_t* dst,
                      const std::int32_t* dst_len, const std::uint8_t* src, const std::int32_t* src_off,
                      const std::int32_t* src_len, const std::int32_t* width);

// --- Literal texts of column defaults --------------------------------------------------------

// Classifies a literal text in place: a quoted string is unquoted, X'..' becomes its
// bytes, a typed literal (DATE'...') its quoted part, and the special values NULL, USER,
// CURRENT_DATE and the rest replace *length by their negative code. lrlit0 works on
// 8-bit characters, lrlitu on 32-bit characters (and also unquotes N'...').
TAVIK_API void lrlit0(std::uint8_t* text, std::int32_t* length);
TAVIK_API void lrlitu(std::uint32_t* text, std::int32_t* length);

// --- Variable-length values in network buffers ------------------------------------------------

// Byte offset of the length number inside a value of maximum length n: n + 1 for the
// character codes 11 and 35, 3n + 1 for the national code 40.
TAVIK_API std::int32_t lrnetgetvarcharoffset1_c(std::int32_t code, std::int32_t max_len);
TAVIK_API std::int32_t lrnetgetvarcharoffset1(const std::int32_t* code, const std::int32_t* max_len);
// Writes min(length, n) as the length number of the value at buf + value_off; the
// status is the decimal conversion's.
TAVIK_API void lrnetsetvarcharlength1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t value_off,
                                        std::int32_t max_len, std::int32_t code, std::int32_t length);
TAVIK_API void lrnetsetvarcharlength1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* value_off,
                                      const std::int32_t* max_len, const std::int32_t* code,
                                      const std::int32_t* length);
// Reads the length number of the value at buf + value_off.
TAVIK_API void lrnetgetvarcharlength1_c(std::int32_t* status, std::int32_t* length, const std::uint8_t* buf,
                                        std::int32_t value_off, std::int32_t max_len, std::int32_t code);
TAVIK_API void lrnetgetvarcharlength1(std::int32_t* status, std::int32_t* length, const std::uint8_t* buf,
                                      const std::int32_t* value_off, const std::int32_t* max_len,
                                      const std::int32_t* code);
