/*
 * Starts and ends a LOAD, which fills work tables that later take the place of a table's and its
 * indexes' storage. The start opens the table, hangs a load record on the session's loadcb, opens
 * the table exclusively, commits a short transaction that takes ids and marks the databank, and
 * lets the row layer begin. The end runs a second transaction that grafts the work tables in,
 * commits or rolls back, and then gives everything up. Between the two requests the state lives in
 * loadcb, whose nonzero value means a LOAD is running.
 */
#include "server/requests/load_requests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "runtime/term/statement_clock.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/lookups/lookups.h"
#include "services/sequences/sequences.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests::load {
namespace {

namespace ub = exec::usr_block;
namespace hr = exec::handler;
namespace tda = exec::tda;
namespace ktb = exec::ktb;
namespace lc = exec::loadcb;
namespace ocr = exec::ocr;
namespace tdef = exec::tdef;
namespace ad = exec::alter_descriptor;
namespace so = exec::storage_op;
namespace tx = services::transactions;
using services::stmtpool::w;

// The transaction types the commits of the start and of the end carry.
constexpr std::int32_t start_transaction_type = 128;
constexpr std::int32_t end_transaction_type = 129;
// A transaction begun for the LOAD itself, which a running LOAD admits.
constexpr std::int32_t load_begin_kind = 2;
constexpr std::int32_t ddl_scope = 3;
// The flush of the compiled statements that keep the table open.
constexpr std::int32_t flush_table_users = 2;
// The table's access: written through its work tables.
constexpr std::int32_t write_access = 3;
constexpr std::int32_t base_table_kind = 1;
// The state mark of the start: the databank, its sequence word and the time stamp.
constexpr std::int32_t stamp_bytes = exec::simulation_time_bytes;
constexpr std::int32_t stamp_words = stamp_bytes / 4;

// Turns a pool index into a pointer; index 0 stands for no record and becomes null.
std::int32_t* pool(std::int32_t p) { return p == 0 ? nullptr : &w(p, 0); }

// A session can have a transaction record that is idle, so the record's state is tested as well as
// its presence.
bool in_transaction(std::int32_t usr) {
  const std::int32_t tp = w(usr, ub::tp);
  return tp != 0 && w(tp, exec::tp::transaction_state) != 0;
}

// Both callers run while loadcb is already set, which is why the begin kind must be one that a
// running LOAD admits.
std::int32_t begin_transaction(std::int32_t usr) {
  std::array<std::int32_t, hr::words> r{load_begin_kind, usr};
  dsbtr3(r.data());
  return r[hr::status];
}

// The type is stored in the transaction record before the commit reads it, so a transaction must
// exist. A rollback ignores `type`.
std::int32_t end_transaction(std::int32_t usr, std::int32_t kind, std::int32_t type) {
  if (kind == tx::end_kind::commit) w(w(usr, ub::tp), exec::tp::transaction_type) = type;
  std::array<std::int32_t, hr::words> r{kind, usr};
  dstpendtrans2(r.data());
  return r[hr::status];
}

// The pool TDA of the table, opened for writing, or the error (no TDA then).
std::int32_t open_table(std::int32_t usr, std::int32_t tname, std::int32_t* handle) {
  // Works in two steps: dsltd2 fetches the definition, whose lengths size the TDA, and dsotd2 then
  // opens the table into it. The control block is cleared in between so that the second call
  // starts afresh.
  std::array<std::int32_t, ocr::words> control{};
  control[ocr::state] = ocr::stepwise;
  control[ocr::tname] = tname;
  std::array<std::int32_t, 2> s{0, usr};
  dsltd2(s.data(), control.data());
  // A positive status has no meaning to the client and becomes definition_failed; a negative one
  // is passed on. Nothing is allocated yet, so there is nothing to free.
  if (s[0] != 0) return s[0] > 0 ? code::definition_failed : s[0];
  const std::int32_t* definition = pool(control[ocr::definition]);
  if (definition == nullptr) return code::definition_failed;
  const std::int32_t length = std::max(definition[tdef::reclen], 1);
  const std::int32_t key = std::max(definition[tdef::keylen], 0);
  // The size is reckoned in words and passed in bytes. A record of 100 bytes with a key of 20
  // gives 30 words past key_area, plus 16 spare, which also take up the bytes the division drops.
  const std::int32_t t = services::stmtpool::allocate_bytes(4 * (tda::key_area + (length + key) / 4 + 16));
  if (t == 0) return tx::code::pool_exhausted;
  std::int32_t* d = pool(t);
  d[tda::access_mode] = write_access;
  d[tda::table_kind] = base_table_kind;
  d[tda::lid] = definition[tdef::lid];
  // end_load reads the table's id back from this word to learn which table the LOAD belongs to.
  d[tda::handle_second] = tname;
  d[tda::key_length] = definition[tdef::keylen];
  d[tda::record_length] = definition[tdef::reclen];
  d[tda::row_buffer_words] = tda::row_buffer_size(length);
  control = {};
  control[ocr::state] = ocr::stepwise;
  control[ocr::tname] = tname;
  s = {0, usr};
  dsotd2(s.data(), d, control.data());
  // The caller gets no handle on failure, so the TDA must be freed here.
  if (s[0] != 0) {
    services::stmtpool::free_record(t);
    return s[0];
  }
  *handle = t;
  return 0;
}

// Frees the TDA whatever the close answers; `t` must not be used afterwards. A negative status
// goes into `first` if that is still 0, so an earlier error is kept.
void close_table(std::int32_t usr, std::int32_t t, std::int32_t& first) {
  std::array<std::int32_t, ocr::words> control{};
  pool(t)[tda::status] = 1;
  std::array<std::int32_t, 2> s{0, usr};
  dsctd2(s.data(), pool(t), control.data());
  if (first == 0 && s[0] < 0) first = s[0];
  services::stmtpool::free_record(t);
}

// The cursor carries the position from call to call, and `n` grows after a successful fetch. With
// two indexes the results are 0, 0 and nonzero, and the answer is 2.
std::int32_t index_count(std::int32_t tcb) {
  std::int32_t n = 0;
  std::array<std::int32_t, ktb::words> block{};
  for (std::int32_t cursor = 0;; ++n) {
    dugetindexbtr1_c(block.data(), tcb, &cursor);
    if (block[ktb::result] != 0) return n;
  }
}

// The exclusive opening, retried once after the shared statements that keep the table open
// were flushed.
std::int32_t open_exclusively(std::int32_t usr, std::int32_t tcb, std::int32_t tname) {
  std::int32_t status = 0;
  duexclopen1_c(&status, usr, tcb);
  if (status == 0) return 0;
  std::array<std::int32_t, 2> flush{0, usr};
  dsfsh2_c(flush.data(), flush_table_users, tname);
  duexclopen1_c(&status, usr, tcb);
  return status;
}

// The start's transaction: the ids of the work tables and the databank taken for the LOAD.
std::int32_t lock_for_load(std::int32_t usr, std::int32_t* t, std::int32_t indexes, std::int32_t* first_id) {
  std::array<std::int32_t, 2> r{1, usr};
  // All ids are drawn in one call, 5 of them for 3 indexes; the first is later handed to
  // duloadstart1_c.
  dssequencevalue3_c(r.data(), services::sequences::sysid_sequence, indexes + 2, first_id);
  if (r[0] != 0) return r[0];
  std::array<std::int32_t, so::state::words - 1> p{};
  p[1] = t[tda::lid];
  const std::int32_t clock = usr;
  std::array<char, stamp_bytes> stamp{};
  dgpds1_c(stamp.data(), w(clock, ub::simulation_mode),
           reinterpret_cast<char*>(&w(clock, ub::simulation_time)));
  std::memcpy(p.data() + 3, stamp.data(), stamp_words * 4);
  // The status word of the TDA carries the operation into dsloc2, so it must be set right before
  // the call. The result comes back in s[0].
  t[tda::status] = so::op::state_mark;
  std::array<std::int32_t, 2> s{0, usr};
  dsloc2(s.data(), t, p.data());
  return s[0];
}

// Fills the session's error words with the code, the table it concerns and the class bits.
void record_error(std::int32_t usr, std::int32_t error, std::int32_t tname) {
  w(usr, ub::rvec_rcode) = error;
  w(usr, ub::rvec_tname) = tname;
  w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_duplicate];
}

// Grafts one work table into the table or index whose kernel words begin at `target`.
std::int32_t graft(std::int32_t usr, std::int32_t* t, const std::int32_t* target, const std::int32_t* work) {
  // Builds a descriptor that pairs the table words now in force with those of the work table, lets
  // dualrloadgraft1 complete it, and carries it out through dsloc2. `target` already points at its
  // lid word, while `work` is a whole block and needs the offset.
  std::vector<std::int32_t> d(ad::standard_capacity, 0);
  d[ad::capacity] = ad::standard_capacity;
  std::copy_n(target, ad::table_words, d.begin() + ad::old_table);
  std::copy_n(work + ktb::lid, ad::table_words, d.begin() + ad::new_table);
  std::int32_t status = 0;
  dualrloadgraft1(&status, d.data());
  if (status != 0) return status > 0 ? tx::code::invalid_parameter : status;
  t[tda::status] = so::op::alter_conversion;
  std::array<std::int32_t, 2> s{0, usr};
  dsloc2(s.data(), t, d.data());
  return s[0];
}

// Grafts the table first and then its indexes. Work tables and indexes are matched by position
// alone: the second index of the walk gets the second slot, so both sequences must keep the same
// order. The closing 0 of the load record ends the loop.
std::int32_t graft_all(std::int32_t usr, std::int32_t* t, const std::int32_t* control) {
  if (const std::int32_t e = graft(usr, t, t + tda::lid, pool(control[lc::table_block])); e != 0) return e;
  std::array<std::int32_t, ktb::words> index{};
  std::int32_t cursor = 0;
  for (std::int32_t slot = lc::first_index_block; control[slot] != 0; ++slot) {
    dugetindexbtr1_c(index.data(), t[tda::control_record], &cursor);
    // A slot without an index to go with it is an error, and the caller then rolls back the grafts
    // already made.
    if (index[ktb::result] != 0) return index[ktb::result];
    if (const std::int32_t e = graft(usr, t, index.data() + ktb::lid, pool(control[slot])); e != 0) return e;
  }
  return 0;
}

// Gives up what a LOAD holds: the exclusive opening, the table's descriptor and the load
// record. `first` keeps the first error met.
void release(std::int32_t usr, std::int32_t& first) {
  // The order matters: the load record leads to the TDA, and the TDA's control record identifies
  // the exclusive opening, so each is freed after its last use. Clearing loadcb comes last and
  // lets the session start another LOAD.
  const std::int32_t control = w(usr, ub::loadcb);
  const std::int32_t t = pool(control)[lc::tda];
  // Only the LOAD's own opening: a refused one holds nothing.
  if (const std::int32_t tcb = w(usr, ub::locked_tcb); tcb != 0 && tcb == pool(t)[tda::control_record]) {
    std::int32_t status = 0;
    duexclclose1_c(&status, usr, tcb);
    if (first == 0 && status < 0) first = status;
  }
  pool(t)[tda::status] = 0;
  close_table(usr, t, first);
  services::stmtpool::free_record(control);
  w(usr, ub::loadcb) = 0;
}

void start_load(std::int32_t* record, std::int32_t tname) {
  const std::int32_t usr = record[hr::usr];
  // The start commits a transaction of its own, so it cannot run inside the client's. This refusal
  // touches neither a running LOAD nor the session's error words.
  if (w(usr, ub::loadcb) != 0 || in_transaction(usr)) {
    record[0] = code::already_running;
    return;
  }
  std::int32_t t = 0;
  if (const std::int32_t e = open_table(usr, tname, &t); e != 0) {
    w(usr, ub::rvec_rcode) = e;
    record[0] = e;
    return;
  }
  std::int32_t* d = pool(t);
  const std::int32_t indexes = index_count(d[tda::control_record]);
  // The table's work table, one per index and the closing 0.
  const std::int32_t control = services::stmtpool::allocate_bytes(4 * (lc::first_index_block + indexes + 1));
  // loadcb is not set yet, so release cannot be used; the table is closed directly, and a failure
  // of that close does not replace the pool error.
  if (control == 0) {
    std::int32_t ignored = 0;
    close_table(usr, t, ignored);
    w(usr, ub::rvec_rcode) = tx::code::pool_exhausted;
    record[0] = tx::code::pool_exhausted;
    return;
  }
  // Set before the record is published in loadcb, because release and end_load reach the TDA
  // through this word.
  pool(control)[lc::tda] = t;
  w(usr, ub::loadcb) = control;
  // Runs the steps that can fail once the load record exists, so that one cleanup below serves
  // them all. The ids and the databank mark are committed before the row layer starts, and the
  // LOAD then goes on without an open transaction.
  const auto run = [&]() -> std::int32_t {
    if (const std::int32_t e = open_exclusively(usr, d[tda::control_record], tname); e != 0) return e;
    if (const std::int32_t e = begin_transaction(usr); e != 0) return e;
    std::int32_t first_id = 0;
    if (const std::int32_t e = lock_for_load(usr, d, indexes, &first_id); e != 0) {
      end_transaction(usr, tx::end_kind::rollback, 0);
      return e;
    }
    if (const std::int32_t e = end_transaction(usr, tx::end_kind::commit, start_transaction_type); e != 0)
      return e;
    // The row layer leaves its result in the TDA's status word instead of returning it.
    duloadstart1_c(d, &w(usr, ub::loadcb), first_id);
    return d[tda::status];
  };
  std::int32_t error = run();
  if (error == 0) {
    record[0] = 0;
    return;
  }
  // The error is settled before the cleanup, whose own failures go into `ignored` and cannot
  // replace it.
  error = services::sessions::table_lock_error(usr, error, tname);
  // Work tables made before a failure of the row layer go with the load record.
  std::int32_t ignored = 0;
  duloadend1_c(d, abandon, &w(usr, ub::loadcb));
  release(usr, ignored);
  // Written after the release, so that the start's error is the one left for the client.
  w(usr, ub::rvec_rcode) = error;
  record[0] = error;
}

void end_load(std::int32_t* record, std::int32_t tname) {
  const std::int32_t usr = record[hr::usr];
  // record[0] is the mode on entry and the result on return, so the mode is read before anything
  // is stored there.
  const bool finishing = record[0] <= finish;
  const std::int32_t control = w(usr, ub::loadcb);
  if (control == 0) {
    record[0] = code::not_running;
    w(usr, ub::rvec_rcode) = record[0];
    return;
  }
  std::int32_t* d = pool(pool(control)[lc::tda]);
  const std::int32_t loaded = d[tda::handle_second];
  // A finish must name the table being loaded; an abandon need not. The refused LOAD goes on
  // running, and the error names the table it holds, not the one asked for.
  if (finishing && loaded != tname) {
    record[0] = code::other_table;
    record_error(usr, record[0], loaded);
    return;
  }
  // If no transaction can be begun, the grafts are skipped but the cleanup below still runs, so
  // the session is never left with a half-ended LOAD.
  std::int32_t first = begin_transaction(usr);
  if (first == 0) {
    std::int32_t scoped = 0;
    dstpsetscope2_c(&scoped, usr, ddl_scope);
    first = scoped;
    if (first == 0) first = graft_all(usr, d, pool(control));
    // Committing takes both a finish and grafts without error; otherwise the rollback undoes the
    // grafts.
    const bool commit = first == 0 && finishing;
    const std::int32_t ended =
        end_transaction(usr, commit ? tx::end_kind::commit : tx::end_kind::rollback, end_transaction_type);
    if (first == 0) first = ended;
  }
  // Comes after the transaction because the grafts read the work tables' blocks through the load
  // record. It is given `abandon` after a commit too.
  duloadend1_c(d, abandon, &w(usr, ub::loadcb));
  // Read before release, which frees the TDA that `d` points into. An error from the grafts or the
  // commit takes precedence.
  if (first == 0 && d[tda::status] < 0) first = d[tda::status];
  release(usr, first);
  if (first != 0) record_error(usr, first, loaded);
  record[0] = first;
}

}  // namespace
}  // namespace tavik::server::requests::load

TAVIK_API void dsstartload3_c(std::int32_t* record, std::int32_t tname) {
  tavik::server::requests::load::start_load(record, tname);
}

// On entry record[0] tells a finish from an abandon; the start does not look at that word and just
// stores its result there.
TAVIK_API void dsendload3_c(std::int32_t* record, std::int32_t tname) {
  tavik::server::requests::load::end_load(record, tname);
}
