// LIKE pattern compilers: turn an 8-bit pattern into a pattern program (layout in
// like_program.h). Neither compiler writes outside the program's capacity or the pattern.
//
// Wildcards by mode. External form: modes 0 and 1 (and below) "*" any sequence, "?"
// optional character, "!" escape; mode 2 "%" any sequence, "_" exactly one character, no
// escape; mode 3 and above "%" and "_" with the escape character of the escape argument,
// checked strictly only in mode 3. Self-contained form: mode 2 as the external mode 2,
// every other mode as the external mode 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// External form: literals stay in the pattern buffer and the program holds their absolute
// offsets there; word 3 is left for the caller to set before matching. Escape characters
// are removed from the pattern buffer in place and, on success, the shortened length is
// stored into *length. In mode 3 and above the escape character is the byte after the
// NULL indicator at escape_buffer[escape_offset]. Errors go into word 1: -10314 a bad
// escape (mode 3), -11011 the program does not fit into `capacity` words.
TAVIK_API void dgpmc1_c(std::int32_t* program, std::int32_t capacity, std::uint8_t* pattern,
                        std::int32_t pattern_offset, std::int32_t* length, std::int32_t mode,
                        const std::uint8_t* escape_buffer, std::int32_t escape_offset);

// Self-contained form: the pattern is copied into the program, which can then be stored
// and run on its own; the caller's pattern is not changed. Any failure stores -1 in word 1.
TAVIK_API void pmcdg1_c(std::int32_t* program, std::int32_t capacity, const std::uint8_t* pattern,
                        std::int32_t pattern_offset, std::int32_t length, std::int32_t mode);
