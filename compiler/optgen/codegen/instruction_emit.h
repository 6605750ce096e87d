// What the statement and condition generators share: emitting an instruction of any length
// by its operand list, the elements of a tree list, the saved condition contexts and the
// statement's own values at the program start.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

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

// The elements of a list of the tree, in order.
std::vector<std::int32_t> list_elements(CompileContext& c, std::int32_t list);

// Saves the condition context on the condition context stack and takes it back.
void save_condition(CompileContext& c);
void restore_condition(CompileContext& c);

// The statement time stamp (SDT) when the statement uses it and the cleared area (SNV) when
// it needs one.
void statement_values(CompileContext& c, std::int32_t root);

}  // namespace tavik::compiler::codegen
