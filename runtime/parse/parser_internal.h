// Configuration handling shared by the parser and its error repair (not exported).
#pragma once

#include <cstring>

#include "runtime/parse/parser.h"

namespace tavik {

// Gives the state stack, the value stack and the saved configurations room for another
// stack_step entries.
void prs_grow(Parser* p);
// Goes back to the configuration of the ring record after the last shift.
void prs_restore_current(Parser* p);
// Back to state 0 with an empty stack; both ring records hold that configuration.
void prs_reset(Parser* p);
// Finds the continuation token that the runs on token since the last shift have passed,
// unless it is known or looked for step by step (continuation_tracked): the first of the
// states the run visits from the configuration after the last shift. Those runs are made
// again, without actions, and leave the parser where they ended.
void prs_find_continuation(Parser* p, std::int32_t token);
// Copies n state-stack entries into a pool buffer of at least the parser's capacity.
inline std::int32_t* prs_copy_stack(Parser* p, std::int32_t* copy, std::int32_t n) {
  std::memcpy(copy, p->states, static_cast<std::size_t>(n) * sizeof(std::int32_t));
  return copy;
}
// Writes the current configuration into the ring record after the last shift. In line:
// every shift saves.
inline void prs_save_current(Parser* p) {
  p->continuation_tracked = 0;
  p->states[p->stack_pointer] = p->state;
  PrsSaved& saved = p->saved[p->saved_current];
  saved.state = p->state;
  saved.stack_pointer = p->stack_pointer;
  prs_copy_stack(p, saved.stack, p->stack_pointer + 1);
}

}  // namespace tavik
