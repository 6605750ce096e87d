// View expansion: the routines besides qmivie, qmtvie, qmisvw and qmvctr (declared with
// the analysers and name binding) that answer questions about a view reference. Each
// answers 0 for a table reference that is not an expanded view.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// a when b is 0, b when a is 0, else the binary node a operator b at the position.
TAVIK_API std::int32_t qmclog(tavik::compiler::CompileContext* context, const std::int32_t* position,
                              std::int32_t a, std::int32_t b, std::int32_t operator_kind);
// The GROUP BY list of the view's query.
TAVIK_API std::int32_t qmgvgl(tavik::compiler::CompileContext* context, std::int32_t table_reference);
// The list of table references of the view.
TAVIK_API std::int32_t qmglsc(tavik::compiler::CompileContext* context, std::int32_t table_reference);
