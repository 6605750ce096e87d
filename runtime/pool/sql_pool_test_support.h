// Test scaffolding of the SQL pool tests: a pool in its own reservation, the event log
// routed into a list of lines (event_log_test_support.h), and a walk that checks a pool's whole structure.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_layout.h"
#include "runtime/text/event_log_test_support.h"

namespace tavik::testing {

inline constexpr std::int32_t unlimited = 0x7FFFFFFF;

struct Pool {
  explicit Pool(std::int32_t words, std::int32_t budget = unlimited, std::size_t reservation = default_reservation_bytes,
                std::size_t below = 0)
      : array(reserve_word_array(words, reservation, below)) {
    p()[0] = budget;
    std::int32_t size = words;
    dgspc2_c(p(), &size, -4);
  }
  std::int32_t* p() const { return array.get(); }
  std::int32_t alloc(std::int32_t n) const {
    std::int32_t r = 0;
    return dgspc2_c(p(), &r, n);
  }
  // Frees r; returns what came back in the in/out word.
  std::int32_t free(std::int32_t r) const { return dgspc2_c(p(), &r, 0); }
  std::int32_t words_of(std::int32_t r) const { return -p()[r - 4]; }
  std::int32_t class_of(std::int32_t r) const { return p()[r - 3]; }
  std::int32_t at(std::int32_t c, std::int32_t element) const { return p()[sql_pool::descriptor(c) + element]; }
  ReservedWordArray array;
};

// A pool of its own as the process's pool (dbdyn2) while a test runs, with the event log
// captured, since an exhausted pool logs. The pool's size is the test's to choose.
class ProcessPoolTest : public LogCapture {
 protected:
  explicit ProcessPoolTest(std::int32_t words = 1 << 16) : pool_(words) {}
  void SetUp() override {
    LogCapture::SetUp();
    saved_ = dbdyn2;
    dbdyn2 = pool_.p();
  }
  void TearDown() override {
    dbdyn2 = saved_;
    LogCapture::TearDown();
  }

  Pool pool_;

 private:
  std::int32_t* saved_ = nullptr;
};

// Per class: areas inside the bounds, back tags, class words, no touching free blocks, the
// free list symmetric and holding exactly the free blocks and the anchor, the rover on
// it, the words in use, the separate areas' back links; the total of all areas.
inline ::testing::AssertionResult consistent(const std::int32_t* p) {
  using namespace sql_pool;
  std::int64_t area_words = 0;
  for (std::int32_t c = 1; c <= class_count; ++c) {
    const std::int32_t d = descriptor(c);
    const std::int32_t first = p[d + d_first_area];
    const std::int32_t anchor = first + start_sentinel;
    std::set<std::int32_t> free_blocks;
    std::int64_t used = 0;
    std::int32_t prev_area = first;
    for (std::int32_t e = first; e != 0; prev_area = e, e = p[e - 1]) {
      area_words += p[e];
      if (e < p[at_lower] || e + p[e] - 1 > p[at_upper]) {
        return ::testing::AssertionFailure() << "class " << c << " area " << e << " outside the bounds";
      }
      if (e != first && p[d + d_separate] != 0 && p[e + 1] != prev_area) {
        return ::testing::AssertionFailure() << "back link of area " << e;
      }
      if (e != first && p[d + d_separate] == 0 && e <= prev_area && prev_area != first) {
        return ::testing::AssertionFailure() << "chain not ascending at " << e;
      }
      std::int32_t prev = e + start_sentinel;
      const std::int32_t end = e + p[e] - end_sentinel_back;
      std::int32_t h = first_block(p, d, e);
      for (; h < end; h += (p[h] < 0 ? -p[h] : p[h]) + block_overhead) {
        if (p[h - 1] != prev || p[h + 1] != c || p[h] == 0) {
          return ::testing::AssertionFailure() << "block " << h << " of class " << c;
        }
        if (p[h] > 0) {
          if (p[prev] > 0) return ::testing::AssertionFailure() << "free blocks " << prev << " and " << h << " touch";
          free_blocks.insert(h);
        } else {
          used -= p[h];
        }
        prev = h;
      }
      if (h != end || p[end] != 0 || p[end - 1] != prev) return ::testing::AssertionFailure() << "end of area " << e;
    }
    if (used != p[d + d_in_use]) return ::testing::AssertionFailure() << "words in use of class " << c;
    std::set<std::int32_t> listed;
    std::int32_t x = anchor;
    do {
      if (!listed.insert(x).second || listed.size() > free_blocks.size() + 1) {
        return ::testing::AssertionFailure() << "free list of class " << c << " loops at " << x;
      }
      if (p[p[x + 3] + 4] != x) return ::testing::AssertionFailure() << "links of " << x;
      x = p[x + 3];
    } while (x != anchor);
    if (!listed.count(p[d + d_rover])) return ::testing::AssertionFailure() << "rover of class " << c;
    listed.erase(anchor);
    if (listed != free_blocks) return ::testing::AssertionFailure() << "free list of class " << c;
  }
  if (area_words + header_words != p[at_total]) return ::testing::AssertionFailure() << "total words";
  return ::testing::AssertionSuccess();
}

}  // namespace tavik::testing
