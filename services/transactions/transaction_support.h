// What the sources of the transaction context share: pool records by index, the row-layer
// calls on the session's TRV_COND word and the walks over a statement's sections.
#pragma once

#include <array>
#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::services::transactions {

namespace ub = tavik::exec::usr_block;
namespace tp = tavik::exec::tp;
namespace stm = tavik::exec::stm;
namespace hr = tavik::exec::handler;

// TRANSACTION_STATE values.
inline constexpr std::int32_t state_none = 0;
inline constexpr std::int32_t state_active = 1;
inline constexpr std::int32_t state_doomed = 2;
inline constexpr std::int32_t state_failed = -1;
// TRANSACTION_SCOPE values.
inline constexpr std::int32_t scope_dml = 1;
inline constexpr std::int32_t scope_ddl_done = 2;
inline constexpr std::int32_t scope_ddl = 3;
inline constexpr std::int32_t scope_ddl_only = 4;
// STM STATUS of an open cursor, and of one whose transaction ended.
inline constexpr std::int32_t stm_open_cursor = 3;
inline constexpr std::int32_t stm_cursor_ended = 7;
// STM WITH_HOLD values.
inline constexpr std::int32_t declared_with_hold = 1;
inline constexpr std::int32_t read_only_statement_context = 2;
// duetp1's kind that ends and frees a context.
inline constexpr std::int32_t end_and_free = 3;
// dutra1's kinds.
inline constexpr std::int32_t kernel_commit = 0;
inline constexpr std::int32_t kernel_prepare = -1;
inline constexpr std::int32_t kernel_rollback = 1;
// Kernel errors come back re-based by this much.
inline constexpr std::int32_t kernel_rebase = 16140;
// USR MARK_ID after an outermost transaction.
inline constexpr std::int32_t first_mark_id = 1000;

// Word 0 of pool record `p`.
inline std::int32_t* rec(std::int32_t p) { return dbdyn2 + (p - 1); }

// A zero-filled record of `words` words, or 0 when the pool is exhausted.
inline std::int32_t allocate(std::int32_t words) { return pool_allocate(words); }

// Frees record `p` (0: nothing); answers the record's chain link.
inline std::int32_t release(std::int32_t p) { return pool_free(p); }
// Frees the chain whose head is `head` and clears it.
inline void release_chain(std::int32_t& head) {
  while (head != 0) head = release(head);
}

// The session's top context, 0 without one; its state, 0 without one.
inline std::int32_t top_context(std::int32_t usr) { return rec(usr)[ub::tp]; }
inline std::int32_t state_of(std::int32_t context) {
  return context == 0 ? state_none : rec(context)[tp::transaction_state];
}

inline void set_error(std::int32_t usr, std::int32_t code) { rec(usr)[ub::rvec_rcode] = code; }

// Runs row-layer bracket `bracket` with TRV_COND := `kind`; answers TRV_COND.
inline std::int32_t row_call(std::int32_t usr, std::int32_t kind, void (*bracket)(std::int32_t*)) {
  std::int32_t* trv = &rec(usr)[ub::trv_cond];
  *trv = kind;
  bracket(trv);
  return *trv;
}

inline void push_context(std::int32_t usr, std::int32_t context) {
  rec(context)[tp::next] = rec(usr)[ub::tp];
  rec(usr)[ub::tp] = context;
}
// Takes the top context off the stack (its NEXT cleared); answers it.
inline std::int32_t pop_context(std::int32_t usr) {
  const std::int32_t t = rec(usr)[ub::tp];
  if (t != 0) {
    rec(usr)[ub::tp] = rec(t)[tp::next];
    rec(t)[tp::next] = 0;
  }
  return t;
}

// Pushes `context` and lets the row layer end and free it (TRV_COND 3); answers TRV_COND.
std::int32_t end_context(std::int32_t usr, std::int32_t context);

// The program type of statement `s`'s active section (its first when none is active), 0
// without a section descriptor.
std::int32_t active_program_type(std::int32_t s);
// Whether some section of statement `s` changes data (program types 2, 16, 58, 59).
bool changes_data(std::int32_t s);
// Writes the session's stacked marks into its transaction in chain order, freeing each
// written one; a failure stops the walk and leaves the rest in USR STACKED_MARK. 0 or the
// error.
std::int32_t write_stacked_marks(std::int32_t usr);
// The read/write mode of the next transaction for statement `s`: read only unless the
// session's mode allows writing and the statement changes data.
std::int32_t next_mode_for(std::int32_t usr, std::int32_t s);

// A handler record for a call of the session on its own behalf.
struct Handler {
  std::array<std::int32_t, hr::words> words;
  Handler(std::int32_t status, std::int32_t usr, std::int32_t s = 0) : words{status, usr, s, 0} {}
  std::int32_t* data() { return words.data(); }
  std::int32_t status() const { return words[hr::status]; }
};

}  // namespace tavik::services::transactions
