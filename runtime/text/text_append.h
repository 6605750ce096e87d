// Text-buffer append routines and small conversions.
//
// Messages, listings, dumps and catalog strings are assembled in byte buffers by
// appending pieces at a running 0-based position that the caller owns; every append
// advances it by what it wrote and never writes past the buffer length it is given
// (except dgcci1_c, whose callers size the buffer). National buffers hold characters in
// the NCHAR storage form, 3 bytes each, counted in characters. Every routine has a
// by-reference twin without "_c" that only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Appending to an 8-bit buffer ----------------------------------------------------

// Copies min(n, room) bytes of src + offset.
TAVIK_API void dgapc1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, const std::uint8_t* src,
                        std::int32_t offset, std::int32_t n);
TAVIK_API void dgapc1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::uint8_t* src,
                      const std::int32_t* offset, const std::int32_t* n);
// The integer in decimal without leading blanks ("***" for -2147483648); no length check.
TAVIK_API void dgcci1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t value);
TAVIK_API void dgcci1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* value);
// The integer without leading blanks in at most min(room, 12) positions, else '*' there.
TAVIK_API void dgapi1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, std::int32_t value);
TAVIK_API void dgapi1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::int32_t* value);
// The integer right-aligned in min(width, room) positions, else '*' there.
TAVIK_API void dgapj1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, std::int32_t width,
                        std::int32_t value);
TAVIK_API void dgapj1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::int32_t* width,
                      const std::int32_t* value);

// --- Appending to a national buffer (positions and lengths in characters) ------------

// Appends min(n, room) 8-bit characters: mode 1 as bytes at byte position *pos, any other
// mode widened to the NCHAR form at byte position *pos * 3.
TAVIK_API void dgtapc1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, std::int32_t mode,
                         const std::uint8_t* src, std::int32_t offset, std::int32_t n);
TAVIK_API void dgtapc1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::int32_t* mode,
                       const std::uint8_t* src, const std::int32_t* offset, const std::int32_t* n);
// Copies min(n, room) national characters from src + offset characters.
TAVIK_API void dgnapn1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, const std::uint8_t* src,
                         std::int32_t offset, std::int32_t n);
TAVIK_API void dgnapn1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::uint8_t* src,
                       const std::int32_t* offset, const std::int32_t* n);
// Stores n copies of the character (given in character format 1..4) at the byte offset.
TAVIK_API void dgnfill1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t n, const std::uint8_t* character,
                          std::int32_t format);
TAVIK_API void dgnfill1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n,
                        const std::uint8_t* character, const std::int32_t* format);
// Widens n 8-bit characters in place into the NCHAR form (the buffer holds 3n bytes).
TAVIK_API void dgmncb1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t n);
TAVIK_API void dgmncb1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n);
// 1-based character position of the first occurrence of the pattern on a character
// boundary; 0 when absent or when either length is below 1.
TAVIK_API void dgnsmc1_c(const std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                         const std::uint8_t* pattern, std::int32_t pattern_offset, std::int32_t pattern_length,
                         std::int32_t* result);
TAVIK_API void dgnsmc1(const std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length,
                       const std::uint8_t* pattern, const std::int32_t* pattern_offset,
                       const std::int32_t* pattern_length, std::int32_t* result);

// --- Skip and search with 0-based results (n when none) ------------------------------

TAVIK_API void dgskc1_c(const std::uint8_t* buf, std::int32_t offset, std::int32_t n, const std::uint8_t* character,
                        std::int32_t* result);
TAVIK_API void dgskc1(const std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n,
                      const std::uint8_t* character, std::int32_t* result);
TAVIK_API void dgstc1_c(const std::uint8_t* buf, std::int32_t offset, std::int32_t n, const std::uint8_t* character,
                        std::int32_t* result);
TAVIK_API void dgstc1(const std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n,
                      const std::uint8_t* character, std::int32_t* result);

// --- In-place conversions -------------------------------------------------------------

// Latin-1 case translation through fixed tables (run-time changes to the process case
// tables do not apply).
TAVIK_API void dglow1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length);
TAVIK_API void dglow1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length);
TAVIK_API void dglos1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length);
TAVIK_API void dglos1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length);
TAVIK_API void dgupp1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length);
TAVIK_API void dgupp1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length);
TAVIK_API void dgups1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length);
TAVIK_API void dgups1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length);
// External and internal character formats are the same here: both leave the buffer as is.
TAVIK_API void dgefi1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length);
TAVIK_API void dgefi1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length);
TAVIK_API void dgife1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length);
TAVIK_API void dgife1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length);
