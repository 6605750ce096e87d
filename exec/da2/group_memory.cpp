// The groups of a grouped query kept in memory (see the header).
#include "exec/da2/group_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "exec/da2/row_access_layer.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/fingerprint.h"

namespace tavik::exec::group_memory {
namespace {

namespace gb = group_buffer;

std::int32_t heads_of(std::int32_t room) {
  return static_cast<std::int32_t>(std::bit_ceil(static_cast<std::uint32_t>(room)));
}

// The words of an entry and the first entry's word in the buffer.
std::int32_t entry_size(const std::int32_t* buffer) {
  return gb::entry_words(buffer[gb::memory_record_length]);
}
std::int32_t first_entry(const std::int32_t* buffer) {
  return buffer[gb::memory_base] + heads_of(buffer[gb::memory_room]);
}

std::int32_t* entry_at(std::int32_t* buffer, std::int32_t entry) {
  return buffer + first_entry(buffer) + (entry - 1) * entry_size(buffer);
}
const std::int32_t* entry_at(const std::int32_t* buffer, std::int32_t entry) {
  return buffer + first_entry(buffer) + (entry - 1) * entry_size(buffer);
}
std::uint8_t* entry_record(std::int32_t* entry) {
  return reinterpret_cast<std::uint8_t*>(entry + gb::entry_record);
}
const std::uint8_t* entry_record(const std::int32_t* entry) {
  return reinterpret_cast<const std::uint8_t*>(entry + gb::entry_record);
}

// The chain a key's bytes hash to: a hint, the entry's own key bytes are compared.
std::int32_t key_hash(const std::uint8_t* key, std::int32_t n) {
  Fingerprint f;
  f.absorb({key, static_cast<std::size_t>(n)});
  return static_cast<std::int32_t>(f.finish() & 0x7FFFFFFF);
}

// The groups a buffer may keep at most with records of `record_length` bytes.
std::int32_t room_limit(std::int32_t record_length) {
  return std::min(gb::memory_group_limit, gb::memory_byte_limit / (4 * gb::entry_words(record_length)));
}

// The buffer in `slot` with room for twice its groups (the first room at first) and one
// spare entry: false when the limits or the pool refuse it. The new record keeps the
// buffer's words, its groups chained again by their hashes.
bool grow(std::int32_t& slot) {
  const std::int32_t* old = pool_record(slot);
  const std::int32_t old_room = old[gb::memory_room];
  const std::int32_t limit = room_limit(old[gb::memory_record_length]);
  if (old_room >= limit) return false;
  const std::int32_t room =
      old_room == 0 ? std::min(gb::memory_first_room, limit) : std::min(2 * old_room, limit);
  const std::int32_t base = old[gb::memory_base];
  const std::int32_t heads = heads_of(room);
  const std::int32_t size = entry_size(old);
  std::int32_t fresh = 0;
  if (dgspa2_c(dbdyn2, &fresh, 4 * (base + heads + (room + 1) * size)) == 0) return false;
  std::int32_t* b = pool_record(fresh);
  old = pool_record(slot);
  std::memcpy(b, old, 4 * static_cast<std::size_t>(base));
  b[gb::memory_room] = room;
  const std::int32_t groups = old[gb::memory_groups];
  if (groups > 0) {
    std::memcpy(entry_at(b, 1), entry_at(old, 1),
                4 * static_cast<std::size_t>(groups) * static_cast<std::size_t>(size));
  }
  std::int32_t* head = b + base;
  std::fill(head, head + heads, 0);
  for (std::int32_t e = 1; e <= groups; ++e) {
    std::int32_t* entry = entry_at(b, e);
    std::int32_t& first = head[entry[gb::entry_hash] & (heads - 1)];
    entry[gb::entry_next] = first;
    first = e;
  }
  pool_free(slot);
  slot = fresh;
  return true;
}

// The buffer in `slot` back to the words AGB made it with, without groups (a grown buffer is
// kept when the pool has no record for the smaller one: its chains are emptied, or a key
// would find an entry of the groups before).
void shrink(std::int32_t& slot) {
  std::int32_t* b = pool_record(slot);
  b[gb::memory_groups] = 0;
  b[gb::memory_current] = 0;
  if (b[gb::memory_room] == 0) return;
  const std::int32_t base = b[gb::memory_base];
  std::int32_t fresh = 0;
  if (dgspa2_c(dbdyn2, &fresh, 4 * base) == 0) {
    std::fill_n(b + base, heads_of(b[gb::memory_room]), 0);
    return;
  }
  std::int32_t* small = pool_record(fresh);
  std::memcpy(small, pool_record(slot), 4 * static_cast<std::size_t>(base));
  small[gb::memory_room] = 0;
  pool_free(slot);
  slot = fresh;
}

}  // namespace

void start(std::int32_t& slot) {
  shrink(slot);
  std::int32_t* b = pool_record(slot);
  b[gb::memory_state] = gb::memory_unchosen;
}

void choose(std::int32_t* buffer, std::int32_t* tda, std::int64_t data_bytes) {
  const std::int32_t n = tda[tda::key_length];
  const std::int32_t record_length = tda[tda::record_length];
  const std::int64_t record_at = 4 * std::int64_t{buffer[gb::tda] - 1 + tda::key_area};
  const bool keep = buffer[gb::mode] == gb::write_insert && data_bytes >= 0 && n >= 0 && record_length >= n &&
                    record_length <= kernel::max_record_bytes && record_at + record_length <= data_bytes &&
                    room_limit(record_length) > 0 && kernel::keys_equal_as_bytes(tda + tda::status, n);
  buffer[gb::memory_state] = keep ? gb::memory_kept : gb::memory_off;
  buffer[gb::memory_groups] = 0;
  buffer[gb::memory_current] = 0;
  buffer[gb::memory_key_length] = n;
  buffer[gb::memory_record_length] = record_length;
}

bool kept(const std::int32_t* buffer) {
  return buffer[gb::memory_state] == gb::memory_kept || buffer[gb::memory_state] == gb::memory_full;
}

namespace {

// The group whose key is the record's first bytes: its 1-based entry, 0 when none is kept.
std::int32_t find(const std::int32_t* buffer, const std::uint8_t* record) {
  if (buffer[gb::memory_groups] == 0) return 0;
  const std::int32_t n = buffer[gb::memory_key_length];
  const std::int32_t hash = key_hash(record, n);
  const std::int32_t* head = buffer + buffer[gb::memory_base];
  for (std::int32_t e = head[hash & (heads_of(buffer[gb::memory_room]) - 1)]; e != 0;) {
    const std::int32_t* entry = entry_at(buffer, e);
    if (entry[gb::entry_hash] == hash &&
        std::memcmp(entry_record(entry), record, static_cast<std::size_t>(n)) == 0) {
      return e;
    }
    e = entry[gb::entry_next];
  }
  return 0;
}

// The record of entry `entry` from the TDA's record, and back (the key stays where it is).
void store(std::int32_t* buffer, std::int32_t entry, const std::uint8_t* record) {
  const std::int32_t n = buffer[gb::memory_key_length];
  std::memcpy(entry_record(entry_at(buffer, entry)) + n, record + n,
              static_cast<std::size_t>(buffer[gb::memory_record_length] - n));
}

void load(const std::int32_t* buffer, std::int32_t entry, std::uint8_t* record) {
  const std::int32_t n = buffer[gb::memory_key_length];
  std::memcpy(record + n, entry_record(entry_at(buffer, entry)) + n,
              static_cast<std::size_t>(buffer[gb::memory_record_length] - n));
}

}  // namespace

std::int32_t change(std::int32_t* buffer, std::int32_t finished, std::uint8_t* record) {
  if (finished != 0) store(buffer, finished, record);
  const std::int32_t entry = find(buffer, record);
  if (entry != 0) load(buffer, entry, record);
  return entry;
}

bool add(std::int32_t& slot, const std::uint8_t* record) {
  std::int32_t* b = pool_record(slot);
  b[gb::memory_current] = 0;
  if (b[gb::memory_groups] == b[gb::memory_room]) {
    // A refusal is not asked again this run: each refused record logs a memory error.
    if (b[gb::memory_state] == gb::memory_full) return false;
    if (!grow(slot)) {
      b[gb::memory_state] = gb::memory_full;
      return false;
    }
    b = pool_record(slot);
  }
  const std::int32_t e = ++b[gb::memory_groups];
  std::int32_t* entry = entry_at(b, e);
  const std::int32_t hash = key_hash(record, b[gb::memory_key_length]);
  std::int32_t& first = b[b[gb::memory_base] + (hash & (heads_of(b[gb::memory_room]) - 1))];
  entry[gb::entry_next] = first;
  entry[gb::entry_hash] = hash;
  first = e;
  std::memcpy(entry_record(entry), record, static_cast<std::size_t>(b[gb::memory_record_length]));
  b[gb::memory_current] = e;
  return true;
}

std::int32_t write_group(const std::int32_t* buffer, std::int32_t* tda, std::int32_t* session,
                         std::intptr_t thread) {
  const RowAccessLayer& du = row_access_layer();
  switch (buffer[gb::mode]) {
    case gb::write_insert:
      du.duins1_c(tda, session, thread);
      break;
    case gb::write_load:
      du.duloa1(tda, session);
      break;
    case gb::write_update:
      du.duupd1_c(tda, session, thread);
      break;
    default:
      tda[tda::status] = 1;
      break;
  }
  return tda[tda::status];
}

std::int32_t hand_over(std::int32_t& slot, std::int32_t* tda, std::int32_t* session, std::intptr_t thread) {
  std::int32_t* b = pool_record(slot);
  auto* record = reinterpret_cast<std::uint8_t*>(tda + tda::key_area);
  if (!kept(b) || b[gb::memory_current] == 0) {
    if (const std::int32_t s = write_group(b, tda, session, thread); s != 0 || !kept(b)) return s;
  } else {
    store(b, b[gb::memory_current], record);
  }
  const std::int32_t groups = b[gb::memory_groups];
  if (groups == 0) return 0;
  // The record waits in the spare entry behind the groups: the hand-over takes no memory.
  const auto length = static_cast<std::size_t>(b[gb::memory_record_length]);
  std::uint8_t* current = entry_record(entry_at(b, b[gb::memory_room] + 1));
  std::memcpy(current, record, length);
  const RowAccessLayer& du = row_access_layer();
  for (std::int32_t e = 1; e <= groups; ++e) {
    std::memcpy(record, entry_record(entry_at(b, e)), length);
    du.duins1_c(tda, session, thread);
    if (const std::int32_t s = tda[tda::status]; s != 0) return s;
  }
  std::memcpy(record, current, length);
  shrink(slot);
  return 0;
}

}  // namespace tavik::exec::group_memory
