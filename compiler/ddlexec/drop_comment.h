// SET PATH, DROP and COMMENT: the executors that name their target rather than define it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executors (the statement node and the DDL root).
TAVIK_API void qresep(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qredrp(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrecom(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
