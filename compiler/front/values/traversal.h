// The traversal stack of the compile context: every tree walk of the compiler is
// non-recursive and keeps its pending steps here, as entries {action, sub-action, node}.
// Entries 1 to 2,047 are used; the 2,048th pending entry is the resource-limit error
// -11107, which leaves the phase.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/diagnostics.h"

namespace tavik::compiler {

struct TraversalEntry {
  std::int32_t action;
  std::int32_t sub_action;
  std::int32_t node;
};

// Pushes one entry; a full stack does not return (-11107). In line, as is the pop: every
// walk steps through them, tens of thousands of times in a compile of a few statements.
inline void traversal_push(CompileContext& c, std::int32_t action, std::int32_t sub_action,
                           std::int32_t node) {
  if (c.traversal_depth >= traversal_entries - 1) limit_exceeded(c, err::traversal_stack_full);
  const auto at = static_cast<std::size_t>(++c.traversal_depth);
  c.traversal_action[at] = action;
  c.traversal_sub_action[at] = sub_action;
  c.traversal_node[at] = node;
}

// Pops the top entry into `entry`; false when the stack is empty.
inline bool traversal_pop(CompileContext& c, TraversalEntry& entry) {
  if (c.traversal_depth <= 0) return false;
  const auto at = static_cast<std::size_t>(c.traversal_depth--);
  entry = {c.traversal_action[at], c.traversal_sub_action[at], c.traversal_node[at]};
  return true;
}

}  // namespace tavik::compiler
