// Forward stubs of the optimizer's routines still to come: the rewrites of a DISTINCT query
// below INSERT and of a scrollable cursor. Each one goes when the routine is built; the
// declarations are the signatures the real routines keep.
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

namespace tavik::compiler::optimizer::stubs {

struct StubState {
  std::int32_t scroll_rewrites = 0;  // qoscrr calls
  std::int32_t distinct_rewrites = 0;  // qodisr calls
};

StubState& stub_state();
void reset_stubs();

}  // namespace tavik::compiler::optimizer::stubs
