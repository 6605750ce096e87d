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

namespace {

void stubs_hand_over(CompileContext* c) {
  if (opt::stubs::stub_state().solution != nullptr) opt::stubs::stub_state().solution(*c, opt::work_area(*c));
}

}  // namespace

void qosque(CompileContext* c, opt::OperandEntry* entry) {
  stubs_hand_over(c);
  entry->kind = opt::operand_kind::subquery;
  entry->cost = 1.0F;
  entry->words[opt::subquery_cardinality] = opt::float_word(1.0F);
  entry->words[opt::subquery_grouped] = 0;
}

void qosupd(CompileContext* c) { stubs_hand_over(c); }
void qosdel(CompileContext* c) { stubs_hand_over(c); }
void qosins(CompileContext* c) { stubs_hand_over(c); }
void qoscrr(CompileContext*) { ++opt::stubs::stub_state().scroll_rewrites; }
void qomnmx(CompileContext*, std::int32_t) { ++opt::stubs::stub_state().min_max_calls; }
void qoopdu(CompileContext*) { ++opt::stubs::stub_state().trace_opens; }
void qocldu() { ++opt::stubs::stub_state().trace_closes; }
void qoadmp(const char*, float) { ++opt::stubs::stub_state().trace_notes; }
