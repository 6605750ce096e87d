// Types of the linearizer's temporaries and of expression nodes: the type of one operator,
// variable reference or call, the typing of a whole linearized chain (with the groups of
// assignments that CASE, COALESCE and NULLIF make), the types untyped parameter markers
// take from the built-in function they are passed to, and the temporaries themselves.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// A new temporary: a symbol of type 1 named "_" and the next value of CCB +101, whose
// type is not derived yet. *status -19290 when no record could be had.
TAVIK_API void spgtv3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* symbol);
// Types the temporaries of the linearized chain that computes temporary v.
TAVIK_API void spgst3_c(MemPool* pool, std::int32_t ccb, std::int32_t chain, std::int32_t v);
// Writes the type of the expression node into the data-type attribute `result`; the
// arguments of a call are the top entries of the operand stack CCB +54.
TAVIK_API void spgst2_c(MemPool* pool, std::int32_t ccb, std::int32_t node, std::int32_t result);
// The collation of an operand reference: its dictionary id and 1 when it was named.
TAVIK_API void spgetcollationid3_c(MemPool* pool, std::int32_t reference, std::int32_t* id,
                                   std::int32_t* explicit_flag);
// The type of a compiled statement's result items, from its statement descriptor.
TAVIK_API void spadtfromsnd3_c(MemPool* pool, std::int32_t descriptor, std::int32_t type);
// Sets data-type attribute `type` to the type of result item `item` (from 0) of that
// descriptor.
void result_item_type(MemPool* pool, std::int32_t descriptor, std::int32_t item, std::int32_t type);
// The check class of the first interval-qualified datetime difference computed on the
// chain from the node; 0 when there is none.
TAVIK_API std::int32_t spgit3_c(MemPool* pool, std::int32_t node);
// The symbol of the node's symbol reference; 0 for node 0 or without one.
TAVIK_API std::int32_t spgsp3_c(MemPool* pool, std::int32_t node);
// The value (+3) of the node's label attribute (kind 7).
TAVIK_API std::int32_t spgpv3_c(MemPool* pool, std::int32_t node);

}  // namespace tavik::psm
