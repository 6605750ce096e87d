// Rows of temporary tables and the query rewrites through them (rewrites.h).
#include "compiler/optgen/optimizer/rewrites.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/node_builder.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/blocks.h"
#include "compiler/optgen/optimizer/solutions.h"
#include "compiler/optgen/optimizer/work_area.h"

namespace {

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace rw_ex = tavik::compiler::expr;
namespace rw_si = tavik::compiler::select_item;
namespace rw_tr = tavik::compiler::table_ref;
namespace rw_st = tavik::compiler::stmt;
namespace rw_ct = tavik::compiler::ctype;
namespace rw_ws = tavik::compiler::ws;
namespace rw_oi = tavik::compiler::order_item;

// Items the engine fills: a sequence number, a set function's count, a row number; each a
// 10-digit decimal.
constexpr std::int32_t rw_sequence_item = 3;
constexpr std::int32_t rw_engine_item_last = 5;
constexpr std::int32_t rw_engine_digits = 10;
// How the sequence item is described as a key column.
constexpr std::int32_t rw_sequence_type = rw_ct::integer;

// A temporary table's preset description and storage words.
constexpr std::int32_t rw_temporary_lid = 4;
constexpr std::int32_t rw_temporary_page = 2048;
// The statement type whose temporary rows carry a read-set slot, and the slot's size.
constexpr std::int32_t rw_read_set_statement = 58;
constexpr std::int32_t rw_read_set_bytes = 8;
// A column reference into a temporary table is typed and has its statistics record.
constexpr std::int32_t rw_column_typed = 5;
// The result-table descriptor's mode of ordinary rows.
constexpr std::int32_t rw_mode_rows = 1;
constexpr std::int32_t rw_mode_grouping = 0;
constexpr std::int32_t rw_mode_scroll = 2;  // rows numbered from 1, read by their number
constexpr std::int32_t rw_row_number_item = 5;
constexpr std::int32_t rw_no_quantifier = 2;
// A set function's count of rows, kept in the grouping row behind its value.
constexpr std::int32_t rw_count_item = 4;
constexpr std::int32_t rw_function_counter = 30;
constexpr std::int32_t rw_counter_in_row = -2;
// Where an expression of the grouped query finds its value in the grouping row.
constexpr std::int32_t rw_function_substitute = 25;
constexpr std::int32_t rw_column_substitute = 30;

constexpr std::int32_t rw_multiple_offset = -19221;
constexpr std::int32_t rw_collation_on_other_type = -12636;
constexpr std::int32_t rw_temporary_row_too_long = -11114;
constexpr std::int32_t rw_largest_temporary_row = 2;  // the kernel parameter's number

std::int32_t rw_type(CompileContext& c, std::int32_t expression) { return get_word(c, expression, rw_ex::data_type); }
std::int32_t rw_code(CompileContext& c, std::int32_t expression) {
  return get_word(c, rw_type(c, expression), tavik::compiler::data_type::code);
}
std::int32_t rw_length(CompileContext& c, std::int32_t expression) {
  return get_word(c, rw_type(c, expression), tavik::compiler::data_type::length);
}
std::int32_t rw_scale(CompileContext& c, std::int32_t expression) {
  return get_word(c, rw_type(c, expression), tavik::compiler::data_type::scale);
}
bool rw_large_object(std::int32_t code) { return code >= rw_ct::blob && code <= rw_ct::nclob; }
bool rw_character(std::int32_t code) {
  return code == rw_ct::character || code == rw_ct::varchar || code == rw_ct::binary || code == rw_ct::varbinary ||
         code == rw_ct::nchar || code == rw_ct::nvarchar;
}
bool rw_collatable(std::int32_t code) {
  return code == rw_ct::character || code == rw_ct::varchar || code == rw_ct::nchar || code == rw_ct::nvarchar;
}

// The elements of a workspace list. Nothing here lives on the heap: node allocation may
// leave through the phase trap (a full workspace restarts the compile).
class RwElements {
 public:
  struct Cell {
    CompileContext* c;
    std::int32_t cell;
    std::int32_t operator*() const { return get_word(*c, cell, rw_ws::cell_element); }
    Cell& operator++() {
      cell = get_word(*c, cell, rw_ws::cell_next);
      return *this;
    }
    bool operator!=(const Cell& other) const { return cell != other.cell; }
  };
  RwElements(CompileContext& c, std::int32_t list) : c_(&c), list_(list) {}
  Cell begin() const { return {c_, list_}; }
  Cell end() const { return {c_, 0}; }

 private:
  CompileContext* c_;
  std::int32_t list_;
};
RwElements rw_elements(CompileContext& c, std::int32_t list) { return {c, list}; }

// A list built in the workspace, in the order of its additions.
struct RwList {
  CompileContext* c;
  std::int32_t head = 0;
  std::int32_t tail = 0;
  std::int32_t count = 0;
  void add(std::int32_t element) {
    const std::int32_t cell = qqclst(c, 0, element);
    if (head == 0) {
      head = cell;
    } else {
      set_word(*c, tail, rw_ws::cell_next, cell);
    }
    tail = cell;
    ++count;
  }
  bool contains(std::int32_t element) const {
    for (const std::int32_t e : rw_elements(*c, head)) {
      if (e == element) return true;
    }
    return false;
  }
};

// Element n (from 1) of a list, 0 past its end.
std::int32_t rw_element_at(CompileContext& c, std::int32_t list, std::int32_t n) {
  std::int32_t element = 0;
  std::int32_t next = 0;
  if (n >= 1) qqglea(&c, list, n, &element, &next);
  return element;
}

// The items of the select list that the statement's ORDER BY list names, in its order, each
// once.
std::int32_t rw_ordered_items(CompileContext& c, std::int32_t order_by, std::int32_t select_list) {
  RwList out{&c};
  for (const std::int32_t o : rw_elements(c, order_by)) {
    const std::int32_t item = rw_element_at(c, select_list, get_word(c, o, rw_oi::select_position));
    if (item != 0 && !out.contains(item)) out.add(item);
  }
  return out.head;
}

// Whether rows of the set operation must meet their duplicates: it or a set operation below
// it is a UNION without ALL, or one of its query blocks is DISTINCT.
bool rw_duplicates_meet(CompileContext& c, std::int32_t node) {
  namespace st = tavik::compiler::stmt;
  if (node == 0) return false;
  if (get_word(c, node, st::kind) != st::kind_code::query_expression) {
    return get_word(c, node, st::query_spec::quantifier) == 1;
  }
  return get_word(c, node, st::query_expression::all) != 1 ||
         rw_duplicates_meet(c, get_word(c, node, st::query_expression::left)) ||
         rw_duplicates_meet(c, get_word(c, node, st::query_expression::right));
}

[[noreturn]] void rw_laid_out_twice(CompileContext& c) {
  tavik::compiler::internal_error(c, "QOP: qoarof", rw_multiple_offset);
}

// A row longer than the kernel takes for a temporary table is refused here, with the
// statement, rather than when the program first writes such a row.
void rw_check_row_length(CompileContext& c, std::int32_t row_length) {
  const std::int32_t limit = tavik::compiler::dictionary_readers().ddipv1_c(rw_largest_temporary_row);
  if (row_length <= limit) return;
  tavik::compiler::ParameterList items;
  items.add('N', std::to_string(row_length));
  items.add('N', std::to_string(limit));
  tavik::compiler::report(c, nullptr, "QOP", rw_temporary_row_too_long, 3, items.view());
}

}  // namespace

namespace tavik::compiler::optimizer {

RowLayout lay_out_row(CompileContext& c, std::int32_t select_list, std::int32_t key_items,
                      bool lengths_at_end, bool length_limit, bool temporary) {
  RowLayout out;
  std::int32_t offset = 0;
  std::int32_t count = 0;
  // The bytes at the end of the item laid out last that lie outside the key.
  std::int32_t outside_key = 0;
  for (const std::int32_t item : rw_elements(c, select_list)) {
    const std::int32_t kind = get_word(c, item, rw_si::kind);
    if (kind == rw_si::kind_code::value) {
      if (get_word(c, item, rw_si::analysis_6) != -1) rw_laid_out_twice(c);
      set_word(c, item, rw_si::analysis_6, offset);
      const std::int32_t e = get_word(c, item, rw_si::word_2);
      const std::int32_t code = rw_code(c, e);
      const std::int32_t function = get_word(c, e, rw_ex::kind);
      std::int32_t length = qotsiz(&c, e);
      std::int32_t width = qoiwdt(&c, e);
      if (length_limit && rw_character(code) && function != rw_ex::kind_code::max &&
          function != rw_ex::kind_code::min) {
        const std::int32_t declared = rw_length(c, e);
        length = c.option6 >= 1 && c.option6 < declared ? c.option6 : declared;
        width = qqxwdt(code, length, rw_scale(c, e));
      }
      set_word(c, item, rw_si::analysis_8, length);
      offset += width;
      outside_key = 0;
      const bool varying_text = rw_ct::length_outside_key(code);
      if ((varying_text && !lengths_at_end) || rw_ct::length_in_key(code)) {
        set_word(c, item, rw_si::analysis_7, offset);
        const std::int32_t bytes = qqlwdt(length);
        if (varying_text) outside_key = bytes;
        offset += bytes;
      }
      ++count;
    } else if (kind >= rw_sequence_item && kind <= rw_engine_item_last) {
      set_word(c, item, rw_si::word_2, offset);
      offset += qqnwdt(rw_engine_digits);
      outside_key = 0;
      ++count;
    }
    if (count == key_items) out.key_length = offset - outside_key;
  }
  if (c.statement_type == rw_read_set_statement) {
    out.extra_offset = offset;
    offset += rw_read_set_bytes;
  }
  if (lengths_at_end) {
    std::int32_t reversed = 0;
    for (const std::int32_t item : rw_elements(c, select_list)) reversed = qqclst(&c, reversed, item);
    for (const std::int32_t item : rw_elements(c, reversed)) {
      if (get_word(c, item, rw_si::kind) != rw_si::kind_code::value) continue;
      const std::int32_t e = get_word(c, item, rw_si::word_2);
      const std::int32_t code = rw_code(c, e);
      if (code != rw_ct::varchar && code != rw_ct::nvarchar) continue;
      if (get_word(c, item, rw_si::analysis_7) != -1) rw_laid_out_twice(c);
      set_word(c, item, rw_si::analysis_7, offset);
      offset += qqlwdt(rw_length(c, e));
    }
  }
  out.row_length = offset;
  if (temporary) rw_check_row_length(c, out.row_length);
  return out;
}

}  // namespace tavik::compiler::optimizer

namespace opt = tavik::compiler::optimizer;

void qoarof(CompileContext* c, std::int32_t select_list, std::int32_t items, std::int32_t* key_length,
            std::int32_t* row_length, std::int32_t* extra_offset, std::int32_t lengths_at_end,
            std::int32_t length_limit) {
  const opt::RowLayout layout =
      opt::lay_out_row(*c, select_list, items, lengths_at_end != 0, length_limit != 0);
  *key_length = layout.key_length;
  *row_length = layout.row_length;
  *extra_offset = layout.extra_offset;
}

std::int32_t qotsiz(CompileContext* c, std::int32_t expression) {
  const std::int32_t code = rw_code(*c, expression);
  if (rw_large_object(code)) return qqxwdt(code, rw_length(*c, expression), rw_scale(*c, expression));
  return rw_length(*c, expression);
}

std::int32_t qoiwdt(CompileContext* c, std::int32_t expression) {
  constexpr std::int32_t widened_digits = 10;
  constexpr std::int32_t most_digits = 45;
  const std::int32_t code = rw_code(*c, expression);
  const std::int32_t length = rw_length(*c, expression);
  // An average over integers is summed with ten more digits than its declared precision,
  // and its row keeps that wider sum until the group is finished.
  if (get_word(*c, expression, rw_ex::kind) == rw_ex::kind_code::avg && code == rw_ct::integer) {
    return qqnwdt(std::min(length + widened_digits, most_digits));
  }
  return qqxwdt(code, length, rw_scale(*c, expression));
}

std::int32_t qoctso(CompileContext* c, std::int32_t columns, std::int32_t key_length, std::int32_t row_length,
                    std::int32_t scan_condition, std::int32_t extra_offset) {
  std::array<std::uint8_t, rw_tr::name_block_bytes> names{};
  std::array<std::int32_t, rw_tr::description_words> description{};
  description[rw_tr::lid - rw_tr::description] = rw_temporary_lid;
  description[rw_tr::cardinality - rw_tr::description] = -1;
  description[rw_tr::keylen - rw_tr::description] = key_length;
  description[rw_tr::primary_key_count - rw_tr::description] = columns;
  description[rw_tr::reclen - rw_tr::description] = row_length;
  description[rw_tr::with_check_option - rw_tr::description] = -1;
  const std::array<std::int32_t, rw_tr::storage_statistics_words> storage{rw_temporary_page, rw_temporary_page, -1};
  const std::int32_t node =
      qqcsco(c, names.data(), 0, -1, description.data(), 0, -1, storage.data(), extra_offset);
  set_word(*c, node, opt::plan::scan, scan_condition);
  return node;
}

std::int32_t qocrnq(CompileContext* c) {
  return tavik::compiler::build_statement(*c, rw_st::kind_code::query_spec, nullptr,
                                          {{rw_st::query_spec::quantifier, rw_no_quantifier}});
}

std::int32_t qocsil(CompileContext* c, std::int32_t select_list, std::int32_t mode, std::int32_t table) {
  namespace col = rw_ex::column;
  namespace dt = tavik::compiler::data_type;
  RwList made{c};
  std::int32_t number = 0;
  for (const std::int32_t item : rw_elements(*c, select_list)) {
    ++number;
    if (get_word(*c, item, rw_si::kind) != rw_si::kind_code::value) continue;
    const std::int32_t e = get_word(*c, item, rw_si::word_2);
    const std::int32_t type = rw_type(*c, e);
    const std::int32_t column = tavik::compiler::build_expression(
        *c, nullptr, rw_ex::kind_code::column,
        {{rw_ex::eval_class, rw_column_typed},
         {rw_ex::type_class, get_word(*c, e, rw_ex::type_class)},
         {rw_ex::nullable, get_word(*c, e, rw_ex::nullable)},
         {rw_ex::coercibility, get_word(*c, e, rw_ex::coercibility)},
         {rw_ex::collation, get_word(*c, e, rw_ex::collation)},
         {col::table_reference, table},
         {col::record_offset, get_word(*c, item, rw_si::analysis_6)},
         {col::length_offset, get_word(*c, item, rw_si::analysis_7)},
         {col::ordinal, number},
         {col::table_id, -1}});
    set_word(*c, column, rw_ex::data_type,
             qqctyp(c, get_word(*c, type, dt::code), get_word(*c, type, dt::length), get_word(*c, type, dt::scale),
                    get_word(*c, type, dt::subcode)));
    set_word(*c, column, col::statistics, qqcmsc(c, -1, -1, -1, -1.0, -1.0));
    if (get_word(*c, e, rw_ex::kind) == rw_ex::kind_code::column) {
      set_word(*c, column, col::table_id, get_word(*c, e, col::table_id));
      set_word(*c, column, col::ordinal, get_word(*c, e, col::ordinal));
      set_word(*c, column, col::updatable, get_word(*c, e, col::updatable));
    }
    made.add(tavik::compiler::build_node(*c, rw_si::size_words,
                                               {{rw_si::kind, rw_si::kind_code::value},
                                                {rw_si::word_2, column},
                                                {rw_si::alias, get_word(*c, item, rw_si::alias)},
                                                {rw_si::alias_written, get_word(*c, item, rw_si::alias_written)},
                                                {rw_si::analysis_6, -1},
                                                {rw_si::analysis_7, -1},
                                                {rw_si::holder, get_word(*c, item, rw_si::holder)}}));
  }
  if (mode != rw_mode_rows) made.add(qqcsel(c, rw_sequence_item, 0, 0, 0, 0, 0));
  return made.head;
}

void qoosel(CompileContext* c, std::int32_t select_list, std::int32_t quantifier, std::int32_t* rows,
            std::int32_t* key_count, std::int32_t* columns) {
  constexpr std::int32_t all_rows = 0;
  constexpr std::int32_t distinct = 1;
  constexpr std::int32_t collation_asked = 3;
  const opt::WorkArea& w = opt::work_area(*c);
  RwList row{c};
  RwList descriptions{c};
  const auto describe = [&](std::int32_t code, std::int32_t length, std::int32_t collation, std::int32_t direction) {
    descriptions.add(qqccll(c, code, length, collation, direction, descriptions.count + 1));
  };
  const std::int32_t order_by = get_word(*c, w.header.select_statement, rw_st::cursor_spec::order_by);
  for (const std::int32_t o : rw_elements(*c, order_by)) {
    const std::int32_t position = get_word(*c, o, rw_oi::select_position);
    const std::int32_t item = rw_element_at(*c, select_list, position);
    // An item named twice is ordered by its first mention.
    if (item == 0 || row.contains(item)) continue;
    const std::int32_t e = get_word(*c, item, rw_si::word_2);
    const std::int32_t code = rw_code(*c, e);
    if ((get_word(*c, o, rw_oi::collation_name) != 0 || get_word(*c, o, rw_oi::coercibility) == collation_asked) &&
        !rw_collatable(code)) {
      tavik::compiler::report(*c, nullptr, "QOP", rw_collation_on_other_type, 3, {});
    }
    std::int32_t collation = get_word(*c, o, rw_oi::collation);
    if (collation == 0) {
      collation = get_word(*c, e, rw_ex::collation);
      set_word(*c, o, rw_oi::collation, collation);
    }
    row.add(item);
    describe(code, rw_length(*c, e), collation,
             get_word(*c, o, rw_oi::direction) == tavik::compiler::column_desc::descending ? 1 : 0);
  }
  std::int32_t keys = row.count;
  const auto sequence = [&] {
    row.add(qqcsel(c, rw_sequence_item, 0, 0, 0, 0, 0));
    describe(rw_sequence_type, rw_engine_digits, 0, 0);
    ++keys;
  };
  if (quantifier != distinct) {
    if (quantifier != all_rows) sequence();
    for (const std::int32_t item : rw_elements(*c, select_list)) {
      if (row.contains(item)) continue;
      if (quantifier == all_rows && get_word(*c, item, rw_si::kind) == rw_si::kind_code::value) {
        // Behind the ordered items the whole row is the key, so that rows with equal
        // order values but different other values are all kept.
        const std::int32_t e = get_word(*c, item, rw_si::word_2);
        describe(rw_code(*c, e), rw_length(*c, e), get_word(*c, e, rw_ex::collation), 0);
        ++keys;
      }
      row.add(item);
    }
    if (quantifier == all_rows) sequence();
  }
  *rows = row.head;
  *key_count = keys;
  *columns = descriptions.head;
}

namespace {

// The frame every rewrite shares, in two steps. First the query's rows (already its select
// list) get their layout and a new temporary table of `keys` key columns, which the query
// writes. Then a new outer query reads the table and selects what the query selected before
// (`written`), and the two nodes change places: the outer query stands where the query
// stood and runs it, now at the new node, when it is opened.
std::int32_t rw_temporary_for(CompileContext& c, std::int32_t query, std::int32_t keys, std::int32_t columns,
                              std::int32_t mode, std::int32_t scan_condition) {
  namespace q = rw_st::query_spec;
  opt::WorkArea& w = opt::work_area(c);
  const opt::RowLayout layout = opt::lay_out_row(c, get_word(c, query, q::select_list), keys, true, false);
  const std::int32_t table = qoctso(&c, keys, layout.key_length, layout.row_length, scan_condition, layout.extra_offset);
  set_word(c, table, rw_tr::column_descriptors, columns);
  w.header.temporary_tables = qqclst(&c, w.header.temporary_tables, table);
  set_word(c, query, q::temporary_pair, qqctmp(&c, table, mode));
  return table;
}

void rw_outer_over(CompileContext& c, std::int32_t query, std::int32_t written, std::int32_t table) {
  namespace q = rw_st::query_spec;
  const std::int32_t outer = qocrnq(&c);
  set_word(c, outer, q::select_list, qocsil(&c, written, rw_mode_rows, table));
  const std::int32_t item = qqctdf(&c, 0, 0, 0);
  set_word(c, item, tavik::compiler::table_expr::table_reference, table);
  set_word(c, outer, q::from, qqclst(&c, 0, item));
  set_word(c, outer, q::first_queries, outer);
  std::array<std::uint8_t, rw_st::size_bytes> held{};
  std::memcpy(held.data(), qqwsad(&c, outer), held.size());
  std::memcpy(qqwsad(&c, outer), qqwsad(&c, query), held.size());
  std::memcpy(qqwsad(&c, query), held.data(), held.size());
}

// An INSERT's values were the query's items (`written`), which now fill the temporary table:
// the values among them take the outer query's columns, which read the table's rows. Set
// functions are kept when `functions` is false: their substitutes read the row where they
// are finished.
void rw_insert_reads_outer(CompileContext& c, std::int32_t query, std::int32_t written, bool functions) {
  const std::int32_t insert = get_word(c, c.root, rw_st::root::statement);
  if (get_word(c, insert, rw_st::kind) != rw_st::kind_code::insert) return;
  for (const std::int32_t assignment : rw_elements(c, get_word(c, insert, rw_st::insert::assignments))) {
    const std::int32_t value = get_word(c, assignment, rw_ex::assign::value);
    if (!functions && qocagg(&c, value) == 1) continue;
    std::int32_t outer_cell = get_word(c, query, rw_st::query_spec::select_list);
    for (const std::int32_t item : rw_elements(c, written)) {
      if (get_word(c, item, rw_si::kind) != rw_si::kind_code::value || outer_cell == 0) continue;
      if (get_word(c, item, rw_si::word_2) == value) {
        set_word(c, assignment, rw_ex::assign::value,
                 get_word(c, get_word(c, outer_cell, rw_ws::cell_element), rw_si::word_2));
        break;
      }
      outer_cell = get_word(c, outer_cell, rw_ws::cell_next);
    }
  }
}

}  // namespace

void qoobyr(CompileContext* c) {
  namespace q = rw_st::query_spec;
  const std::int32_t query = opt::current_level(*c).query_node;
  const std::int32_t written = get_word(*c, query, q::select_list);
  std::int32_t rows = 0;
  std::int32_t keys = 0;
  std::int32_t columns = 0;
  qoosel(c, written, get_word(*c, query, q::quantifier), &rows, &keys, &columns);
  set_word(*c, query, q::select_list, rows);
  rw_outer_over(*c, query, written, rw_temporary_for(*c, query, keys, columns, rw_mode_rows, 0));
}

void qodisr(CompileContext* c) {
  namespace q = rw_st::query_spec;
  const std::int32_t query = opt::current_level(*c).query_node;
  const std::int32_t written = get_word(*c, query, q::select_list);
  std::int32_t keys = 0;
  for (const std::int32_t item : rw_elements(*c, written)) {
    if (get_word(*c, item, rw_si::kind) == rw_si::kind_code::value) ++keys;
  }
  rw_outer_over(*c, query, written, rw_temporary_for(*c, query, keys, 0, rw_mode_rows, 0));
  // Read once per distinct row.
  rw_insert_reads_outer(*c, query, written, true);
}

void qossel(CompileContext* c, std::int32_t select_list, std::int32_t* rows, std::int32_t* key_count) {
  RwList row{c};
  row.add(qqcsel(c, rw_row_number_item, 0, 0, 0, 0, 0));
  for (const std::int32_t item : rw_elements(*c, select_list)) row.add(item);
  *rows = row.head;
  *key_count = 1;
}

void qoscrr(CompileContext* c) {
  namespace q = rw_st::query_spec;
  const std::int32_t statement = opt::work_area(*c).header.select_statement;
  const std::int32_t query = get_word(*c, statement, rw_st::cursor_spec::query);
  if (query == 0 || get_word(*c, query, rw_st::kind) != rw_st::kind_code::query_spec) return;
  const std::int32_t written = get_word(*c, query, q::select_list);
  std::int32_t rows = 0;
  std::int32_t keys = 0;
  qossel(c, written, &rows, &keys);
  set_word(*c, query, q::select_list, rows);
  rw_outer_over(*c, query, written, rw_temporary_for(*c, query, keys, 0, rw_mode_scroll, 0));
}

std::int32_t qoscol(CompileContext* c, std::int32_t column, std::int32_t select_list) {
  for (const std::int32_t item : rw_elements(*c, select_list)) {
    if (get_word(*c, item, rw_si::kind) != rw_si::kind_code::value) continue;
    const std::int32_t e = get_word(*c, item, rw_si::word_2);
    if (get_word(*c, e, rw_ex::kind) == rw_ex::kind_code::column && qmeqcl(c, e, column) == 1) return item;
  }
  return 0;
}

std::int32_t qoceis(CompileContext* c, std::int32_t expression, std::int32_t select_list) {
  for (const std::int32_t item : rw_elements(*c, select_list)) {
    if (get_word(*c, item, rw_si::kind) == rw_si::kind_code::value && get_word(*c, item, rw_si::word_2) == expression) {
      return 1;
    }
  }
  return 0;
}

std::int32_t qocagg(CompileContext* c, std::int32_t expression) {
  const std::int32_t kind = get_word(*c, expression, rw_ex::kind);
  return kind >= rw_ex::kind_code::count && kind <= rw_ex::kind_code::min ? 1 : 0;
}

void qorele(CompileContext* c, std::int32_t select_list, std::int32_t key_count, std::int32_t table) {
  namespace col = rw_ex::column;
  namespace dt = tavik::compiler::data_type;
  std::int32_t position = 0;
  for (const std::int32_t item : rw_elements(*c, select_list)) {
    if (position++ < key_count || get_word(*c, item, rw_si::kind) != rw_si::kind_code::value) continue;
    const std::int32_t e = get_word(*c, item, rw_si::word_2);
    const bool function = qocagg(c, e) == 1;
    if (!function && get_word(*c, e, rw_ex::kind) != rw_ex::kind_code::column) continue;
    // A column an outer join copied reads the copy its join fills, which every reference to
    // it reaches: the copy takes the substitute, so the outer query reads the group's row.
    std::int32_t substituted = e;
    while (!function && get_word(*c, substituted, col::outer_join_copy) != 0 &&
           get_word(*c, substituted, col::joined_column) != 0) {
      substituted = get_word(*c, substituted, col::joined_column);
    }
    const std::int32_t type = rw_type(*c, e);
    const std::int32_t reference = tavik::compiler::build_expression(
        *c, nullptr, rw_ex::kind_code::column,
        {{rw_ex::eval_class, rw_column_typed},
         {rw_ex::type_class, get_word(*c, e, rw_ex::type_class)},
         {rw_ex::nullable, get_word(*c, e, rw_ex::nullable)},
         {rw_ex::collation, get_word(*c, e, rw_ex::collation)},
         {col::table_reference, table},
         {col::record_offset, get_word(*c, item, rw_si::analysis_6)},
         {col::length_offset, get_word(*c, item, rw_si::analysis_7)},
         {col::ordinal, position},
         {col::table_id, -1}});
    set_word(*c, reference, rw_ex::data_type,
             qqctyp(c, get_word(*c, type, dt::code), get_word(*c, type, dt::length), get_word(*c, type, dt::scale),
                    get_word(*c, type, dt::subcode)));
    set_word(*c, reference, col::statistics, qqcmsc(c, -1, -1, -1, -1.0, -1.0));
    set_word(*c, substituted, function ? rw_function_substitute : rw_column_substitute, reference);
  }
}

void qogbyr(CompileContext* c, std::int32_t groups_match, std::int32_t direction) {
  namespace q = rw_st::query_spec;
  constexpr std::int32_t descending_state = 1;
  constexpr std::int32_t unsorted = 2;
  const std::int32_t query = opt::current_level(*c).query_node;
  const std::int32_t written = get_word(*c, query, q::select_list);
  RwList row{c};
  RwList descriptions{c};
  const auto carried = [&](std::int32_t e) {
    for (const std::int32_t item : rw_elements(*c, row.head)) {
      if (get_word(*c, item, rw_si::kind) == rw_si::kind_code::value && get_word(*c, item, rw_si::word_2) == e) return true;
    }
    return false;
  };
  const auto value_item = [&](std::int32_t e) {
    return tavik::compiler::build_node(*c, rw_si::size_words,
                                       {{rw_si::kind, rw_si::kind_code::value},
                                        {rw_si::word_2, e},
                                        {rw_si::analysis_6, -1},
                                        {rw_si::analysis_7, -1}});
  };
  // A set function's value is followed in the row by its count of rows.
  const auto add_function = [&](std::int32_t item, std::int32_t e) {
    set_word(*c, e, rw_function_counter, rw_counter_in_row);
    row.add(item);
    if (get_word(*c, e, rw_ex::set_function::argument) != 0) row.add(qqcsel(c, rw_count_item, 0, 0, 0, 0, 0));
  };
  // The first grouping column names the storage word of the run's group buffer, which the
  // program's dynamic list gives it and clears before each run.
  const std::int32_t grouping = get_word(*c, query, q::group_by);
  if (grouping != 0) {
    set_word(*c, c->root, rw_st::root::prepared,
             qqlapp(c, get_word(*c, c->root, rw_st::root::prepared), qqclst(c, 0, rw_element_at(*c, grouping, 1))));
  }
  // The grouping columns are the key, in GROUP BY order.
  for (const std::int32_t g : rw_elements(*c, grouping)) {
    std::int32_t item = qoscol(c, g, written);
    if (item == 0 || row.contains(item)) item = value_item(g);
    const std::int32_t e = get_word(*c, item, rw_si::word_2);
    row.add(item);
    descriptions.add(qqccll(c, rw_code(*c, e), rw_length(*c, e), get_word(*c, e, rw_ex::collation), unsorted,
                            descriptions.count + 1));
  }
  const std::int32_t keys = row.count;
  for (const std::int32_t item : rw_elements(*c, written)) {
    if (row.contains(item)) continue;
    if (get_word(*c, item, rw_si::kind) != rw_si::kind_code::value) {
      row.add(item);
      continue;
    }
    const std::int32_t e = get_word(*c, item, rw_si::word_2);
    if (carried(e)) continue;
    if (qocagg(c, e) == 1) {
      add_function(item, e);
    } else if (get_word(*c, e, rw_ex::kind) == rw_ex::kind_code::column) {
      row.add(item);
    }
    // Any other value is computed by the outer query from the finished group: its set
    // functions are complete only once the group's row is read back, and the row carries
    // them and its columns (words 17 and 18) for it.
  }
  for (const std::int32_t f : rw_elements(*c, get_word(*c, query, q::expressions_17))) {
    if (!carried(f)) add_function(value_item(f), f);
  }
  for (const std::int32_t e : rw_elements(*c, get_word(*c, query, q::expressions_18))) {
    if (!carried(e)) row.add(value_item(e));
  }
  set_word(*c, query, q::select_list, row.head);
  const std::int32_t having = get_word(*c, query, q::having);
  set_word(*c, query, q::having, 0);
  const std::int32_t quantifier = get_word(*c, query, q::quantifier);
  set_word(*c, query, q::quantifier, 0);
  const std::int32_t table = rw_temporary_for(*c, query, keys, descriptions.head, rw_mode_grouping, having);
  qorele(c, get_word(*c, query, q::select_list), keys, table);
  rw_outer_over(*c, query, written, table);
  // The exchange put the outer query at `query`. A value the row does not carry is the
  // outer query's own expression, whose set functions and columns read the row.
  std::int32_t outer_cell = get_word(*c, query, q::select_list);
  for (const std::int32_t item : rw_elements(*c, written)) {
    if (get_word(*c, item, rw_si::kind) != rw_si::kind_code::value || outer_cell == 0) continue;
    const std::int32_t e = get_word(*c, item, rw_si::word_2);
    if (get_word(*c, item, rw_si::analysis_6) == -1 && qocagg(c, e) == 0 &&
        get_word(*c, e, rw_ex::kind) != rw_ex::kind_code::column) {
      set_word(*c, get_word(*c, outer_cell, rw_ws::cell_element), rw_si::word_2, e);
    }
    outer_cell = get_word(*c, outer_cell, rw_ws::cell_next);
  }
  // A grouping column has no substitute: the group's row is read for it by the outer column.
  rw_insert_reads_outer(*c, query, written, false);
  set_word(*c, query, q::quantifier, quantifier);
  if (groups_match != 0 && direction == descending_state) set_word(*c, table, opt::plan::read_order, 1);
}

void qocofs(CompileContext* c, std::int32_t select_list, std::int32_t mode) {
  constexpr std::int32_t from_union = 0;
  namespace col = rw_ex::column;
  const opt::WorkArea& w = opt::work_area(*c);
  // The UNION's rows are its result items in ORDER BY order, which covers every item.
  const std::int32_t statement = w.header.select_statement;
  const std::int32_t model = rw_ordered_items(*c, get_word(*c, statement, rw_st::cursor_spec::order_by),
                                              get_word(*c, statement, rw_st::cursor_spec::select_items));
  std::int32_t length_bytes = 0;
  std::int32_t end = 0;
  for (std::int32_t m = model, k = select_list; m != 0 && k != 0;
       m = get_word(*c, m, rw_ws::cell_next), k = get_word(*c, k, rw_ws::cell_next)) {
    const std::int32_t u = get_word(*c, m, rw_ws::cell_element);
    const std::int32_t item = get_word(*c, k, rw_ws::cell_element);
    if (get_word(*c, u, rw_si::kind) != rw_si::kind_code::value) continue;
    const std::int32_t e = get_word(*c, u, rw_si::word_2);
    const std::int32_t code = rw_code(*c, e);
    const std::int32_t length = get_word(*c, u, rw_si::analysis_8);
    if (code == rw_ct::varchar || code == rw_ct::varbinary || code == rw_ct::nvarchar) length_bytes += qqlwdt(length);
    if (mode == from_union) {
      set_word(*c, item, rw_si::analysis_6, get_word(*c, u, rw_si::analysis_6));
      set_word(*c, item, rw_si::analysis_7, get_word(*c, u, rw_si::analysis_7));
    } else {
      const std::int32_t reference = get_word(*c, item, rw_si::word_2);
      set_word(*c, item, rw_si::analysis_6, get_word(*c, reference, col::record_offset));
      set_word(*c, item, rw_si::analysis_7, get_word(*c, reference, col::length_offset));
    }
    set_word(*c, item, rw_si::analysis_8, length);
    end = get_word(*c, u, rw_si::analysis_6) + qqxwdt(code, length, rw_scale(*c, e));
  }
  for (const std::int32_t item : rw_elements(*c, select_list)) {
    if (get_word(*c, item, rw_si::kind) == rw_sequence_item) {
      set_word(*c, item, rw_si::word_2, end + length_bytes);
      break;
    }
  }
}

void qounir(CompileContext* c) {
  namespace q = rw_st::query_spec;
  namespace qe = rw_st::query_expression;
  constexpr std::int32_t all_rows = 0;
  constexpr std::int32_t distinct = 1;
  opt::Header& h = opt::work_area(*c).header;
  const std::int32_t statement = h.select_statement;
  const std::int32_t all = get_word(*c, h.union_query, qe::all);
  // The rows go through a temporary table when they must meet their duplicates (keyed on the
  // whole row; a DISTINCT query block's rows share one sequence number), be ordered, kept for a view or read
  // by row number; a UNION ALL then keeps its rows apart by a sequence column. A UNION ALL that needs none of
  // this has each query block write its rows straight into the result columns. This is decided at the first
  // call: a nested UNION is replaced in its parent once its twin is made.
  const bool table_needed = h.union_cleared != 0
                                ? h.set_operation_first != 0
                                : rw_duplicates_meet(*c, h.union_query) || h.order_by_present != 0 ||
                                      c->analysing != 0 || c->option7 == 1;
  const bool sequence = all == 1 && table_needed;
  if (h.union_cleared == 0) {
    std::int32_t descriptions = 0;
    std::int32_t rows = 0;
    std::int32_t keys = 0;
    const std::int32_t written = h.union_select_list;
    qoosel(c, written, distinct, &rows, &keys, &descriptions);
    // The statement's result items stay in their written order: the result is described by
    // them, and the outer query delivers its columns in that order.
    opt::RowLayout layout = opt::lay_out_row(*c, rows, keys, table_needed, true, table_needed);
    if (sequence) {
      const std::int32_t key_before = layout.key_length;
      ++keys;
      // Only the sequence column can take a row the layout let pass over the limit.
      const std::int32_t laid_out = layout.row_length;
      layout.row_length += qqnwdt(rw_engine_digits);
      if (laid_out <= tavik::compiler::dictionary_readers().ddipv1_c(rw_largest_temporary_row)) rw_check_row_length(*c, layout.row_length);
      layout.key_length = layout.row_length;
      descriptions = qqlapp(c, descriptions,
                            qqclst(c, 0, qqccll(c, rw_ct::binary, layout.key_length - key_before - 1, 0, 0, keys)));
    }
    std::int32_t table = 0;
    h.set_operation_first = 0;
    if (table_needed) {
      table = qoctso(c, keys, layout.key_length, layout.row_length, 0, layout.extra_offset);
      h.temporary_tables = qqclst(c, h.temporary_tables, table);
      h.set_operation_first = qqctmp(c, table, rw_mode_rows);
    }
    h.set_operation_second = h.set_operation_first;
    h.solution_words = {keys, layout.key_length, layout.row_length};
    // Without a table the outer query reads nothing: its columns are where the query blocks
    // put their rows.
    const std::int32_t outer = qocrnq(c);
    set_word(*c, outer, q::select_list, qocsil(c, written, rw_mode_rows, table));
    if (table != 0) {
      const std::int32_t item = qqctdf(c, 0, 0, 0);
      set_word(*c, item, tavik::compiler::table_expr::table_reference, table);
      set_word(*c, outer, q::from, qqclst(c, 0, item));
      set_word(*c, table, rw_tr::column_descriptors, descriptions);
    }
    set_word(*c, outer, q::first_queries, h.union_query);
    set_word(*c, statement, rw_st::cursor_spec::query, outer);
    h.union_cleared = 1;
  }
  if (h.recording_word == 0) {
    // A UNION nested in a UNION ALL: its query blocks write a twin of the table, keyed on
    // the whole row, which drops their duplicates, and a new query that stands in the
    // nested operation's place copies the twin's rows into the first table.
    const std::int32_t first = get_word(*c, h.set_operation_first, 0);
    const std::int32_t twin = qoctso(c, h.solution_words[0], h.solution_words[1], h.solution_words[2], 0,
                                     get_word(*c, first, rw_tr::last_caller_word));
    set_word(*c, twin, rw_tr::column_descriptors, get_word(*c, first, rw_tr::column_descriptors));
    h.temporary_tables = qqclst(c, h.temporary_tables, twin);
    h.set_operation_second = qqctmp(c, twin, rw_mode_rows);
    const std::int32_t copy = qocrnq(c);
    set_word(*c, copy, q::temporary_pair, h.set_operation_first);
    // The result items in ORDER BY order, as the first table's rows were laid out.
    const std::int32_t ordered = rw_ordered_items(*c, get_word(*c, statement, rw_st::cursor_spec::order_by),
                                                  get_word(*c, statement, rw_st::cursor_spec::select_items));
    set_word(*c, copy, q::select_list, qocsil(c, ordered, sequence ? 0 : rw_mode_rows, twin));
    qocofs(c, get_word(*c, copy, q::select_list), 1);
    const std::int32_t item = qqctdf(c, 0, 0, 0);
    set_word(*c, item, tavik::compiler::table_expr::table_reference, twin);
    set_word(*c, copy, q::from, qqclst(c, 0, item));
    set_word(*c, copy, q::first_queries, h.nested_set_operation);
    const std::int32_t parent = h.union_all_parent;
    for (const std::int32_t side : {qe::left, qe::right}) {
      if (get_word(*c, parent, side) == h.nested_set_operation) set_word(*c, parent, side, copy);
    }
    h.recording_word = 1;
  }
  const std::int32_t query = opt::current_level(*c).query_node;
  std::int32_t rows = 0;
  std::int32_t keys = 0;
  std::int32_t columns = 0;  // the table's key is described by the UNION's result items
  const bool first_table = h.set_operation_first == h.set_operation_second;
  qoosel(c, get_word(*c, query, q::select_list), sequence && first_table ? all_rows : distinct, &rows, &keys, &columns);
  set_word(*c, query, q::select_list, rows);
  qocofs(c, rows, 0);
  set_word(*c, query, q::temporary_pair, h.set_operation_second);
}
