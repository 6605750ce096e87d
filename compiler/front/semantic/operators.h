// The comparison trees into which an OVERLAPS predicate is rewritten (operators.cpp): one
// tree for one ordering of the four period bounds, built from new nodes at the source
// position. The bound nodes are shared, not copied; each tree has one NULL node of its own
// that stands for IS NULL (x = NULL) and IS NOT NULL (x <> NULL).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// True when the periods (a, b) and (c, d) overlap.
TAVIK_API std::int32_t qmcolt(tavik::compiler::CompileContext* context, const std::int32_t* position,
                              std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
// The complement of qmcolt under the same ordering (the predicate under NOT).
TAVIK_API std::int32_t qmcolf(tavik::compiler::CompileContext* context, const std::int32_t* position,
                              std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
