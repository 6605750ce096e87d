// Cursors held over a commit: the hold context of a cursor declared WITH HOLD, its WHT
// record, the kernel hand-over between the two phases of a commit and the clean-up after a
// failed end.
#include <array>
#include <string_view>

#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/queues.h"
#include "kernel/dktras/transactions.h"
#include "services/messages/messages.h"
#include "services/transactions/transaction_support.h"
#include "services/transactions/transactions.h"

namespace tavik::services::transactions {
namespace {

namespace wh = tavik::exec::wht;
namespace wl = tavik::exec::whtrl;
namespace sd = tavik::exec::section_descriptor;

// WHT CHECK_TYPE values.
constexpr std::int32_t check_tables = 41;     // several tables read other than through an index
constexpr std::int32_t check_one_table = 42;  // at most one such table
// Chosen for a statement without databank needs. Its hold context is created but no kernel
// transaction is begun for it.
constexpr std::int32_t check_no_databank = 43;
// WHT STATUS values.
constexpr std::int32_t held_created = 2;
// Set by the hand-over once the kernel has accepted the hold for a record whose cursor is still
// attached.
constexpr std::int32_t held_survived = 3;
// Kernel table kinds of index accesses (TDA table kind).
constexpr std::int32_t kind_index = 2;
constexpr std::int32_t kind_index_12 = 12;
// The program counter a held cursor's statement resumes at.
constexpr std::int32_t held_pc = 2;
namespace handover = tavik::exec::wht_handover;

void fail(std::int32_t* record, std::int32_t error) {
  record[hr::status] = error;
  set_error(record[hr::usr], error);
}

// The with-hold record is the handler record's first three words (kind, session, statement):
// its callers pass no operation word, so the event logs those three alone.
constexpr std::int32_t hold_record_words = hr::stm + 1;

// Logs first and fails second, because fail() overwrites the kind in the first word and the event
// should show the refused kind.
void invalid(std::int32_t* record) {
  constexpr std::string_view source = "DstpWithHold2";
  dsevi2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()),
           code::invalid_parameter, 3, record, hold_record_words);
  fail(record, code::invalid_parameter);
}

// CHECK_TYPE of statement `s`: its active section's tables read other than through an
// index, counted up to two.
std::int32_t check_type_of(std::int32_t s) {
  if (rec(s)[stm::ltrs] == 0) return check_no_databank;
  const std::int32_t active = rec(s)[stm::active_com];
  // An active section of 0 means the statement's first one, which is stored inside the statement
  // block itself.
  const std::int32_t c = active != 0 ? active : s + stm::com;
  const std::int32_t d = rec(c)[exec::com::sd];
  const std::int32_t stg = rec(c)[exec::com::stg];
  std::int32_t count = 0;
  if (d > 0 && stg > 0 && rec(d)[sd::temporary_size] <= 0 && rec(d)[sd::permanent_size] > 0) {
    const std::int32_t first = rec(d)[sd::permanent_start];
    // The descriptor lists offsets into the section's storage, one per table. Kinds 2 and 12 are
    // not counted, so 2, 12 and 5 give a count of 1 and check_one_table; a second other kind ends
    // the loop with check_tables.
    for (std::int32_t k = 0; k < rec(d)[sd::permanent_size] && count < 2; ++k) {
      const std::int32_t kind = rec(stg + rec(d)[first + k])[exec::tda::table_kind];
      if (kind != kind_index && kind != kind_index_12) ++count;
    }
  }
  return count < 2 ? check_one_table : check_tables;
}

// Builds the hold context of a cursor being opened. The context is on the stack only while it is
// set up; afterwards it belongs to the cursor and the session's WHT list.
void hold_at_open(std::int32_t* record) {
  const std::int32_t usr = record[hr::usr];
  const std::int32_t s = record[hr::stm];
  std::int32_t* u = rec(usr);
  if (rec(s)[stm::com + exec::com::next_com] != 0) return fail(record, code::not_implemented);
  if (rec(s)[stm::tp] != 0) return fail(record, code::other_transaction);
  // Leaves with the status still 0 and nothing created, so callers must expect a held cursor
  // without a context.
  if (u[ub::transaction_autocommit] != autocommit_off) return;
  rec(s)[stm::pc] = held_pc;
  const std::int32_t t = top_context(usr);
  const bool active = state_of(t) == state_active;
  if (!active) {
    if (u[ub::transaction_start] != 1 && rec(s)[stm::ltrs] != 0) return;
    // The held context has to run at the isolation level of what surrounds it: the session's level
    // when idle, the running transaction's level otherwise.
    if (u[ub::session_isolation_level] != u[ub::next_isolation_level])
      return fail(record, code::hold_isolation);
  } else if (u[ub::next_isolation_level] != rec(t)[tp::isolation_level]) {
    return fail(record, code::hold_isolation);
  }
  const std::int32_t ctx = allocate(tp::words);
  const std::int32_t w = allocate(wh::words);
  if (ctx == 0 || w == 0) {
    // Either allocation may be the one that failed, so both are given back and release() receives
    // a 0 for that one.
    release(ctx);
    release(w);
    return fail(record, code::pool_exhausted);
  }
  rec(w)[wh::status] = held_created;
  rec(w)[wh::check_type] = check_type_of(s);
  // The new context has to be on top before the kernel begin, and a failure has to take it off
  // again before its block is released.
  push_context(usr, ctx);
  if (rec(w)[wh::check_type] != check_no_databank && active) {
    u[ub::next_read_write_mode] = 0;
    if (const std::int32_t r = row_call(usr, start_kind::hold, dubtr1); r < 0) {
      pop_context(usr);
      u[ub::rvec_bitvec] = 0;
      release(ctx);
      release(w);
      return fail(record, r);
    }
  }
  Handler clear(save_clear_only, usr);
  dstpsavectx2(clear.data());
  pop_context(usr);
  // Cursor, context and record now point at one another, and the record enters the session's list
  // last, when its fields are complete.
  rec(ctx)[tp::owner_stm] = s;
  rec(s)[stm::tp] = ctx;
  rec(w)[wh::tp] = ctx;
  rec(ctx)[tp::wht] = w;
  rec(w)[wh::stm] = s;
  rec(w)[wh::next] = u[ub::wht];
  u[ub::wht] = w;
}

// Ends the cursor's hold context, or merely detaches it when an active transaction still needs
// what it read. A detached record has statement 0, and the hand-over ends it later.
void hold_at_close(std::int32_t* record) {
  const std::int32_t usr = record[hr::usr];
  const std::int32_t s = record[hr::stm];
  const std::int32_t ctx = rec(s)[stm::tp];
  if (ctx == 0) return;
  const std::int32_t own = rec(ctx)[tp::wht];
  if (rec(ctx)[tp::tss] != 0) {
    // A context on top of the stack is in use, so the close is refused and the bindings stay.
    if (ctx == top_context(usr)) return invalid(record);
    bool detach = false;
    if (state_of(top_context(usr)) == state_active && rec(ctx)[tp::transaction_read_count] != 0) {
      std::int32_t heir = 0;
      // Looks for a record detached earlier that belongs to the same list of transaction numbers
      // and still has its context.
      for (std::int32_t w = rec(usr)[ub::wht]; w != 0 && heir == 0; w = rec(w)[wh::next]) {
        if (w != own && rec(w)[wh::stm] == 0 && rec(w)[wh::tp] != 0 && own != 0 &&
            rec(w)[wh::whtrl] == rec(own)[wh::whtrl]) {
          heir = w;
        }
      }
      // Stays 0 when no such record exists, so the context is detached without a kernel call; any
      // other answer makes the code end it instead.
      std::int32_t r = 0;
      if (heir != 0) duass1_c(&r, rec(heir)[wh::tp], ctx);
      detach = r == 0;
    }
    if (!detach) {
      end_context(usr, ctx);
      rec(s)[stm::tp] = 0;
      return;
    }
  }
  if (own != 0) rec(own)[wh::stm] = 0;
  rec(ctx)[tp::owner_stm] = 0;
  rec(s)[stm::tp] = 0;
}

// Ends the hold contexts of the session and empties the WHT list. It carries on after an error and
// reports the first one.
void clean_up(std::int32_t* record) {
  const std::int32_t usr = record[hr::usr];
  std::int32_t* u = rec(usr);
  std::int32_t result = 0;
  for (std::int32_t w = u[ub::wht]; w != 0;) {
    // Read before end_context, which may release the record along with its context.
    const std::int32_t next = rec(w)[wh::next];
    if (const std::int32_t ctx = rec(w)[wh::tp]; ctx != 0) {
      if (const std::int32_t owner = rec(ctx)[tp::owner_stm]; owner != 0) {
        rec(owner)[stm::tp] = 0;
        if (rec(owner)[stm::status] == stm_open_cursor) rec(owner)[stm::status] = stm_cursor_ended;
      }
      rec(ctx)[tp::owner_stm] = 0;
      rec(ctx)[tp::cursor_order_counter] = 1;
      if (const std::int32_t r = end_context(usr, ctx); r != 0 && result == 0) result = r;
    }
    w = next;
  }
  // What is left has no context; the oldest of it holds the first transaction numbers.
  while (u[ub::wht] != 0) {
    const std::int32_t w = u[ub::wht];
    // The last record in the list owns the chain of transaction numbers, so the chain is released
    // with it and the session's pointer cleared.
    if (rec(w)[wh::next] == 0) {
      std::int32_t chain = rec(w)[wh::whtrl];
      release_chain(chain);
      u[ub::whtrl] = 0;
    }
    u[ub::wht] = release(w);
  }
  record[hr::status] = result;
  if (result != 0) set_error(usr, result);
}

// Asks the kernel to let held cursors outlive the commit. It describes the nearest context on the
// stack that is not a hold context, since a hold context has no writes of its own to commit.
void hand_over(std::int32_t* record) {
  const std::int32_t usr = record[hr::usr];
  std::int32_t* u = rec(usr);
  std::int32_t t = top_context(usr);
  while (t != 0 && rec(t)[tp::wht] != 0) t = rec(t)[tp::next];
  if (t == 0) return fail(record, code::not_started);
  std::array<std::int32_t, handover::words> block{};
  block[handover::held] = u[ub::wht];
  block[handover::write_set] = rec(t)[tp::ws_qtbl];
  block[handover::read_set] = rec(t)[tp::rs_qtbl];
  block[handover::tss] = rec(t)[tp::tss];
  block[handover::isolation] = rec(t)[tp::isolation_level];
  dkcwh1(block.data());
  // The word that carried the list in returns 0 on success or the kernel's error.
  if (block[handover::held] != 0) {
    const std::int32_t refused = block[handover::held] - kernel_rebase;
    // Clean-up writes its own result into the record, so the refusal is computed before it and
    // stored after it.
    clean_up(record);
    return fail(record, refused);
  }
  for (std::int32_t w = u[ub::wht]; w != 0;) {
    const std::int32_t next = rec(w)[wh::next];
    const std::int32_t ctx = rec(w)[wh::tp];
    if (rec(w)[wh::stm] == 0) {
      if (ctx != 0) end_context(usr, ctx);
    } else {
      if (ctx != 0 && rec(w)[wh::check_type] == check_one_table && rec(ctx)[tp::transaction_read_count] > 0 &&
          rec(ctx)[tp::tss] != 0) {
        // The read queue and its count are cleared together. With the count at 0, a later close of
        // this cursor ends the context instead of detaching it.
        exec::rowlayer::empty_queue(rec(ctx), tp::rs_queue);
        rec(ctx)[tp::transaction_read_count] = 0;
      }
      rec(w)[wh::status] = held_survived;
    }
    w = next;
  }
}

}  // namespace
}  // namespace tavik::services::transactions

using namespace tavik::services::transactions;
namespace exec = tavik::exec;

TAVIK_API void dstpwithhold2(std::int32_t* record) {
  const std::int32_t kind = record[hr::status];
  // The handlers write the status only on failure, or in the clean-up, so 0 has to stand there
  // first; a refused kind is put back for the event log.
  record[hr::status] = 0;
  switch (kind) {
    case hold_kind::open:
      return hold_at_open(record);
    case hold_kind::close:
      return hold_at_close(record);
    case hold_kind::hand_over:
      return hand_over(record);
    case hold_kind::clean_up:
      return clean_up(record);
    default:
      record[hr::status] = kind;
      return invalid(record);
  }
}
