// Forward stubs: the front end's own later phases that the compile driver and the
// diagnostics call before those subsystems exist, and the code generator's test hook. This is
// the only place that holds them; each one goes when the issue that builds the real
// routine lands, and the declarations below are the signatures the real routines keep.
//
// Every stub answers as a test programs it through stub_state(): phases run a hook that
// may report, set context fields, request a restart or unwind. Hooks are plain function
// pointers, so that no frame with a destructor lies between the phase trap and an exit
// taken in a hook. The DDL executor and the dictionary work that the driver and the error
// exits use are compiler/ddlexec's own.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"
#include "services/sessions/sessions.h"

// --- Later phases of the front end -------------------------------------------------------


namespace tavik::compiler::stubs {

using PhaseHook = void (*)(CompileContext& context);

struct StubState {
  // Phases: null runs the default. Syntax analysis is the real parser; a hook set here
  // runs in its place, so that driver tests can program the statement it leaves.
  PhaseHook syntax = nullptr;
  PhaseHook semantic = nullptr;  // runs in place of semantic analysis, like the syntax hook
  PhaseHook optimizer = nullptr;  // runs in place of the optimizer, like the syntax hook
  PhaseHook code_generator = nullptr;  // runs first in the code generator, which then goes on
};

// The stubs' state (one per process; tests reset it).
StubState& stub_state();
void reset_stubs();
// Runs the programmed syntax hook in place of the parser; false when none is programmed.
bool run_syntax_hook(CompileContext& context);
// Runs the programmed semantic hook in place of semantic analysis; false when none is.
bool run_semantic_hook(CompileContext& context);
// Runs the programmed optimizer hook in place of the optimizer; false when none is.
bool run_optimizer_hook(CompileContext& context);
// Runs the programmed code generator hook, if any.
void run_code_generator_hook(CompileContext& context);

}  // namespace tavik::compiler::stubs
