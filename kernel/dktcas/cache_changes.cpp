// Recording changes in the transaction cache: entering a change, combining it with the
// transaction's earlier change of the same key so that the write set holds one live
// record per key, removing an entry, rolling cache and write set back to a statement
// mark, and the pending records of LOB directory tables.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/cache_internal.h"
#include "kernel/dktcas/transaction_layout.h"

using namespace tavik::kernel;
using namespace tavik::kernel::txn;
using namespace tavik::kernel::txn::detail;

namespace {

// The operation a new write-set record stands for, by the new operation (row) and the
// transaction's earlier operation on the key (column): 0 impossible, ws::code::cancelled
// when the two cancel out.
constexpr std::array<std::array<std::int32_t, 4>, 4> afctab{{
    {op::update, op::update, 0, op::update},
    {op::insert, op::update, 0, 0},
    {0, 0, 0, 0},
    {ws::code::cancelled, op::erase, 0, 0},
}};

constexpr bool change_operation(std::int32_t o) { return o == op::insert || o == op::update || o == op::erase; }

// The longest record a sequential table hands back, in words.
constexpr std::int32_t max_record_words = 65536 / 4;

// One record of a write set read back at a position, and rewritten in place.
class WriteSetRecord {
 public:
  WriteSetRecord(std::int32_t entry, std::int32_t check)
      : block_(static_cast<std::size_t>(seq::block::data + max_record_words), 0) {
    block_[seq::block::entry] = entry;
    block_[seq::block::check] = check;
  }
  // Reads the record that ends at (page, position), as an append returned it: 0, the
  // read's positive status, or an error.
  std::int32_t read_before(std::int32_t page, std::int32_t position) {
    block_[seq::block::mode] = 0;
    block_[seq::block::page] = page;
    block_[seq::block::position] = position;
    dkgxp0(block_.data());
    return block_[seq::block::mode];
  }
  std::int32_t* record() { return block_.data() + seq::block::data; }
  const std::uint8_t* key() { return reinterpret_cast<const std::uint8_t*>(record() + ws::record::key); }
  // Rewrites the record's function code in place: 0 or an error.
  std::int32_t rewrite_code(std::int32_t code) {
    block_[seq::block::mode] = 0;
    block_[seq::block::length] = 1;
    record()[ws::record::code] = code;
    dkuos0(block_.data());
    return block_[seq::block::mode];
  }

 private:
  std::vector<std::int32_t> block_;
};

const std::uint8_t* record_key(const std::int32_t* record) {
  return reinterpret_cast<const std::uint8_t*>(record + ws::record::key);
}

std::int32_t corrupt(std::int32_t function, std::int32_t code, std::int32_t databank) {
  return fail(function, err::write_set_corrupt, code, databank);
}

// The stored length the base table gives the transaction's oldest cache image of the key
// (its committed record before the transaction): 0 with *length set, fetch_not_found
// when there is none, or an error.
std::int32_t committed_length(Cache& c, const std::uint8_t* key, std::int32_t number, std::int32_t base_check,
                              std::int32_t& length) {
  c.search_tagged(key, number, nullptr, 0xFF);
  if (const std::int32_t r = c.backward(fetch_back_mode::at_or_before); r != 0) return r;
  if (c.compare_key(key) != 0 || c.tag().transaction != number) return fetch_not_found;
  const std::int32_t k = c.base_key_length();
  const std::int32_t n = c.base_record_length();
  std::vector<std::int32_t> block(static_cast<std::size_t>(change_block::record + (n + 3) / 4 + 1), 0);
  block[change_block::entry] = c.base_entry();
  block[change_block::check] = base_check;
  block[change_block::record_length] = n;
  auto* record = reinterpret_cast<std::uint8_t*>(block.data() + change_block::record);
  std::memcpy(record, c.area(), static_cast<std::size_t>(k));
  std::memcpy(record + k, c.area() + k + tag::bytes, static_cast<std::size_t>(n - k));
  dkpfu1(block.data());
  if (block[change_block::mode] != 0) return block[change_block::mode];
  length = block[change_block::stored_length];
  return 0;
}

std::int32_t combine(std::int32_t* cursor) {
  std::int32_t* rec = cursor + ws::cursor::record;
  const std::int32_t operation = rec[ws::record::code];
  if (!change_operation(operation)) return fail(fn::dkafc1, err::invalid_function_code, operation);
  const std::int32_t base = rec[ws::record::entry];
  const std::int32_t check = rec[ws::record::check];
  if (!valid_table_handle(base, check)) return fail(fn::dkafc1, err::invalid_table_id, check);
  const std::int32_t tss = cursor[ws::cursor::tss];
  if (!valid_tss(tss, true)) return fail(fn::dkafc1, err::invalid_state_id, tss);

  Cache c;
  const std::int32_t opened = c.open(base, check, rec[ws::record::key_length], rec[ws::record::record_length], false, false);
  if (!c.opened()) return opened == cache_empty ? nothing_to_combine : opened;
  const std::int32_t number = state_word(tss, state_entry::number);
  const std::uint8_t* key = record_key(rec);
  constexpr std::int32_t newest_statement = 0x7FFFFFFF;
  c.search_tagged(key, number, &newest_statement, 0);
  if (const std::int32_t r = c.forward(fetch_mode::after); r != 0) return r == fetch_not_found ? nothing_to_combine : r;
  if (c.compare_key(key) != 0) return nothing_to_combine;
  const Tag newest = c.tag();
  if (newest.transaction != number) return nothing_to_combine;

  const std::int32_t databank = databank_of(base);
  WriteSetRecord earlier(cursor[seq::block::entry], cursor[seq::block::check]);
  if (const std::int32_t r = earlier.read_before(newest.page, newest.position); r != 0) {
    return r < 0 ? r : corrupt(fn::dkafc1, r, databank);
  }
  const std::int32_t k = rec[ws::record::key_length];
  if (earlier.record()[ws::record::key_length] != k ||
      std::memcmp(earlier.key(), key, static_cast<std::size_t>(k)) != 0) {
    return corrupt(fn::dkafc1, earlier.record()[ws::record::code], databank);
  }
  const std::int32_t before = earlier.record()[ws::record::code];
  if (before == ws::code::cancelled) {
    // A key inserted and deleted again: only a new insert may follow.
    return operation == op::insert ? 0 : corrupt(fn::dkafc1, before, databank);
  }
  if (before < op::insert || before > op::erase) return corrupt(fn::dkafc1, before, databank);
  const std::int32_t combined = afctab[static_cast<std::size_t>(operation - 1)][static_cast<std::size_t>(before - 1)];
  if (combined == 0) return corrupt(fn::dkafc1, before, databank);
  if (combined == op::update) {
    if (kw(base + table_entry::compression) == 0) {
      rec[ws::record::committed_length] = rec[ws::record::record_length];
    } else if (before == op::update) {
      rec[ws::record::committed_length] = earlier.record()[ws::record::committed_length];
    } else {
      std::int32_t length = 0;
      const std::int32_t r = committed_length(c, key, number, check, length);
      if (r == 0) {
        rec[ws::record::committed_length] = length;
      } else if (r == fetch_not_found) {
        // The row layer's value stands.
        fail(fn::dkafc1, err::internal_inconsistency, 0, databank);
      } else {
        return r;
      }
    }
  }
  if (const std::int32_t r = earlier.rewrite_code(before + ws::code::superseded); r != 0) return r;
  rec[ws::record::code] = combined;
  return 0;
}

// The base handle, key and record lengths and TSS of a cache request block, checked:
// 0 or the error to answer.
std::int32_t check_block(std::int32_t function, const std::int32_t* block) {
  if (!valid_table_handle(block[cache_block::entry], block[cache_block::check])) {
    return fail(function, err::invalid_table_id, block[cache_block::check]);
  }
  if (!valid_tss(block[cache_block::tss], true)) return fail(function, err::invalid_state_id, block[cache_block::tss]);
  return 0;
}

// The change block of a cache request: on the stack for records of the usual lengths, since
// every row a transaction changes passes through one.
using ChangeBuffer = tavik::SmallBuffer<std::int32_t, change_block::record + 128>;

// The cache record of a cache request block's change, built in `buffer`: key, tag, the rest
// of the record.
std::int32_t* change_record(ChangeBuffer& buffer, const std::int32_t* block, const Tag& t,
                            std::int32_t mode) {
  const std::int32_t k = block[cache_block::key_length];
  const std::int32_t n = block[cache_block::record_length];
  std::int32_t* change =
      buffer.assign(static_cast<std::size_t>(change_block::record + (n + tag::bytes + 3) / 4 + 1));
  change[change_block::mode] = mode;
  change[change_block::record_length] = n + tag::bytes;
  auto* out = reinterpret_cast<std::uint8_t*>(change + change_block::record);
  const auto* in = reinterpret_cast<const std::uint8_t*>(block + cache_block::key);
  std::memcpy(out, in, static_cast<std::size_t>(k));
  write_tag(out + k, t);
  std::memcpy(out + k + tag::bytes, in + k, static_cast<std::size_t>(n - k));
  return change;
}

Tag tag_of(const std::int32_t* block) {
  Tag t;
  t.transaction = state_word(block[cache_block::tss], state_entry::number);
  t.statement = block[cache_block::statement];
  t.operation = block[cache_block::mode];
  t.page = block[cache_block::position];
  t.position = block[cache_block::position + 1];
  return t;
}

std::int32_t record_change(std::int32_t* block) {
  if (block[cache_block::statement] == 0) return fail(fn::dkint1, err::bad_parameter, 0);
  if (const std::int32_t r = check_block(fn::dkint1, block); r != 0) return r;
  Cache c;
  const std::int32_t opened = c.open(block[cache_block::entry], block[cache_block::check], block[cache_block::key_length],
                                     block[cache_block::record_length], true, true);
  if (!c.opened()) return opened;
  ChangeBuffer buffer;
  std::int32_t* change = change_record(buffer, block, tag_of(block), change_mode::plain);
  change[change_block::entry] = c.entry();
  change[change_block::check] = c.check();
  if (block[cache_block::table_kind] == ws::lob_directory_kind && block[cache_block::mode] == op::insert) {
    change[change_block::record + lob_cache::pending_word] = 1;
  }
  mark_key(c.entry(), reinterpret_cast<const std::uint8_t*>(block + cache_block::key),
           block[cache_block::key_length]);
  dkins1(change);
  return change[change_block::mode];
}

std::int32_t remove_change(std::int32_t* block) {
  if (const std::int32_t r = check_block(fn::dkdet1, block); r != 0) return r;
  const std::int32_t base = block[cache_block::entry];
  const std::int32_t k = block[cache_block::key_length];
  const bool frees_run = block[cache_block::table_kind] == ws::lob_directory_kind &&
                         block[cache_block::mode] == op::erase && block[cache_block::lob_value] != 0;
  if (frees_run && block[cache_block::record_length] < static_cast<std::int32_t>(lob_directory::page_count + 4)) {
    return fail(fn::dkdet1, err::bad_parameter, block[cache_block::record_length]);
  }
  Cache c;
  const std::int32_t opened = c.open(base, block[cache_block::check], k, block[cache_block::record_length], false, false);
  if (!c.opened()) return opened == cache_empty ? fetch_not_found : opened;
  ChangeBuffer buffer;
  const std::int32_t* change = change_record(buffer, block, tag_of(block), 0);
  std::memcpy(c.area(), change + change_block::record, static_cast<std::size_t>(c.key_length()));
  if (const std::int32_t r = c.forward(fetch_mode::equal); r != 0) return r;
  if (frees_run) {
    // The run of the deleted directory record goes with its entry: the run the entry
    // recorded, and only once the entry is found. The caller's copy may name another
    // LOB's run, and a removal repeated would free pages that are in use again.
    const auto offset = static_cast<std::int32_t>(lob_directory::first_page);
    std::array<std::int32_t, run_block::runs + lob_run::words> runs{};
    runs[run_block::run_count] = 1;
    std::memcpy(runs.data() + run_block::runs, c.area() + offset + (offset < k ? 0 : tag::bytes),
                lob_run::words * 4);
    const std::int32_t id = kw(databank_of(base) + dbce::id);
    dkflo1(runs.data(), &id);
    if (runs[run_block::status] != 0) return runs[run_block::status];
  }
  return c.erase();
}

// Undoes the cache entries of the change record `rec` (its statement) and gives the
// write-set record it superseded its code back: 0 or an error.
std::int32_t roll_back_change(const std::int32_t* cursor, const std::int32_t* rec, std::int32_t number) {
  const std::int32_t base = rec[ws::record::entry];
  const std::int32_t check = rec[ws::record::check];
  if (!valid_table_handle(base, check)) return fail(fn::dkrcm1, err::invalid_table_id, check);
  Cache c;
  const std::int32_t opened = c.open(base, check, rec[ws::record::key_length], rec[ws::record::record_length], false, false);
  if (!c.opened()) return opened == cache_empty ? 0 : opened;
  const std::uint8_t* key = record_key(rec);
  const std::int32_t statement = rec[ws::record::statement];
  c.search_tagged(key, number, &statement, 0);
  for (std::int32_t r = c.forward(fetch_mode::at_or_after);; r = c.erase_and_step()) {
    if (r == fetch_not_found) return 0;
    if (r != 0) return r;
    if (c.compare_key(key) != 0 || c.tag().transaction != number) return 0;
    if (c.tag().statement != statement) break;
  }
  // The transaction's change of the key before the rolled-back statement stands again.
  const Tag t = c.tag();
  const std::int32_t databank = databank_of(base);
  WriteSetRecord earlier(cursor[seq::block::entry], cursor[seq::block::check]);
  if (const std::int32_t r = earlier.read_before(t.page, t.position); r != 0) {
    return r < 0 ? r : corrupt(fn::dkrcm1, r, databank);
  }
  const std::int32_t k = rec[ws::record::key_length];
  if (std::memcmp(earlier.key(), key, static_cast<std::size_t>(k)) != 0) {
    return corrupt(fn::dkrcm1, earlier.record()[ws::record::code], databank);
  }
  const std::int32_t code = earlier.record()[ws::record::code];
  if (code == ws::code::cancelled) return 0;
  if (code < ws::code::superseded) return corrupt(fn::dkrcm1, code, databank);
  return earlier.rewrite_code(code - ws::code::superseded);
}

bool rolled_back_code(std::int32_t code) {
  return change_operation(code) || code == ws::code::cancelled ||
         (code > ws::code::superseded && change_operation(code - ws::code::superseded));
}

std::int32_t roll_back_to_mark(std::int32_t* cursor) {
  const std::int32_t mark = cursor[seq::block::mode];
  const std::int32_t tss = cursor[ws::cursor::tss];
  if (!valid_tss(tss, true)) return fail(fn::dkrcm1, err::invalid_state_id, tss);
  const std::int32_t number = state_word(tss, state_entry::number);
  const std::int32_t* rec = cursor + ws::cursor::record;
  for (;;) {
    cursor[seq::block::mode] = 0;
    dkgxp0(cursor);
    const std::int32_t r = cursor[seq::block::mode];
    if (r == seq::end_of_table) return fail(fn::dkrcm1, err::internal_inconsistency, mark);
    if (r != 0) return r;
    const std::int32_t code = rec[ws::record::code];
    if (code == ws::code::mark) {
      if (rec[seq::mark_value_word] == mark) return 0;
      continue;
    }
    if (!rolled_back_code(code)) continue;
    if (const std::int32_t e = roll_back_change(cursor, rec, number); e != 0) return e;
  }
}

}  // namespace

TAVIK_API void dkint1(std::int32_t* block) { block[cache_block::mode] = record_change(block); }

TAVIK_API void dkafc1(std::int32_t* cursor) { cursor[seq::block::mode] = combine(cursor); }

TAVIK_API void dkdet1(std::int32_t* block) { block[cache_block::mode] = remove_change(block); }

TAVIK_API void dkrcm1(std::int32_t* cursor) { cursor[seq::block::mode] = roll_back_to_mark(cursor); }
