// The traversal stack and the push of a whole list onto it.
#include "compiler/front/values/traversal.h"

#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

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
