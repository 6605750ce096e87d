// The operand stack and the predicate groups of the optimizer work area (work_area.h).
//
// Predicate evaluation pushes one operand entry per evaluated leaf or operator; a
// predicate's entry carries the set of predicate groups that hold its selectivity and
// cost. A group without key carries its whole selectivity in the lower-bound word; a keyed
// group collects the two sides of a range on one column, whose sum minus 1 is the
// fraction between them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// --- Operand stack ------------------------------------------------------------------------------
// Copies the entry onto the top (-11111 when 128 are there).
TAVIK_API void qospsh(tavik::compiler::CompileContext* context, const tavik::compiler::optimizer::OperandEntry* entry);
// Copies the top entry out and removes it (-19240 when the stack is empty).
TAVIK_API void qospop(tavik::compiler::CompileContext* context, tavik::compiler::optimizer::OperandEntry* entry);

// --- Predicate groups ---------------------------------------------------------------------------
// Marks every group free.
TAVIK_API void qoingp(tavik::compiler::CompileContext* context);
// Takes the lowest-numbered free group, in use without key; -11115 when none is free.
TAVIK_API std::int32_t qoaggp(tavik::compiler::CompileContext* context);
// Frees one group, or every group of a set.
TAVIK_API void qodggp(tavik::compiler::CompileContext* context, std::int32_t group);
TAVIK_API void qodsgp(tavik::compiler::CompileContext* context, const std::uint8_t* groups);
// The selectivity of one group.
TAVIK_API float qosggp(tavik::compiler::CompileContext* context, std::int32_t group);
// Copies a set of groups into fresh groups, merging keyed groups on the same column.
TAVIK_API void qorsgp(tavik::compiler::CompileContext* context, const std::uint8_t* groups, std::uint8_t* result);
// The combined selectivity of a set of groups.
TAVIK_API float qossgp(tavik::compiler::CompileContext* context, const std::uint8_t* groups);

namespace tavik::compiler::optimizer {

// --- Operand entry words by kind ----------------------------------------------------------------
// Column: node, SCO number, column number, ON-clause flag.
inline constexpr std::size_t column_node = 0;
inline constexpr std::size_t column_sco = 1;
inline constexpr std::size_t column_number = 2;
inline constexpr std::size_t column_on_clause = 3;
// Value not known: 0 only for a parameter.
inline constexpr std::size_t unknown_not_parameter = 0;
// Subquery: cardinality (float), grouped flag, level at which it is constant (-1 none).
inline constexpr std::size_t subquery_cardinality = 0;
inline constexpr std::size_t subquery_grouped = 1;
inline constexpr std::size_t subquery_level = 2;

// The predicate-group set of a predicate entry (words 3-19).
inline std::uint8_t* group_set(OperandEntry& e) { return reinterpret_cast<std::uint8_t*>(e.words.data()); }
inline const std::uint8_t* group_set(const OperandEntry& e) {
  return reinterpret_cast<const std::uint8_t*>(e.words.data());
}

// The value of a constant entry (words 3-4).
inline double constant_value(const OperandEntry& e) {
  double v;
  std::memcpy(&v, e.words.data(), sizeof v);
  return v;
}
inline void set_constant_value(OperandEntry& e, double v) { std::memcpy(e.words.data(), &v, sizeof v); }

inline float word_float(std::int32_t w) { return std::bit_cast<float>(w); }
inline std::int32_t float_word(float f) { return std::bit_cast<std::int32_t>(f); }

// The selectivity of a group's bounds.
inline float bound_selectivity(const PredicateGroup& g) {
  const float s = g.lower + g.upper - 1.0F;
  return s > 0.0F ? s : 0.002F;
}

// The product of the selectivities of a set of groups already merged by qorsgp, kept above
// the smallest float; the groups stay in use.
float merged_selectivity(CompileContext& c, const std::uint8_t* merged);

// The groups of a set merged as qorsgp merges them, held by the caller: costing merges the
// groups of every candidate path only to read them, and copies in the work area would be
// handed out, searched for and freed each time. The copies stand in the order of the
// numbers qorsgp would give them, so that products and sorts see the same sequence.
struct MergedGroups {
  static constexpr std::int32_t capacity = 32;
  std::array<PredicateGroup, capacity> groups;
  std::int32_t count;
};
// false, and nothing usable merged, when the set holds more groups than the capacity; the
// caller then merges through qorsgp.
bool merge_groups(CompileContext& c, const std::uint8_t* groups, MergedGroups& merged);
// merged_selectivity of groups merged by merge_groups.
float merged_selectivity(const MergedGroups& merged);

}  // namespace tavik::compiler::optimizer
