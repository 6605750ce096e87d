// Word spaces: layout, allocation and freeing, growth by extension areas (above and
// below the base, joined when they touch, refused when the reservation is used up), the
// dispatcher, and a randomized run checked by a walk over the boundary tags.
#include "runtime/platform/word_space.h"

#include <csignal>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/platform_memory.h"
#include "runtime/platform/free_blocks_test_support.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space_layout.h"

namespace {

using namespace tavik;

constexpr std::int32_t sentinel = 11;  // the format area's start sentinel, the list anchor

// Every area: back tags, sizes inside the area, no two free blocks touching; bounds
// cover the areas; the free list is symmetric and holds exactly the free blocks and the
// anchor; the rover is on it.
testing::AssertionResult consistent(const std::int32_t* w) {
  std::set<std::int32_t> free_blocks;
  std::int32_t last_area = w[word_space::at_first_area] - 1;
  for (std::int32_t e = w[word_space::at_first_area]; e != 0; e = w[e - 1]) {
    if (e <= last_area) return testing::AssertionFailure() << "chain not ascending at " << e;
    last_area = e;
    if (e < w[word_space::at_lower] || e + w[e] - 1 > w[word_space::at_upper]) {
      return testing::AssertionFailure() << "area " << e << " outside the bounds";
    }
    std::int32_t prev = e == word_space::format_area ? sentinel : e + 2;
    const std::int32_t end = e + w[e] - 2;
    std::int32_t h = word_space::first_block(e);
    for (; h < end; h += (w[h] < 0 ? -w[h] : w[h]) + 2) {
      if (w[h - 1] != prev) return testing::AssertionFailure() << "back tag of " << h;
      if (w[h] == 0) return testing::AssertionFailure() << "sentinel inside area at " << h;
      if (w[h] > 0) {
        if (w[prev] > 0) return testing::AssertionFailure() << "free blocks " << prev << " and " << h << " touch";
        free_blocks.insert(h);
      }
      prev = h;
    }
    if (h != end || w[end] != 0 || w[end - 1] != prev) return testing::AssertionFailure() << "end of area " << e;
  }
  std::set<std::int32_t> listed;
  std::int32_t x = sentinel;
  do {
    if (!listed.insert(x).second || listed.size() > free_blocks.size() + 1) {
      return testing::AssertionFailure() << "free list loops at " << x;
    }
    if (w[w[x + 1] + 2] != x) return testing::AssertionFailure() << "links of " << x;
    x = w[x + 1];
  } while (x != sentinel);
  listed.erase(sentinel);
  if (listed != free_blocks) return testing::AssertionFailure() << "free list differs from the free blocks";
  if (w[w[word_space::at_rover]] < 0) return testing::AssertionFailure() << "rover on a block in use";
  return testing::AssertionSuccess();
}

struct Space {
  explicit Space(std::int32_t words, std::size_t reservation = default_reservation_bytes, std::size_t below = 0)
      : array(reserve_word_array(words, reservation, below)) {
    std::int32_t size = words;
    lrspc2_c(w(), &size, -1);
  }
  std::int32_t* w() const { return array.get(); }
  std::int32_t alloc(std::int32_t n) const {
    std::int32_t r = 0;
    return lrspc2_c(w(), &r, n);
  }
  // Frees r; returns what came back in the in/out word.
  std::int32_t free(std::int32_t r) const { return lrspc2_c(w(), &r, 0); }
  std::int32_t size_of(std::int32_t r) const { return -w()[r - 2]; }
  ReservedWordArray array;
};

TEST(WordSpace, FormatLeavesOneFreeBlock) {
  Space s(1000);
  const std::int32_t* w = s.w();
  const std::int32_t header[] = {1000, 8, 0, 0, 15, 0, 0, 9, 0, 992};
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(w[i], header[i]) << "element " << i;
  EXPECT_EQ(w[15], 982);
  EXPECT_EQ(w[14], sentinel);
  EXPECT_EQ(w[12], 15);  // the anchor links to the block both ways
  EXPECT_EQ(w[13], 15);
  EXPECT_EQ(w[998], 15);
  EXPECT_EQ(w[999], 0);
  EXPECT_TRUE(consistent(w));
}

TEST(WordSpace, TooSmallToFormatIsLeftAloneAndRefused) {
  // 20 words hold the smallest record.
  const struct { std::int32_t size, result; } cases[] = {{19, memory_refused}, {0, memory_refused}, {20, 20}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> words(static_cast<std::size_t>(c.size), 5);
    std::int32_t size = c.size;
    EXPECT_EQ(lrspc2_c(words.data(), &size, -1), c.result) << c.size;
    EXPECT_EQ(size, c.result);
    EXPECT_EQ(words == std::vector<std::int32_t>(static_cast<std::size_t>(c.size), 5), c.result < 0)
        << c.size;
  }
}

TEST(WordSpace, RequestSizesInWords) {
  const struct {
    std::int32_t bytes, words;
  } cases[] = {{1, 2}, {4, 2}, {8, 2}, {9, 3}, {12, 3}, {13, 4}, {400, 100}};
  for (const auto& c : cases) {
    Space s(1000);
    EXPECT_EQ(s.size_of(s.alloc(c.bytes)), c.words) << c.bytes << " bytes";
  }
}

TEST(WordSpace, SplitsTheTailOrTakesTheWholeBlock) {
  // 982 free words at 15: a request leaving 6 words splits off the tail, one leaving 5
  // takes the block whole.
  Space split(1000);
  EXPECT_EQ(split.alloc(976 * 4), 15 + 6 + 2);
  EXPECT_EQ(split.w()[15], 4);
  EXPECT_EQ(split.w()[split.w()[word_space::at_rover]], 0);  // rover moved on to the anchor

  Space whole(1000);
  EXPECT_EQ(whole.alloc(977 * 4), 17);
  EXPECT_EQ(whole.size_of(17), 982);
  EXPECT_TRUE(consistent(whole.w()));
}

TEST(WordSpace, RecordsAreZeroFilled) {
  Space s(1000);
  std::int32_t r = s.alloc(40);
  std::fill_n(s.w() + r - 1, 10, -7);
  s.free(r);
  r = s.alloc(40);
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(s.w()[r - 1 + i], 0);
}

TEST(WordSpace, FreeingAChainEndsWithZeroAndMergesEverything) {
  // Records linked through their first words, freed in every order of three.
  const std::int32_t orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    Space s(1000);
    std::int32_t r[3] = {s.alloc(20), s.alloc(30), s.alloc(40)};
    for (std::int32_t i = 0; i < 3; ++i) s.w()[r[order[i]] - 1] = i < 2 ? r[order[i + 1]] : 0;
    std::int32_t next = r[order[0]];
    while (next != 0) {
      next = s.free(next);
      ASSERT_TRUE(consistent(s.w()));
    }
    EXPECT_EQ(s.w()[15], 982);
  }
  Space s(1000);
  EXPECT_EQ(s.free(0), 0);  // nothing
}

TEST(WordSpace, ExtensionAboveJoinsTheFormatArea) {
  Space s(100);
  const std::int32_t r = s.alloc(400);  // 100 words: more than the 82 free
  ASSERT_NE(r, 0);
  const std::int32_t* w = s.w();
  // (100 + 1024) * 1.2 words, placed right after the array and joined with its area.
  const std::int32_t x = 1124 + 1124 / 5;
  EXPECT_EQ(w[word_space::at_last_extension], x);
  EXPECT_EQ(w[word_space::at_upper], 100 + x);
  EXPECT_EQ(w[8], 0);  // one area left in the chain
  EXPECT_EQ(w[9], 92 + x);
  EXPECT_TRUE(consistent(w));
  s.free(r);
  // Everything free again is one block across the old area boundary.
  EXPECT_EQ(w[15], 92 + x - 10);
  EXPECT_TRUE(consistent(w));
}

TEST(WordSpace, ExtensionsBelowTheBaseHaveNegativeIndexes) {
  Space s(100, 1 << 20, 64 << 10);
  const std::int32_t* w = s.w();
  const std::int32_t first = s.alloc(400);
  const std::int32_t x = 1124 + 1124 / 5;
  const std::int32_t e = -(64 << 10) / 4 + 1;  // the lowest word of the reservation
  EXPECT_EQ(w[word_space::at_first_area], e);
  EXPECT_EQ(w[word_space::at_lower], e);
  EXPECT_EQ(w[e - 1], 9);
  EXPECT_EQ(first, e + x - 102);  // the tail of the area's body, whose block ends at e + x - 4
  // The next area follows the first one and joins it.
  const std::int32_t second = s.alloc(5000);
  EXPECT_GT(second, e + x);
  EXPECT_LT(second, 0);
  EXPECT_EQ(w[e - 1], 9);
  EXPECT_GT(w[e], x);
  EXPECT_TRUE(consistent(w));
}

TEST(WordSpace, UsedUpReservationGivesZero) {
  // 64 KiB reserved: about 15,380 words of room after the array.
  Space s(1000, 64 << 10);
  std::vector<std::int32_t> before(s.w(), s.w() + 1000);
  EXPECT_EQ(s.alloc(100'000), 0);
  before[word_space::at_last_extension] = 25'008;  // the retry's size is remembered
  EXPECT_EQ(std::vector<std::int32_t>(s.w(), s.w() + 1000), before);
  // Too large for the growing request but not for the smaller retry, which must hold it.
  const std::int32_t r = s.alloc(48'000);
  ASSERT_NE(r, 0);
  EXPECT_EQ(s.size_of(r), 12'000);
  EXPECT_EQ(s.w()[word_space::at_last_extension], 12'008);
  EXPECT_TRUE(consistent(s.w()));
}

std::string refusal(const char* what, std::int32_t r) {
  return "Internal error: word space free of an index " + std::string(what) + ": " + std::to_string(r) + "\n";
}

TEST(WordSpaceDeathTest, FreeOfARecordNotInUseStops) {
  for (const auto& c : tavik::heap_cases::kDoubleFrees) {
    Space s(1000);
    const std::int32_t r[3] = {s.alloc(8), s.alloc(8), s.alloc(8)};
    for (std::size_t i = 0; i + 1 < c.frees.size(); ++i) s.free(r[c.frees[i]]);
    const std::int32_t again = r[c.frees.back()];
    EXPECT_EXIT(s.free(again), testing::KilledBySignal(SIGABRT), refusal("not in use", again)) << c.what;
  }
  // An index inside a record, and a record whose end was overrun into the next block's
  // back tag.
  Space s(1000);
  const std::int32_t r = s.alloc(40);
  std::fill_n(s.w() + r - 1, 10, 1);
  EXPECT_EXIT(s.free(r + 2), testing::KilledBySignal(SIGABRT), refusal("not in use", r + 2));
  s.w()[r - 1 + 10] = 0;
  EXPECT_EXIT(s.free(r), testing::KilledBySignal(SIGABRT), refusal("not in use", r));
}

TEST(WordSpaceDeathTest, FreeOfAnIndexOutsideTheSpaceStops) {
  Space s(1000);
  for (const std::int32_t r :
       {1, 8, -5, 1001, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EXIT(s.free(r), testing::KilledBySignal(SIGABRT), refusal("outside the space", r)) << r;
  }
}

std::map<std::int32_t*, std::int32_t> routine_calls;

std::int32_t counting_routine(std::int32_t* base, std::int32_t* record, std::int32_t n) {
  ++routine_calls[base];
  *record = n;
  return n;
}

TEST(WordSpace, DispatcherUsesTheRoutineRegisteredForTheBase) {
  Space plain(1000);
  static std::int32_t first[1] = {};
  static std::int32_t third[1] = {};
  lrsetspacefunc0(first, counting_routine);          // first slot
  lrsetspacefunc0(plain.w(), counting_routine);      // second slot...
  lrsetspacefunc0(third, counting_routine);          // ...replaced
  std::int32_t r = 0;
  EXPECT_EQ(lrspc9_c(first, &r, 12), 12);
  EXPECT_EQ(lrspc9_c(third, &r, 34), 34);
  EXPECT_EQ(routine_calls[first], 1);
  EXPECT_EQ(routine_calls[third], 1);
  // The replaced base is a word space again: its allocator answers.
  r = 0;
  EXPECT_EQ(lrspc9_c(plain.w(), &r, 8), 15 + 982 - 2 + 2);  // the tail of the free block
  EXPECT_EQ(routine_calls.count(plain.w()), 0U);
  EXPECT_TRUE(consistent(plain.w()));
}

TEST(WordSpace, RandomAllocateAndFreeStaysConsistent) {
  // Room below and above the base: areas on both sides, joined when they touch.
  Space s(2000, 16 << 20, 1 << 20);
  std::mt19937 random(20240607);
  std::map<std::int32_t, std::int32_t> live;  // record -> words
  for (int step = 0; step < 6000; ++step) {
    if (live.empty() || random() % 100 < 55) {
      const std::int32_t n = 1 + static_cast<std::int32_t>(random() % (random() % 8 == 0 ? 30000 : 300));
      const std::int32_t r = s.alloc(n);
      ASSERT_NE(r, 0);
      const std::int32_t words = s.size_of(r);
      ASSERT_GE(words * 4, n);
      for (std::int32_t i = 0; i < words; ++i) ASSERT_EQ(s.w()[r - 1 + i], 0);
      std::fill_n(s.w() + r - 1, words, r);
      live[r] = words;
    } else {
      auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
      for (std::int32_t i = 0; i < it->second; ++i) ASSERT_EQ(s.w()[it->first - 1 + i], it->first);
      s.free(it->first);
      live.erase(it);
    }
    if (step % 200 == 0) {
      ASSERT_TRUE(consistent(s.w())) << "step " << step;
    }
  }
  EXPECT_LT(s.w()[word_space::at_lower], 0);
  for (const auto& [r, words] : live) s.free(r);
  ASSERT_TRUE(consistent(s.w()));
  std::int32_t areas = 0;
  for (std::int32_t e = s.w()[word_space::at_first_area]; e != 0; e = s.w()[e - 1]) ++areas;
  std::int32_t blocks = 0;
  word_space::for_each_block(s.w(), [&](std::int32_t h) {
    ++blocks;
    EXPECT_GT(s.w()[h], 0);
  });
  EXPECT_EQ(blocks, areas);  // one free block per area once all is freed
}

}  // namespace
