// Words of the analysed tree that the code generator reads and writes beyond those the
// front end's layouts name: the table reference's words that the optimizer annotates for
// code generation, and the routine-call record. 0-based word indexes, as the front end's
// layouts (compiler/front/tree/*_layout.h) count them; the trees are stored formats, so
// these places keep their values.
#pragma once

#include <cstdint>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/leaf_layout.h"

namespace tavik::compiler::codegen {

// Table reference (SCO node).
namespace sco_word {
inline constexpr std::int32_t transition = table_ref::transition_mark;  // a trigger's transition table
inline constexpr std::int32_t base_index = table_ref::table_id;         // the table's object id
inline constexpr std::int32_t lid = table_ref::lid;                     // -1: no table behind the reference
inline constexpr std::int32_t key_length = table_ref::keylen;
inline constexpr std::int32_t record_length = table_ref::reclen;        // -1 unknown
inline constexpr std::int32_t chosen_index = 149;       // index id of the chosen access path, -1 none
inline constexpr std::int32_t index_only = 151;         // every column the statement reads is in the index
inline constexpr std::int32_t start_condition = 182;    // key condition
inline constexpr std::int32_t unique_row = 183;         // read by key: at most one row
inline constexpr std::int32_t skip_condition = 184;     // key-level restriction
inline constexpr std::int32_t scan_condition = 185;     // residual restriction
inline constexpr std::int32_t index_key_length = 186;
inline constexpr std::int32_t index_record_length = 187;
inline constexpr std::int32_t index_lid = 188;
inline constexpr std::int32_t extra_offset = 195;       // a temporary table's read-set slot in its row
inline constexpr std::int32_t key_parts = table_ref::column_descriptors;
}  // namespace sco_word

// Routine-call record: the chain of the compile context's routine_calls, one record per
// routine call or trigger the statement runs.
namespace call_word {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t program = routine_call::routine;  // the program id the CSD names
inline constexpr std::int32_t kind = 4;                         // 0 routine call, 2 INSTEAD OF trigger
inline constexpr std::int32_t granularity = routine_call::detail_1;  // set: a trigger
inline constexpr std::int32_t old_table = 6;
inline constexpr std::int32_t new_table = 7;
inline constexpr std::int32_t old_row = 8;
inline constexpr std::int32_t new_row = 9;
inline constexpr std::int32_t parameter_count = routine_call::parameter_count;
inline constexpr std::int32_t status_descriptor = 14;  // the CSD's index, the operand of CAL
inline constexpr std::int32_t routine = 0;             // kind of a routine call
inline constexpr std::int32_t instead_of = 2;
}  // namespace call_word

}  // namespace tavik::compiler::codegen
