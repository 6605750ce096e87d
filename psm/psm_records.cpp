#include "psm/psm_records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "psm/ccb_layout.h"
#include "psm/spsym3.h"
#include "runtime/parse/grammar_adaptors.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "runtime/text/text_append.h"

namespace tavik::psm {

namespace {
constexpr std::int32_t records_line_bytes = 240;

void records_write_line(std::string_view text, const std::int32_t* number, std::int32_t severity = event_error) {
  std::array<std::uint8_t, records_line_bytes> line{};
  std::int32_t fill = 0;
  dgapc1_c(line.data(), &fill, records_line_bytes, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()));
  const std::array<std::int32_t, 2> pieces{fill, -1};
  dgevl1_c(0, severity, reinterpret_cast<const char*>(line.data()), number, pieces.data(), number != nullptr ? 2 : 1);
}
// The compile pool's block routine: SQL-pool blocks of allocation class 1.
void records_pool_blocks(std::int32_t* base, std::int32_t* index, std::int32_t bytes) { dgspa2_c(base, index, bytes); }
// The compile pool of this thread being closed, if any.
thread_local const MemPool* records_closing_pool = nullptr;

// Small records are carved from chunks of the compile pool, each behind a head of two words
// whose first holds its size in pairs of words: a heap element per record cost more than the
// work on most records. A record given back goes onto a free list by size, from which the next record of
// that size is taken. Sizes are counted in pairs of words, so that every record keeps the
// 8-byte alignment of the pool's own blocks. A pool that counts its records (a test's) keeps
// one heap element per record.
constexpr std::int32_t records_head_words = 2;
// Up to the compile control block, which every compile takes first, and the part record of
// an identifier, which every name of the routine takes and gives back.
constexpr std::int32_t records_arena_max_words = std::max(ccb::words, part::words);
constexpr std::int32_t records_first_chunk_words = 4096;
constexpr std::int32_t records_arena_chunks = 16;
// A chunk is cleared ahead of the records carved from it, this many words at a time: one
// clear of a stretch costs less than one per record.
constexpr std::int32_t records_clear_step = 512;
// Compiles nest (a called routine compiled from its text): one arena per open pool.
constexpr std::size_t records_arena_slots = 4;

struct RecordsArena {
  const MemPool* pool = nullptr;
  std::int32_t next = 0;  // first free word of the newest chunk
  std::int32_t end = 0;   // the word after it
  std::int32_t cleared = 0;  // the words from next up to this one are zero
  std::int32_t chunk_count = 0;
  std::array<std::int32_t, records_arena_chunks> chunk_first{};
  std::array<std::int32_t, records_arena_chunks> chunk_end{};
  std::array<std::int32_t, records_arena_max_words / 2 + 1> free_head{};  // by pairs of words
  // A bit for each size whose free list was given a record since the arena was opened.
  std::array<std::uint64_t, (records_arena_max_words / 2 + 1 + 63) / 64> free_sizes{};

  // Empties the arena for a new pool. Only the free lists that were given records hold
  // any, and a chunk's bounds are written before they are read: a compile gives few sizes
  // back, so clearing the heads it used costs less than clearing the arena whole.
  void open(const MemPool* owner) {
    for (std::size_t k = 0; k < free_sizes.size(); ++k) {
      for (std::uint64_t sizes = free_sizes[k]; sizes != 0; sizes &= sizes - 1)
        free_head[64 * k + static_cast<std::size_t>(std::countr_zero(sizes))] = 0;
      free_sizes[k] = 0;
    }
    pool = owner;
    next = end = cleared = chunk_count = 0;
  }
  void give_back(MemPool* records, std::int32_t r, std::size_t pairs) {
    wr(records, r, 0, free_head[pairs]);
    free_head[pairs] = r;
    free_sizes[pairs / 64] |= std::uint64_t{1} << (pairs % 64);
  }
};
thread_local std::array<RecordsArena, records_arena_slots> records_arenas;

// The arena found last: the pool of the innermost compile, asked for nearly every record.
thread_local RecordsArena* records_last_arena = nullptr;

RecordsArena* records_arena_of(const MemPool* pool) {
  if (records_last_arena != nullptr && records_last_arena->pool == pool) return records_last_arena;
  for (RecordsArena& a : records_arenas) {
    if (a.pool == pool) {
      records_last_arena = &a;
      return &a;
    }
  }
  return nullptr;
}

// A record of `pairs` pairs of words from the arena; 0 when the arena has no chunk room
// left for another chunk (the heap takes the record then). `zero` tells whether its words
// are zero: a record taken from a free list keeps what it held.
std::int32_t records_carve(MemPool* pool, RecordsArena& a, std::int32_t pairs, bool* zero) {
  if (const std::int32_t r = a.free_head[static_cast<std::size_t>(pairs)]; r != 0) {
    a.free_head[static_cast<std::size_t>(pairs)] = rd(pool, r, 0);
    *zero = false;
    return r;
  }
  const std::int32_t take = records_head_words + 2 * pairs;
  if (a.end - a.next < take) {
    if (a.chunk_count == records_arena_chunks) return 0;
    const std::int32_t words = records_first_chunk_words << a.chunk_count;
    const std::int32_t first = uncleared_word_record(pool->space_base, pool, 4 * words);
    a.chunk_first[static_cast<std::size_t>(a.chunk_count)] = first;
    a.chunk_end[static_cast<std::size_t>(a.chunk_count)] = first + words;
    ++a.chunk_count;
    a.next = first;
    a.end = first + words;
    a.cleared = first;
  }
  if (a.next + take > a.cleared) {
    const std::int32_t upto = std::min(a.end, std::max(a.next + take, a.cleared + records_clear_step));
    std::fill_n(address(pool, a.cleared, 0), upto - a.cleared, 0);
    a.cleared = upto;
  }
  const std::int32_t r = a.next + records_head_words;
  a.next += take;
  wr(pool, r - records_head_words, 0, pairs);
  *zero = true;
  return r;
}

bool records_in_arena(const RecordsArena& a, std::int32_t r) {
  for (std::int32_t k = 0; k < a.chunk_count; ++k) {
    if (r > a.chunk_first[static_cast<std::size_t>(k)] && r < a.chunk_end[static_cast<std::size_t>(k)])
      return true;
  }
  return false;
}

// The record from the arena when it serves the pool and the size, else 0; `zero` as
// records_carve answers it.
std::int32_t records_from_arena(MemPool* pool, std::int32_t bytes, bool* zero) {
  if (bytes > 4 * records_arena_max_words || pool->stats != nullptr) return 0;
  RecordsArena* a = records_arena_of(pool);
  return a != nullptr ? records_carve(pool, *a, (bytes + 7) / 8, zero) : 0;
}
}  // namespace

void set_pool_closing(const MemPool* pool, bool closing) {
  if (closing) {
    records_closing_pool = pool;
  } else if (records_closing_pool == pool) {
    records_closing_pool = nullptr;
  }
}

void open_compile_pool(MemPool& pool, std::int32_t min_words) {
  pool.routine.space = records_pool_blocks;
  pool.space_base = dbdyn2;
  pool.first_block = nullptr;
  pool.stats = nullptr;
  pool.min_extension = min_words;
  RecordsArena* a = records_arena_of(&pool);
  if (a == nullptr) a = records_arena_of(nullptr);
  if (a != nullptr) a->open(&pool);
}

void close_compile_pool(MemPool& pool) {
  // The slot is free again once it names no pool: the next open empties it.
  if (RecordsArena* a = records_arena_of(&pool); a != nullptr) a->pool = nullptr;
  MemDestroy(&pool);
}

namespace {

// A record of the innermost compile's arena taken without a call: from its free list, or
// carved where the chunk is cleared already; 0 leaves the record to records_new. `zero`
// as records_carve answers it.
std::int32_t records_take_quickly(MemPool* pool, std::int32_t bytes, bool* zero) {
  RecordsArena* const a = records_last_arena;
  if (a == nullptr || a->pool != pool || bytes < 1 || bytes > 4 * records_arena_max_words ||
      pool->stats != nullptr) {
    return 0;
  }
  const std::int32_t pairs = (bytes + 7) / 8;
  if (const std::int32_t r = a->free_head[static_cast<std::size_t>(pairs)]; r != 0) {
    a->free_head[static_cast<std::size_t>(pairs)] = rd(pool, r, 0);
    *zero = false;
    return r;
  }
  const std::int32_t take = records_head_words + 2 * pairs;
  if (a->next + take > a->cleared) return 0;  // the cleared words lie within the chunk
  const std::int32_t r = a->next + records_head_words;
  a->next += take;
  wr(pool, r - records_head_words, 0, pairs);
  *zero = true;
  return r;
}

// Every other record: a new chunk or a stretch of it to clear, another pool, a large record.
[[gnu::noinline]] std::int32_t records_new(MemPool* pool, std::int32_t bytes, bool cleared) {
  if (bytes < 1) return 0;
  bool zero = false;
  std::int32_t r = records_from_arena(pool, bytes, &zero);
  if (r != 0) {
    if (cleared && !zero) std::fill_n(address(pool, r, 0), 2 * rd(pool, r - records_head_words, 0), 0);
    return r;
  }
  if (!cleared) return uncleared_word_record(pool->space_base, pool, bytes);
  grmem3_c(pool->space_base, pool, &r, bytes);
  return r;
}

}  // namespace

std::int32_t new_record(MemPool* pool, std::int32_t bytes) {
  bool zero = false;
  const std::int32_t r = records_take_quickly(pool, bytes, &zero);
  if (r == 0) return records_new(pool, bytes, true);
  if (!zero) std::fill_n(address(pool, r, 0), 2 * rd(pool, r - records_head_words, 0), 0);
  return r;
}

std::int32_t new_uncleared_record(MemPool* pool, std::int32_t bytes) {
  bool zero = false;
  const std::int32_t r = records_take_quickly(pool, bytes, &zero);
  return r != 0 ? r : records_new(pool, bytes, false);
}

std::int32_t free_record(MemPool* pool, std::int32_t r) {
  if (r <= 0) return 0;
  if (pool == records_closing_pool) return rd(pool, r, 0);
  if (RecordsArena* a = pool->stats == nullptr ? records_arena_of(pool) : nullptr;
      a != nullptr && records_in_arena(*a, r)) {
    const std::int32_t next = rd(pool, r, 0);
    const auto pairs = static_cast<std::size_t>(rd(pool, r - records_head_words, 0));
    a->give_back(pool, r, pairs);
    return next;
  }
  grmem3_c(pool->space_base, pool, &r, 0);
  return r;
}

std::int32_t trimmed_length(const std::uint8_t* field, std::int32_t bytes) {
  // Names are short in fields of 128 bytes: the blank tail is passed over sixteen bytes at
  // a time, then eight; the blanks that end the last word holding another byte are counted
  // from that word's bits instead of byte by byte.
  constexpr std::uint64_t blanks = 0x2020202020202020;
  const auto word_before = [field](std::int32_t end) {
    std::uint64_t word = 0;
    std::memcpy(&word, field + end - 8, sizeof word);
    return word;
  };
  std::int32_t n = std::max(bytes, 0);
  while (n >= 16 && word_before(n) == blanks && word_before(n - 8) == blanks) n -= 16;
  for (; n >= 8; n -= 8) {
    if (const std::uint64_t word = word_before(n); word != blanks) {
      // The field's last byte is the word's most significant one on a little-endian host.
      const std::uint64_t other = word ^ blanks;
      const auto blank_bits = static_cast<std::uint32_t>(
          std::endian::native == std::endian::little ? std::countl_zero(other) : std::countr_zero(other));
      return n - static_cast<std::int32_t>(blank_bits / 8);
    }
  }
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

void internal_error(std::string_view text) { records_write_line(text, nullptr); }

void internal_error(std::string_view text, std::int32_t number) { records_write_line(text, &number); }

void trace_line(std::string_view text) { records_write_line(text, nullptr, event_trace); }

}  // namespace tavik::psm
