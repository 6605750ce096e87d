// Boundary-tag blocks with a circular free list inside a word array: the common part of
// the word spaces and the SQL pool allocator.
//
// A block at element h carries `Overhead` words besides its body: the back tag at h-1
// (element of the physically preceding block), the size s of the body at h (s > 0 free,
// -s in use, 0 a sentinel, which never merges), further header words up to the body at
// h + Overhead - 1, and after the body the back tag of the following block, whose size
// word is at h + s + Overhead. A free block links the next and the previous free block
// in the first two words of its body. Elements may be negative (areas below the base).
// Callers keep the list non-empty with a permanent sentinel member. A record handed out
// is named by the 1-based index of its body's first word, h + Overhead.
#pragma once

#include <cstdint>

namespace tavik {

template <std::int32_t Overhead>
struct FreeBlocks {
  static constexpr std::int32_t next_link = Overhead - 1;
  static constexpr std::int32_t prev_link = Overhead;

  static void unlink(std::int32_t* w, std::int32_t h) {
    w[w[h + prev_link] + next_link] = w[h + next_link];
    w[w[h + next_link] + prev_link] = w[h + prev_link];
  }

  static void insert_after(std::int32_t* w, std::int32_t at, std::int32_t h) {
    const std::int32_t next = w[at + next_link];
    w[h + next_link] = next;
    w[h + prev_link] = at;
    w[at + next_link] = h;
    w[next + prev_link] = h;
  }

  // Block h takes the place of the free block `old` in the list.
  static void replace(std::int32_t* w, std::int32_t old, std::int32_t h) {
    const std::int32_t next = w[old + next_link];
    const std::int32_t prev = w[old + prev_link];
    w[h + next_link] = next;
    w[h + prev_link] = prev;
    w[prev + next_link] = h;
    w[next + prev_link] = h;
  }

  // Next fit: the first block of at least `want` words from the rover around the circle,
  // or 0 when none (element 0 is never a block).
  static std::int32_t search(const std::int32_t* w, std::int32_t rover, std::int32_t want) {
    std::int32_t h = rover;
    do {
      if (w[h] >= want) return h;
      h = w[h + next_link];
    } while (h != rover);
    return 0;
  }

  struct Taken {
    std::int32_t block;  // element of the size word of the block handed out
    std::int32_t words;  // its body size
  };

  // Hands out `want` words of the free block h: the whole block when less than
  // `least_rest` words would remain, otherwise the tail, the front staying on the list.
  // The rover moves to the block after h.
  static Taken take(std::int32_t* w, std::int32_t h, std::int32_t want, std::int32_t least_rest,
                    std::int32_t& rover) {
    const std::int32_t s = w[h];
    rover = w[h + next_link];
    if (s - want < least_rest) {
      w[h] = -s;
      unlink(w, h);
      return {h, s};
    }
    w[h] = s - want - Overhead;
    const std::int32_t tail = h + s - want;
    w[tail] = -want;
    w[tail - 1] = h;
    w[tail + want + Overhead - 1] = tail;
    return {tail, want};
  }

  // The block of record r when the record's header words and first word lie within the
  // elements first .. last; 0 otherwise (element 0 is never a block). Reads nothing.
  static std::int32_t block_of(std::int32_t r, std::int32_t first, std::int32_t last) {
    const std::int64_t h = std::int64_t{r} - Overhead;
    return h - 1 >= first && h + Overhead - 1 <= last ? static_cast<std::int32_t>(h) : 0;
  }

  // True when block h (from block_of with the same last) is in use: its size is negative,
  // the following block's size word lies within last, and the following block's back tag
  // names h. A block freed already fails, whether it merged or not (coalesce leaves no
  // in-use size behind), and so does most of what a stray index or an overrun leaves.
  // Reads only the size word and that back tag.
  static bool in_use(const std::int32_t* w, std::int32_t h, std::int32_t last) {
    const std::int32_t s = w[h];
    const std::int64_t tag = std::int64_t{h} - s + Overhead - 1;
    return s < 0 && tag < last && w[tag] == h;
  }

  // Frees block h of body size s: it merges with a free neighbour on either side and the
  // result is on the list; the rover points at it. Returns the merged block.
  static std::int32_t coalesce(std::int32_t* w, std::int32_t h, std::int32_t s, std::int32_t& rover) {
    const std::int32_t next = h + s + Overhead;
    const std::int32_t prev = w[h - 1];
    std::int32_t start = h;
    std::int32_t size = s;
    // Read as free from now on, also where the predecessor absorbs h and its size word
    // lies forgotten inside the merged body: a second free of h must not find it in use.
    w[h] = s;
    const bool absorbed = w[prev] > 0;
    if (absorbed) {
      start = prev;
      size = next - prev - Overhead;
    }
    if (w[next] > 0) {
      size += w[next] + Overhead;
      if (absorbed) {
        unlink(w, next);
      } else {
        replace(w, next, start);
      }
    } else if (!absorbed) {
      insert_after(w, rover, start);
    }
    w[start] = size;
    // Set even when nothing merged: a block made from an area's end sentinel when areas
    // join must become the back tag of the next area's first block.
    w[start + size + Overhead - 1] = start;
    rover = start;
    return start;
  }
};

}  // namespace tavik
