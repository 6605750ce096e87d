// Forward stubs of the services and phases the front end calls before they exist; each
// answers as the test programs it (forward_stubs.h).
#include "compiler/front/workspace/forward_stubs.h"

#include <cstring>

#include "compiler/front/workspace/workspace.h"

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

namespace {

void run(PhaseHook hook, CompileContext* context) {
  if (hook != nullptr) hook(*context);
}

}  // namespace
}  // namespace tavik::compiler::stubs

using tavik::compiler::CompileContext;
using tavik::compiler::stubs::stub_state;

void qqbeag(CompileContext* context, std::int32_t, std::int32_t* program_area) {
  using namespace tavik::compiler;
  stubs::run(stub_state().code_generator, context);
  const std::int32_t previous = qqwsrb(context);
  const std::int32_t area = qqwsop(context);
  const std::int32_t start = qqwsal(context, stub_state().program_bytes);
  std::memset(qqwsad(context, start), 0x5A, static_cast<std::size_t>(stub_state().program_bytes));
  set_area_word(*context, area, ws::header_user, start);
  qqwswb(context, previous);
  *program_area = area;
}

