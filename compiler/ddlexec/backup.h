// BACKUP and the online backup bracket (START, COMMIT and ROLLBACK BACKUP).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor (the statement node and the DDL root).
TAVIK_API void qrebck(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
