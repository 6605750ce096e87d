// Listings of LIKE pattern programs (like_program.h), written line by line to the log
// through the log line writer: the header words, then one line per instruction from
// the RETRY in word 4 up to the first EOS, EOSR, EXIT or unknown opcode. Developers read
// these lines in the execution machine's trace.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

// External form: the literals are read from literal_buffer at their offsets.
TAVIK_API void dgptf1(const std::int32_t* program, const std::uint8_t* literal_buffer);

// Self-contained form: the literals are read from the program's string storage, and the
// string storage index is listed too.
TAVIK_API void ptfdg1(const std::int32_t* program);

namespace tavik::like {
// The external form for a program and literals of known extent (a pool record and a data
// area that a dump may have damaged): nothing outside either span is read, instructions
// that run past the program's words are not listed and literals are cut at the area.
// For the engine's modules only, not exported.
void print_external(std::span<const std::int32_t> program, std::span<const std::uint8_t> literals);
}  // namespace tavik::like
