// Completion of a bound column reference: where its value comes from (this query or an
// enclosing one), its evaluation and type class, and the grouping rules of HAVING and of
// the select list of a grouped query.
#include <array>

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/semantic/walk_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
namespace ac = analysis::ctx;

// Both codes can be reported for the same query, since the HAVING clause and the select list are
// tested separately.
constexpr std::int32_t having_not_grouped = -12209;  // "Column <%> identified in HAVING clause but not" ...
constexpr std::int32_t select_not_grouped = -12205;  // "Column <%> not referenced in GROUP BY clause"

// Each flag has a word of its own, counted from ac::flags; any nonzero value means set.
bool flag_set(const std::int32_t* context, std::int32_t n) { return context[ac::flags + n] != 0; }

// A word of the query specification that owns a level; 0 when the owner is another node.
std::int32_t query_word(CompileContext& c, std::int32_t owner, std::int32_t word) {
  // The kind is tested first because the word offsets are valid only for a query specification.
  // For other owners the 0 reads as no GROUP BY, no HAVING and no mark to clear.
  if (owner == 0 || get_word(c, owner, stmt::kind) != stmt::kind_code::query_spec) return 0;
  return get_word(c, owner, word);
}

// The enclosing subquery now depends on the outer row.
void mark_correlated(CompileContext& c, std::int32_t owner) {
  // The mark only ever goes from set to 0 here, so further outer references in the same subquery
  // change nothing.
  if (query_word(c, owner, stmt::query_spec::uncorrelated) != 0) set_word(c, owner, stmt::query_spec::uncorrelated, 0);
}

// The name is written out from the column's name node into a local buffer, which has to live until
// report_at returns. The error is placed at the column's own position.
void report_column(CompileContext& c, std::int32_t column, std::int32_t code) {
  std::array<char, name_text_bytes> name;
  qmrnms(&c, name_mode::column_name, get_word(c, column, expr::column::name), name.data(),
         static_cast<std::int32_t>(name.size()));
  ParameterList items;
  items.add('E', name.data());
  analysis::report_at(c, column, expr::position, code, severity_error, items.view());
}

}  // namespace

// Works in two steps: first the source, class and nullability of the value, then the grouping
// rules. The column must already be bound, and a view expression behind it must already have its
// evaluation class, because that class is copied from it.
void qmacol(CompileContext* ctx, std::int32_t column, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  namespace col = expr::column;
  const std::int32_t table = get_word(c, column, col::table_reference);
  // An unbound column has no level to compare and is left untouched.
  if (table == 0) return;
  const std::int32_t level = get_word(c, table, table_ref::query_level);
  // Levels count inward, so a smaller number is further out: a table of level 0 named in a query
  // of level 1 is an outer one.
  const bool outer = level < analysis[ac::level];
  const std::int32_t owner = analysis[ac::owner];

  const std::int32_t view_expression = get_word(c, column, col::view_expression);
  if (view_expression == 0) {
    // The list of tables starts with one cell that holds this table and has no successor.
    set_word(c, column, expr::depends_on, new_cell(c, table, 0));
    set_word(c, column, expr::eval_class, outer ? eval_class::outer_column : eval_class::column);
    if (outer) mark_correlated(c, owner);
  } else {
    // Both tests are needed: a computed expression has no column statistics to pass on, and an
    // outer column is not a plain column of the view's own query.
    if (get_word(c, view_expression, expr::kind) == expr::kind_code::column &&
        get_word(c, view_expression, expr::eval_class) == eval_class::column) {
      // A view column that is a plain column keeps that column's domain and subcode.
      const std::int32_t own = get_word(c, column, col::statistics);
      // The values are copied into the column's own statistics node, so the node of the view's
      // column is not shared. If either node is absent, nothing is copied.
      const std::int32_t base = get_word(c, view_expression, col::statistics);
      if (own != 0 && base != 0) {
        set_word(c, own, column_stats::subcode, get_word(c, base, column_stats::subcode));
        set_word(c, own, column_stats::domain_id, get_word(c, base, column_stats::domain_id));
      }
      // This must come before nullable is set below, which reads the option written here.
      set_word(c, column, col::null_value_option, get_word(c, view_expression, col::null_value_option));
    }
    // Seen from an inner query, a column becomes an outer column and a row expression an outer
    // expression. Other classes stay as they are, but the subquery is marked as correlated all the
    // same.
    std::int32_t value_class = get_word(c, view_expression, expr::eval_class);
    if (outer) {
      if (value_class == eval_class::column) value_class = eval_class::outer_column;
      if (value_class == eval_class::row) value_class = eval_class::outer;
      mark_correlated(c, owner);
    }
    set_word(c, column, expr::eval_class, value_class);
    // The new cell goes in front of the list in the caller's context, so the latest view column
    // comes first.
    analysis[ac::view_columns] = new_cell(c, column, analysis[ac::view_columns]);
  }

  set_word(c, column, expr::nullable, get_word(c, column, col::null_value_option));
  const std::int32_t type = get_word(c, column, expr::data_type);
  // Without a type node the class is 0, since there is no type code to look up.
  set_word(c, column, expr::type_class, type != 0 ? type_class_of(get_word(c, type, data_type::code)) : 0);

  // An argument of a set function need not be grouped: in SUM(B), B may be missing from GROUP BY.
  // Everything above still applies to it.
  if (flag_set(analysis, analysis::flag::set_function)) return;
  std::array<std::int32_t, analysis::words> saved;
  const std::int32_t* query_context = analysis;
  // The context of the table's level is loaded into a local copy so that the caller's own context
  // is not overwritten.
  if (level != analysis[ac::level]) {
    qmqget(ctx, saved.data(), level);
    query_context = saved.data();
  }
  // This is the query that owns the table, whereas `owner` is the query in which the reference
  // stands; for an outer column they differ.
  const std::int32_t query = query_context[ac::owner];
  const std::int32_t group_by = query_word(c, query, stmt::query_spec::group_by);
  const bool grouped = qmicol(ctx, group_by, 0, column) != 0;
  // The flag is taken from the table's level. An outer column used by a subquery inside HAVING is
  // therefore held to the outer query's grouping.
  if (flag_set(query_context, analysis::flag::having) && !grouped) report_column(c, column, having_not_grouped);
  // Here the flag and the clauses are those of the query in which the reference stands. A query
  // with neither GROUP BY nor HAVING is not grouped, so its columns are free.
  if (flag_set(analysis, analysis::flag::select_list) && !grouped &&
      (query_word(c, owner, stmt::query_spec::group_by) != 0 || query_word(c, owner, stmt::query_spec::having) != 0)) {
    report_column(c, column, select_not_grouped);
  }
}
