// The pending records of LOB directory tables in the transaction cache: the run
// adjustments a transaction makes to its own pending directory records (dkuld1), and the
// flag that the application of a committed directory change sets in the cache (dkupt0).
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/cache_internal.h"
#include "kernel/dktcas/transaction_layout.h"

using namespace tavik::kernel;
using namespace tavik::kernel::txn;
using namespace tavik::kernel::txn::detail;

namespace {

// Word w of the cache record in the cache's key area.
std::int32_t& cache_record_word(Cache& c, std::int32_t w) {
  // The key area holds the whole cache record, tag included, so words behind the key count the
  // tag: with a 20-byte tag, word 9 of a directory record is word 14 here.
  return reinterpret_cast<std::int32_t*>(c.area())[w];
}

// Writes the cache record held in the key area back (dkupd1): 0 or an error.
std::int32_t update_cache_record(Cache& c) {
  // Works on the record as it stands in the key area, so callers change words there first. Both
  // callers touch words behind the key and tag alone, which leaves the key intact for the update
  // and for the next step of the walk.
  const std::int32_t n = c.record_length();
  // Rounds the length up to whole words and adds a spare one: 64 bytes take 16 + 1.
  std::vector<std::int32_t> block(static_cast<std::size_t>(change_block::record + (n + 3) / 4 + 1), 0);
  block[change_block::entry] = c.entry();
  block[change_block::check] = c.check();
  block[change_block::record_length] = n;
  std::memcpy(block.data() + change_block::record, c.area(), static_cast<std::size_t>(n));
  if (kw(c.entry() + table_entry::compression) != 0) {
    dkpfu1(block.data());
    if (block[change_block::mode] != 0) return block[change_block::mode];
  }
  // The mode word carries the result of dkpfu1 as well as the request to dkupd1, so it is set only
  // after that result has been checked.
  block[change_block::mode] = change_mode::plain;
  dkupd1(block.data());
  return block[change_block::mode];
}

// The write-set words a directory adjustment rewrites: the record words up to the
// directory record's use count.
constexpr std::int32_t adjusted_words = 21;

// True when the block's lengths are those of a LOB directory table, whose keys and
// trailing words the routines here build and change.
bool directory_shape(std::int32_t key_length, std::int32_t record_length) {
  // The lower bound makes the pending word fall inside the cache record, which is the table's
  // record plus the tag: pending word 15 and a 20-byte tag need 16 * 4 - 20 = 44 bytes.
  return key_length == lob_cache::key_bytes &&
         record_length >= (lob_cache::pending_word + 1) * 4 - tag::bytes && record_length <= max_record_bytes;
}

// Walks the LOB's cache records and changes those of the caller's transaction. A nonzero
// adjustment is added to the use count in the cache and in the write-set record that the tag
// points to; zero stores the given value in the pending word of the cache record and leaves the
// write set alone.
std::int32_t adjust_directory(std::int32_t* cursor) {
  const std::int32_t* rec = cursor + ws::cursor::record;
  const std::int32_t statement = rec[ws::record::statement];
  if (statement == 0) return fail(fn::dkuld1, err::bad_parameter, 0);
  const std::int32_t base = rec[ws::record::entry];
  const std::int32_t check = rec[ws::record::check];
  if (!valid_table_handle(base, check)) return fail(fn::dkuld1, err::invalid_table_id, check);
  const std::int32_t tss = cursor[ws::cursor::tss];
  if (!valid_tss(tss, true)) return fail(fn::dkuld1, err::invalid_state_id, tss);
  if (!directory_shape(rec[ws::record::key_length], rec[ws::record::record_length])) {
    return fail(fn::dkuld1, err::bad_parameter, rec[ws::record::key_length]);
  }
  const std::int32_t adjustment = cursor[cursor_block::adjustment];
  const std::int32_t value = cursor[cursor_block::lob_value];
  Cache c;
  const std::int32_t opened = c.open(base, check, rec[ws::record::key_length], rec[ws::record::record_length], false, false);
  // Opening neither creates nor stamps a cache. A table without one has no pending record to
  // adjust, which counts as a bad parameter like a walk that changes nothing.
  if (!c.opened()) return opened == cache_empty ? fail(fn::dkuld1, err::bad_parameter, 0) : opened;
  const std::int32_t number = state_word(tss, state_entry::number);
  const auto* key = reinterpret_cast<const std::uint8_t*>(rec + ws::record::key);
  // The zeroed rest of the key places the start ahead of the LOB's run sequences, so the walk
  // meets each of its runs.
  c.search(key, lob_cache::id_and_databank_bytes, 0);
  Tag mine;
  mine.transaction = number;
  mine.statement = statement;
  write_tag(c.area() + lob_cache::key_bytes, mine);
  // Clears the last four bytes of the tag's key part, so that the start does not depend on the
  // operation write_tag stored.
  std::fill(c.area() + lob_cache::key_bytes + tag::key_bytes - 4, c.area() + c.key_length(), std::uint8_t{0});
  std::int32_t updated = 0;
  std::int32_t r = c.forward(fetch_mode::after);
  std::vector<std::int32_t> read(static_cast<std::size_t>(seq::block::data + 65536 / 4), 0);
  for (; r == 0 && std::memcmp(c.area(), key, lob_cache::id_bytes) == 0; r = c.forward(fetch_mode::next)) {
    const Tag t = c.tag();
    if (t.transaction != number || t.operation == op::old_image) continue;
    // An adjustment of 1 reaches the records of all the transaction's statements, any other value
    // those of the given statement: adding 2 for statement 1 leaves a record of statement 3 as it
    // is.
    if (t.statement != statement && adjustment != 1) continue;
    if (adjustment != 0) {
      cache_record_word(c, lob_cache::runs_word) += adjustment;
    } else {
      cache_record_word(c, lob_cache::pending_word) = value;
    }
    if (const std::int32_t e = update_cache_record(c); e != 0) return e;
    ++updated;
    if (adjustment == 0) continue;
    read[seq::block::entry] = cursor[seq::block::entry];
    read[seq::block::check] = cursor[seq::block::check];
    read[seq::block::page] = t.page;
    read[seq::block::position] = t.position;
    dkgxp0(read.data());
    if (read[seq::block::mode] < 0) return read[seq::block::mode];
    if (read[seq::block::mode] != 0) return fail(fn::dkuld1, err::write_set_corrupt, 0, databank_of(base));
    std::int32_t* written = read.data() + seq::block::data;
    // The write-set record must carry the same full key, run sequence included; otherwise it stays
    // untouched, while the cache record keeps its adjustment and counts as updated.
    if (std::memcmp(written + ws::record::key, c.area(), lob_cache::key_bytes) != 0) continue;
    // Write-set records have no tag, so the word index drops by the tag's words: 14 - 5 = 9 from
    // the start of the key.
    written[ws::record::key + lob_cache::runs_word - tag::bytes / 4] += adjustment;
    read[seq::block::mode] = 0;
    // Only the leading words up to the use count are written back, not the whole record that was
    // read.
    read[seq::block::length] = adjusted_words;
    dkuos0(read.data());
    if (read[seq::block::mode] != 0) return read[seq::block::mode];
  }
  // A negative result is an error of the fetch; a positive one just ends the walk.
  if (r < 0) return r;
  return updated > 0 ? 0 : fail(fn::dkuld1, err::bad_parameter, 0);
}

// Finds the records by LOB, operation and execution, because the block names no transaction: each
// tag's transaction is looked up in the state table and its execution compared with the caller's.
std::int32_t mark_applied(std::int32_t* block) {
  const std::int32_t base = block[cache_block::entry];
  if (!valid_table_handle(base, block[cache_block::check])) {
    return fail(fn::dkupt0, err::invalid_table_id, block[cache_block::check]);
  }
  const std::int32_t k = block[cache_block::key_length];
  if (!directory_shape(k, block[cache_block::record_length])) return fail(fn::dkupt0, err::bad_parameter, k);
  Cache c;
  const std::int32_t opened = c.open(base, block[cache_block::check], k, block[cache_block::record_length], false, false);
  if (!c.opened()) return opened == cache_empty ? fail(fn::dkupt0, err::bad_parameter, 0) : opened;
  const auto* key = reinterpret_cast<const std::uint8_t*>(block + cache_block::key);
  // Leaves out the last eight key bytes, among them the run sequence, so one call covers all runs
  // of the LOB: 12 of 20 bytes are compared.
  const std::int32_t prefix = k - 8;
  c.search(key, prefix, 0);
  std::int32_t updated = 0;
  std::int32_t r = c.forward(fetch_mode::at_or_after);
  for (; r == 0 && c.compare_key(key, prefix) == 0; r = c.forward(fetch_mode::next)) {
    const Tag t = c.tag();
    if (t.operation != block[cache_block::mode]) continue;
    const std::int32_t e = find_state_entry(t.transaction);
    // The transaction's state entry must still exist when the change is applied, or its records
    // are passed over. With execution 77 in the entry, a call for 78 matches nothing and returns a
    // bad parameter.
    if (e == 0 || state_word(e, state_entry::execution) != block[cache_block::execution]) continue;
    cache_record_word(c, lob_cache::pending_word) = block[cache_block::lob_value];
    if (const std::int32_t u = update_cache_record(c); u != 0) return u;
    ++updated;
  }
  if (r < 0) return r;
  return updated > 0 ? 0 : fail(fn::dkupt0, err::bad_parameter, 0);
}

}  // namespace

TAVIK_API void dkuld1(std::int32_t* cursor) { cursor[seq::block::mode] = adjust_directory(cursor); }

// The mode word brings the operation in and takes the result out, so a caller that reuses the
// block must set the operation again.
TAVIK_API void dkupt0(std::int32_t* block) { block[cache_block::mode] = mark_applied(block); }
