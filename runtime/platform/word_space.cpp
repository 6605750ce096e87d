// Word-space allocator and the space dispatcher (see word_space.h).
//
// Invariants: every free block is on the circular list whose permanent member is the
// start sentinel of the format area; no two free blocks touch; areas are chained in
// ascending index order from element 7 and touching areas are joined into one.
// Extension areas are never returned.
#include "runtime/platform/word_space.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runtime/platform/fatal.h"
#include "runtime/platform/free_blocks.h"
#include "runtime/platform/platform_memory.h"
#include "runtime/platform/spf.h"
#include "runtime/platform/word_space_layout.h"

namespace tavik {
namespace {

using namespace word_space;
using Blocks = FreeBlocks<block_overhead>;

constexpr std::int32_t least_request = 2;
constexpr std::int32_t whole_block_rest = 6;  // a smaller remainder is not split off
constexpr std::int32_t growth_floor = 1024;
constexpr std::int32_t least_space = format_first_block + least_request + 3;

bool format(std::int32_t* w, std::int32_t size) {
  // Too small for one record: left as it is rather than overrun.
  if (size < least_space) return false;
  const std::int32_t area = format_area;
  const std::int32_t sentinel = area + 2;
  w[at_upper] = size;
  w[at_lower] = format_lower;
  w[2] = w[3] = w[5] = w[at_last_extension] = 0;
  w[at_first_area] = area;
  w[area - 1] = 0;
  w[area] = size - format_lower;
  w[sentinel - 1] = 0;
  w[sentinel] = 0;
  w[sentinel + 1] = w[sentinel + 2] = sentinel;
  w[at_rover] = sentinel;
  w[format_first_block - 1] = sentinel;
  w[size - 2] = format_first_block;
  w[size - 1] = 0;
  Blocks::coalesce(w, format_first_block, size - format_first_block - 3, w[at_rover]);
  return true;
}

// Joins area e with the next area e2 of the chain, which starts right after it: e's end
// sentinel becomes a block in use reaching to e2's first block and is freed.
void join(std::int32_t* w, std::int32_t e, std::int32_t e2) {
  w[e - 1] = w[e2 - 1];
  w[e] += w[e2];
  const std::int32_t h = e2 - 2;
  w[h] = -4;
  Blocks::coalesce(w, h, 4, w[at_rover]);
}

// Inserts the new area e after the last area with a smaller index, then joins it with
// its neighbours when they touch.
void chain(std::int32_t* w, std::int32_t e) {
  std::int32_t link = at_first_area;
  std::int32_t next = w[link];
  while (next != 0 && next < e) {
    link = next - 1;
    next = w[link];
  }
  w[e - 1] = next;
  w[link] = e;
  if (next != 0 && e + w[e] == next) join(w, e, next);
  if (link != at_first_area) {
    const std::int32_t prev = link + 1;
    if (prev + w[prev] == e) join(w, prev, e);
  }
}

std::int32_t request_area(std::int32_t* w, std::int64_t words, std::int32_t& area) {
  std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(words, std::numeric_limits<std::int32_t>::max()));
  w[at_last_extension] = count;
  mdrral(w, &area, &count);
  return count;
}

bool extend(std::int32_t* w, std::int32_t want) {
  std::int64_t x = std::max<std::int64_t>(want + std::int64_t{growth_floor}, w[at_last_extension]);
  std::int32_t e = 0;
  std::int32_t size = request_area(w, x + x / 5, e);
  // The smaller retry still holds the request: its body, sentinels, links and tags.
  if (size == 0) size = request_area(w, std::int64_t{want} + extension_overhead, e);
  if (size == 0) return false;
  w[e] = size;
  w[e + 1] = 0;  // start sentinel: back tag and size
  w[e + 2] = 0;
  w[e + 3] = e + 2;
  w[e + size - 3] = e + extension_first_block;
  w[e + size - 2] = 0;
  Blocks::coalesce(w, e + extension_first_block, size - extension_overhead, w[at_rover]);
  if (e < 0 && e < w[at_lower]) w[at_lower] = e;
  if (e >= 0 && e + size - 1 > w[at_upper]) w[at_upper] = e + size - 1;
  chain(w, e);
  return true;
}

std::int32_t allocate(std::int32_t* w, std::int32_t n) {
  const std::int32_t want = std::max((n - 1) / 4 + 1, least_request);
  for (;;) {
    if (const std::int32_t h = Blocks::search(w, w[at_rover], want); h != 0) {
      const auto taken = Blocks::take(w, h, want, whole_block_rest, w[at_rover]);
      std::memset(w + taken.block + 1, 0, static_cast<std::size_t>(taken.words) * sizeof(std::int32_t));
      return taken.block + block_overhead;
    }
    if (!extend(w, want)) return 0;
  }
}

// A free that would damage the space ends the process. The event log lies above this
// layer, so the internal error goes to standard error before the fatal stop.
[[noreturn, gnu::cold]] void refuse_free(const char* what, std::int32_t r) {
  char line[100];
  spfn(line, "Internal error: word space free of an index %s: %d\n", what, r);
  std::fputs(line, stderr);
  mdrtcp_c(4);
}

// Frees record r and returns its first word; checked before anything is read from the
// record or written.
std::int32_t free_record(std::int32_t* w, std::int32_t r) {
  const std::int32_t last = w[at_upper] - 1;
  const std::int32_t h = Blocks::block_of(r, w[at_lower] - 1, last);
  if (h == 0) [[unlikely]] {
    refuse_free("outside the space", r);
  }
  if (!Blocks::in_use(w, h, last)) [[unlikely]] {
    refuse_free("not in use", r);
  }
  const std::int32_t first_word = w[r - 1];
  Blocks::coalesce(w, h, -w[h], w[at_rover]);
  return first_word;
}

struct SpaceSlot {
  std::atomic<std::int32_t*> base{nullptr};
  std::atomic<SpaceRoutine> routine{nullptr};
};
SpaceSlot space_slots[2];

}  // namespace
}  // namespace tavik

TAVIK_API std::int32_t lrspc2_c(std::int32_t* base, std::int32_t* record, std::int32_t n) {
  using namespace tavik;
  if (n < 0) {
    if (!format(base, *record)) *record = memory_refused;
  } else if (n > 0) {
    *record = allocate(base, n);
  } else if (*record != 0) {
    *record = free_record(base, *record);
  }
  return *record;
}

TAVIK_API std::int32_t lrspc2(std::int32_t* base, std::int32_t* record, const std::int32_t* n) {
  return lrspc2_c(base, record, *n);
}

TAVIK_API std::int32_t lrspc9_c(std::int32_t* base, std::int32_t* record, std::int32_t n) {
  for (const auto& slot : tavik::space_slots) {
    if (base != nullptr && slot.base.load(std::memory_order_acquire) == base) {
      return slot.routine.load(std::memory_order_relaxed)(base, record, n);
    }
  }
  return lrspc2_c(base, record, n);
}

TAVIK_API void lrsetspacefunc0(std::int32_t* base, SpaceRoutine routine) {
  auto& slot = tavik::space_slots[tavik::space_slots[0].base.load() == nullptr ? 0 : 1];
  slot.routine.store(routine, std::memory_order_relaxed);
  slot.base.store(base, std::memory_order_release);
}
