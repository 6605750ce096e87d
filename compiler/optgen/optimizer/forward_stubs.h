// Forward stub of the optimizer's routine still to come: the rewrite of a scrollable cursor.
// It goes when the routine is built; the declaration is the signature the real routine keeps.
//
// STUB: each only counts its calls.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// --- Rewrites through temporary tables --------------------------------------------------------------
TAVIK_API void qoscrr(tavik::compiler::CompileContext* context);

namespace tavik::compiler::optimizer::stubs {

struct StubState {
  std::int32_t scroll_rewrites = 0;  // qoscrr calls
};

StubState& stub_state();
void reset_stubs();

}  // namespace tavik::compiler::optimizer::stubs
