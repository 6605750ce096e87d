// What the analysis of a data change asks about a view that is its target: the view's
// base table list and its check option. Both read the view root that view expansion left
// in the table reference (word 143) and give 0 for a base table.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// The FROM list of the view's query (for an updatable view, its base table).
TAVIK_API std::int32_t qmgvbt(tavik::compiler::CompileContext* context, std::int32_t table_reference);
// The check-option condition of the view's query.
TAVIK_API std::int32_t qmvwco(tavik::compiler::CompileContext* context, std::int32_t table_reference);
