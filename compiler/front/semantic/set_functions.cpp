// Analysis of the set functions COUNT, AVG, SUM, MAX and MIN: where they may stand, what
// their argument may hold, which query their aggregation belongs to (the DISTINCT
// quantifiers are counted for that query's analysis context), and their result types.
#include <algorithm>
#include <array>

#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/values/operation_collation.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;
namespace k = expr::kind_code;

constexpr std::int32_t misplaced_set_function =
    -12213;                                             // "Set function not specified in a SELECT clause" ...
constexpr std::int32_t nested_set_function = -12210;    // "Operand of set function includes a set function"
constexpr std::int32_t not_bound_in_having = -12226;    // "Set function argument not bound in HAVING context"
constexpr std::int32_t correlated_expression = -12212;  // "Operand of set function includes a correlated" ...

// SUM and AVG add ten digits; a float result has at least 15.
constexpr std::int32_t added_digits = 10;
constexpr std::int32_t min_float_digits = 15;

bool flag_of(const std::int32_t* analysis, std::int32_t n) { return analysis[ctx::flags + n] != 0; }

// The column reference behind an argument of evaluation class 6 (a holder stands for its operand).
std::int32_t outer_column(CompileContext& c, std::int32_t argument) {
  if (kind_of(c, argument) == k::holder) argument = word_of(c, argument, expr::operand);
  return argument != 0 && kind_of(c, argument) == k::column ? argument : 0;
}

// An outer column is aggregated by its own query: allowed only while that query analyses
// its HAVING condition, and its DISTINCT counts there.
void check_outer_argument(CompileContext& c, std::int32_t argument, bool distinct, std::int32_t* analysis) {
  const std::int32_t column = outer_column(c, argument);
  const std::int32_t table = column != 0 ? word_of(c, column, expr::column::table_reference) : 0;
  if (table == 0) return;
  const std::int32_t level = get_word(c, table, table_ref::query_level);
  std::array<std::int32_t, words> saved{};
  std::int32_t* context = analysis;
  if (level != analysis[ctx::level]) {
    qmqget(&c, saved.data(), level);
    context = saved.data();
  }
  if (!flag_of(context, flag::having)) {
    report_on(c, argument, not_bound_in_having);
    return;
  }
  if (!distinct) return;
  ++context[ctx::distinct_count];
  if (context != analysis) qmqput(&c, context, level);
}

void type_sum_or_average(CompileContext& c, std::int32_t node, std::int32_t kind, std::int32_t argument) {
  const std::int32_t a_class = class_of(c, argument);
  if (a_class == tclass::none) return;
  if (a_class != tclass::numeric && !is_interval_class(a_class)) {
    report_expected(c, argument, fault::invalid_operand, "NUMERIC or INTERVAL");
    return;
  }
  if (is_interval_class(a_class)) {
    give_type(c, node, type_node_of(c, argument), a_class);
    return;
  }
  const Type a = type_of(c, argument);
  Type result;
  if (a.code == ctype::approximate) {
    result = {ctype::approximate, std::max(a.length, min_float_digits), -1, 0};
  } else if (kind == k::avg && a.code == ctype::integer) {
    result = {ctype::integer, a.length, 0, 0};
  } else if (kind == k::avg) {
    const std::int32_t p = std::min(a.length + added_digits, max_precision);
    result = {ctype::decimal, p, a.scale + (p - a.length), 0};
  } else {
    result = {a.code, std::min(a.length + added_digits, max_precision), a.scale, 0};
  }
  give_type(c, node, new_type(c, result), tclass::numeric);
}

}  // namespace

void qmasfn(CompileContext* ctx, std::int32_t node, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  set_word(c, node, expr::eval_class, eval_class::set_function);
  const bool misplaced = !flag_of(analysis, flag::select_list) && !flag_of(analysis, flag::having) &&
                         !flag_of(analysis, flag::having_subquery);
  if (misplaced) report_on(c, node, misplaced_set_function);

  const std::int32_t kind = kind_of(c, node);
  const std::int32_t argument = word_of(c, node, expr::set_function::argument);
  if (argument != 0) {
    set_word(c, node, expr::depends_on, word_of(c, argument, expr::depends_on));
    qmdunk(ctx, kind, argument, argument, unknown_mode::error);
    const bool distinct =
        word_of(c, node, expr::set_function::quantifier) == expr::set_function::quantifier_distinct;
    switch (eval_of(c, argument)) {
      case eval_class::set_function:
      case eval_class::mixed_set:
        report_on(c, argument, nested_set_function);
        break;
      case eval_class::column:
        if (misplaced) break;
        if (!flag_of(analysis, flag::select_list) && !flag_of(analysis, flag::having)) {
          report_on(c, argument, not_bound_in_having);
        } else if (distinct) {
          ++analysis[ctx::distinct_count];
        }
        break;
      case eval_class::outer_column:
        if (!misplaced) check_outer_argument(c, argument, distinct, analysis);
        break;
      case eval_class::outer:
        report_on(c, node, correlated_expression);
        break;
      default:
        break;
    }
  } else if (kind != k::count) {
    return;
  }

  switch (kind) {
    case k::count:
      set_word(c, node, expr::nullable, 0);
      set_word(c, node, expr::non_negative, 1);
      give_type(c, node, new_type(c, {ctype::integer, 10, 0, subcode::integer}), tclass::numeric);
      return;
    case k::avg:
    case k::sum:
      type_sum_or_average(c, node, kind, argument);
      return;
    default:  // MAX, MIN
      give_type(c, node, type_node_of(c, argument), class_of(c, argument));
      qmcoll(ctx, node, collation_operation::max_min, argument, 0);
      return;
  }
}
