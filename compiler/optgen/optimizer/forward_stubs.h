// Forward stubs of the optimizer's later routines: the solution routines of each
// statement kind, the scrollable-cursor rewrite, MIN and MAX through an index and the
// trace file. Each one goes when the routine is built; the declarations are the
// signatures the real routines keep.
//
// STUB: the solution routines hand a test hook what the real routine receives (the
// predicate records of the block being solved, the SCO list, the header words), since
// the records are released when the block ends. qosque answers a query block of cost
// 1.0, cardinality 1.0, not grouped. Hooks are plain function pointers, so that no frame
// with a destructor lies between the phase trap and an exit taken in a hook.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// --- Solution routines ---------------------------------------------------------------------------
TAVIK_API void qosque(tavik::compiler::CompileContext* context, tavik::compiler::optimizer::OperandEntry* entry);
TAVIK_API void qosupd(tavik::compiler::CompileContext* context);
TAVIK_API void qosdel(tavik::compiler::CompileContext* context);
TAVIK_API void qosins(tavik::compiler::CompileContext* context);
TAVIK_API void qoscrr(tavik::compiler::CompileContext* context);

// --- MIN and MAX through an index ------------------------------------------------------------------
TAVIK_API void qomnmx(tavik::compiler::CompileContext* context, std::int32_t query);

// --- Trace file ------------------------------------------------------------------------------------
TAVIK_API void qoopdu(tavik::compiler::CompileContext* context);
TAVIK_API void qocldu();
TAVIK_API void qoadmp(const char* text, float value);

namespace tavik::compiler::optimizer::stubs {

// What a solution routine is handed: the statement kind it solves (the header word) and
// the work area, whose predicate records from the level's first to the one being filled
// belong to the block.
using SolutionHook = void (*)(CompileContext& context, const WorkArea& area);

struct StubState {
  SolutionHook solution = nullptr;
  std::int32_t scroll_rewrites = 0;  // qoscrr calls
  std::int32_t min_max_calls = 0;    // qomnmx calls
  std::int32_t trace_opens = 0;      // qoopdu calls
  std::int32_t trace_closes = 0;     // qocldu calls
  std::int32_t trace_notes = 0;      // qoadmp calls
};

StubState& stub_state();
void reset_stubs();

}  // namespace tavik::compiler::optimizer::stubs
