// The transaction cache routines' shared helpers: the tag codec, the cache of a base
// table opened for a walk, and the reporting of their errors. Not exported.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dktcas/transaction_layout.h"
#include "runtime/pool/small_buffer.h"

namespace tavik::kernel::txn::detail {

// --- Tags ---------------------------------------------------------------------------------

struct Tag {
  std::int32_t transaction = 0;
  std::int32_t statement = 0;
  std::int32_t operation = 0;
  std::int32_t page = 0;      // write-set position of the change
  std::int32_t position = 0;
};

inline void put_big_endian(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u >> 24);
  p[1] = static_cast<std::uint8_t>(u >> 16);
  p[2] = static_cast<std::uint8_t>(u >> 8);
  p[3] = static_cast<std::uint8_t>(u);
}
inline std::int32_t get_big_endian(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                                   static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]));
}
// The inverted big-endian form that makes newer numbers sort first.
inline void put_inverted(std::uint8_t* p, std::int32_t v) {
  put_big_endian(p, v);
  for (int i = 0; i < 4; ++i) p[i] ^= tag::inversion;
}
inline std::int32_t get_inverted(const std::uint8_t* p) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = p[i] ^ tag::inversion;
  return get_big_endian(b);
}

// Writes / reads the tag at `at` (the byte after the key).
void write_tag(std::uint8_t* at, const Tag& t);
Tag read_tag(const std::uint8_t* at);

// --- The cache of a base table ------------------------------------------------------------

// The base table's cache entry (the replacement word of its open-table entry), 0 none.
// Read without a hold: the thread that creates the cache sets it last.
inline std::int32_t cache_entry_of(std::int32_t base) {
  return std::atomic_ref<std::int32_t>(kw(base + table_entry::replacement)).load(std::memory_order_acquire);
}

// The base lengths every cache routine builds keys and records from (dkitc0_c refuses others).
inline bool cache_lengths_ok(std::int32_t key_length, std::int32_t record_length) {
  return key_length > 0 && key_length <= record_length && record_length <= max_record_bytes - tag::bytes;
}

// True when the cache of base table `base` (its handle checked) is empty for a reader by its
// stamp alone, as dkdpt0_c answers before it takes the cache semaphore: there is no cache, or
// a reader's open found nothing in it that anybody needs and no writer has opened it since.
// False says nothing.
bool known_empty(std::int32_t base);

// A cache opened for a walk: its handle, its shape and a fetch block over it whose key
// area holds the current cache record.
class Cache {
 public:
  // Opens the cache of base table (entry, check) for records of the base lengths:
  // 0 a cache with entries, cache_empty, or an error (opened() tells whether the
  // cache can be walked). With `create` a missing cache is created (dkitc0_c).
  std::int32_t open(std::int32_t base_entry, std::int32_t base_check, std::int32_t key_length,
                    std::int32_t record_length, bool stamp, bool create);
  bool opened() const { return entry_ != 0; }

  std::int32_t entry() const { return entry_; }
  std::int32_t check() const { return kw(entry_ + table_entry::key); }
  std::int32_t base_entry() const { return base_; }
  std::int32_t base_key_length() const { return key_length_; }
  std::int32_t base_record_length() const { return record_length_; }
  std::int32_t key_length() const { return key_length_ + tag::key_bytes; }
  std::int32_t record_length() const { return record_length_ + tag::bytes; }
  std::int32_t databank() const { return kw(entry_ + table_entry::databank); }

  // The fetch block and its key area (search key in, cache record out).
  std::int32_t* block() { return fetch_.data(); }
  std::uint8_t* area() { return reinterpret_cast<std::uint8_t*>(fetch_.data() + fetch_block::key); }
  const std::uint8_t* area() const { return reinterpret_cast<const std::uint8_t*>(fetch_.data() + fetch_block::key); }

  // Keeps the base key of the current record; tells whether the current record has it.
  void hold_key() { held_.copy(area(), static_cast<std::size_t>(key_length_)); }
  bool on_held_key() const { return compare_key(held_.data()) == 0; }
  const std::uint8_t* held_key() const { return held_.data(); }

  // Search key: the base key, then the tag's key part filled with `fill`.
  void search(const std::uint8_t* key, std::int32_t key_bytes, std::uint8_t fill);
  // Search key for a transaction (and statement), the rest filled with `fill`.
  void search_tagged(const std::uint8_t* key, std::int32_t number, const std::int32_t* statement, std::uint8_t fill);
  // Fetches forward (dkfet1) or backward (dkfep1) with `mode`: 0, fetch_not_found or an error.
  std::int32_t forward(std::int32_t mode);
  std::int32_t backward(std::int32_t mode);
  // The current record's tag.
  Tag tag() const { return read_tag(area() + key_length_); }
  // Compares the current record's base key with `key` under the table's key
  // description: -1, 0, 1; over the first `bytes` bytes (a prefix) when given.
  std::int32_t compare_key(const std::uint8_t* key, std::int32_t bytes) const;
  std::int32_t compare_key(const std::uint8_t* key) const { return compare_key(key, key_length_); }
  // Deletes the current record (dkdlt0): 0 (also when it was gone already) or an error.
  // The key area keeps the record.
  std::int32_t erase();
  // Deletes the current record and fetches the one after it: 0, fetch_not_found or an
  // error. A cache whose databank keeps caches deletes nothing; the walk steps past.
  std::int32_t erase_and_step();

 private:
  SmallBuffer<std::int32_t, fetch_block::key + 80> fetch_;
  SmallBuffer<std::uint8_t, 64> held_;
  std::int32_t base_ = 0;
  std::int32_t entry_ = 0;
  std::int32_t key_length_ = 0;
  std::int32_t record_length_ = 0;
};

// --- Key filter ----------------------------------------------------------------------------------

// Per cache, a set of bits of hashed base keys in process memory. A key is marked before
// its entry enters the cache's tree and the bits are cleared only together with the tree,
// so a key whose bits are not all set has no entry, and an exact-key read need not search
// the tree for it. Keys compared under a key description are never ruled out: a collation
// may call different bytes equal.
void mark_key(std::int32_t cache, const std::uint8_t* key, std::int32_t length);
bool may_hold_key(std::int32_t cache, const std::uint8_t* key, std::int32_t length);
// Forgets the marks of a cache whose tree was dropped (under area::cache_semaphore).
void clear_keys(std::int32_t cache);

// --- Counters ----------------------------------------------------------------------------------

// Adds to a kernel-area word; atomically where threads share the area. The old value.
inline std::int32_t add_counter(std::int32_t word, std::int32_t delta) {
  if (multi_user()) return std::atomic_ref<std::int32_t>(kw(word)).fetch_add(delta);
  const std::int32_t old = kw(word);
  kw(word) = old + delta;
  return old;
}

// --- Reporting ---------------------------------------------------------------------------------

// Hands `code` to the kernel error reporter under `function` for the caller only and returns it.
std::int32_t fail(std::int32_t function, std::int32_t code, std::int32_t value, std::int32_t databank = 0);

// The databank control entry of a table's open-table entry (0 when the entry is invalid).
inline std::int32_t databank_of(std::int32_t entry) { return entry > 0 ? kw(entry + table_entry::databank) : 0; }

// Table kind of LOB directory tables and the words of their cache records (the directory
// record's two trailing words).
namespace lob_cache {
inline constexpr std::int32_t key_bytes = 20;
inline constexpr std::int32_t runs_word = 14;    // dkuld1 adds its adjustment here
inline constexpr std::int32_t pending_word = 15;  // set by dkint1 for an insert, by dkuld1 and dkupt0
inline constexpr std::int32_t search_bytes = 32;  // LOB id and databank id, 4 zero bytes, the tag's key part
inline constexpr std::int32_t id_bytes = 12;
inline constexpr std::int32_t id_and_databank_bytes = 16;
}  // namespace lob_cache

}  // namespace tavik::kernel::txn::detail
