// Statement contexts in autocommit mode: a statement that runs while the session has no
// transaction gets a context of its own, parked with the statement between its requests
// and committed when the statement is done.
#include "exec/rowlayer/brackets.h"
#include "services/transactions/transaction_support.h"
#include "services/transactions/transactions.h"

using namespace tavik::services::transactions;
namespace exec = tavik::exec;

namespace {

constexpr std::int32_t operation_execute_commit = 31;
constexpr std::int32_t operation_fetch = 32;
constexpr std::int32_t operation_fetch_commit = 33;
constexpr std::int32_t cursor_at_end = 3;  // the caller's result block: nothing more to fetch

// The statement's own context when it owns one, else 0.
std::int32_t owned_context(std::int32_t s) {
  const std::int32_t t = rec(s)[stm::tp];
  return t != 0 && rec(t)[tp::owner_stm] == s ? t : 0;
}

// Puts context `own` on top of the session's stack (saving the current one) and restores
// its databank uses; 0 or the error.
std::int32_t bring_to_top(std::int32_t usr, std::int32_t own) {
  if (top_context(usr) == own) return 0;
  if (top_context(usr) != 0) {
    Handler save(0, usr);
    dstpsavectx2(save.data());
    if (save.status() != 0) return save.status();
  }
  push_context(usr, own);
  Handler restore(0, usr);
  dstprestorectx2(restore.data());
  return restore.status();
}

// Commits the top context as a statement context (end kind 86); answers its status.
std::int32_t commit_statement(std::int32_t usr, std::int32_t s) {
  Handler end(end_kind::commit_statement, usr, s);
  dstpendtrans2(end.data());
  return end.status();
}

}  // namespace

TAVIK_API void dstpbeginstmt2(std::int32_t* record) {
  const std::int32_t usr = record[hr::usr];
  const std::int32_t s = record[hr::stm];
  const std::int32_t operation = record[hr::operation];
  record[hr::status] = 0;
  if (const std::int32_t own = owned_context(s); own != 0) {
    if (const std::int32_t r = bring_to_top(usr, own); r != 0) {
      record[hr::status] = r;
      return set_error(usr, r);
    }
    if (operation == operation_execute_commit || operation == operation_fetch_commit) {
      if (const std::int32_t r = commit_statement(usr, s); r < 0) {
        record[hr::status] = r;
        return;
      }
    }
  }
  if (rec(usr)[ub::transaction_autocommit] == autocommit_off || state_of(top_context(usr)) == state_active ||
      rec(s)[stm::with_hold] == read_only_statement_context) {
    return;
  }
  rec(usr)[ub::next_read_write_mode] = next_mode_for(usr, s);
  if (const std::int32_t r = row_call(usr, start_kind::implicit, dubtr1); r < 0) {
    record[hr::status] = r;
    return set_error(usr, r);
  }
  rec(top_context(usr))[tp::owner_stm] = s;
}

TAVIK_API void dstpendstmt2_c(std::int32_t* record, std::int32_t operation,
                              const std::int32_t* result_block) {
  const std::int32_t usr = record[hr::usr];
  const std::int32_t s = record[hr::stm];
  const std::int32_t statement_status = record[hr::status];
  const std::int32_t t = top_context(usr);
  if (t == 0 || rec(t)[tp::owner_stm] != s) return;
  // A context not begun only loses its owner, except a held cursor's: the begin brought it
  // to the top for this request alone, and left there it would make the end of the
  // transaction refuse the commit for the held cursor and lose the cursor's context. It is
  // parked with its statement as a begun one is.
  if (state_of(t) == state_none && rec(t)[tp::wht] == 0) {
    rec(t)[tp::owner_stm] = 0;
    return;
  }
  if (state_of(t) != state_none && (operation == operation_fetch || operation == operation_fetch_commit)) {
    const bool done = statement_status < 0 ||
                      (record[hr::operation] == 0 &&
                       (rec(t)[tp::read_write_mode] == read_only_mode || result_block[0] == cursor_at_end));
    if ((done && rec(t)[tp::wht] == 0) || rec(s)[stm::with_hold] == read_only_statement_context) {
      const std::int32_t r = commit_statement(usr, s);
      record[hr::status] = r < 0 ? r : statement_status;
      return;
    }
  }
  // Parked with the statement until its next request.
  rec(s)[stm::tp] = t;
  Handler save(0, usr);
  dstpsavectx2(save.data());
  if (save.status() != 0) {
    Handler end(end_kind::rollback_failure, usr, s);
    dstpendtrans2(end.data());
    record[hr::status] = save.status();
    return;
  }
  pop_context(usr);
  if (top_context(usr) != 0) {
    Handler restore(0, usr);
    dstprestorectx2(restore.data());
    if (restore.status() != 0) record[hr::status] = restore.status();
  }
}
TAVIK_API void dstpendstmt2(std::int32_t* record, const std::int32_t* operation,
                            const std::int32_t* result_block) {
  dstpendstmt2_c(record, *operation, result_block);
}

TAVIK_API void dstpcommitstmt2(std::int32_t* record) {
  const std::int32_t usr = record[hr::usr];
  const std::int32_t s = record[hr::stm];
  record[hr::status] = 0;
  const std::int32_t own = owned_context(s);
  if (own == 0) return;
  if (const std::int32_t r = bring_to_top(usr, own); r != 0) {
    record[hr::status] = r;
    return set_error(usr, r);
  }
  record[hr::status] = commit_statement(usr, s);
}

TAVIK_API void dstpautocommit2(std::int32_t* record) {
  const std::int32_t usr = record[hr::usr];
  const std::int32_t t = top_context(usr);
  const std::int32_t statement_status = record[hr::status];
  record[hr::status] = 0;
  if (state_of(t) != state_active || rec(t)[tp::autocommit] == autocommit_off) return;
  Handler end(statement_status != 0 ? end_kind::commit_failed_statement : end_kind::commit_statement, usr,
              record[hr::stm]);
  dstpendtrans2(end.data());
  record[hr::status] = end.status();
}

TAVIK_API void dstpsetstmtwh2_c(std::int32_t s) {
  const std::int32_t usr = rec(rec(s)[stm::lvl])[tavik::exec::lvl::usr];
  const std::int32_t t = top_context(usr);
  if (t != 0 && rec(t)[tp::owner_stm] == s && rec(t)[tp::read_write_mode] == read_only_mode &&
      rec(s)[stm::with_hold] == 0) {
    rec(s)[stm::with_hold] = read_only_statement_context;
  }
}
TAVIK_API void dstpsetstmtwh2(const std::int32_t* s) { dstpsetstmtwh2_c(*s); }
