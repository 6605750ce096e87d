// SQL pool: format layout, request sizes and classes, freeing and merging, next fit,
// growth by extension areas (above and below the base, joined when they touch), the
// separate areas of large records, exhaustion of the budget and of the reservation, and
// randomized runs (one thread and several) checked by a walk over the whole pool.
#include "runtime/pool/sql_pool.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/free_blocks_test_support.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/platform_memory.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace {

using namespace tavik;
using namespace tavik::sql_pool;
using tavik::testing::consistent;
using tavik::testing::Pool;
using tavik::testing::unlimited;

class SqlPool : public tavik::testing::LogCapture {};

TEST_F(SqlPool, FormatLaysOutThreeClassAreas) {
  Pool pool(51'200, 12'345);
  const std::int32_t* p = pool.p();
  const std::int32_t header[] = {51'200, 61, 0, 3, 13, 16, 12'345, 51'200, 1, 0, 0, 0};
  for (std::int32_t i = 0; i < 12; ++i) EXPECT_EQ(p[i], header[i]) << "element " << i;
  const struct {
    std::int32_t area, size, limit, split, separate;
  } classes[] = {{61, 20'460, 100, 32, 0}, {20'521, 30'658, 500, 100, 0}, {51'179, 22, -1, 500, 1}};
  for (std::int32_t c = 1; c <= 3; ++c) {
    const auto& want = classes[c - 1];
    const std::int32_t d = descriptor(c);
    const std::int32_t e = want.area;
    EXPECT_EQ(p[d], c);
    EXPECT_EQ(p[d + d_limit], want.limit);
    EXPECT_EQ(p[d + d_first_area], e);
    EXPECT_EQ(p[d + d_split_bytes], want.split);
    EXPECT_EQ(p[d + d_separate], want.separate);
    EXPECT_EQ(p[d + d_semaphore], 1);
    EXPECT_EQ(p[e], want.size) << "class " << c;
    EXPECT_EQ(p[e - 1], 0);
    EXPECT_EQ(p[e + 10], want.size - 18);  // the one free block
    EXPECT_EQ(p[d + d_rover], e + 10);
    EXPECT_EQ(p[e + 4 + 3], e + 10);  // the anchor's links
    EXPECT_EQ(p[e + 4 + 4], e + 10);
  }
  EXPECT_EQ(51'179 + 22 - 1, 51'200);  // the last area ends with the pool
  EXPECT_TRUE(consistent(p));
}

TEST_F(SqlPool, TooSmallToFormatIsLeftAloneAndRefused) {
  // 100 words leave class 1 an area of 20 words: no room for a record; 40 words do not
  // even hold the header. 200 words are enough.
  const struct {
    std::int32_t size, result;
  } cases[] = {{100, memory_refused}, {40, memory_refused}, {200, 200}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> words(static_cast<std::size_t>(c.size), 5);
    std::int32_t size = c.size;
    EXPECT_EQ(dgspc2_c(words.data(), &size, -4), c.result) << c.size;
    EXPECT_EQ(size, c.result);
    EXPECT_EQ(words == std::vector<std::int32_t>(static_cast<std::size_t>(c.size), 5), c.result < 0)
        << c.size;
  }
}

TEST_F(SqlPool, RequestSizesAndClasses) {
  const struct {
    std::int32_t bytes, words, c;
  } cases[] = {{1, 4, 1},     {15, 4, 1},    {16, 8, 1},    {100, 28, 1},
               {101, 28, 2},  {500, 128, 2}, {501, 244, 3},  // its own area of 260 words, taken whole
               {4000, 1008, 3}};
  for (const auto& c : cases) {
    Pool pool(51'200);
    std::int32_t r = pool.alloc(c.bytes);
    ASSERT_NE(r, 0);
    EXPECT_EQ(pool.words_of(r), c.words) << c.bytes;
    EXPECT_EQ(pool.class_of(r), c.c) << c.bytes;
    EXPECT_EQ(tavik::sql_pool_record_words(pool.p(), r), c.words) << c.bytes;
    std::fill_n(pool.p() + r - 1, pool.words_of(r), -1);
    pool.free(r);
    if (c.c != 3) {
      EXPECT_EQ(tavik::sql_pool_record_words(pool.p(), r), 0) << "freed " << c.bytes;
    }
    EXPECT_EQ(tavik::sql_pool_record_words(pool.p(), 0), 0);
    r = pool.alloc(c.bytes);
    for (std::int32_t i = 0; i < pool.words_of(r); ++i) ASSERT_EQ(pool.p()[r - 1 + i], 0) << c.bytes;
    if (c.c == 3) {
      EXPECT_EQ(pool.p()[r - 12], c.words + 16);
    }
  }
}

TEST_F(SqlPool, NoZeroFillLeavesTheOldWords) {
  Pool pool(51'200);
  std::int32_t r = pool.alloc(40);
  std::fill_n(pool.p() + r - 1, pool.words_of(r), 0x55);
  pool.free(r);
  std::int32_t again = 0;
  EXPECT_EQ(dgspa2_c(pool.p(), &again, 40), r);
  EXPECT_EQ(pool.p()[r + 2], 0x55);
}

TEST_F(SqlPool, FreeingRestoresTheAreaInEveryOrder) {
  const std::int32_t orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    Pool pool(51'200);
    const std::int32_t r[3] = {pool.alloc(1), pool.alloc(50), pool.alloc(100)};
    // Linked through their first words in the freeing order.
    for (std::int32_t i = 0; i < 3; ++i) pool.p()[r[order[i]] - 1] = i < 2 ? r[order[i + 1]] : 0;
    std::int32_t next = r[order[0]];
    while (next != 0) {
      next = pool.free(next);
      ASSERT_TRUE(consistent(pool.p()));
    }
    EXPECT_EQ(pool.p()[71], 20'460 - 18);
    EXPECT_EQ(pool.at(1, d_allocations), 3);
    EXPECT_EQ(pool.at(1, d_frees), 3);
    EXPECT_EQ(pool.at(1, d_in_use), 0);
  }
  Pool pool(51'200);
  EXPECT_EQ(pool.free(0), 0);
}

// The count of freed records that lets a caller trust an index it read before: it moves by one
// with every record freed, whatever its class, and not with an allocation or a free of 0.
TEST_F(SqlPool, FreesCountEveryClass) {
  Pool pool(2000);
  EXPECT_EQ(sql_pool_frees(pool.p()), 0u);
  const std::int32_t records[] = {pool.alloc(100), pool.alloc(500), pool.alloc(501)};
  for (std::int32_t c = 1; c <= class_count; ++c) ASSERT_EQ(pool.class_of(records[c - 1]), c);
  EXPECT_EQ(sql_pool_frees(pool.p()), 0u);
  pool.free(0);
  EXPECT_EQ(sql_pool_frees(pool.p()), 0u);
  for (std::int32_t c = 1; c <= class_count; ++c) {
    pool.free(records[c - 1]);
    EXPECT_EQ(sql_pool_frees(pool.p()), static_cast<std::uint32_t>(c)) << "class " << c;
  }
  // The classes' counters wrap around, and so does their sum: it still moves by one.
  pool.p()[descriptor(2) + d_frees] = std::numeric_limits<std::int32_t>::max();
  const std::uint32_t before = sql_pool_frees(pool.p());
  pool.free(pool.alloc(200));
  EXPECT_EQ(sql_pool_frees(pool.p()), before + 1);
  EXPECT_EQ(pool.at(2, d_frees), std::numeric_limits<std::int32_t>::min());
}

// A pool formatted again in the same words (an engine stopped and started) starts its free
// count afresh, so only the stamp tells it from the pool it replaced: a caller that trusted
// an index by the stamp must not trust it across the new format.
TEST_F(SqlPool, AStampMovesWithAFormatInTheSameWords) {
  Pool pool(2000);
  pool.free(pool.alloc(100));
  const std::uint64_t before = sql_pool_stamp(pool.p());
  EXPECT_EQ(sql_pool_stamp(pool.p()), before);
  pool.p()[0] = unlimited;  // the budget, as the first format found it
  std::int32_t size = 2000;
  ASSERT_GT(dgspc2_c(pool.p(), &size, -4), 0);
  pool.free(pool.alloc(100));
  EXPECT_EQ(sql_pool_frees(pool.p()), static_cast<std::uint32_t>(before));
  EXPECT_NE(sql_pool_stamp(pool.p()), before);
  // A free moves it as it moves the count.
  const std::uint64_t formatted = sql_pool_stamp(pool.p());
  pool.free(pool.alloc(100));
  EXPECT_EQ(sql_pool_stamp(pool.p()), formatted + 1);
}

// Inside a death test: the event log goes to standard error, where EXPECT_EXIT reads it.
void log_to_stderr(std::int32_t, const char* line, std::int32_t length) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(length), line);
}

void free_logged(const Pool& pool, std::int32_t r) {
  mdrwolr(log_to_stderr);
  mdrwol0(3, nullptr);
  pool.free(r);
}

// The internal-error event of a refused free; the event ends the process by abort. An
// event shows a number in at most ten characters.
std::string refusal(std::string_view text, std::int32_t r) {
  const std::string number = std::to_string(r);
  return "<Internal error>\n" + std::string(text) + " " + (number.size() > 10 ? "<OVERFLOW>" : number) + "\n";
}

TEST(SqlPoolDeathTest, FreeOfARecordNotInUseStops) {
  for (const auto& c : tavik::heap_cases::kDoubleFrees) {
    Pool pool(51'200);
    const std::int32_t r[3] = {pool.alloc(1), pool.alloc(1), pool.alloc(1)};
    for (std::size_t i = 0; i + 1 < c.frees.size(); ++i) pool.free(r[c.frees[i]]);
    const std::int32_t again = r[c.frees.back()];
    EXPECT_EXIT(free_logged(pool, again), ::testing::KilledBySignal(SIGABRT),
                refusal(free_not_in_use_text, again))
        << c.what;
  }
  // A large record whose area went back to the platform.
  Pool pool(2000);
  const std::int32_t large = pool.alloc(600);
  pool.free(large);
  EXPECT_EXIT(free_logged(pool, large), ::testing::KilledBySignal(SIGABRT),
              refusal(free_not_in_use_text, large));
  // An index inside a record, and a record whose end was overrun into the next block's
  // back tag.
  const std::int32_t r = pool.alloc(64);
  std::fill_n(pool.p() + r - 1, pool.words_of(r), 1);
  EXPECT_EXIT(free_logged(pool, r + 4), ::testing::KilledBySignal(SIGABRT),
              refusal(free_not_in_use_text, r + 4));
  pool.p()[r - 1 + pool.words_of(r)] = 0;
  EXPECT_EXIT(free_logged(pool, r), ::testing::KilledBySignal(SIGABRT), refusal(free_not_in_use_text, r));
}

TEST(SqlPoolDeathTest, FreeWithABadClassWordStops) {
  for (const std::int32_t word : {0, 4, 9, -1}) {
    Pool pool(51'200);
    const std::int32_t r = pool.alloc(1);
    pool.p()[r - 3] = word;
    EXPECT_EXIT(free_logged(pool, r), ::testing::KilledBySignal(SIGABRT), refusal(free_class_text, r))
        << word;
  }
}

TEST(SqlPoolDeathTest, FreeOfAnIndexOutsideThePoolStops) {
  // Below the lower bound (in the header, or below the base), above the upper bound, and
  // indexes whose block would lie beyond the range of a word.
  Pool pool(2000);
  for (const std::int32_t r : {3, 61, -5, 2001, std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::int32_t>::min() + 1}) {
    EXPECT_EXIT(free_logged(pool, r), ::testing::KilledBySignal(SIGABRT), refusal(free_outside_text, r)) << r;
  }
}

TEST_F(SqlPool, NextFitReusesAFreedBlock) {
  Pool pool(51'200);
  const std::int32_t a = pool.alloc(1);
  const std::int32_t b = pool.alloc(33);  // 12 words
  const std::int32_t c = pool.alloc(1);
  pool.free(b);  // alone between blocks in use: the rover moves to it
  EXPECT_EQ(pool.p()[pool.at(1, d_rover)], 12);
  // 16 bytes (8 words) would leave 4: less than 32 bytes, so the whole block is taken.
  EXPECT_EQ(pool.alloc(16), b);
  EXPECT_EQ(pool.words_of(b), 12);
  EXPECT_EQ(pool.at(1, d_in_use), 4 + 12 + 4);
  pool.free(b);
  // 1 byte (4 words) leaves 8, enough to split: the tail is handed out.
  EXPECT_EQ(pool.alloc(1), b + 8);
  EXPECT_NE(a, c);
  EXPECT_TRUE(consistent(pool.p()));
}

TEST_F(SqlPool, ExtensionAreasGrowAndJoin) {
  // Room below the base puts the areas there, with negative indexes.
  const struct {
    std::size_t below;
    std::int32_t first_index;
  } cases[] = {{0, 2001}, {1 << 20, -(1 << 20) / 4 + 1}};
  for (const auto& c : cases) {
    Pool pool(2000, unlimited, default_reservation_bytes, c.below);
    const std::int32_t* p = pool.p();
    const std::int32_t first = pool.at(2, d_first_area);
    for (int i = 0; i < 1000 && pool.at(2, d_extensions) < 2; ++i) ASSERT_NE(pool.alloc(500), 0);
    // 32768 words at least, then 20 per cent more, each rounded to 4 words plus 4.
    const std::int32_t x1 = 32'772;
    const std::int32_t x2 = 39'328;
    EXPECT_EQ(pool.at(2, d_extensions), 2);
    EXPECT_EQ(pool.at(2, d_last_extension), x2);
    EXPECT_EQ(p[first - 1], c.first_index);
    EXPECT_EQ(p[c.first_index], x1 + x2);  // the second area joined the first
    EXPECT_EQ(p[c.first_index - 1], 0);
    EXPECT_EQ(p[at_total], 2000 + x1 + x2);
    EXPECT_EQ(p[at_budget], unlimited - x1 - x2);
    if (c.below == 0) {
      EXPECT_EQ(p[at_upper], c.first_index + x1 + x2 - 1);
      EXPECT_EQ(p[at_lower], 61);
    } else {
      EXPECT_EQ(p[at_upper], 2000);
      EXPECT_EQ(p[at_lower], c.first_index);
    }
    EXPECT_TRUE(consistent(p));
  }
}

TEST_F(SqlPool, LargeRecordsHaveTheirOwnAreas) {
  Pool pool(2000);
  const std::int32_t* p = pool.p();
  const std::int32_t first = pool.at(3, d_first_area);
  const std::int32_t r[3] = {pool.alloc(600), pool.alloc(2000), pool.alloc(5000)};
  const std::int32_t sizes[3] = {260, 524, 1272};
  std::int32_t area[3];
  for (int i = 0; i < 3; ++i) {
    area[i] = r[i] - 12;
    EXPECT_EQ(p[area[i]], sizes[i]);
  }
  // The newest area right after the first, each with a link back.
  EXPECT_EQ(p[first - 1], area[2]);
  EXPECT_EQ(p[area[2] - 1], area[1]);
  EXPECT_EQ(p[area[1] + 1], area[2]);
  EXPECT_EQ(pool.at(3, d_extensions), 3);
  EXPECT_EQ(p[at_total], 2000 + 260 + 524 + 1272);
  pool.free(r[1]);
  EXPECT_EQ(p[area[2] - 1], area[0]);
  EXPECT_EQ(p[area[0] + 1], area[2]);
  EXPECT_EQ(p[at_budget], unlimited - 260 - 1272);
  EXPECT_TRUE(consistent(p));
  pool.free(r[2]);
  pool.free(r[0]);
  EXPECT_EQ(p[first - 1], 0);
  EXPECT_EQ(pool.at(3, d_extensions), 0);
  EXPECT_EQ(p[at_total], 2000);
  EXPECT_EQ(p[at_budget], unlimited);
  EXPECT_EQ(pool.at(3, d_in_use), 0);
}

TEST_F(SqlPool, UsedUpBudgetGivesZeroAndLogs) {
  Pool pool(2000, 0);
  for (std::int32_t bytes : {501, 100}) {
    lines().clear();
    const std::int32_t c = bytes > 500 ? 3 : 1;
    // Class 1 fills its area first; the request that does not fit fails.
    std::int32_t r = 0;
    for (int i = 0; i < 1000 && (r = pool.alloc(bytes)) != 0; ++i) {
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(text_lines(), (std::vector<std::string>{"OS memory allocation error -21110", ""}));
    EXPECT_EQ(pool.p()[at_semaphore], 1);  // both semaphores released
    EXPECT_EQ(pool.at(c, d_semaphore), 1);
    EXPECT_EQ(pool.p()[at_total], 2000);
    EXPECT_EQ(pool.p()[at_budget], 0);
    EXPECT_TRUE(consistent(pool.p()));
  }
}

TEST_F(SqlPool, UsedUpReservationGivesZeroAndLogsTheOsError) {
  // 128 KiB reserved: too little for a 32772-word area, enough for the smaller retry.
  Pool pool(2000, unlimited, 128 << 10);
  for (int i = 0; i < 20 && pool.at(2, d_extensions) == 0; ++i) ASSERT_NE(pool.alloc(500), 0);
  EXPECT_EQ(pool.at(2, d_extensions), 1);
  EXPECT_EQ(pool.at(2, d_last_extension), 260);
  lines().clear();
  EXPECT_EQ(pool.alloc(200'000), 0);
  const auto text = text_lines();
  ASSERT_EQ(text.size(), 3U);
  EXPECT_EQ(text[0], "OS memory allocation error -21109");
  EXPECT_NE(text[1].find("ENOMEM"), std::string::npos) << text[1];
  EXPECT_TRUE(consistent(pool.p()));
}

// Allocates and frees at random; every record is filled with its own index and checked
// before it is freed, so overlapping records are found too.
void random_run(const Pool& pool, std::uint32_t seed, int steps, bool check) {
  std::mt19937 random(seed);
  std::map<std::int32_t, std::int32_t> live;
  const std::int32_t* p = pool.p();
  for (int step = 0; step < steps; ++step) {
    if (live.empty() || random() % 100 < 52) {
      const std::uint32_t kind = random() % 10;
      const std::int32_t n = 1 + static_cast<std::int32_t>(kind < 6 ? random() % 100 : kind < 9 ? random() % 500
                                                                                                : random() % 20000);
      const std::int32_t r = pool.alloc(n);
      ASSERT_NE(r, 0);
      const std::int32_t words = pool.words_of(r);
      ASSERT_GE(words * 4, n);
      for (std::int32_t i = 0; i < words; ++i) ASSERT_EQ(p[r - 1 + i], 0);
      std::fill_n(pool.p() + r - 1, words, r);
      live[r] = words;
    } else {
      auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
      for (std::int32_t i = 0; i < it->second; ++i) ASSERT_EQ(p[it->first - 1 + i], it->first);
      pool.free(it->first);
      live.erase(it);
    }
    if (check && step % 250 == 0) {
      ASSERT_TRUE(consistent(p)) << "step " << step;
    }
  }
  for (const auto& entry : live) pool.free(entry.first);
}

TEST_F(SqlPool, RandomAllocateAndFreeStaysConsistent) {
  Pool pool(8000, unlimited, default_reservation_bytes, 1 << 20);
  random_run(pool, 4711, 8000, true);
  const std::int32_t* p = pool.p();
  ASSERT_TRUE(consistent(p));
  for (std::int32_t c = 1; c <= 3; ++c) {
    EXPECT_EQ(pool.at(c, d_allocations), pool.at(c, d_frees));
    EXPECT_EQ(pool.at(c, d_in_use), 0);
  }
  EXPECT_EQ(pool.at(3, d_extensions), 0);
  EXPECT_LT(p[at_lower], 0);
  EXPECT_EQ(std::int64_t{p[at_total]} + p[at_budget], 8000 + std::int64_t{unlimited});
  // The pool's own check finds nothing wrong either.
  lines().clear();
  dbdyn2 = pool.p();
  dgwcheck1();
  dbdyn2 = nullptr;
  EXPECT_TRUE(lines().empty());
}

TEST_F(SqlPool, ThreadsShareThePool) {
  constexpr std::int32_t threads = 4;
  std::vector<std::max_align_t> area((enqdeq_size(threads) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  Pool pool(8000);
  ASSERT_EQ(enqdeq_init(area.data(), threads, nullptr, pool.p(), 0), 0);
  std::vector<std::thread> workers;
  for (std::int32_t t = 1; t <= threads; ++t) {
    workers.emplace_back([&pool, t] {
      ASSERT_EQ(enqdeq_attach(nullptr, t), 0);
      random_run(pool, static_cast<std::uint32_t>(t), 3000, false);
    });
  }
  for (auto& w : workers) w.join();
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
  ASSERT_TRUE(consistent(pool.p()));
  for (std::int32_t c = 1; c <= 3; ++c) {
    EXPECT_EQ(pool.at(c, d_allocations), pool.at(c, d_frees));
    EXPECT_EQ(pool.at(c, d_in_use), 0);
  }
}

}  // namespace
