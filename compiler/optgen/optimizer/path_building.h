// Building one access path of a table at the current position of a join order: which of
// the pending predicate records it applies, and how each is used (to position the index,
// to test the index entry, or to test the row).
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

namespace tavik::compiler::optimizer {

// One table position of a plan.
struct SolutionEntry {
  std::int32_t record;      // access path record
  std::int32_t read_order;  // 0 forward, 1 backward
  MemberSet applied;        // predicate records applied at this table
  MemberSet start;          // the records that position the index
  std::int32_t unique_row;  // at most one row per row of the outer tables
  MemberSet skip;           // records tested on the index entry
  MemberSet scan;           // records tested on the row
  std::int32_t sco;
  std::int32_t rows;
  float sf;
  float accost;
  float facost;
};

inline constexpr std::int32_t key_slots = 10;

// Whether an equality used in a key slot makes the block's rows not unique: one of its columns
// is an outer join's copy or belongs to a table expression. Building a path over such a
// condition sets the header's no-unique-rows word.
bool equality_loses_unique_rows(CompileContext& c, std::int32_t condition);

}  // namespace tavik::compiler::optimizer

// Fills the entry for the k-th path of the SCO's table read in the given order; 0 when the
// table has no k-th path.
TAVIK_API std::int32_t qogpth(tavik::compiler::CompileContext* context, std::int32_t sco, std::int32_t k,
                              tavik::compiler::optimizer::SolutionEntry* entry, std::int32_t read_order);

// The cost of reading the table through the entry's path at the current position: page
// reads and predicate evaluations.
TAVIK_API void qorcst(tavik::compiler::CompileContext* context, std::int32_t sco,
                      const tavik::compiler::optimizer::SolutionEntry* entry, float* accost, float* facost);
