// MIN and MAX through an index (min_max.h): an index whose key holds the set functions'
// column gives the value from its first entries read in the right direction, instead of a
// read of the whole table. The condition built here takes part in the predicate analysis like
// any factor of the WHERE clause; the code generator reads the marks it leaves.
#include "compiler/optgen/optimizer/min_max.h"

#include <algorithm>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/solutions.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;
namespace pk = tavik::compiler::optimizer::path_kind;

namespace {

namespace mm_ex = tavik::compiler::expr;
namespace mm_col = tavik::compiler::expr::column;
namespace mm_sf = tavik::compiler::expr::set_function;
namespace mm_tr = tavik::compiler::table_ref;
namespace mm_te = tavik::compiler::table_expr;
namespace mm_ws = tavik::compiler::ws;
namespace mm_q = tavik::compiler::stmt::query_spec;

// Words of a MAX or MIN answered through the index: its value holder, its condition and the
// mark that the index answers it.
constexpr std::int32_t mm_holder = 27;
constexpr std::int32_t mm_condition = 28;
constexpr std::int32_t mm_answered = 29;
// Readings a set function asks of the index.
constexpr std::int32_t mm_forward = 1;
constexpr std::int32_t mm_backward = 2;
constexpr std::int32_t mm_no_position = 999;
// A primary-key condition's coercibility word.
constexpr std::int32_t mm_primary_coercibility = 3;

bool mm_usable_column(CompileContext& c, std::int32_t e) {
  return e != 0 && get_word(c, e, mm_ex::kind) == mm_ex::kind_code::column &&
         get_word(c, e, mm_col::outer_join_copy) == 0;
}

// The first key position of the record that holds the column, -1 when none.
std::int32_t mm_key_position(CompileContext& c, std::int32_t record, std::int32_t column) {
  const std::int32_t* path = opt::access_path_record(c, record);
  if (path[ap::key_count] > ap::tested_key_columns) return -1;
  for (std::int32_t k = 0; k < path[ap::key_count]; ++k) {
    if (path[ap::column + k] == get_word(c, column, mm_col::ordinal) &&
        path[ap::collation + k] == get_word(c, column, mm_ex::collation)) {
      return k;
    }
  }
  return -1;
}

// Only the primary key answers MIN and MAX for now: the program that reads another index
// for them, whose condition lets that index's NULL entries through, answers NULL.
bool mm_index_answers(CompileContext& c, std::int32_t record) {
  return opt::access_path_record(c, record)[ap::kind] == pk::primary;
}

const std::int32_t* mm_position_of(CompileContext& c, std::int32_t node) {
  return reinterpret_cast<const std::int32_t*>(qqwsad(&c, node));
}

// column > h (MAX) or column < h (MIN), ORed with column = NULL off the primary key; the
// outermost node is marked for the code generator.
std::int32_t mm_condition_of(CompileContext& c, std::int32_t function, bool primary) {
  const std::int32_t column = get_word(c, function, mm_sf::argument);
  const std::int32_t* at = mm_position_of(c, column);
  const std::int32_t holder = qqclvx(&c, at, 0);
  const std::int32_t op = get_word(c, function, mm_ex::kind) == mm_ex::kind_code::max ? mm_ex::kind_code::gt
                                                                                       : mm_ex::kind_code::lt;
  std::int32_t condition = qqcbix(&c, at, op, column, holder, primary ? 1 : 0, 0);
  if (!primary) {
    const std::int32_t null_test = qqcbix(&c, at, mm_ex::kind_code::eq, column, qqcnux(&c, at), 0, 0);
    condition = qqcbix(&c, at, mm_ex::kind_code::or_, condition, null_test, 1, 0);
  }
  set_word(c, function, mm_answered, 1);
  set_word(c, function, mm_holder, holder);
  set_word(c, function, mm_condition, condition);
  return condition;
}

}  // namespace

std::int32_t qocsco(CompileContext* c, std::int32_t table, std::int32_t* condition) {
  const std::int32_t sco = get_word(*c, table, mm_tr::word_148);
  const std::int32_t functions = get_word(*c, table, mm_tr::min_max);
  const std::int32_t first_argument = get_word(*c, get_word(*c, functions, mm_ws::cell_element), mm_sf::argument);
  if (!mm_usable_column(*c, first_argument)) return 0;
  std::int32_t chosen = -1;
  std::int32_t best = mm_no_position;
  for (std::int32_t i = 0;; ++i) {
    const std::int32_t record = qogidx(c, sco, i);
    if (record < 0) break;
    if (!mm_index_answers(*c, record)) continue;
    const std::int32_t k = mm_key_position(*c, record, first_argument);
    if (k < 0 || best < k) continue;
    chosen = record;
    best = k;
  }
  if (chosen == -1) return 0;

  const std::int32_t* path = opt::access_path_record(*c, chosen);
  const bool primary = path[ap::kind] == pk::primary;
  std::int32_t p = -1;
  std::int32_t s = 0;
  bool conflict = false;
  std::int32_t max_slot = 0;
  std::int32_t min_slot = 0;
  for (std::int32_t cell = functions; cell != 0; cell = get_word(*c, cell, mm_ws::cell_next)) {
    const std::int32_t f = get_word(*c, cell, mm_ws::cell_element);
    const std::int32_t column = get_word(*c, f, mm_sf::argument);
    if (!mm_usable_column(*c, column)) return 0;
    const std::int32_t k = mm_key_position(*c, chosen, column);
    if (k < 0) return 0;
    const bool is_max = get_word(*c, f, mm_ex::kind) == mm_ex::kind_code::max;
    const bool descending = path[ap::descending + k] != 0;
    const std::int32_t r = is_max != descending ? mm_backward : mm_forward;
    if (p < k && conflict) return 0;
    if (k < p) {
      if (s != 0 && s != r) return 0;
      continue;
    }
    if (s != 0 && s != r) {
      if (p != k) return 0;
      conflict = true;
    }
    s = r;
    if (is_max) {
      max_slot = f;
      if (p < k) min_slot = 0;
    } else {
      min_slot = f;
      if (p < k) max_slot = 0;
    }
    p = k;
  }
  if (max_slot == 0 && min_slot == 0) return 0;

  const bool key_descending = path[ap::descending + p] != 0;
  std::int32_t result = 0;
  std::int32_t read_order = 0;
  if (max_slot != 0 && min_slot != 0) {
    const std::int32_t min_condition = mm_condition_of(*c, min_slot, primary);
    const std::int32_t max_condition = mm_condition_of(*c, max_slot, primary);
    result = qqcbix(c, mm_position_of(*c, min_condition), mm_ex::kind_code::or_, min_condition, max_condition, 0, 0);
  } else if (max_slot != 0) {
    result = mm_condition_of(*c, max_slot, primary);
    read_order = key_descending ? 0 : 1;
  } else {
    result = mm_condition_of(*c, min_slot, primary);
    read_order = key_descending ? 1 : 0;
  }
  set_word(*c, table, opt::plan::read_order, read_order);
  set_word(*c, table, opt::plan::index_id, chosen);
  opt::work_area(*c).min_max_flag = 1;
  if (primary) {
    set_word(*c, result, mm_ex::coercibility, mm_primary_coercibility);
    set_word(*c, result, mm_ex::collation, get_word(*c, max_slot != 0 ? max_slot : min_slot, mm_ex::collation));
  }
  *condition = result;
  return 1;
}

void qomnmx(CompileContext* c, std::int32_t query) {
  for (std::int32_t cell = get_word(*c, query, mm_q::from); cell != 0; cell = get_word(*c, cell, mm_ws::cell_next)) {
    const std::int32_t item = get_word(*c, cell, mm_ws::cell_element);
    if (get_word(*c, item, mm_te::form) != mm_te::form_code::primary) continue;
    const std::int32_t table = get_word(*c, item, mm_te::table_reference);
    if (table == 0 || get_word(*c, table, mm_tr::min_max_mark) == 0 || get_word(*c, table, mm_tr::min_max) == 0) {
      continue;
    }
    std::int32_t condition = 0;
    if (qocsco(c, table, &condition) == 0) continue;
    const std::int32_t where = get_word(*c, query, mm_q::where);
    if (where == 0) {
      set_word(*c, query, mm_q::where, condition);
      continue;
    }
    const std::int32_t both = qqcbix(c, mm_position_of(*c, condition), mm_ex::kind_code::and_, where, condition, 0, 0);
    set_word(*c, both, mm_ex::coercibility, get_word(*c, condition, mm_ex::coercibility));
    set_word(*c, both, mm_ex::collation, get_word(*c, condition, mm_ex::collation));
    set_word(*c, query, mm_q::where, both);
  }
}
