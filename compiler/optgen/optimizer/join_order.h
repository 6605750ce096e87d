// Predicate-group lists for costing and the join order groups of the order search.
//
// A counted list is a word holding the count n followed by n words. The join order groups
// keep the tables of one top-level FROM item together, in written order; the search
// permutes groups, never the tables inside one.
#pragma once

#include <cstdint>
#include <span>

#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// --- Sets and lists of predicate groups -----------------------------------------------------------
// The set of the predicate groups of a set of predicate records.
TAVIK_API void qofsgs(tavik::compiler::CompileContext* context, const std::uint8_t* records, std::uint8_t* groups);
// The selectivity of a set of predicate records.
TAVIK_API float qogsfp(tavik::compiler::CompileContext* context, const std::uint8_t* records);
// A set of groups as a counted list, in ascending order.
TAVIK_API void qogsgl(tavik::compiler::CompileContext* context, const std::uint8_t* groups, std::int32_t* list);
// The predicate records of a counted list of groups, as a counted list in the groups' order.
TAVIK_API void qoglfl(tavik::compiler::CompileContext* context, const std::int32_t* groups, std::int32_t* records);
// Sorts a counted list of groups by ascending rank (cost over the fraction rejected).
TAVIK_API void qososc(tavik::compiler::CompileContext* context, std::int32_t* groups);
// The smallest integral value not below x, for x >= 0.
TAVIK_API double qoroof(double x);
// Sorts a counted list of groups for reading the SCO's table through the path: by the mean
// key position of each group's columns, ascending, equal means by ascending cost.
TAVIK_API void qososk(tavik::compiler::CompileContext* context, std::int32_t* groups, std::int32_t record,
                      std::int32_t sco);
// Orders a counted list of groups as a start condition of the path.
TAVIK_API void qosost(tavik::compiler::CompileContext* context, std::int32_t* groups, std::int32_t record,
                      std::int32_t sco);
// The members of a set of predicate records as a counted list, in ascending order.
TAVIK_API void qostol(tavik::compiler::CompileContext* context, const std::uint8_t* records, std::int32_t* list);

// --- Join order groups ------------------------------------------------------------------------------
// Groups the m tables of the list (SCO numbers) and starts the permutation at the given order.
TAVIK_API void qoiper(tavik::compiler::CompileContext* context, std::int32_t m, const std::int32_t* tables);
// Writes the next order of the groups over the list and returns 1, with the first list
// position that changed and the number of positions from there to the last change; 0 when
// every order was produced.
TAVIK_API std::int32_t qonper(tavik::compiler::CompileContext* context, std::int32_t* first, std::int32_t* count,
                              std::int32_t* tables);

namespace tavik::compiler::optimizer {

// The mean key position in the path of the columns of the group's first record on the
// SCO's side; a column outside the key counts -1, and so does a group without columns.
double mean_key_position(CompileContext& c, std::int32_t sco, std::int32_t record, std::int32_t group);
double mean_key_position(CompileContext& c, std::int32_t sco, std::int32_t record,
                         const PredicateGroup& group);
// The rank by which the row tests are ordered, cheapest first: cost / (1 - selectivity).
double join_order_rank(const PredicateGroup& group);
// Two neighbours of a rank-sorted list change places only above this difference, so that
// groups of equal rank keep their order whatever the rounding.
inline constexpr double rank_margin = 5e-07;

// One step of the walk through every order of the groups that `qonper` takes, at level k
// (k < last = groups - 1 - k): the group at level k moves one position on, or back to
// position k once it stood at `last`, changing places with the group there, which is
// answered. The search's table of the walk's sequence takes the same step, so the two
// cannot drift apart.
constexpr std::uint16_t step_group_order(std::span<std::uint16_t> at_position, std::span<std::uint16_t> of_group,
                                         std::int32_t k, std::int32_t last) {
  const std::int32_t from = of_group[static_cast<std::size_t>(k)];
  const std::int32_t to = from == last ? k : from + 1;
  const std::uint16_t other = at_position[static_cast<std::size_t>(to)];
  at_position[static_cast<std::size_t>(from)] = other;
  at_position[static_cast<std::size_t>(to)] = static_cast<std::uint16_t>(k);
  of_group[other] = static_cast<std::uint16_t>(from);
  of_group[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(to);
  return other;
}

// Rewrites the list as the members of the groups in the order given (m group numbers).
void write_group_order(CompileContext& c, const std::uint16_t* order, std::int32_t* tables);
// The list after the groups of sequence slots i < j were exchanged in `order`: the slots
// before i and after j keep their tables' positions, and with one table per group so do
// those between them.
void write_group_exchange(CompileContext& c, const std::uint16_t* order, std::int32_t i, std::int32_t j,
                          std::int32_t* tables);

}  // namespace tavik::compiler::optimizer
