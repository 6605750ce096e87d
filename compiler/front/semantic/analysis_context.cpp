// The analysis context and its two stacks (module qmecxt): the save stack nests the
// context for every query level, the query-result stack carries the select list of a
// nested query up to the subquery expression that contains it.
#include <algorithm>
#include <string_view>

#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/workspace/diagnostics.h"

using namespace tavik::compiler;
namespace ctx = analysis::ctx;
namespace flag = analysis::flag;

namespace {

std::int32_t& flag_word(std::int32_t* a, std::int32_t n) { return a[ctx::flags + n]; }

// Index into the save stack of the context saved for a level; levels below -1 read the
// first entry. An entry that was never saved is the same fault as an underflow.
std::size_t saved_index(CompileContext* c, std::int32_t level, std::string_view routine) {
  const std::int32_t index = std::max(level + 1, 0);
  if (index > c->saved_context_top) internal_error(*c, routine, err::query_stack_underflow);
  return static_cast<std::size_t>(index);
}

}  // namespace

void qmqini(CompileContext* c, std::int32_t node, std::int32_t n, std::int32_t* a) {
  a[ctx::level] = -1;
  std::fill_n(a + ctx::flags, flag::count, 0);
  flag_word(a, n) = 1;
  a[ctx::nested_kind] = analysis::context_kind::none;
  a[ctx::distinct_count] = 0;
  a[ctx::select_count] = 0;
  a[ctx::from_list] = 0;
  a[ctx::grouped] = 0;
  a[ctx::view_columns] = 0;
  a[ctx::owner] = node;
  a[ctx::join_conditions] = 0;
  c->saved_context_top = -1;
}

void qmqset(CompileContext* c, std::int32_t node, std::int32_t* a) {
  if (c->saved_context_top >= analysis_stack_depth - 1)
    internal_error(*c, "QME: qmqset", err::too_many_subqueries);
  auto& saved = c->saved_contexts[static_cast<std::size_t>(++c->saved_context_top)];
  std::copy_n(a, analysis::words, saved.begin());
  const std::int32_t level = ++a[ctx::level];
  if (level > 0) {
    // The query of INSERT ... SELECT delivers the statement's rows: not a subquery.
    if (flag_word(a, flag::insert) != 0 && level == 1) {
      flag_word(a, flag::result_query) = 1;
    } else {
      flag_word(a, flag::subquery) = 1;
    }
  }
  flag_word(a, flag::select_list) = 0;
  if (flag_word(a, flag::having) != 0) {
    flag_word(a, flag::having) = 0;
    flag_word(a, flag::having_subquery) = 1;
  }
  if (flag_word(a, flag::condition) != 0) {
    flag_word(a, flag::condition) = 0;
    flag_word(a, flag::condition_subquery) = 1;
  }
  a[ctx::nested_kind] = analysis::context_kind::none;
  a[ctx::distinct_count] = 0;
  a[ctx::select_count] = 0;
  a[ctx::from_list] = 0;
  a[ctx::view_columns] = 0;
  a[ctx::join_conditions] = 0;
  a[ctx::owner] = node;
}

void qmqres(CompileContext* c, std::int32_t* a) {
  if (c->saved_context_top < 0) internal_error(*c, "QME: qmqres", err::query_stack_underflow);
  const auto& saved = c->saved_contexts[static_cast<std::size_t>(c->saved_context_top--)];
  std::copy(saved.begin(), saved.end(), a);
}

void qmqget(CompileContext* c, std::int32_t* record, std::int32_t level) {
  const auto& saved = c->saved_contexts[saved_index(c, level, "QME: qmqget")];
  std::copy(saved.begin(), saved.end(), record);
}

void qmqput(CompileContext* c, const std::int32_t* record, std::int32_t level) {
  std::copy_n(record, analysis::words, c->saved_contexts[saved_index(c, level, "QME: qmqput")].begin());
}

void qmqri(CompileContext* c) { c->query_result_top = -1; }

void qmqrph(CompileContext* c, std::int32_t select_list) {
  if (c->query_result_top >= analysis_stack_depth - 1)
    internal_error(*c, "QME: qmqrph", err::union_too_complicated);
  c->query_results[static_cast<std::size_t>(++c->query_result_top)] = select_list;
}

void qmqrpp(CompileContext* c, std::int32_t* select_list) {
  if (c->query_result_top < 0) internal_error(*c, "QME: qmqrpp", err::query_result_underflow);
  *select_list = c->query_results[static_cast<std::size_t>(c->query_result_top--)];
}

void qmseev(std::int32_t* a, std::int32_t n) { flag_word(a, n) = 1; }
void qmreev(std::int32_t* a, std::int32_t n) { flag_word(a, n) = 0; }
std::int32_t qminev(const std::int32_t* a, std::int32_t n) { return a[ctx::flags + n] != 0 ? 1 : 0; }
