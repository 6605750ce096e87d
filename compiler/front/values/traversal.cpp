// The traversal stack and the push of a whole list onto it.
#include "compiler/front/values/traversal.h"

#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler {

void traversal_push(CompileContext& c, std::int32_t action, std::int32_t sub_action, std::int32_t node) {
  if (c.traversal_depth >= traversal_entries - 1) limit_exceeded(c, err::traversal_stack_full);
  const auto at = static_cast<std::size_t>(++c.traversal_depth);
  c.traversal_action[at] = action;
  c.traversal_sub_action[at] = sub_action;
  c.traversal_node[at] = node;
}

bool traversal_pop(CompileContext& c, TraversalEntry& entry) {
  if (c.traversal_depth <= 0) return false;
  const auto at = static_cast<std::size_t>(c.traversal_depth--);
  entry = {c.traversal_action[at], c.traversal_sub_action[at], c.traversal_node[at]};
  return true;
}

}  // namespace tavik::compiler

using namespace tavik::compiler;

std::int32_t qqxlps(CompileContext* ctx, std::int32_t action, std::int32_t sub_action, std::int32_t list,
                    std::int32_t* count) {
  // Pushed from the last element to the first, so the first comes off the stack first.
  // The list is reversed for the walk and put back before anything can unwind past a
  // half-reversed list: a full stack is found before the walk starts.
  const std::int32_t n = qqlcnt(ctx, list);
  *count = n;
  if (ctx->traversal_depth + n > traversal_entries - 1) limit_exceeded(*ctx, err::traversal_stack_full);
  const std::int32_t reversed = qqrevl(ctx, list);
  for (std::int32_t cell = reversed; cell != 0; cell = get_word(*ctx, cell, ws::cell_next)) {
    traversal_push(*ctx, action, sub_action, get_word(*ctx, cell, ws::cell_element));
  }
  return qqrevl(ctx, reversed);
}
