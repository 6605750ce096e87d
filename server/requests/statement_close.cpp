// Closing what a session holds (see the header).
#include "server/requests/statement_close.h"

#include <array>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/row_changes.h"
#include "kernel/dkbtrs/table_handle.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/databanks/databanks.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtobj/statement_support.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests::closing {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace com = exec::com;
namespace sd = exec::section_descriptor;
namespace cln = exec::cln_record;
namespace lr = log_reader;
using services::stmtpool::w;

constexpr std::int32_t closed = 5;
constexpr std::int32_t hold_over_commit = 1;
constexpr std::int32_t marked_for_holding = 2;
constexpr std::int32_t thread_initialization = -19080;  // "Thread initialization failure"
constexpr std::int32_t rebase = 16140;                  // kernel errors into the engine's band
// Databanks whose use the session's row-layer context follows: their last close outside a
// transaction ends that context first.
constexpr std::int32_t transdb = 2;
constexpr std::int32_t databank_4 = 4;
constexpr std::int32_t end_context = 3;

// Pool indexes count words from 1: index 1 is dbdyn2[0], which leaves 0 free to mean no record.
std::int32_t* rec(std::int32_t p) { return dbdyn2 + (p - 1); }

// Unlinks and frees the first clean-up node of the session of `kind` for which `matches`
// holds.
template <typename Match>
void free_cleanup_node(std::int32_t usr, std::int32_t kind, Match matches) {
  // link points at the word holding the current index, either the session's head word or the
  // previous node's next, so the first node and later ones are unlinked by the same store.
  for (std::int32_t* link = &w(usr, ub::cln); *link != 0; link = &w(*link, cln::next)) {
    const std::int32_t node = *link;
    if (w(node, cln::kind) != kind || !matches(node)) continue;
    *link = w(node, cln::next);
    // Freed only after the chain skips it; a later match stays in the chain.
    services::stmtpool::free_record(node);
    return;
  }
}

// dscls3.
void close_statement(std::int32_t* r) {
  namespace tda = exec::tda;
  const std::int32_t usr = r[1];
  const std::int32_t s = r[2];
  r[0] = 0;
  // With no active frame, the one embedded in the statement record serves, so the reads below have
  // a record index either way.
  std::int32_t frame = w(s, stm::active_com);
  if (frame == 0) frame = s + stm::com;
  const std::int32_t d = w(frame, com::sd);
  const std::int32_t stg = w(frame, com::stg);
  if (d > 0 && stg > 0 && w(d, sd::temporary_size) > 0) {
    std::int32_t status[2] = {0, 0};  // a status record: code and OS word
    std::intptr_t thread = 0;
    mdrthg_c(status, &thread, 1);
    if (status[0] != 0) {
      r[0] = w(usr, ub::rvec_rcode) = thread_initialization;
      w(usr, ub::rvec_bitvec) = 0;
      return;
    }
    duitc1_c(thread);
    for (const std::int32_t offset : services::stmtobj::section_list(d, sd::temporary_start, 1)) {
      // The first negative entry ends the list. Offsets are relative to the storage: stg 1000 and
      // offset 40 give record 1040.
      if (offset < 0) break;
      std::int32_t* t = rec(stg + offset);
      std::int32_t entry = 0;
      dustc1_c(t, stg + offset, thread, &entry);
      // Both calls report in the table's status word, so the drop runs only after a good first
      // call and the test below catches a failure of either.
      if (t[tda::status] >= 0) dudrp1_c(t, &w(usr, ub::trv_cond), exec::rowlayer::change_key, entry);
      if (t[tda::status] < 0) {
        // The first failing table ends the close: later tables are not visited, and the
        // statement's hold mark and STATUS stay as they were.
        r[0] = w(usr, ub::rvec_rcode) = t[tda::status];
        w(usr, ub::rvec_lid) = t[tda::lid];
        w(usr, ub::rvec_tname) = t[tda::handle_second];
        w(usr, ub::rvec_seqno) = -1;
        w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_table];
        return;
      }
    }
  }
  if (w(s, stm::with_hold) == hold_over_commit) {
    std::array<std::int32_t, 3> hold{services::transactions::hold_kind::close, usr, s};
    dstpwithhold2(hold.data());
  } else if (w(s, stm::with_hold) == marked_for_holding) {
    // Only the mark is cleared here; dstpwithhold2 is called for hold_over_commit alone.
    w(s, stm::with_hold) = 0;
  }
  w(s, stm::status) = closed;
}

// Whether `p` names a record of the pool of at least `words` words.
bool pool_record_of(std::int32_t p, std::int32_t words) {
  // The sign test comes first, so 0 and negative handles never reach the pool lookup. A record
  // that passes can be read up to word words - 1.
  return p > 0 && sql_pool_record_words(dbdyn2, p) >= words;
}

// dscll3.
void close_log_reader(std::int32_t* r) {
  const std::int32_t usr = r[1];
  const std::int32_t reader = r[2];
  // The handle comes from the client: nothing of it is read before it is known to be a
  // reader of the pool.
  const bool valid = usr > 0 && pool_record_of(reader, lr::words) && w(reader, lr::self) == reader &&
                     pool_record_of(w(reader, lr::kernel_buffer), lr::access_block_words) &&
                     w(w(reader, lr::kernel_buffer), lr::buffer_databank) == lr::log_databank;
  // The conditions above are evaluated left to right, each size check before the words it covers.
  // A 4-word record fails against the 19 needed, and its self word is not read.
  if (!valid) {
    dssec2(r);
    return;
  }
  const std::int32_t buffer = w(reader, lr::kernel_buffer);
  // Cleared so that the status tested after the call comes from this close and not from earlier
  // work on the buffer.
  w(buffer, lr::buffer_status) = 0;
  dkclt1(rec(buffer));
  if (const std::int32_t status = w(buffer, lr::buffer_status); status != 0) {
    // Only negative codes are shifted: -20 becomes -16160, while a positive status is passed on
    // unchanged.
    const std::int32_t e = status < 0 ? status - rebase : status;
    r[0] = w(usr, ub::rvec_rcode) = e;
    w(usr, ub::rvec_lid) = lr::log_databank;
    w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_4];
    return;
  }
  // From here on the close has succeeded. The node goes first, so that no clean-up entry is left
  // naming a freed reader.
  free_cleanup_node(usr, cln::kind_request_close, [&](std::int32_t node) { return w(node, cln::argument) == reader; });
  // The chain and the buffer are found through the reader, so the reader itself is freed last.
  services::stmtobj::free_chain(w(reader, lr::open_transactions));
  services::stmtpool::free_record(buffer);
  services::stmtpool::free_record(reader);
  r[2] = 0;
  r[0] = 0;
}

// dscdb3.
void close_databank_use(std::int32_t* r) {
  namespace dr = exec::databank_request;
  namespace trs = exec::trs;
  namespace cb = services::databanks::close_block;
  const std::int32_t usr = r[dr::usr];
  const std::int32_t mode = r[dr::mode];
  const std::int32_t id = r[dr::lid];
  const std::int32_t seqno = r[dr::seqno];
  // This word is the close code on entry and the result on return, so it is cleared only after the
  // code has been copied.
  r[dr::mode] = 0;
  if (usr <= 0) {
    dssec2(r);
    return;
  }
  // Done before the outcome is known: the node goes even when the close below is only counted or
  // refused.
  free_cleanup_node(usr, cln::kind_databank_use, [&](std::int32_t node) { return w(node, cln::argument + 1) == id; });
  std::int32_t* link = &w(usr, ub::trs);
  // A use record without a databank block is passed over before the block is read. The loop stops
  // at the word naming the match, ready for unlinking, or at the final 0.
  while (*link != 0 && !(w(*link, trs::dcb) > 0 && w(w(*link, trs::dcb), exec::dcb::lid) == id)) {
    link = &w(*link, trs::next);
  }
  if (const std::int32_t t = *link; t != 0) {
    if (w(t, trs::status) != 0) {  // the transaction uses it: closed when it lets it go
      ++w(t, trs::cdb_count);
      // The count alone would lose the wish to delete. A close with mode 0 and then one with mode
      // 3 and number 2 leave a count of 2, the mark set and number 2.
      if (mode == 3) {
        w(t, trs::delete_pending) = 1;
        w(t, trs::delete_seqno) = seqno;
      }
      return;
    }
    // A record that statements still count on stays in the chain; the close below goes ahead
    // either way.
    if (w(t, trs::stm_count) < 1) {
      *link = w(t, trs::next);
      services::stmtpool::free_record(t);
    }
  } else if ((id == transdb || id == databank_4) && mode != 0 && dstpstate2_c(usr) != 1 && seqno == -1) {
    // Reached only when the session has no use record for the databank; the condition word must be
    // set before the call that receives it.
    w(usr, ub::trv_cond) = end_context;
    duetp1(&w(usr, ub::trv_cond));
  }
  // Closing every databank (the close service's mode 2) belongs to the engine's stop alone.
  std::array<std::int32_t, cb::words> close{mode, id, seqno};
  if (mode == 2) {
    // The refusal is stored where the close service would leave its result, so both kinds of error
    // go through the reporting below.
    close[cb::mode] = services::databanks::code::bad_close_mode;
  } else {
    dscdb2(close.data());
  }
  // Only a negative result is reported; otherwise the caller sees the 0 stored at the beginning.
  if (const std::int32_t e = close[cb::mode]; e < 0) {
    r[dr::mode] = w(usr, ub::rvec_rcode) = e;
    w(usr, ub::rvec_lid) = id;
    w(usr, ub::rvec_seqno) = seqno;
    w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_4];
  }
}

}  // namespace
}  // namespace tavik::server::requests::closing

TAVIK_API void dscls3(std::int32_t* record) { tavik::server::requests::closing::close_statement(record); }
TAVIK_API void dscll3(std::int32_t* record) { tavik::server::requests::closing::close_log_reader(record); }
TAVIK_API void dscdb3(std::int32_t* record) { tavik::server::requests::closing::close_databank_use(record); }
