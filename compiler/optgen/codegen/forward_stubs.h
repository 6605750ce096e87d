// Forward stubs of the code generator: the walk's handlers of the data-change statements and
// the expression families, which later work builds. This is the only place that holds them;
// each one goes when its real handler lands.
//
// STUB: a data-change statement runs the program prologue and then ends the program, so
// that it compiles to a complete program that does nothing; an expression family places its
// node's result as the allocation pass does and emits nothing.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen::stubs {

// Statement kinds 22 to 26 (action 4).
void statement(CompileContext& c, std::int32_t root, std::int32_t sub_action, std::int32_t node);
// The node kinds of the expression families.
void family(CompileContext& c, std::int32_t node, std::int32_t sub_action);

}  // namespace tavik::compiler::codegen::stubs
