// UPDATE STATISTICS and DELETE STATISTICS: the catalog measures (or forgets) tables, the
// tables of idents, or the whole database.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The executor (the statement node and the DDL root).
TAVIK_API void qreust(tavik::compiler::CompileContext* context, std::int32_t statement, std::int32_t root);
