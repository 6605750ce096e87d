// Forward stubs of the analysers of later subsystems (analyser_stubs.h).
#include "compiler/front/semantic/analyser_stubs.h"

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::analysis {

AnalyserTable& analysers() {
  static AnalyserTable table = routines;
  return table;
}

namespace stubs {

CallLog& call_log() {
  static CallLog log;
  return log;
}

void reset_call_log() {
  call_log().kept = 0;
  call_log().total = 0;
}

namespace {
void record(std::string_view routine, std::int32_t node, std::int32_t kind = -1) {
  CallLog& log = call_log();
  if (log.kept < call_log_room) log.calls[static_cast<std::size_t>(log.kept++)] = {routine, node, kind};
  ++log.total;
}

void record_expression(CompileContext* c, std::string_view routine, std::int32_t node) {
  record(routine, node, get_word(*c, node, expr::kind));
}
}  // namespace

}  // namespace stubs
}  // namespace tavik::compiler::analysis

using tavik::compiler::CompileContext;
using tavik::compiler::analysis::stubs::record;
using tavik::compiler::analysis::stubs::record_expression;

void qmaasg(CompileContext* c, std::int32_t node, std::int32_t*) { record_expression(c, "qmaasg", node); }
void qmabix(CompileContext* c, std::int32_t node) { record_expression(c, "qmabix", node); }
void qmaunx(CompileContext* c, std::int32_t node) { record_expression(c, "qmaunx", node); }
void qmasfn(CompileContext* c, std::int32_t node, std::int32_t*) { record_expression(c, "qmasfn", node); }
void qmalik(CompileContext* c, std::int32_t node) { record_expression(c, "qmalik", node); }
void qmaex(CompileContext* c, std::int32_t node) { record_expression(c, "qmaex", node); }
void qmaisn(CompileContext* c, std::int32_t node) { record_expression(c, "qmaisn", node); }
void qmaque(CompileContext* c, std::int32_t node, std::int32_t, std::int32_t*) {
  record_expression(c, "qmaque", node);
}
void qmbndc(CompileContext* c, std::int32_t node, std::int32_t*) { record_expression(c, "qmbndc", node); }
void qmaval(CompileContext* c, std::int32_t node) { record_expression(c, "qmaval", node); }
void qmahos(CompileContext* c, std::int32_t node, std::int32_t*) { record_expression(c, "qmahos", node); }
void qmausr(CompileContext* c, std::int32_t node) { record_expression(c, "qmausr", node); }
void qmanul(CompileContext* c, std::int32_t node) { record_expression(c, "qmanul", node); }
std::int32_t qmaseq(CompileContext* c, std::int32_t node) {
  record_expression(c, "qmaseq", node);
  return 0;
}
void qmacst(CompileContext* c, std::int32_t node) { record_expression(c, "qmacst", node); }
void qmacas(CompileContext* c, std::int32_t node) { record_expression(c, "qmacas", node); }
void qmasub(CompileContext* c, std::int32_t node) { record_expression(c, "qmasub", node); }
void qmatrm(CompileContext* c, std::int32_t node) { record_expression(c, "qmatrm", node); }
void qmastf(CompileContext* c, std::int32_t node) { record_expression(c, "qmastf", node); }
void qmaext(CompileContext* c, std::int32_t node) { record_expression(c, "qmaext", node); }
void qmapos(CompileContext* c, std::int32_t node) { record_expression(c, "qmapos", node); }
void qmamfn(CompileContext* c, std::int32_t node) { record_expression(c, "qmamfn", node); }
void qmaovl(CompileContext* c, std::int32_t node) {
  record_expression(c, "qmaovl", node);
  tavik::compiler::set_word(*c, node, tavik::compiler::expr::kind, 0);
}
void qmaufn(CompileContext* c, std::int32_t node) { record_expression(c, "qmaufn", node); }

void qmajty(CompileContext*, std::int32_t table) { record("qmajty", table); }
void qmatdf(CompileContext*, std::int32_t table, std::int32_t*, std::int32_t) { record("qmatdf", table); }
void qmxfrm(CompileContext*, std::int32_t joined, std::int32_t*, std::int32_t*) { record("qmxfrm", joined); }
void qmstar(CompileContext*, std::int32_t item, std::int32_t*) { record("qmstar", item); }
void qmslnk(CompileContext*, std::int32_t list) { record("qmslnk", list); }
void qmasel(CompileContext*, std::int32_t list, std::int32_t*) { record("qmasel", list); }
void qmagrp(CompileContext*, std::int32_t list) { record("qmagrp", list); }
void qmaoby(CompileContext*, std::int32_t, std::int32_t order_by) { record("qmaoby", order_by); }
void qmauco(CompileContext*, std::int32_t list) { record("qmauco", list); }
void qmauni(CompileContext*, std::int32_t list, std::int32_t*) { record("qmauni", list); }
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
