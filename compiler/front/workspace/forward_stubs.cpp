// Forward stubs of the services and phases the front end calls before they exist; each
// answers as the test programs it (forward_stubs.h).
#include "compiler/front/workspace/forward_stubs.h"

namespace tavik::compiler::stubs {

StubState& stub_state() {
  static StubState state;
  return state;
}

void reset_stubs() { stub_state() = StubState{}; }

bool run_syntax_hook(CompileContext& context) {
  if (stub_state().syntax == nullptr) return false;
  stub_state().syntax(context);
  return true;
}

bool run_semantic_hook(CompileContext& context) {
  if (stub_state().semantic == nullptr) return false;
  stub_state().semantic(context);
  return true;
}

bool run_optimizer_hook(CompileContext& context) {
  if (stub_state().optimizer == nullptr) return false;
  stub_state().optimizer(context);
  return true;
}

void run_code_generator_hook(CompileContext& context) {
  if (stub_state().code_generator != nullptr) stub_state().code_generator(context);
}

}  // namespace tavik::compiler::stubs
