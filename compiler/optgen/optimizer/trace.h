// The optimizer's trace: a plain-text report of the solutions chosen and the rewrites made,
// written to the trace file while the trace flag is on.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/path_building.h"
#include "runtime/platform/api.h"

TAVIK_API void qoopdu(tavik::compiler::CompileContext* context);
TAVIK_API void qocldu();
TAVIK_API void qoadmp(const char* text, float value);
// One solution of n entries: whether the ORDER BY uses a temporary table and whether it
// could do without, the statement kind, and the read cost (negative: none) and cardinality.
TAVIK_API void qodump(tavik::compiler::CompileContext* context, std::int32_t uses_temporary,
                      std::int32_t order_possible, const tavik::compiler::optimizer::SolutionEntry* entries,
                      std::int32_t n, std::int32_t kind, float read_cost, float read_card);
// The predicate records of a counted list of predicate groups.
TAVIK_API void qoprgl(tavik::compiler::CompileContext* context, const std::int32_t* groups);
