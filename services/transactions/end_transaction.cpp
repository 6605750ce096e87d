// The end of a transaction: commit, rollback, the two XA phases and the WITH HOLD
// hand-over between them, and the clean-up of the statements, databanks, DDL record and
// nested context that follows.
#include <algorithm>
#include <array>
#include <optional>

#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/write_sets.h"
#include "services/databanks/databanks.h"
#include "services/ddlwork/ddl_record.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/transactions/transaction_support.h"
#include "services/transactions/transactions.h"

namespace tavik::services::transactions {
namespace {

namespace trs = tavik::exec::trs;

// The twelve words of the session's return vector (RVEC_RCODE .. RVEC_ROWS).
constexpr std::int32_t vector_words = ub::rvec_rows - ub::rvec_rcode + 1;
using Vector = std::array<std::int32_t, vector_words>;

Vector save_vector(std::int32_t usr) {
  Vector v{};
  std::copy_n(&rec(usr)[ub::rvec_rcode], vector_words, v.begin());
  return v;
}
void put_vector(std::int32_t usr, const Vector& v) {
  std::copy(v.begin(), v.end(), &rec(usr)[ub::rvec_rcode]);
}

// Phase codes handed to the WITH HOLD hand-over.
constexpr std::int32_t phase_none = 0;
constexpr std::int32_t phase_prepared = 3;
constexpr std::int32_t phase_failed = 4;
// dutra1's answer when the transaction changed nothing.
constexpr std::int32_t answer_read_only = 1;

bool rolls_back(std::int32_t kind) {
  return kind == end_kind::rollback || kind == end_kind::rollback_failure;
}

// A statement whose transaction ended: an open cursor is ended unless its WITH_HOLD word
// is one that `keeps` open, and the statement leaves the context.
void end_cursor(std::int32_t s, bool (*keeps)(std::int32_t with_hold)) {
  std::int32_t* st = rec(s);
  if (st[stm::status] == stm_open_cursor && !keeps(st[stm::with_hold])) st[stm::status] = stm_cursor_ended;
  st[stm::tp] = 0;
}
// A cursor declared WITH HOLD stays open over the end of its transaction; over the ends
// that touch only the statements bound to the context (statement contexts, the rollback
// after a failure, nested catalog work) so does a read-only one committed as it goes.
bool declared(std::int32_t with_hold) { return with_hold == declared_with_hold; }
bool any_hold(std::int32_t with_hold) { return with_hold != 0; }

// Clears a cursor's row-id list, LRIDSZ entries of two words each, so that a closed
// cursor's entries read as 0. The fetch keeps after the entries the count of those its
// batches may have filled, and every entry past the count is 0 already (the list is made
// cleared, and each batch clears the counted entries before it fills any): a point query's
// list has room for a batch of a thousand rows and one filled. A record too small for the
// count word is cleared whole.
void clear_row_ids(std::int32_t s) {
  namespace rl = exec::row_id_list;
  std::int32_t* st = rec(s);
  const std::int32_t list = st[stm::lrid];
  const std::int32_t rows = st[stm::lridsz];
  if (list == 0 || rows <= 0) return;
  std::int32_t words = rl::filled(rows);
  if (sql_pool_record_words(dbdyn2, list) > rl::filled(rows)) {
    std::int32_t& filled = rec(list)[rl::filled(rows)];
    words = rl::filled(std::clamp(filled, 0, rows));
    filled = 0;
  }
  const auto fill = static_cast<std::int32_t>(exec::dscsp2_byte(exec::sp::zero_fill_byte));
  std::fill_n(rec(list), words, fill * 0x01010101);
}

void close_statements(std::int32_t usr, std::int32_t kind, bool own_contexts) {
  const std::int32_t t = top_context(usr);
  for (std::int32_t s = rec(rec(usr)[ub::lvl])[exec::lvl::stm]; s != 0; s = rec(s)[stm::next]) {
    const std::int32_t bound = rec(s)[stm::tp];
    if (bound == 0 || bound == t) {
      end_cursor(s, declared);
      clear_row_ids(s);
    } else if (own_contexts && kind == end_kind::commit_request && rec(bound)[tp::owner_stm] == s &&
               rec(s)[stm::with_hold] != declared_with_hold) {
      end_cursor(s, declared);
      clear_row_ids(s);
      end_context(usr, bound);
    }
  }
}

// Records the commit of transaction `number` for the held cursors (a WHTRL record); false
// when the pool is exhausted.
bool note_held_commit(std::int32_t usr, std::int32_t number) {
  namespace wl = tavik::exec::whtrl;
  namespace wh = tavik::exec::wht;
  const std::int32_t r = allocate(wl::words);
  if (r == 0) return false;
  rec(r)[wl::transaction_number] = number;
  if (const std::int32_t newest = rec(usr)[ub::whtrl]; newest != 0) rec(newest)[wl::next] = r;
  for (std::int32_t w = rec(usr)[ub::wht]; w != 0 && rec(w)[wh::whtrl] == 0; w = rec(w)[wh::next])
    rec(w)[wh::whtrl] = r;
  rec(usr)[ub::whtrl] = r;
  return true;
}

// Evaluates what is left of the transaction's check set, mark by mark from the newest. A
// statement under a savepoint of its own has its deferred checks evaluated at its end; one
// without leaves them here, and a key update among them has already replaced the row under
// its new key, so a commit without them would lose that row. 0, or the first violation
// with its databank and table in the session's return vector (and its table and
// constraint in CURRENT_TABLE_SYSID, CURRENT_CONSTRAINT_SYSID), or an error.
std::int32_t evaluate_check_set(std::int32_t usr) {
  std::int32_t* u = rec(usr);
  const std::int32_t* ctx = rec(u[ub::tp]);
  // Every evaluation takes its mark off the chain, whatever its outcome.
  while (const std::optional<std::int32_t> mark = tavik::exec::rowlayer::newest_check_set_mark(ctx)) {
    std::int32_t lid = 0;
    std::int32_t table = 0;
    duccs1_c(&u[ub::trv_cond], 0, &lid, &table, *mark);
    if (const std::int32_t r = u[ub::trv_cond]; r != 0) {
      u[ub::rvec_lid] = lid;
      u[ub::rvec_tname] = table;
      return r;
    }
  }
  return 0;
}

// Releases the statements waiting for the end of the transaction (STATUS 8 or 9) of the
// chain at `head`; answers the first error.
std::int32_t release_pending(std::int32_t usr, std::int32_t& head) {
  std::int32_t first_error = 0;
  std::int32_t last = 0;
  for (std::int32_t s = head; s != 0;) {
    const std::int32_t status = rec(s)[stm::status];
    if (status != 8 && status != 9) {
      s = rec(s)[stm::next];
      continue;
    }
    if (s == last) break;  // the release left it in place
    last = s;
    std::int32_t block[3] = {0, usr, s};
    dsrst3(block);
    if (block[0] < 0 && first_error == 0) first_error = block[0];
    s = head;
  }
  return first_error;
}

}  // namespace
}  // namespace tavik::services::transactions

using namespace tavik::services::transactions;
namespace exec = tavik::exec;
namespace trs = tavik::exec::trs;

TAVIK_API void dstpendtrans2(std::int32_t* record) { dstpendxtrans2_c(record, 1, nullptr, 0); }

TAVIK_API void dstpendxtrans2_c(std::int32_t* record, std::int32_t mode, const std::uint8_t* payload,
                                std::int32_t length) {
  const std::int32_t usr = record[hr::usr];
  const std::int32_t s = record[hr::stm];
  std::int32_t kind = record[hr::status];
  record[hr::status] = 0;
  std::int32_t* u = rec(usr);
  const std::int32_t t = top_context(usr);
  const auto leave = [&](std::int32_t result) {
    record[hr::status] = result;
    u[ub::next_isolation_level] = u[ub::session_isolation_level];
    u[ub::next_read_write_mode] = u[ub::session_read_write_mode];
  };
  if (t != 0 && rec(t)[tp::wht] != 0) {
    set_error(usr, code::hold_commit);
    return leave(code::hold_commit);
  }
  if (u[ub::atomic] != 0) {
    set_error(usr, code::atomic_end);
    return leave(code::atomic_end);
  }
  release_chain(u[ub::stacked_mark]);
  if (kind == end_kind::commit_failed_statement || kind == end_kind::commit_statement ||
      kind == end_kind::rollback_failure || (t != 0 && rec(t)[tp::ftr_start] == start_kind::nested)) {
    for (std::int32_t st = rec(u[ub::lvl])[exec::lvl::stm]; st != 0; st = rec(st)[stm::next]) {
      if (t != 0 && rec(st)[stm::tp] == t) end_cursor(st, any_hold);
    }
  } else {
    dstpcloseallstmts2_c(usr, kind);
  }
  const std::int32_t state = state_of(t);
  const bool failed_commit_cleared = state == state_failed && rolls_back(kind);
  if (state != state_active && state != state_doomed && !failed_commit_cleared) {
    if (kind == end_kind::xa_prepare) return leave(1);
    if (kind == end_kind::rollback) {
      Handler clean(hold_kind::clean_up, usr);
      dstpwithhold2(clean.data());
    }
    return leave(0);
  }
  std::int32_t* ctx = rec(t);
  ctx[tp::transaction_scope] = 0;
  const bool hold = u[ub::wht] != 0 && ctx[tp::ftr_start] != start_kind::nested;
  const std::int32_t number = ctx[tp::transaction_number];
  std::int32_t result = 0;
  std::int32_t phase = phase_none;
  std::int32_t fresh = 0;
  bool read_only_answer = false;

  // The failure path: the context keeps `failed_state` (a failure before the kernel commit
  // rolls its kernel transaction back first), the fresh context goes, the held cursors'
  // contexts end, and the session's vector stays as it was.
  const auto failure = [&](std::int32_t error, std::int32_t failed_state) {
    if (tavik::sql_pool_system_record(dbdyn2) == 0) {
      std::int32_t status[2] = {0, usr};
      dssec2(status);
      record[hr::status] = status[0];
      return;
    }
    const std::int32_t* sys = rec(tavik::sql_pool_system_record(dbdyn2));
    const Vector kept = save_vector(usr);
    if (fresh != 0) {
      push_context(usr, fresh);
      Handler save(0, usr);
      dstpsavectx2(save.data());
      row_call(usr, end_and_free, duetp1);
    }
    if (failed_state == state_none && ctx[tp::tss] != 0) {
      // State 0 leaves nothing for a later end to find, so the kernel transaction ends here;
      // the row layer ends only an active one.
      ctx[tp::transaction_state] = state_active;
      row_call(usr, kernel_rollback, dutra1);
    }
    ctx[tp::transaction_state] = failed_state == state_failed && sys[exec::sys::mode] == 0 ? 0 : failed_state;
    if (hold) {
      Handler clean(hold_kind::clean_up, usr);
      dstpwithhold2(clean.data());
    }
    put_vector(usr, kept);
    u[ub::rvec_bitvec] = 0;
    record[hr::status] = error;
  };

  const auto roll_back = [&] {
    if (const std::int32_t r = row_call(usr, kernel_rollback, dutra1); r != 0) {
      result = r;
      set_error(usr, r);
    }
    phase = phase_failed;
  };
  if (failed_commit_cleared) {
    // An end the kernel refused before releasing its entry left the transaction begun
    // there: it goes with this rollback.
    if (ctx[tp::tss] != 0) roll_back();
    ctx[tp::transaction_state] = state_none;
    phase = phase_failed;
  } else if (rolls_back(kind) || state == state_doomed) {
    roll_back();
  } else {
    if (kind != end_kind::xa_commit_prepared) {
      u[ub::trv_cond] = 0;
      dudtr1_c(&u[ub::trv_cond], mode, payload, length);
      if (u[ub::trv_cond] < 0) return failure(u[ub::trv_cond], state_none);
      ctx[tp::transaction_type] = 0;
    }
    if (kind == end_kind::commit_failed_statement) {
      u[ub::next_read_write_mode] = next_mode_for(usr, s);
      if (const std::int32_t r = row_call(usr, start_kind::fresh, dubtr1); r < 0) {
        // A fresh context pushed but not begun goes with the failure, not on the stack.
        if (top_context(usr) != t) fresh = pop_context(usr);
        return failure(r, state_none);
      }
      Handler clear(save_clear_only, usr);
      dstpsavectx2(clear.data());
      fresh = pop_context(usr);
    }
    if (const std::int32_t r = evaluate_check_set(usr); r != 0) {
      // Refused as the kernel refuses a commit that fails validation, except that the
      // transaction is still there to roll back.
      result = r;
      set_error(usr, r);
      kind = end_kind::rollback_failure;
      roll_back();
    } else {
      const bool prepare = kind == end_kind::xa_prepare || hold;
      if (prepare) phase = phase_prepared;
      const std::int32_t c = row_call(usr, prepare ? kernel_prepare : kernel_commit, dutra1);
      if (c < 0) return failure(c, state_failed);
      if (c == answer_read_only) {
        read_only_answer = true;
      } else if (c > answer_read_only) {
        result = c - kernel_rebase;
        set_error(usr, result);
        phase = phase_failed;
        kind = end_kind::rollback_failure;
      }
    }
  }
  if (kind == end_kind::xa_prepare && !read_only_answer) {
    record[hr::status] = result;
    return;
  }

  Vector saved = save_vector(usr);
  bool error_saved = result < 0;
  const auto save_error = [&](std::int32_t error) {
    if (error_saved) return;
    if (error != 0) u[ub::rvec_rcode] = error;
    saved = save_vector(usr);
    result = error;
    error_saved = true;
  };
  if (hold) {
    Handler over(phase, usr);
    dstpwithhold2(over.data());
    if (over.status() != 0) {
      phase = phase_failed;
      save_error(over.status());
    }
  }
  if ((phase == phase_prepared || phase == phase_failed) && !read_only_answer && !rolls_back(kind)) {
    std::int32_t second = phase == phase_prepared ? kernel_commit : kernel_rollback;
    if (second == kernel_commit && u[ub::wht] != 0 && !note_held_commit(usr, number)) {
      second = kernel_rollback;
      save_error(code::pool_exhausted);
    }
    if (const std::int32_t r = row_call(usr, second, dutra1); r != 0 && r != answer_read_only) {
      save_error(r > answer_read_only ? r - kernel_rebase : r);
    }
  }

  Handler handles(0, usr);
  dstpfreetrb2(handles.data());
  ctx[tp::transaction_state] = state_none;
  ctx[tp::owner_stm] = 0;
  if (u[ub::stm_pending_close] != 0 && ctx[tp::next] == 0) {
    const std::int32_t lvl = u[ub::lvl];
    for (std::int32_t* head : {&rec(lvl)[exec::lvl::stm], &rec(lvl)[exec::lvl::cucb]}) {
      if (const std::int32_t r = release_pending(usr, *head); r != 0 && error_saved) saved[0] = r;
    }
    u[ub::stm_pending_close] = 0;
  }
  ctx[tp::cursor_order_counter] = 1;
  Handler banks(0, usr);
  dstptrs2_c(banks.data(), kind);
  if (fresh != 0) {
    rec(fresh)[tp::owner_stm] = s;
    rec(s)[stm::tp] = fresh;
  }
  if (ctx[tp::ddltra] != 0) {
    Handler ddl(kind, usr);
    dstpdeallocddl2_c(ddl.data(), t);
    if (ddl.status() != 0 && result == 0) {
      result = ddl.status();
      saved[0] = result;
    }
  }
  if (ctx[tp::next] != 0) {
    row_call(usr, end_and_free, duetp1);
    Handler restore(0, usr);
    dstprestorectx2(restore.data());
  } else {
    u[ub::mark_id] = first_mark_id;
  }
  // A prepare that found nothing to write ended the transaction: the branch is read only.
  record[hr::status] = kind == end_kind::xa_prepare && read_only_answer && result == 0 ? 1 : result;
  if (result < 0) put_vector(usr, saved);
}

TAVIK_API void dstpendxtrans2(std::int32_t* record, const std::int32_t* mode, const std::uint8_t* payload,
                              const std::int32_t* length) {
  dstpendxtrans2_c(record, *mode, payload, *length);
}

TAVIK_API void dstpcloseallstmts2_c(std::int32_t session, std::int32_t kind) {
  close_statements(session, kind, true);
}
TAVIK_API void dstpcloseallstmts2(const std::int32_t* session, const std::int32_t* kind) {
  dstpcloseallstmts2_c(*session, *kind);
}

TAVIK_API void dstpclosestmts2_c(std::int32_t session) { close_statements(session, 0, false); }
TAVIK_API void dstpclosestmts2(const std::int32_t* session) { dstpclosestmts2_c(*session); }

TAVIK_API void dstptrs2_c(std::int32_t* record, std::int32_t kind) {
  namespace cb = tavik::services::databanks::close_block;
  const std::int32_t usr = record[hr::usr];
  for (std::int32_t e = rec(usr)[ub::trs]; e != 0; e = rec(e)[trs::next]) {
    std::int32_t* entry = rec(e);
    entry[trs::status] = 0;
    bool first = true;
    for (; entry[trs::cdb_count] > 0; --entry[trs::cdb_count]) {
      std::int32_t close[cb::words] = {0, rec(entry[trs::dcb])[exec::dcb::lid], cb::release_one};
      if (first && entry[trs::delete_pending] == 1 && !rolls_back(kind)) {
        close[cb::mode] = 3;
        close[cb::value] = entry[trs::delete_seqno];
      }
      first = false;
      dscdb2(close);
    }
    entry[trs::delete_pending] = 0;
  }
  for (std::int32_t* link = &rec(usr)[ub::trs]; *link != 0;) {
    if (rec(*link)[trs::stm_count] > 0) {
      link = &rec(*link)[trs::next];
    } else {
      *link = release(*link);
    }
  }
  record[hr::status] = 0;
}
TAVIK_API void dstptrs2(std::int32_t* record, const std::int32_t* kind) { dstptrs2_c(record, *kind); }
