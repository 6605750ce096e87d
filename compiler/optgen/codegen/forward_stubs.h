// Forward stubs of the code generator: the expression families, which later work builds.
// This is the only place that holds them; each one goes when its real handler lands.
//
// STUB: an expression family places its node's result as the allocation pass does and
// emits nothing.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen::stubs {

// The node kinds of the expression families.
void family(CompileContext& c, std::int32_t node, std::int32_t sub_action);

}  // namespace tavik::compiler::codegen::stubs
