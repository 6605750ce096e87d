// Character-position routines: numbers, dates and the current time written into or read
// from 1-based character positions of a text field, searching, comparing, moving and
// translating inside such fields, and the 256-byte translation tables.
//
// A field is the bytes from position `from` to position `to` of a buffer, 1-based and
// inclusive; it is empty when to < from, and a field starting before position 1 is
// treated as empty (nothing is read or written in front of the buffer). Every routine
// sets the two-word status record; a routine with a result (a byte, a position, a
// comparison, a number) also returns it. Searches return positions in the buffer and
// to + 1 when nothing is found. Each `_c` routine takes its scalars by value; its twin
// without the suffix takes every argument by reference and only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Single bytes -----------------------------------------------------------------------

// Stores the byte at a position (-4 and nothing stored for a position below 1).
TAVIK_API void lcbfi1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t position, std::int32_t byte);
TAVIK_API void lcbfi1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* position,
                      const std::int32_t* byte);
// The byte at a position (-4 and 0 for a position below 1).
TAVIK_API std::int32_t lcifb1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t position);
TAVIK_API std::int32_t lcifb1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* position);

// --- Numbers ----------------------------------------------------------------------------

// A 32-bit integer right-aligned and blank-filled, "-" before a negative value. -4 empty
// field; a value that does not fit fills the field with "*" and gives -2 (value at least
// 0) or -3.
TAVIK_API void lccfi1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to,
                        std::int32_t value);
TAVIK_API void lccfi1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const std::int32_t* value);
// A double in exponent form through a 16-digit floating decimal. -4 empty field or a
// failing conversion; fields under 8 positions fill with "*" and give -2 or -3.
TAVIK_API void lccff1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to, double value);
TAVIK_API void lccff1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const double* value);
// The field read as a 32-bit integer (returned). -4 empty field; -1 invalid text; -2 or
// -3 out of range (positive or negative).
TAVIK_API std::int32_t lcifc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to);
TAVIK_API std::int32_t lcifc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to);
// The field read through a 16-digit floating decimal into *value. -4 empty field or a
// failing step; -1 empty or invalid text; -2 and -3 overflow; *value is written only on
// success.
TAVIK_API void lcffc1_c(std::int32_t* status, double* value, const std::uint8_t* buf, std::int32_t from,
                        std::int32_t to);
TAVIK_API void lcffc1(std::int32_t* status, double* value, const std::uint8_t* buf, const std::int32_t* from,
                      const std::int32_t* to);

// --- Dates and the clock ------------------------------------------------------------------
// Day numbers count from day 1 = 1 January of year 0 (proleptic Gregorian, year 0 a leap
// year): 1 January 2000 is day 730486.

// The date of a day number as yyyymmdd, truncated or blank-padded to the field. -4 empty
// field; -6 for a day below 1 or a year beyond four digits.
TAVIK_API void ldcfj1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to,
                        std::int32_t day);
TAVIK_API void ldcfj1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const std::int32_t* day);
// The day number of yyyymmdd in a field of exactly 8 positions (returned; 0 on error).
// -4 another width; -6 a year below 0, a month outside 1..12 or a day outside the month.
TAVIK_API std::int32_t ldjfc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to);
TAVIK_API std::int32_t ldjfc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to);
// The current date and time, CCYYMMDDHHMMSSHH and four zeros, truncated or blank-padded.
TAVIK_API void ldgct1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to);
TAVIK_API void ldgct1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to);
// From a time stamp text whose first 14 characters are yyyymmddhhmmss: the date as
// yyyy-mm-dd (10 bytes) or the time as hh:mm:ss (8 bytes) at buf + offset.
TAVIK_API void lrfda0_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, const std::uint8_t* stamp);
TAVIK_API void lrfda0(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset,
                      const std::uint8_t* stamp);
TAVIK_API void lrfti0_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, const std::uint8_t* stamp);
TAVIK_API void lrfti0(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset,
                      const std::uint8_t* stamp);

// --- Comparing, searching, moving, translating ----------------------------------------------

// -1, 0 or 1: byte by byte over the shorter length, then the shorter field is the smaller.
TAVIK_API std::int32_t lsccs1_c(std::int32_t* status, const std::uint8_t* buf1, std::int32_t from1,
                                std::int32_t to1, const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2);
TAVIK_API std::int32_t lsccs1(std::int32_t* status, const std::uint8_t* buf1, const std::int32_t* from1,
                              const std::int32_t* to1, const std::uint8_t* buf2, const std::int32_t* from2,
                              const std::int32_t* to2);
// Position of the first / last occurrence of the byte.
TAVIK_API std::int32_t lsffc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte);
TAVIK_API std::int32_t lsffc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte);
TAVIK_API std::int32_t lsflc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte);
TAVIK_API std::int32_t lsflc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte);
// Position of the first character of the first / last occurrence of the second field's
// text in the first (to1 + 1 also when either field is empty).
TAVIK_API std::int32_t lsffs1_c(std::int32_t* status, const std::uint8_t* buf1, std::int32_t from1,
                                std::int32_t to1, const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2);
TAVIK_API std::int32_t lsffs1(std::int32_t* status, const std::uint8_t* buf1, const std::int32_t* from1,
                              const std::int32_t* to1, const std::uint8_t* buf2, const std::int32_t* from2,
                              const std::int32_t* to2);
TAVIK_API std::int32_t lsfls1_c(std::int32_t* status, const std::uint8_t* buf1, std::int32_t from1,
                                std::int32_t to1, const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2);
TAVIK_API std::int32_t lsfls1(std::int32_t* status, const std::uint8_t* buf1, const std::int32_t* from1,
                              const std::int32_t* to1, const std::uint8_t* buf2, const std::int32_t* from2,
                              const std::int32_t* to2);
// Position of the first / last byte that differs from the given byte.
TAVIK_API std::int32_t lsslc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte);
TAVIK_API std::int32_t lsslc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte);
TAVIK_API std::int32_t lsstc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte);
TAVIK_API std::int32_t lsstc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte);
// Moves the second field into the first, truncated or padded with the fill byte; the
// fields may overlap.
TAVIK_API void lsmcs1_c(std::int32_t* status, std::uint8_t* buf1, std::int32_t from1, std::int32_t to1,
                        const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2, std::int32_t fill);
TAVIK_API void lsmcs1(std::int32_t* status, std::uint8_t* buf1, const std::int32_t* from1, const std::int32_t* to1,
                      const std::uint8_t* buf2, const std::int32_t* from2, const std::int32_t* to2,
                      const std::int32_t* fill);
// Translates the field in place through a 256-byte table.
TAVIK_API void lstcs1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to,
                        const std::uint8_t* table);
TAVIK_API void lstcs1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const std::uint8_t* table);
// Fills a 256-byte translation table by its two-letter name: "NO" identity, "LO" lower
// case A..Z, "UP" upper case a..z, "PR" the printable characters 32..126 kept and every
// other byte "~", "RV" byte k to (256 - k) mod 256. -5 for another name.
TAVIK_API void lstti1(std::int32_t* status, std::uint8_t* table, const char* name);
