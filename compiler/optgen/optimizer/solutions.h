// Writing a query block's plan into the syntax tree, where the code generator reads it: per
// table the chosen index, read order, unique-row flag and its start, skip and scan
// conditions; per query the FROM list in join order and the condition left for after the
// grouping. The solution routines of UPDATE, DELETE and INSERT choose the path of their one
// table and record it.
#pragma once

#include <cstdint>

#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/work_area.h"
#include "runtime/platform/api.h"

// --- Solution routines ----------------------------------------------------------------------------
// The plan of a query block; the block's cost, cardinality and grouped flag go to the entry.
TAVIK_API void qosque(tavik::compiler::CompileContext* context, tavik::compiler::optimizer::OperandEntry* result);
TAVIK_API void qosupd(tavik::compiler::CompileContext* context);
TAVIK_API void qosdel(tavik::compiler::CompileContext* context);
TAVIK_API void qosins(tavik::compiler::CompileContext* context);

// --- Recording a plan -------------------------------------------------------------------------------
// Records a SELECT plan of n entries: each table's solution, and the FROM list in plan order.
TAVIK_API void qorque(tavik::compiler::CompileContext* context, const tavik::compiler::optimizer::SolutionEntry* entries,
                      std::int32_t n);
// Records one table's solution in its table-reference node.
TAVIK_API void qousco(tavik::compiler::CompileContext* context, std::int32_t table_reference,
                      const tavik::compiler::optimizer::SolutionEntry* entry);
// The condition of a counted list of predicate records joined by AND (0 for an empty list);
// an ON-clause predicate joins only predicates of ON clauses.
TAVIK_API std::int32_t qocptr(tavik::compiler::CompileContext* context, const std::int32_t* records);
// The scan condition of a counted list: the predicates outside ON clauses joined by AND.
TAVIK_API std::int32_t qocpjc(tavik::compiler::CompileContext* context, const std::int32_t* records);
// Marks the AND and OR operands nested in the condition as left out of a scan condition.
TAVIK_API void qojres(tavik::compiler::CompileContext* context, std::int32_t condition);
// The table-reference node of the SCO inside the FROM item, 0 when the item holds none.
TAVIK_API std::int32_t qofsco(tavik::compiler::CompileContext* context, std::int32_t item, std::int32_t sco);
// Marks the conditions of a counted list of predicate records as tested on the index entry.
TAVIK_API void qostop(tavik::compiler::CompileContext* context, const std::int32_t* records);

namespace tavik::compiler::optimizer {

// Words of the table-reference node that hold its plan.
namespace plan {
inline constexpr std::int32_t index_id = 149;    // the chosen path's index (-1 none)
inline constexpr std::int32_t read_order = 150;  // 0 forward, 1 backward
inline constexpr std::int32_t index_only = 151;
inline constexpr std::int32_t descending = 152;  // 10 words each: key directions,
inline constexpr std::int32_t key_columns = 162;  // key column numbers
inline constexpr std::int32_t key_words = 172;    // and the third per-column words
inline constexpr std::int32_t start = 182;       // condition nodes, 0 none
inline constexpr std::int32_t unique_row = 183;
inline constexpr std::int32_t skip = 184;
inline constexpr std::int32_t scan = 185;
inline constexpr std::int32_t description = 186;  // 3 words: key length, record length, LID
inline constexpr std::int32_t description_words = 3;
}  // namespace plan

// Word of a condition node set when the predicate is tested on the index entry.
inline constexpr std::int32_t condition_in_skip = 25;
// Word of a query node set when the chosen indexes deliver the grouping in order.
inline constexpr std::int32_t query_grouped_in_order = 27;

// What a solution routine is about to solve, shown before it solves; the predicate records
// from the level's first to the one being filled belong to the block. Tests watch here,
// since the records are released when the block ends; it is empty otherwise.
using SolutionObserver = void (*)(CompileContext& context, const WorkArea& area);
SolutionObserver& solution_observer();
void observe_solution(CompileContext& c);

}  // namespace tavik::compiler::optimizer
