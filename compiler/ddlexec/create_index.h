// CREATE INDEX and CREATE SYNONYM: one catalog object each, created in one dictionary
// transaction; both also run as statements of a CREATE SCHEMA body.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executors (the statement node and the DDL root).
TAVIK_API void qrecin(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrecsy(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
