// Transaction contexts and the kernel transactions they bracket (see brackets.h).
//
// A context's write set and read set are created once and kept while the context is
// pooled: a context taken from the pool has its queues emptied, not created again. The
// pool of contexts (SYS POOLED_TP) is shared by all sessions and changed only under its
// semaphore; everything else here belongs to the calling session.
#include "exec/rowlayer/brackets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_layer_events.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"

namespace tavik::exec::rowlayer {
namespace {

namespace seq = kernel::seq;
namespace ws = kernel::ws;

// Start kinds of a transaction (row-layer record word 0 of dubtr1).
constexpr std::int32_t start_implicit = 80;     // an AUTOCOMMIT of 90 becomes 88
constexpr std::int32_t start_nested = 85;       // always a new context over the current one
constexpr std::int32_t start_handed_over = 91;  // a context of its own on the TSS found in word 1
constexpr std::int32_t start_hold = 92;         // the current context on its NEXT's TSS
constexpr std::int32_t autocommit_statement = 90;
constexpr std::int32_t autocommit_off = 88;
// End kinds of duetp1.
constexpr std::int32_t end_and_pool = 4;
// TRANSACTION_STATE values.
constexpr std::int32_t state_none = 0;
constexpr std::int32_t state_active = 1;
constexpr std::int32_t state_doomed = 2;
// CURSOR_ORDER_COUNTER of a new context.
constexpr std::int32_t first_cursor_order = 2;
// Databanks of the queues: TRANSDB, and SQLDB for a read set when TRANSDB is another file.
constexpr std::int32_t transdb_lid = 2;
constexpr std::int32_t sqldb_lid = 4;
constexpr std::int32_t logdb_lid = 3;
// The kernel's end kinds.
constexpr std::int32_t end_rollback = ws::end_rollback;
// A transaction type kept over an end of this mode.
constexpr std::int32_t end_keeping_type = -2;
// TRS STATUS of a databank the transaction changed, and the logging option of a databank.
constexpr std::int32_t status_changed = ws::access_changed;
constexpr std::int32_t option_logged = 3;
constexpr std::int32_t logged_flag = ws::databank_item::logged_value;
// The end record's list ends with this word.
constexpr std::int32_t list_end = -1;
// An end record may take this many bytes less than the kernel's largest record.
constexpr std::int32_t end_record_slack = 24;
// Where a re-read row came from (TDA word 1): the committed table, or the transaction
// cache, from a change with a cursor order number or without one.
constexpr std::int32_t reread_committed = -11;
constexpr std::int32_t reread_own_change = -3;
constexpr std::int32_t reread_cached = -7;
// Severity of the event of a failed hand-over.
constexpr std::int32_t hand_over_severity = event_error;

std::int32_t* sys_record() { return record(sql_pool_system_record(dbdyn2)); }

// Frees the SQL-pool chain whose head is in `head` (linked through word 0).
void free_chain(std::int32_t& head) {
  while (head != 0) dgspc2_c(dbdyn2, &head, 0);
}
void free_one(std::int32_t index) {
  if (index != 0) dgspc2_c(dbdyn2, &index, 0);
}

// A context for a push: from the system's pool when `pooled` allows it, else a new
// zero-filled record; 0 when the SQL pool is exhausted.
std::int32_t take_context(bool pooled) {
  if (pooled) {
    if (std::int32_t* sys = sys_record(); sys != nullptr) {
      Hold hold(sys + sys::pooled_tp_s);
      if (const std::int32_t taken = sys[sys::pooled_tp]; taken != 0) {
        sys[sys::pooled_tp] = record(taken)[tp::next];
        return taken;
      }
    }
  }
  std::int32_t index = 0;
  dgspc2_c(dbdyn2, &index, tp::words * 4);
  return index;
}

// Pushes a context on the system's pool; false without a system record.
bool pool_context(std::int32_t index) {
  std::int32_t* sys = sys_record();
  if (sys == nullptr) return false;
  Hold hold(sys + sys::pooled_tp_s);
  record(index)[tp::next] = sys[sys::pooled_tp];
  sys[sys::pooled_tp] = index;
  return true;
}

// Removes the hold context's WHT record from the session's list; when it was the oldest,
// the WHTRL records that only it still needed go with it.
void release_hold_record(std::int32_t* session, std::int32_t held) {
  std::int32_t& head = session[usr::wht];
  std::int32_t* newer = nullptr;
  std::int32_t* link = &head;
  while (*link != 0 && *link != held) {
    newer = record(*link);
    link = &newer[wht::next];
  }
  if (*link == 0) return;
  std::int32_t* w = record(held);
  *link = w[wht::next];
  if (w[wht::next] == 0) {
    const std::int32_t stop = newer != nullptr ? newer[wht::whtrl] : 0;
    std::int32_t r = w[wht::whtrl];
    while (r != 0 && r != stop) dgspc2_c(dbdyn2, &r, 0);
    if (stop == 0) session[usr::from_trv_cond(usr_block::whtrl)] = 0;
  }
  free_one(held);
}

}  // namespace
}  // namespace tavik::exec::rowlayer

using namespace tavik;
using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

// --- Begin ------------------------------------------------------------------------------------------

TAVIK_API void dubtr1(std::int32_t* session) {
  std::int32_t& result = session[usr::trv_cond];
  const std::int32_t kind = result;
  std::int32_t* current = record(session[usr::tp]);
  std::int32_t tss = 0;
  bool push = false;
  switch (kind) {
    case start_nested:
      push = true;
      if (current != nullptr && current[tp::transaction_state] != state_none) tss = current[tp::tss];
      break;
    case start_handed_over:
      tss = session[usr::tp];
      session[usr::tp] = 0;
      push = true;
      break;
    case start_hold: {
      const std::int32_t* below = current != nullptr ? record(current[tp::next]) : nullptr;
      if (below == nullptr || below[tp::transaction_state] != state_active) {
        result = code::hold_mismatch;
        return;
      }
      tss = below[tp::tss];
      break;
    }
    default:
      push = current == nullptr || current[tp::transaction_state] != state_none;
      break;
  }
  if (push) {
    const std::int32_t index = take_context(kind != start_handed_over);
    if (index == 0) {
      result = code::pool_exhausted;
      return;
    }
    current = record(index);
    current[tp::next] = session[usr::tp];
    session[usr::tp] = index;
    current[tp::cursor_order_counter] = first_cursor_order;
  }
  std::int32_t* ctx = current;

  // The queues: kept ones emptied, missing ones created (and closed again on a failure).
  std::array<std::int32_t, 2> created{};
  std::size_t created_count = 0;
  const auto fail = [&](std::int32_t kernel_status) {
    for (std::size_t i = 0; i < created_count; ++i) close_queue(ctx, created[i]);
    ctx[tp::transaction_state] = state_none;
    result = rebase(kernel_status);
  };
  for (const std::int32_t queue : {tp::ws_queue, tp::rs_queue}) {
    std::int32_t r = 0;
    if (ctx[queue + tp::queue_tbl] != 0) {
      r = empty_queue(ctx, queue);
    } else {
      const bool read_set = queue == tp::rs_queue;
      const std::int32_t lid =
          read_set && session[usr::transdb_did] != session[usr::sqldb_did] ? sqldb_lid : transdb_lid;
      r = create_queue(ctx, queue, lid, read_set ? queue_compressed : queue_plain);
      if (r == 0) created[created_count++] = queue;
    }
    if (r != 0) return fail(r);
  }
  if (kind != start_handed_over) {
    std::array<std::int32_t, ws::begin_block::words> b{};
    b[ws::begin_block::mode] = session[usr::next_read_write_mode];
    b[ws::begin_block::tss] = tss;
    dkbtr1(b.data());
    if (b[ws::begin_block::mode] < 0) return fail(b[ws::begin_block::mode]);
    ctx[tp::transaction_number] = b[ws::begin_block::transaction];
    tss = b[ws::begin_block::tss];
  }
  ctx[tp::tss] = tss;
  ctx[tp::transaction_read_count] = 0;
  ctx[tp::isolation_level] = session[usr::next_isolation_level];
  ctx[tp::read_write_mode] = session[usr::next_read_write_mode];
  ctx[tp::transaction_state] = state_active;
  ctx[tp::ftr_start] = kind;
  ctx[tp::autocommit] = session[usr::transaction_autocommit];
  if (kind == start_implicit && ctx[tp::autocommit] == autocommit_statement)
    ctx[tp::autocommit] = autocommit_off;
  ctx[tp::flush_lob_flag] = 0;
  result = 0;
  session[usr::next_isolation_level] = session[usr::session_isolation_level];
  session[usr::next_read_write_mode] = session[usr::session_read_write_mode];
}

// --- End of the kernel transaction ----------------------------------------------------------------------

TAVIK_API void dutra1(std::int32_t* session) {
  std::int32_t& result = session[usr::trv_cond];
  std::int32_t* ctx = record(session[usr::tp]);
  if (ctx == nullptr || ctx[tp::transaction_state] == state_none) {
    result = code::no_transaction;
    return;
  }
  const bool doomed = ctx[tp::transaction_state] == state_doomed;
  const std::int32_t mode = doomed ? end_rollback : result;
  namespace eb = ws::end_block;
  std::array<std::int32_t, eb::words> b{};
  b[eb::kind] = mode;
  b[eb::write_set] = ctx[tp::ws_qtbl];
  b[eb::read_set] = ctx[tp::rs_qtbl];
  b[eb::tss] = ctx[tp::tss];
  b[eb::isolation] = ctx[tp::isolation_level];
  b[eb::synchronise] = mode == end_rollback ? 0 : ctx[tp::flush_lob_flag];
  dketr1(b.data());
  ctx[tp::ws_qtbl] = b[eb::write_set];
  ctx[tp::tss] = b[eb::tss];
  if (mode != end_keeping_type) ctx[tp::transaction_type] = 0;
  const std::int32_t answer = b[eb::kind];
  if (answer < 0) {
    result = rebase(answer);
  } else {
    // A refusal above 1 is the caller's to re-base; a doomed transaction reports its doom.
    result = doomed ? code::transaction_aborted : answer;
  }
}

// --- End-of-transaction record -------------------------------------------------------------------------

TAVIK_API void dudtr1_c(std::int32_t* session, std::int32_t mode, const std::uint8_t* payload,
                        std::int32_t length) {
  std::int32_t& result = session[usr::trv_cond];
  std::int32_t* ctx = record(session[usr::tp]);
  if (ctx == nullptr) {
    result = code::no_transaction;
    return;
  }
  namespace er = ws::end_record;
  namespace item = ws::databank_item;
  // The databank list: every databank the session's transaction used.
  std::vector<std::int32_t> list;
  bool logged = false;
  bool changed = false;
  bool has_logdb = false;
  bool has_transdb = false;
  for (const std::int32_t* t = record(session[usr::trs]); t != nullptr; t = record(t[trs::next])) {
    const std::int32_t status = t[trs::status];
    const std::int32_t* d = record(t[trs::dcb]);
    if (status == 0 || d == nullptr) continue;
    const std::int32_t flag =
        status == status_changed && d[dcb::trans_mode] == option_logged ? logged_flag : 0;
    list.insert(list.end(), {d[dcb::did], d[dcb::lid], 0, status, -1, flag});
    logged = logged || flag == logged_flag;
    changed = changed || status == status_changed;
    has_logdb = has_logdb || d[dcb::lid] == logdb_lid;
    has_transdb = has_transdb || d[dcb::lid] == transdb_lid;
  }
  if (logged && !has_logdb)
    list.insert(list.end(), {session[usr::logdb_did], logdb_lid, 0, status_changed, -1, 0});
  if (changed && !has_transdb) {
    list.insert(list.end(), {session[usr::transdb_did], transdb_lid, 0, status_changed, -1, 0});
  }
  list.push_back(list_end);
  static_assert(item::words == 6);

  const std::int32_t payload_bytes = std::max(length, 0);
  const auto words = static_cast<std::int32_t>(er::databanks + list.size()) + (payload_bytes + 3) / 4;
  if (4 * words + end_record_slack > largest_record_bytes()) {
    ctx[tp::transaction_state] = state_none;
    result = code::too_many_databanks;
    return;
  }
  std::vector<std::int32_t> r(static_cast<std::size_t>(words), 0);
  r[ws::record::code] = ws::code::end;
  r[ws::record::transaction] = ctx[tp::transaction_number];
  r[er::program] = session[usr::progid];
  r[er::user] = session[usr::userid];
  r[er::read_count] = ctx[tp::transaction_read_count];
  r[er::kind] = ctx[tp::transaction_type];
  r[er::xa_value] = mode;
  r[er::xid_length] = payload_bytes;
  std::memset(&r[er::time_stamp], dscsp2_byte(sp::zero_fill_byte), er::time_stamp_bytes);
  std::copy(list.begin(), list.end(), r.begin() + er::databanks);
  if (payload_bytes > 0) {
    std::memcpy(&r[er::databanks + list.size()], payload, static_cast<std::size_t>(payload_bytes));
  }
  if (const std::int32_t a = append_words(ctx, tp::ws_queue, r); a != 0) {
    ctx[tp::transaction_state] = state_none;
    result = rebase(a);
    return;
  }
  result = 0;
}

// --- End of a context ------------------------------------------------------------------------------------

TAVIK_API void duetp1(std::int32_t* session) {
  std::int32_t& result = session[usr::trv_cond];
  const std::int32_t kind = result;
  const std::int32_t index = session[usr::tp];
  std::int32_t* ctx = record(index);
  result = 0;
  if (ctx == nullptr) return;
  if (ctx[tp::transaction_state] != state_none && ctx[tp::tss] != 0) {
    result = end_rollback;
    dutra1(session);
    result = 0;
  }
  if (ctx[tp::wht] != 0) {
    release_hold_record(session, ctx[tp::wht]);
    ctx[tp::wht] = 0;
  }
  free_chain(ctx[tp::save_trs]);
  free_chain(ctx[tp::check_set_marks]);
  // A DDL record still here belongs to the ended transaction: a pooled context must not
  // hand it (its tables to drop, its opened tables) to another session's transaction. It
  // goes with the entries its release left on its chains (a failed sequence restart stops
  // that release).
  if (std::int32_t* d = record(ctx[tp::ddltra]); d != nullptr) {
    for (const std::int32_t chain :
         {ddl::tables, ddl::databanks, ddl::routines, ddl::sequences, ddl::opened_tables, ddl::collations}) {
      free_chain(d[chain]);
    }
  }
  free_one(ctx[tp::ddltra]);
  ctx[tp::ddltra] = 0;
  if (kind == end_and_pool) {
    ctx[tp::save_state] = 0;
    session[usr::tp] = ctx[tp::next];
    if (pool_context(index)) return;
    session[usr::tp] = index;  // no system record to pool it in: freed below
  }
  for (const std::int32_t queue : {tp::rs_queue, tp::ws_queue, tp::cs_queue}) {
    if (ctx[queue + tp::queue_tbl] == 0) continue;
    if (const std::int32_t r = close_queue(ctx, queue); r < 0) result = rebase(r);
  }
  session[usr::tp] = ctx[tp::next];
  free_one(index);
}

// --- Hand-over of a held cursor's read set ---------------------------------------------------------------

TAVIK_API void duass1_c(std::int32_t* status, std::int32_t receiving, std::int32_t giving) {
  std::int32_t* to = record(receiving);
  std::int32_t* from = record(giving);
  if (to == nullptr || from == nullptr) {
    *status = code::du_inconsistent;
    post_event("DUASS1", code::du_inconsistent, hand_over_severity);
    return;
  }
  namespace tr = kernel::seq::transfer;
  std::array<std::int32_t, tr::words> to_block{};
  std::array<std::int32_t, tr::words> from_block{};
  to_block[tr::entry] = to[tp::rs_qtbl];
  from_block[tr::entry] = from[tp::rs_qtbl];
  dkass1(to_block.data(), from_block.data());
  if (const std::int32_t r = to_block[tr::result]; r < 0) {
    *status = rebase(r);
    return;
  }
  // The giving context's databank uses join the receiving one's.
  std::int32_t* link = &from[tp::save_trs];
  while (*link != 0) {
    std::int32_t* g = record(*link);
    std::int32_t* same = nullptr;
    for (std::int32_t* s = record(to[tp::save_trs]); s != nullptr; s = record(s[trs::next])) {
      if (s[trs::dcb] == g[trs::dcb]) same = s;
    }
    if (same != nullptr) {
      same[trs::status] = std::max(same[trs::status], g[trs::status]);
      link = &g[trs::next];
      continue;
    }
    const std::int32_t moved = *link;
    *link = g[trs::next];
    g[trs::next] = to[tp::save_trs];
    to[tp::save_trs] = moved;
  }
  *status = 0;
}

// --- Roll-back to a mark -----------------------------------------------------------------------------------

TAVIK_API void durol1_c(std::int32_t* session, std::int32_t mark) {
  std::int32_t& result = session[usr::trv_cond];
  result = 0;
  std::int32_t* ctx = record(session[usr::tp]);
  if (ctx == nullptr || ctx[tp::transaction_state] == state_none) return;
  const auto fail = [&](std::int32_t code) {
    ctx[tp::transaction_state] = state_doomed;
    result = code;
  };
  QueueBlock cursor(ctx, tp::ws_queue, largest_record_words());
  cursor[seq::block::mode] = mark;
  cursor[ws::cursor::tss] = ctx[tp::tss];
  dkrcm1(cursor.data());
  if (const std::int32_t r = cursor[seq::block::mode]; r != 0) return fail(rebase(r));
  for (const std::int32_t queue : {tp::ws_queue, tp::rs_queue}) {
    if (const std::int32_t r = roll_back_queue(ctx, queue, mark); r != 0) return fail(rebase(r));
  }
  if (const std::int32_t r = roll_back_check_set(ctx, mark); r != 0) fail(r);
}

TAVIK_API void durcs0_c(std::int32_t* session, std::int32_t mark) {
  std::int32_t& result = session[usr::trv_cond];
  std::int32_t* ctx = record(session[usr::tp]);
  result = ctx == nullptr || ctx[tp::transaction_state] == state_none ? 0 : roll_back_check_set(ctx, mark);
}

// --- Re-read of a cursor's row
// ---------------------------------------------------------------------------------

TAVIK_API void durrr1(std::int32_t* tda, std::int32_t* session, const std::int32_t* position) {
  std::int32_t& result = tda[tda::status];
  const std::int32_t* ctx = record(session[usr::tp]);
  if (ctx == nullptr || ctx[tp::transaction_state] == state_none || ctx[tp::tss] == 0 ||
      tda[tda::transaction_flag] < 1) {
    result = code::transaction_required;
    return;
  }
  QueueBlock b(ctx, tp::rs_queue, largest_record_words());
  b[seq::block::page] = position[0];
  b[seq::block::position] = position[1];
  dkgps1(b.data());
  if (const std::int32_t r = b[seq::block::mode]; r != 0) {
    result = r > 0 ? code::end_of_data : rebase(r);
    return;
  }
  const std::int32_t* rec = b.record();
  const std::int32_t key_length = tda[tda::key_length];
  const bool same_table =
      std::equal(rec + ws::record::databank_id, rec + ws::record::record_length + 1, tda + tda::lid);
  if (!same_table || b[seq::block::length] != key_record_words(key_length)) {
    result = code::invalid_read_set_record;
    return;
  }
  // The row by the recorded key: the transaction's own change, else the committed row.
  namespace cb = kernel::txn::cache_block;
  std::copy_n(rec + ws::record::key, (key_length + 3) / 4, tda + tda::key_area);
  std::int32_t* cache = tda + tda::cache_block;
  cache[cb::tss] = ctx[tp::tss];
  cache[cb::mode] = kernel::txn::read_mode::next_key;
  cache[cb::statement] = all_changes;
  dkfnt1(cache);
  std::int32_t from = 0;
  if (const std::int32_t r = cache[cb::mode]; r == kernel::txn::read_status::image) {
    from = tda[tda::change_order_number] != 0 ? reread_own_change : reread_cached;
  } else if (r == kernel::txn::read_status::nothing) {
    namespace fb = kernel::fetch_block;
    std::int32_t* fetch = tda + tda::kernel_block;
    fetch[fb::mode] = kernel::fetch_mode::equal;
    dkfet1(fetch);
    if (const std::int32_t f = fetch[fb::mode]; f != 0) {
      result = f > 0 ? code::no_matching_record : rebase(f);
      return;
    }
    from = reread_committed;
  } else {
    result = r < 0 ? rebase(r) : code::no_matching_record;
    return;
  }
  tda[tda::cursor_order_limit] = rec[ws::record::statement];
  tda[tda::get_function] = from;
  result = 0;
}

// --- The system databank at start
// ---------------------------------------------------------------------------------

TAVIK_API void dustt1(const std::int32_t* kind) {
  constexpr std::int32_t engine_start = 4;
  constexpr std::int32_t sysdb_lid = 1;
  constexpr std::int32_t sysdb_mode = 1;
  if (*kind != engine_start) return;
  const std::int32_t* sys = record(sql_pool_system_record(dbdyn2));
  std::int32_t* dcbs = sys != nullptr ? record(sys[sys::dcb_list]) : nullptr;
  if (dcbs == nullptr) return;
  bool open = false;
  {
    const std::int32_t bucket = hash_list::bucket_of(sysdb_lid, dcbs[hash_list::bucket_count]);
    Hold hold(dcbs + hash_list::lock_of(dcbs[hash_list::lock_stride], bucket));
    for (std::int32_t* d = record(dcbs[hash_list::head_of(dcbs[hash_list::head_stride], bucket)]);
         d != nullptr; d = record(d[dcb::next])) {
      if (d[dcb::lid] == sysdb_lid) {
        d[dcb::trans_mode] = sysdb_mode;
        open = true;
        break;
      }
    }
  }
  std::int32_t* tcbs = record(sys[sys::tcb_list]);
  if (!open || tcbs == nullptr) return;
  for (std::int32_t bucket = 0; bucket < tcbs[hash_list::bucket_count]; ++bucket) {
    Hold hold(tcbs + hash_list::lock_of(tcbs[hash_list::lock_stride], bucket));
    for (std::int32_t* t = record(tcbs[hash_list::head_of(tcbs[hash_list::head_stride], bucket)]);
         t != nullptr; t = record(t[tcb::next])) {
      if (t[tcb::lid] == sysdb_lid) t[tcb::trans_mode] = sysdb_mode;
    }
  }
}
