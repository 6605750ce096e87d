// The program prologue and the small generators that serve the walk: the start of every
// program (BEG, the transition tables dropped, national parameters validated, the TDA
// headers of positioned tables filled from their templates), the user values a statement
// refers to, the rows kept for triggers, the slots of UPDATE targets, the propagation of a
// select list into the output columns and the test whether a FROM element is read by key.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// The program prologue of the statement at `root`.
TAVIK_API void begin(tavik::compiler::CompileContext* context, std::int32_t root);
// UOP for each user value the statement uses, into its slot (reserved once).
TAVIK_API void qbemsu(tavik::compiler::CompileContext* context);

// --- Rows kept for triggers -------------------------------------------------------------------
// The changed row (TDA number `tda`) into the OLD transition table; kind 12 DELETE, 11 UPDATE.
TAVIK_API void oldvalue(tavik::compiler::CompileContext* context, std::int32_t tda, std::int32_t kind);
// The new row into the NEW transition table.
TAVIK_API void newvalue(tavik::compiler::CompileContext* context, std::int32_t tda);

// --- Values of UPDATE targets and of the output columns -------------------------------------------
// Storage for the value of each assignment of an UPDATE.
TAVIK_API void qboscl(tavik::compiler::CompileContext* context, std::int32_t assignments);
// Moves each select item's value into its output column.
TAVIK_API void qbprop(tavik::compiler::CompileContext* context, std::int32_t select_list);
// 1 when every table of a FROM element is read by key (at most one row).
TAVIK_API std::int32_t qbtguf(tavik::compiler::CompileContext* context, std::int32_t element);

namespace tavik::compiler::codegen {

// Characters of a user-value slot.
inline constexpr std::int32_t user_value_length = 128;

// The slot of user value k (1 USER, 2 SESSION_USER, 3 SYSTEM_USER, 4 CURRENT_PROGRAM),
// reserved on first use.
void reserve_user_value(CompileContext& c, std::int32_t k);

}  // namespace tavik::compiler::codegen
