// Prepared (XA) transactions: the outcome of a transaction prepared in this run (dkcxp1),
// the end of one restored at restart from TRANSDB's table of prepared write sets (dkeid1),
// their enumeration for the XA layer (dkept1), and the XA layer's table of heuristic
// outcomes (dkmht1).
//
// A restored transaction's records are met walking its table backwards from the end, the
// end record first; they are collected and applied in execution order, since two records
// may touch one key or a table created by an earlier record. A record that cannot be
// applied (its table not found or not opened, an append to a restart set or an apply that
// failed) ends the commit with that status and leaves the records and the state entry in
// place, so that a later end completes it; records applied again meet what is already
// there. Ends and the enumeration take the applier's semaphore of the multi-user build:
// an end deletes from the table, which moves the records after them on their page.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkcxts/restart_layout.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/forward_stubs.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transactions.h"
#include "runtime/platform/clock.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace {

using namespace txn::detail::names;
namespace item = ws::databank_item;

// The block of dkmht1: a fetch block whose words from `operation` on are also the open
// block of the table and, for an insert or delete, the change block.
namespace heuristic_block {
inline constexpr std::int32_t operation = fetch_block::mode;
inline constexpr std::int32_t open = fetch_block::mode;  // the open block starts here
}  // namespace heuristic_block
static_assert(heuristic_block::open + open_block::entry == fetch_block::entry &&
              heuristic_block::open + open_block::table_id == fetch_block::check &&
              heuristic_block::open + open_block::key_length == fetch_block::key_length &&
              heuristic_block::open + open_block::record_length == fetch_block::record_bytes);
static_assert(heuristic_block::open + change_block::entry == fetch_block::entry &&
              heuristic_block::open + change_block::check == fetch_block::check &&
              heuristic_block::open + change_block::record_length == fetch_block::record_bytes &&
              heuristic_block::open + change_block::record == fetch_block::key);

// Availability state stored for a databank of a restored transaction that is not open.
constexpr std::int32_t databank_not_open = 16;
// Access mode of the opens made here: shared with any other user of the table.
constexpr std::int32_t shared_access = 3;

std::int32_t commit_set() { return kw(area_sysdb::commit_set_table); }

// Rewrites the end record in `c` (read from the commit set's own entry, at the cursor's
// position) in place with write mode `mode` on each usable copy of the commit set. A copy
// holds the same records at positions of its own, and the record is seldom its last (the
// copy loop of dkups1 takes a copy's last record, which suits only a record just
// appended): there the record is found by transaction number, walking back from the end.
// 0 or the last negative status.
std::int32_t rewrite_end_record(Cursor& c, std::int32_t mode) {
  const std::int32_t own = c[seq::block::entry];
  const std::int32_t number = c.rec(ws::record::transaction);
  std::int32_t result = 0;
  for (std::int32_t e = own; e > 0; e = kw(e + table_entry::next_copy)) {
    if (!table_detail::databank_usable(kw(e + table_entry::databank)) ||
        kw(e + table_entry::root_page) == table_entry::root_not_found) {
      continue;  // as the copy loops pass over a copy out of use or without the table
    }
    Cursor target(e);
    if (e == own) {
      target.at(c[seq::block::page], c[seq::block::position]);
    } else {
      const auto found = [&] {
        return target.rec(ws::record::code) == ws::code::end && target.rec(ws::record::transaction) == number;
      };
      std::int32_t read = target.previous();
      while (read == 0 && !found()) read = target.previous();
      if (read < 0) result = read;
      if (read != 0) continue;  // a copy without the record has nothing to rewrite
    }
    std::copy_n(c.record(), c.length(), target.record());
    target[seq::block::length] = c.length();
    target[seq::block::mode] = mode;
    dkuos0(target.data());
    if (target[seq::block::mode] < 0) result = target[seq::block::mode];
  }
  return result;
}

// A table opened for the length of one routine, closed (its entry staying cached) when
// it goes.
class OpenTable {
 public:
  OpenTable() = default;
  OpenTable(const OpenTable&) = delete;
  OpenTable& operator=(const OpenTable&) = delete;
  ~OpenTable() { close(); }

  // Opens the table: 0 or the open's status.
  std::int32_t open(std::int32_t databank_id, std::int32_t type, std::int32_t table_id,
                    std::int32_t key_length, std::int32_t record_length, std::int32_t mode = shared_access) {
    std::array<std::int32_t, open_block::words> o{};
    o[open_block::mode] = mode;
    o[open_block::databank_id] = databank_id;
    o[open_block::type] = type;
    o[open_block::table_id] = table_id;
    o[open_block::key_length] = key_length;
    o[open_block::record_length] = record_length;
    dkopt1(o.data());
    if (o[open_block::mode] != 0) return o[open_block::mode];
    entry_ = o[open_block::entry];
    check_ = o[open_block::table_id];
    return 0;
  }
  std::int32_t entry() const { return entry_; }
  // Closes the table: 0 or the close's status.
  std::int32_t close() {
    if (entry_ == 0) return 0;
    std::array<std::int32_t, close_block::words> c{};
    c[close_block::entry] = std::exchange(entry_, 0);
    c[close_block::check] = check_;
    dkclt1(c.data());
    return c[close_block::mode];
  }

 private:
  std::int32_t entry_ = 0;
  std::int32_t check_ = 0;
};

std::int32_t open_prepared_table(OpenTable& t) {
  return t.open(databank_id::transdb, seq::table_type, restart::prepared_table_id, 0, 0);
}

// The word that ends the databank list of an end record of `words` words (the first
// below 0), or -1 when the list runs past the record.
std::int32_t list_end(const std::int32_t* rec, std::int32_t words) {
  std::int32_t i = ws::end_record::databanks;
  while (i < words && rec[i] >= 0) i += item::words;
  return i < words ? i : -1;
}

std::int32_t availability(std::int32_t id) {
  const std::int32_t d = txn::detail::databank_by_id(id);
  if (d == 0) return databank_not_open;
  std::int32_t sequence = -1;
  std::int32_t pending = 0;
  return dkads0_c(d, &sequence, &pending);
}

// --- Applying a restored transaction ---------------------------------------------------------

// The records of a restored transaction: its end record, whose databank list is the
// working list of the apply, and its other records in execution order.
struct RestoredWriteSet {
  std::vector<std::int32_t> end;
  std::vector<std::vector<std::int32_t>> records;
};

// Reads the records of transaction `number` walking the table backwards from its end:
// its end record first, then its records back to the first. 0 or an error.
std::int32_t collect(std::int32_t table, std::int32_t number, RestoredWriteSet& w) {
  Cursor c(table);
  for (;;) {
    const std::int32_t read = c.previous();
    if (read == seq::end_of_table) break;
    if (read != 0)
      return read < 0 ? read : raise_error(fn::dkeid1, err::restart_set_corrupt, report_caller_only, read);
    const std::int32_t code = c.rec(ws::record::code);
    if (c.length() <= ws::record::transaction || c.rec(ws::record::transaction) != number ||
        code == ws::restart::marker_all_copies) {
      continue;
    }
    if (code == ws::code::end) {
      if (!w.end.empty()) break;  // an older copy of the same write set: not ours to apply
      w.end.assign(c.record(), c.record() + c.length());
      continue;
    }
    // A statement mark only bounds a statement's rollback; it changes nothing at commit.
    if (w.end.empty() || code == ws::code::mark) continue;
    if (c.length() <= ws::record::check)
      return raise_error(fn::dkeid1, err::restart_set_corrupt, report_caller_only, c.length());
    w.records.emplace_back(c.record(), c.record() + c.length());
  }
  if (w.end.empty() || list_end(w.end.data(), static_cast<std::int32_t>(w.end.size())) < 0) {
    return raise_error(fn::dkeid1, err::restart_set_corrupt, report_caller_only, number);
  }
  std::reverse(w.records.begin(), w.records.end());
  return 0;
}

// The word of the end record's list entry for databank `id`, -1 when it is not listed.
std::int32_t list_item(const std::vector<std::int32_t>& end, std::int32_t id) {
  const auto words = static_cast<std::int32_t>(end.size());
  for (std::int32_t i = ws::end_record::databanks; i < words && end[i] >= 0; i += item::words) {
    if (end[i + item::id] == id) return i;
  }
  return -1;
}

// Calls visit(i) for every list entry of a changed databank.
template <typename Visit>
void for_each_changed(std::vector<std::int32_t>& end, Visit&& visit) {
  const auto words = static_cast<std::int32_t>(end.size());
  for (std::int32_t i = ws::end_record::databanks; i < words && end[i] >= 0; i += item::words) {
    if (end[i + item::access] >= ws::access_changed) visit(i);
  }
}

// Applies one record of an open databank with execution number `execution`: a table
// operation to its table, found among the open tables or opened for it. 0, the status of
// an apply that may have missed its change (dkptr1_c's answer) or an error.
std::int32_t apply_record(Cursor& work, std::int32_t execution) {
  OpenTable opened;
  if (txn::detail::table_operation_code(work.rec(ws::record::code))) {
    const std::int32_t id = work.rec(ws::record::databank_id);
    const std::int32_t table_id = work.rec(ws::record::check);
    std::int32_t e = 0;
    {
      MultiUserHold hold(area::table_hash_semaphore);
      e = find_open_table(txn::detail::databank_by_id(id), table_id);
    }
    if (e == 0) {
      const std::int32_t s = opened.open(id, open_any_type, table_id, work.rec(ws::record::key_length),
                                         work.rec(ws::record::record_length));
      if (s != 0)
        return s < 0 ? s : raise_error(fn::dkeid1, err::invalid_table_id, report_caller_only, table_id);
      e = opened.entry();
    }
    work.rec(ws::record::entry) = e;
  }
  return dkptr1_c(work.data(), execution);
}

// One walk over the collected records for the databanks of the list not yet done: each
// record logged when its databank is, applied when the databank is open, appended to its
// restart set when not. 0 or the first error, which keeps the transaction.
std::int32_t walk(RestoredWriteSet& w, std::int32_t execution) {
  bool logged = false;
  for (const auto& r : w.records) {
    const std::int32_t i = list_item(w.end, r[ws::record::databank_id]);
    if (i < 0 || w.end[i + item::access] < ws::access_changed) continue;
    Cursor work;
    std::copy(r.begin(), r.end(), work.record());
    work[seq::block::length] = static_cast<std::int32_t>(r.size());
    if (w.end[i + item::logged] == item::logged_value) {
      if (const std::int32_t s = dkptl0_c(work.data(), execution); s < 0) return s;
      logged = true;
    }
    std::int32_t s = 0;
    if (w.end[i + item::entry] == databank_not_open) {
      work[seq::block::mode] = execution;
      s = dkars1_c(work.data(), r[ws::record::databank_id], -1);
    } else {
      s = apply_record(work, execution);
    }
    if (s < 0) return s;
  }
  if (logged) {
    Cursor end;
    std::copy(w.end.begin(), w.end.end(), end.record());
    end[seq::block::length] = static_cast<std::int32_t>(w.end.size());
    pdtmd0(ws::end_record::time_stamp_digits(end.record()));
    if (const std::int32_t s = dkptl0_c(end.data(), execution); s < 0) return s;
  }
  // Every group up to the commit's: a page the changes joined to it stays in an older group
  // it was in already (a page is in the lowest group it joined), such as a parent that a
  // leaf split or moved here was registered under.
  std::array<std::int32_t, request::words> flush{};
  flush[request::group] = txn::detail::commit_group(execution);
  return std::min(dkpag0_c(flush.data(), flush_mode::groups_upto), 0);
}

// Commits restored transaction `number` with execution number `execution`: walks until
// no changed databank's availability moved during a walk. 0 or an error.
std::int32_t apply_restored(std::int32_t table, std::int32_t number, std::int32_t execution) {
  RestoredWriteSet w;
  if (const std::int32_t s = collect(table, number, w); s != 0) return s;
  for_each_changed(w.end,
                   [&](std::int32_t i) { w.end[i + item::entry] = availability(w.end[i + item::id]); });
  for (;;) {
    if (const std::int32_t s = walk(w, execution); s != 0) return s;
    bool moved = false;
    for_each_changed(w.end, [&](std::int32_t i) {
      const std::int32_t now = availability(w.end[i + item::id]);
      if (now == w.end[i + item::entry]) {
        w.end[i + item::access] = ws::access_read_only;  // done
      } else {
        w.end[i + item::entry] = now;
        moved = true;
      }
    });
    if (!moved) return 0;
  }
}

// Deletes the records of transaction `number` from the table, with the all-copies
// markers met on the way, up to and including its end record. 0 or an error.
std::int32_t remove_restored(std::int32_t table, std::int32_t number) {
  Cursor c(table);
  std::int32_t mode = seq::read_advance;
  for (;;) {
    const std::int32_t read = c.next(mode);
    if (read == seq::end_of_table) return 0;
    if (read != 0)
      return read < 0 ? read : raise_error(fn::dkeid1, err::restart_set_corrupt, report_caller_only, read);
    mode = seq::read_advance;
    const std::int32_t code = c.rec(ws::record::code);
    const bool ours = c.length() > ws::record::transaction && c.rec(ws::record::transaction) == number;
    if (!ours && code != ws::restart::marker_all_copies) continue;
    const std::vector<std::int32_t> words(c.record(), c.record() + c.length());
    c[seq::block::mode] = 0;
    dkdxr0(c.data(), words.data());
    const std::int32_t deleted = c[seq::block::mode];
    if (deleted < 0) return deleted;
    if ((ours && code == ws::code::end) || deleted == seq::end_of_table) return 0;
    if (deleted == 0) mode = seq::read_at;  // the position names the record that followed
  }
}

// --- Enumeration ---------------------------------------------------------------------------------

bool state_entry_index(std::int32_t e) {
  const std::int32_t first = kw(area::first_state_entry);
  return e >= first && e <= kw(area::last_state_entry) && (e - first) % state_entry_words() == 0;
}

// True when the scan's current entry is still on the chain of the scan's bucket.
bool on_scan_bucket(const std::int32_t* s) {
  const std::int32_t first = s[scan::area_start] + hash::first_bucket;
  const std::int32_t bucket = s[scan::bucket_word];
  if (bucket < first || bucket >= first + kw(s[scan::area_start] + hash::bucket_count)) return false;
  const std::int32_t entries =
      (kw(area::last_state_entry) - kw(area::first_state_entry)) / state_entry_words() + 1;
  std::int32_t e = kw(bucket);
  for (std::int32_t n = 0; e > 0 && e != s[scan::current] && n < entries; ++n) e = kw(e + entry::link);
  return e == s[scan::current];
}

// The next state entry in state 16 of the scan record `s` (a state-hash scan), 0 when the
// scan has ended. A continued scan whose entry has left its bucket's chain since (ended,
// perhaps taken by another transaction) goes on from the head of that bucket; a scan
// record that names no scan of the state hash starts anew.
std::int32_t next_restored(std::int32_t* s, bool restart) {
  MultiUserHold hold(area::state_semaphore);
  const std::int32_t hash = kw(area::state_hash);
  if (restart || s[scan::area_start] != hash ||
      (s[scan::current] > 0 && !state_entry_index(s[scan::current]))) {
    std::fill_n(s, scan::words, 0);
    s[scan::area_start] = hash;
  } else if (s[scan::current] <= 0) {
    // Ended (dkhms0 leaves the bucket word at the end), or never stepped.
    if (s[scan::end_word] > 0 && s[scan::bucket_word] >= s[scan::end_word]) return 0;
  } else if (!on_scan_bucket(s)) {
    s[scan::current] = 0;
  }
  for (dkhms0(s); s[scan::current] > 0; dkhms0(s)) {
    if (state_word(s[scan::current], se::state) == st::restored) return s[scan::current];
  }
  return 0;
}

// Enters a table of a change record into the list (by table identifier, once).
void note_table(std::vector<std::pair<std::int32_t, std::int32_t>>& tables, std::int32_t table_id,
                std::int32_t databank_id) {
  if (std::none_of(tables.begin(), tables.end(), [&](const auto& t) { return t.first == table_id; }))
    tables.emplace_back(table_id, databank_id);
}

// The tables changed by the records before the end record at the cursor's position, back
// to the previous end record or the start of the table. 0 or an error.
std::int32_t changed_tables(Cursor& c, std::vector<std::pair<std::int32_t, std::int32_t>>& tables) {
  for (;;) {
    const std::int32_t read = c.previous();
    if (read == seq::end_of_table) return 0;
    if (read != 0)
      return read < 0 ? read : raise_error(fn::dkept1, err::restart_set_corrupt, report_caller_only, read);
    const std::int32_t code = c.rec(ws::record::code);
    switch (code) {
      case ws::code::end:
        return 0;
      case ws::code::insert:
      case ws::code::update:
      case ws::code::erase:
        if (c.length() > ws::record::check && c.rec(ws::record::table_kind) == ws::listed_table_kind)
          note_table(tables, c.rec(ws::record::check), c.rec(ws::record::databank_id));
        break;
      default:
        // Old images, markers and the other function codes name no table to list; a code
        // that no write set holds is an internal error.
        if (!txn::detail::write_set_code(code) && code != restart::marker_done &&
            code != ws::restart::marker_one_copy && code != ws::restart::marker_all_copies) {
          raise_error(fn::dkept1, err::restart_set_corrupt, report_internal, code);
        }
        break;
    }
  }
}

// Builds the table list in SQL-pool nodes: the first node, 0 for an empty list, or
// err::table_area_exhausted (nothing left allocated).
std::int32_t table_list(const std::vector<std::pair<std::int32_t, std::int32_t>>& tables) {
  namespace tl = ws::table_list;
  std::vector<std::int32_t> nodes;
  for (std::size_t k = 0; k < tables.size(); k += tl::slots) {
    std::int32_t r = 0;
    if (dbdyn2 == nullptr || dgspc2_c(dbdyn2, &r, tl::bytes) <= 0) {
      for (std::int32_t n : nodes) {
        std::int32_t allocation = n + tl::link;
        dgspc2_c(dbdyn2, &allocation, 0);
      }
      return err::table_area_exhausted;
    }
    nodes.push_back(r - tl::link);
  }
  const auto word = [](std::int32_t node, std::int32_t w) -> std::int32_t& { return dbdyn2[node - 1 + w]; };
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const std::int32_t node = nodes[k / tl::slots];
    const auto slot = static_cast<std::int32_t>(k % tl::slots);
    word(node, tl::tables + slot) = tables[k].first;
    word(node, tl::databanks + slot) = tables[k].second;
  }
  for (std::size_t n = 0; n + 1 < nodes.size(); ++n) word(nodes[n], tl::link) = nodes[n + 1];
  return nodes.empty() ? 0 : nodes.front();
}

// Reads the end record of transaction `number` into the cursor: at the position of its
// state entry, where the restart left it; a delete of another transaction's records from
// the same page moves later records, so a position that holds no end record of this
// transaction is given up and the record is found by number, walking the table back from
// its end. 0, the negative status of a read, or -88 when the table holds no such record.
std::int32_t read_end_record(Cursor& c, std::int32_t tss, std::int32_t number) {
  const auto ours = [&] {
    return c.length() > ws::record::transaction && c.rec(ws::record::code) == ws::code::end &&
           c.rec(ws::record::transaction) == number;
  };
  c.at(state_word(tss, se::end_position), state_word(tss, se::end_position + 1));
  const std::int32_t at_position = c[seq::block::page] > 0 ? c.next(seq::read_at) : seq::end_of_table;
  if (at_position == 0 && ours()) return 0;
  const std::int32_t found = at_position == 0 ? c.rec(ws::record::code) : at_position;
  c.set_table(c[seq::block::entry]);
  for (;;) {
    const std::int32_t read = c.previous();
    if (read < 0) return read;
    if (read != 0) break;
    if (ours()) return 0;
  }
  if (at_position < 0) return at_position;
  return raise_error(fn::dkept1, err::restart_set_corrupt, report_caller_only, found);
}

// Describes the restored transaction of state entry `tss` in the scan block and copies
// its XID. 0 or an error.
std::int32_t describe(std::int32_t* s, std::int32_t tss, std::uint8_t* xid) {
  OpenTable t;
  if (const std::int32_t opened = open_prepared_table(t); opened != 0) return opened;
  const std::int32_t number = state_word(tss, se::number);
  Cursor c(t.entry());
  if (const std::int32_t read = read_end_record(c, tss, number); read != 0) return read;
  const std::int32_t words = c.length();
  const std::int32_t last = list_end(c.record(), words);
  const std::int32_t xid_bytes = last >= 0 ? c.rec(ws::end_record::xid_length) : 0;
  if (last < 0 || xid_bytes > ws::xid_max_bytes || (xid_bytes > 0 && 4 * (words - last - 1) < xid_bytes)) {
    return raise_error(fn::dkept1, err::restart_set_corrupt, report_caller_only, xid_bytes);
  }
  s[ws::prepared_scan::xa_value] = c.rec(ws::end_record::xa_value);
  if (xid_bytes > 0) std::memcpy(xid, c.record() + last + 1, static_cast<std::size_t>(xid_bytes));
  std::vector<std::pair<std::int32_t, std::int32_t>> tables;
  if (const std::int32_t r = changed_tables(c, tables); r != 0) return r;
  const std::int32_t list = table_list(tables);
  if (list < 0)
    return raise_error(fn::dkept1, list, report_caller_only, static_cast<std::int32_t>(tables.size()));
  s[ws::prepared_scan::tss] = tss;
  s[ws::prepared_scan::transaction] = number;
  s[ws::prepared_scan::tables] = list;
  return 0;
}

// --- Heuristic outcomes ------------------------------------------------------------------------

// An insert or delete of the heuristic table (change block `c`) on each copy of the table
// on TRANSDB's shadows, then on the table's own entry: the first negative status, else the
// own entry's.
std::int32_t change_every_copy(std::int32_t* c, void (*operation)(std::int32_t*)) {
  const std::int32_t own = c[change_block::entry];
  for (std::int32_t e = kw(own + table_entry::next_copy); e > 0; e = kw(e + table_entry::next_copy)) {
    if (!txn::detail::copy_usable(kw(e + table_entry::databank))) continue;
    c[change_block::mode] = change_mode::synchronous;
    c[change_block::entry] = e;
    operation(c);
    c[change_block::entry] = own;
    if (c[change_block::mode] < 0) return c[change_block::mode];
  }
  c[change_block::mode] = change_mode::synchronous;
  operation(c);
  return c[change_block::mode];
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace txn::detail::names;

// --- End of a transaction prepared in this run ---------------------------------------------------

TAVIK_API void dkcxp1(std::int32_t* b, std::int32_t* result, std::int32_t*) {
  const std::int32_t tss = b[ws::end_block::tss];
  const bool commit = b[ws::end_block::kind] != ws::end_rollback;
  std::int32_t& status = b[ws::end_block::kind];
  if (!txn::valid_tss(tss, true) || state_word(tss, se::state) != st::prepared) {
    status = raise_error(fn::dkcxp1, err::invalid_state_id, report_caller_only, tss);
    return;
  }
  result[ws::result_block::access] = ws::access_changed;
  result[ws::result_block::mode] = 0;
  // The execution number, the securing and state 17 go together, as for any commit.
  databank_detail::DatabankAreaHold area_hold;
  MultiUserHold hold(area::commit_semaphore);
  // The transaction leaves its commit phase in this run whatever follows: a failed read
  // or rewrite keeps outcome prepared in the commit set, and the caller releases the entry.
  txn::detail::count(at::in_commit_phase, -1);
  Cursor c(commit_set());
  c.at(state_word(tss, se::end_position), state_word(tss, se::end_position + 1));
  const std::int32_t read = c.next(seq::read_at);
  if (read < 0) {
    status = read;
    return;
  }
  if (read != 0 || c.rec(ws::record::code) != ws::code::end ||
      c.rec(ws::record::transaction) != state_word(tss, se::number)) {
    status = raise_error(fn::dkcxp1, err::commit_set_corrupt, report_caller_only,
                         read != 0 ? read : c.rec(ws::record::code));
    return;
  }
  if (!commit) {
    txn::detail::count(at::distributed_aborts);
    c.rec(ws::end_record::outcome) = ws::outcome::aborted;
    status = rewrite_end_record(c, 0);
    return;
  }
  txn::detail::count(at::distributed_commits);
  const std::int32_t execution = txn::detail::raise_counter(at::execution_counter);
  const std::int32_t applied = kw(at::secured_execution);
  state_word(tss, se::execution) = execution;
  result[ws::result_block::number] = execution;
  c.rec(ws::end_record::outcome) = ws::outcome::committed;
  c.rec(ws::end_record::execution_number) = execution;
  c.rec(ws::end_record::applied_number) = applied;
  // Written at once, in the commit's group.
  if (const std::int32_t s = rewrite_end_record(c, txn::detail::commit_group(execution)); s != 0) {
    status = s;
    return;
  }
  state_word(tss, se::secured) = txn::detail::raise_counter(at::secured_count);
  state_word(tss, se::state) = st::committed;  // applied with the next batch of commits
  b[ws::end_block::tss] = 0;
  if (txn::counter_less(kw(at::restart_number), applied)) kw(at::restart_number) = applied;
  result[ws::result_block::mode] = 1;
  status = 0;
}

// --- End of a restored prepared transaction ------------------------------------------------------

TAVIK_API void dkeid1(std::int32_t* b, std::int32_t*) {
  const std::int32_t tss = b[ws::end_block::tss];
  const std::int32_t kind = b[ws::end_block::kind];
  std::int32_t& status = b[ws::end_block::kind];
  // One applier at a time, as for the secured commits: another end's deletes from table
  // 167 would move the records under this one's reads and deletes.
  MultiUserHold one_applier(area::apply_semaphore);
  if (!txn::valid_tss(tss, kind != ws::end_prepare) || state_word(tss, se::number) == 0) {
    status = raise_error(fn::dkeid1, err::invalid_state_id, report_caller_only, tss);
    return;
  }
  OpenTable prepared;
  if (const std::int32_t s = open_prepared_table(prepared); s != 0) {
    status = s;
    return;
  }
  const std::int32_t number = state_word(tss, se::number);
  if (kind == ws::end_commit) {
    std::int32_t execution = 0;
    {
      MultiUserHold hold(area::commit_semaphore);
      execution = txn::detail::raise_counter(at::execution_counter);
    }
    state_word(tss, se::execution) = execution;
    if (const std::int32_t s = apply_restored(prepared.entry(), number, execution); s != 0) {
      status = s;
      return;
    }
  }
  if (const std::int32_t s = remove_restored(prepared.entry(), number); s != 0) {
    status = s;
    return;
  }
  // The restart counted each restored transaction as one in its commit phase.
  if (kw(at::in_commit_phase) > 0) txn::detail::count(at::in_commit_phase, -1);
  txn::release_state_entry(tss);
  b[ws::end_block::tss] = 0;
  status = prepared.close();
}

// --- Enumeration of restored prepared transactions ------------------------------------------------

TAVIK_API void dkept1(std::int32_t* s, std::uint8_t* xid) {
  // Table 167 and the entry stay as they are while an end (dkeid1) would change them.
  MultiUserHold one_applier(area::apply_semaphore);
  const std::int32_t tss = next_restored(s + ws::prepared_scan::position, s[ws::prepared_scan::status] != 0);
  if (tss == 0) {
    s[ws::prepared_scan::status] = ws::prepared_none_left;
    return;
  }
  s[ws::prepared_scan::status] = describe(s, tss, xid);
}

// --- Heuristic outcomes ----------------------------------------------------------------------------

TAVIK_API void dkmht1(std::int32_t* b) {
  namespace h = ws::heuristic;
  const std::int32_t operation = b[heuristic_block::operation];
  std::int32_t* open = b + heuristic_block::open;
  open[open_block::mode] = h::access_mode;
  open[open_block::databank_id] = databank_id::transdb;
  open[open_block::type] = h::table_type;
  open[open_block::table_id] = h::table_id;
  open[open_block::key_length] = h::key_bytes;
  open[open_block::record_length] = h::record_bytes;
  dkopt1(open);
  if (open[open_block::mode] != 0) return;
  std::int32_t status = 0;
  switch (operation) {
    case ws::heuristic_op::first:
      std::memset(b + fetch_block::key, 0, h::key_bytes);
      b[fetch_block::mode] = fetch_mode::at_or_after;
      dkfet1(b);
      status = b[fetch_block::mode];
      break;
    case ws::heuristic_op::next:
      b[fetch_block::mode] = fetch_mode::after_restart;
      dkfet1(b);
      status = b[fetch_block::mode];
      break;
    case ws::heuristic_op::insert:
      status = change_every_copy(open, dkins1);
      break;
    case ws::heuristic_op::erase:
      status = change_every_copy(open, dkdel1);
      break;
    default:
      status = raise_error(fn::dkmht1, err::invalid_function_code, report_caller_only, operation);
      break;
  }
  std::array<std::int32_t, close_block::words> close{};
  close[close_block::entry] = b[fetch_block::entry];
  close[close_block::check] = b[fetch_block::check];
  dkclt1(close.data());
  b[heuristic_block::operation] = status == 0 ? close[close_block::mode] : status;
}
