// Condition pairs of the exception handler descriptors of a compiled routine
// (exec/records/handler_tables_layout.h).
//
// A condition declared without SQLSTATE is matched by a key rather than by its symbol:
// a program outlives its compile pool, and a later compile reuses the pool's indexes, so a
// symbol index could make a callee's condition match an unrelated handler of its caller.
// The key is drawn once per symbol from a process-wide counter: positive and never given
// twice while the process lives. The SIGNAL of such a condition raises the same key.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

namespace symbol {
// A declared condition takes no storage: its storage-length word holds its key, 0 until drawn.
inline constexpr std::int32_t condition_key = 9;
}  // namespace symbol

// The key of condition symbol s, drawn at the first request; 0 when the counter is spent.
std::int32_t condition_key(MemPool* pool, std::int32_t s);

// The pair {kind, value} of an EHD for condition symbol s: an SQLSTATE value (kind 14) or
// a declared condition (kind 28), through its SQLSTATE when it names one.
TAVIK_API void spgis3_c(std::int32_t* status, MemPool* pool, std::int32_t s, std::int32_t* first,
                        std::int32_t* second);

}  // namespace tavik::psm
