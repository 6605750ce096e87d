// The query optimizer's entry: runs once per compiled statement between semantic analysis
// and code generation, and for the query of every view that view expansion inserts.
// It leaves its decisions in the syntax tree and the access path records.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// Optimizes the tree below the node; errors leave through the compiler's diagnostics.
TAVIK_API void qqopt(tavik::compiler::CompileContext* context, std::int32_t root);
