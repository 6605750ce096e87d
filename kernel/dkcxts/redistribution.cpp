// The commit set at restart: its redistribution into restart sets and the table of
// prepared transactions when TRANSDB opens (dkrst1), and the restoring of prepared
// transactions from that table (dkrtc1).
//
// The commit set holds, per secured transaction, its records and then its end record;
// a securing cut short by a crash leaves records without their end record, which no
// transaction claims. Every transaction whose execution number lies above the highest
// one applied before a later commit (end record word 5) may have lost its application:
// its change records go to the restart sets of their databanks in execution order, and
// LOGDB's restart set takes those of logged databanks. Prepared transactions, whatever
// their numbers, go to table 167 of TRANSDB until the transaction manager decides.
#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkcxts/restart.h"
#include "kernel/dkcxts/restart_internal.h"
#include "kernel/dkcxts/restart_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/transactions.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

using namespace txn::detail::names;
using namespace restart::detail;
namespace ac = area_commit;

// A transaction found complete in the commit set: where its records begin and where its
// end record lies.
struct Found {
  std::int32_t transaction;
  std::int32_t number;  // execution number, or for a prepared transaction its commit number
  std::int32_t first_page, first_position;
  std::int32_t end_page, end_position;
};

// Where the first record of the transaction being read lies: a transaction's records
// stand together in a commit set, its end record last.
class FirstRecord {
 public:
  // Called for each record read, with its transaction number.
  void see(Cursor& c, std::int32_t transaction) {
    if (open_ && transaction == number_) return;
    open_ = true;
    number_ = transaction;
    page_ = c[seq::block::page];
    position_ = c[seq::block::position];
  }
  // Called at the transaction's end record: the next record starts another.
  void close() { open_ = false; }
  std::int32_t page() const { return page_; }
  std::int32_t position() const { return position_; }

 private:
  bool open_ = false;
  std::int32_t number_ = 0;
  std::int32_t page_ = 0;
  std::int32_t position_ = 0;
};

std::int32_t corrupt(std::int32_t value) {
  return raise_error(fn::dkrst1, err::restart_directory_corrupt, report_internal, value);
}

bool change_record(std::int32_t code) {
  return (code > 0 && code < ws::code::end) || code == ws::code::rebuild_index ||
         code == ws::code::alter_conversion;
}

// True when the end record in `end` lists databank `id` as logged.
bool logged_databank(const std::vector<std::int32_t>& end, std::int32_t id) {
  for (std::size_t i = ws::end_record::databanks; i + ws::databank_item::words <= end.size() && end[i] >= 0;
       i += ws::databank_item::words) {
    if (end[i + ws::databank_item::id] == id &&
        end[i + ws::databank_item::logged] == ws::databank_item::logged_value) {
      return true;
    }
  }
  return false;
}

// Appends the record in `c` to restart set `id` in the commit group of `execution`;
// LOGDB's takes it in the form the log keeps (word 1 the execution number).
std::int32_t to_restart_set(Cursor& c, std::int32_t id, std::int32_t execution) {
  Cursor out{Cursor::WrittenOnly{}};
  std::int32_t length = c.length();
  std::copy_n(c.record(), length, out.record());
  if (id == restart::logdb_set_id) {
    out.rec(ws::record::transaction) = execution;
    length = txn::detail::logged_length(out.record(), length);
  }
  out[seq::block::length] = length;
  out[seq::block::mode] = execution;
  return dkars1_c(out.data(), id, -1);
}

// Table 167, created when needed with data pages of `page_bytes`: its entry or an error.
std::int32_t prepared_table(std::int32_t page_bytes) {
  std::array<std::int32_t, create_block::words> create{};
  create[create_block::mode] = create_mode::synchronous;
  create[create_block::databank_id] = databank_id::transdb;
  create[create_block::type_status] = restart::prepared_type_status;
  create[create_block::table_id] = restart::prepared_table_id;
  create[create_block::data_page_bytes] = page_bytes;
  create[create_block::index_page_bytes] = restart::prepared_index_page_bytes;
  dkcrt1(create.data());
  if (create[create_block::mode] != 0) return create[create_block::mode];
  return create[create_block::entry];
}

// Reads a transaction again: its end record, then its records from the first one up to
// the end record, each handed to `visit(cursor, end record)`. 0 or an error.
template <typename Visit>
std::int32_t read_again(std::int32_t set, const Found& t, Visit&& visit) {
  Cursor c(set);
  c.at(t.end_page, t.end_position);
  if (const std::int32_t r = c.next(seq::read_at); r != 0) return r < 0 ? r : corrupt(t.number);
  if (c.rec(ws::record::code) != ws::code::end) return corrupt(t.number);
  const std::vector<std::int32_t> end(c.record(), c.record() + c.length());
  c.at(t.first_page, t.first_position);
  for (std::int32_t mode = seq::read_at;; mode = seq::read_advance) {
    if (const std::int32_t r = c.next(mode); r != 0) return r < 0 ? r : corrupt(t.number);
    if (const std::int32_t r = visit(c, end); r != 0) return r;
    if (c[seq::block::page] == t.end_page && c[seq::block::position] == t.end_position) return 0;
  }
}

std::int32_t flush_transdb() {
  for (std::int32_t d = txn::detail::databank_by_id(databank_id::transdb); d > 0;
       d = dbw(d, dbce::next_copy)) {
    if (!txn::detail::copy_usable(d)) continue;
    if (const std::int32_t r = flush(d, flush_mode::databank, 0); r != 0) return r;
  }
  return 0;
}

std::int32_t redistribute() {
  const std::int32_t set = kw(area_sysdb::commit_set_table);
  if (set <= 0) return 0;
  std::vector<Found> committed;
  std::vector<Found> prepared;
  std::set<std::pair<std::int32_t, std::int32_t>> entered;
  std::int32_t page_bytes = 0;
  {
    // The highest execution number applied, as the later commits saw it.
    bool have_highest = false;
    std::int32_t highest = 0;
    Cursor c(set);
    FirstRecord first;
    for (;;) {
      const std::int32_t read = c.next();
      if (read < 0) return read;
      if (read != 0) break;
      page_bytes = c[seq::block::page_bytes];
      // The words read below lie inside the record: one cut short is damage.
      const bool is_end = c.rec(ws::record::code) == ws::code::end;
      if (c.length() < (is_end ? ws::end_record::databanks : ws::record::databank_id + 1))
        return corrupt(c.length());
      const std::int32_t transaction = c.rec(ws::record::transaction);
      first.see(c, transaction);
      if (!is_end) continue;
      first.close();
      const std::int32_t outcome = c.rec(ws::end_record::outcome);
      const std::int32_t execution = c.rec(ws::end_record::execution_number);
      if (outcome == ws::outcome::aborted) continue;
      if (outcome != ws::outcome::prepared && have_highest && txn::counter_less_equal(execution, highest))
        continue;
      const bool is_prepared = outcome == ws::outcome::prepared;
      const std::int32_t key = is_prepared ? c.rec(ws::end_record::commit_number) : execution;
      if (!entered.emplace(outcome, key).second) return corrupt(key);
      (is_prepared ? prepared : committed)
          .push_back(
              {transaction, key, first.page(), first.position(), c[seq::block::page], c[seq::block::position]});
      const std::int32_t applied = c.rec(ws::end_record::applied_number);
      if (!have_highest || txn::counter_less(highest, applied)) highest = applied;
      have_highest = true;
    }
    // Applied before a later commit: nothing of it can be missing.
    std::erase_if(committed,
                  [&](const Found& t) { return have_highest && txn::counter_less_equal(t.number, highest); });
  }
  std::sort(committed.begin(), committed.end(),
            [](const Found& a, const Found& b) { return txn::counter_less(a.number, b.number); });

  for (const Found& t : committed) {
    bool logged = false;
    const std::int32_t r = read_again(set, t, [&](Cursor& c, const std::vector<std::int32_t>& end) {
      const std::int32_t code = c.rec(ws::record::code);
      if (code == ws::code::end) return logged ? to_restart_set(c, restart::logdb_set_id, t.number) : 0;
      if (!change_record(code)) return 0;
      const std::int32_t id = c.rec(ws::record::databank_id);
      // A record that names no databank (the codes that apply nothing) has no restart set.
      if (id <= 0) return 0;
      if (const std::int32_t s = to_restart_set(c, id, t.number); s != 0) return s;
      if (id == databank_id::logdb || !logged_databank(end, id)) return 0;
      logged = true;
      return to_restart_set(c, restart::logdb_set_id, t.number);
    });
    if (r != 0) return r;
  }
  if (!prepared.empty()) {
    const std::int32_t table = prepared_table(page_bytes);
    if (table < 0) return table;
    // A restart stopped before it emptied the commit set finds some of them there
    // already: a second copy would outlive the end of the first.
    std::set<std::int32_t> present;
    std::int32_t r = 0;
    for (Cursor c(table);;) {
      const std::int32_t read = c.next();
      if (read != 0) {
        if (read < 0) r = read;
        break;
      }
      if (c.rec(ws::record::code) == ws::code::end) present.insert(c.rec(ws::record::transaction));
    }
    for (const Found& t : prepared) {
      if (r != 0) break;
      if (present.contains(t.transaction)) continue;
      r = read_again(set, t, [&](Cursor& c, const std::vector<std::int32_t>&) {
        return c.append_to(table, c.length(), 0, nullptr, nullptr);
      });
    }
    close_table(table, 0);
    if (r != 0) return r;
  }
  // What the restart sets and table 167 received is on disk before the commit set that
  // held it is emptied.
  if (const std::int32_t r = flush(0, flush_mode::groups_upto, txn::detail::all_commit_groups); r != 0)
    return r;
  if (const std::int32_t r = flush_transdb(); r != 0) return r;
  if (const std::int32_t error = dbw(kw(area::transdb_entry), dbce::error); error != 0) return error;
  if (const std::int32_t r = txn::detail::empty_table(set); r != 0) return r;
  // The emptied commit set reaches the disk as well: a stop before the next open would
  // otherwise hand the same transactions to the restart sets a second time.
  if (const std::int32_t r = flush_transdb(); r != 0) return r;
  for (const std::int32_t w : {ac::pages, ac::end_page, ac::end_word, ac::limit_page, ac::limit_word,
                               ac::apply_failures, ac::routed_page, ac::routed_word}) {
    kw(w) = 0;
  }
  return 0;
}

// Restores the state entries of the prepared transactions of table `set`: state 16,
// the positions of their first and end records in the table, their commit numbers.
std::int32_t restore_entries(std::int32_t set) {
  Cursor c(set);
  FirstRecord first;
  for (;;) {
    const std::int32_t read = c.next();
    if (read < 0) return read;
    if (read != 0) return 0;
    if (c.length() <= ws::record::transaction) return err::restart_set_corrupt;
    const std::int32_t transaction = c.rec(ws::record::transaction);
    first.see(c, transaction);
    if (c.rec(ws::record::code) != ws::code::end) continue;
    first.close();
    if (c.length() < ws::end_record::databanks) return err::restart_set_corrupt;
    std::array<std::int32_t, ws::begin_block::words> begin{};
    begin[ws::begin_block::mode] = -1;
    begin[ws::begin_block::transaction] = transaction;
    dkbtr1(begin.data());
    if (begin[ws::begin_block::mode] != 0) return begin[ws::begin_block::mode];
    const std::int32_t tss = begin[ws::begin_block::tss];
    // Restored once: a second open of TRANSDB finds the entry as it was left.
    if (state_word(tss, se::end_position) != 0) continue;
    state_word(tss, se::first_position) = first.page();
    state_word(tss, se::first_position + 1) = first.position();
    state_word(tss, se::end_position) = c[seq::block::page];
    state_word(tss, se::end_position + 1) = c[seq::block::position];
    const std::int32_t commit = c.rec(ws::end_record::commit_number);
    state_word(tss, se::commit) = commit;
    if (!txn::counter_less(commit, kw(at::commit_counter)))
      kw(at::commit_counter) = txn::counter_next(commit);
    txn::detail::count(at::in_commit_phase);
  }
}

// Enters the changes of databank `id` made by restored prepared transactions into the
// caches of their tables, so that validation and the transactions' own reads see them.
std::int32_t restore_caches(std::int32_t set, std::int32_t id) {
  OpenTables tables;
  Cursor c(set);
  std::vector<std::int32_t> block;
  for (;;) {
    const std::int32_t read = c.next();
    if (read < 0) return read;
    if (read != 0) return 0;
    const std::int32_t code = c.rec(ws::record::code);
    if (code < ws::code::insert || code > ws::code::erase) continue;
    // A change record holds its table's handle and lengths before its key.
    if (c.length() < ws::record::key) return err::restart_set_corrupt;
    if (c.rec(ws::record::databank_id) != id) continue;
    std::int32_t tss = 0;
    {
      MultiUserHold hold(area::state_semaphore);
      tss = dkhml0_c(kw(area::state_hash), c.rec(ws::record::transaction));
    }
    if (tss <= 0) continue;
    const std::int32_t table_id = c.rec(ws::record::check);
    const std::int32_t head =
        tables.head(id, table_id, c.rec(ws::record::key_length), c.rec(ws::record::record_length));
    if (head < 0) return head;
    const std::int32_t length = c.length();
    block.assign(static_cast<std::size_t>(txn::cache_block::record + length), 0);
    std::copy_n(c.record(), length, block.begin() + txn::cache_block::record);
    block[txn::cache_block::entry] = head;
    block[txn::cache_block::check] = table_id;
    // The change's position: where its record ends in table 167, as an append answers.
    block[txn::cache_block::position] = c[seq::block::page];
    block[txn::cache_block::position + 1] = c[seq::block::position] + length + seq::frame_words;
    block[txn::cache_block::tss] = tss;
    dkint1(block.data());
    if (const std::int32_t s = block[txn::cache_block::mode]; s != 0) return s;
  }
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkrst1(std::int32_t* status) { tavik::set_status(status, redistribute()); }

TAVIK_API void dkrtc1(std::int32_t* b) {
  const std::int32_t id = b[restart::block::id];
  const std::int32_t set = restart::detail::open_sequential(restart::prepared_table_id);
  if (set < 0) {
    b[restart::block::mode] = set == err::root_entry_missing ? 0 : set;
    return;
  }
  std::int32_t r = id == databank_id::transdb ? restore_entries(set) : 0;
  if (r == 0) r = restore_caches(set, id);
  restart::detail::close_table(set, 0);
  b[restart::block::mode] = r;
}
