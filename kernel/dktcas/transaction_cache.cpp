// The transaction cache of a table: created on the first change recorded for the table,
// found through the base table's open-table entry, stamped when written and discarded
// as a whole once every transaction that wrote to it has ended; its tags and the walk
// of its records.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dktcas/cache_internal.h"
#include "kernel/dktcas/transaction_layout.h"
#include "runtime/pool/sql_pool.h"

using namespace tavik::kernel;
using namespace tavik::kernel::txn;
using namespace tavik::kernel::txn::detail;

namespace {

// True when some copy of the databank carries the sequence number whose caches are kept.
bool caches_kept(std::int32_t databank) {
  for (std::int32_t d = databank; d > 0; d = kw(d + dbce::next_copy)) {
    if (kw(d + dbce::sequence) == kept_cache_sequence) return true;
  }
  return false;
}

// --- Key filters ----------------------------------------------------------------------------

// 2^17 bits a cache, two a key: with 10,000 keys marked about one key in fifty that the
// cache does not hold still reads the tree.
constexpr std::uint32_t filter_bits = 1U << 17;
constexpr std::size_t filter_words = filter_bits / 64;
// Open-table entries beyond this many get no filter: their reads always search.
constexpr std::size_t filter_slots = 4096;

struct KeyFilter {
  // The key length of the marks since the last clear: 0 none yet, -1 more than one
  // (the bits of one length say nothing of keys of another).
  std::atomic<std::int32_t> length{0};
  std::array<std::atomic<std::uint64_t>, filter_words> words{};
};

constexpr std::int32_t mixed_lengths = -1;

// The filter of each open-table entry that has held a cache, made on its first mark and
// kept for the life of the process (a later cache in the same entry clears it). Marks
// only ever add bits between clears, so a filter left over from an earlier cache or an
// earlier kernel area can only make a read search when it need not.
std::array<std::atomic<KeyFilter*>, filter_slots> key_filters{};

std::size_t filter_slot(std::int32_t cache) {
  const std::int32_t offset = cache - kw(area::first_table_entry);
  if (offset < 0 || offset % table_entry_words != 0) return filter_slots;
  return std::min(static_cast<std::size_t>(offset / table_entry_words), filter_slots);
}

KeyFilter* find_filter(std::int32_t cache) {
  const std::size_t slot = filter_slot(cache);
  return slot < filter_slots ? key_filters[slot].load(std::memory_order_acquire) : nullptr;
}

// The two bits of a key: a multiply-and-shift mix of its bytes, 8 at a time.
std::array<std::uint32_t, 2> key_bits(const std::uint8_t* key, std::int32_t length) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(length);
  for (std::int32_t at = 0; at < length; at += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, key + at, static_cast<std::size_t>(std::min(8, length - at)));
    h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
  }
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 29;
  return {static_cast<std::uint32_t>(h) & (filter_bits - 1),
          static_cast<std::uint32_t>(h >> 32) & (filter_bits - 1)};
}

// Only caches compared byte for byte are filtered.
bool filtered(std::int32_t cache) { return kw(cache + table_entry::key_description) == 0; }

}  // namespace

namespace tavik::kernel::txn::detail {

void mark_key(std::int32_t cache, const std::uint8_t* key, std::int32_t length) {
  if (!filtered(cache)) return;
  const std::size_t slot = filter_slot(cache);
  if (slot >= filter_slots) return;
  KeyFilter* filter = key_filters[slot].load(std::memory_order_acquire);
  if (filter == nullptr) {
    auto made = std::make_unique<KeyFilter>();
    if (key_filters[slot].compare_exchange_strong(filter, made.get(), std::memory_order_acq_rel)) {
      filter = made.release();
    }
  }
  std::int32_t marked = 0;
  if (!filter->length.compare_exchange_strong(marked, length) && marked != length) {
    filter->length.store(mixed_lengths);
  }
  // Set before the entry is written: a reader that finds a bit clear has read the tree
  // as it was before the entry.
  for (const std::uint32_t bit : key_bits(key, length)) {
    filter->words[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_seq_cst);
  }
}

bool may_hold_key(std::int32_t cache, const std::uint8_t* key, std::int32_t length) {
  if (!filtered(cache)) return true;
  const KeyFilter* filter = find_filter(cache);
  if (filter == nullptr || filter->length.load() != length) return true;
  for (const std::uint32_t bit : key_bits(key, length)) {
    if ((filter->words[bit / 64].load(std::memory_order_seq_cst) & (std::uint64_t{1} << (bit % 64))) == 0) {
      return false;
    }
  }
  return true;
}

void clear_keys(std::int32_t cache) {
  KeyFilter* filter = find_filter(cache);
  if (filter == nullptr) return;
  for (auto& w : filter->words) w.store(0, std::memory_order_relaxed);
  filter->length.store(0);
  // The stamp that lets writers in again is stored with release order after this.
}

void write_tag(std::uint8_t* at, const Tag& t) {
  put_inverted(at + tag::transaction, t.transaction);
  put_inverted(at + tag::statement, t.statement);
  put_big_endian(at + tag::operation, t.operation);
  const std::array<std::int32_t, 2> position{t.page, t.position};
  std::memcpy(at + tag::position, position.data(), sizeof position);
}

Tag read_tag(const std::uint8_t* at) {
  Tag t;
  t.transaction = get_inverted(at + tag::transaction);
  t.statement = get_inverted(at + tag::statement);
  t.operation = get_big_endian(at + tag::operation);
  std::array<std::int32_t, 2> position{};
  std::memcpy(position.data(), at + tag::position, sizeof position);
  t.page = position[0];
  t.position = position[1];
  return t;
}

std::int32_t fail(std::int32_t function, std::int32_t code, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, report_caller_only, &value, databank != 0 ? databank : csp_word(csp::no_databank));
  return code;
}

std::int32_t Cache::open(std::int32_t base_entry, std::int32_t base_check, std::int32_t key_length,
                         std::int32_t record_length, bool stamp, bool create) {
  base_ = base_entry;
  entry_ = 0;
  key_length_ = key_length;
  record_length_ = record_length;
  if (!create && cache_entry_of(base_entry) == 0) return cache_empty;
  // Lengths that dkitc0_c refuses get the fetch block's words alone: they size nothing.
  const std::int32_t record_words =
      cache_lengths_ok(key_length, record_length) ? (record_length + tag::bytes + 3) / 4 + 1 : 0;
  fetch_.assign(static_cast<std::size_t>(fetch_block::key + record_words));
  std::array<std::int32_t, ws::record::key> record{};
  record[ws::record::entry] = base_entry;
  record[ws::record::check] = base_check;
  record[ws::record::key_length] = key_length;
  record[ws::record::record_length] = record_length;
  std::int32_t* fetch = fetch_.data();
  dkitc0_c(fetch, record.data(), stamp ? 1 : 0);
  const std::int32_t r = fetch[fetch_block::mode];
  if (r == 0 || r == cache_empty) entry_ = fetch[fetch_block::entry];
  return r;
}

void Cache::search(const std::uint8_t* key, std::int32_t key_bytes, std::uint8_t fill) {
  std::uint8_t* a = area();
  std::memcpy(a, key, static_cast<std::size_t>(key_bytes));
  std::fill(a + key_bytes, a + key_length(), fill);
}

void Cache::search_tagged(const std::uint8_t* key, std::int32_t number, const std::int32_t* statement,
                          std::uint8_t fill) {
  search(key, key_length_, fill);
  std::uint8_t* t = area() + key_length_;
  put_inverted(t + tag::transaction, number);
  if (statement != nullptr) put_inverted(t + tag::statement, *statement);
}

std::int32_t Cache::forward(std::int32_t mode) {
  std::int32_t* fetch = fetch_.data();
  fetch[fetch_block::mode] = mode;
  dkfet1(fetch);
  return fetch[fetch_block::mode];
}

std::int32_t Cache::backward(std::int32_t mode) {
  std::int32_t* fetch = fetch_.data();
  fetch[fetch_block::mode] = mode;
  dkfep1(fetch);
  return fetch[fetch_block::mode];
}

std::int32_t Cache::compare_key(const std::uint8_t* key, std::int32_t bytes) const {
  return compare_keys(area(), key, bytes, key_description_words(kw(entry_ + table_entry::key_description)));
}

std::int32_t Cache::erase() {
  const std::array<std::int32_t, 2> handle{entry_, check()};
  std::int32_t* fetch = fetch_.data();
  dkdlt0(fetch, handle.data());
  // Another thread that met the same obsolete entry may have deleted it first: gone is done.
  if (fetch[fetch_block::mode] == change_no_record) fetch[fetch_block::mode] = 0;
  return fetch[fetch_block::mode];
}

std::int32_t Cache::erase_and_step() {
  if (caches_kept(databank())) return forward(fetch_mode::after);
  if (const std::int32_t e = erase(); e != 0) return e;
  return forward(fetch_mode::at_or_after);
}

}  // namespace tavik::kernel::txn::detail

namespace {

// The table id a cache is created under in its databank: one per base open-table entry,
// out of the range of the tables' own ids.
std::int32_t cache_table_id(std::int32_t base) { return -1 - base; }

// The stamp and the base entry's cache word are read without a hold while other threads
// may write them (under area::cache_semaphore): atomically, the write after the work it
// announces.
std::int32_t load(std::int32_t word) { return std::atomic_ref<std::int32_t>(kw(word)).load(std::memory_order_acquire); }
void store(std::int32_t word, std::int32_t v) {
  std::atomic_ref<std::int32_t>(kw(word)).store(v, std::memory_order_release);
}
std::int32_t stamp_word(std::int32_t cache) { return cache + table_entry::generated_base; }

// True when `e` names an open-table entry in use (a cache entry has no handle of its own
// for the caller to pass).
bool table_entry_in_use(std::int32_t e) {
  return e > 0 && e >= kw(area::first_table_entry) && e <= kw(area::last_table_entry) &&
         kw(e + table_entry::key) != 0;
}

// What the cache's stamp answers for an open with `stamp` (a writer's) or without, before
// anyone looks at the tree: 0 the stamp is current, cache_empty a reader's open found nothing
// in the tree that anybody needs (none, or only entries of transactions that ended before the
// last moment without any) and no writer has opened the cache since; nothing when only the
// tree can tell.
std::optional<std::int32_t> stamp_answer(std::int32_t cache, std::int32_t stamp) {
  const std::int32_t s = load(stamp_word(cache));
  if (s == load(area_txn::drop_stamp)) return 0;
  if (s == 0 && stamp == 0) return cache_empty;
  return std::nullopt;
}

// The root page id in the cache's directory record (0 for an empty tree), or an error.
std::int32_t root_of(std::int32_t cache) {
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = kw(cache + table_entry::databank);
  block[request::page_id] = kw(cache + table_entry::root_page);
  block[request::page_bytes] = databank_page_bytes;
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::read);
  if (buffer <= 0) return buffer < 0 ? buffer : block[request::code];
  const std::int32_t word = buffer + kw(cache + table_entry::directory_word) + static_cast<std::int32_t>(tdr::root_page / 4);
  const std::int32_t root = kw(word);
  dkput0_c(put_mode::read_release, buffer);
  return root;
}

// Frees the cache's whole tree at once: 0 or an error. The LOB runs that the cache of a
// LOB directory frees with it lie in the databank of its base table.
std::int32_t drop_tree(std::int32_t cache) {
  std::array<std::int32_t, drop_block::words> block{};
  block[drop_block::mode] = 0;
  const std::int32_t base = -1 - kw(cache + table_entry::key);  // cache_table_id undone
  if (table_entry_in_use(base)) {
    block[drop_block::databank_id] = kw(kw(base + table_entry::databank) + dbce::id);
  }
  block[drop_block::entry] = cache;
  block[drop_block::check] = kw(cache + table_entry::key);
  dkdrp1(block.data());
  return block[drop_block::mode];
}

void close_new(std::int32_t cache) {
  std::array<std::int32_t, close_block::words> block{};
  block[close_block::mode] = table_close_remove;
  block[close_block::entry] = cache;
  block[close_block::check] = kw(cache + table_entry::key);
  dkclt1(block.data());
}

// A copy of the base table's key description with the tag's key part as one more
// segment of bytes: the SQL pool index, 0 when the base has none, or -1 when the pool
// is exhausted.
std::int32_t extended_description(std::int32_t base) {
  const std::int32_t* d = key_description_words(kw(base + table_entry::key_description));
  if (d == nullptr || dbdyn2 == nullptr) return 0;
  const std::int32_t n = d[key_desc::segment_count];
  std::int32_t record = 0;
  if (dgspc2_c(dbdyn2, &record, key_desc::record_words(n + 1) * 4) == 0) return -1;
  std::int32_t* c = dbdyn2 + (record - 1);
  std::copy(d, d + key_desc::segment_word(n), c);
  c[key_desc::segment_count] = n + 1;
  std::int32_t* s = c + key_desc::segment_word(n);
  s[key_desc::kind] = key_desc::kind_bytes;
  s[key_desc::length] = tag::key_bytes;
  s[key_desc::collation_id] = 0;
  s[key_desc::collation_handle] = 0;
  c[key_desc::segment_word(n + 1)] = key_desc::end_mark;
  return record;
}

// create_cache: another thread created the cache first (*cache names it).
constexpr std::int32_t created_meanwhile = 1;

// Creates the cache of base table `base` (steps 2 to 4 of opening): cache_empty or
// created_meanwhile with *cache set, or an error.
std::int32_t create_cache(std::int32_t base, std::int32_t key_length, std::int32_t record_length, bool stamp,
                          std::int32_t& cache) {
  std::int32_t databank = kw(area::sqldb_entry);
  if (databank <= 0) databank = kw(area::transdb_entry);
  if (databank <= 0) return fail(fn::dkitc0, cache_databank_missing, 0);
  std::int32_t typed = base;
  while (typed > 0 && kw(typed + table_entry::type_digit) == 0) typed = kw(typed + table_entry::next_copy);
  if (typed <= 0) return fail(fn::dkitc0, err::invalid_table_id, kw(base + table_entry::key));

  MultiUserHold lock(area::cache_semaphore);
  if (const std::int32_t other = cache_entry_of(base); other != 0) {
    cache = other;
    return created_meanwhile;
  }
  const std::int32_t compression = kw(base + table_entry::compression);
  std::array<std::int32_t, create_block::words> block{};
  block[create_block::mode] = change_mode::plain;
  block[create_block::databank_id] = kw(databank + dbce::id);
  block[create_block::type_status] = kw(typed + table_entry::type_digit) * cache::type_factor + cache::status_dropped +
                                     (compression != 0 ? cache::compressed_flag : 0);
  block[create_block::table_id] = cache_table_id(base);
  block[create_block::key_length] = key_length + tag::key_bytes;
  block[create_block::record_length] = record_length + tag::bytes;
  block[create_block::compression] = compression;
  dkcrt0_c(block.data(), databank);
  if (block[create_block::mode] != 0) return block[create_block::mode];
  const std::int32_t created = block[create_block::entry];
  const std::int32_t description = extended_description(base);
  if (description < 0) {
    close_new(created);
    return fail(fn::dkitc0, err::sql_pool_exhausted, 0);
  }
  if (description > 0) kw(created + table_entry::key_description) = description;
  // A cache left behind by a stop without close starts empty like any other.
  if (const std::int32_t r = drop_tree(created); r != 0) {
    close_new(created);
    return r;
  }
  clear_keys(created);
  cache = created;
  store(stamp_word(created), stamp ? load(area_txn::drop_stamp) : 0);
  store(base + table_entry::replacement, created);
  MultiUserHold table_lock(area::table_hash_semaphore);
  dkhmr0_c(kw(area::table_hash), created);
  return cache_empty;
}

}  // namespace

bool tavik::kernel::txn::detail::known_empty(std::int32_t base) {
  const std::int32_t cache = cache_entry_of(base);
  if (cache == 0) return true;
  // A cache entry out of use is dkdpt0_c's to report.
  return table_entry_in_use(cache) && stamp_answer(cache, 0) == cache_empty;
}

TAVIK_API void dkitc0_c(std::int32_t* fetch, const std::int32_t* record, std::int32_t stamp) {
  const std::int32_t base = record[ws::record::entry];
  const std::int32_t check = record[ws::record::check];
  if (!valid_table_handle(base, check)) {
    fetch[fetch_block::mode] = fail(fn::dkitc0, err::invalid_table_id, check);
    return;
  }
  const std::int32_t key_length = record[ws::record::key_length];
  const std::int32_t record_length = record[ws::record::record_length];
  // Every cache routine builds keys and records from these lengths.
  if (!cache_lengths_ok(key_length, record_length)) {
    fetch[fetch_block::mode] = fail(fn::dkitc0, err::bad_parameter, key_length);
    return;
  }
  std::int32_t cache = cache_entry_of(base);
  std::int32_t r = cache != 0 ? created_meanwhile : create_cache(base, key_length, record_length, stamp != 0, cache);
  if (r == created_meanwhile) r = dkdpt0_c(cache, stamp, kw(cache + table_entry::databank));
  fetch[fetch_block::mode] = r;
  if (r != 0 && r != cache_empty) return;
  fetch[fetch_block::entry] = cache;
  fetch[fetch_block::check] = kw(cache + table_entry::key);
  fetch[fetch_block::key_length] = key_length + tag::key_bytes;
  fetch[fetch_block::record_bytes] = record_length + tag::bytes;
}

TAVIK_API std::int32_t dkdpt0_c(std::int32_t cache, std::int32_t stamp, std::int32_t databank) {
  if (!table_entry_in_use(cache)) return fail(fn::dkdpt0, err::invalid_table_id, cache);
  if (const auto answer = stamp_answer(cache, stamp)) return *answer;
  // One thread at a time looks at the tree and drops it, and the new stamp is written
  // only once the tree is dropped: a thread that finds the stamp current never writes
  // into a tree that is being dropped, and a tree is never dropped twice.
  MultiUserHold lock(area::cache_semaphore);
  if (const auto answer = stamp_answer(cache, stamp)) return *answer;
  const std::int32_t restamp = stamp != 0 ? load(area_txn::drop_stamp) : 0;
  const std::int32_t root = root_of(cache);
  if (root < 0) return root;
  if (root == 0 || caches_kept(databank)) {
    store(stamp_word(cache), restamp);
    return root == 0 ? cache_empty : 0;
  }
  // Written last before a moment without any active transaction: nobody needs an entry.
  if (const std::int32_t r = drop_tree(cache); r != 0) return r;
  clear_keys(cache);
  store(stamp_word(cache), restamp);
  return cache_empty;
}

TAVIK_API void dkdlt0(std::int32_t* fetch, const std::int32_t* handle) {
  const std::int32_t cache = handle[0];
  if (!valid_table_handle(cache, handle[1])) {
    fetch[fetch_block::mode] = fail(fn::dkdlt0, err::invalid_table_id, handle[1]);
    return;
  }
  if (caches_kept(kw(cache + table_entry::databank))) {
    fetch[fetch_block::mode] = 0;
    return;
  }
  const std::int32_t bytes = fetch[fetch_block::record_bytes];
  if (bytes <= 0 || bytes > max_record_bytes) {
    fetch[fetch_block::mode] = fail(fn::dkdlt0, err::bad_parameter, bytes);
    return;
  }
  std::vector<std::int32_t> block(static_cast<std::size_t>(change_block::record + (bytes + 3) / 4), 0);
  block[change_block::mode] = change_mode::plain;
  block[change_block::entry] = cache;
  block[change_block::check] = handle[1];
  block[change_block::record_length] = bytes;
  std::memcpy(block.data() + change_block::record, fetch + fetch_block::key, static_cast<std::size_t>(bytes));
  dkdel1(block.data());
  fetch[fetch_block::mode] = block[change_block::mode];
}

TAVIK_API void dkstf0_c(std::uint8_t* record, std::int32_t number, const std::int32_t* block) {
  Tag t;
  t.transaction = number;
  t.statement = block[cache_block::statement];
  t.operation = block[cache_block::mode];
  t.page = block[cache_block::position];
  t.position = block[cache_block::position + 1];
  write_tag(record + block[cache_block::key_length], t);
}

TAVIK_API void dkgtf0_c(const std::uint8_t* record, std::int32_t key_length, std::int32_t* out) {
  const Tag t = read_tag(record + key_length);
  out[tag_out::transaction] = t.transaction;
  out[tag_out::statement] = t.statement;
  out[tag_out::operation] = t.operation;
  out[tag_out::position] = t.page;
  out[tag_out::position + 1] = t.position;
}
