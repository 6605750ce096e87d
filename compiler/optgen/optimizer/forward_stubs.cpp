// Forward stubs of the optimizer's later routines (forward_stubs.h).
#include "compiler/optgen/optimizer/forward_stubs.h"

#include "compiler/optgen/optimizer/operands.h"

namespace tavik::compiler::optimizer::stubs {

StubState& stub_state() {
  static StubState state;
  return state;
}

void reset_stubs() { stub_state() = StubState{}; }

}  // namespace tavik::compiler::optimizer::stubs

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;

void qodisr(CompileContext*) { ++opt::stubs::stub_state().distinct_rewrites; }

void qoscrr(CompileContext*) { ++opt::stubs::stub_state().scroll_rewrites; }
void qoopdu(CompileContext*) { ++opt::stubs::stub_state().trace_opens; }
void qocldu() { ++opt::stubs::stub_state().trace_closes; }
void qoadmp(const char*, float) { ++opt::stubs::stub_state().trace_notes; }
void qodump(CompileContext*, std::int32_t, std::int32_t, const opt::SolutionEntry*, std::int32_t, std::int32_t kind,
            float, float read_card) {
  opt::stubs::StubState& s = opt::stubs::stub_state();
  ++s.trace_solutions;
  s.last_traced_kind = kind;
  s.last_traced_card = read_card;
}
