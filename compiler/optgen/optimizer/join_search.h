// The best path of each table and the best order of a query block's tables.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/path_building.h"
#include "runtime/platform/api.h"

// 1 when the path must not be used because the statement may change its key.
TAVIK_API std::int32_t qodidx(tavik::compiler::CompileContext* context, std::int32_t record);
// The best path of the table at the current position; fills the whole entry.
TAVIK_API void qobpth(tavik::compiler::CompileContext* context, std::int32_t sco,
                      tavik::compiler::optimizer::SolutionEntry* entry);
// The cost and cardinality of the n tables in the list's order; the entries of positions
// from..to (either order) are rebuilt, the others kept.
TAVIK_API void qogsol(tavik::compiler::CompileContext* context, std::int32_t* tables,
                      tavik::compiler::optimizer::SolutionEntry* entries, std::int32_t n, std::int32_t from,
                      std::int32_t to, float* cost, float* card);
// The best order of positions first..n-1, the positions before first fixed; the entries
// carry the order chosen.
TAVIK_API void qobsol(tavik::compiler::CompileContext* context, std::int32_t first, std::int32_t n,
                      tavik::compiler::optimizer::SolutionEntry* best, std::int32_t* tables, std::int32_t* n_out,
                      float* cost, float* card);

namespace tavik::compiler::optimizer {
// Orders of the exhaustive search and visits of the interchange, for tests.
struct SearchCounts {
  std::int32_t orders = 0;
  std::int32_t interchanges = 0;
  std::int32_t interchange_paths = 0;  // best paths the interchange built (not found again)
};
SearchCounts& search_counts();
// Whether the interchange search takes again the entries it has built for a table and the
// set of tables before it (the default); tests turn it off to compare with a full rebuild
// of every trial.
bool& interchange_reuses_paths();

// Starts costing a join order from its first position: every predicate record of the level
// that the join applies is pending, no table is placed.
void start_join_order(CompileContext& c);
}  // namespace tavik::compiler::optimizer
