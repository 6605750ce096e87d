// RESTORE of a databank from a backup file or the log, optionally bounded in time.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor (the statement node and the DDL root).
TAVIK_API void qreres(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
