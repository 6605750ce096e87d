// Query blocks, boolean factors and table numbering: the routines of the optimizing walk
// that keep the optimizer work area in step with the tree. A query block reserves and
// releases its predicate records; a boolean factor of a WHERE, ON or HAVING clause opens
// and closes one record; the tables of a block get their SCO numbers and default
// cardinalities; a constant subquery is chained to the query at whose opening it runs;
// the ORDER BY of a DISTINCT query or a UNION gets every select-list position.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// --- Query blocks ------------------------------------------------------------------------------
TAVIK_API void qoiqst(tavik::compiler::CompileContext* context);
TAVIK_API void qocbst(tavik::compiler::CompileContext* context);

// --- Boolean factors ---------------------------------------------------------------------------
TAVIK_API void qoonbe(tavik::compiler::CompileContext* context, std::int32_t condition);
TAVIK_API void qoccbe(tavik::compiler::CompileContext* context, std::int32_t condition);

// --- Table numbering ---------------------------------------------------------------------------
TAVIK_API void qofrsc(tavik::compiler::CompileContext* context, std::int32_t from_list);
// The sum is kept in 64 bits: 256 cardinalities of up to 2^31 each.
TAVIK_API void qoasco(tavik::compiler::CompileContext* context, std::int32_t item, std::int32_t* unknown,
                      std::int64_t* sum, std::int32_t* count, std::int32_t join_side);
TAVIK_API void qotbsc(tavik::compiler::CompileContext* context, std::int32_t item);

// --- Constant subqueries and ORDER BY ------------------------------------------------------------
TAVIK_API void qocato(tavik::compiler::CompileContext* context, std::int32_t target, std::int32_t subquery);
TAVIK_API void qodsel(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t no_check);

namespace tavik::compiler::optimizer {

// Cardinality given to tables whose cardinality is not known and not averaged.
inline constexpr std::int32_t default_cardinality = 50'000;

inline LevelRecord& current_level(CompileContext& c) {
  WorkArea& w = work_area(c);
  return w.levels[static_cast<std::size_t>(w.header.current_level)];
}

}  // namespace tavik::compiler::optimizer
