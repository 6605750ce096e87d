// Forward stubs of the optimizer's later routines: the ORDER BY, GROUP BY and DISTINCT
// decisions, the rewrites through temporary tables, MIN and MAX through an index and the
// trace file. Each one goes when the routine is built; the declarations are the signatures
// the real routines keep.
//
// STUB: each only counts its calls.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// --- Rewrites through temporary tables --------------------------------------------------------------
TAVIK_API void qodisr(tavik::compiler::CompileContext* context);
TAVIK_API void qoscrr(tavik::compiler::CompileContext* context);

// --- Trace file ------------------------------------------------------------------------------------
TAVIK_API void qoopdu(tavik::compiler::CompileContext* context);
TAVIK_API void qocldu();
TAVIK_API void qoadmp(const char* text, float value);
// One solution of n entries: whether the ORDER BY uses a temporary table and whether it
// could do without, the statement kind, and the read cost (negative: none) and cardinality.
TAVIK_API void qodump(tavik::compiler::CompileContext* context, std::int32_t uses_temporary,
                      std::int32_t order_possible, const tavik::compiler::optimizer::SolutionEntry* entries,
                      std::int32_t n, std::int32_t kind, float read_cost, float read_card);

namespace tavik::compiler::optimizer::stubs {

struct StubState {
  std::int32_t scroll_rewrites = 0;  // qoscrr calls
  std::int32_t distinct_rewrites = 0;  // qodisr calls
  std::int32_t trace_opens = 0;      // qoopdu calls
  std::int32_t trace_closes = 0;     // qocldu calls
  std::int32_t trace_notes = 0;      // qoadmp calls
  std::int32_t trace_solutions = 0;  // qodump calls
  std::int32_t last_traced_kind = 0;
  float last_traced_card = 0.0F;
};

StubState& stub_state();
void reset_stubs();

}  // namespace tavik::compiler::optimizer::stubs
