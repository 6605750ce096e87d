// Emitting an instruction of any length by its operand list, for the statement and condition
// generators whose instructions have many operands.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen {

// Emits op with its operands through the emitter of that length and, when `label` is not 0,
// registers the instruction's branch operand (its position in the instruction table) to it.
// Returns the instruction's index.
std::int32_t emit(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                  std::int32_t label = 0);

// Emits op with its branch operand set to reach the instruction at `index` (a loop back or a
// fixed distance forward).
std::int32_t emit_to(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                     std::int32_t index);

// Binds `label` to the instruction emitted next, less `back` words.
void bind_label_here(CompileContext& c, std::int32_t label, std::int32_t back = 0);

}  // namespace tavik::compiler::codegen
