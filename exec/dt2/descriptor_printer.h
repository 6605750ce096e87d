// The section descriptor printer: the header part of a compiled program - its section
// descriptor word by word, and the lists, call status descriptors, compound hierarchy and
// current user name it points to - printed before the statement dumps list the program's
// instructions (lister.h).
//
// Descriptors may come from a damaged dump: every word is read inside the descriptor's
// SQL-pool record only, and the first place that lies outside it ends the print with a line
// naming the damage.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// pool: the SQL pool; descriptor: the pool index of the program's code block (its word 0 is
// descriptor word 0); output: a listing output descriptor; storage: the pool index of the
// running statement's storage, 0 when there is none.
TAVIK_API void dtdsd2_c(const std::int32_t* pool, std::int32_t descriptor, std::int32_t* output,
                        std::int32_t storage);
