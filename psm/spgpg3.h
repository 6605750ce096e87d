// Branches to labels of the routine's program: a branch to a label already defined gets
// its difference at once; one to a label defined later is emitted with operand 0 and
// remembered, and patched when the code generation pass ends.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

namespace labels {
inline constexpr std::int32_t definitions = 8;  // control-block word: chain of label definitions
inline constexpr std::int32_t forward = 12;     // control-block word: chain of forward references
// A definition: +0 next, +1 label number, +2 position of the label.
inline constexpr std::int32_t number = 1;
inline constexpr std::int32_t position = 2;
// A forward reference also has +3, the position of the branch operand.
inline constexpr std::int32_t operand = 3;
inline constexpr std::int32_t reference_bytes = 16;
inline constexpr std::int32_t label_kind = 7;  // the node's label attribute; its +3 the label number
}  // namespace labels

// Emits `opcode` with `operands` (length - 1 words) branching to the label of `node`;
// operand number `branch` (from 1, the last operand) receives the difference. Status 0;
// -19301 when the node has no label; the emitter's failures.
TAVIK_API void spgpg3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t node, std::int32_t opcode, const std::int32_t* operands, std::int32_t branch);

// Patches every forward reference with its label's definition and frees it; a reference
// whose label was never defined is an internal error (-19301).
std::int32_t resolve_forward_branches(MemPool* pool, std::int32_t ccb, std::int32_t program);

}  // namespace tavik::psm
