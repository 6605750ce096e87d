// LIKE patterns known only at run time: compiling a pattern of the statement data area
// into a pattern program kept in the SQL pool, running a program over CHAR and NCHAR
// values (optionally under a collation), and listing a program.
//
// The program format is that of the base library's LIKE compiler (runtime/like/
// like_program.h). Programs made here keep their literals in the data area: word 3 is 1,
// so a literal offset is a byte offset in the data area, and the pattern text (with its
// escape characters removed by the compile) must stay in place while the program is used.
// NCHAR values are 3-byte big-endian code points; lengths of NCHAR values count characters.
//
// Only the SQL modes are compiled: 2 (no escape character) and 3 (an escape character,
// which must precede %, _ or itself). Their programs never hold a windowed search, so a
// match keeps at most one retry point (the last % search) and its cost grows linearly with
// the value.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Compile entry points -----------------------------------------------------------------
// Compile the pattern of `length` characters whose first character is at base + offset
// (past its indicator byte) into a new SQL-pool area of the process's pool, and store the
// area's word index into *slot. *status receives 0 or an error (one word): -10314 a bad
// mode or escape, -11011 a program over 500 words, -11002 no pool space; *slot is 0 then.
// In mode 3 the escape character is the one after the indicator byte at escape offset.
// The collation is not used by the compile.
// National pattern, escape character in the same area.
TAVIK_API void dapmcu2_c(std::int32_t* status, std::int32_t* slot, std::uint8_t* base, std::int32_t offset,
                         std::int32_t length, std::int32_t mode, std::int32_t collation, std::int32_t escape_offset);
// CHAR pattern (compiled by the base library's dgpmc1_c).
TAVIK_API void dapmc2_c(std::int32_t* status, std::int32_t* slot, std::uint8_t* base, std::int32_t offset,
                        std::int32_t length, std::int32_t mode, std::int32_t collation, const std::uint8_t* escape_base,
                        std::int32_t escape_offset);

// The national compiler into a caller's array of `capacity` words. Word 0 receives the
// program's length in words, or -10314 / -11011; on success *length becomes the pattern's
// length without its escape characters, and word 2 holds -10000 (literal area not placed).
TAVIK_API void dapmcu1_c(std::int32_t* program, std::int32_t capacity, std::uint8_t* base, std::int32_t offset,
                         std::int32_t* length, std::int32_t mode, std::int32_t escape_offset);

// --- Matchers -------------------------------------------------------------------------------
// Run a program over the value of `length` bytes (CHAR) or characters (NCHAR) at
// base + offset; base is the data area the program's literals refer to. Collation 0 means
// none. Results: 1 match, 2 no match, -1 a corrupt program, or a collation routine's
// negative status. `storage` is the backtracking storage after the program in its pool area.
TAVIK_API std::int32_t dapmx1_c(const std::int32_t* program, std::int32_t* storage, const std::uint8_t* base,
                                std::int32_t offset, std::int32_t length, std::int32_t collation);
TAVIK_API std::int32_t dapmxu1_c(const std::int32_t* program, const std::uint8_t* base, std::int32_t offset,
                                 std::int32_t length, std::int32_t collation);

// --- Listing ----------------------------------------------------------------------------------
// Lists a national program (literals read from the data area `base`) through the log line
// writer, one line of at most 80 characters per header word and instruction.
TAVIK_API void daptfu1(const std::int32_t* program, const std::uint8_t* base);

namespace tavik::exec {

// The matcher behind dapmx1_c (under a collation) and dapmxu1_c, with the number of
// instructions it ran, so that tests can bound the work of a match. `unit` is 1 for CHAR
// and 3 for NCHAR; `length` is in bytes. A CHAR program without a collation is the base
// library's (dgpme1_c) and is refused here as corrupt.
struct PatternRun {
  std::int32_t result;
  std::int64_t steps;
};
PatternRun run_pattern_program(const std::int32_t* program, const std::uint8_t* base, std::int32_t offset,
                               std::int32_t length, std::int32_t unit, std::int32_t collation);

}  // namespace tavik::exec
