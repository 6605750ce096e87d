// Layout of the SQL pool, its class tables and its diagnostic texts, shared by the
// files of this folder.
//
// The pool is dumped and inspected as one block of words and the texts reach the event
// log: the element numbers, table values and texts below are part of that external
// format and keep their values.
//
// Header: 0 upper bound, 1 lower bound (1-based word indexes of the outermost area
// words), 2 system record, 3 class count, 4 first descriptor, 5 descriptor step,
// 6 extension budget, 7 total words, 8-9 pool semaphore, 10-11 0, 12..59 the class
// descriptors, the areas from 60. A block at h: back tag h-1, body size h (> 0 free,
// < 0 in use, 0 sentinel), class h+1, 0 (or a user's tag) h+2, body h+3 .., record index
// h + 4; it takes s + 4 elements.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "runtime/platform/enqdeq.h"

namespace tavik::sql_pool {

// Header elements.
inline constexpr std::int32_t at_upper = 0;
inline constexpr std::int32_t at_lower = 1;
inline constexpr std::int32_t at_system_record = 2;
inline constexpr std::int32_t at_class_count = 3;
inline constexpr std::int32_t at_first_descriptor = 4;
inline constexpr std::int32_t at_descriptor_step = 5;
inline constexpr std::int32_t at_budget = 6;
inline constexpr std::int32_t at_total = 7;
inline constexpr std::int32_t at_semaphore = 8;

inline constexpr std::int32_t class_count = 3;
inline constexpr std::int32_t first_descriptor = 13;
inline constexpr std::int32_t descriptor_step = 16;
inline constexpr std::int32_t first_area = 61;  // element of class 1's size word
inline constexpr std::int32_t header_words = 60;

// Class descriptor elements, relative to the descriptor's element d.
inline constexpr std::int32_t d_rover = -1;
inline constexpr std::int32_t d_class = 0;
inline constexpr std::int32_t d_limit = 1;
inline constexpr std::int32_t d_allocations = 2;
inline constexpr std::int32_t d_frees = 3;
inline constexpr std::int32_t d_extensions = 4;
inline constexpr std::int32_t d_first_area = 5;
inline constexpr std::int32_t d_last_extension = 6;
inline constexpr std::int32_t d_in_use = 7;
inline constexpr std::int32_t d_split_bytes = 8;
inline constexpr std::int32_t d_separate = 9;
inline constexpr std::int32_t d_semaphore = 11;

constexpr std::int32_t descriptor(std::int32_t c) { return first_descriptor + descriptor_step * (c - 1); }

// Per class: largest request in bytes (-1 none), smallest remainder worth splitting off
// in bytes, per cent of the pool when areas cannot be returned separately.
inline constexpr std::array<std::int32_t, class_count> pollim = {100, 500, -1};
inline constexpr std::array<std::int32_t, class_count> split_bytes = {32, 100, 500};
inline constexpr std::array<std::int32_t, class_count> polper = {20, 40, 40};

// Blocks and areas.
inline constexpr std::int32_t block_overhead = 4;
inline constexpr std::int32_t record_offset = 4;      // record index = block + 4
inline constexpr std::int32_t pool_area_overhead = 18;  // an area inside the pool: sentinels with links
inline constexpr std::int32_t pool_first_block = 10;
inline constexpr std::int32_t extension_overhead = 16;
inline constexpr std::int32_t extension_first_block = 8;
inline constexpr std::int32_t start_sentinel = 4;
inline constexpr std::int32_t end_sentinel_back = 4;  // the end sentinel is at e + A - 4
// Body of the block that an end sentinel becomes when its area joins the next one: it
// reaches to the next area's first block.
inline constexpr std::int32_t joint_block = 8;

// Extension sizes in words.
inline constexpr std::int32_t growth_floor = 1024;
inline constexpr std::int32_t least_extension = 32768;
inline constexpr std::int32_t least_separate_area = 256;

// A block whose tag word (h+2) holds these bytes belongs to a sub-allocator whose own
// record index lies 8 words after the block.
inline constexpr std::string_view sub_allocator_tag = "BURS";
inline constexpr std::int32_t tagged_offset = 8;

// Texts of the event log.
inline constexpr std::string_view memory_error_text = "OS memory allocation error ";
inline constexpr std::string_view leak_intro = "The following indexes / lengths remain allocated in the SQLPOOL";
inline constexpr std::string_view leak_total_label = "The total number of allocated words is:                ";
inline constexpr std::string_view leak_conversion_failed = "Could not convert integer in DGLEAK1";
inline constexpr std::string_view check_word = "W(";
inline constexpr std::string_view check_previous = ") should reference previous DSA ";
inline constexpr std::string_view check_next_free = ") does not reference the next free DSA ";
inline constexpr std::string_view check_previous_free = ") does not reference the previous free DSA ";
inline constexpr std::string_view check_dsa = "The DSA ";
inline constexpr std::string_view check_outside = " is outside the EXT ";
inline constexpr std::string_view check_of_size = " of size ";
// Internal errors of a free that would damage the pool; the record index follows.
inline constexpr std::string_view free_outside_text = "SQLPOOL free of an index outside the pool:";
inline constexpr std::string_view free_class_text = "SQLPOOL free of an index with a bad class word:";
inline constexpr std::string_view free_not_in_use_text = "SQLPOOL free of an index not in use:";

// Counters, totals and bounds are read without semaphores (statistics): they are
// written and read as relaxed atomic words. Counters wrap around.
inline std::int32_t peek(const std::int32_t* p, std::int32_t i) {
  return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(p[i])).load(std::memory_order_relaxed);
}
inline void put(std::int32_t* p, std::int32_t i, std::int32_t value) {
  std::atomic_ref<std::int32_t>(p[i]).store(value, std::memory_order_relaxed);
}
inline void add(std::int32_t* p, std::int32_t i, std::int32_t delta) {
  put(p, i, static_cast<std::int32_t>(static_cast<std::uint32_t>(peek(p, i)) + static_cast<std::uint32_t>(delta)));
}

// Holds an ENQ/DEQ semaphore of the pool for its scope.
class Hold {
 public:
  explicit Hold(std::int32_t* semaphore) : semaphore_(semaphore) { mdrenq(semaphore_); }
  ~Hold() { mdrdeq(semaphore_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  std::int32_t* semaphore_;
};

inline std::int32_t first_block(const std::int32_t* p, std::int32_t d, std::int32_t area) {
  return area == p[d + d_first_area] ? area + pool_first_block : area + extension_first_block;
}

// Calls f(h) for every block of class c's areas between their sentinels, in chain
// order. A corrupt size cannot walk out of its area.
template <typename F>
void for_each_block(const std::int32_t* p, std::int32_t c, F f) {
  const std::int32_t d = descriptor(c);
  for (std::int32_t e = p[d + d_first_area]; e != 0; e = p[e - 1]) {
    const std::int32_t end = e + p[e] - end_sentinel_back;
    for (std::int32_t h = first_block(p, d, e); h < end;) {
      f(h);
      const std::int32_t s = p[h];
      h += (s < 0 ? -s : s) + block_overhead;
    }
  }
}

}  // namespace tavik::sql_pool
