// The semantic pass of the stored-routine compiler: after the parse, every symbol of the
// compilation is checked (declarations, conditions, handlers, the trigger) and every
// statement list walked bottom-up (access class, determinism, argument counts, the
// statements a trigger may not hold, RETURN and CALL rules). Violations are diagnostics at
// CCB +120; only a failing called routine ends the pass with its status.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

TAVIK_API void spsem3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);
// Checks one symbol and the attributes on its chain; marks it done (+8 := 1).
TAVIK_API void spssc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t symbol);
// Checks one attribute of the owner symbol.
TAVIK_API void spasc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t attribute,
                        std::int32_t owner);
// Checks the statement list that starts at the node.
TAVIK_API void sptsc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t first,
                        std::int32_t owner);
// Duplicate check of one condition value of a handler against the handlers of its scope.
TAVIK_API void spces3_c(MemPool* pool, std::int32_t ccb, std::int32_t handler, std::int32_t value);

}  // namespace tavik::psm
