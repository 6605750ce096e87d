// Forward stubs of the prepared-transaction ends and of the restart-marker service that
// the commit routines call. Until prepared (XA) transactions and restart are built, each
// refuses with an internal inconsistency (returned, not logged): nothing in the kernel
// makes a prepared or restored transaction yet.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Ends a prepared transaction restored at restart (end block, write-set cursor).
TAVIK_API void dkeid1(std::int32_t* end_block, std::int32_t* cursor);
// Commits or aborts a transaction prepared in this run (end block, result block, cursor).
TAVIK_API void dkcxp1(std::int32_t* end_block, std::int32_t* result, std::int32_t* cursor);
// Marks the restart segments of a databank done (block word 2 identifier, word 3 sequence).
TAVIK_API void dktsc1(std::int32_t* block);
