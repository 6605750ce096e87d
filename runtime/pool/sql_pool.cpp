// SQL pool: format, allocation, freeing and growth (see sql_pool.h).
//
// Invariants per class: every free block is on the circular list whose permanent member
// is the start sentinel of the class's area inside the pool; no two free blocks touch;
// the class's first area stays first in its chain, the others follow in ascending index
// order (joining classes) or right after it (the separate-areas class, whose areas each
// hold one record and carry a back link). Semaphore order: class, then pool.
#include "runtime/pool/sql_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string_view>

#include "runtime/platform/fatal.h"
#include "runtime/platform/free_blocks.h"
#include "runtime/platform/os_error_text.h"
#include "runtime/platform/platform_memory.h"
#include "runtime/pool/sql_pool_layout.h"
#include "runtime/text/event_log.h"

std::int32_t* dbdyn2 = nullptr;

namespace tavik {
namespace {

using namespace sql_pool;
using Blocks = FreeBlocks<block_overhead>;

void set_block(std::int32_t* p, std::int32_t h, std::int32_t back, std::int32_t size, std::int32_t c) {
  p[h - 1] = back;
  p[h] = size;
  p[h + 1] = c;
  p[h + 2] = 0;
}

// Frees block h of body size s into the list of the class at descriptor d.
void release(std::int32_t* p, std::int32_t d, std::int32_t h, std::int32_t s) {
  const std::int32_t start = Blocks::coalesce(p, h, s, p[d + d_rover]);
  p[start + 2] = 0;
}

// An area inside the pool: start sentinel (the list's permanent member), one body
// block, end sentinel.
void lay_pool_area(std::int32_t* p, std::int32_t d, std::int32_t e, std::int32_t size) {
  const std::int32_t c = p[d + d_class];
  const std::int32_t anchor = e + start_sentinel;
  const std::int32_t body = e + pool_first_block;
  const std::int32_t end = e + size - end_sentinel_back;
  p[e - 1] = 0;
  p[e] = size;
  p[e + 1] = p[e + 2] = 0;
  set_block(p, anchor, 0, 0, c);
  p[anchor + 3] = p[anchor + 4] = anchor;
  p[d + d_rover] = anchor;
  set_block(p, body, anchor, -(size - pool_area_overhead), c);
  set_block(p, end, body, 0, c);
  release(p, d, body, size - pool_area_overhead);
}

// Once per process: kept out of the allocation path (as are the other rare paths below,
// so that the common path needs few registers and nothing spilled around its ENQ/DEQ).
// Pools formatted in this process (sql_pool_stamp).
std::atomic<std::uint32_t> formats{0};

[[gnu::cold]] bool format(std::int32_t* p, std::int32_t size) {
  formats.fetch_add(1, std::memory_order_relaxed);
  std::int32_t separate_info = 3;
  mdrmeminfo(&separate_info);
  const bool separate = separate_info == 1;
  // Area sizes: a share of the span rounded down to 4 words plus 4; with separate
  // areas class 2 takes all up to the last 22 words, which hold class 3's area.
  const std::int64_t span = std::int64_t{size} - header_words;
  auto share = [span](std::int32_t percent) { return static_cast<std::int32_t>(percent * span / 100 / 4 * 4 + 4); };
  std::array<std::int32_t, class_count> sizes{};
  sizes[0] = share(separate ? 40 : polper[0]);
  sizes[1] = separate ? size - (first_area + sizes[0]) - 21 : share(polper[1]);
  sizes[2] = size - (first_area + sizes[0] + sizes[1]) + 1;
  // Too small for a record in every class: left as it is rather than overrun.
  if (span < 0 || std::ranges::any_of(sizes, [](std::int32_t a) { return a < pool_area_overhead + 4; }))
    return false;

  const std::int32_t budget = p[at_upper];
  std::fill(p, p + header_words, 0);
  p[at_upper] = size;
  p[at_lower] = first_area;
  p[at_class_count] = class_count;
  p[at_first_descriptor] = first_descriptor;
  p[at_descriptor_step] = descriptor_step;
  p[at_budget] = budget;
  p[at_total] = size;
  p[at_semaphore] = 1;
  std::int32_t e = first_area;
  for (std::int32_t c = 1; c <= class_count; ++c) {
    const std::int32_t d = descriptor(c);
    p[d + d_class] = c;
    p[d + d_limit] = pollim[c - 1];
    p[d + d_first_area] = e;
    p[d + d_split_bytes] = split_bytes[c - 1];
    p[d + d_separate] = separate && c == class_count ? 1 : 0;
    p[d + d_semaphore] = 1;
    lay_pool_area(p, d, e, sizes[c - 1]);
    e += sizes[c - 1];
  }
  return true;
}

// Joins area e with the next area e2 of its chain, which starts right after it: e's
// end sentinel becomes a block in use reaching to e2's first block and is freed.
void join(std::int32_t* p, std::int32_t d, std::int32_t e, std::int32_t e2) {
  p[e - 1] = p[e2 - 1];
  p[e] += p[e2];
  const std::int32_t h = e2 - end_sentinel_back;
  p[h] = -joint_block;
  release(p, d, h, joint_block);
}

void chain(std::int32_t* p, std::int32_t d, std::int32_t e) {
  const std::int32_t first = p[d + d_first_area];
  if (p[d + d_separate] != 0) {
    const std::int32_t next = p[first - 1];
    p[e - 1] = next;
    p[e + 1] = first;
    if (next != 0) p[next + 1] = e;
    p[first - 1] = e;
    return;
  }
  std::int32_t prev = first;
  std::int32_t next = p[prev - 1];
  while (next != 0 && next < e) {
    prev = next;
    next = p[prev - 1];
  }
  p[e - 1] = next;
  p[prev - 1] = e;
  if (next != 0 && e + p[e] == next) join(p, d, e, next);
  if (prev + p[prev] == e) join(p, d, prev, e);
}

struct Outcome {
  std::int32_t code;  // 0, or the allocator's result of the last request
  std::int32_t os_word;
};

// Asks the platform for an area of `words` (remembered as the class's last extension).
Outcome request_area(std::int32_t* p, std::int32_t d, std::int64_t words, std::int32_t& e, std::int32_t& size) {
  size = static_cast<std::int32_t>(std::min<std::int64_t>(words, std::numeric_limits<std::int32_t>::max() - 3));
  p[d + d_last_extension] = size;
  std::int32_t status[2];
  mdramo(status, p + at_budget, p, &e, &size);
  return {status[0], status[1]};
}

// Adds an extension area that holds `want` words to the class; under its semaphore.
// Out of line: rare, except in the separate-areas class, whose path is long anyway.
[[gnu::noinline]] Outcome extend(std::int32_t* p, std::int32_t d, std::int32_t want) {
  const std::int32_t c = p[d + d_class];
  std::int32_t e = 0;
  std::int32_t size = 0;
  Outcome got{budget_used_up, -1};
  {
    Hold pool(p + at_semaphore);
    if (p[d + d_separate] == 0) {
      std::int64_t x = std::max<std::int64_t>(std::int64_t{want} + growth_floor, p[d + d_last_extension]);
      x = std::max<std::int64_t>(x + x / 5, least_extension);
      got = request_area(p, d, (x & ~std::int64_t{3}) + 4, e, size);
    }
    if (got.code != 0) {
      const std::int64_t x = std::max<std::int64_t>(std::int64_t{want} + 16, least_separate_area);
      got = request_area(p, d, (x & ~std::int64_t{3}) + 4, e, size);
    }
    if (got.code != 0) return got;
    p[e] = size;
    p[e + 1] = p[e + 2] = 0;
    const std::int32_t body = e + extension_first_block;
    set_block(p, e + start_sentinel, 0, 0, c);
    set_block(p, body, e + start_sentinel, -(size - extension_overhead), c);
    set_block(p, e + size - end_sentinel_back, body, 0, c);
    release(p, d, body, size - extension_overhead);
    add(p, d + d_extensions, 1);
    if (e < 0 && e < p[at_lower]) put(p, at_lower, e);
    if (e >= 0 && e + size - 1 > p[at_upper]) put(p, at_upper, e + size - 1);
    add(p, at_total, size);
  }
  chain(p, d, e);
  return got;
}

[[gnu::cold]] void log_memory_error(Outcome failure) {
  constexpr std::int32_t room = 200;
  char text[memory_error_text.size() + room];
  memory_error_text.copy(text, memory_error_text.size());
  std::int32_t pieces[4] = {static_cast<std::int32_t>(memory_error_text.size()), -1, 0, 0};
  std::int32_t count = 2;
  if (failure.os_word != -1) {
    std::int32_t status[2];
    std::int32_t used = 0;
    mdrerm_c(status, text, pieces[0], &used, room, failure.os_word);
    if (used > 0) {
      pieces[3] = used;
      count = 4;
    }
  }
  dgevl1_c(0, event_error, text, &failure.code, pieces, count);
}

// The descriptor of the class that serves a request of n bytes: the first whose limit is
// at least n or is -1.
std::int32_t class_for(const std::int32_t* p, std::int32_t n) {
  std::int32_t d = first_descriptor;
  for (std::int32_t c = 1; c < class_count; ++c, d += descriptor_step) {
    const std::int32_t limit = p[d + d_limit];
    if (limit == -1 || limit >= n) break;
  }
  return d;
}

// Hands out a block of at least `want` words from the class at descriptor d, extending
// the class when no free block is large enough. {0, 0} and the failure when that fails.
Blocks::Taken take_block(std::int32_t* p, std::int32_t d, std::int32_t want, Outcome& failure) {
  std::int32_t* const desc = p + d;
  Hold hold(desc + d_semaphore);
  std::int32_t h = 0;
  while ((h = Blocks::search(p, desc[d_rover], want)) == 0) {
    if (failure = extend(p, d, want); failure.code != 0) return {};
  }
  const Blocks::Taken taken = Blocks::take(p, h, want, desc[d_split_bytes] / 4, desc[d_rover]);
  if (taken.block != h) {
    p[taken.block + 1] = desc[d_class];
    p[taken.block + 2] = 0;
  }
  add(desc, d_in_use, taken.words);
  add(desc, d_allocations, 1);
  return taken;
}

// Allocation and freeing each have their own frame rather than sharing one sized for
// everything dgspc2_c does.
[[gnu::noinline]] std::int32_t allocate(std::int32_t* p, std::int32_t n, bool no_zero) {
  // n rounded down to 16 bytes, plus 16: 1 to 16 bytes more than asked for.
  const auto want = static_cast<std::int32_t>(((std::int64_t{n} & ~std::int64_t{15}) + 16) / 4);
  Outcome failure{};
  const Blocks::Taken taken = take_block(p, class_for(p, n), want, failure);
  if (taken.block == 0) [[unlikely]] {
    log_memory_error(failure);
    return 0;
  }
  // Zero-filled outside the class semaphore.
  const std::int32_t r = taken.block + record_offset;
  if (!no_zero) std::memset(p + r - 1, 0, static_cast<std::size_t>(taken.words) * sizeof(std::int32_t));
  return r;
}

// Returns the area of the separate-areas class whose one block is h to the platform;
// under the class semaphore.
[[gnu::noinline]] void give_back_area(std::int32_t* p, std::int32_t d, std::int32_t h) {
  const std::int32_t e = h - extension_first_block;
  const std::int32_t prev = p[e + 1];
  const std::int32_t next = p[e - 1];
  p[prev - 1] = next;
  if (next != 0) p[next + 1] = prev;
  const std::int32_t size = p[e];
  Hold pool(p + at_semaphore);
  mdrdam_c(p + at_budget, p, e, size);
  add(p, at_total, -size);
  add(p, d + d_extensions, -1);
}

// A free that would damage the pool: an internal-error event, which ends the process.
[[noreturn, gnu::cold]] void refuse_free(std::string_view text, std::int32_t r) {
  const std::int32_t pieces[2] = {static_cast<std::int32_t>(text.size()), -1};
  dgevl1_c(0, event_internal_error, text.data(), &r, pieces, 2);
  mdrtcp_c(4);  // not reached: the event stops the process
}

// Frees record r and returns its first word. The record is checked before anything is
// written, and outside the semaphores so that nothing is held when the process stops:
// its words belong to the caller until it is freed.
[[gnu::noinline]] std::int32_t free_record(std::int32_t* p, std::int32_t r) {
  const std::int32_t last = peek(p, at_upper) - 1;
  const std::int32_t h = Blocks::block_of(r, peek(p, at_lower) - 1, last);
  if (h == 0) [[unlikely]] {
    refuse_free(free_outside_text, r);
  }
  const std::int32_t c = p[h + 1];
  if (c < 1 || c > class_count) [[unlikely]] {
    refuse_free(free_class_text, r);
  }
  if (!Blocks::in_use(p, h, last)) [[unlikely]] {
    refuse_free(free_not_in_use_text, r);
  }
  const std::int32_t first_word = p[r - 1];
  const std::int32_t s = -p[h];
  const std::int32_t d = descriptor(c);
  Hold hold(p + d + d_semaphore);
  if (p[d + d_separate] == 0) {
    release(p, d, h, s);
  } else {
    // The area's words stay readable after it is returned: a second free must not find
    // the record in use there.
    p[h] = s;
    give_back_area(p, d, h);
  }
  add(p, d + d_frees, 1);
  add(p, d + d_in_use, -s);
  return first_word;
}

std::int32_t dispatch(std::int32_t* p, std::int32_t* record, std::int32_t n, bool no_zero) {
  if (n < 0) {
    if (!format(p, *record)) *record = memory_refused;
  } else if (n > 0) {
    *record = allocate(p, n, no_zero);
  } else if (*record != 0) {
    *record = free_record(p, *record);
  }
  return *record;
}

}  // namespace

std::int32_t sql_pool_system_record(const std::int32_t* pool) {
  using namespace sql_pool;
  const std::int32_t r = peek(pool, at_system_record);
  return r != 0 && r > peek(pool, at_lower) && r < peek(pool, at_upper) ? r : 0;
}

void set_sql_pool_system_record(std::int32_t* pool, std::int32_t record) {
  sql_pool::put(pool, sql_pool::at_system_record, record);
}

std::uint32_t sql_pool_frees(const std::int32_t* pool) {
  using namespace sql_pool;
  std::uint32_t frees = 0;
  for (std::int32_t c = 1; c <= class_count; ++c)
    frees += static_cast<std::uint32_t>(peek(pool, descriptor(c) + d_frees));
  return frees;
}

std::uint64_t sql_pool_stamp(const std::int32_t* pool) {
  return std::uint64_t{formats.load(std::memory_order_relaxed)} << 32 | sql_pool_frees(pool);
}

std::int32_t sql_pool_record_words(const std::int32_t* pool, std::int32_t record) {
  using namespace sql_pool;
  // The checks of a free, without its stop: a stray index is the caller's to report.
  const std::int32_t last = peek(pool, at_upper) - 1;
  const std::int32_t h = Blocks::block_of(record, peek(pool, at_lower) - 1, last);
  if (h == 0 || pool[h + 1] < 1 || pool[h + 1] > class_count || !Blocks::in_use(pool, h, last)) return 0;
  return -pool[h];
}

}  // namespace tavik

TAVIK_API std::int32_t dgspc2_c(std::int32_t* pool, std::int32_t* record, std::int32_t n) {
  return tavik::dispatch(pool, record, n, false);
}

TAVIK_API std::int32_t dgspa2_c(std::int32_t* pool, std::int32_t* record, std::int32_t n) {
  return tavik::dispatch(pool, record, n, true);
}
