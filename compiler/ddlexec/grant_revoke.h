// GRANT and REVOKE: one catalog call per privilege, object and ident that the statement
// names; a refusal undoes the whole statement, a warning leaves one combination undone.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executors (the statement node and the DDL root).
TAVIK_API void qregsy(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qregdb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qregtb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrersy(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrerdb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrertb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
