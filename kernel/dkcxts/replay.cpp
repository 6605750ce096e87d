// Replay of restart sets: a databank's (dkrsd1) onto the copies that missed its records,
// LOGDB's (dkrel1) into the log, and the marking of segments done (dktsc1).
//
// A restart set is read in order; each marker opens a segment (30 done, 31 one copy, 32
// every copy). Records of an open segment are replayed, in the replay mode, to the copies
// the segment names that are online now. When a segment closes, its pages are flushed
// first and then its marker is rewritten to what remains to be done, so that a crash in
// between replays the segment again rather than loses it: a replay of a record already
// applied finds its key there or gone (classify_apply_status) and changes nothing.
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "kernel/dkalrs/alter_conversion.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkcxts/restart.h"
#include "kernel/dkcxts/restart_internal.h"
#include "kernel/dkcxts/restart_layout.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkonls/databank_copies.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transactions.h"
#include "runtime/platform/clock.h"

namespace tavik::kernel::restart::detail {

using namespace txn::detail::names;

namespace {
// Access mode of the restart routines' opens: they share a table with any user (an
// access sum of 6 or more never conflicts).
constexpr std::int32_t shared_access = access_conflict_sum - 1;

// An open's result as a status: a conflict cannot arise in the shared mode.
std::int32_t open_status(std::int32_t result) { return result > 0 ? err::internal_inconsistency : result; }
}  // namespace

std::int32_t open_sequential(std::int32_t table_id) {
  // Without TRANSDB there is nothing a restart could have left.
  if (kw(area::transdb_entry) <= 0) return err::root_entry_missing;
  std::array<std::int32_t, open_block::words> open{};
  open[open_block::mode] = shared_access;
  open[open_block::databank_id] = databank_id::transdb;
  open[open_block::type] = seq::table_type;
  open[open_block::table_id] = table_id;
  dkopt1(open.data());
  if (open[open_block::mode] != 0) return open_status(open[open_block::mode]);
  return open[open_block::entry];
}

void close_table(std::int32_t entry, std::int32_t mode) {
  if (entry <= 0) return;
  std::array<std::int32_t, close_block::words> close{};
  close[close_block::mode] = mode;
  close[close_block::entry] = entry;
  close[close_block::check] = kw(entry + table_entry::key);
  dkclt1(close.data());
}

std::int32_t flush(std::int32_t databank, std::int32_t mode, std::int32_t group) {
  std::array<std::int32_t, request::words> r{};
  r[request::databank] = databank;
  r[request::group] = group;
  const std::int32_t s = dkpag0_c(r.data(), mode);
  return s < 0 ? s : 0;
}

OpenTables::~OpenTables() {
  for (const auto& [key, entry] : opened_) close_table(entry, 0);
}

std::int32_t OpenTables::head(std::int32_t id, std::int32_t table_id, std::int32_t key_length,
                              std::int32_t record_length) {
  const auto key = std::make_pair(id, table_id);
  if (const auto found = opened_.find(key); found != opened_.end()) return found->second;
  std::array<std::int32_t, open_block::words> open{};
  open[open_block::mode] = shared_access;
  open[open_block::databank_id] = id;
  open[open_block::type] = open_any_type;
  open[open_block::table_id] = table_id;
  open[open_block::key_length] = key_length;
  open[open_block::record_length] = record_length;
  dkopt1(open.data());
  if (open[open_block::mode] == err::record_length_invalid) {
    // A table-level record does not carry the table's lengths: take the directory's.
    std::array<std::int32_t, next_table_block::words> found{};
    std::array<std::int32_t, directory_position::words> at{txn::detail::databank_by_id(id), 0,
                                                           directory_position::start_offset};
    for (dknte1(found.data(), at.data()); found[next_table_block::result] == 0;
         dknte1(found.data(), at.data())) {
      if (found[next_table_block::table_id] != table_id) continue;
      open[open_block::mode] = shared_access;
      open[open_block::key_length] = found[next_table_block::key_length];
      open[open_block::record_length] = found[next_table_block::record_length];
      dkopt1(open.data());
      break;
    }
  }
  if (open[open_block::mode] != 0) return open_status(open[open_block::mode]);
  // The chain's head: the entry of the first copy, where the copies hang.
  std::int32_t head = 0;
  {
    MultiUserHold lock(area::table_hash_semaphore);
    head = find_open_table(txn::detail::databank_by_id(id), table_id);
  }
  if (head <= 0) {
    close_table(open[open_block::entry], 0);
    return err::root_entry_missing;
  }
  opened_.emplace(key, head);
  return head;
}

}  // namespace tavik::kernel::restart::detail

namespace tavik::kernel {
namespace {

using namespace txn::detail::names;
using namespace restart::detail;
namespace rc = ws::code;

// The most bitmap pages a file can have.
constexpr std::int32_t max_bitmap_pages =
    std::numeric_limits<std::int32_t>::max() / bitmap::pages_covered + 1;

// Databank kind of a copy that takes no registry updates.
constexpr std::int32_t copy_kind_excluded = 7;

// The copy of databank `id` with sequence number `sequence`, 0 when none.
std::int32_t copy_with_sequence(std::int32_t id, std::int32_t sequence) {
  for (std::int32_t c = txn::detail::databank_by_id(id); c > 0; c = dbw(c, dbce::next_copy)) {
    if (dbw(c, dbce::sequence) == sequence) return c;
  }
  return 0;
}

// Reports an operation's failure during a replay (the replay goes on).
void report_failure(std::int32_t function, std::int32_t status, std::int32_t value, std::int32_t databank) {
  raise_error(function, status, report_repeated, value, databank);
}

// What one replay of a restart set does with the records of its open segments.
class Replay {
 public:
  // A replay that `changes_set` flushes each segment it closes and rewrites its marker.
  Replay(std::int32_t function, std::int32_t id, std::int32_t mode, bool changes_set = true)
      : function_(function), id_(id), mode_(mode), changes_set_(changes_set) {}
  virtual ~Replay() = default;
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Replays restart set `set`: 0 or the error that ended it; *done when every segment
  // ended done.
  std::int32_t run(std::int32_t set, bool* done);

 protected:
  // Replays one record (in `c`) in segment state `state` (31: to copy `target` only).
  virtual void apply(Cursor& c, std::int32_t state, std::int32_t target) = 0;

  // The status word the operations get: the replay mode, a commit group when positive.
  std::int32_t op_status() const { return mode_ > 0 ? txn::detail::commit_group(mode_) : mode_; }
  // True when copy `d` takes a replay in this segment.
  static bool takes(std::int32_t d, std::int32_t state, std::int32_t target) {
    return txn::detail::copy_usable(d) && (state != restart::marker_one_copy || d == target);
  }

  const std::int32_t function_;
  const std::int32_t id_;
  const std::int32_t mode_;
  const bool changes_set_;
  OpenTables tables_;

 private:
  struct Segment {
    std::int32_t code = 0;  // the marker's code as it stands
    std::int32_t state = 0;
    std::int32_t page = 0;  // the marker's position
    std::int32_t position = 0;
    std::int32_t target = 0;  // state 31: the copy's control entry
  };
  // Closes segment `s`: its new state decided and, for a replay that changes the set,
  // its pages flushed first and then its marker rewritten. 0 or the error that ends the
  // replay.
  std::int32_t close_segment(Segment& s, std::int32_t set, bool at_end, bool all_done);
};

std::int32_t Replay::close_segment(Segment& s, std::int32_t set, bool at_end, bool all_done) {
  if (changes_set_ && (s.state == restart::marker_one_copy || s.state == restart::marker_all_copies)) {
    if (mode_ > 0) {
      if (const std::int32_t f = flush(0, flush_mode::groups_upto, op_status()); f != 0) return f;
    } else {
      for (std::int32_t c = txn::detail::databank_by_id(id_); c > 0; c = dbw(c, dbce::next_copy)) {
        if (s.state == restart::marker_one_copy && c != s.target) continue;
        if (!txn::detail::copy_usable(c)) continue;
        if (const std::int32_t f = flush(c, flush_mode::databank, 0); f != 0) return f;
      }
    }
  }
  std::int32_t sequence = -1;
  if (s.state == restart::marker_one_copy) {
    if (txn::detail::copy_usable(s.target)) {
      s.state = restart::marker_done;
    } else {
      sequence = dbw(s.target, dbce::sequence);
    }
  } else if (s.state == restart::marker_all_copies) {
    std::int32_t usable = 0;
    std::int32_t out = 0;
    std::int32_t last_out = 0;
    for (std::int32_t c = txn::detail::databank_by_id(id_); c > 0; c = dbw(c, dbce::next_copy)) {
      if (txn::detail::copy_usable(c)) {
        ++usable;
      } else {
        ++out;
        last_out = c;
      }
    }
    if (usable == 0) {
      const std::int32_t error = last_out > 0 ? dbw(last_out, dbce::error) : 0;
      return error != 0 ? error : err::inaccessible;
    }
    if (out == 0) {
      s.state = restart::marker_done;
    } else if (out == 1) {
      s.state = restart::marker_one_copy;
      sequence = dbw(last_out, dbce::sequence);
    }
  }
  if (s.state == s.code || !changes_set_) return 0;
  if (at_end && all_done && s.state == restart::marker_done) return 0;
  // Rewritten in place: the stored words of a marker lie in the plain part of a
  // compressed record.
  Cursor marker(set);
  marker.at(s.page, s.position);
  marker[seq::block::length] = restart::marker_words;
  marker.rec(ws::record::code) = s.state;
  marker.rec(ws::record::transaction) = 0;
  marker.rec(restart::marker_databank_id) = id_;
  marker.rec(restart::marker_sequence) = sequence;
  marker[seq::block::mode] = seq::write_through;
  dkuos0(marker.data());
  if (marker[seq::block::mode] != 0) return marker[seq::block::mode];
  s.code = s.state;
  return 0;
}

std::int32_t Replay::run(std::int32_t set, bool* done) {
  Cursor c(set);
  Segment s;
  bool all_done = true;
  for (;;) {
    const std::int32_t read = c.next();
    if (read < 0) return read;
    const bool at_end = read == seq::end_of_table;
    // Every record of a restart set holds at least a marker's words: a shorter one is
    // damage, and a marker's sequence number would be read past its end.
    if (!at_end && c.length() < restart::marker_words) return err::restart_set_corrupt;
    const std::int32_t code = at_end ? 0 : c.rec(ws::record::code);
    const bool marker = code == restart::marker_done || code == restart::marker_one_copy ||
                        code == restart::marker_all_copies;
    if (!at_end && !marker) {
      if (s.state == restart::marker_one_copy || s.state == restart::marker_all_copies)
        apply(c, s.state, s.target);
      continue;
    }
    if (s.state != 0) {
      if (const std::int32_t r = close_segment(s, set, at_end, all_done); r != 0) return r;
      if (s.state != restart::marker_done) all_done = false;
    }
    if (at_end) break;
    s = Segment{code, code, c[seq::block::page], c[seq::block::position], 0};
    if (code == restart::marker_one_copy) {
      s.target = copy_with_sequence(id_, c.rec(restart::marker_sequence));
      // A copy that is no more needs nothing.
      if (s.target == 0) s.state = restart::marker_done;
    }
  }
  *done = all_done;
  return 0;
}

// --- Databank replay ----------------------------------------------------------------------------

class DatabankReplay : public Replay {
 public:
  using Replay::Replay;

 protected:
  void apply(Cursor& c, std::int32_t state, std::int32_t target) override;
  void on_copies(std::int32_t* rec, std::int32_t id, std::int32_t state, std::int32_t target,
                 std::int32_t status);

 private:
  void create(std::int32_t* rec, std::int32_t code);
};

// A LOB directory record is, as it stands, the block of dkubl0.
static_assert(logged_directory::databank_id == ws::record::databank_id &&
              logged_directory::entry == ws::record::entry && logged_directory::check == ws::record::check &&
              logged_directory::record == ws::record::key);

// Runs the record's table operation on each copy of its table (databank `id`) that
// takes the replay; the record's handle words name each copy in turn.
void DatabankReplay::on_copies(std::int32_t* rec, std::int32_t id, std::int32_t state, std::int32_t target,
                               std::int32_t status) {
  const std::int32_t code = rec[ws::record::code];
  const std::int32_t table_id = rec[ws::record::check];
  const std::int32_t head =
      tables_.head(id, table_id, rec[ws::record::key_length], rec[ws::record::record_length]);
  if (head < 0) {
    // A table that is no more has nothing to replay.
    if (classify_apply_status(head) != ApplyOutcome::benign) report_failure(function_, head, table_id, 0);
    return;
  }
  const txn::detail::TableOperation operation = txn::detail::table_operation(code);
  for (std::int32_t e = head; e > 0; e = kw(e + table_entry::next_copy)) {
    const std::int32_t d = kw(e + table_entry::databank);
    if (!takes(d, state, target) || kw(e + table_entry::root_page) == table_entry::root_not_found) continue;
    rec[ws::record::code] = status;
    rec[ws::record::entry] = e;
    rec[ws::record::check] = table_id;
    // A LOB directory copy whose caches are kept takes its records with their runs.
    const bool kept_lobs = rec[ws::record::table_kind] == ws::lob_directory_kind &&
                           dbw(d, dbce::sequence) == txn::kept_cache_sequence &&
                           (code == rc::insert || code == rc::update);
    if (kept_lobs) {
      rec[logged_directory::operation] = 0;
      dkubl0(rec);
    } else {
      operation(rec);
    }
    const std::int32_t result = rec[ws::record::code];
    if (classify_apply_status(result) == ApplyOutcome::kept_for_restart)
      report_failure(function_, result, table_id, d);
  }
  rec[ws::record::code] = code;
}

// A code 6 record is the block of the key-description services as it stands.
static_assert(store_keys_block::entry == create_block::entry &&
              store_keys_block::check == create_block::table_id);

void DatabankReplay::create(std::int32_t* rec, std::int32_t code) {
  const std::int32_t status = mode_ >= 1 ? op_status() : create_mode::synchronous;
  rec[create_block::mode] = status;
  dkcrt1(rec);
  const std::int32_t created = rec[create_block::mode];
  const std::int32_t first = rec[create_block::entry];
  if (created != 0 || first <= 0) {
    if (created != 0) report_failure(function_, created, rec[create_block::table_id], 0);
    rec[ws::record::code] = code;
    return;
  }
  if (code == rc::create_keyed_table) {
    for (std::int32_t e = first; e > 0; e = kw(e + table_entry::next_copy)) {
      if (!txn::detail::copy_usable(kw(e + table_entry::databank))) continue;
      rec[store_keys_block::entry] = e;
      rec[store_keys_block::mode] = status;
      dkmtc1(rec);
      if (rec[store_keys_block::mode] != 0) continue;
      dkatc1(rec);
      rec[collation_block::mode] = status;
      dkscv1(rec);
    }
    rec[create_block::entry] = first;
  }
  std::array<std::int32_t, close_block::words> close{};
  close[close_block::entry] = first;
  close[close_block::check] = rec[create_block::table_id];
  dkclt1(close.data());
  rec[ws::record::code] = code;
}

void DatabankReplay::apply(Cursor& c, std::int32_t state, std::int32_t target) {
  std::int32_t* rec = c.record();
  const std::int32_t code = rec[ws::record::code];
  switch (code) {
    case rc::insert:
    case rc::update:
    case rc::erase:
    case rc::drop_tree:
    case rc::rewrite_dropped_columns:
    case rc::rewrite_added_column:
    case rc::create_index:
    case rc::rebuild_index:
      on_copies(rec, rec[ws::record::databank_id], state, target, op_status());
      return;
    case rc::alter_conversion:
      on_copies(rec, rec[ws::record::databank_id], state, target, restart::replay_at_open);
      return;
    case rc::create_keyed_table:
    case rc::create_table:
      create(rec, code);
      return;
    case rc::mark_dropped: {
      rec[mark_dropped_block::group] = op_status();
      const bool shadow = target > 0 && dbw(target, dbce::kind) == kind_shadow;
      rec[mark_dropped_block::copies] = state == restart::marker_all_copies ? -1 : shadow ? 0 : 1;
      dkdrt1(rec);
      if (const std::int32_t s = rec[mark_dropped_block::group];
          s < 0 && classify_apply_status(s) != ApplyOutcome::benign)
        report_failure(function_, s, rec[mark_dropped_block::table_id], 0);
      rec[ws::record::code] = code;
      return;
    }
    case rc::registry:
    case rc::registry_and_io: {
      // The record's databank entry belongs to the run that wrote it: the copies are
      // found by the identifier.
      for (std::int32_t d = txn::detail::databank_by_id(rec[ws::record::databank_id]); d > 0;
           d = dbw(d, dbce::next_copy)) {
        if (dbw(d, dbce::kind) == copy_kind_excluded) continue;
        rec[ws::record::code] = code;
        rec[ws::record::entry] = d;
        dkilt1_c(rec, 0);
      }
      rec[ws::record::code] = code;
      rec[ws::record::entry] = 0;
      dkilt1_c(rec, 0);
      rec[ws::record::code] = code;
      if (code == rc::registry_and_io) dkiot0();
      return;
    }
    case rc::reread_databank: {
      // A copy of TRANSDB that was re-read is rebuilt whole, when it is open.
      if (rec[ws::record::databank_id] != databank_id::transdb) return;
      const std::int32_t copy = copy_with_sequence(databank_id::transdb, rec[services_request::sequence]);
      if (copy <= 0) return;
      std::array<std::int32_t, restart::block::words> rebuild{restart::replay_at_open, copy,
                                                              databank_id::transdb, 0};
      dkret1(rebuild.data());
      return;
    }
    case rc::clear_restart_18:
    case rc::clear_restart_19:
      dktsc1(rec);
      rec[ws::record::code] = code;
      return;
    default:
      // Old images, marks, superseded and cancelled changes, shadow states, re-reads of
      // other databanks and codes unknown: passed over.
      return;
  }
}

// --- LOGDB replay ------------------------------------------------------------------------------

class LogReplay : public DatabankReplay {
 public:
  using DatabankReplay::DatabankReplay;
  // Copies the master's time-stamp pages into LOGDB copy `copy`.
  void refresh_copy(std::int32_t copy) {
    const std::int32_t master = kw(area::logdb_entry);
    if (master <= 0 || copy <= 0 || copy == master) return;
    std::int32_t status = 0;
    dkctp0_c(&status, master, copy);
    if (status != 0) report_failure(function_, status, databank_id::logdb, copy);
  }

 protected:
  void apply(Cursor& c, std::int32_t state, std::int32_t target) override;
};

void LogReplay::apply(Cursor& c, std::int32_t state, std::int32_t target) {
  std::int32_t* rec = c.record();
  const std::int32_t code = rec[ws::record::code];
  const std::int32_t length = c.length();
  if (code == rc::end && length >= ws::end_record::time_stamp + ws::end_record::time_stamp_words) {
    pdtmd0(ws::end_record::time_stamp_digits(rec));
  }
  const std::int32_t log = kw(area_sysdb::registry_table);
  if (log > 0) {
    Cursor out;
    std::copy_n(rec, length, out.record());
    if (state == restart::marker_all_copies) {
      const std::int32_t s = out.append_to(log, length, mode_ > 0 ? op_status() : 0, nullptr, nullptr);
      if (s != 0) report_failure(function_, s, ws::restart::log_table, 0);
    } else {
      for (std::int32_t e = log; e > 0; e = kw(e + table_entry::next_copy)) {
        const std::int32_t d = kw(e + table_entry::databank);
        if (d != target || !txn::detail::copy_usable(d) || dbw(d, dbce::sequence) == -1) continue;
        out.set_table(e);
        out[seq::block::mode] = mode_ > 0 ? op_status() : 0;
        out[seq::block::length] = length;
        dkaxr0(out.data());
        if (out[seq::block::mode] != 0)
          report_failure(function_, out[seq::block::mode], ws::restart::log_table, d);
      }
    }
  }
  // A copy of LOGDB re-read takes the master's time-stamp pages.
  if (code == rc::reread_databank && rec[ws::record::databank_id] == databank_id::logdb &&
      mode_ == restart::replay_at_open && state == restart::marker_one_copy) {
    refresh_copy(target);
  }
  // The LOB log copies are LOGDB's own table: applied there as well.
  if (rec[ws::record::check] == restart::log_lob_table &&
      (code == rc::insert || code == rc::update || code == rc::erase)) {
    on_copies(rec, databank_id::logdb, state, target, op_status());
  }
}

// --- LOB page allocations -----------------------------------------------------------------------

// Marks the runs of the LOB directory inserts of databank `id` allocated and takes the
// runs of its deletes off the list of doubly claimed pages; the restart set stays as it is.
class LobAllocations : public Replay {
 public:
  LobAllocations(std::int32_t entry, std::int32_t id, std::int32_t last_page)
      : Replay(fn::dkrsl1, id, restart::replay_at_open, false) {
    hold_[restart::bitmap_hold::databank] = entry;
    hold_[restart::bitmap_hold::last_page] = last_page;
  }
  ~LobAllocations() override {
    if (hold_[restart::bitmap_hold::buffer] > 0)
      dkput0_c(put_mode::changed_quiet, hold_[restart::bitmap_hold::buffer]);
  }
  LobAllocations(const LobAllocations&) = delete;
  LobAllocations& operator=(const LobAllocations&) = delete;
  std::int32_t status() const { return status_; }

 protected:
  void apply(Cursor& c, std::int32_t, std::int32_t) override {
    const std::int32_t code = c.rec(ws::record::code);
    if (status_ != 0 || c.rec(ws::record::table_kind) != ws::lob_directory_kind) return;
    // Runs of this databank only: LOGDB's restart set carries the logged databanks' too.
    if ((code != rc::insert && code != rc::erase) || c.rec(ws::record::databank_id) != id_) return;
    constexpr std::int32_t record_words = lob_directory::record_bytes / 4;
    if (c.length() < ws::record::key + record_words) return;
    const std::span<const std::uint8_t> record(
        reinterpret_cast<const std::uint8_t*>(c.record() + ws::record::key), lob_directory::record_bytes);
    std::array<std::int32_t, restart::run::words> run{};
    run[restart::run::first_page] = page_field(record, lob_directory::first_page);
    run[restart::run::page_bytes] = page_field(record, lob_directory::page_bytes);
    run[restart::run::page_count] = page_field(record, lob_directory::page_count);
    status_ = dklpi0_c(hold_.data(), run.data(),
                       code == rc::insert ? restart::mark_allocated : restart::drop_double_claim);
  }

 private:
  std::array<std::int32_t, restart::bitmap_hold::words> hold_{};
  std::int32_t status_ = 0;
};

// The last page of databank copy `e` as its bitmap pages tell (each names the next one,
// the last one the file's last page): the page, or a negative error.
std::int32_t last_page_of(std::int32_t e) {
  std::int32_t n = 0;
  for (std::int32_t hops = 0;; ++hops) {
    std::array<std::int32_t, request::words> get{};
    get[request::databank] = e;
    get[request::page_id] = n;
    get[request::page_bytes] = unit_bytes;
    const std::int32_t buffer = dkget0_c(get.data(), get_mode::read);
    if (buffer <= 0) return get[request::code] != 0 ? get[request::code] : err::io_error;
    const std::int32_t next =
        page_field({reinterpret_cast<const std::uint8_t*>(&kw(buffer)), 16}, bitmap::next);
    dkput0_c(put_mode::read_release, buffer);
    if (next != n + bitmap::pages_covered) return next > n ? next : err::corrupt;
    // A file has fewer bitmap pages than pages: a chain longer is a loop.
    if (hops > max_bitmap_pages) return err::corrupt;
    n = next;
  }
}

// Drops a restart set whose segments are all done (its pages freed, its directory record
// kept for the next one routed there). 0 or the error.
std::int32_t drop_set(std::int32_t set) {
  std::vector<std::int32_t> b(static_cast<std::size_t>(seq::block::data), 0);
  b[seq::block::entry] = set;
  b[seq::block::check] = kw(set + table_entry::key);
  dkdrs1(b.data());
  return b[seq::block::mode];
}

std::int32_t replay_set(Replay& replay, std::int32_t id, std::int32_t function, std::int32_t mode) {
  const std::int32_t set = open_sequential(id);
  if (set == err::root_entry_missing) return 0;
  if (set < 0) return set;
  bool done = false;
  std::int32_t r = replay.run(set, &done);
  // Done segments are marked and a set done is dropped whether logging is on or not: a
  // set left in place would replay its changes over newer ones at every later open.
  if (r == 0 && done) {
    r = drop_set(set);
  } else if (id == databank_id::system) {
    kw(area_restart::system_caught_up) = 0;
  }
  // Removed from the open tables: a record routed later opens a new segment with a
  // marker of its own.
  close_table(set, table_close_remove);
  if (r != 0 && mode != restart::replay_at_open) raise_error(function, r, report_repeated, id);
  return r;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace txn::detail::names;
using namespace restart::detail;

TAVIK_API void dkrsd1(std::int32_t* b) {
  const std::int32_t id = b[restart::block::id];
  if (id == databank_id::logdb) return dkrel1(b);
  const std::int32_t mode = b[restart::block::mode];
  // A copy of TRANSDB re-read during operation is rebuilt whole.
  if (id == databank_id::transdb && mode != restart::replay_at_open) return dkret1(b);
  DatabankReplay replay(fn::dkrsd1, id, mode);
  b[restart::block::mode] = replay_set(replay, id, fn::dkrsd1, mode);
}

TAVIK_API void dkrel1(std::int32_t* b) {
  const std::int32_t mode = b[restart::block::mode];
  LogReplay replay(fn::dkrel1, databank_id::logdb, mode);
  // A shadow of LOGDB restarted while LOGDB is open starts from the master's stamps.
  if (const std::int32_t copy = b[restart::block::entry]; mode != restart::replay_at_open &&
                                                          txn::detail::valid_databank_entry(copy) &&
                                                          dbw(copy, dbce::kind) == kind_shadow) {
    replay.refresh_copy(copy);
  }
  b[restart::block::mode] = replay_set(replay, restart::logdb_set_id, fn::dkrel1, mode);
}

TAVIK_API void dktsc1(std::int32_t* b) {
  const std::int32_t id = b[restart::block::id];
  const std::int32_t sequence = b[restart::block::sequence];
  const std::int32_t set = open_sequential(id);
  if (set < 0) {
    b[restart::block::mode] = set == err::root_entry_missing ? 0 : set;
    return;
  }
  std::int32_t r = 0;
  if (sequence == -1) {
    // The whole set is done: marked dropped, it is removed when it is next met.
    table_detail::Page root;
    r = table_detail::hold_directory(set, get_mode::change, root);
    if (r == 0) {
      table_detail::set_record_field(root, kw(set + table_entry::directory_word), tdr::status_digit,
                                     tdr::status_dropped);
      root.release(put_mode::changed);
    }
  } else {
    Cursor c(set);
    for (;;) {
      const std::int32_t read = c.next();
      if (read != 0) {
        if (read < 0) r = read;
        break;
      }
      if (c.rec(ws::record::code) != restart::marker_one_copy || c.rec(restart::marker_sequence) != sequence)
        continue;
      Cursor marker(set);
      marker.at(c[seq::block::page], c[seq::block::position]);
      marker[seq::block::length] = restart::marker_words;
      marker.rec(ws::record::code) = restart::marker_done;
      marker.rec(restart::marker_databank_id) = id;
      marker.rec(restart::marker_sequence) = sequence;
      marker[seq::block::mode] = seq::write_through;
      dkuos0(marker.data());
      if (marker[seq::block::mode] != 0) {
        r = marker[seq::block::mode];
        break;
      }
    }
  }
  close_table(set, table_close_remove);
  b[restart::block::mode] = r;
}

TAVIK_API void dkrsl1(std::int32_t* b) {
  const std::int32_t id = b[restart::block::id];
  if (id != databank_id::logdb && id <= databank_id::sqldb) {
    b[restart::block::mode] = raise_error(fn::dkrsl1, err::bad_parameter, report_internal, id);
    return;
  }
  const std::int32_t e = b[restart::block::entry];
  const std::int32_t set = open_sequential(id);
  if (set < 0) {
    b[restart::block::mode] = set == err::root_entry_missing ? 0 : set;
    return;
  }
  std::int32_t r = last_page_of(e);
  if (r > 0) {
    LobAllocations lobs(e, id, r);
    bool done = false;
    r = lobs.run(set, &done);
    if (r == 0) r = lobs.status();
  }
  close_table(set, table_close_remove);
  b[restart::block::mode] = r;
}
