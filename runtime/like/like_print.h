// Listings of LIKE pattern programs (like_program.h), written line by line to the log
// through the log line writer: the header words, then one line per instruction from
// the RETRY in word 4 up to the first EOS, EOSR, EXIT or unknown opcode. Developers read
// these lines in the execution machine's trace.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// External form: the literals are read from literal_buffer at their offsets.
TAVIK_API void dgptf1(const std::int32_t* program, const std::uint8_t* literal_buffer);

// Self-contained form: the literals are read from the program's string storage, and the
// string storage index is listed too.
TAVIK_API void ptfdg1(const std::int32_t* program);
