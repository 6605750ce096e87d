// ALTER DATABANK, ALTER SHADOW, ALTER SEQUENCE and ALTER IDENT: one change to one existing
// catalog object each, in one dictionary transaction.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executors (the statement node and the DDL root).
TAVIK_API void qreadb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qreash(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qreasq(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qreaid(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
