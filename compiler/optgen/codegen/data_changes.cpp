// Data-change statements (data_changes.h).
#include "compiler/optgen/codegen/data_changes.h"

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/instruction_emit.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/prologue.h"
#include "compiler/optgen/codegen/scans.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/walk.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/row_access_layout.h"

namespace tavik::compiler::codegen {
namespace data_changes_impl {

namespace qw = query_word;
namespace sw = scan_word;
namespace kc = stmt::kind_code;

// Query classes of the statements.
constexpr std::int32_t class_update = 1;
constexpr std::int32_t class_delete = 2;
constexpr std::int32_t class_insert = 3;
// Set by push_chain on the record of a chained query that feeds the statement; the statement's own
// record keeps class 1, 2 or 3 from prologue.
constexpr std::int32_t class_feeding = 4;

// Trigger times and granularities of the routine-call records.
constexpr std::int32_t before = 1;
constexpr std::int32_t instead_of = 2;
constexpr std::int32_t after = 3;
constexpr std::int32_t per_statement = 1;
constexpr std::int32_t per_row = 2;

// Run-time codes.
constexpr std::int32_t type_violation = -10'109;
constexpr std::int32_t domain_violation = -10'102;
constexpr std::int32_t table_violation = -10'103;
constexpr std::int32_t key_null = -10'100;
constexpr std::int32_t view_violation = -10'104;
// epilogue also compares its failure code with this value to recognise a DELETE, so the code must
// stay distinct from update_off_row and duplicate_key.
constexpr std::int32_t delete_off_row = -14'042;
constexpr std::int32_t update_off_row = -14'041;
constexpr std::int32_t duplicate_key = -10'101;

// Statement types and options.
constexpr std::int32_t type_delete_all = 10;
constexpr std::int32_t type_delete_many = 9;
constexpr std::int32_t mode_private_recompile = 6;
// This value and option_single_row_check are both compared with c.option9, so one compile can have
// at most one of the two in force.
constexpr std::int32_t option_wait_after_delete = 1;
constexpr std::int32_t option_single_row_check = 2;

// Statement node words (0-based) not named by the front end.
constexpr std::int32_t delete_first_query = stmt::change::first_query;
constexpr std::int32_t change_table = stmt::change::table;
constexpr std::int32_t insert_source_query = expr::operand;  // of the source's expression
// Table reference: 1 when DELETE of every row may drop the table's rows at once.
constexpr std::int32_t sco_lock_mode = 135;
constexpr std::int32_t sco_record_length = table_ref::reclen;
// Assignment words (0-based).
constexpr std::int32_t diagnostics_operand = 2;  // of an assignment and of a constraint condition
// The access mode word of a TDA that a statement changes.
constexpr std::int32_t tda_access = 3;
constexpr std::int32_t access_write = 3;

// Query word 4 while the checks are generated: the END code of the current kind of check.
constexpr std::int32_t check_code_word = 4;

namespace step {
// These numbers come back as `sub` in data_change. They must differ from each other and from 0,
// which starts a statement.
constexpr std::int32_t chained_done = 2;
constexpr std::int32_t old_row = 19;
constexpr std::int32_t second_pass = 20;
constexpr std::int32_t type_checks = 21;
constexpr std::int32_t domain_checks = 22;
constexpr std::int32_t table_checks = 23;
constexpr std::int32_t key_checks = 24;
constexpr std::int32_t view_check = 25;
constexpr std::int32_t row_operation = 27;
// check_passed and check_failed bracket the diagnostics items of one check; push_check pushes the
// pair for each condition.
constexpr std::int32_t check_passed = 42;
constexpr std::int32_t check_failed = 43;
}  // namespace step


const char* tag_of(std::int32_t kind) {
  // INSERT is tested first, so the comparison has only to divide DELETE from UPDATE. It relies on
  // both DELETE kinds being numbered no higher than delete_positioned and both UPDATE kinds above
  // it.
  return kind == kc::insert ? "QBE: qbtrav INS" : kind <= kc::delete_positioned ? "QBE: qbtrav DEL" : "QBE: qbtrav UPD";
}

bool is_delete(std::int32_t kind) { return kind == kc::delete_searched || kind == kc::delete_positioned; }
bool searched(std::int32_t kind) { return kind == kc::delete_searched || kind == kc::update_searched; }

// CAL for every trigger of the time and granularity, in the order of the list.
void call_triggers(CompileContext& c, std::int32_t time, std::int32_t granularity) {
  for (std::int32_t r = c.routine_calls; r != 0; r = get_word(c, r, call_word::next)) {
    if (get_word(c, r, call_word::kind) == time && get_word(c, r, call_word::granularity) == granularity) {
      emit(c, op::cal, {get_word(c, r, call_word::status_descriptor)});
    }
  }
}

// Asks for row-level INSTEAD OF triggers only. These replace DEL, INS or UPD and switch off the
// constraint checks; a statement-level one does neither and is simply called on the way out.
bool has_instead_of(CompileContext& c) {
  for (std::int32_t r = c.routine_calls; r != 0; r = get_word(c, r, call_word::next)) {
    if (get_word(c, r, call_word::kind) == instead_of && get_word(c, r, call_word::granularity) == per_row) return true;
  }
  return false;
}

// The FROM element of the changed table and its table reference.
std::int32_t target_element(CompileContext& c, std::int32_t node) {
  return get_word(c, node, get_word(c, node, stmt::kind) == kc::insert ? stmt::insert::table : change_table);
}
std::int32_t target_table(CompileContext& c, std::int32_t node) {
  return get_word(c, target_element(c, node), table_expr::table_reference);
}

void mark_written(CompileContext& c, std::int32_t tda) {
  // A tda is a 1-based word number and storage is addressed in bytes. For tda 101 the access word
  // lies at 4 * (101 - 1 + 3) = 412.
  set_storage_word(c, 4 * (tda - 1 + tda_access), access_write);
}

// Everything emitted here goes out at once, while the row loop is still to be pushed on the
// traversal stack. That is why the BEFORE statement triggers stand ahead of the loop and run once.
void prologue(CompileContext& c, std::int32_t root, std::int32_t kind) {
  WorkArea& w = work_area(c);
  w.q(qw::query_class) = kind == kc::insert ? class_insert : is_delete(kind) ? class_delete : class_update;
  w.q(qw::mode) = eval_mode::describe;
  // INSERT is left out: its branch of row_operation later reads this word to recognise a source
  // that yields one row of set functions.
  if (kind != kc::insert) w.q(qw::set_functions) = 0;
  w.q(query_word::nesting) = 1;
  w.s(scan_word::nesting) = 1;
  w.s(scan_word::query_nesting) = 1;
  begin(&c, root);
  emit(c, op::sdi, {2, c.target_table_id});
  call_triggers(c, before, per_statement);
  qbemsu(&c);
  statement_values(c, root);
}

// The chain of constant subqueries of a DELETE or UPDATE: a query that feeds the statement
// is generated first in records of its own; a constant one is kept as a subquery.
bool chained_feeds(CompileContext& c, std::int32_t chained) {
  // A query expression feeds whatever its other words say; the constant_subquery word is read only
  // for other kinds. With no chain (0) nothing feeds.
  return chained != 0 && (get_word(c, chained, stmt::kind) == kc::query_expression ||
                          get_word(c, chained, stmt::query_spec::constant_subquery) == 0);
}

void push_chain(CompileContext& c, std::int32_t node) {
  const std::int32_t chained = get_word(c, node, delete_first_query);
  if (chained == 0) return;
  if (!chained_feeds(c, chained)) {
    traversal_push(c, action::subquery, 0, node);
    return;
  }
  // The feeding query gets fresh scan and query records, which chained_done pops again. That step
  // is pushed before the query and therefore runs after it; without it the statement would go on
  // with the query's labels and nesting.
  qbspsh(&c);
  qbqpsh(&c);
  traversal_push(c, action::statement, step::chained_done, node);
  WorkArea& w = work_area(c);
  w.q(qw::query_class) = class_feeding;
  w.q(qw::end_label) = qbglno(&c);
  w.q(qw::result_mode) = 5;
  w.s(scan_word::nesting) = 1;
  w.s(scan_word::query_nesting) = w.q(query_word::nesting);
  traversal_push(c, action::statement, 0, get_word(c, node, delete_first_query));
}

void push_dynamic_list(CompileContext& c) {
  const std::int32_t list = work_area(c).gen.dynamic_list;
  if (list != 0) traversal_push(c, action::expression_list, 0, list);
}

// --- Checks ----------------------------------------------------------------------------------------

// Starts a kind of check: its labels and its END code.
void start_checks(CompileContext& c, std::int32_t code) {
  WorkArea& w = work_area(c);
  // Callers first push the next kind's step and then call this. The code set here thus stays in
  // force until the last check of this kind has been generated, when the next step overwrites it.
  w.condition = {0, qbglno(&c), qbglno(&c)};
  w.q(check_code_word) = code;
}

// One check: the condition holds for a violation, which ends the program with the kind's
// code after the diagnostics items; otherwise it branches past the exit.
void push_check(CompileContext& c, std::int32_t node, std::int32_t condition, std::int32_t column,
                bool items) {
  // The stack is last in, first out, so the pushes read backwards. Generated order: the condition,
  // the true label (check_passed), item 5 with the condition's diagnostics operand, item 6 with
  // the column's ordinal, then END and the false label (check_failed).
  traversal_push(c, action::statement, step::check_failed, node);
  if (items) {
    // Table checks pass column 0 because their conditions belong to no single assignment; they
    // report the condition's operand alone.
    if (column != 0) traversal_push(c, action::check_item, 6, get_word(c, column, expr::column::ordinal));
    traversal_push(c, action::check_item, 5, get_word(c, condition, diagnostics_operand));
  }
  traversal_push(c, action::statement, step::check_passed, node);
  push_expression(c, 0, condition);
}

std::int32_t assignments_of(CompileContext& c, std::int32_t node) {
  return get_word(c, node, get_word(c, node, stmt::kind) == kc::insert ? stmt::insert::assignments : stmt::update::assignments);
}
std::int32_t table_checks_of(CompileContext& c, std::int32_t node) {
  return get_word(c, node, get_word(c, node, stmt::kind) == kc::insert ? stmt::insert::checks : stmt::update::checks);
}
std::int32_t view_check_of(CompileContext& c, std::int32_t node) {
  return get_word(c, node, get_word(c, node, stmt::kind) == kc::insert ? stmt::insert::view_check : stmt::update::view_check);
}

void type_checks(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  // Allocated ahead of the INSTEAD OF shortcut because epilogue binds this label on both paths,
  // even when no row operation branches to it.
  w.q(qw::row_failure_label) = qbglno(&c);
  w.q(qw::mode) = eval_mode::branch;
  // With a row-level INSTEAD OF trigger the statement makes no change of its own to the row, so
  // all checks, the view check included, are skipped and control goes straight to row_operation.
  if (has_instead_of(c)) {
    traversal_push(c, action::statement, step::row_operation, node);
    return;
  }
  // Each check step pushes its successor before its own checks, so the kinds follow one another:
  // type, domain, table, key, view, then the row operation. A kind without conditions still passes
  // control on.
  traversal_push(c, action::statement, step::domain_checks, node);
  start_checks(c, type_violation);
  const ListElements assignments = list_elements(c, assignments_of(c, node));
  // Walked from the back so that the checks come off the stack in list order.
  for (auto it = assignments.rbegin(); it != assignments.rend(); ++it) {
    const std::int32_t condition = get_word(c, *it, expr::assign::range_check);
    // A condition of 0 means the assignment has no range check. Type violations end the program
    // without diagnostics items, hence the false.
    if (condition != 0) push_check(c, node, condition, 0, false);
  }
}

void domain_checks(CompileContext& c, std::int32_t node) {
  traversal_push(c, action::statement, step::table_checks, node);
  start_checks(c, domain_violation);
  const ListElements assignments = list_elements(c, assignments_of(c, node));
  for (auto it = assignments.rbegin(); it != assignments.rend(); ++it) {
    const std::int32_t target = get_word(c, *it, expr::assign::target);
    const ListElements conditions = list_elements(c, get_word(c, *it, expr::assign::domain_checks));
    // Both loops run backwards to keep the order overall. If the first assignment has checks d1
    // and d2 and the second has d3, the pushes are d3, d2, d1 and the code tests d1, d2, d3.
    for (auto k = conditions.rbegin(); k != conditions.rend(); ++k) push_check(c, node, *k, target, true);
  }
}

void table_checks(CompileContext& c, std::int32_t node) {
  traversal_push(c, action::statement, step::key_checks, node);
  start_checks(c, table_violation);
  const ListElements conditions = list_elements(c, table_checks_of(c, node));
  for (auto k = conditions.rbegin(); k != conditions.rend(); ++k) push_check(c, node, *k, 0, true);
}

void key_checks(CompileContext& c, std::int32_t node) {
  traversal_push(c, action::statement, step::view_check, node);
  start_checks(c, key_null);
  const ListElements assignments = list_elements(c, assignments_of(c, node));
  for (auto it = assignments.rbegin(); it != assignments.rend(); ++it) {
    const std::int32_t condition = get_word(c, *it, expr::assign::key_null_test);
    // Here a column is passed, so the diagnostics name the assigned column whose key value is
    // null.
    if (condition != 0) push_check(c, node, condition, get_word(c, *it, expr::assign::target), true);
  }
}

// The sense is the reverse of push_check: a true condition lets the row through. No END is emitted
// here; row_operation binds the true label, and epilogue places the failing exit.
void view_check(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  traversal_push(c, action::statement, step::row_operation, node);
  const std::int32_t condition = view_check_of(c, node);
  if (condition == 0) return;
  // Allocated only when there is a condition, matching the test in row_operation, which reads
  // these labels only in that case.
  w.condition = {0, qbglno(&c), qbglno(&c)};
  push_expression(c, 0, condition);
}

// The query whose rows an INSERT inserts, 0 for a single row of values.
std::int32_t source_query(CompileContext& c, std::int32_t node) {
  const std::int32_t source = get_word(c, node, stmt::insert::source);
  const std::int32_t first = source != 0 ? get_word(c, source, ws::cell_element) : 0;
  // The three tests go in order: an empty source has no first element, and the element's kind must
  // not be read from node 0.
  const bool query_source = first != 0 && get_word(c, node, stmt::insert::source_flag) == 0 &&
                            get_word(c, first, expr::kind) == expr::kind_code::subquery;
  return query_source ? get_word(c, first, insert_source_query) : 0;
}

// 0 a row of values, 1 the rows of a query's loop, 2 a grouped query's rows.
std::int32_t source_mode(CompileContext& c, std::int32_t node) {
  const std::int32_t query = source_query(c, node);
  if (query == 0) return 0;
  const bool grouped = get_word(c, query, stmt::kind) == kc::query_spec && get_word(c, query, stmt::query_spec::group_by) != 0 &&
                       get_word(c, query, stmt::query_spec::temporary_pair) == 0;
  // Mode 2 needs a GROUP BY without a temporary pair. For it row_operation neither jumps back nor
  // binds the end label.
  return grouped ? 2 : 1;
}

// --- Epilogue -----------------------------------------------------------------------------------

void bind_end(CompileContext& c, std::int32_t label, std::int32_t code) {
  bind_label_here(c, label);
  emit(c, op::end, {code});
}

// END 0, the row-operation failure exit, the view check's exit and the check exits.
void epilogue(CompileContext& c, std::int32_t failure_code, std::int32_t view_label) {
  // The exits stand behind END 0, so a normal run cannot fall into them; they are reached only by
  // branches from the row operation, the view check and the checks.
  WorkArea& w = work_area(c);
  call_triggers(c, instead_of, per_statement);
  call_triggers(c, after, per_statement);
  // The failure code serves as the sign of a DELETE. WFR goes out after the triggers and before
  // END 0, and only when the scan has an index tda.
  if (failure_code == delete_off_row && c.option9 == option_wait_after_delete && w.s(sw::index_tda) != 0) {
    emit(c, op::wfr, {w.s(sw::index_tda)});
  }
  emit(c, op::end, {0});
  bind_end(c, w.q(qw::row_failure_label), failure_code);
  if (view_label != 0) bind_end(c, view_label, view_violation);
  check_exits(c);
}

void loop_back(CompileContext& c) {
  WorkArea& w = work_area(c);
  // A loop start of 0 means there is no row loop, and control simply falls through to what
  // follows.
  if (w.q(qw::loop_start) != 0) emit_to(c, op::jmp, {0}, w.q(qw::loop_start));
}

// --- DELETE -------------------------------------------------------------------------------------

void delete_every_row(CompileContext& c, std::int32_t node) {
  // Replaces the whole row loop. It writes its own exits and does not use epilogue, so a change to
  // the order of statement triggers has to be made in both places.
  WorkArea& w = work_area(c);
  const std::int32_t sco = target_table(c, node);
  const std::int32_t tda = qbgttd(&c, sco);
  mark_written(c, tda);
  // In this case a single DRP stands for the deletion; no failure label is needed, and the
  // statement type stays type_delete_all.
  if (get_word(c, sco, sco_lock_mode) == 1) {
    emit(c, op::drp, {tda});
    call_triggers(c, instead_of, per_statement);
    call_triggers(c, after, per_statement);
    emit(c, op::end, {0});
    check_exits(c);
    return;
  }
  c.statement_type = type_delete_many;
  w.q(qw::row_failure_label) = qbglno(&c);
  emit(c, op::dla, {tda, 0}, w.q(qw::row_failure_label));
  call_triggers(c, instead_of, per_statement);
  call_triggers(c, after, per_statement);
  emit(c, op::end, {0});
  // Reached by DLA's branch. This exit ends with 1 where the normal one ends with 0, and it calls
  // the AFTER statement triggers but not the INSTEAD OF ones.
  bind_label_here(c, w.q(qw::row_failure_label));
  call_triggers(c, after, per_statement);
  emit(c, op::end, {1});
  check_exits(c);
}

void delete_row(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  const std::int32_t tda = qbgttd(&c, target_table(c, node));
  w.s(sw::tda) = tda;
  mark_written(c, tda);
  constexpr std::int32_t kind_delete = 12;
  oldvalue(&c, tda, kind_delete);
  call_triggers(c, before, per_row);
  // The row-failure exit has a label of its own, as UPDATE's and INSERT's have.
  w.q(qw::row_failure_label) = qbglno(&c);
  if (has_instead_of(c)) {
    call_triggers(c, instead_of, per_row);
  } else {
    emit(c, op::del, {tda, 0}, w.q(qw::row_failure_label));
  }
  emit(c, op::sic, {});
  call_triggers(c, after, per_row);
  loop_back(c);
  // The scan's exit lands here, behind the jump back, so the statement triggers in epilogue run
  // once after the last row.
  bind_label_here(c, end_label(c));
  epilogue(c, delete_off_row, 0);
}

// --- UPDATE -------------------------------------------------------------------------------------

void update_first_pass(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  const std::int32_t sco = target_table(c, node);
  const std::int32_t tda = qbgttd(&c, sco);
  w.s(sw::tda) = tda;
  // Pushed first, so it runs after the assignments pushed below. They are thus generated twice:
  // here in mode 8 and by push_second_pass in mode 9.
  traversal_push(c, action::statement, step::second_pass, node);
  const bool instead = has_instead_of(c);
  if (!instead && c.compile_mode != mode_private_recompile) emit(c, op::pfu, {tda});
  constexpr std::int32_t kind_update = 11;
  oldvalue(&c, tda, kind_update);
  if (instead || qbtbrw(&c) == 1) {
    // The row image and its copy lie back to back. With tda 101 and length 40, row is 400 +
    // tda_header_bytes and the copy begins 40 bytes further on.
    const std::int32_t row = 4 * (tda - 1) + tda_header_bytes;
    const std::int32_t length = get_word(c, sco, sco_record_length);
    emit(c, op::mvb, {row + length, row, length});
  }
  w.q(qw::mode) = 8;
  const std::int32_t assignments = assignments_of(c, node);
  qboscl(&c, assignments);
  const ListElements items = list_elements(c, assignments);
  for (auto it = items.rbegin(); it != items.rend(); ++it) push_expression(c, 0, *it);
}

void push_second_pass(CompileContext& c, std::int32_t node, std::int32_t mode) {
  WorkArea& w = work_area(c);
  traversal_push(c, action::statement, step::type_checks, node);
  w.q(qw::mode) = mode;
  const ListElements items = list_elements(c, assignments_of(c, node));
  // Mode 0 is an INSERT of plain values: insert_start has already generated its assignments, and
  // pushing them again would duplicate their code.
  if (mode != 0) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) push_expression(c, 0, *it);
  }
  // The pushed expressions and checks run only after this returns and then overwrite the condition
  // context. row_operation restores it, so the two calls must stay paired.
  save_condition(c);
}

void row_operation(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  const std::int32_t kind = get_word(c, node, stmt::kind);
  // With a view check the context is its own: its true label passes, its false label fails.
  const bool view = view_check_of(c, node) != 0 && !has_instead_of(c);
  // Must be read before restore_condition, which replaces the context holding this label. A value
  // of 0 tells epilogue to leave out the view exit.
  const std::int32_t view_label = view ? w.condition.false_label : 0;
  if (view) bind_label_here(c, w.condition.true_label);
  restore_condition(c);
  const std::int32_t sco = target_table(c, node);
  const std::int32_t tda = qbgttd(&c, sco);
  mark_written(c, tda);
  newvalue(&c, tda);
  call_triggers(c, before, per_row);
  const bool instead = has_instead_of(c);
  if (kind == kc::insert) {
    if (instead) {
      call_triggers(c, instead_of, per_row);
    } else {
      // A failing INS branches to the exit that epilogue binds with duplicate_key.
      emit(c, op::ins, {tda, 0}, w.q(qw::row_failure_label));
    }
    emit(c, op::sic, {});
    call_triggers(c, after, per_row);
    const std::int32_t mode = source_mode(c, node);
    // Set functions without grouping make one row once the rows are read: the read's end is
    // bound before they are finished, and the insert of that row is the last.
    const bool one_row = w.q(qw::set_functions) != 0 && w.q(qw::result_mode) != result_modes::grouped;
    // By mode: a row of values (0) has no loop and only binds the end label, a query's rows (1)
    // jump back and then bind it, and a grouped query (2) does neither.
    if (mode == 1 && !one_row) loop_back(c);
    if (mode != 2 && !one_row) bind_label_here(c, end_label(c));
    // A HAVING that the one row fails leaves it out: the statement ends with nothing inserted.
    if (one_row && w.q(qw::exit_label) != 0) bind_label_here(c, w.q(qw::exit_label));
    epilogue(c, duplicate_key, view_label);
    return;
  }
  // A private recompile emits neither UPD nor the INSTEAD OF row triggers, though the new values,
  // the checks and the other row triggers are still generated.
  if (c.compile_mode != mode_private_recompile) {
    if (instead) {
      call_triggers(c, instead_of, per_row);
    } else {
      emit(c, op::upd, {tda, 0}, w.q(qw::row_failure_label));
      emit(c, op::sic, {});
    }
  }
  call_triggers(c, after, per_row);
  if (w.q(qw::loop_start) != 0) {
    if (instead) {
      const std::int32_t row = 4 * (tda - 1) + tda_header_bytes;
      const std::int32_t length = get_word(c, sco, sco_record_length);
      // The operands of update_first_pass's move, swapped: the kept image goes back over the row
      // before the scan continues.
      emit(c, op::mvb, {row, row + length, length});
    }
    // With this pair of settings the loop is left open, so the program runs on to the epilogue
    // after the first row that gets this far.
    if (!(c.compile_mode == mode_private_recompile && c.option9 == option_single_row_check)) loop_back(c);
  }
  bind_label_here(c, end_label(c));
  epilogue(c, update_off_row, view_label);
}

// --- INSERT ---------------------------------------------------------------------------------------

void insert_start(CompileContext& c, std::int32_t node) {
  WorkArea& w = work_area(c);
  traversal_push(c, action::statement, step::second_pass, node);
  const std::int32_t query = source_query(c, node);
  if (query != 0) {
    // The query is generated first, and second_pass then continues inside its row loop;
    // row_operation closes that loop for mode 1.
    traversal_push(c, action::statement, 0, query);
  } else {
    w.q(qw::mode) = 8;
    const ListElements items = list_elements(c, get_word(c, node, stmt::insert::assignments));
    for (auto it = items.rbegin(); it != items.rend(); ++it) push_expression(c, 0, *it);
  }
  push_dynamic_list(c);
}

}  // namespace data_changes_impl

// A state machine driven by the traversal stack: each call handles one step, emits code or pushes
// further steps, and returns. After the scan, UPDATE goes through 19, 20, 21 to 25 and 27; INSERT
// joins at 20 once its source is generated; DELETE goes directly to 27.
void data_change(CompileContext& c, std::int32_t root, std::int32_t sub, std::int32_t node) {
  namespace di = data_changes_impl;
  namespace kc = stmt::kind_code;
  WorkArea& w = work_area(c);
  const std::int32_t kind = get_word(c, node, stmt::kind);
  switch (sub) {
    case 0:
      di::prologue(c, root, kind);
      if (kind == kc::insert) {
        di::insert_start(c, node);
        return;
      }
      // Tested before anything is pushed, because delete_every_row emits the rest of the program
      // itself.
      if (di::is_delete(kind) && c.statement_type == di::type_delete_all) {
        di::delete_every_row(c, node);
        return;
      }
      // Pushed before the scan, so the row body is generated after the scan has opened its loop.
      traversal_push(c, action::statement, di::is_delete(kind) ? di::step::row_operation : di::step::old_row, node);
      if (di::searched(kind)) {
        traversal_push(c, action::from_element, 0, get_word(c, node, di::change_table));
      } else {
        // A positioned statement pushes no FROM element, so the scan record gets its tda here.
        w.s(scan_word::tda) = qbgttd(&c, di::target_table(c, node));
      }
      di::push_dynamic_list(c);
      // Must come last. A feeding query replaces the current scan and query records at once, so
      // the tda and the dynamic list above have to be handled while the statement's own are still
      // current.
      di::push_chain(c, node);
      return;
    case di::step::chained_done:
      // Popped in the reverse order of push_chain's pushes.
      qbqpop(&c);
      qbspop(&c);
      return;
    case di::step::old_row:
      di::update_first_pass(c, node);
      return;
    case di::step::second_pass:
      if (kind == kc::insert) {
        // A query source gets its assignments here in mode 8, since insert_start pushed only the
        // query.
        di::push_second_pass(c, node, di::source_mode(c, node) != 0 ? 8 : 0);
      } else {
        di::push_second_pass(c, node, 9);
      }
      return;
    case di::step::type_checks:
      di::type_checks(c, node);
      return;
    case di::step::domain_checks:
      di::domain_checks(c, node);
      return;
    case di::step::table_checks:
      di::table_checks(c, node);
      return;
    case di::step::key_checks:
      di::key_checks(c, node);
      return;
    case di::step::view_check:
      di::view_check(c, node);
      return;
    case di::step::check_passed:
      // A violation lands here; the diagnostics items and the END follow.
      bind_label_here(c, w.condition.true_label);
      return;
    case di::step::check_failed:
      // The END comes before the false label, so a row that passes the check jumps over it.
      emit(c, op::end, {w.q(di::check_code_word)});
      bind_label_here(c, w.condition.false_label);
      // Fresh labels for the next check: an OR inside a check branches to the true label,
      // which must not be bound again by a later check.
      w.condition.true_label = qbglno(&c);
      w.condition.false_label = qbglno(&c);
      return;
    case di::step::row_operation:
      if (di::is_delete(kind)) {
        di::delete_row(c, node);
      } else {
        di::row_operation(c, node);
      }
      return;
    default:
      internal_error(c, di::tag_of(kind), err::switch_case);
  }
}

}  // namespace tavik::compiler::codegen
