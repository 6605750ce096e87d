// View expansion. A statement that names a view is compiled against the view's stored,
// analysed tree: the view's query is either merged into the statement (its tables join
// the FROM list, its condition is ANDed to the statement's, its columns become their
// defining expressions when the query level ends) or materialised into a temporary table
// that the statement reads like a base table.
#include "compiler/front/semantic/view_expansion.h"

#include <algorithm>
#include <cstring>

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/stored_checks.h"
#include "compiler/front/semantic/stored_trees.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/tree/statement_nodes.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/optgen/optimizer/optimizer.h"
#include "compiler/optgen/optimizer/rewrites.h"

namespace tavik::compiler {
namespace {

namespace a = analysis;
namespace sm = analysis::summary;
namespace tr = table_ref;
namespace q = stmt::query_spec;
namespace r = stmt::root;
namespace sk = stmt::kind_code;

std::int32_t word(CompileContext& c, std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
std::int32_t next(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_next); }
std::int32_t element(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_element); }
std::int32_t kind(CompileContext& c, std::int32_t node) { return get_word(c, node, stmt::kind); }

// A temporary table's row ends with a 10-digit integer: the row number the optimizer adds.
inline constexpr std::int32_t row_number_width = 7;
inline constexpr std::int32_t row_number_item = select_item::kind_code::optimizer_first;
inline constexpr std::int32_t view_updatable_by_catalog = 2;

std::int32_t and_of(CompileContext& c, const std::int32_t* position, std::int32_t x, std::int32_t y) {
  return qmclog(&c, position, x, y, expr::kind_code::and_);
}

// A list of the elements of `list` (copied cells), so that appending it leaves the source
// list as it is.
std::int32_t copied_list(CompileContext& c, std::int32_t list) {
  std::int32_t copy = 0;
  for (std::int32_t cell = list; cell != 0; cell = next(c, cell)) copy = new_cell(c, element(c, cell), copy);
  return qqrevl(&c, copy);
}

void append_to_summary(CompileContext& c, std::int32_t w, std::int32_t list) {
  if (list == 0) return;
  std::int32_t& target = a::summary_word(c, w);
  target = qqlapp(&c, target, copied_list(c, list));
}

// R's table references join the statement's.
void count_references(CompileContext& c, std::int32_t root) {
  const std::int32_t references = word(c, root, r::table_references);
  a::summary_word(c, sm::reference_count) += qqlcnt(&c, references);
  append_to_summary(c, sm::table_references, references);
}

void merge_summary(CompileContext& c, std::int32_t root) {
  for (std::int32_t w = r::user_mark; w <= r::date_needed; ++w) {
    if (word(c, root, w) != 0) a::summary_word(c, sm::user_mark + (w - r::user_mark)) = 1;
  }
  if (word(c, root, r::typed_null) != 0) a::summary_word(c, sm::typed_null) = 1;
  std::int32_t& longest = a::summary_word(c, sm::typed_null_length);
  longest = std::max(longest, word(c, root, r::typed_null_length));
  a::summary_word(c, sm::constant_area) += word(c, root, r::constant_area);
  append_to_summary(c, sm::prepared, word(c, root, r::prepared));
}

bool has_non_column_item(CompileContext& c, std::int32_t query) {
  for (std::int32_t cell = word(c, query, q::select_list); cell != 0; cell = next(c, cell)) {
    const std::int32_t value = word(c, element(c, cell), select_item::word_2);
    if (value != 0 && word(c, value, expr::kind) != expr::kind_code::column) return true;
  }
  return false;
}

bool has_subquery_item(CompileContext& c, std::int32_t query) {
  for (std::int32_t cell = word(c, query, q::select_list); cell != 0; cell = next(c, cell)) {
    if (stored::holds_subquery(c, word(c, element(c, cell), select_item::word_2))) return true;
  }
  return false;
}

// Whether a query of the level stands in the way of merging the view's query (V) into it
// (O, the level's query).
bool must_materialise(CompileContext& c, std::int32_t view_query, std::int32_t owner, std::int32_t from_count,
                      std::int32_t grouping) {
  if (word(c, view_query, q::distinct_seen) != 0 && word(c, view_query, q::select_flag) == 0) return true;
  if ((grouping != 0 || word(c, view_query, q::from_flag) != 0) && from_count > 1) return true;
  if (owner == 0 || kind(c, owner) != sk::query_spec) return false;
  // A subquery of the select list reads the groups' values only from a table of the
  // groups: merged, it would read the columns of whichever row the grouping read last.
  if (grouping != 0 && has_subquery_item(c, owner)) return true;
  const bool owner_grouped = word(c, owner, q::group_by) != 0 || word(c, owner, q::having) != 0 ||
                             word(c, owner, q::select_flag) == 1;
  if (grouping != 0 && (word(c, owner, q::where) != 0 || owner_grouped)) return true;
  return owner_grouped && has_non_column_item(c, view_query);
}

// Attaches the query at the end of the chain of queries to evaluate first that starts at
// the node's word 19; a query expression continues through its left operand.
void attach_to_chain(CompileContext& c, std::int32_t node, std::int32_t query) {
  for (;;) {
    while (kind(c, node) == sk::query_expression) node = word(c, node, stmt::query_expression::left);
    const std::int32_t following = word(c, node, q::first_queries);
    if (following == 0) {
      set_word(c, node, q::first_queries, query);
      return;
    }
    node = following;
  }
}

void link_query(CompileContext& c, std::int32_t reference, std::int32_t query) {
  const std::int32_t statement = a::summary_word(c, sm::statement);
  const std::int32_t statement_kind = statement != 0 ? kind(c, statement) : -1;
  if (statement_kind == sk::update_searched || statement_kind == sk::delete_searched) {
    set_word(c, reference, tr::check_clause, 0);
    const std::int32_t first = word(c, statement, stmt::change::first_query);
    if (first == 0) {
      set_word(c, statement, stmt::change::first_query, query);
    } else {
      attach_to_chain(c, first, query);
    }
  } else if (statement_kind == sk::query_spec) {
    attach_to_chain(c, statement, query);
  } else {
    set_word(c, reference, tr::check_clause, 0);
  }
}

// Whether the reference is a table of an outer join, at any depth, inside the table
// expression. The level's FROM list is flattened through inner joins only: an outer join
// stays one item, and replace_views does not reach the tables inside it.
bool in_outer_join(CompileContext& c, std::int32_t table, std::int32_t reference, bool outer) {
  namespace te = table_expr;
  if (word(c, table, te::form) == te::form_code::primary) {
    return outer && word(c, table, te::table_reference) == reference;
  }
  const bool below = outer || word(c, table, te::join_type) != te::join_code::inner;
  return in_outer_join(c, word(c, table, te::preserved_operand), reference, below) ||
         in_outer_join(c, word(c, table, te::other_operand), reference, below);
}

// The same over the level's FROM list.
bool in_outer_join(CompileContext& c, const std::int32_t* analysis, std::int32_t reference) {
  for (std::int32_t cell = analysis[a::ctx::from_list]; cell != 0; cell = next(c, cell)) {
    if (in_outer_join(c, element(c, cell), reference, false)) return true;
  }
  return false;
}

// Result 1 when the statement uses the view's optimised query, 0 for a temporary table.
// The optimised query of a view over a UNION reads the UNION's own temporary table; it stands
// in for the view only where replace_views puts its table in the view's place, so a view
// inside an outer join gets a temporary table of its own like any other view in a join.
std::int32_t materialise(CompileContext& c, std::int32_t reference, std::int32_t root, std::int32_t grouping,
                         const std::int32_t* analysis) {
  if (kind(c, word(c, root, r::statement)) == sk::query_spec) {
    set_word(c, root, r::statement,
             qqcses(&c, c.driver_position.data(), word(c, root, r::statement), 0, 0, 0));
  }
  qqopt(&c, root);
  count_references(c, root);
  append_to_summary(c, sm::temporary_references, word(c, root, r::temporary_references));

  const std::int32_t cursor = word(c, root, r::statement);
  const std::int32_t query =
      kind(c, cursor) == sk::cursor_spec ? word(c, cursor, stmt::cursor_spec::query) : cursor;
  const bool plain = kind(c, query) == sk::query_spec && word(c, query, q::where) == 0 &&
                     word(c, query, q::group_by) == 0 && word(c, query, q::having) == 0;
  if (grouping == 0 && analysis[a::ctx::from_count] == 1 && plain && word(c, query, q::first_queries) != 0 &&
      !in_outer_join(c, analysis, reference)) {
    set_word(c, root, r::statement, query);
    link_query(c, reference, word(c, query, q::first_queries));
    return 1;
  }

  a::summary_word(c, sm::view_not_updatable) = 1;
  set_word(c, reference, tr::caller_word, 0);
  a::summary_word(c, sm::temporary_references) =
      new_cell(c, reference, a::summary_word(c, sm::temporary_references));
  set_word(c, query, q::temporary_pair, qqctmp(&c, reference, 1));
  // The items of a UNION are the result columns of the cursor specification over it.
  const bool own_items = kind(c, query) == sk::query_spec;
  const std::int32_t holder = own_items ? query : cursor;
  const std::int32_t list_word = own_items ? q::select_list : stmt::cursor_spec::select_items;
  const std::int32_t items = word(c, holder, list_word);
  const std::int32_t count = qqlcnt(&c, items);
  set_word(c, reference, tr::primary_key_count, count);
  std::int32_t key_length = 0;
  std::int32_t row_length = 0;
  std::int32_t layout_word = 0;
  qoarof(&c, items, count, &key_length, &row_length, &layout_word, 1, 0);
  set_word(c, reference, tr::keylen, key_length);
  set_word(c, reference, tr::reclen, row_length);
  set_word(c, reference, tr::last_caller_word, layout_word);
  // The constructor leaves an optimizer item's word 2 at -1: the row number's offset is
  // where the laid-out row ends.
  const std::int32_t row_number = qqcsel(&c, row_number_item, 0, 0, 0, 0, 0);
  set_word(c, row_number, select_item::word_2, row_length);
  set_word(c, holder, list_word, qqlapp(&c, items, new_cell(c, row_number, 0)));
  set_word(c, reference, tr::primary_key_count, count + 1);
  set_word(c, reference, tr::reclen, row_length + row_number_width);
  set_word(c, reference, tr::keylen, row_length + row_number_width);
  link_query(c, reference, query);
  return 0;
}

void merge(CompileContext& c, const std::int32_t* position, std::int32_t view_query, std::int32_t* analysis) {
  const auto flag = [&](std::int32_t n) { return analysis[a::ctx::flags + n] != 0; };
  const std::int32_t owner = analysis[a::ctx::owner];
  const std::int32_t statement = a::summary_word(c, sm::statement);
  const std::int32_t view_where = word(c, view_query, q::where);
  if (flag(a::flag::view) && !flag(a::flag::subquery)) {
    // A check option of a view over this view also checks this view's condition.
    const bool own_check = word(c, owner, q::check_mark) != 0;
    const std::int32_t added = !own_check || word(c, view_query, q::check_mark) != 0
                                   ? word(c, view_query, q::check_condition)
                                   : view_where;
    set_word(c, owner, q::check_condition, and_of(c, position, word(c, owner, q::check_condition), added));
  }
  if (!flag(a::flag::subquery) && !flag(a::flag::result_query)) {
    const std::int32_t statement_kind = statement != 0 ? kind(c, statement) : -1;
    if (flag(a::flag::delete_) && statement_kind == sk::delete_searched) {
      namespace d = stmt::delete_;
      set_word(c, statement, d::condition, and_of(c, position, word(c, statement, d::condition), view_where));
    } else if (flag(a::flag::update) && statement_kind == sk::update_searched) {
      namespace u = stmt::update;
      set_word(c, statement, u::condition, and_of(c, position, word(c, statement, u::condition), view_where));
    }
    return;
  }
  set_word(c, owner, q::where, and_of(c, position, word(c, owner, q::where), view_where));
  if (word(c, view_query, q::quantifier) == 1) set_word(c, owner, q::quantifier, 1);
  if (word(c, view_query, q::group_by) != 0 || word(c, view_query, q::having) != 0) {
    analysis[a::ctx::grouped] = 1;
  }
}

// The query of an expanded view, 0 for a base table.
std::int32_t view_query(CompileContext& c, std::int32_t reference) {
  if (reference == 0) return 0;
  const std::int32_t root = word(c, reference, tr::caller_word);
  return root != 0 ? word(c, root, r::statement) : 0;
}

std::int32_t view_of_primary(CompileContext& c, std::int32_t primary) {
  if (word(c, primary, table_expr::form) != table_expr::form_code::primary) return 0;
  const std::int32_t query = view_query(c, word(c, primary, table_expr::table_reference));
  return query != 0 && kind(c, query) == sk::query_spec ? query : 0;
}

// Replaces each merged view of the FROM list by the tables of its query, in place.
void replace_views(CompileContext& c, std::int32_t from) {
  std::int32_t previous = 0;
  for (std::int32_t cell = from; cell != 0;) {
    const std::int32_t query = view_of_primary(c, element(c, cell));
    const std::int32_t tables = query != 0 ? word(c, query, q::from) : 0;
    const std::int32_t rest = next(c, cell);
    if (tables == 0) {
      previous = cell;
      cell = rest;
      continue;
    }
    std::int32_t last = tables;
    while (next(c, last) != 0) last = next(c, last);
    if (previous == 0) {
      // The head cell stays where the level's lists point: it takes the first table.
      const std::int32_t second = next(c, tables);
      qqwlst(&c, cell, second != 0 ? second : rest, element(c, tables));
      if (second != 0) qqwlst(&c, last, rest, element(c, last));
      previous = second != 0 ? last : cell;
    } else {
      qqwlst(&c, previous, tables, element(c, previous));
      qqwlst(&c, last, rest, element(c, last));
      previous = last;
    }
    cell = rest;
  }
}

void take_view_expressions(CompileContext& c, const std::int32_t* analysis) {
  namespace col = expr::column;
  constexpr auto bytes = static_cast<std::size_t>(expr::size_bytes);
  for (std::int32_t cell = analysis[a::ctx::view_columns]; cell != 0; cell = next(c, cell)) {
    const std::int32_t column = element(c, cell);
    const std::int32_t expression = word(c, column, col::view_expression);
    if (expression == 0) continue;
    const std::int32_t ordinal = word(c, column, col::ordinal);
    const std::int32_t blen = word(c, column, col::blen);
    const std::int32_t replaced = qqwsal(&c, expr::size_bytes);
    std::memcpy(qqwsad(&c, replaced), qqwsad(&c, column), bytes);
    set_word(c, expression, expr::replaced_column, replaced);
    std::memcpy(qqwsad(&c, column), qqwsad(&c, expression), bytes);
    const std::int32_t taken = word(c, column, expr::kind);
    if (taken == expr::kind_code::column && word(c, column, col::ordinal) == -1) {
      set_word(c, column, col::ordinal, ordinal);
      set_word(c, column, col::blen, blen);
    } else if (taken == expr::kind_code::literal) {
      const std::int32_t type = word(c, column, expr::data_type);
      if (type != 0) {
        a::summary_word(c, sm::constant_area) +=
            qqxwdt(get_word(c, type, data_type::code), get_word(c, type, data_type::length), 0);
      }
    }
  }
}

}  // namespace
}  // namespace tavik::compiler

using namespace tavik::compiler;

std::int32_t qmivie(CompileContext* context, std::int32_t reference, const std::int32_t* position,
                    std::int32_t* analysis, std::int32_t* in_out) {
  CompileContext& c = *context;
  const std::int32_t root = qmrvie(context, word(c, reference, tr::table_id));
  set_word(c, reference, tr::caller_word, root);
  merge_summary(c, root);

  const auto flag = [&](std::int32_t n) { return analysis[a::ctx::flags + n] != 0; };
  const std::int32_t query = word(c, root, r::statement);
  std::int32_t grouping = 0;
  bool materialised = false;
  if (kind(c, query) != sk::query_spec) {
    set_word(c, reference, tr::view_updatable, 0);
    materialised = true;
  } else if (word(c, root, r::temporary_references) != 0 || *in_out != 0) {
    grouping = 1;
    set_word(c, reference, tr::view_updatable, 0);
    materialised = true;
  } else {
    // A subquery is a query level also in UPDATE and DELETE, whose own level is not: a
    // grouped or DISTINCT view merged into it would lose its groups or its duplicates.
    if (flag(a::flag::result_query) || flag(a::flag::subquery)) {
      grouping = word(c, query, q::grouping_mark);
      materialised =
          must_materialise(c, query, analysis[a::ctx::owner], analysis[a::ctx::from_count], grouping);
    }
    const std::int32_t statement = a::summary_word(c, sm::statement);
    const std::int32_t statement_kind = statement != 0 ? kind(c, statement) : -1;
    if ((statement_kind == sk::update_searched || statement_kind == sk::delete_searched) &&
        word(c, reference, tr::view_updatable) == view_updatable_by_catalog) {
      materialised = true;
    }
  }
  if (materialised) return materialise(c, reference, root, grouping, analysis);

  *in_out = grouping;
  merge(c, position, query, analysis);
  count_references(c, root);
  return 1;
}

void qmtvie(CompileContext* context, std::int32_t* analysis) {
  CompileContext& c = *context;
  const std::int32_t from = analysis[a::ctx::from_list];
  const std::int32_t owner = analysis[a::ctx::owner];
  const bool query_level = analysis[a::ctx::flags + a::flag::result_query] != 0 ||
                           analysis[a::ctx::flags + a::flag::subquery] != 0;
  if (query_level && owner != 0 && kind(c, owner) == sk::query_spec) {
    for (std::int32_t cell = from; cell != 0; cell = next(c, cell)) {
      const std::int32_t query = view_of_primary(c, element(c, cell));
      if (query == 0) continue;
      if (word(c, owner, q::group_by) == 0) set_word(c, owner, q::group_by, word(c, query, q::group_by));
      if (word(c, owner, q::having) == 0) set_word(c, owner, q::having, word(c, query, q::having));
    }
  }
  replace_views(c, from);
  take_view_expressions(c, analysis);
}

std::int32_t qmclog(CompileContext* context, const std::int32_t* position, std::int32_t a, std::int32_t b,
                    std::int32_t operator_kind) {
  if (b == 0) return a;
  if (a == 0) return b;
  return qqcbix(context, position, operator_kind, a, b, 0, 0);
}

std::int32_t qmisvw(CompileContext* context, std::int32_t reference) {
  return reference != 0 && word(*context, reference, tr::caller_word) != 0 ? 1 : 0;
}

std::int32_t qmvctr(CompileContext* context, std::int32_t column, std::int32_t reference) {
  if (reference == 0) return 0;
  CompileContext& c = *context;
  const std::int32_t query = view_query(c, reference);
  if (query == 0 || kind(c, query) != sk::query_spec) return 0;
  std::int32_t element = 0;
  std::int32_t rest = 0;
  qqglea(context, word(c, query, q::select_list), word(c, column, expr::column::ordinal), &element, &rest);
  return element != 0 ? word(c, element, select_item::word_2) : 0;
}

std::int32_t qmgvgl(CompileContext* context, std::int32_t reference) {
  if (reference == 0) return 0;
  const std::int32_t query = view_query(*context, reference);
  return query != 0 && kind(*context, query) == sk::query_spec ? word(*context, query, q::group_by) : 0;
}

std::int32_t qmglsc(CompileContext* context, std::int32_t reference) {
  if (reference == 0) return 0;
  const std::int32_t root = word(*context, reference, tr::caller_word);
  return root != 0 ? word(*context, root, r::table_references) : 0;
}
