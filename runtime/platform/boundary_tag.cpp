// Its own allocator, not FreeBlocks: its blocks keep their size at both ends, not a back tag.
// The boundary-tag allocator in a caller-given array (see boundary_tag.h).
//
// Invariants: every free block is on the circular list through the anchor; no two free
// blocks touch (a freed block merges with free neighbours); the anchor's footer (7) and
// the end marker (S-1) read as in use, so merging never leaves the array.
#include "runtime/platform/boundary_tag.h"

#include <algorithm>
#include <cstring>

#include "runtime/platform/free_blocks.h"
#include "runtime/platform/platform_memory.h"

namespace tavik {
namespace {

// Header elements.
constexpr std::int32_t at_size = 0;
constexpr std::int32_t at_unit = 1;
constexpr std::int32_t at_rover = 3;
constexpr std::int32_t anchor = 4;  // its size word holds the statistic
constexpr std::int32_t first_block = 8;
constexpr std::int32_t least_block = 4;  // header, two links, footer
constexpr std::int32_t least_array = first_block + least_block + 1;

// Free blocks link next at +1 and previous at +2, as the word spaces' blocks do.
using Links = FreeBlocks<2>;

void mark(std::int32_t* w, std::int32_t h, std::int32_t size_word) {
  const std::int32_t s = size_word < 0 ? -size_word : size_word;
  w[h] = size_word;
  w[h + s - 1] = size_word;
}

bool format(std::int32_t* w, std::int32_t size, std::int32_t unit) {
  // Too small for one block, or no unit: left as it is rather than overrun.
  if (size < least_array || unit < 1) return false;
  w[at_size] = size;
  w[at_unit] = unit;
  w[2] = 0;
  w[at_rover] = anchor;
  w[anchor + 1] = first_block;
  w[anchor + 2] = first_block;
  w[anchor + 3] = -1;
  std::fill(w + first_block + 3, w + size - 1, 0);
  mark(w, first_block, size - first_block - 1);
  w[first_block + 1] = anchor;
  w[first_block + 2] = anchor;
  w[size - 1] = -1;
  w[anchor] = first_block + 1 - size;
  return true;
}

std::int32_t allocate(std::int32_t* w, std::int32_t n) {
  const std::int32_t unit = w[at_unit];
  if (unit < 1) return 0;
  std::int32_t k = std::max((n - 1) / unit + 3, least_block);
  // From the block after the rover around the circle, the rover itself last.
  const std::int32_t rover = w[at_rover];
  std::int32_t h = w[rover + 1];
  while (w[h] < k) {
    if (h == rover) return 0;
    h = w[h + 1];
  }
  w[at_rover] = w[h + 1];
  const std::int32_t s = w[h];
  if (s - k < least_block) {
    Links::unlink(w, h);
    w[h + 1] = 0;
    w[h + 2] = 0;
    k = s;
  } else {
    mark(w, h, s - k);
    h += s - k;
  }
  mark(w, h, -k);
  const std::int32_t statistic = std::max(w[anchor], -w[first_block]);
  w[anchor] = statistic > 0 ? 0 : statistic;
  return h + 2;
}

void release(std::int32_t* w, std::int32_t r) {
  std::int32_t start = r - 2;
  const std::int32_t s = -w[start];
  std::memset(w + start, 0, static_cast<std::size_t>(s) * sizeof(std::int32_t));
  std::int32_t size = s;
  const std::int32_t prev_size = w[start - 1];
  const bool prev_free = prev_size > 0;
  if (prev_free) {
    start -= prev_size;
    size += prev_size;
  }
  const std::int32_t next = r - 2 + s;
  if (w[next] > 0) {
    size += w[next];
    w[at_rover] = w[next + 1];
    if (prev_free) {
      Links::unlink(w, next);
    } else {
      Links::replace(w, next, start);
    }
  } else if (!prev_free) {
    Links::insert_after(w, w[at_rover], start);
  }
  mark(w, start, size);
}

}  // namespace
}  // namespace tavik

TAVIK_API std::int32_t space1_c(std::int32_t* array, std::int32_t* record, std::int32_t n) {
  if (n < 0) {
    if (!tavik::format(array, *record, -n)) *record = tavik::memory_refused;
  } else if (n > 0) {
    *record = tavik::allocate(array, n);
  } else if (*record != 0) {
    const std::int32_t r = *record;
    *record = array[r - 1];
    tavik::release(array, r);
  }
  return *record;
}

TAVIK_API std::int32_t space1(std::int32_t* array, std::int32_t* record, const std::int32_t* n) {
  return space1_c(array, record, *n);
}

TAVIK_API std::int32_t lrspc1_c(std::int32_t* array, std::int32_t* record, std::int32_t n) {
  return space1_c(array, record, n);
}

TAVIK_API std::int32_t lrspc1(std::int32_t* array, std::int32_t* record, const std::int32_t* n) {
  return space1_c(array, record, *n);
}
