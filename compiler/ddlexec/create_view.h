// CREATE VIEW: the view row, the objects it uses, its columns and their links to base-table
// columns, its Level-2 description, its stored tree and its regenerated text, in one
// dictionary transaction. In private recompilation only the rebuilt tree is stored again.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor (the statement node and the DDL root).
TAVIK_API void qrevie(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
// Creates the view's columns; *status 0, or nonzero after the refusal was reported.
TAVIK_API void qrviec(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t view_id,
                      std::int32_t root);
