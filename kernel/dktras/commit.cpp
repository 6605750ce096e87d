// Commit of a validated transaction: its write set is secured in TRANSDB's commit set
// (the records appended to the commit set on every usable copy of TRANSDB, the last one
// written through, so that the commit is on disk before it is reported), then its
// records are applied to the databanks in execution order. With logging on, the
// single-user build applies every fifth commit (or a special kind at once) together
// with the ones waiting; the multi-user build leaves the application to background
// threads woken through dkbtw0_c.
//
// The commit set is trimmed (truncated to one empty page) when every record in it has
// been applied and none of them failed (classify_apply_status): those stay for the
// restart.
#include <algorithm>
#include <array>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/forward_stubs.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dkveds/verification.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/processes.h"

namespace tavik::kernel {
namespace {

using namespace txn::detail::names;
namespace ac = area_commit;

// With logging on, commits are applied in batches of this many.
constexpr std::uint32_t apply_batch = 5;
// Group sequences of prepares lie this far above their commit numbers.
constexpr std::int32_t prepare_group_offset = 10000;
// The commit set is trimmed once it has this many data pages and all of it is applied.
constexpr std::int32_t trim_pages = 32;
// The first word of a data page's first record.
constexpr std::int32_t first_record_word = seq::data_page::first_record;

std::int32_t commit_set() { return kw(area_sysdb::commit_set_table); }

// Empties the commit set when everything in it is applied (dkcst0) and it has at least
// `least_pages` data pages.
std::int32_t trim_commit_set(std::int32_t least_pages = trim_pages) {
  if (commit_set() <= 0 || kw(ac::pages) < least_pages || kw(ac::apply_failures) != 0) return 0;
  if (kw(ac::limit_page) != kw(ac::end_page) || kw(ac::limit_word) != kw(ac::end_word)) return 0;
  if (const std::int32_t s = txn::detail::empty_table(commit_set()); s != 0) return s;
  txn::detail::count(ac::trims);
  for (const std::int32_t w : {ac::pages, ac::end_page, ac::end_word, ac::limit_page, ac::limit_word,
                               ac::routed_page, ac::routed_word}) {
    kw(w) = 0;
  }
  return 0;
}

// At a clean stop, once every other databank is closed with its pages on the disk: the
// commit set is emptied when everything in it is applied, so that the next start replays
// nothing. A crash before the emptying reaches the disk keeps the commits for the replay,
// which finds their changes applied already. A failure is reported here, since the stop
// has no caller to hand it to: the commit set stays for the next start to replay.
std::int32_t empty_applied_commit_set() {
  const std::int32_t s = trim_commit_set(0);
  if (s != 0) raise_error(fn::dkcst0, s, report_error, ws::commit_set_table_id, kw(area::transdb_entry));
  return s;
}

// A secured commit waiting to be applied.
struct Waiting {
  std::int32_t tss;
  std::int32_t execution;
};

// Applies the records of one secured transaction from the commit set, read with cursor
// `c` over it; the end position after its end record in *end_page/*end_word. Returns 0 or
// the first status that kept a record for the restart: a record the table or the log did
// not take.
std::int32_t apply_transaction(Cursor& c, std::int32_t tss, std::vector<std::int32_t>& changed,
                               std::int32_t* end_page, std::int32_t* end_word) {
  const std::int32_t execution = state_word(tss, se::execution);
  c.at(state_word(tss, se::first_position), state_word(tss, se::first_position + 1));
  std::int32_t failure = 0;
  std::int32_t logged = 0;
  for (std::int32_t mode = seq::read_at;; mode = seq::read_advance) {
    const std::int32_t read = c.next(mode);
    if (read != 0)
      return raise_error(fn::dkcmt1, read < 0 ? read : err::commit_set_corrupt, report_error, execution);
    if (const std::int32_t s = dkptl1_c(c.data(), execution, &logged); s != 0 && failure == 0) failure = s;
    if (const std::int32_t s = dkptr1_c(c.data(), execution); s != 0 && failure == 0) failure = s;
    if (c.rec(ws::record::code) != ws::code::end) continue;
    const std::int32_t words = c.length();
    for (std::int32_t i = ws::end_record::databanks; i < words && c.rec(i) >= 0;
         i += ws::databank_item::words) {
      if (c.rec(i + ws::databank_item::access) >= ws::access_changed)
        changed.push_back(c.rec(i + ws::databank_item::entry));
    }
    *end_page = c[seq::block::page];
    *end_word = c[seq::block::position] + words + seq::frame_words;
    return failure;
  }
}

// A databank whose copy missed the batch's changes without their records reaching its
// restart set: one copy out with no check pending, or (logging on) several copies out
// with at most one check pending. The copy's sequence number for the marker, or none.
// LOGDB is among them when a copy of it missed the log records of the batch.
struct KeptDatabank {
  std::int32_t id;
  std::int32_t sequence;
};

std::vector<KeptDatabank> kept_databanks(std::vector<std::int32_t>& changed) {
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  std::vector<KeptDatabank> kept;
  const bool logging = kw(area_sysdb::registry_table) >= 1;
  for (const std::int32_t d : changed) {
    if (!txn::detail::valid_databank_entry(d)) continue;
    std::int32_t sequence = -1;
    std::int32_t pending = 0;
    const std::int32_t state = dkads0_c(d, &sequence, &pending);
    const bool keep =
        (state == availability_one_out && pending == 0) ||
        ((state == availability_several_out || state == availability_none_usable) && logging && pending <= 1);
    if (!keep) continue;
    kept.push_back({dbw(d, dbce::id), sequence});
    for (std::int32_t c = txn::detail::databank_by_id(dbw(d, dbce::id)); c > 0; c = dbw(c, dbce::next_copy)) {
      if (dbw(c, dbce::offline) != offline_accessible && dbw(c, dbce::error) != 0)
        dbw(c, dbce::check_pending) = 1;
    }
  }
  return kept;
}

// LOGDB's restart set is the restart set of its identifier.
static_assert(ws::restart::logdb_table == databank_id::logdb);

bool change_record_code(std::int32_t code) {
  return (code > 0 && code < ws::code::end) || code == ws::code::rebuild_index ||
         code == ws::code::alter_conversion;
}

// True when the end record in `c` lists databank `id` as changed and logged.
bool logged_change(Cursor& c, std::int32_t id) {
  for (std::int32_t i = ws::end_record::databanks; i < c.length() && c.rec(i) >= 0;
       i += ws::databank_item::words) {
    if (c.rec(i + ws::databank_item::id) == id &&
        c.rec(i + ws::databank_item::access) >= ws::access_changed &&
        c.rec(i + ws::databank_item::logged) == ws::databank_item::logged_value) {
      return true;
    }
  }
  return false;
}

// Appends a record to the restart set of `to`, in the commit group of `execution`; for
// LOGDB's in the form the log takes (word 1 the execution number, as dkptl0_c writes it).
std::int32_t to_restart_set(const std::vector<std::int32_t>& r, const KeptDatabank& to,
                            std::int32_t execution) {
  Cursor out{Cursor::WrittenOnly{}};
  std::copy(r.begin(), r.end(), out.record());
  std::int32_t length = static_cast<std::int32_t>(r.size());
  if (to.id == databank_id::logdb) {
    out.rec(ws::record::transaction) = execution;
    length = txn::detail::logged_length(out.record(), length);
  }
  out[seq::block::length] = length;
  out[seq::block::mode] = execution;
  return dkars1_c(out.data(), to.id, to.sequence);
}

// Appends the change records of kept databanks, from the position routed last up to
// (end_page, end_word), to their restart sets, each with its transaction's execution
// number in the status word. With LOGDB kept, the change records of logged databanks go
// to LOGDB's restart set as well, followed by their transaction's end record.
std::int32_t catch_up(const std::vector<KeptDatabank>& kept, std::int32_t end_page, std::int32_t end_word) {
  const auto kept_of = [&](std::int32_t id) -> const KeptDatabank* {
    const auto k = std::find_if(kept.begin(), kept.end(), [&](const KeptDatabank& d) { return d.id == id; });
    return k != kept.end() ? &*k : nullptr;
  };
  const KeptDatabank* logdb = kept_of(databank_id::logdb);
  Cursor c(commit_set());
  c.at(kw(ac::routed_page), kw(ac::routed_word));
  std::vector<std::vector<std::int32_t>> pending;  // change records of the transaction read
  std::int32_t pending_number = 0;                 // its transaction number
  std::int32_t failure = 0;
  const auto keep_failure = [&](std::int32_t s) {
    if (s != 0 && failure == 0) failure = s;
  };
  for (std::int32_t mode = seq::read_at;; mode = seq::read_advance) {
    if (c.next(mode) != 0) break;
    const std::int32_t code = c.rec(ws::record::code);
    const std::int32_t after = c[seq::block::position] + c.length() + seq::frame_words;
    // Records of a securing that failed half way have no end record: only the records
    // of the transaction that an end record closes are routed.
    if (c.rec(ws::record::transaction) != pending_number) {
      pending.clear();
      pending_number = c.rec(ws::record::transaction);
    }
    if (code == ws::code::end) {
      const std::int32_t execution = c.rec(ws::end_record::execution_number);
      bool logged = false;
      for (const auto& r : pending) {
        const std::int32_t id = r[ws::record::databank_id];
        if (const KeptDatabank* k = kept_of(id)) keep_failure(to_restart_set(r, *k, execution));
        if (logdb != nullptr && id != databank_id::logdb && logged_change(c, id)) {
          keep_failure(to_restart_set(r, *logdb, execution));
          logged = true;
        }
      }
      if (logged) {
        const std::vector<std::int32_t> end(c.record(), c.record() + c.length());
        keep_failure(to_restart_set(end, *logdb, execution));
      }
      pending.clear();
    } else if (change_record_code(code) && (logdb != nullptr || kept_of(c.rec(ws::record::databank_id)))) {
      pending.emplace_back(c.record(), c.record() + c.length());
    }
    if (c[seq::block::page] == end_page && after == end_word) break;
  }
  return failure;
}

// Applies every secured commit waiting, in execution order (steps shared by the
// single-user commit driver and the background threads).
std::int32_t apply_waiting() {
  MultiUserHold one_applier(area::apply_semaphore);
  std::vector<Waiting> waiting;
  std::vector<std::int32_t> applied;
  bool prepared = false;
  {
    // The commit semaphore too: a commit is secured and put in state 17 in one hold of
    // it, so the scan sees the secured commits without a gap in execution order.
    MultiUserHold hold(area::state_semaphore);
    MultiUserHold numbering(area::commit_semaphore);
    std::int32_t lowest_view = txn::counter_next(txn::secured_count_now());
    txn::detail::for_each_state_entry([&](std::int32_t e) {
      switch (state_word(e, se::state)) {
        case st::active:
        case st::active_zero:
        case st::validated:
          if (txn::counter_less(state_word(e, se::view), lowest_view)) lowest_view = state_word(e, se::view);
          break;
        case st::prepared:
        case st::restored:
          prepared = true;
          break;
        case st::committed:
        case st::queued:
          waiting.push_back({e, state_word(e, se::execution)});
          break;
        case st::applied:
          applied.push_back(e);
          break;
        default:
          raise_error(fn::dkcmt1, err::invalid_state_id, report_internal, e);
      }
    });
    if (txn::counter_less(kw(at::low_limit_view), lowest_view)) kw(at::low_limit_view) = lowest_view;
  }
  // Against the new limit, as the entries applied now are below: an older applied entry
  // kept beside a newer one released would make readers take its image for the latest.
  for (const std::int32_t e : applied) {
    if (txn::counter_less(state_word(e, se::secured), kw(at::low_limit_view))) txn::release_state_entry(e);
  }
  std::sort(waiting.begin(), waiting.end(),
            [](const Waiting& a, const Waiting& b) { return txn::counter_less(a.execution, b.execution); });
  std::int32_t failure = 0;
  std::vector<std::int32_t> changed;
  std::int32_t end_page = kw(ac::routed_page);
  std::int32_t end_word = kw(ac::routed_word);
  if (!waiting.empty()) {
    // One cursor reads every commit of the batch: each record is read over the one before,
    // as the records of one commit always were, and its page-sized buffer is cleared once
    // per batch instead of once per commit.
    Cursor c(commit_set());
    for (const Waiting& w : waiting) {
      const std::int32_t s = apply_transaction(c, w.tss, changed, &end_page, &end_word);
      if (s != 0 && failure == 0) failure = s;
    }
    std::array<std::int32_t, request::words> flush{};
    flush[request::group] = txn::detail::all_commit_groups;
    if (const std::int32_t s = dkpag0_c(flush.data(), flush_mode::groups_upto); s < 0 && failure == 0)
      failure = s;
  }
  if (const auto kept = kept_databanks(changed); !kept.empty()) {
    if (const std::int32_t s = catch_up(kept, end_page, end_word); s != 0 && failure == 0) failure = s;
    // The restart sets must be on the disk before the commit set is trimmed past their records.
    std::array<std::int32_t, request::words> flush{};
    flush[request::group] = txn::detail::all_commit_groups;
    if (const std::int32_t s = dkpag0_c(flush.data(), flush_mode::groups_upto); s < 0 && failure == 0)
      failure = s;
  }
  if (failure != 0) txn::detail::count(ac::apply_failures);
  // A restart replays only the commits above the highest applied execution number: once
  // a record is kept for the restart, the number stays below it.
  const bool all_applied = kw(ac::apply_failures) == 0;
  kw(at::applied_execution) = kw(at::execution_counter);
  kw(ac::routed_page) = end_page;
  kw(ac::routed_word) = end_word;
  for (const Waiting& w : waiting) {
    if (all_applied && txn::counter_less(kw(at::secured_execution), w.execution))
      kw(at::secured_execution) = w.execution;
    // Kept while a snapshot older than its securing may still read its cache entries.
    if (!txn::counter_less(state_word(w.tss, se::secured), kw(at::low_limit_view))) {
      state_word(w.tss, se::state) = st::applied;
    } else {
      txn::release_state_entry(w.tss);
    }
  }
  if (!prepared && failure == 0 && !waiting.empty()) {
    MultiUserHold hold(area::commit_semaphore);
    kw(ac::limit_page) = end_page;
    kw(ac::limit_word) = end_word;
  }
  return failure;
}

}  // namespace

ApplyOutcome classify_apply_status(std::int32_t status) {
  switch (status) {
    case 0:
      return ApplyOutcome::done;
    // Already there (an insert or create), not found (an update or delete), and a table
    // no longer there (dropped since): what a replay of an applied record meets.
    case change_key_exists:
    case change_no_record:
    case err::invalid_table_id:
    case err::root_entry_missing:
      return ApplyOutcome::benign;
    default:
      // Lack of space, I/O errors and whatever else: the change may be missing.
      return ApplyOutcome::kept_for_restart;
  }
}

std::int32_t apply_secured_commits() { return apply_waiting(); }

void run_background_thread() {
  for (;;) {
    mdrenq(&kw(area_commit_mu::work_semaphore));
    if (kw(area_commit_mu::stop_request) != 0) return;
    if (kw(area_commit_mu::wake_requests) > 0) mdrali_c(&kw(area_commit_mu::wake_requests), -1);
    apply_secured_commits();
    // Databanks whose opens queued their data-page check (wake kind 25). Commits secured
    // while a check ran are applied before the next check, so a run of checks after a
    // crash never holds every background thread away from the commit set for long.
    while (run_queued_data_check().entry != 0) apply_secured_commits();
  }
}

void stop_background_threads(std::int32_t threads) {
  mdrsts_c(&kw(area_commit_mu::stop_request), 1);
  for (std::int32_t i = 0; i < threads; ++i) mdrdeq(&kw(area_commit_mu::work_semaphore));
}

}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace txn::detail::names;
namespace ac = area_commit;

// --- Securing ----------------------------------------------------------------------------------

namespace tavik::kernel {
namespace {

// Overwrites the write-set record at the reader's position, on every usable copy of
// the write set, with the words in the reader's buffer (as many as are stored there).
// The page is left changed in the pool: the commit set's copy is the one made durable.
std::int32_t rewrite_end_record(Cursor& reader) {
  reader[seq::block::mode] = 0;
  dkups1(reader.data());
  return reader[seq::block::mode];
}

// Multi-user build: a commit whose write set fills one data page waits the group-commit
// time (the server's setting; 0 none) while other transactions are between validation
// and securing, before it takes any hold, so that they can secure meanwhile. Each
// securing still writes its own end record through: the wait only pays once securings
// share their page writes, and costs nothing while the setting is 0.
void group_commit_pause(std::int32_t* cursor) {
  if (!multi_user()) return;
  const std::int32_t milliseconds = kw(area_commit_mu::group_commit_sleep);
  if (milliseconds <= 0 || kw(at::in_commit_phase) <= 1) return;
  // One data page: the write set's first record lies on the page of its end record,
  // where the cursor stands.
  Cursor first(Cursor::WrittenOnly{}, cursor[seq::block::entry]);
  if (first.next() != 0 || first[seq::block::page] != cursor[seq::block::page]) return;
  mdrslt_c(milliseconds);
}

// Securing without the commit semaphore, which the caller holds.
std::int32_t secure(std::int32_t* cursor, std::int32_t tss) {
  const std::int32_t write_set = cursor[seq::block::entry];
  if (!valid_table_handle(write_set, cursor[seq::block::check]) ||
      kw(write_set + table_entry::compression) != 0) {
    return raise_error(fn::dkcxt0, err::invalid_table_id, report_caller_only, cursor[seq::block::check]);
  }
  const std::int32_t set = commit_set();
  if (set <= 0 || kw(area::transdb_entry) <= 0) {
    return raise_error(fn::dkcxt0, err::invalid_table_id, report_caller_only, ws::commit_set_table_id);
  }
  // The appends pass over copies out of use: with none left nothing would reach a disk.
  // The caller's databank-area hold keeps the copies as they are until the end.
  bool writable = false;
  for (std::int32_t e = set; e > 0 && !writable; e = kw(e + table_entry::next_copy)) {
    writable = table_detail::databank_usable(kw(e + table_entry::databank)) &&
               kw(e + table_entry::root_page) != table_entry::root_not_found;
  }
  if (!writable) {
    const std::int32_t error = dbw(kw(area::transdb_entry), dbce::error);
    return raise_error(fn::dkcxt0, error != 0 ? error : err::inaccessible, report_caller_only,
                       ws::commit_set_table_id);
  }
  const bool prepare = state_word(tss, se::state) == st::prepared;
  const std::int32_t mode = txn::detail::commit_group(
      prepare ? state_word(tss, se::commit) + prepare_group_offset : state_word(tss, se::execution));
  std::int32_t* end = cursor + ws::cursor::record;
  const std::int32_t end_words = cursor[seq::block::length];
  if (end[ws::end_record::xa_value] != 1) txn::detail::count(at::distributed_commits);
  state_word(tss, se::cleared_9) = 0;
  state_word(tss, se::first_position + 1) = first_record_word;
  if (const std::int32_t trimmed = trim_commit_set(); trimmed != 0) return trimmed;
  state_word(tss, se::order) = txn::detail::raise_counter(at::commit_order);
  // Copy the write set record by record; its end record is the cursor's, as the
  // driver completed it, with the write set's data pages counted. Each record is read,
  // copied and rewritten up to its length, and the end record's words are the cursor's
  // (their length checked by validation): the reader reads nothing past them.
  Cursor reader(Cursor::WrittenOnly{}, write_set);
  std::int32_t pages = 0;
  std::int32_t last_read_page = 0;
  bool first = true;
  for (;;) {
    const std::int32_t read = reader.next();
    if (read < 0) return read;
    if (read != 0 || reader.length() < 1)
      return raise_error(fn::dkcxt0, err::write_set_corrupt, report_caller_only, -1);
    if (reader[seq::block::page] != last_read_page) {
      ++pages;
      last_read_page = reader[seq::block::page];
    }
    const bool is_end = reader.rec(ws::record::code) == ws::code::end;
    std::int32_t length = reader.length();
    if (is_end) {
      end[ws::end_record::data_pages] = pages;
      std::copy_n(end, end_words, reader.record());
      // The write set's own end record takes the outcome and numbers as well, for
      // whoever reads the write set after its commit.
      if (const std::int32_t s = rewrite_end_record(reader); s != 0) return s;
      length = end_words;
    }
    std::int32_t page = 0;
    std::int32_t word = 0;
    const std::int32_t appended =
        reader.append_to(set, length, is_end ? seq::write_through : mode, &page, &word);
    if (appended != 0) return appended;
    if (page != kw(ac::end_page)) txn::detail::count(ac::pages);
    kw(ac::end_page) = page;
    kw(ac::end_word) = word;
    const std::int32_t position = word - length - seq::frame_words;
    if (first) {
      state_word(tss, se::first_position) = page;
      state_word(tss, se::first_position + 1) = position;
      first = false;
    }
    if (is_end) {
      state_word(tss, se::end_position) = page;
      state_word(tss, se::end_position + 1) = position;
      break;
    }
  }
  kw(ac::pages_max) = std::max(kw(ac::pages_max), kw(ac::pages));
  if (const std::int32_t error = dbw(kw(area::transdb_entry), dbce::error); error != 0) {
    return raise_error(fn::dkcxt0, error, report_error, ws::commit_set_table_id, kw(area::transdb_entry));
  }
  if (prepare) return 0;
  txn::detail::count(at::in_commit_phase, -1);
  state_word(tss, se::secured) = txn::detail::raise_counter(at::secured_count);
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API std::int32_t dkcxt0_c(std::int32_t* cursor, std::int32_t tss) {
  group_commit_pause(cursor);
  // The databank area first: a databank open takes the commit semaphore inside it.
  databank_detail::DatabankAreaHold area_hold;
  MultiUserHold hold(area::commit_semaphore);
  return secure(cursor, tss);
}

// --- Commit driver -----------------------------------------------------------------------------

TAVIK_API void dkcmt1(std::int32_t* b, std::int32_t* result, std::int32_t* cursor) {
  const std::int32_t tss = b[ws::end_block::tss];
  const std::int32_t kind = b[ws::end_block::kind];
  std::int32_t* end = cursor + ws::cursor::record;
  std::int32_t execution = 0;
  group_commit_pause(cursor);
  {
    // The execution number and the commit-set order go together. The databank area
    // first: a databank open takes the commit semaphore inside it.
    databank_detail::DatabankAreaHold area_hold;
    MultiUserHold hold(area::commit_semaphore);
    if (kind == ws::end_prepare) {
      end[ws::end_record::outcome] = ws::outcome::prepared;
      end[ws::end_record::execution_number] = 0;
      state_word(tss, se::state) = st::prepared;
      txn::detail::count(at::distributed_prepares);
    } else {
      execution = txn::detail::raise_counter(at::execution_counter);
      state_word(tss, se::execution) = execution;
      end[ws::end_record::execution_number] = execution;
      end[ws::end_record::outcome] = ws::outcome::committed;
    }
    result[ws::result_block::number] = kw(at::execution_counter);
    end[ws::end_record::commit_number] = state_word(tss, se::commit);
    end[ws::end_record::applied_number] = kw(at::secured_execution);
    cursor[seq::block::mode] = kind;
    if (const std::int32_t s = secure(cursor, tss); s != 0) {
      // Not secured: the entry stays validated, for dketr1 to release.
      state_word(tss, se::state) = st::validated;
      b[ws::end_block::kind] = s;
      return;
    }
    if (kind != ws::end_prepare) {
      state_word(tss, se::state) = st::committed;
      result[ws::result_block::mode] = 1;
    }
  }
  b[ws::end_block::kind] = 0;
  if (multi_user()) {
    // Background threads apply it (dkecp1 wakes one); the entry is theirs now.
    if (kind != ws::end_prepare) b[ws::end_block::tss] = 0;
    return;
  }
  set_commit_set_emptier(empty_applied_commit_set);
  const std::int32_t current = kw(at::execution_counter);
  if (kw(area_sysdb::registry_table) > 0 && state_word(tss, se::kind) == ws::ordinary_kind &&
      static_cast<std::uint32_t>(current) % apply_batch != 0) {
    if (kind != ws::end_prepare) b[ws::end_block::tss] = 0;  // waits in state 17
    set_commit_applier(apply_secured_commits);
    return;
  }
  b[ws::end_block::kind] = apply_waiting();
  if (kind != ws::end_prepare) b[ws::end_block::tss] = 0;
}

// --- Multi-user hand-over ------------------------------------------------------------------------

TAVIK_API void dkecp1(std::int32_t* b, std::int32_t* result) {
  // The single-user build applies in the committing thread: nothing to hand over.
  if (!multi_user() || result[ws::result_block::access] <= ws::access_read_only) return;
  if (result[ws::result_block::mode] == 1) {
    if (ws::special_kind(result[ws::result_block::kind])) {
      // These kinds wait until their commit is applied: the committer applies itself.
      const std::int32_t s = apply_secured_commits();
      if (b[ws::end_block::kind] == 0) b[ws::end_block::kind] = s;
      return;
    }
    dkbtw0_c(background_commit);
    return;
  }
  const std::int32_t tss = b[ws::end_block::tss];
  if (tss <= 0) return;
  if (result[ws::result_block::mode] == 0) {
    // A prepared transaction rolled back: nothing of it is applied.
    txn::detail::count(at::in_commit_phase, -1);
    txn::release_state_entry(tss);
    b[ws::end_block::tss] = 0;
    return;
  }
  // Queued commits keep their commit-set position; the background threads take state 19
  // entries with the secured ones.
  state_word(tss, se::state) = st::queued;
  b[ws::end_block::tss] = 0;
  dkbtw0_c(background_commit);
}

TAVIK_API void dkbtw0_c(std::int32_t kind) {
  if (!multi_user()) return;
  namespace mu = area_commit_mu;
  if (kind == background_verification) {
    const std::int32_t limit = kw(mu::wake_limit) > 0 ? kw(mu::wake_limit) : mu::default_wake_limit;
    if (kw(mu::wake_requests) >= limit) {
      mdrali_c(&kw(mu::wakes_refused), 1);
      return;
    }
    mdrali_c(&kw(mu::wake_requests), 1);
  }
  mdrdeq(&kw(mu::work_semaphore));
}
