// Memory pool: blocks from the owner's allocation routine, a boundary-tag heap inside
// them, next-fit search from a rover, exits through the owner's recovery point.
//
// Heap layout (units of 8 bytes, indexes counted from the first block's aligned start):
// an element at b has word b = size of the element before it (positive free, negative in
// use, 0 none) and word b+1 = its own size, tags included; data starts at b+2; a free
// element links the next and previous free element at b+2 and b+3 (one circular list).
// The first block starts with the chain word (byte distance from the first block's heap
// start to the next block, 0 at the end), a sentinel element at 1..5 whose word 5 holds
// the rover, and the sentinel's tag copy at 6. Every block ends in an end marker (tag,
// size 0). Later blocks: chain word, then a 0 tag and one element.
#include "runtime/parse/memory_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using Word = std::int64_t;
constexpr Word word_bytes = 8;
constexpr Word min_element = 4;
constexpr Word sentinel = 1;
constexpr Word rover_word = 5;
constexpr Word first_block_overhead = 10;  // chain, sentinel, tags, end marker
constexpr Word later_block_overhead = 5;   // chain, tags, end marker
constexpr Word min_block_words = 512;      // 4 KB

[[noreturn]] void trap(tavik::MemPool* pool, int code) { std::longjmp(pool->recovery, code); }

std::uintptr_t align8(std::uintptr_t a) { return (a + 7) & ~std::uintptr_t{7}; }

// Word access relative to the first block's heap start.
struct Heap {
  std::uintptr_t base;
  explicit Heap(const tavik::MemPool* pool)
      : base(align8(reinterpret_cast<std::uintptr_t>(pool->first_block))) {}
  Word& operator[](Word i) const {
    return *reinterpret_cast<Word*>(base + static_cast<std::uintptr_t>(i) * word_bytes);
  }
  Word index_of(std::uintptr_t address) const {
    return static_cast<Word>(address - base) / word_bytes;
  }
  void* address(Word i) const {
    return reinterpret_cast<void*>(base + static_cast<std::uintptr_t>(i) * word_bytes);
  }
};

void unlink(const Heap& w, Word e) {
  const Word next = w[e + 2];
  const Word prev = w[e + 3];
  w[prev + 2] = next;
  w[next + 3] = prev;
}

void link_after(const Heap& w, Word after, Word e) {
  const Word next = w[after + 2];
  w[e + 2] = next;
  w[e + 3] = after;
  w[after + 2] = e;
  w[next + 3] = e;
}

void count_alloc(tavik::MemPool* pool, Word element_words) {
  if (pool->stats == nullptr) return;
  std::int32_t* s = pool->stats;
  s[0] += 1;
  s[1] += static_cast<std::int32_t>(element_words * word_bytes);
  s[2] += 1;
  s[3] = std::max(s[3], s[1]);
}

}  // namespace

void* BlockAlloc(tavik::MemPool* pool, std::int32_t bytes) {
  if (pool == nullptr) return nullptr;
  if (bytes <= 0) trap(pool, tavik::mem_trap_exhausted);
  if (pool->space_base != nullptr) {
    std::int32_t index = 0;
    pool->routine.space(pool->space_base, &index, bytes);
    if (index == 0) trap(pool, tavik::mem_trap_exhausted);
    return pool->space_base + (index - 1);
  }
  void* block = pool->routine.heap(nullptr, bytes);
  if (block == nullptr) trap(pool, tavik::mem_trap_exhausted);
  return block;
}

void BlockFree(tavik::MemPool* pool, void* block) {
  if (pool == nullptr || block == nullptr) return;
  if (pool->space_base != nullptr) {
    auto index = static_cast<std::int32_t>(static_cast<std::int32_t*>(block) - pool->space_base + 1);
    pool->routine.space(pool->space_base, &index, 0);
  } else {
    pool->routine.heap(block, 0);
  }
}

void SpaceExtend(tavik::MemPool* pool, std::int32_t words) {
  const bool first = pool->first_block == nullptr;
  Word block_words = Word{words} + (first ? first_block_overhead : later_block_overhead);
  block_words = std::max({block_words, (Word{pool->min_extension} + 1) / 2, min_block_words});
  // A word space may hand out blocks aligned to 4 bytes only: ask for room to align.
  const Word slack = pool->space_base != nullptr ? 4 : 0;
  const Word bytes = block_words * word_bytes + slack;
  if (bytes > INT32_MAX) trap(pool, tavik::mem_trap_exhausted);
  void* raw = BlockAlloc(pool, static_cast<std::int32_t>(bytes));

  Word element = 0;
  Word element_words = 0;
  if (first) {
    pool->first_block = raw;
    const Heap w(pool);
    w[0] = 0;
    w[sentinel] = 0;
    w[sentinel + 1] = -5;
    w[sentinel + 2] = sentinel;
    w[sentinel + 3] = sentinel;
    w[rover_word] = sentinel;
    w[6] = -5;
    if (pool->stats != nullptr) std::fill_n(pool->stats, 4, 0);
    element = 6;
    element_words = block_words - 8;
  } else {
    const Heap w(pool);
    const auto raw_address = reinterpret_cast<std::uintptr_t>(raw);
    const Word start = w.index_of(align8(raw_address));
    w[start] = w[0];
    w[0] = static_cast<Word>(raw_address - w.base);
    w[start + 1] = 0;
    element = start + 1;
    element_words = block_words - 3;
  }
  const Heap w(pool);
  w[element + 1] = -element_words;
  w[element + element_words] = -element_words;  // end marker: tag, then size 0
  w[element + element_words + 1] = 0;
  SpaceFree(pool, w.address(element + 2));
}

void* SpaceAlloc(tavik::MemPool* pool, std::int32_t words) {
  if (pool->first_block == nullptr) SpaceExtend(pool, words);
  const Word need = std::max(Word{words} + 2, min_element);
  Word e = 0;
  for (;;) {
    const Heap w(pool);
    const Word rover = w[rover_word];
    e = w[rover + 2];
    bool found = false;
    for (;;) {
      if (w[e + 1] >= need) {
        found = true;
        break;
      }
      if (e == rover) break;
      e = w[e + 2];
    }
    if (found) break;
    SpaceExtend(pool, words);
  }
  const Heap w(pool);
  w[rover_word] = w[e + 2];
  const Word size = w[e + 1];
  if (size - need >= min_element) {
    const Word rest = size - need;
    w[e + 1] = rest;
    const Word carved = e + rest;
    w[carved] = rest;
    w[carved + 1] = -need;
    w[carved + need] = -need;
    return w.address(carved + 2);
  }
  unlink(w, e);
  w[e + 1] = -size;
  w[e + size] = -size;
  return w.address(e + 2);
}

void SpaceFree(tavik::MemPool* pool, void* data) {
  const Heap w(pool);
  Word b = w.index_of(reinterpret_cast<std::uintptr_t>(data)) - 2;
  const Word tagged = w[b + 1];
  // An element in use has a negative size of at least the minimum and the same value in
  // the following element's first tag; anything else (a double free, an overrun, a
  // stray address) is damage.
  if (tagged > -min_element || w[b - tagged] != tagged) trap(pool, tavik::mem_trap_corrupt);
  Word size = -tagged;
  const Word following = b + size;
  const bool preceding_free = w[b] > 0;
  if (w[following + 1] > 0) {
    w[rover_word] = w[following + 2];
    size += w[following + 1];
    if (preceding_free) {
      unlink(w, following);
    } else {
      const Word next = w[following + 2];
      const Word prev = w[following + 3];
      w[b + 2] = next;
      w[b + 3] = prev;
      w[prev + 2] = b;
      w[next + 3] = b;
    }
  } else if (!preceding_free) {
    link_after(w, w[rover_word], b);
  }
  if (preceding_free) {
    const Word before = w[b];
    b -= before;
    size += before;
  }
  w[b + 1] = size;
  w[b + size] = size;
}

void tavik::reserve_first_block(tavik::MemPool* pool, std::span<const std::int32_t> bytes) {
  if (pool->first_block != nullptr) return;
  // The element of each allocation (its data and two tags), and what one extension adds.
  Word words = (Word{pool->min_extension} + 1) / 2;
  for (const std::int32_t n : bytes) {
    if (n > 0) words += (Word{n} - 1) / word_bytes + 1 + 2;
  }
  if ((words + first_block_overhead) * word_bytes + 4 > INT32_MAX) return;
  SpaceExtend(pool, static_cast<std::int32_t>(words));
}

void* MemAlloc(tavik::MemPool* pool, void* old_block, std::int32_t bytes) {
  if (bytes < 1) return nullptr;
  const std::int32_t words = (bytes - 1) / static_cast<std::int32_t>(word_bytes) + 1;
  void* block = SpaceAlloc(pool, words);
  const Heap w(pool);
  count_alloc(pool, -w[w.index_of(reinterpret_cast<std::uintptr_t>(block)) - 1]);
  if (old_block != nullptr) {
    const Word old_size = -w[w.index_of(reinterpret_cast<std::uintptr_t>(old_block)) - 1];
    const Word old_bytes = old_size * word_bytes - 2 * word_bytes;
    std::memcpy(block, old_block, static_cast<std::size_t>(std::min<Word>(bytes, old_bytes)));
    MemFree(pool, old_block);
  }
  return block;
}

void MemFree(tavik::MemPool* pool, void* block) {
  if (block == nullptr || pool->first_block == nullptr) return;
  if (pool->stats != nullptr) {
    const Heap w(pool);
    const Word size = -w[w.index_of(reinterpret_cast<std::uintptr_t>(block)) - 1];
    pool->stats[0] -= 1;
    pool->stats[1] -= static_cast<std::int32_t>(size * word_bytes);
  }
  SpaceFree(pool, block);
}

void MemDestroy(tavik::MemPool* pool) {
  if (pool->first_block == nullptr) return;
  const Heap w(pool);
  Word distance = w[0];
  while (distance != 0) {
    const std::uintptr_t raw = w.base + static_cast<std::uintptr_t>(distance);
    distance = *reinterpret_cast<const Word*>(align8(raw));
    BlockFree(pool, reinterpret_cast<void*>(raw));
  }
  BlockFree(pool, pool->first_block);
  pool->first_block = nullptr;
}

void* allocator(void* pointer, std::int32_t bytes) {
  if (pointer == nullptr) return std::malloc(static_cast<std::size_t>(bytes));
  if (bytes <= 0) {
    std::free(pointer);
    return nullptr;
  }
  return std::realloc(pointer, static_cast<std::size_t>(bytes));
}

std::int32_t SetAlloc() { return 0; }
