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

void qoscrr(CompileContext*) { ++opt::stubs::stub_state().scroll_rewrites; }
