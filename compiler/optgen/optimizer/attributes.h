// The optimizer's first walk: attribute analysis. It fixes the collation of comparisons
// with a subquery, rewrites comparisons with ALL, ANY and SOME into NOT EXISTS and EXISTS
// tests over the subquery, gives every COUNT(*) its query level, notes scalar subqueries
// and chains the statement's routine-call records in the compile context.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// The walk over the tree below the root.
TAVIK_API void qoaatr(tavik::compiler::CompileContext* context, std::int32_t root);
// Clears the current level's quantifier record.
TAVIK_API void qoitst(tavik::compiler::CompileContext* context);
// The collation of a comparison with a subquery against its first select expression.
TAVIK_API void qosucl(tavik::compiler::CompileContext* context, std::int32_t query,
                      const tavik::compiler::optimizer::QuantifierRecord* quantifier);
// Moves a comparison with ANY (SOME) into the subquery and turns it into EXISTS.
TAVIK_API void qoanyt(tavik::compiler::CompileContext* context, std::int32_t query,
                      const tavik::compiler::optimizer::QuantifierRecord* quantifier);
// Moves the complement of a comparison with ALL into the subquery and turns it into NOT EXISTS.
TAVIK_API void qoallt(tavik::compiler::CompileContext* context, std::int32_t query,
                      const tavik::compiler::optimizer::QuantifierRecord* quantifier);
// 1 when the query is grouped: GROUP BY, HAVING, or a set function as first select expression.
TAVIK_API std::int32_t qogrpd(tavik::compiler::CompileContext* context, std::int32_t query);
// The query's first select expression.
TAVIK_API std::int32_t qogsex(tavik::compiler::CompileContext* context, std::int32_t query);

namespace tavik::compiler::optimizer {

// Traversal actions of the optimizer's walks.
namespace action {
inline constexpr std::int32_t sentinel = 0;
inline constexpr std::int32_t expression = 1;
inline constexpr std::int32_t statement = 4;
inline constexpr std::int32_t select_item = 9;
inline constexpr std::int32_t select_list = 10;
inline constexpr std::int32_t from_item = 12;
inline constexpr std::int32_t from_list = 13;
inline constexpr std::int32_t where = 14;
inline constexpr std::int32_t having = 16;
}  // namespace action

// Raises the current query level for a subquery; the level records end at 32 levels.
void enter_subquery_level(CompileContext& c);

}  // namespace tavik::compiler::optimizer
