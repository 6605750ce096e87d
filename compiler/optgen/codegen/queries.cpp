// Query statements and select lists (queries.h).
#include "compiler/optgen/codegen/queries.h"

#include <algorithm>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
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
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/walk.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::codegen {
namespace queries_impl {

namespace qw = query_word;
namespace sw = scan_word;
namespace em = eval_mode;
namespace qs = stmt::query_spec;
namespace si = select_item;
namespace sdw = exec::section_descriptor;

// Query classes.
constexpr std::int32_t class_outermost = 0;
constexpr std::int32_t class_feeding = 4;
constexpr std::int32_t class_single_value = 5;
constexpr std::int32_t class_existence = 6;
constexpr std::int32_t class_set_operand = 7;

// Result modes.
constexpr std::int32_t result_grouped = result_modes::grouped;
constexpr std::int32_t result_merged = 5;
constexpr std::int32_t result_cursor = 6;
constexpr std::int32_t result_scroll = 9;

// Query specification words (0-based) beyond the front end's names.
constexpr std::int32_t spec_having = qs::having;           // left by the optimizer for the qualified row
constexpr std::int32_t spec_distinct_function = qs::distinct_seen;
constexpr std::int32_t spec_set_functions = qs::expressions_17;
constexpr std::int32_t spec_chained = qs::first_queries;   // the first constant subquery chained here
constexpr std::int32_t spec_result_table = qs::temporary_pair;
constexpr std::int32_t spec_constant = qs::constant_subquery;
constexpr std::int32_t spec_kept_value = qs::constant_subquery + 1;  // 23 to 25: the kept value
constexpr std::int32_t spec_evaluated = 25;
constexpr std::int32_t spec_group_flag = 27;
// Result-table descriptor words.
constexpr std::int32_t result_reference = 0;
constexpr std::int32_t result_mode_word = 1;
constexpr std::int32_t result_sort = 1;
constexpr std::int32_t result_insert = 2;
constexpr std::int32_t result_merge = 3;
// Select item words (0-based).
constexpr std::int32_t item_expression = si::word_2;
constexpr std::int32_t item_row_offset = si::analysis_6;
constexpr std::int32_t item_row_slot = si::analysis_7;
constexpr std::int32_t item_row_length = si::analysis_8;
constexpr std::int32_t item_column = si::holder;
constexpr std::int32_t item_row_count = 3;
constexpr std::int32_t item_row_number = 5;
// Set function words (0-based).
constexpr std::int32_t function_temporary = 26;
constexpr std::int32_t function_count_only = 31;
// Expression word of a DISTINCT query's previous-row slot, and the slot compared with it.
constexpr std::int32_t previous_row_slot = 14;
constexpr std::int32_t current_row_slot = 13;
// Order item word tested for the sorted exit.
constexpr std::int32_t order_sorted_exit = 1;

// Query word 4: flags of the query being generated.
constexpr std::int32_t flags_word = 4;
constexpr std::int32_t flag_empty_from = 1;
constexpr std::int32_t flag_items_noted = 2;
constexpr std::int32_t flag_distinct_rows = 4;  // an outermost DISTINCT query without result table
// A set operand after the first: the rows it writes continue the sequence numbers of the
// operands before it, so that no two rows of a UNION ALL get the same number.
constexpr std::int32_t flag_later_operand = 8;
// A DISTINCT query block of a UNION ALL: its rows all take one sequence number, so that they
// meet their own duplicates in the result table and stay apart from the other blocks' rows.
constexpr std::int32_t flag_distinct_operand = 16;

constexpr std::int32_t one_digit = 1;
constexpr std::int32_t counter_digits = 10;
constexpr std::int32_t first_constant = execution_words_bytes;  // the constant 1
constexpr std::int32_t more_than_one_value = -10'107;

namespace step {
constexpr std::int32_t program_start = 1;
constexpr std::int32_t chained_first = 2;
constexpr std::int32_t tables = 3;
constexpr std::int32_t having = 4;
constexpr std::int32_t second_operand = 26;
constexpr std::int32_t done = 27;
constexpr std::int32_t distinct_rows = 29;
constexpr std::int32_t row_output = 32;
}  // namespace step


bool flag(WorkArea& w, std::int32_t f) { return (w.q(flags_word) & f) != 0; }
void set_flag(WorkArea& w, std::int32_t f, bool on) { w.q(flags_word) = on ? (w.q(flags_word) | f) : (w.q(flags_word) & ~f); }

std::int32_t tda_of(CompileContext& c, std::int32_t sco) { return qbgttd(&c, sco); }
std::int32_t row_of(CompileContext& c, std::int32_t sco) { return 4 * (qbgttd(&c, sco) - 1) + tda_header_bytes; }

struct TypeInfo {
  std::int32_t code, length, scale;
  std::int32_t width() const { return qqxwdt(code, length, scale); }
};
TypeInfo type_info(CompileContext& c, std::int32_t node) {
  const std::int32_t t = get_word(c, node, expr::data_type);
  return {get_word(c, t, data_type::code), get_word(c, t, data_type::length), get_word(c, t, data_type::scale)};
}

// The length of an item's place in a result table's row. The row layout counts a large
// object's place in bytes; every move of one knows it by its maximum, as its other places
// are known, so that the whole LOB column value moves.
std::int32_t row_place_length(CompileContext& c, std::int32_t item, const TypeInfo& t) {
  const bool large_object = t.code >= type_code::blob && t.code <= type_code::nclob;
  return large_object ? t.length : get_word(c, item, item_row_length);
}

// Opens the records of a nested query, generated as `query_class`, and pushes it.
void open_nested(CompileContext& c, std::int32_t query, std::int32_t query_class) {
  const std::int32_t result_mode = work_area(c).q(qw::result_mode);
  qbspsh(&c);
  qbqpsh(&c);
  WorkArea& w = work_area(c);
  w.q(qw::result_mode) = result_mode;
  w.q(qw::query_class) = query_class;
  w.s(scan_word::nesting) = 1;
  w.s(scan_word::query_nesting) = w.q(query_word::nesting);
  traversal_push(c, action::statement, 0, query);
}

void close_nested(CompileContext& c) {
  qbqpop(&c);
  qbspop(&c);
}

// The value's move by its type into a location (the length slot too for varying types).
void typed_move(CompileContext& c, std::int32_t code, const Location& to, const Location& from) {
  if (to.value == from.value) return;
  move_value(c, code, to, from);
}

// EXI with the distance back to where the next row is read (+2 without a loop).
void deliver_row(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (w.q(qw::loop_start) != 0) {
    emit(c, op::exi, {qbcria(&c, w.q(qw::loop_start))});
  } else {
    emit(c, op::exi, {2});
  }
}

// --- SELECT statement ------------------------------------------------------------------------------

bool sorted_exit(CompileContext& c, std::int32_t order_by) {
  for (const std::int32_t item : list_elements(c, order_by)) {
    if (get_word(c, item, order_sorted_exit) == 1) return true;
  }
  return false;
}

// A scrollable cursor's statement: the optimizer put its rows into a result table that the
// query run first fills with numbered rows, and the statement reads that table by row number.
bool scroll_program(CompileContext& c, std::int32_t statement) {
  if (c.option7 != 1 || c.analysing != 0) return false;
  const std::int32_t query = get_word(c, statement, stmt::cursor_spec::query);
  if (get_word(c, query, stmt::kind) != stmt::kind_code::query_spec) return false;
  const std::int32_t chained = get_word(c, query, spec_chained);
  if (chained == 0 || get_word(c, chained, stmt::kind) != stmt::kind_code::query_spec) return false;
  const std::int32_t descriptor = get_word(c, chained, spec_result_table);
  return descriptor != 0 && get_word(c, descriptor, result_mode_word) == result_insert;
}

// The end of a scrollable cursor's program. A fetch resumes at the read by row number; a row
// not in the table yet is filled in by the query run first. When that query has no row left,
// a row number given as NULL asks for the last row: it becomes the row count and the row is
// read; any other row number past the end is answered by EXN with the row count in its place,
// and the program stays where the next fetch resumes it. The flag after the row counter now
// says that the query has ended: a row the table does not hold (none at all when the query
// had no row) comes back here instead of reading the ended query again.
void scroll_ending(CompileContext& c, std::int32_t list) {
  WorkArea& w = work_area(c);
  GeneratorWords& g = w.gen;
  const std::int32_t parameter = g.row_number_parameter;
  qbprop(&c, list);
  emit(c, op::exi, {qbcria(&c, g.row_number_read)});
  if (g.row_number_exit_label != 0 && g.row_number_exit_bound == 0) {
    bind_label_here(c, g.row_number_exit_label);
    g.row_number_exit_bound = 1;
  }
  emit(c, op::szv, {fill_ended_flag(g.row_counter), one_digit});
  const std::int32_t last_row = qbglno(&c);
  constexpr std::int32_t when_null = 1;
  emit(c, op::tvt, {when_null, parameter, 0}, last_row);
  qbemt5(&c, op::mvn, parameter, counter_digits, g.row_counter, counter_digits);
  bind_label_here(c, end_label(c));
  emit(c, op::exn, {qbcria(&c, g.row_number_read)});
  bind_label_here(c, last_row);
  qbemt5(&c, op::mvn, parameter, counter_digits, g.row_counter, counter_digits);
  emit_to(c, op::jmp, {0}, g.row_number_read);
  program_exits(c, 1, g.duplicate_row_label);
}

// --- Select items ---------------------------------------------------------------------------------

// A column of the outermost query that reads no table: a value of the rows of the set
// operation that the query runs first.
bool unread_column(CompileContext& c, std::int32_t e) {
  return get_word(c, e, expr::kind) == expr::kind_code::column &&
         get_word(c, e, expr::column::table_reference) == 0;
}

// Item n (from 0) of the result items of the statement's set operation, laid out as its rows,
// or 0 when the statement has none.
std::int32_t set_operation_item(CompileContext& c, std::int32_t n) {
  const std::int32_t statement = get_word(c, c.root, stmt::root::statement);
  if (get_word(c, statement, stmt::kind) != stmt::kind_code::cursor_spec) return 0;
  std::int32_t k = 0;
  for (const std::int32_t item : list_elements(c, get_word(c, statement, stmt::cursor_spec::select_items))) {
    if (k++ == n) return item;
  }
  return 0;
}

// The length of the set operation's rows: the end of the last value or length word.
std::int32_t set_operation_row_length(CompileContext& c) {
  const std::int32_t statement = get_word(c, c.root, stmt::root::statement);
  std::int32_t end = 0;
  for (const std::int32_t item : list_elements(c, get_word(c, statement, stmt::cursor_spec::select_items))) {
    if (get_word(c, item, si::kind) != si::kind_code::value) continue;
    const TypeInfo t = type_info(c, get_word(c, item, item_expression));
    const std::int32_t length = get_word(c, item, item_row_length);
    end = std::max(end, get_word(c, item, item_row_offset) + qqxwdt(t.code, length, t.scale));
    if (const std::int32_t slot = get_word(c, item, item_row_slot); slot != -1)
      end = std::max(end, slot + qqlwdt(length));
  }
  return end;
}

// The output column of an item of the outermost query and its entry in the output parameter
// list: contiguous columns share one entry.
void output_column(CompileContext& c, std::int32_t item, std::int32_t e) {
  WorkArea& w = work_area(c);
  const std::int32_t column = get_word(c, item, item_column);
  const std::int32_t column_type = get_word(c, column, expr::data_type);
  // The output column takes the value's type record: the column's node is made with an empty
  // one, and the result descriptor describes the column by it once the column is placed.
  if (const std::int32_t value_type = get_word(c, e, expr::data_type);
      column_type != 0 && value_type != 0 && get_word(c, column_type, data_type::code) == 0) {
    for (std::int32_t k = 0; k < data_type::size_words; ++k) set_word(c, column_type, k, get_word(c, value_type, k));
  }
  TypeInfo t = type_info(c, e);
  const bool national = t.code == type_code::nchar || t.code == type_code::nvarchar;
  const bool text = t.code == type_code::character || t.code == type_code::varchar || national;
  const std::int32_t limit = c.option6;
  const std::int32_t count = descriptor_word(c, sdw::output_size);
  const std::int32_t last = count > 0 ? descriptor_word(c, sdw::output_start) + 2 * (count - 1) : 0;
  const std::int32_t last_end = count > 0 ? block_word(c, last) + block_word(c, last + 1) : -1;
  Location at{};
  if (const std::int32_t u = unread_column(c, e) ? set_operation_item(c, w.q(query_word::output_count)) : 0;
      u != 0) {
    // The columns are the rows of a set operation whose query blocks write them here, laid
    // out as those rows: the first column takes the whole row, the others their place in it.
    const std::int32_t base = count == 0 ? qbsbal(&c, set_operation_row_length(c))
                                         : block_word(c, descriptor_word(c, sdw::output_start));
    const std::int32_t slot = get_word(c, u, item_row_slot);
    t.length = get_word(c, u, item_row_length);
    if (t.length != get_word(c, column_type, data_type::length))
      set_word(c, column_type, data_type::length, t.length);
    at = {base + get_word(c, u, item_row_offset), slot != -1 ? base + slot : -1, t.length};
    set_word(c, e, node_word::value, at.value);
    set_word(c, e, node_word::length_slot, at.length_slot);
    set_word(c, e, node_word::length, at.length);
  } else if (limit > 0 && text && t.length > limit * (national ? 3 : 1)) {
    set_word(c, column_type, data_type::length, limit);
    t.length = limit;
    at.value = qbsbal(&c, qqcwdt(limit));
    at.length_slot = type_code::varying(t.code) ? qbsbal(&c, qqlwdt(limit)) : -1;
    at.length = limit;
  } else if (!type_code::varying(t.code) || w.target[1] == w.target[0] + t.width()) {
    // The column is where the value is: output propagation moves character values only, so a
    // column elsewhere would never receive a number.
    at = {w.target[0], w.target[1], t.length};
  } else {
    // A varying value whose length is not right behind it gets a column of its own, which
    // the propagation fills.
    at.value = qbsbal(&c, t.width());
    at.length_slot = qbsbal(&c, qqlwdt(t.length));
    at.length = t.length;
  }
  set_word(c, column, node_word::value, at.value);
  set_word(c, column, node_word::length_slot, at.length_slot);
  set_word(c, column, node_word::length, at.length);
  const std::int32_t bytes = t.width() + (type_code::varying(t.code) ? qqlwdt(t.length) : 0);
  if (count > 0 && at.value == last_end) {
    set_block_word(c, last + 1, block_word(c, last + 1) + bytes);
  } else {
    const std::int32_t entry = qbseal(&c, 8);
    set_block_word(c, entry, at.value);
    set_block_word(c, entry + 1, bytes);
    if (count == 0) set_descriptor_word(c, sdw::output_start, entry);
    set_descriptor_word(c, sdw::output_size, count + 1);
  }
  ++w.q(query_word::output_count);
  if (flag(w, flag_distinct_rows)) {
    set_word(c, e, previous_row_slot, qbsbal(&c, t.width()));
  }
}

// The value of an item of a query that feeds a result table or the output columns.
void result_column(CompileContext& c, std::int32_t item, std::int32_t e) {
  WorkArea& w = work_area(c);
  const TypeInfo t = type_info(c, e);
  // A text grouping key is compared by its bytes alone: its length field lies outside the
  // key, and is written with the group's other items when its first row starts it.
  const bool key_bytes =
      w.q(query_word::mode) == eval_mode::group_keys && type_code::length_outside_key(t.code);
  // A set operation's row place is varying when one of its operands is: a fixed-length
  // text of another operand moves into it with its length, else the row is left without one.
  const bool set_operand = w.q(query_word::query_class) == class_set_operand;
  const std::int32_t own =
      set_operand && get_word(c, item, item_row_slot) != -1 ? type_code::with_length(t.code) : t.code;
  const std::int32_t code = key_bytes ? type_code::without_length(t.code) : own;
  Location to{};
  const std::int32_t table = w.q(query_word::result_table);
  if (table != 0) {
    const std::int32_t row = row_of(c, table);
    to.value = row + get_word(c, item, item_row_offset);
    to.length_slot = type_code::varying(code) ? row + get_word(c, item, item_row_slot) : -1;
    to.length = row_place_length(c, item, t);
  } else {
    // A set operation's query block writing its rows straight into the output columns, which
    // are laid out as the rows.
    const std::int32_t first = block_word(c, descriptor_word(c, sdw::output_start));
    to.value = first + get_word(c, item, item_row_offset);
    to.length_slot = type_code::varying(code) ? first + get_word(c, item, item_row_slot) : -1;
    to.length = row_place_length(c, item, t);
    set_flag(w, flag_items_noted, true);
  }
  if (get_word(c, e, node_word::value) == -1) {
    set_word(c, e, node_word::value, to.value);
    set_word(c, e, node_word::length_slot, to.length_slot);
    set_word(c, e, node_word::length, to.length);
  }
  const std::int32_t target_flag = w.target[3];
  const Location from{w.target[0], w.target[1], w.target[2]};
  if (target_flag == 5) {
    qbemt3(&c, op::snv, to.value, t.width());
    if (to.length_slot != -1) qbemt3(&c, op::snv, to.length_slot, qqlwdt(to.length));
  } else if (target_flag == 1 || target_flag == -1 || set_operand) {
    typed_move(c, code, to, from);
  }
}

// The value of a single-value subquery: kept at query words 17 to 21; a second row ends the
// program with END -10107.
void single_value(CompileContext& c, std::int32_t e) {
  WorkArea& w = work_area(c);
  namespace q = query_word;
  const TypeInfo t = type_info(c, e);
  const Location current{w.target[0], w.target[1], w.target[2]};
  if (w.q(q::mode) == eval_mode::describe) {
    w.q(q::single_width) = t.width();
    w.q(q::single_flag) = w.target[3];
    Location at = current;
    if (w.target[3] == 1 || w.target[3] == -1) {
      at = {qbsbal(&c, t.width()), type_code::varying(t.code) ? qbsbal(&c, qqlwdt(t.length)) : -1, t.length};
      w.target[3] = 0;
    }
    w.q(q::single_value) = at.value;
    w.q(q::single_value + 1) = at.length_slot;
    w.q(q::single_value + 2) = at.length;
    return;
  }
  if (w.q(q::mode) != eval_mode::row) return;
  const Location kept{w.q(q::single_value), w.q(q::single_value + 1), w.q(q::single_value + 2)};
  const std::int32_t row_flag = w.q(q::single_row_flag);
  if (row_flag == 0) {
    typed_move(c, t.code, kept, current);
    w.target = {kept.value, kept.length_slot, kept.length, 1, 0};
    return;
  }
  const std::int32_t one = qqnwdt(one_digit);
  if (w.q(q::distinct_function) == 0) {
    typed_move(c, t.code, kept, current);
    emit(c, op::siv, {row_flag, one_digit});
    emit_to(c, op::cbf, {4, row_flag, first_constant, one, 0}, w.q(q::loop_start));
  } else {
    const std::int32_t cbf = op::cbf;
    const std::int32_t past = qbglno(&c);
    emit(c, cbf, {5, row_flag, first_constant, one, 0}, past);
    emit(c, op::mvb, {kept.value, current.value, w.q(q::single_width)});
    w.q(q::single_value + 1) = -1;
    emit(c, op::siv, {row_flag, one_digit});
    emit_to(c, op::cbt, {1, kept.value, current.value, w.q(q::single_width), 0}, w.q(q::loop_start));
    bind_label_here(c, past);
  }
  emit(c, op::end, {more_than_one_value});
}

// A row count or row number column of a result table.
void row_column(CompileContext& c, std::int32_t kind, std::int32_t item) {
  WorkArea& w = work_area(c);
  const std::int32_t mode = w.q(query_word::mode);
  const bool counting = mode == eval_mode::row || (mode == eval_mode::after_rows && w.q(query_word::query_class) == class_set_operand);
  const std::int32_t at = row_of(c, w.q(query_word::result_table)) + get_word(c, item, item_expression);
  if (kind == item_row_count) {
    const bool one_number = flag(w, flag_distinct_operand);
    if (mode == eval_mode::describe) {
      if (!flag(w, flag_later_operand)) emit(c, op::szv, {at, counter_digits});
      if (one_number) emit(c, op::siv, {at, counter_digits});
    }
    if (counting && !one_number) emit(c, op::siv, {at, counter_digits});
    return;
  }
  if (mode == eval_mode::describe) {
    const std::int32_t counter = qbsbal(&c, row_counter_bytes());
    set_word(c, item, item_row_offset, counter);
    emit(c, op::szv, {counter, counter_digits});
    qbemt3(&c, op::snv, fill_ended_flag(counter), qqnwdt(one_digit));
    // The read by row number keys the result table on this column and counts by this counter;
    // every OPEN fills the table afresh.
    w.gen.row_counter = counter;
    w.gen.row_number_slot = get_word(c, item, item_expression);
    return;
  }
  if (mode == eval_mode::row || mode == eval_mode::after_rows) {
    const std::int32_t counter = get_word(c, item, item_row_offset);
    emit(c, op::siv, {counter, counter_digits});
    qbemt5(&c, op::mvn, at, counter_digits, counter, counter_digits);
  }
}

// --- Select lists ---------------------------------------------------------------------------------

// Rows of a DISTINCT query that arrive in key order: a row equal to the one before is skipped.
void distinct_rows(CompileContext& c, std::int32_t list) {
  WorkArea& w = work_area(c);
  std::int32_t collation = 0;
  std::int32_t compare_class = 1;
  std::int32_t current = -1;
  std::int32_t previous = -1;
  std::int32_t width = 0;
  std::int32_t length = 0;
  for (const std::int32_t item : list_elements(c, list)) {
    const std::int32_t e = get_word(c, item, item_expression);
    if (e == 0) continue;
    if (get_word(c, e, expr::collation) != 0) {
      if (collation != 0) internal_error(c, "QBE: qbtrav CLS", err::temporary_index);
      collation = get_word(c, e, expr::collation);
    }
    if (get_word(c, e, expr::type_class) == type_code::nchar) compare_class = 3;
    const std::int32_t at = get_word(c, e, current_row_slot);
    const std::int32_t before = get_word(c, e, previous_row_slot);
    if (current == -1 || at < current) current = at;
    if (previous == -1 || before < previous) previous = before;
    const TypeInfo t = type_info(c, e);
    width += t.width();
    length = t.length;
  }
  const std::int32_t row_flag = w.q(query_word::single_row_flag);
  const std::int32_t tvt_words = 4;
  const std::int32_t szv_words = 3;
  const std::int32_t jmp_words = 2;
  emit(c, op::tvt, {2, row_flag, tvt_words + szv_words + jmp_words});
  emit(c, op::szv, {row_flag, one_digit});
  // The first row skips the comparison and the key reset: the jump lands on the MVB.
  const std::int32_t compare = collation == 0 ? op::sbf : op::sxf;
  constexpr std::int32_t rsk_words = 2;
  emit(c, op::jmp, {jmp_words + exec::instruction_info(compare).length + rsk_words});
  if (collation == 0) {
    emit_to(c, compare, {6, current, previous, width, 0, w.s(scan_word::key_save)}, w.s(scan_word::key_skip));
  } else {
    emit_to(c, compare, {6, current, length, previous, length, compare_class, collation, 0, w.s(scan_word::key_save)},
            w.s(scan_word::key_skip));
  }
  emit(c, op::rsk, {w.s(scan_word::key_save)});
  emit(c, op::mvb, {current, previous, width});
}

// The rows of a query of class 4 or 7 without a result table, whose items were just moved
// into the output columns.
void row_output(CompileContext& c) {
  WorkArea& w = work_area(c);
  if (flag(w, flag_empty_from)) bind_label_here(c, w.condition.true_label);
  if (!flag(w, flag_items_noted)) return;
  qbprop(&c, w.q(query_word::select_list));
  if (w.q(query_word::set_functions) == 0) {
    deliver_row(c);
    bind_label_here(c, end_label(c));
  } else {
    emit(c, op::exi, {2});
  }
  set_flag(w, flag_items_noted, false);
}

}  // namespace queries_impl

void select_statement(CompileContext& c, std::int32_t root, std::int32_t sub, std::int32_t node) {
  namespace qi = queries_impl;
  namespace qw = query_word;
  WorkArea& w = work_area(c);
  const std::int32_t order_by = get_word(c, node, stmt::cursor_spec::order_by);
  if (sub == 0) {
    // A set operation is read through the result table that the optimizer makes for it, by a
    // query specification on top. Until the optimizer makes one, the statement is a complete
    // program that delivers no row.
    if (get_word(c, get_word(c, node, stmt::cursor_spec::query), stmt::kind) == stmt::kind_code::query_expression) {
      begin(&c, root);
      program_exits(c, 1, 0);
      return;
    }
    traversal_push(c, action::statement, final_visit, node);
    w.q(qw::query_class) = qi::class_outermost;
    w.q(query_word::nesting) = 1;
    w.s(scan_word::nesting) = 1;
    w.s(scan_word::query_nesting) = 1;
    if (order_by != 0) w.q(qw::result_mode) = qi::result_cursor;
    if (qi::scroll_program(c, node)) w.q(qw::result_mode) = qi::result_scroll;
    traversal_push(c, action::statement, 0, get_word(c, node, stmt::cursor_spec::query));
    return;
  }
  if (sub != final_visit) internal_error(c, "QBE: qbtrav SEL", err::switch_case);
  const std::int32_t list = w.q(qw::select_list);
  const std::int32_t query = get_word(c, node, stmt::cursor_spec::query);
  const std::int32_t chained = get_word(c, query, qi::spec_chained);
  if (qi::flag(w, qi::flag_empty_from) && chained != 0 &&
      get_word(c, chained, stmt::kind) == stmt::kind_code::query_expression) {
    // The set operation's query blocks delivered every row into the output columns; the
    // outer query reading nothing adds none.
    bind_label_here(c, end_label(c));
    program_exits(c, 1, 0);
    return;
  }
  if (w.q(qw::result_mode) == qi::result_scroll) {
    qi::scroll_ending(c, list);
    return;
  }
  if (w.q(qw::result_mode) == qi::result_cursor && qi::sorted_exit(c, order_by)) {
    qbprop(&c, list);
    emit(c, op::exi, {2});
    emit_to(c, op::jmp, {0}, w.q(qw::loop_start));
    bind_label_here(c, w.q(qw::exit_label) != 0 ? w.q(qw::exit_label) : end_label(c));
    program_exits(c, 1, 0);
    return;
  }
  qbprop(&c, list);
  if (w.q(qw::set_functions) == 0 && (w.q(qw::loop_start) != 0 || qi::flag(w, qi::flag_empty_from))) {
    qi::deliver_row(c);
    bind_label_here(c, end_label(c));
    program_exits(c, 1, 0);
    return;
  }
  // One row at most: delivered by END 0; without it (no key found, the condition false) END 1.
  emit(c, op::end, {0});
  const std::int32_t none = w.q(qw::set_functions) != 0 ? w.q(qw::exit_label) : end_label(c);
  if (none != 0) bind_label_here(c, none);
  program_exits(c, 1, 0);
}

void query_specification(CompileContext& c, std::int32_t root, std::int32_t sub, std::int32_t node) {
  namespace qi = queries_impl;
  namespace qw = query_word;
  namespace qs = stmt::query_spec;
  namespace em = eval_mode;
  WorkArea& w = work_area(c);
  const std::int32_t list = get_word(c, node, qs::select_list);
  const std::int32_t from = get_word(c, node, qs::from);
  const std::int32_t having = get_word(c, node, qi::spec_having);
  const std::int32_t descriptor = get_word(c, node, qi::spec_result_table);
  const std::int32_t chained = get_word(c, node, qi::spec_chained);
  const bool chained_first =
      chained != 0 && (get_word(c, chained, stmt::kind) == stmt::kind_code::query_expression ||
                       get_word(c, chained, qi::spec_constant) == 0);
  const bool distinct = get_word(c, node, qs::quantifier) == 1;
  switch (sub) {
    case 0: {
      w.q(qw::mode) = em::describe;
      w.q(qw::set_functions) = get_word(c, node, qi::spec_set_functions);
      w.q(qw::select_list) = list;
      w.q(qw::distinct_function) = get_word(c, node, qi::spec_distinct_function);
      qi::set_flag(w, qi::flag_empty_from, from == 0);
      qi::set_flag(w, qi::flag_distinct_operand, distinct && w.q(qw::query_class) == qi::class_set_operand);
      qi::set_flag(w, qi::flag_distinct_rows,
                   distinct && descriptor == 0 && w.q(qw::query_class) == qi::class_outermost);
      if (having == 0 && w.q(qw::query_class) == qi::class_existence) {
        w.q(qw::end_label) = w.q(qw::set_functions) == 0 ? w.q(qw::exit_label) : qbglno(&c);
      }
      bool key_only = true;
      for (const std::int32_t e : list_elements(c, from)) key_only = key_only && qbtguf(&c, e) == 1;
      w.q(qw::key_only) = key_only ? 1 : 0;
      if (w.q(qw::query_class) != qi::class_outermost && descriptor != 0) {
        const std::int32_t table = get_word(c, descriptor, qi::result_reference);
        w.q(qw::result_table) = table;
        if (get_word(c, descriptor, qi::result_mode_word) == qi::result_insert) w.gen.fill_table = table;
        // A scrollable cursor's table is emptied too: a cursor opened again numbers its rows
        // from 1 again, which would meet the rows of the run before.
        if (w.q(qw::query_class) != qi::class_set_operand) {
          emit(c, op::drp, {qi::tda_of(c, table)});
        }
      }
      if (w.q(qw::query_class) != qi::class_outermost) {
        for (const std::int32_t f : list_elements(c, w.q(qw::set_functions))) {
          const std::int32_t temporary = get_word(c, f, qi::function_temporary);
          if (temporary != 0) emit(c, op::drp, {qi::tda_of(c, get_word(c, temporary, 0))});
        }
      }
      const std::int32_t group_by = get_word(c, node, qs::group_by);
      if (group_by != 0) {
        w.q(qw::result_mode) = qi::result_grouped;
        w.q(qw::group_by) = group_by;
        const std::int32_t first = get_word(c, group_by, ws::cell_element);
        // An error of a grouping instruction reports table context read at its group-buffer
        // word as if it named a TDA: the data area must reach that far behind the word.
        constexpr std::int32_t group_context_words = std::max(exec::tda::lid, exec::tda::handle_second) + 1;
        qbsbal(&c, 4 * group_context_words);
        emit(c, op::agb,
             {qi::tda_of(c, w.q(qw::result_table)), get_word(c, first, 12), get_word(c, node, qi::spec_group_flag) != 0 ? 2 : 1});
      }
      if (chained == 0) {
        traversal_push(c, action::statement, qi::step::tables, node);
      } else if (chained_first) {
        traversal_push(c, action::statement, qi::step::chained_first, node);
        std::int32_t q = chained;
        while (get_word(c, q, stmt::kind) == stmt::kind_code::query_expression) q = get_word(c, q, stmt::query_expression::left);
        const std::int32_t d = get_word(c, q, qi::spec_result_table);
        if (d != 0 && w.q(qw::result_mode) != qi::result_scroll && get_word(c, d, qi::result_mode_word) == qi::result_sort) {
          const std::int32_t t = get_word(c, d, qi::result_reference);
          if (get_word(c, t, sco_word::skip_condition) == 0 && get_word(c, t, 150) == 0 &&
              get_word(c, t, sco_word::unique_row) == 0 && get_word(c, t, sco_word::base_index) == -1) {
            set_word(c, t, sco_word::base_index, -2);
            set_word(c, d, qi::result_mode_word, qi::result_merge);
          }
        }
      } else {
        traversal_push(c, action::statement, qi::step::tables, node);
        traversal_push(c, action::subquery, 0, node);
      }
      if (w.q(qw::query_class) == qi::class_outermost) {
        w.q(qw::result_table) = 0;
        w.q(qw::output_count) = 0;
        set_descriptor_word(c, exec::section_descriptor::output_size, 0);
        traversal_push(c, action::statement, qi::step::program_start, node);
      }
      if (w.q(qw::query_class) != qi::class_existence && list != 0) traversal_push(c, action::select_list, 0, list);
      return;
    }
    case qi::step::program_start: {
      GeneratorWords& g = w.gen;
      begin(&c, root);
      qbemsu(&c);
      statement_values(c, root);
      if (distinct && w.q(qw::result_table) == 0) {
        w.q(qw::single_row_flag) = qbsbal(&c, qqnwdt(qi::one_digit));
        qbemt3(&c, op::snv, w.q(qw::single_row_flag), qqnwdt(qi::one_digit));
      }
      std::int32_t count = 0;
      if (g.dynamic_list != 0) qqxlps(&c, action::expression, 0, g.dynamic_list, &count);
      return;
    }
    case qi::step::chained_first: {
      traversal_push(c, action::statement, qi::step::tables, node);
      const std::int32_t mode = w.q(qw::result_mode);
      qi::open_nested(c, chained, qi::class_feeding);
      // open_nested pushed the query; its record starts with the mode it feeds. The groups of
      // the query it feeds are formed as that query reads the rows: a query run first groups
      // only by its own GROUP BY.
      w.q(qw::end_label) = qbglno(&c);
      w.q(qw::result_mode) = mode == 6 || mode == 7       ? qi::result_merged
                             : mode == qi::result_scroll  ? 8
                             : mode == qi::result_grouped ? 0
                                                          : mode;
      return;
    }
    case qi::step::tables: {
      if (having != 0) {
        traversal_push(c, action::statement, qi::step::having, node);
      } else {
        if (from == 0 && list != 0) traversal_push(c, action::select_list, qi::step::row_output, list);
        traversal_push(c, action::statement, final_visit, node);
      }
      if (w.q(qw::query_class) == qi::class_outermost && distinct && w.q(qw::result_table) == 0) {
        w.q(qw::count_only) = 1;
        traversal_push(c, action::select_list, qi::step::distinct_rows, list);
      } else {
        const ListElements items = list_elements(c, list);
        if (items.size() == 1 && get_word(c, items[0], select_item::kind) == select_item::kind_code::value) {
          const std::int32_t e = get_word(c, items[0], qi::item_expression);
          const std::int32_t k = get_word(c, e, expr::kind);
          if (k >= expr::kind_code::count && k <= expr::kind_code::sum &&
                            get_word(c, e, expr::set_function::quantifier) == expr::set_function::quantifier_distinct &&
              get_word(c, e, qi::function_temporary) == 0) {
            w.q(qw::count_only) = 1;
            set_word(c, e, qi::function_count_only, 1);
          }
        }
      }
      if (chained_first) {
        qi::close_nested(c);
        const bool grouped_chain = get_word(c, chained, stmt::kind) == stmt::kind_code::query_spec &&
                                   get_word(c, chained, qs::group_by) != 0;
        const std::int32_t m = w.q(qw::result_mode);
        // A query reading the groups of the query it ran first is a grouped reader: the set
        // functions and columns that the groups' rows carry stand for their columns there. A
        // grouped query over the plain rows of one (a view read as a table) groups them itself.
        if (grouped_chain && (m == qi::result_grouped || m == 0)) w.q(qw::result_mode) = 2;
        if (m == qi::result_merged) w.q(qw::result_mode) = 3;
        if (m == 8) w.q(qw::result_mode) = 4;
        // The groups keep their accumulators and row counters in the rows they write, and a
        // group met again further on goes on accumulating into its row: the set functions
        // are finished only here, on each row as it is read back, before anything reads it.
        if (grouped_chain) w.q(qw::kept_functions) = get_word(c, chained, qi::spec_set_functions);
      }
      if (from != 0) {
        const std::int32_t first = get_word(c, from, ws::cell_element);
        const std::int32_t sco = get_word(c, first, table_expr::table_reference);
        // A temporary table has no id of its own: a query reading one is known by the table's
        // node, which the substitutes of the set functions and columns its rows carry name.
        const std::int32_t id = sco != 0 ? get_word(c, sco, sco_word::base_index) : 0;
        w.q(qw::first_table_id) = get_word(c, first, table_expr::form) != 0 || sco == 0 ? 0
                                  : id < 0                                              ? sco
                                                                                        : id;
        traversal_push(c, action::from_list, 0, from);
      }
      return;
    }
    case qi::step::having: {
      if (w.q(qw::exit_label) == 0) w.q(qw::exit_label) = qbglno(&c);
      w.q(qw::mode) = em::branch;
      save_condition(c);
      // Without set functions the condition is part of each row: a row that fails it is
      // followed by the next one.
      std::int32_t fails = w.q(qw::exit_label);
      if (w.q(qw::set_functions) == 0 && from != 0) {
        if (w.q(qw::loop_start) != 0) {
          fails = qbglno(&c);
          qbptla(&c, fails, w.q(qw::loop_start));
        } else {
          fails = end_label(c);
        }
      }
      w.condition = {0, qbglno(&c), fails};
      traversal_push(c, action::statement, final_visit, node);
      if (from == 0 && list != 0) traversal_push(c, action::select_list, qi::step::row_output, list);
      push_expression(c, 0, having);
      return;
    }
    case final_visit:
      break;
    default:
      internal_error(c, "QBE: qbtrav STM", err::switch_case);
  }
  if (having != 0) {
    if (from != 0) bind_label_here(c, w.condition.true_label);
    restore_condition(c);
  }
  const std::int32_t query_class = w.q(qw::query_class);
  const bool functions = w.q(qw::set_functions) != 0;
  const std::int32_t mode = descriptor != 0 ? get_word(c, descriptor, qi::result_mode_word) : 0;
  const std::int32_t table = w.q(qw::result_table);
  if (query_class == qi::class_feeding && (mode == qi::result_sort || mode == qi::result_merge)) {
    const bool group_flag = get_word(c, node, qi::spec_group_flag) != 0;
    if (!group_flag) {
      emit(c, op::loa, {qi::tda_of(c, table)});
      if (w.q(qw::loop_start) != 0 && !functions) emit_to(c, op::jmp, {0}, w.q(qw::loop_start));
    }
    if (!functions && !group_flag) bind_label_here(c, end_label(c));
    emit(c, (mode == qi::result_sort ? op::srt : op::mrg), {qi::tda_of(c, table)});
    if (!functions && group_flag) bind_label_here(c, end_label(c), 2);
  } else if (query_class == qi::class_feeding && mode == qi::result_insert) {
    // The rows of a scrollable cursor, each under its row number: the query stops filling the
    // table once it holds the row asked for (or, with no loop, leaves that to the row-number
    // exit). A row number met twice would be a fault of the program.
    GeneratorWords& g = w.gen;
    if (g.duplicate_row_label == 0) g.duplicate_row_label = qbglno(&c);
    emit(c, op::ins, {qi::tda_of(c, table), 0}, g.duplicate_row_label);
    const std::int32_t wanted = 3;  // go on while the row number asked for is above the count, or NULL
    if (w.q(qw::loop_start) != 0) {
      emit_to(c, op::cnf,
              {wanted, g.row_number_parameter, qi::counter_digits, g.row_counter, qi::counter_digits, 0},
              w.q(qw::loop_start));
    } else {
      if (g.row_number_exit_label == 0) g.row_number_exit_label = qbglno(&c);
      emit(c, op::cnf,
           {wanted, g.row_number_parameter, qi::counter_digits, g.row_counter, qi::counter_digits, 0},
           g.row_number_exit_label);
    }
    g.fill_loop = w.q(qw::loop_start);
    bind_label_here(c, end_label(c));
  } else if (query_class == qi::class_single_value && !functions) {
    bind_label_here(c, end_label(c));
  } else if (query_class == qi::class_set_operand) {
    if (table != 0) {
      emit(c, op::loa, {qi::tda_of(c, table)});
      if (w.q(qw::loop_start) != 0 && !functions) emit_to(c, op::jmp, {0}, w.q(qw::loop_start));
    }
    if (!functions && !(from == 0 && list == 0)) bind_label_here(c, end_label(c));
    if (having != 0) bind_label_here(c, w.q(qw::exit_label));
  }
}


void set_operation(CompileContext& c, std::int32_t sub, std::int32_t node) {
  namespace qi = queries_impl;
  namespace qe = stmt::query_expression;
  WorkArea& w = work_area(c);
  switch (sub) {
    case 0: {
      for (const std::int32_t operand : {get_word(c, node, qe::left), get_word(c, node, qe::right)}) {
        if (get_word(c, operand, stmt::kind) == stmt::kind_code::query_expression) set_word(c, operand, qe::enclosing, node);
      }
      traversal_push(c, action::statement, qi::step::second_operand, node);
      const bool later = qi::flag(w, qi::flag_later_operand);
      qi::open_nested(c, get_word(c, node, qe::left), qi::class_set_operand);
      qi::set_flag(work_area(c), qi::flag_later_operand, later);
      return;
    }
    case qi::step::second_operand:
      qi::close_nested(c);
      traversal_push(c, action::statement, final_visit, node);
      qi::open_nested(c, get_word(c, node, qe::right), qi::class_set_operand);
      qi::set_flag(work_area(c), qi::flag_later_operand, true);
      return;
    case final_visit:
      break;
    default:
      internal_error(c, "QBE: qbtrav EXP", err::switch_case);
  }
  std::int32_t first = get_word(c, node, qe::left);
  while (get_word(c, first, stmt::kind) == stmt::kind_code::query_expression) first = get_word(c, first, qe::left);
  const std::int32_t descriptor = get_word(c, first, qi::spec_result_table);
  const std::int32_t parent = get_word(c, node, qe::enclosing);
  const bool nested = parent != 0 && get_word(c, parent, stmt::kind) == stmt::kind_code::query_expression;
  const bool step = descriptor != 0 && (!nested || (get_word(c, node, qe::all) == 0 && get_word(c, parent, qe::all) == 1));
  if (step) {
    const std::int32_t tda = qi::tda_of(c, get_word(c, descriptor, qi::result_reference));
    emit(c, (get_word(c, descriptor, qi::result_mode_word) == qi::result_merge ? op::mrg : op::srt), {tda});
  }
  qi::close_nested(c);
  (void)w;
}

void select_list(CompileContext& c, std::int32_t sub, std::int32_t list) {
  namespace qi = queries_impl;
  namespace qw = query_word;
  WorkArea& w = work_area(c);
  switch (sub) {
    case 0: {
      if (w.q(qw::mode) == eval_mode::describe && w.q(qw::query_class) == qi::class_outermost) {
        traversal_push(c, action::select_list, final_visit, list);
      }
      if (!qi::flag(w, qi::flag_empty_from)) traversal_push(c, action::select_list, qi::step::row_output, list);
      const ListElements items = list_elements(c, list);
      for (auto it = items.rbegin(); it != items.rend(); ++it) traversal_push(c, action::select_item, 0, *it);
      return;
    }
    case final_visit: {
      const std::int32_t end = qbseal(&c, 4);
      set_block_word(c, end, -1);
      return;
    }
    case qi::step::distinct_rows:
      qi::distinct_rows(c, list);
      return;
    case qi::step::row_output:
      qi::row_output(c);
      return;
    default:
      internal_error(c, "QBE: qbtrav LST", err::switch_case);
  }
}

void select_item(CompileContext& c, std::int32_t sub, std::int32_t item) {
  namespace qi = queries_impl;
  namespace qw = query_word;
  WorkArea& w = work_area(c);
  const std::int32_t kind = get_word(c, item, select_item::kind);
  if (kind == qi::item_row_count || kind == qi::item_row_number) {
    qi::row_column(c, kind, item);
    return;
  }
  if (kind != select_item::kind_code::value) return;
  const std::int32_t e = get_word(c, item, qi::item_expression);
  if (sub == 0) {
    traversal_push(c, action::select_item, final_visit, item);
    if (w.q(qw::query_class) == qi::class_feeding) {
      w.gen.target_row = {get_word(c, item, qi::item_row_offset), get_word(c, item, qi::item_row_slot),
                          qi::row_place_length(c, item, qi::type_info(c, e))};
      w.gen.target_row_item = e;
    }
    push_expression(c, 0, e);
    return;
  }
  if (sub != final_visit) internal_error(c, "QBE: qbtrav ITM", err::switch_case);
  const std::int32_t query_class = w.q(qw::query_class);
  const std::int32_t mode = w.q(qw::mode);
  if (query_class == qi::class_outermost && mode == eval_mode::describe) {
    qi::output_column(c, item, e);
  } else if ((query_class == qi::class_feeding || query_class == qi::class_set_operand) &&
             (mode == eval_mode::row || mode == eval_mode::grouped_items || mode == eval_mode::after_rows ||
              mode == eval_mode::group_keys)) {
    qi::result_column(c, item, e);
  } else if (query_class == qi::class_single_value) {
    qi::single_value(c, e);
  }
}

void kept_subquery(CompileContext& c, std::int32_t sub, std::int32_t node) {
  namespace qi = queries_impl;
  namespace qw = query_word;
  const std::int32_t kind = get_word(c, node, stmt::kind);
  const std::int32_t subquery =
      kind == stmt::kind_code::query_spec ? get_word(c, node, qi::spec_chained) : get_word(c, node, stmt::change::first_query);
  const bool single = get_word(c, subquery, qi::spec_constant) == 1;
  if (sub == 0) {
    traversal_push(c, action::subquery, final_visit, node);
    const std::int32_t result_mode = work_area(c).q(qw::result_mode);
    qbspsh(&c);
    qbqpsh(&c);
    WorkArea& w = work_area(c);
    // The subquery is computed once, before the rows of the query that keeps its value:
    // that query's grouping is not the subquery's.
    w.q(qw::result_mode) = result_mode == qi::result_grouped ? 0 : result_mode;
    if (single) {
      w.q(qw::query_class) = qi::class_single_value;
      w.q(qw::end_label) = qbglno(&c);
    } else {
      set_word(c, subquery, qi::spec_evaluated, 1);
      const std::int32_t at = qbsbal(&c, qqnwdt(qi::one_digit));
      set_word(c, subquery, qi::spec_kept_value, at);
      qbemt3(&c, op::snv, at, qqnwdt(qi::one_digit));
      w.q(qw::query_class) = qi::class_existence;
      w.q(qw::exit_label) = qbglno(&c);
    }
    w.s(scan_word::nesting) = 1;
    w.s(scan_word::query_nesting) = w.q(query_word::nesting);
    traversal_push(c, action::statement, 0, subquery);
    return;
  }
  if (sub != final_visit) internal_error(c, "QBE: qbtrav DAO", err::switch_case);
  WorkArea& w = work_area(c);
  if (get_word(c, subquery, qi::spec_constant) == 2) {
    emit(c, op::szv, {get_word(c, subquery, qi::spec_kept_value), qi::one_digit});
    bind_label_here(c, w.q(qw::exit_label));
  } else {
    for (std::int32_t k = 0; k < 3; ++k) set_word(c, subquery, qi::spec_kept_value + k, w.q(qw::single_value + k));
  }
  qi::close_nested(c);
}

}  // namespace tavik::compiler::codegen
