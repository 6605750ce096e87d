// CREATE DATABANK, SHADOW, IDENT, SEQUENCE and COLLATION: one catalog object each, from the
// words of the statement's root, in one dictionary transaction.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executors (the statement node and the DDL root).
TAVIK_API void qrecdb(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrecsh(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrecid(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qrecse(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
TAVIK_API void qreccs(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
