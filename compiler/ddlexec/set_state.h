// SET DATABASE, SET DATABANK and SET SHADOW: taking the database, a databank or shadows
// offline or back online.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor (the statement node and the DDL root).
TAVIK_API void qreset(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
