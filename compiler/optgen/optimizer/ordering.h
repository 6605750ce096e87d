// Sorting and grouping decisions of a SELECT plan: a join order that reads the rows already in
// ORDER BY (or GROUP BY) order through indexes, so that no sort is needed; whether the ORDER BY
// and GROUP BY lists agree; how a set function with DISTINCT is evaluated; and the estimated
// number of groups of a grouped query.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// 1 when a plan that delivers the ORDER BY (or GROUP BY) order was built into the entries; the
// flag tells whether the ORDER BY order also groups.
TAVIK_API std::int32_t qoosol(tavik::compiler::CompileContext* context, tavik::compiler::optimizer::SolutionEntry* entries,
                              std::int32_t* n, float* cost, float* card, std::int32_t* groups_match);
// 1 when the ORDER BY list can be delivered by reading its tables one after another; fills the
// table sequence and each entry's set of candidate access paths.
TAVIK_API std::int32_t qocflo(tavik::compiler::CompileContext* context, std::int32_t order_by, std::int32_t select_list,
                              std::int32_t* sequence);
// Appends the entry of sequence entry j's table read through the access path record.
TAVIK_API void qogose(tavik::compiler::CompileContext* context, const std::int32_t* sequence, std::int32_t j,
                      std::int32_t record, std::int32_t* count, tavik::compiler::optimizer::SolutionEntry* entries);
// 1 when reading in ORDER BY order also groups the rows; sets the ORDER BY direction state.
TAVIK_API std::int32_t grpoby(tavik::compiler::CompileContext* context, std::int32_t group_by, std::int32_t order_by,
                              std::int32_t distinct_function);
// Decides how the query's set function with DISTINCT finds its distinct values; the cost
// term it adds is 0.
TAVIK_API float qodagg(tavik::compiler::CompileContext* context);
// The number of groups of a grouped query, and whether it is grouped.
TAVIK_API void qogcrd(tavik::compiler::CompileContext* context, float* card, std::int32_t* grouped);

namespace tavik::compiler::optimizer {

// The ORDER BY table sequence: three words per entry, ended by an entry whose SCO is -1.
namespace order_sequence {
inline constexpr std::int32_t sco = 0;
inline constexpr std::int32_t read_order = 1;
inline constexpr std::int32_t primary_record = 2;
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t entries = sco_limit + 1;
}  // namespace order_sequence

// The ORDER BY direction state of the work area.
namespace order_direction {
inline constexpr std::int32_t ascending = 0;
inline constexpr std::int32_t descending = 1;
inline constexpr std::int32_t undecided = 2;
}  // namespace order_direction

}  // namespace tavik::compiler::optimizer
