// Table scans, joins and grouping (scans.h).
#include "compiler/optgen/codegen/scans.h"

#include <algorithm>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/instruction_emit.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/row_access_layout.h"

namespace tavik::compiler::codegen {
namespace scans_impl {

namespace qw = query_word;
namespace sw = scan_word;
namespace em = eval_mode;
namespace te = table_expr;

// Scan kinds.
constexpr std::int32_t scan_next = 0;
constexpr std::int32_t scan_previous = 1;
constexpr std::int32_t scan_unique = 2;
constexpr std::int32_t scan_index_next = 3;
constexpr std::int32_t scan_index_previous = 4;
constexpr std::int32_t scan_index_unique = 5;
constexpr std::int32_t scan_row_number = 6;
constexpr std::int32_t scan_fast = 7;
// The digits of a scrollable cursor's row numbers and row counter.
constexpr std::int32_t row_number_digits = 10;

// Table-reference words beyond the code generator's shared ones.
constexpr std::int32_t sco_backward = 150;
constexpr std::int32_t sco_lock_mode = 135;      // 1 suppresses the read-set entry
constexpr std::int32_t sco_group_key_length = table_ref::keylen;
constexpr std::int32_t fast_read_mark = -2;      // in the base-index word: read with FMS

// Join node words (0-based).
constexpr std::int32_t join_pairs = 1;
constexpr std::int32_t join_condition = te::condition;
constexpr std::int32_t join_first_flag = 5;
constexpr std::int32_t join_second_flag = 6;
constexpr std::int32_t join_false_label = 7;
constexpr std::int32_t join_null_label = 8;
constexpr std::int32_t join_keyed_inner = 9;  // 1: the inner side's first read is by key
constexpr std::int32_t join_loop_head = 10;
constexpr std::int32_t join_match_test = 11;
constexpr std::int32_t join_left = te::preserved_operand;
constexpr std::int32_t join_right = te::other_operand;
// Column pair words (0-based).
constexpr std::int32_t pair_null = 1;
constexpr std::int32_t pair_column = 2;
// GROUP BY item: the group buffer's slot of the grouping instructions.
constexpr std::int32_t group_item_slot = 12;

// Outer-join stack markers.
constexpr std::int32_t left_side = 38;
constexpr std::int32_t right_side = 40;
constexpr std::int32_t outer_join_limit = 256;

// Sub-actions of the table scan.
namespace step {
constexpr std::int32_t innermost = 0;
constexpr std::int32_t outer = 31;
constexpr std::int32_t initialise = 37;
constexpr std::int32_t open = 5;
constexpr std::int32_t row_end = 6;
constexpr std::int32_t kept_functions = 7;
constexpr std::int32_t kept_items = 8;
constexpr std::int32_t key_restriction_done = 9;
constexpr std::int32_t restrictions = 10;
constexpr std::int32_t qualifies = 11;
constexpr std::int32_t after_row = 12;
constexpr std::int32_t grouped = 13;
constexpr std::int32_t group_end = 14;
constexpr std::int32_t group_loop = 15;
constexpr std::int32_t close = 16;
constexpr std::int32_t after_close = 17;
constexpr std::int32_t join_restriction_done = 20;
// Outer join.
constexpr std::int32_t join_done = 27;
constexpr std::int32_t right_innermost = 38;
constexpr std::int32_t right_outer = 39;
constexpr std::int32_t join_condition_step = 40;
constexpr std::int32_t null_row = 41;
}  // namespace step

constexpr std::int32_t one_digit = 1;
constexpr std::int32_t unknown_key_compare = -90'000;



// --- The outer-join stack in the query record ----------------------------------------------------

std::int32_t join_top(WorkArea& w) { return w.q(query_word::join_top); }
std::int32_t& join_entry(WorkArea& w, std::int32_t i) { return w.q(qw::join_stack + 2 * i); }
std::int32_t& join_marker(WorkArea& w, std::int32_t i) { return w.q(qw::join_stack + 2 * i + 1); }
bool inside_outer_join(WorkArea& w) { return join_top(w) >= 0; }

// Queues the record of a scan inside an outer join until its row end. The innermost scan's
// record waits until the first row end has taken its record back: every table of a statement
// may stand in one outer join, and the queue holds one record fewer than a statement has
// tables. Records still come back in the order the scans were opened.
void park_scan(WorkArea& w, CompileContext& c) {
  if (w.s(sw::innermost) == 1) {
    w.s(sw::parked_late) = 1;
    return;
  }
  qbssav(&c);
}

void unpark_scan(WorkArea& w, CompileContext& c) {
  if (w.s(sw::parked_late) == 0) {
    qbsres(&c);
    return;
  }
  ScanRecord late = w.scan;
  late[sw::parked_late - 1] = 0;
  qbsres(&c);
  std::swap(w.scan, late);
  qbssav(&c);
  std::swap(w.scan, late);
}

void join_push(CompileContext& c, std::int32_t join, std::int32_t marker) {
  WorkArea& w = work_area(c);
  if (join_top(w) + 1 >= outer_join_limit) limit_exceeded(c, err::query_stack);
  const std::int32_t i = ++w.q(query_word::join_top);
  join_entry(w, i) = join;
  join_marker(w, i) = marker;
}

void join_pop(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (join_top(w) < 0) internal_error(c, "QBE: qbjpop", err::query_underflow);
  --w.q(query_word::join_top);
}

// The nearest entry whose inner side is being generated (marker 40), -1 none.
std::int32_t inner_side_entry(WorkArea& w) {
  for (std::int32_t i = join_top(w); i >= 0; --i) {
    if (join_marker(w, i) == right_side) return i;
  }
  return -1;
}

// Entries of marker 38 at the top of the stack.
std::int32_t left_side_run(WorkArea& w) {
  std::int32_t run = 0;
  for (std::int32_t i = join_top(w); i >= 0 && join_marker(w, i) == left_side; --i) ++run;
  return run;
}

// A one-digit flag of a join node, reserved on first use.
std::int32_t join_flag(CompileContext& c, std::int32_t join, std::int32_t w) {
  std::int32_t at = get_word(c, join, w);
  if (at == 0) {
    at = qbsbal(&c, qqnwdt(one_digit));
    set_word(c, join, w, at);
  }
  return at;
}

std::int32_t join_label(CompileContext& c, std::int32_t join, std::int32_t w) {
  std::int32_t label = get_word(c, join, w);
  if (label == 0) {
    label = qbglno(&c);
    set_word(c, join, w, label);
  }
  return label;
}

// --- The scan ------------------------------------------------------------------------------------

void choose_kind(CompileContext& c, std::int32_t sco) {
  WorkArea& w = work_area(c);
  const std::int32_t index = get_word(c, sco, sco_word::chosen_index);
  const std::int32_t base = get_word(c, sco, sco_word::base_index);
  const bool base_path = index == -1 || index == base;
  const bool backward = get_word(c, sco, sco_backward) == 1;
  std::int32_t kind = 0;
  if (w.q(qw::result_mode) == 9) {
    kind = scan_row_number;
  } else if (get_word(c, sco, sco_word::unique_row) != 0) {
    kind = base_path ? scan_unique : scan_index_unique;
  } else if (base_path) {
    kind = base == fast_read_mark ? scan_fast : backward ? scan_previous : scan_next;
  } else {
    kind = backward ? scan_index_previous : scan_index_next;
  }
  w.s(sw::kind) = kind;
  if (kind == scan_index_next || kind == scan_index_previous || kind == scan_index_unique) {
    w.s(sw::index_tda) = qbidtd(&c, sco, index);
  }
  if (kind == scan_unique) {
    // The start key's equality decides the row unless a key part is shorter than its value.
    w.key_compare[0] = 1;
    w.key_compare[1] = unknown_key_compare;
  }
}

void set_up(CompileContext& c, std::int32_t sub, std::int32_t sco) {
  WorkArea& w = work_area(c);
  w.s(sw::table) = sco;
  w.s(sw::innermost) = sub == step::innermost ? 1 : 0;
  choose_kind(c, sco);
  w.s(sw::tda) = qbgttd(&c, sco);
  w.s(sw::key_save) = qbcskd(&c, sco);
  w.q(qw::count_only) = 0;
  w.s(sw::lock_mode) = get_word(c, sco, sco_lock_mode);
}

// The TDA the positioning instructions work on.
std::int32_t positioned_tda(WorkArea& w) {
  const std::int32_t kind = w.s(sw::kind);
  return kind == scan_index_next || kind == scan_index_previous || kind == scan_index_unique ? w.s(sw::index_tda)
                                                                                            : w.s(sw::tda);
}

void initial_instruction(CompileContext& c) {
  WorkArea& w = work_area(c);
  const std::int32_t kind = w.s(sw::kind);
  if (kind == scan_unique || kind == scan_row_number) return;
  const bool backward = kind == scan_previous || kind == scan_index_previous;
  const std::int32_t save = w.s(sw::key_save);
  if (save != 0 && kind != scan_index_unique) {
    emit(c, (backward ? op::isp : op::isn), {positioned_tda(w), save});
  } else {
    emit(c, (backward ? op::igp : op::ign), {positioned_tda(w)});
  }
}

void initialise(CompileContext& c, std::int32_t sco) {
  WorkArea& w = work_area(c);
  const std::int32_t flag_bytes = qqnwdt(one_digit);
  for (std::int32_t i = join_top(w); i >= 0 && join_marker(w, i) == left_side; --i) {
    const std::int32_t flag = join_flag(c, join_entry(w, i), join_first_flag);
    qbemt3(&c, i == join_top(w) ? 0 : op::snv, flag, flag_bytes);
  }
  if (w.q(qw::result_mode) != 9) initial_instruction(c);
  for (std::int32_t i = join_top(w); i >= 0; --i) {
    if (join_marker(w, i) != right_side) continue;
    const std::int32_t join = join_entry(w, i);
    qbemt3(&c, op::snv, join_flag(c, join, join_second_flag), flag_bytes);
    emit(c, op::szv, {join_flag(c, join, join_first_flag), one_digit});
    break;
  }
  w.q(qw::mode) = em::start_key;
  const std::int32_t start = get_word(c, sco, sco_word::start_condition);
  if (start != 0 && qbcond(&c, start) == 1) push_expression(c, 0, start);
  // What starts the query's rows belongs to its first scan; inside outer joins every scan
  // is opened on the first level, and the first is the one on the preserved side of them all.
  const bool first_scan = w.s(scan_word::nesting) == 1 && left_side_run(w) == join_top(w) + 1;
  if (!first_scan || w.q(qw::result_mode) == 1) return;
  if (w.q(qw::set_functions) != 0) {
    traversal_push(c, action::expression_list_too, 0, w.q(qw::set_functions));
    return;
  }
  if (w.q(qw::query_class) == 5) {
    // A single-value subquery starts NULL and without a row.
    w.q(qw::single_flag) = 0;
    qbemt3(&c, op::snv, w.q(qw::single_value), w.q(qw::single_width));
    if (w.q(qw::single_value + 1) != -1) qbemt3(&c, op::snv, w.q(qw::single_value + 1), qqlwdt(w.q(qw::single_value + 2)));
    if (w.q(qw::key_only) == 0) {
      w.q(qw::single_row_flag) = qbsbal(&c, qqnwdt(one_digit));
      emit(c, op::szv, {w.q(qw::single_row_flag), one_digit});
    }
  }
}

// The exit of the read instruction when no row is left.
struct Exit {
  std::int32_t index;  // resume there (the scan around), -1 none
  std::int32_t label;  // else branch to this label
};

Exit read_exit(CompileContext& c) {
  WorkArea& w = work_area(c);
  // A scan of an outer join's inner side that has no row left goes on with the join's null
  // row, which decides whether the preserved row still needs its NULL extension.
  if (const std::int32_t i = inner_side_entry(w); i >= 0) {
    return {-1, join_label(c, join_entry(w, i), join_null_label)};
  }
  if (w.s(sw::continue_at) != 0) return {w.s(sw::continue_at), 0};
  const std::int32_t result_mode = w.q(qw::result_mode);
  // Only the query that numbers a scrollable cursor's rows leaves through the row-number
  // exit; a query it runs first (one that sorts the rows) ends as any other.
  if (w.s(scan_word::nesting) == 1 && (result_mode == 8 || result_mode == 4 || result_mode == 7) &&
      w.q(qw::result_table) == w.gen.fill_table) {
    if (w.gen.row_number_exit_label == 0) w.gen.row_number_exit_label = qbglno(&c);
    return {-1, w.gen.row_number_exit_label};
  }
  return {-1, end_label(c)};
}

std::int32_t emit_read(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                       const Exit& exit) {
  return exit.index >= 0 ? emit_to(c, op, operands, exit.index) : emit(c, op, operands, exit.label);
}

// The full compare that a unique read by a truncated key part needs before it.
void key_compare(CompileContext& c, const Exit& exit) {
  WorkArea& w = work_area(c);
  std::array<std::int32_t, 8>& k = w.key_compare;
  if (k[0] == 0) return;
  if (k[1] == unknown_key_compare) internal_error(c, "QBE: qbtrav", err::constant_conversion);
  if (k[1] == op::cxf || k[1] == op::cxt) {
    emit_read(c, k[1], {1, k[2], k[3], -1, k[4], k[5], -1, k[6], k[7], 0}, exit);
  } else {
    emit_read(c, k[1], {1, k[2], k[3], -1, k[4], k[5], -1, 0}, exit);
  }
  k[0] = 0;
}

// Whether the scan of `sco` is the first of the join's inner side.
bool first_inner_scan(CompileContext& c, std::int32_t join, std::int32_t sco) {
  std::int32_t operand = get_word(c, join, join_right);
  while (operand != 0 && get_word(c, operand, table_expr::form) != table_expr::form_code::primary) {
    operand = get_word(c, operand, join_left);
  }
  return operand != 0 && get_word(c, operand, table_expr::table_reference) == sco;
}

void open(CompileContext& c, std::int32_t sco) {
  WorkArea& w = work_area(c);
  const std::int32_t kind = w.s(sw::kind);
  const std::int32_t save = w.s(sw::key_save);
  const bool indexed = kind == scan_index_next || kind == scan_index_previous;
  const std::int32_t skip_tda = indexed ? w.s(sw::index_tda) : w.s(sw::tda);
  if (save != 0) w.s(sw::key_skip) = emit(c, op::skp, {skip_tda, save});
  const std::int32_t run = left_side_run(w);
  const bool whole_run = run > 0 && run == join_top(w) + 1;
  const std::int32_t head = qbgnia(&c);
  if (whole_run) w.q(qw::loop_start) = head;
  // While a join's inner side is being read (its first flag not NULL), its next inner row is
  // read; else the next preserved row.
  for (std::int32_t i = join_top(w) - run + 1; i <= join_top(w); ++i) {
    const std::int32_t join = join_entry(w, i);
    set_word(c, join, join_loop_head, qbgnia(&c));
    emit(c, op::tvt, {2, join_flag(c, join, join_first_flag), 0}, join_label(c, join, join_false_label));
  }
  if (whole_run && save != 0) {
    emit(c, op::jmp, {5});
    w.s(sw::key_skip) = emit(c, op::skp, {skip_tda, save});
  }
  const Exit exit = read_exit(c);
  const std::int32_t tda = w.s(sw::tda);
  std::int32_t read = 0;
  switch (kind) {
    case scan_next: read = emit_read(c, op::gnr, {tda, 0}, exit); break;
    case scan_previous: read = emit_read(c, op::gpr, {tda, 0}, exit); break;
    case scan_fast: read = emit_read(c, op::fms, {tda, 0}, exit); break;
    case scan_index_next: read = emit_read(c, op::gnx, {w.s(sw::index_tda), tda, 0}, exit); break;
    case scan_index_previous: read = emit_read(c, op::gpx, {w.s(sw::index_tda), tda, 0}, exit); break;
    case scan_index_unique: read = emit_read(c, op::gux, {w.s(sw::index_tda), tda, 0}, exit); break;
    case scan_row_number: {
      // Every fetch resumes here with the row number it asks for. A row the table does not
      // hold yet is looked for by the query that fills it, which comes back here once it has
      // written that row; when that query has no loop or no row is left, the row-number exit
      // decides, and once it has ended a row the table does not hold is past the end.
      GeneratorWords& g = w.gen;
      if (g.row_number_parameter == -1 || g.row_number_slot == -1)
        internal_error(c, "QBE: qbtrav", err::switch_case);
      if (g.row_number_exit_label == 0) g.row_number_exit_label = qbglno(&c);
      Exit missing{-1, g.row_number_exit_label};
      if (g.fill_loop != 0) {
        // A row not there yet is filled in only while the query that fills the table runs;
        // once it has ended the row-number exit answers, and the ended query is not read again.
        constexpr std::int32_t when_not_null = 2;
        const std::int32_t stub_words =
            exec::instruction_info(op::tvt).length + exec::instruction_info(op::jmp).length;
        emit(c, op::jmp, {exec::instruction_info(op::jmp).length + stub_words});
        missing = {qbgnia(&c), 0};
        emit(c, op::tvt, {when_not_null, fill_ended_flag(g.row_counter), 0}, g.row_number_exit_label);
        emit_to(c, op::jmp, {0}, g.fill_loop);
      }
      g.row_number_read = qbgnia(&c);
      qbemt5(&c, op::mvn, 4 * (tda - 1) + tda_header_bytes + g.row_number_slot, row_number_digits,
             g.row_number_parameter, row_number_digits);
      read = emit_read(c, op::gur, {tda, 0}, missing);
      break;
    }
    default:
      key_compare(c, exit);
      read = emit_read(c, op::gur, {tda, 0}, exit);
      break;
  }
  w.q(qw::mode) = em::branch;
  const bool keyed = kind == scan_unique || kind == scan_index_unique || kind == scan_row_number;
  if (!keyed && !inside_outer_join(w)) w.q(qw::loop_start) = read;
  // The first scan of a join's inner side is where its next inner row is read: from the
  // scans it holds when it is itself a join, else from its read. A read by key has no next
  // row: the null row follows it.
  if (const std::int32_t i = inner_side_entry(w); i >= 0 && first_inner_scan(c, join_entry(w, i), sco)) {
    const std::int32_t join = join_entry(w, i);
    if (run > 0) {
      qbptla(&c, join_label(c, join, join_false_label), head);
    } else if (keyed) {
      set_word(c, join, join_keyed_inner, 1);
    } else {
      qbptla(&c, join_label(c, join, join_false_label), read);
    }
  }
  // The key-level restriction: left for the restrictions step, or tested now inside an
  // outer join.
  const std::int32_t restriction = get_word(c, sco, sco_word::skip_condition);
  const bool restriction_now = restriction != 0 && inside_outer_join(w) && run == join_top(w) + 1;
  if (restriction != 0 && inside_outer_join(w)) {
    w.q(qw::mode) = em::key_skip;
    if (restriction_now) {
      save_condition(c);
      const std::int32_t false_label = qbglno(&c);
      w.condition = {0, qbglno(&c), false_label};
      qbptla(&c, false_label, w.s(sw::key_skip));
      traversal_push(c, action::table_scan, step::join_restriction_done, sco);
      push_expression(c, 0, restriction);
      set_word(c, sco, sco_word::skip_condition, 0);
    } else if (get_word(c, restriction, node_word::annotation) != 0) {
      set_word(c, sco, sco_word::skip_condition, 0);
    } else {
      set_word(c, sco, sco_word::skip_condition, -restriction);
    }
  }
  // A restriction tested now queues the record once it is generated.
  if (inside_outer_join(w) && !restriction_now) park_scan(w, c);
}

// Where a failed restriction continues: the next row of the loop, or for a read by key the
// scan around it or the query's end.
std::int32_t next_row_label(CompileContext& c) {
  WorkArea& w = work_area(c);
  const std::int32_t kind = w.s(sw::kind);
  const bool keyed = kind == scan_unique || kind == scan_index_unique || kind == scan_row_number;
  const bool loop = w.q(qw::loop_start) != 0 && !(keyed && !inside_outer_join(w));
  if (!loop && w.s(sw::continue_at) == 0) return end_label(c);
  const std::int32_t label = qbglno(&c);
  qbptla(&c, label, loop ? w.q(qw::loop_start) : w.s(sw::continue_at));
  return label;
}

void restrictions(CompileContext& c, std::int32_t sco) {
  WorkArea& w = work_area(c);
  traversal_push(c, action::table_scan, step::key_restriction_done, sco);
  const std::int32_t restriction = get_word(c, sco, sco_word::skip_condition);
  if (restriction == 0) return;
  save_condition(c);
  std::int32_t false_label = 0;
  if (restriction > 0) {
    w.q(qw::mode) = em::key_skip;
    false_label = qbglno(&c);
    qbptla(&c, false_label, w.s(sw::key_skip));
  } else {
    w.q(qw::mode) = em::branch;
    false_label = next_row_label(c);
  }
  w.condition = {0, qbglno(&c), false_label};
  push_expression(c, 0, restriction > 0 ? restriction : -restriction);
}

void key_restriction_done(CompileContext& c, std::int32_t sco) {
  WorkArea& w = work_area(c);
  const std::int32_t restriction = get_word(c, sco, sco_word::skip_condition);
  if (restriction != 0) {
    bind_label_here(c, w.condition.true_label, restriction > 0 ? 2 : 0);
    restore_condition(c);
  }
  w.q(qw::mode) = em::branch;
  const std::int32_t residual = get_word(c, sco, sco_word::scan_condition);
  traversal_push(c, action::table_scan, step::qualifies, sco);
  if (residual == 0) return;
  save_condition(c);
  const std::int32_t false_label = next_row_label(c);
  w.condition = {0, qbglno(&c), false_label};
  push_expression(c, 0, residual);
}

// Read-set entries for the rows just read: this scan's and those around it on the level.
void lock_rows(CompileContext& c) {
  WorkArea& w = work_area(c);
  const std::int32_t level = w.s(scan_word::query_nesting);
  ScanRecord r{};
  for (std::int32_t n = 0;; ++n) {
    std::int32_t flag = 0;
    qbrssk(&c, n, r.data(), &flag);
    if (flag != 0 || r[scan_word::query_nesting - 1] != level) break;
    const std::int32_t tda = r[sw::tda - 1];
    if (tda != 0 && storage_word(c, 4 * (tda - 1 + exec::tda::table_kind)) == tda_permanent &&
        r[sw::lock_mode - 1] != 1) {
      emit(c, op::lsr, {tda});
    }
  }
}

bool group_key_item(CompileContext& c, std::int32_t item, std::int32_t key_length) {
  namespace si = select_item;
  // Only a value item's word 2 is an expression; an engine item's holds its row offset.
  if (get_word(c, item, si::kind) != si::kind_code::value) return false;
  const std::int32_t value = get_word(c, item, si::word_2);
  const std::int32_t type = value != 0 ? get_word(c, get_word(c, value, expr::data_type), data_type::code) : 0;
  return get_word(c, item, si::set_function_mark) == 0 && get_word(c, item, si::analysis_6) < key_length &&
         !type_code::length_outside_key(type);
}

void push_items(CompileContext& c, std::int32_t list, bool keys) {
  WorkArea& w = work_area(c);
  const std::int32_t key_length = get_word(c, w.q(qw::result_table), sco_group_key_length);
  const ListElements items = list_elements(c, list);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    namespace si = select_item;
    const bool key = get_word(c, *it, si::kind) == si::kind_code::value && get_word(c, *it, si::set_function_mark) == 0 &&
                     get_word(c, *it, si::analysis_6) < key_length;
    if (keys ? key : !group_key_item(c, *it, key_length)) traversal_push(c, action::select_item, 0, *it);
  }
}

std::int32_t group_slot(CompileContext& c) {
  WorkArea& w = work_area(c);
  const std::int32_t first = get_word(c, w.q(qw::group_by), ws::cell_element);
  return get_word(c, first, group_item_slot);
}

void qualifies(CompileContext& c, std::int32_t sco) {
  WorkArea& w = work_area(c);
  if (get_word(c, sco, sco_word::scan_condition) != 0) {
    bind_label_here(c, w.condition.true_label);
    restore_condition(c);
  }
  if (w.s(sw::innermost) == 0) {
    const std::int32_t kind = w.s(sw::kind);
    const bool keyed = kind == scan_unique || kind == scan_index_unique;
    const std::int32_t resume = keyed ? w.s(sw::continue_at) : w.q(qw::loop_start);
    qbspsh(&c);
    w.s(sw::continue_at) = resume;
    return;
  }
  w.q(qw::mode) = em::row;
  lock_rows(c);
  if (w.q(qw::result_mode) == 1) {
    traversal_push(c, action::table_scan, step::grouped, sco);
    w.q(qw::mode) = em::group_keys;
    push_items(c, w.q(qw::select_list), true);
    return;
  }
  traversal_push(c, action::table_scan, step::after_row, sco);
  if (w.q(qw::set_functions) != 0) {
    traversal_push(c, action::expression_list_too, 0, w.q(qw::set_functions));
  } else if (w.q(qw::select_list) != 0) {
    traversal_push(c, action::select_list, 0, w.q(qw::select_list));
  }
}

void loop_back(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (w.q(qw::loop_start) != 0) {
    emit_to(c, op::jmp, {0}, w.q(qw::loop_start));
  } else {
    emit(c, op::jmp, {0}, end_label(c));
  }
}

void scan_step(CompileContext& c, std::int32_t sub, std::int32_t sco) {
  WorkArea& w = work_area(c);
  switch (sub) {
    case step::innermost:
    case step::outer:
      set_up(c, sub, sco);
      return;
    case step::initialise:
      initialise(c, sco);
      return;
    case step::open:
      open(c, sco);
      return;
    case step::join_restriction_done:
      bind_label_here(c, w.condition.true_label, 2);
      restore_condition(c);
      park_scan(w, c);
      return;
    case step::row_end:
      if (inside_outer_join(w)) unpark_scan(w, c);
      if (w.q(qw::kept_items) != 0) {
        traversal_push(c, action::table_scan, step::kept_items, sco);
      } else if (w.q(qw::kept_functions) != 0) {
        traversal_push(c, action::table_scan, step::kept_functions, sco);
      } else {
        traversal_push(c, action::table_scan, step::restrictions, sco);
        w.q(qw::mode) = em::branch;
      }
      return;
    case step::kept_functions:
      traversal_push(c, action::table_scan, step::kept_items, sco);
      w.q(qw::mode) = em::kept_functions;
      traversal_push(c, action::expression_list_too, 0, w.q(qw::kept_functions));
      w.q(qw::kept_functions) = 0;
      return;
    case step::kept_items: {
      traversal_push(c, action::table_scan, step::restrictions, sco);
      w.q(qw::mode) = em::kept_items;
      const ListElements items = list_elements(c, w.q(qw::kept_items));
      for (auto it = items.rbegin(); it != items.rend(); ++it) traversal_push(c, action::select_item, 0, *it);
      w.q(qw::kept_items) = 0;
      return;
    }
    case step::restrictions:
      restrictions(c, sco);
      return;
    case step::key_restriction_done:
      key_restriction_done(c, sco);
      return;
    case step::qualifies:
      qualifies(c, sco);
      return;
    case step::after_row:
      if (w.q(qw::set_functions) != 0 && w.q(qw::result_mode) != 1 && w.q(qw::loop_start) != 0) {
        emit_to(c, op::jmp, {0}, w.q(qw::loop_start));
      }
      return;
    case step::grouped: {
      traversal_push(c, action::table_scan, step::group_end, sco);
      w.q(qw::mode) = em::grouped_items;
      push_items(c, w.q(qw::select_list), false);
      w.q(qw::kept_items) = w.q(qw::select_list);
      w.q(qw::grouping_label) = qbglno(&c);
      emit(c, op::agh, {group_slot(c), 0}, w.q(qw::grouping_label));
      return;
    }
    case step::group_end:
      bind_label_here(c, w.q(qw::grouping_label));
      w.q(qw::mode) = em::row;
      traversal_push(c, action::table_scan, step::group_loop, sco);
      if (w.q(qw::set_functions) != 0) {
        traversal_push(c, action::expression_list_too, 0, w.q(qw::set_functions));
        w.q(qw::kept_functions) = w.q(qw::set_functions);
      }
      return;
    case step::group_loop:
      loop_back(c);
      bind_label_here(c, end_label(c));
      emit(c, op::age, {group_slot(c)});
      return;
    case step::close:
      if (w.s(scan_word::nesting) != 1) {
        qbspop(&c);
        return;
      }
      w.q(qw::mode) = em::scan_end;
      if (w.q(qw::set_functions) != 0 && w.q(qw::result_mode) != 1) {
        traversal_push(c, action::table_scan, step::after_close, sco);
        traversal_push(c, action::expression_list_too, 0, w.q(qw::set_functions));
        bind_label_here(c, end_label(c));
      }
      return;
    case step::after_close:
      if (w.q(qw::select_list) != 0) {
        w.q(qw::mode) = em::after_rows;
        traversal_push(c, action::select_list, 0, w.q(qw::select_list));
      }
      return;
    default:
      internal_error(c, "QBE: qbtrav SCN", err::switch_case);
  }
}

// --- Outer joins --------------------------------------------------------------------------------

// A typed move of an inner column into its outer copy: the pair names the copy, which
// names the column it copies.
void pass_value(CompileContext& c, std::int32_t copy) {
  const std::int32_t column = get_word(c, copy, expr::column::copy_of);
  const std::int32_t type = get_word(c, copy, expr::data_type);
  const std::int32_t code = get_word(c, type, data_type::code);
  const Location from{get_word(c, column, node_word::value), get_word(c, column, node_word::length_slot),
                      get_word(c, column, node_word::length)};
  const Location to{get_word(c, copy, node_word::value), get_word(c, copy, node_word::length_slot),
                    get_word(c, copy, node_word::length)};
  move_value(c, code, to, from);
}

void null_value(CompileContext& c, std::int32_t node) {
  const std::int32_t type = get_word(c, node, expr::data_type);
  const std::int32_t code = get_word(c, type, data_type::code);
  const std::int32_t length = get_word(c, type, data_type::length);
  qbemt3(&c, op::snv, get_word(c, node, node_word::value), qqxwdt(code, length, get_word(c, type, data_type::scale)));
  if (get_word(c, node, node_word::length_slot) != -1) qbemt3(&c, op::snv, get_word(c, node, node_word::length_slot), qqlwdt(length));
}

// Whether the join's condition is tested as the key-level test of its inner table's scan,
// the scan record at hand: only an inner side that is one table is read that way. An inner
// side that is itself a join reads its next row at the join's own loop head.
bool condition_skips_keys(CompileContext& c, std::int32_t join) {
  const std::int32_t right = get_word(c, join, join_right);
  return work_area(c).q(qw::mode) == em::key_skip && right != 0 &&
         get_word(c, right, table_expr::form) == table_expr::form_code::primary;
}

void join_condition_step(CompileContext& c, std::int32_t join) {
  WorkArea& w = work_area(c);
  traversal_push(c, action::outer_join, step::null_row, join);
  const std::int32_t condition = get_word(c, join, join_condition);
  if (condition != 0) {
    save_condition(c);
    std::int32_t false_label = 0;
    if (!condition_skips_keys(c, join)) {
      w.q(qw::mode) = em::branch;
      false_label = join_label(c, join, join_false_label);
    } else {
      false_label = qbglno(&c);
      qbptla(&c, false_label, w.s(sw::key_skip));
    }
    w.condition = {0, qbglno(&c), false_label};
    push_expression(c, 0, condition);
  }
  const ListElements pairs = list_elements(c, get_word(c, join, join_pairs));
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    const std::int32_t column = get_word(c, *it, pair_column);
    const std::int32_t copy = get_word(c, column, expr::column::copy_of);
    if (get_word(c, column, node_word::value) == -1) push_expression(c, 0, column);
    if (copy != 0 && get_word(c, copy, node_word::value) == -1) push_expression(c, 0, copy);
  }
}

// The join's column pairs less those it shares with a joined operand: a column such an
// operand passes through keeps the copy its own join made and filled, so moving it again at
// every level would make a chain of n outer joins emit n * n moves.
ListElements own_pairs(CompileContext& c, std::int32_t join) {
  ListElements below;
  for (const std::int32_t operand : {get_word(c, join, join_left), get_word(c, join, join_right)}) {
    if (operand == 0 || get_word(c, operand, table_expr::form) == table_expr::form_code::primary) continue;
    below.append(c, get_word(c, operand, join_pairs));
  }
  std::ranges::sort(below);
  ListElements own = list_elements(c, get_word(c, join, join_pairs));
  own.erase_if([&](std::int32_t p) { return std::ranges::binary_search(below, p); });
  return own;
}

void null_row(CompileContext& c, std::int32_t join) {
  WorkArea& w = work_area(c);
  const std::int32_t condition = get_word(c, join, join_condition);
  if (condition != 0) {
    const bool rsk = condition_skips_keys(c, join) && get_word(c, condition, 25) != 0;
    bind_label_here(c, w.condition.true_label, rsk ? 2 : 0);
    restore_condition(c);
  }
  join_pop(c);
  const std::int32_t first = join_flag(c, join, join_first_flag);
  const std::int32_t second = join_flag(c, join, join_second_flag);
  emit(c, op::szv, {second, one_digit});
  const ListElements pairs = own_pairs(c, join);
  for (const std::int32_t p : pairs) pass_value(c, get_word(c, p, pair_column));
  const std::int32_t past = qbglno(&c);
  emit(c, op::jmp, {0}, past);
  bind_label_here(c, join_label(c, join, join_null_label));
  if (get_word(c, join, join_keyed_inner) == 1) bind_label_here(c, join_label(c, join, join_false_label));
  qbemt3(&c, 0, first, qqnwdt(one_digit));
  const std::int32_t head = get_word(c, join, join_loop_head);
  if (get_word(c, join, join_match_test) == 0) {
    emit_to(c, op::jmp, {0}, head);
  } else {
    emit_to(c, op::tvt, {2, second, 0}, head);
    for (const std::int32_t p : pairs) {
      const std::int32_t column = get_word(c, p, pair_column);
      if (get_word(c, p, pair_null) == 0) {
        pass_value(c, column);
      } else {
        null_value(c, column);
        null_value(c, get_word(c, column, expr::column::copy_of));
      }
    }
  }
  bind_label_here(c, past);
}

void join_step(CompileContext& c, std::int32_t sub, std::int32_t join) {
  WorkArea& w = work_area(c);
  switch (sub) {
    case step::innermost:
    case step::outer:
      traversal_push(c, action::outer_join, sub == step::innermost ? step::right_innermost : step::right_outer, join);
      join_push(c, join, left_side);
      traversal_push(c, action::from_element, step::outer, get_word(c, join, join_left));
      return;
    case step::row_end:
      join_push(c, join, right_side);
      traversal_push(c, action::outer_join, step::join_done, join);
      traversal_push(c, action::from_element, step::row_end, get_word(c, join, join_right));
      traversal_push(c, action::from_element, step::row_end, get_word(c, join, join_left));
      return;
    case step::join_done:
      join_pop(c);
      w.s(sw::continue_at) = w.q(qw::loop_start);
      return;
    case step::right_innermost:
    case step::right_outer:
      traversal_push(c, action::outer_join, step::join_condition_step, join);
      join_marker(w, join_top(w)) = right_side;
      traversal_push(c, action::from_element, sub == step::right_innermost ? step::innermost : step::outer,
           get_word(c, join, join_right));
      return;
    case step::join_condition_step:
      join_condition_step(c, join);
      return;
    case step::null_row:
      null_row(c, join);
      return;
    default:
      internal_error(c, "QBE: qbtrav OJN", err::switch_case);
  }
}

}  // namespace scans_impl

std::int32_t end_label(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (w.q(query_word::end_label) == 0) w.q(query_word::end_label) = qbglno(&c);
  return w.q(query_word::end_label);
}

std::int32_t row_counter_bytes() { return qqnwdt(scans_impl::row_number_digits) + qqnwdt(1); }
std::int32_t fill_ended_flag(std::int32_t row_counter) {
  return row_counter + qqnwdt(scans_impl::row_number_digits);
}

void from_list(CompileContext& c, std::int32_t list) {
  namespace si = scans_impl;
  const ListElements items = list_elements(c, list);
  for (const std::int32_t e : items) traversal_push(c, action::from_element, si::step::close, e);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    traversal_push(c, action::from_element, it == items.rbegin() ? si::step::innermost : si::step::outer, *it);
  }
}

void from_element(CompileContext& c, std::int32_t sub, std::int32_t element) {
  namespace si = scans_impl;
  WorkArea& w = work_area(c);
  const bool table = get_word(c, element, table_expr::form) == table_expr::form_code::primary;
  const std::int32_t sco = get_word(c, element, table_expr::table_reference);
  switch (sub) {
    case si::step::innermost:
    case si::step::outer:
      if (table) {
        if (!si::inside_outer_join(w)) traversal_push(c, action::table_scan, si::step::row_end, sco);
        traversal_push(c, action::table_scan, si::step::open, sco);
        traversal_push(c, action::table_scan, si::step::initialise, sco);
        traversal_push(c, action::table_scan, sub, sco);
      } else {
        if (!si::inside_outer_join(w)) traversal_push(c, action::outer_join, si::step::row_end, element);
        traversal_push(c, action::outer_join, sub, element);
      }
      return;
    case si::step::row_end:
      traversal_push(c, table ? action::table_scan : action::outer_join, si::step::row_end, table ? sco : element);
      return;
    case si::step::close:
      if (table) {
        traversal_push(c, action::table_scan, si::step::close, sco);
      } else {
        traversal_push(c, action::from_element, si::step::close, get_word(c, element, si::join_right));
        traversal_push(c, action::from_element, si::step::close, get_word(c, element, si::join_left));
      }
      return;
    default:
      internal_error(c, "QBE: qbtrav FRM", err::switch_case);
  }
}

void table_scan(CompileContext& c, std::int32_t sub, std::int32_t sco) { scans_impl::scan_step(c, sub, sco); }

void outer_join(CompileContext& c, std::int32_t sub, std::int32_t join) { scans_impl::join_step(c, sub, join); }

}  // namespace tavik::compiler::codegen
