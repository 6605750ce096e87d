// Transaction state entries: the TSS check, the release of an entry with the drop stamp,
// and the lookup of a transaction's secured and commit numbers among the entries and in
// the transaction table of SQLDB.
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dktcas/cache_internal.h"
#include "kernel/dktcas/transaction_layout.h"

using namespace tavik::kernel;
using namespace tavik::kernel::txn;

namespace tavik::kernel::txn {

namespace {

std::int32_t state_hash() { return kw(area::state_hash); }

// What dklts0_c answers for one transaction.
struct Lookup {
  // The defaults are the answer for an unknown transaction: secured -1 means unknown, while 0
  // means known but not yet secured.
  std::int32_t secured = -1;
  std::int32_t commit = 0;
  std::int32_t state = 0;
};

// Until validation the commit word still holds the commit count taken at begin, so it is hidden.
// With 40 in the word, state 13 gives 0 and state 17 gives 40.
std::int32_t commit_when_validated(std::int32_t state, std::int32_t commit) {
  return state > state::active_zero ? commit : 0;
}

// The transaction table's record of `number`, when the table is open and holds one.
bool from_transaction_table(std::int32_t number, Lookup& out) {
  const std::int32_t table = kw(area_sysdb::work_table);
  // The sign test must come first, because the check word is read relative to the table's entry.
  if (table <= 0 || !valid_table_handle(table, kw(table + table_entry::key))) return false;
  // Sized for the whole 16-byte record, not just the 4-byte key: the fetch returns the record in
  // the area where the key was passed.
  std::array<std::int32_t, fetch_block::key + transaction_table::record_bytes / 4> block{};
  block[fetch_block::mode] = fetch_mode::equal;
  block[fetch_block::entry] = table;
  block[fetch_block::check] = kw(table + table_entry::key);
  block[fetch_block::key_length] = transaction_table::key_bytes;
  block[fetch_block::record_bytes] = transaction_table::record_bytes;
  auto* record = reinterpret_cast<std::uint8_t*>(block.data() + fetch_block::key);
  detail::put_big_endian(record, number);
  dkfet1(block.data());
  // The mode word carries the fetch mode in and the status out. A missing record and a failed
  // fetch both end here, and `out` stays untouched.
  if (block[fetch_block::mode] != 0) return false;
  out.state = detail::get_big_endian(record + transaction_table::state_offset);
  out.secured = detail::get_big_endian(record + transaction_table::secured_offset);
  out.commit = commit_when_validated(out.state, detail::get_big_endian(record + transaction_table::commit_offset));
  return true;
}

// Asks the state entries first and turns to the transaction table only when no entry is hashed
// under the number. Number 0 marks a free entry, so it is answered as unknown without a search.
Lookup look_up(std::int32_t number) {
  Lookup out;
  if (number == 0) return out;
  {
    MultiUserHold lock(area::state_semaphore);
    const std::int32_t e = dkhml0_c(state_hash(), number);
    if (e > 0) {
      out.state = state_word(e, state_entry::state);
      // An entry whose commit-set position was given up no longer knows its numbers.
      if (state_word(e, state_entry::execution) != 0 &&
          state_word(e, state_entry::first_position) == position_given_up) {
        // The state is still reported, but secured stays -1 and commit 0, and the transaction
        // table is not asked.
        return out;
      }
      out.secured = state_word(e, state_entry::secured);
      out.commit = commit_when_validated(out.state, state_word(e, state_entry::commit));
      return out;
    }
  }
  // The state semaphore is already released here, so it is not held during the table fetch. A
  // highest number of 0 skips the table. The comparison survives the wrap: number 2147483640
  // against highest -2147483640 has distance -16 and counts as lower.
  const std::int32_t highest = kw(area_txn::table_highest);
  if (highest != 0 && counter_less_equal(number, highest) && !from_transaction_table(number, out)) out = Lookup{};
  return out;
}

}  // namespace

namespace {
// True when `tss` is the first word of a state entry.
bool is_state_entry(std::int32_t tss) {
  const std::int32_t first = kw(area::first_state_entry);
  // The remainder test rejects words inside an entry. With a first entry at 1000 and 20 words per
  // entry, 1020 passes and 1010 does not.
  return tss >= first && tss <= kw(area::last_state_entry) && (tss - first) % state_entry_words() == 0;
}
}  // namespace

bool valid_tss(std::int32_t tss, bool admit_prepared) {
  // Range and alignment are checked before the state word is read, so an arbitrary caller value
  // never selects the word to read.
  if (!is_state_entry(tss)) return false;
  const std::int32_t s = state_word(tss, state_entry::state);
  return s == state::active || s == state::active_zero || s == state::restored ||
         (admit_prepared && s == state::prepared);
}

// The order matters: the entry is unhashed and cleared under the state semaphore before it goes on
// the free list, so whoever takes it from there finds number and state 0. The two semaphores are
// held one after the other, never together.
void release_state_entry(std::int32_t tss) {
  {
    MultiUserHold lock(area::state_semaphore);
    dkhmc0_c(state_hash(), tss);
    state_word(tss, state_entry::number) = 0;
    state_word(tss, state_entry::state) = 0;
  }
  {
    MultiUserHold lock(area::state_free_semaphore);
    dkhmp0_c(state_hash(), tss);
  }
  dkdtu0();
}

std::int32_t secured_number(std::int32_t number) { return look_up(number).secured; }

// The semaphore is dropped on return, so the index stays meaningful only as long as the entry is
// not released.
std::int32_t find_state_entry(std::int32_t number) {
  if (number == 0) return 0;
  MultiUserHold lock(area::state_semaphore);
  const std::int32_t e = dkhml0_c(state_hash(), number);
  return e > 0 ? e : 0;
}

}  // namespace tavik::kernel::txn

TAVIK_API void dkdtu0() {
  // The returned value is the count before the decrement: 1 means this call released the last
  // entry and moves the stamp, 3 means two remain.
  if (detail::add_counter(area_txn::entries_in_use, -1) == 1) detail::add_counter(area_txn::drop_stamp, 1);
}

TAVIK_API void dkits1_c(std::int32_t* status, std::int32_t entry) {
  if (!is_state_entry(entry) || state_word(entry, state_entry::number) == 0) {
    *status = detail::fail(fn::dkits1, err::invalid_state_id, entry);
    return;
  }
  if (state_word(entry, state_entry::execution) != 0 &&
      state_word(entry, state_entry::first_position) == position_given_up) {
    dkerr0_c(fn::dkits1, err::internal_inconsistency, report_internal, &entry, csp_word(csp::no_databank));
  }
  const std::int32_t table = kw(area_sysdb::work_table);
  // Counted before the insert, so an insert that finds the number already recorded or fails is
  // counted too.
  detail::add_counter(area_txn::table_records, 1);
  std::array<std::int32_t, change_block::record + transaction_table::record_bytes / 4> block{};
  block[change_block::mode] = change_mode::plain;
  block[change_block::entry] = table;
  block[change_block::check] = table > 0 ? kw(table + table_entry::key) : 0;
  block[change_block::record_length] = transaction_table::record_bytes;
  auto* record = reinterpret_cast<std::uint8_t*>(block.data() + change_block::record);
  detail::put_big_endian(record, state_word(entry, state_entry::number));
  detail::put_big_endian(record + transaction_table::state_offset, state_word(entry, state_entry::state));
  detail::put_big_endian(record + transaction_table::secured_offset, state_word(entry, state_entry::secured));
  // The commit word is stored as it stands, even if it is still the count from begin; the lookup
  // filters it by the stored state.
  detail::put_big_endian(record + transaction_table::commit_offset, state_word(entry, state_entry::commit));
  dkins1(block.data());
  // A transaction already recorded keeps its record.
  *status = block[change_block::mode] > 0 ? 0 : block[change_block::mode];
}

TAVIK_API void dklts0_c(std::int32_t number, std::int32_t* secured, std::int32_t* commit, std::int32_t* state) {
  const auto found = look_up(number);
  *secured = found.secured;
  *commit = found.commit;
  *state = found.state;
}

TAVIK_API void dklts1_c(std::int32_t number, std::int32_t* secured, std::int32_t* commit) {
  // dklts0_c writes through all three pointers, so the unwanted state needs a place to go.
  std::int32_t state = 0;
  dklts0_c(number, secured, commit, &state);
}
