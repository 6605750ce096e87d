// Transaction begin, validation and end: the state entry's life from dkbtr1 to dketr1,
// backward validation of the read set against the transactions that committed while
// the transaction ran, and the conflict rule that validation applies to other
// transactions' cache entries.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/forward_stubs.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/cache_internal.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transactions.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace {

using namespace txn::detail::names;

// Whole tables checked once per validation at isolation level 9.
constexpr std::size_t checked_tables_max = 100;

bool in_state_range(std::int32_t tss) {
  return tss >= kw(area::first_state_entry) && tss <= kw(area::last_state_entry) &&
         (tss - kw(area::first_state_entry)) % state_entry_words() == 0;
}

bool anonymous_table(std::int32_t entry) {
  return entry >= kw(area::first_table_entry) && entry <= kw(area::last_table_entry) &&
         kw(entry + table_entry::key) == table_entry::anonymous_key;
}

// The engine's records that the held-cursor check reads are SQL-pool records named by
// their 1-based index p, whose word 0 (pool word p - 1) is the chain link; the check's
// "word k" of a record is the record's word k + 1.
std::int32_t pool_word(std::int32_t r, std::int32_t k) { return dbdyn2[r + k]; }
std::int32_t pool_link(std::int32_t r) { return dbdyn2[r - 1]; }

// True when transaction number `number` is in the SQL-pool chain `list` (value in word 0
// of the check's numbering).
bool exempted(std::int32_t list, std::int32_t number) {
  for (std::int32_t w = list; w > 0 && dbdyn2 != nullptr; w = pool_link(w)) {
    if (pool_word(w, 0) == number) return true;
  }
  return false;
}

// Row-layer records that the held-cursor check reads.
namespace held {
inline constexpr std::int32_t table_area = 1;  // cursor record: its table area record
inline constexpr std::int32_t exemptions = 4;  // cursor record: transaction numbers not to count
inline constexpr std::int32_t has_tables = 1;  // table area: above 0 when it has tables
inline constexpr std::int32_t read_set = 9;    // table area: the read set's handle word
inline constexpr std::int32_t tss = 27;        // table area: the transaction state entry, 0 none
inline constexpr std::int32_t isolation = 29;  // table area
inline constexpr std::int32_t databanks = 32;  // table area: first element of its databank references
}  // namespace held

// Re-validation of one held cursor's transaction against the commits since its last
// check (dkcwh0_c).
std::int32_t check_held_transaction(std::int32_t tss, std::int32_t read_set, std::int32_t isolation,
                                    std::int32_t exemptions) {
  std::int32_t current = 0;
  std::int32_t before = 0;
  {
    MultiUserHold hold(area::commit_semaphore);
    current = kw(at::commit_counter);
    before = state_word(tss, se::commit);
    state_word(tss, se::commit) = current;
  }
  std::int32_t status = 0;
  if (before != current) {
    std::array<std::int32_t, ws::end_block::words> b{};
    b[ws::end_block::read_set] = read_set;
    b[ws::end_block::tss] = tss;
    b[ws::end_block::isolation] = isolation;
    dkptc0_c(b.data(), exemptions);
    status = b[ws::end_block::kind];
  }
  if (kw(at::in_commit_phase) != 0) state_word(tss, se::commit) = -1;
  return status;
}

// What validation makes of the cache entries of one other transaction.
enum class Verdict { no_conflict, obsolete, conflict_prepared, conflict_committed };

Verdict judge(std::int32_t own_tss, std::int32_t number, std::int32_t exemptions) {
  std::int32_t secured = 0;
  std::int32_t commit = 0;
  std::int32_t state = 0;
  dklts0_c(number, &secured, &commit, &state);
  if (secured == -1) return Verdict::obsolete;
  if (commit == 0) return Verdict::no_conflict;  // not validated
  const std::int32_t own_commit = state_word(own_tss, se::commit);
  if (!txn::counter_less(commit, own_commit)) return Verdict::no_conflict;  // validated after us
  if (secured != 0 && txn::counter_less_equal(secured, state_word(own_tss, se::view))) {
    return Verdict::no_conflict;  // secured before we began: we saw it
  }
  if (exempted(exemptions, number)) return Verdict::no_conflict;
  return state == st::restored ? Verdict::conflict_prepared : Verdict::conflict_committed;
}

// The conflict walk over the cache entries of one read-set record (`whole_table`: of its
// table from the start). Returns 0, a conflict status or an error.
std::int32_t conflict_walk(const std::int32_t* block, std::int32_t exemptions, bool whole_table) {
  const std::int32_t* rec = block + txn::cache_block::record;
  const std::int32_t tss = block[txn::cache_block::tss];
  const std::int32_t base = rec[ws::record::entry];
  if (!valid_table_handle(base, rec[ws::record::check])) {
    return raise_error(fn::dkchr0, err::invalid_table_id, report_caller_only, rec[ws::record::check]);
  }
  if (txn::detail::cache_entry_of(base) == 0) return 0;  // a table without cache
  const std::int32_t key_length = rec[ws::record::key_length];
  txn::detail::Cache cache;
  const std::int32_t opened =
      cache.open(base, rec[ws::record::check], key_length, rec[ws::record::record_length], false, false);
  if (opened == txn::cache_empty || (opened == 0 && !cache.opened())) return 0;
  if (opened < 0) return opened;
  // The key bytes and the tag after them are read where the record's key length puts them:
  // a record whose key length is not the cache's (another table's, or damaged) would take
  // a tag out of the middle of a cache record and miss or invent a conflict.
  const std::int32_t function = whole_table ? fn::dkchw0 : fn::dkchr0;
  const std::int32_t stored = stored_key_length(cache.entry(), function);
  if (stored < 0) return stored;
  if (stored != cache.key_length()) {
    return raise_error(function, err::write_set_corrupt, report_caller_only, rec[ws::record::code]);
  }
  const auto* key = reinterpret_cast<const std::uint8_t*>(rec + ws::record::key);
  std::int32_t compared = key_length;
  if (!whole_table && rec[ws::record::code] == ws::read_code::prefix) {
    compared = std::clamp(rec[ws::record::key + (key_length + 3) / 4], 0, key_length);
  }
  std::vector<std::uint8_t> search(static_cast<std::size_t>(key_length), 0);
  if (!whole_table) std::memcpy(search.data(), key, static_cast<std::size_t>(compared));
  cache.search(search.data(), key_length, 0);
  std::int32_t status = cache.forward(fetch_mode::at_or_after);
  const std::int32_t own = state_word(tss, se::number);
  const std::int32_t low_limit = kw(at::low_limit_start);
  std::vector<std::uint8_t> current(static_cast<std::size_t>(key_length));
  while (status == 0) {
    if (!whole_table && cache.compare_key(key, compared) != 0) return 0;  // left the key
    const txn::detail::Tag tag = cache.tag();
    std::memcpy(current.data(), cache.area(), current.size());
    Verdict verdict = Verdict::no_conflict;
    if (low_limit != 0 && txn::counter_less(tag.transaction, low_limit)) {
      verdict = Verdict::obsolete;
    } else if (tag.transaction != own) {
      verdict = judge(tss, tag.transaction, exemptions);
    } else {
      status = cache.forward(fetch_mode::next);
      continue;
    }
    if (verdict == Verdict::conflict_prepared) return ws::conflict_prepared;
    if (verdict == Verdict::conflict_committed) return ws::conflict_committed;
    if (verdict == Verdict::obsolete) {
      if (const std::int32_t erased = cache.erase(); erased < 0) return erased;
      // On after the entry (the key area still holds it), also when a kept cache or
      // another reader left nothing to delete.
      status = cache.forward(fetch_mode::after);
      continue;
    }
    // Checked: pass over the rest of this transaction's entries of the key.
    cache.search_tagged(current.data(), tag.transaction, nullptr, 0xFF);
    status = cache.forward(fetch_mode::after);
  }
  return status == fetch_not_found ? 0 : status;
}

// The words of a read-set record (at least its words before the key) that its check reads:
// those before the key for a check of the whole table; else also the key bytes its key
// length names and, for a prefix, the prefix length after them. Lengths that no table has
// (a key length below 0 or beyond a record's room, a record length below the key length or
// beyond any record) name more than any record holds: the walk sizes its buffers by them.
std::int32_t checked_words(const std::int32_t* rec, bool whole_table) {
  const std::int32_t key_length = rec[ws::record::key_length];
  const std::int32_t record_length = rec[ws::record::record_length];
  if (key_length < 0 || key_length > 4 * Cursor::largest_record_words || record_length < key_length ||
      record_length > max_record_bytes)
    return std::numeric_limits<std::int32_t>::max();
  if (whole_table) return ws::record::key;
  const std::int32_t after_key = rec[ws::record::code] == ws::read_code::prefix ? 1 : 0;
  return ws::record::key + (key_length + 3) / 4 + after_key;
}

// Releases the entry of the end block and clears its TSS word. An entry validated but
// not secured gives its place in the commit phase back.
void release(std::int32_t* block) {
  const std::int32_t tss = block[ws::end_block::tss];
  if (tss == 0) return;
  if (state_word(tss, se::state) == st::validated) txn::detail::count(at::in_commit_phase, -1);
  txn::release_state_entry(tss);
  block[ws::end_block::tss] = 0;
}

}  // namespace

CommitPosition commit_position() {
  if (dkshr1 == nullptr) return {};
  const MultiUserHold hold(area::commit_semaphore);
  const auto load = [](std::int32_t word) {
    return std::atomic_ref<std::int32_t>(kw(word)).load(std::memory_order_acquire);
  };
  return {load(at::commit_counter), load(at::in_commit_phase) != 0};
}

}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace txn::detail::names;

// --- Begin -------------------------------------------------------------------------------------

TAVIK_API void dkbtr1(std::int32_t* b) {
  const std::int32_t mode = b[ws::begin_block::mode];
  const std::int32_t parent = b[ws::begin_block::tss];
  if (parent != 0 && !txn::valid_tss(parent, false)) {
    b[ws::begin_block::mode] = raise_error(fn::dkbtr1, err::invalid_state_id, report_caller_only, parent);
    return;
  }
  const std::int32_t hash = kw(area::state_hash);
  if (mode < 0) {
    std::int32_t found = 0;
    {
      MultiUserHold hold(area::state_semaphore);
      found = dkhml0_c(hash, b[ws::begin_block::transaction]);
    }
    if (found > 0) {
      if (state_word(found, se::state) != st::restored) {
        b[ws::begin_block::mode] =
            raise_error(fn::dkbtr1, err::bad_parameter, report_caller_only, b[ws::begin_block::transaction]);
        return;
      }
      b[ws::begin_block::tss] = found;
      b[ws::begin_block::mode] = 0;
      return;
    }
  }
  std::int32_t e = 0;
  {
    MultiUserHold hold(area::state_free_semaphore);
    e = dkhma0_c(hash);
  }
  if (e == 0) {
    b[ws::begin_block::mode] = raise_error(fn::dkbtr1, err::state_entries_exhausted, report_caller_only,
                                           kw(area::state_entry_count));
    return;
  }
  for (const std::int32_t w :
       {se::sibling, se::execution, se::secured, se::order, se::cleared_9, se::first_position,
        se::first_position + 1, se::end_position, se::end_position + 1, se::cleared_15, se::kind}) {
    state_word(e, w) = 0;
  }
  state_word(e, se::state) = mode == 0 ? st::active_zero : mode < 0 ? st::restored : st::active;
  txn::detail::count(at::entries_in_use);
  MultiUserHold hold(area::state_semaphore);
  std::int32_t number = 0;
  if (mode < 0) {
    number = b[ws::begin_block::transaction];
    state_word(e, se::view) = 0;
    state_word(e, se::commit) = 0;
    if (txn::counter_less(kw(at::transaction_counter), number))
      kw(at::transaction_counter) = txn::counter_next(number);
  } else if (parent != 0) {
    number = state_word(parent, se::number);
    state_word(e, se::view) = state_word(parent, se::view);
    state_word(e, se::commit) = state_word(parent, se::commit);
    const std::int32_t next = state_word(parent, se::sibling);
    state_word(e, se::sibling) = next == 0 ? -1 : next;
    state_word(parent, se::sibling) = e;
  } else {
    number = txn::detail::raise_counter(at::transaction_counter);
    // Read together with validation's numbering: a commit validated but not secured
    // must not look like one this transaction saw.
    MultiUserHold numbering(area::commit_semaphore);
    state_word(e, se::view) = txn::secured_count_now();
    state_word(e, se::commit) = kw(at::in_commit_phase) != 0 ? -1 : kw(at::commit_counter);
  }
  state_word(e, se::number) = number;
  if (parent == 0) {
    state_word(e, se::applied_at_begin) = kw(at::applied_execution);
    dkhmp0_c(hash, e);
  }
  b[ws::begin_block::tss] = e;
  b[ws::begin_block::transaction] = number;
  b[ws::begin_block::mode] = 0;
}

// --- Validation ------------------------------------------------------------------------------------

TAVIK_API void dkptc1(std::int32_t* b, std::int32_t* result, std::int32_t* cursor_words) {
  const std::int32_t tss = b[ws::end_block::tss];
  std::int32_t* rec = cursor_words + ws::cursor::record;
  cursor_words[seq::block::page] = 0;
  cursor_words[seq::block::mode] = 0;
  dkgxp0(cursor_words);
  std::int32_t& status = b[ws::end_block::kind];
  status = cursor_words[seq::block::mode];
  if (status < 0) return;
  // The commit reads and writes the end record's fixed words in the cursor, whose record
  // area holds only what the read delivered: an end record without all of them is not one
  // the row access layer wrote.
  const std::int32_t words = status == 0 ? cursor_words[seq::block::length] : 0;
  if (words < ws::end_record::databanks || rec[ws::record::code] != ws::code::end) {
    status = raise_error(fn::dkptc1, err::write_set_corrupt, report_caller_only,
                         words < 1 ? -1 : rec[ws::record::code]);
    return;
  }
  const std::int32_t kind = rec[ws::end_record::kind];
  result[ws::result_block::kind] = kind;
  result[ws::result_block::mode] = 0;
  state_word(tss, se::kind) = kind;
  std::int32_t highest = 0;
  for (std::int32_t i = ws::end_record::databanks; i < words && rec[i] >= 0; i += ws::databank_item::words) {
    if (i + ws::databank_item::words > words) {
      status = raise_error(fn::dkptc1, err::write_set_corrupt, report_caller_only, rec[ws::record::code]);
      return;
    }
    const std::int32_t e = rec[i + ws::databank_item::entry];
    highest = std::max(highest, rec[i + ws::databank_item::access]);
    if (!txn::detail::valid_databank_entry(e)) {
      status = raise_error(fn::dkptc1, err::invalid_databank_id, report_caller_only,
                           rec[i + ws::databank_item::id]);
      return;
    }
    std::int32_t sequence = 0;
    std::int32_t pending = 0;
    if (dkads0_c(e, &sequence, &pending) == availability_none_usable) {
      status = dbw(e, dbce::error) != 0 ? dbw(e, dbce::error) : err::inaccessible;
      return;
    }
  }
  result[ws::result_block::access] = highest;
  if (kind != ws::ordinary_kind && highest < ws::access_changed) {
    status = raise_error(fn::dkptc1, err::internal_inconsistency, report_caller_only, kind);
    return;
  }
  if (highest <= ws::access_read_only) {
    txn::detail::count(at::read_validations);
    result[ws::result_block::number] = 0;
    status = 0;
    return;
  }
  bool consecutive = false;
  {
    MultiUserHold hold(area::commit_semaphore);
    const std::int32_t number = txn::detail::raise_counter(at::commit_counter);
    if (ws::special_kind(kind)) kw(at::special_commit) = number;
    const std::int32_t began = state_word(tss, se::commit);
    consecutive = began != -1 && txn::counter_next(began) == number;
    state_word(tss, se::commit) = number;
    state_word(tss, se::state) = st::validated;
    txn::detail::count(at::in_commit_phase);
    result[ws::result_block::number] = number;
  }
  status = 0;
  if (consecutive) return;
  txn::detail::count(area::transaction_checks);
  dkptc0_c(b, 0);
  if (status == ws::conflict_prepared || status == ws::conflict_committed)
    txn::detail::count(area::transaction_aborts);
  // A failed check leaves the entry in state 14: release gives its commit phase back.
}

TAVIK_API void dkptc0_c(std::int32_t* b, std::int32_t exemptions) {
  Cursor reader(Cursor::WrittenOnly{}, b[ws::end_block::read_set]);
  std::array<std::int32_t, checked_tables_max> checked{};
  std::size_t checked_count = 0;
  const bool whole_tables = b[ws::end_block::isolation] == ws::whole_table_isolation;
  // A cache request block with the record from word 6: its words before the record are
  // cleared, and each record is copied in up to its length, past which its check reads
  // nothing (checked_words).
  const auto request = std::make_unique_for_overwrite<std::int32_t[]>(
      static_cast<std::size_t>(txn::cache_block::record + Cursor::largest_record_words));
  std::fill_n(request.get(), txn::cache_block::record, 0);
  for (;;) {
    const std::int32_t read = reader.next();
    if (read == seq::end_of_table) break;
    if (read != 0) {
      b[ws::end_block::kind] = read;
      return;
    }
    const std::int32_t length = reader.length();
    const std::int32_t code = length > 0 ? reader.rec(ws::record::code) : 0;
    if (length > 0 && (code == ws::read_code::mark || code == ws::read_code::unchecked)) continue;
    const bool table_check =
        whole_tables && (code == ws::read_code::by_key || code == ws::read_code::whole_table);
    if (length < ws::record::key || length < checked_words(reader.record(), table_check)) {
      b[ws::end_block::kind] =
          raise_error(fn::dkptc0, err::write_set_corrupt, report_caller_only, length > 0 ? code : -1);
      return;
    }
    std::copy_n(reader.record(), length, request.get() + txn::cache_block::record);
    request[txn::cache_block::tss] = b[ws::end_block::tss];
    if (table_check) {
      const std::int32_t table = reader.rec(ws::record::check);
      if (std::find(checked.begin(), checked.begin() + static_cast<std::ptrdiff_t>(checked_count), table) !=
          checked.begin() + static_cast<std::ptrdiff_t>(checked_count)) {
        continue;
      }
      checked[checked_count < checked_tables_max ? checked_count++ : checked_tables_max - 1] = table;
      dkchw0_c(request.get(), exemptions);
    } else {
      dkchr0_c(request.get(), exemptions);
    }
    if (request[txn::cache_block::mode] != 0) {
      b[ws::end_block::kind] = request[txn::cache_block::mode];
      return;
    }
  }
  b[ws::end_block::kind] = 0;
}

TAVIK_API void dkchr0_c(std::int32_t* block, std::int32_t exemptions) {
  block[txn::cache_block::mode] = conflict_walk(block, exemptions, false);
}

TAVIK_API void dkchw0_c(std::int32_t* block, std::int32_t exemptions) {
  const std::int32_t code = block[txn::cache_block::mode];
  if (code != ws::read_code::by_key && code != ws::read_code::whole_table) {
    block[txn::cache_block::mode] =
        raise_error(fn::dkchw0, err::invalid_function_code, report_caller_only, code);
    return;
  }
  block[txn::cache_block::mode] = conflict_walk(block, exemptions, true);
}

// --- End -------------------------------------------------------------------------------------------

TAVIK_API void dketr1(std::int32_t* b) {
  const std::int32_t kind = b[ws::end_block::kind];
  const std::int32_t tss = b[ws::end_block::tss];
  if (!anonymous_table(b[ws::end_block::write_set]) || !anonymous_table(b[ws::end_block::read_set])) {
    b[ws::end_block::kind] = raise_error(fn::dketr1, err::invalid_table_id, report_caller_only, -1);
    return;
  }
  const std::int32_t state = in_state_range(tss) ? state_word(tss, se::state) : 0;
  const bool admitted = state == st::active || state == st::active_zero || state == st::restored ||
                        (state == st::prepared && kind != ws::end_prepare);
  if (!admitted || state_word(tss, se::number) == 0) {
    b[ws::end_block::kind] = raise_error(fn::dketr1, err::invalid_state_id, report_caller_only, tss);
    return;
  }
  if (b[ws::end_block::synchronise] != 0) {
    std::array<std::int32_t, request::words> flush{};
    flush[request::group] = state_word(tss, se::number);
    dkpag0_c(flush.data(), flush_mode::log_group);
  }
  Cursor writer(Cursor::WrittenOnly{}, b[ws::end_block::write_set]);
  std::array<std::int32_t, ws::result_block::words> result{};
  if (state == st::restored) {
    dkeid1(b, writer.data());
    return;
  }
  if (kind == ws::end_rollback) {
    if (state == st::prepared) dkcxp1(b, result.data(), writer.data());
    release(b);
    b[ws::end_block::kind] = 0;
    return;
  }
  if (state == st::prepared) {
    dkcxp1(b, result.data(), writer.data());
    // Not committed: the end record keeps its outcome, for the restart to restore.
    if (const std::int32_t status = b[ws::end_block::kind]; status != 0) {
      release(b);
      b[ws::end_block::kind] = status;
      return;
    }
    if (multi_user()) dkecp1(b, result.data());
    return;
  }
  dkptc1(b, result.data(), writer.data());
  std::int32_t status = b[ws::end_block::kind];
  if (status != 0) {
    release(b);
    b[ws::end_block::kind] = status;
    return;
  }
  if (result[ws::result_block::access] > ws::access_read_only) {
    b[ws::end_block::kind] = kind;
    dkcmt1(b, result.data(), writer.data());
    status = b[ws::end_block::kind];
    // A prepare keeps its entry in state 15 until its outcome (dkcxp1).
    if (status == 0 && multi_user() && kind != ws::end_prepare) dkecp1(b, result.data());
  } else {
    txn::detail::count(area::read_commits);
    status = kind == ws::end_prepare ? ws::read_only_prepared : 0;
  }
  // An XA prepare keeps its entry in state 15; a commit handed over cleared the TSS.
  if (!(kind == ws::end_prepare && status == 0)) release(b);
  b[ws::end_block::kind] = status;
}

// --- Cursors held over a commit --------------------------------------------------------------------

TAVIK_API void dkcwh1(std::int32_t* block) {
  std::int32_t& status = block[0];
  for (std::int32_t cursor = status; cursor > 0 && dbdyn2 != nullptr; cursor = pool_link(cursor)) {
    const std::int32_t tables = pool_word(cursor, held::table_area);
    if (tables <= 0 || pool_word(tables, held::has_tables) <= 0) continue;
    for (std::int32_t element = pool_word(tables, held::databanks); element > 0;
         element = pool_link(element)) {
      const std::int32_t e = pool_word(pool_word(element, 0), 0);  // the element's DCB, its DID
      if (!txn::detail::valid_databank_entry(e)) {
        status = raise_error(fn::dkcwh1, err::invalid_databank_id, report_caller_only, e);
        return;
      }
      std::int32_t sequence = 0;
      std::int32_t pending = 0;
      if (dkads0_c(e, &sequence, &pending) == availability_none_usable) {
        status = dbw(e, dbce::error) != 0 ? dbw(e, dbce::error) : err::inaccessible;
        return;
      }
    }
    const std::int32_t tss = pool_word(tables, held::tss);
    if (tss == 0) continue;
    const std::int32_t r =
        check_held_transaction(tss, pool_word(tables, held::read_set), pool_word(tables, held::isolation),
                               pool_word(cursor, held::exemptions));
    if (r != 0) {
      status = r;
      return;
    }
  }
  status = 0;
}
