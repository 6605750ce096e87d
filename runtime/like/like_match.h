// LIKE pattern matchers: run a compiled pattern program (like_program.h) against one
// value with backtracking. Matching allocates nothing; the caller supplies the
// backtracking storage of at least word-2 words. Results: 1 match, 2 no match, -1 an
// invalid program (an unknown opcode, or an instruction, literal or storage use outside
// what the program declares).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// External form: the literals are read from the value buffer, starting at the word that
// word 3 names (the caller sets word 3; 1 when pattern and value share one data area).
TAVIK_API std::int32_t dgpme1_c(const std::int32_t* program, std::int32_t* storage, const std::uint8_t* value,
                                std::int32_t value_offset, std::int32_t value_length);

// Self-contained form: the literals are read from the program's own string storage.
TAVIK_API std::int32_t pmedg1_c(const std::int32_t* program, std::int32_t* storage, const std::uint8_t* value,
                                std::int32_t value_offset, std::int32_t value_length);
