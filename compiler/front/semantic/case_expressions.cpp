// Analysers of CASE expressions (also NULLIF and COALESCE, which the parser builds as
// CASE), subqueries used as values, EXISTS and the null tests that analysis and the
// optimizer build. A CASE takes the union of its typed results; NULL results and untyped
// markers then take the CASE's type, and the CASE's collation comes from its results.
#include <algorithm>

#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/operation_collation.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;
namespace k = expr::kind_code;

constexpr std::int32_t case_results_incompatible =
    -12273;  // "The types of the results of a CASE expression" ...
constexpr std::int32_t case_type_unknown =
    -12274;  // "The type of the CASE expression result cannot be determined"
constexpr std::int32_t case_all_null = -12275;  // "At least one result in a CASE expression must be non-null"
constexpr std::int32_t subquery_illegal = -12571;  // "Subquery construction illegal in this context"

std::int32_t result_of(CompileContext& c, std::int32_t when) { return word_of(c, when, expr::when::result); }

template <class Fn>
void for_each_when(CompileContext& c, std::int32_t node, const Fn& fn) {
  for (std::int32_t cell = word_of(c, node, expr::case_::whens); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t when = get_word(c, cell, ws::cell_element);
    if (when != 0 && result_of(c, when) != 0) fn(when, result_of(c, when));
  }
}

// A character result beside a national one is cast to national.
void cast_character_results(CompileContext& c, std::int32_t node) {
  bool national = false;
  for_each_when(c, node,
                [&](std::int32_t, std::int32_t r) { national |= class_of(c, r) == tclass::national; });
  if (!national) return;
  for_each_when(c, node, [&](std::int32_t when, std::int32_t r) {
    if (class_of(c, r) == tclass::character) set_word(c, when, expr::when::result, qmicst(&c, r));
  });
}

// The collation of the results, unless the CASE has its own: one collation shared by the
// results, with their weakest coercibility; results of different collations give none.
void derive_collation(CompileContext& c, std::int32_t node) {
  if (word_of(c, node, expr::collation) != 0) return;
  std::int32_t collation = 0;
  std::int32_t weakest = coercibility::explicit_;
  bool conflict = false;
  for_each_when(c, node, [&](std::int32_t, std::int32_t r) {
    if (kind_of(c, r) == k::null_value) return;
    const std::int32_t own = word_of(c, r, expr::collation);
    if (collation == 0) collation = own;
    if (collation != own) conflict = true;
    weakest = std::min(weakest, word_of(c, r, expr::coercibility));
  });
  set_word(c, node, expr::coercibility, conflict ? coercibility::none : weakest);
  set_word(c, node, expr::collation, conflict ? 0 : collation);
}

}  // namespace

void qmacas(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t operand = word_of(c, node, expr::case_::operand);
  if (operand != 0) {
    // The operand and the holder that stands for it in the WHEN comparisons type each other.
    const std::int32_t holder = word_of(c, node, expr::linked);
    qmdunk(ctx, kind_of(c, operand), operand, holder != 0 ? holder : operand, unknown_mode::error);
  }
  set_word(c, node, expr::eval_class, eval_class::fixed);
  set_word(c, node, expr::nullable, 0);
  cast_character_results(c, node);

  bool non_null = false;
  bool typed = false;
  for_each_when(c, node, [&](std::int32_t when, std::int32_t r) {
    if (kind_of(c, r) == k::null_value) {
      set_word(c, node, expr::nullable, 1);
      summary_word(c, summary::typed_null) = 1;
    } else {
      non_null = true;
      const std::int32_t r_class = class_of(c, r);
      if (r_class != tclass::unknown) {
        if (!typed) {
          typed = true;
          give_type(c, node, new_type(c, type_of(c, r)), r_class);
        } else {
          // After a misfit the CASE's class is 0, and the next result that fits takes the
          // union again; every later result is still checked.
          const std::int32_t own = class_of(c, node);
          if (is_lob_class(own) || is_lob_class(r_class) ||
              (own != tclass::none && r_class != tclass::none && own != r_class)) {
            report_on(c, r, case_results_incompatible);
            set_class(c, node, tclass::none);
          } else {
            // The union is written into the CASE's own data type node.
            const std::int32_t type = type_node_of(c, node);
            const Type t = read_type(c, type);
            std::int32_t words[data_type::size_words] = {t.code, t.length, t.scale, t.subcode};
            std::int32_t union_class = tclass::none;
            qmtpun(ctx, type, type_node_of(c, r), words, &union_class, union_mode::case_);
            for (std::int32_t w = 0; w < data_type::size_words; ++w) set_word(c, type, w, words[w]);
            set_class(c, node, union_class);
          }
        }
        if (word_of(c, r, expr::nullable) != 0) set_word(c, node, expr::nullable, 1);
      }
    }
    // The WHEN node's class already combines its result with its condition.
    set_word(c, node, expr::eval_class, combine_eval_class(eval_of(c, node), eval_of(c, when)));
  });

  if (!non_null) {
    report_on(c, node, case_all_null);
    set_class(c, node, tclass::none);
    return;
  }
  if (!typed || class_of(c, node) == tclass::unknown) {
    report_on(c, node, case_type_unknown);
    return;
  }
  for_each_when(c, node, [&](std::int32_t when, std::int32_t r) {
    give_type(c, when, type_node_of(c, node), class_of(c, node));
    if (kind_of(c, r) == k::null_value) {
      give_type(c, r, type_node_of(c, node), class_of(c, node));
      set_word(c, node, expr::nullable, 1);
      note_typed_null(c, type_of(c, node).length);
    } else if (class_of(c, r) == tclass::unknown) {
      // A marker result takes the CASE's type, a numeric one with all 45 digits.
      qmdunk(ctx, k::case_, node, r, unknown_mode::error);
    }
  });
  derive_collation(c, node);
}

void qmaque(CompileContext* ctx, std::int32_t node, std::int32_t result_list, std::int32_t* analysis) {
  CompileContext& c = *ctx;
  const std::int32_t owner = analysis[ctx::owner];
  const bool grouped_owner = owner != 0 && get_word(c, owner, stmt::kind) == stmt::kind_code::query_spec &&
                             get_word(c, owner, stmt::query_spec::group_by) != 0;
  if (analysis[ctx::flags + flag::set_function] != 0 ||
      (analysis[ctx::flags + flag::select_list] != 0 && grouped_owner)) {
    report_on(c, node, subquery_illegal);
  }
  if (result_list == 0) return;
  const std::int32_t item = get_word(c, result_list, ws::cell_element);
  if (item == 0 || get_word(c, item, select_item::kind) != select_item::kind_code::value) return;
  const std::int32_t value = get_word(c, item, select_item::word_2);
  if (value == 0) return;
  set_word(c, node, expr::eval_class, eval_class::column);
  give_type(c, node, type_node_of(c, value), class_of(c, value));
}

void qmaex(CompileContext* ctx, std::int32_t node) {
  set_word(*ctx, node, expr::type_class, tclass::truth);
  set_word(*ctx, node, expr::eval_class, eval_class::row);
}

void qmaisn(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t operand = word_of(c, node, expr::predicate::operand);
  qmdunk(ctx, k::is_null, operand, operand, unknown_mode::error);
  qmchos(ctx, k::is_null, operand, operand);
  set_word(c, node, expr::type_class, tclass::truth);
  set_word(c, node, expr::eval_class, eval_class::row);
}
