// The traversal stack of the compile context: every tree walk of the compiler is
// non-recursive and keeps its pending steps here, as entries {action, sub-action, node}.
// Entries 1 to 2,047 are used; the 2,048th pending entry is the resource-limit error
// -11107, which leaves the phase.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler {

struct TraversalEntry {
  std::int32_t action;
  std::int32_t sub_action;
  std::int32_t node;
};

// Pushes one entry; a full stack does not return (-11107).
void traversal_push(CompileContext& c, std::int32_t action, std::int32_t sub_action, std::int32_t node);

// Pops the top entry into `entry`; false when the stack is empty.
bool traversal_pop(CompileContext& c, TraversalEntry& entry);

}  // namespace tavik::compiler
