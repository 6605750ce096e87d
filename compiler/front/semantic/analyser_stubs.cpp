// Forward stubs of the analysers of later subsystems (analyser_stubs.h).
#include "compiler/front/semantic/analyser_stubs.h"

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/stored_checks.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::analysis {

// The static is a writable copy of the constexpr `routines`, made on the first call. Callers share
// it by reference, so an entry replaced through it stays replaced until it is set back.
AnalyserTable& analysers() {
  static AnalyserTable table = routines;
  return table;
}

namespace stubs {

// One log serves the whole process, so its counts run on across statements until reset_call_log().
CallLog& call_log() {
  static CallLog log;
  return log;
}

// Only the counters go back to 0. Old entries stay in `calls` but are stale, since just those
// below `kept` count.
void reset_call_log() {
  call_log().kept = 0;
  call_log().total = 0;
}

namespace {
// Once the room is used up, `kept` stops and `total` goes on: after 4,097 calls they are 4,096 and
// 4,097. The entry holds a view of the routine name, not a copy, so the name must outlive the log;
// the stubs pass string literals.
void record(std::string_view routine, std::int32_t node, std::int32_t kind = -1) {
  CallLog& log = call_log();
  if (log.kept < call_log_room) log.calls[static_cast<std::size_t>(log.kept++)] = {routine, node, kind};
  ++log.total;
}

// Reads the kind at the time of the call, so the entry keeps it even if the node is rewritten
// later. The node must be a valid reference.
void record_expression(CompileContext* c, std::string_view routine, std::int32_t node) {
  record(routine, node, get_word(*c, node, expr::kind));
}
}  // namespace

}  // namespace stubs
}  // namespace tavik::compiler::analysis

using tavik::compiler::CompileContext;
using tavik::compiler::analysis::stubs::record;
using tavik::compiler::analysis::stubs::record_expression;

void qmacst(CompileContext* c, std::int32_t node) { record_expression(c, "qmacst", node); }
void qmastf(CompileContext* c, std::int32_t node) { record_expression(c, "qmastf", node); }
void qmaext(CompileContext* c, std::int32_t node) { record_expression(c, "qmaext", node); }
void qmapos(CompileContext* c, std::int32_t node) { record_expression(c, "qmapos", node); }
void qmamfn(CompileContext* c, std::int32_t node) { record_expression(c, "qmamfn", node); }
void qmaufn(CompileContext* c, std::int32_t node) { record_expression(c, "qmaufn", node); }

// Stored check trees and range checks: no predicate yet.
std::int32_t qmrtch(CompileContext*, std::int32_t table_id, std::int32_t) {
  record("qmrtch", table_id);
  return 0;
}
std::int32_t qmrdch(CompileContext*, std::int32_t, std::int32_t, std::int32_t value) {
  record("qmrdch", value);
  return 0;
}

// There is no node to log, hence 0. The error word is set on every call.
void qmains(CompileContext*, std::int32_t*, std::int32_t* error) {
  record("qmains", 0);
  *error = 0;
}
void qmain2(CompileContext*, std::int32_t insert, std::int32_t* assignments) {
  record("qmain2", insert);
  *assignments = 0;
}
void qmaupd(CompileContext*, std::int32_t*) { record("qmaupd", 0); }
void qmadel(CompileContext*, std::int32_t node) { record("qmadel", node); }
void qmavie(CompileContext*, std::int32_t view, const std::int32_t*) { record("qmavie", view); }
void qmasch(CompileContext*, std::int32_t schema) { record("qmasch", schema); }
void qmalod(CompileContext*, std::int32_t load) { record("qmalod", load); }
void qmtvie(CompileContext*, std::int32_t*) { record("qmtvie", 0); }
// Privileges are not checked yet: every access is allowed.
std::int32_t qmaacc(CompileContext*, const std::int32_t*, std::int32_t table_id, const std::uint8_t*, std::int32_t,
                    std::int32_t, std::int32_t*) {
  record("qmaacc", table_id);
  return 1;
}
// No view is expanded: word 143 of the reference stays 0 and the view is read as a table.
std::int32_t qmivie(CompileContext*, std::int32_t reference, const std::int32_t*, std::int32_t*, std::int32_t*) {
  record("qmivie", reference);
  return 0;
}
// Neither this stub nor qmvctr logs its call, so `total` leaves them out.
std::int32_t qmisvw(CompileContext*, std::int32_t) { return 0; }
std::int32_t qmvctr(CompileContext*, std::int32_t, std::int32_t) { return 0; }
