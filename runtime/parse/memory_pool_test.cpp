// Tests of the memory pool (element sizes, splitting, merging, growth, destruction,
// exits through the recovery point) and of the list.
#include "runtime/parse/memory_pool.h"

#include <gtest/gtest.h>

#include <climits>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "runtime/parse/list.h"
#include "runtime/parse/toolkit_fixture.h"

namespace {

using tavik::MemPool;

// Size word of the element holding block, in 8-byte units (negative while in use).
std::int64_t element_size(void* block) { return static_cast<std::int64_t*>(block)[-1]; }

// Records the sizes the pool asks its allocation routine for.
std::vector<std::int32_t> requests;
int refuse_after = -1;
void* recording_allocator(void* p, std::int32_t bytes) {
  if (p == nullptr) {
    requests.push_back(bytes);
    if (refuse_after >= 0 && static_cast<int>(requests.size()) > refuse_after) return nullptr;
  }
  return allocator(p, bytes);
}

class PoolTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    requests.clear();
    refuse_after = -1;
    pool_.routine.heap = recording_allocator;
    pool_.min_extension = 0;
  }
};

TEST_F(PoolTest, ElementSizesFollowTheRequest) {
  // Data counts in 8-byte units plus two tag words; four units at least.
  const struct {
    std::int32_t bytes;
    std::int64_t words;
  } cases[] = {{1, 4}, {8, 4}, {16, 4}, {17, 5}, {24, 5}, {25, 6}, {100, 15}};
  for (const auto& c : cases) {
    void* p = MemAlloc(&pool_, nullptr, c.bytes);
    EXPECT_EQ(element_size(p), -c.words) << c.bytes;
    std::memset(p, 0xAB, static_cast<std::size_t>(c.bytes));
  }
  EXPECT_EQ(MemAlloc(&pool_, nullptr, 0), nullptr);
  EXPECT_EQ(MemAlloc(&pool_, nullptr, -5), nullptr);
  EXPECT_EQ(stats_[2], 7);
}

// The first block (512 words) holds one free element of 504 words. Allocations are
// carved from the end of the free element, so later ones lie below earlier ones.
TEST_F(PoolTest, FreeElementSplitsOnlyWhenFourWordsRemain) {
  void* hole = MemAlloc(&pool_, nullptr, 64);    // 10 words
  MemAlloc(&pool_, nullptr, 8);                  // 4 words, below the hole
  MemAlloc(&pool_, nullptr, 488 * 8);            // 490 words: the rest, whole
  MemFree(&pool_, hole);                         // the only free element now
  ASSERT_EQ(element_size(hole), 10);
  void* whole = MemAlloc(&pool_, nullptr, 40);   // needs 7: 3 over, handed out whole
  EXPECT_EQ(whole, hole);
  EXPECT_EQ(element_size(whole), -10);
  MemFree(&pool_, whole);
  void* carved = MemAlloc(&pool_, nullptr, 32);  // needs 6: 4 over, split
  EXPECT_EQ(static_cast<char*>(carved), static_cast<char*>(hole) + 4 * 8);
  EXPECT_EQ(element_size(carved), -6);
  EXPECT_EQ(element_size(hole), 4);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(PoolTest, FreeingBetweenFreeNeighboursMerges) {
  void* a = MemAlloc(&pool_, nullptr, 16);
  void* b = MemAlloc(&pool_, nullptr, 16);
  void* c = MemAlloc(&pool_, nullptr, 16);
  MemAlloc(&pool_, nullptr, 490 * 8);  // the rest of the block
  MemFree(&pool_, a);
  MemFree(&pool_, c);
  MemFree(&pool_, b);
  // One free element of 12 words, starting at the lowest of the three.
  EXPECT_EQ(element_size(c), 12);
  void* again = MemAlloc(&pool_, nullptr, 80);  // needs 12
  EXPECT_EQ(again, c);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(PoolTest, GrowsByBlocksOfTheNeededSize) {
  MemAlloc(&pool_, nullptr, 8);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], 512 * 8);  // the smallest block: 4 KB
  // A request beyond the minimum block gets a later block of exactly words + 5.
  void* big = MemAlloc(&pool_, nullptr, 10000 * 8);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], (10000 + 5) * 8);
  std::memset(big, 1, 10000 * 8);
  EXPECT_EQ(stats_[0], 2);
  EXPECT_EQ(stats_[3], stats_[1]);
}

TEST_F(PoolTest, FirstBlockOfALargeRequestAndMinimumExtension) {
  void* big = MemAlloc(&pool_, nullptr, 2000 * 8);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (2000 + 10) * 8);
  MemFree(&pool_, big);
  MemDestroy(&pool_);
  pool_.min_extension = 65536;  // 32-bit words
  MemAlloc(&pool_, nullptr, 8);
  EXPECT_EQ(requests.back(), 65536 * 4);
}

// The reserved allocations and an extension's worth of small ones fit the first block; a
// pool with a block, or sizes no block could hold, goes on as before.
TEST_F(PoolTest, ReservedFirstBlockHoldsTheNamedAllocationsAndAnExtension) {
  pool_.min_extension = 2048;  // 32-bit words: 1,024 units
  const std::int32_t sizes[] = {2000 * 8, 1000 * 8 - 3};
  tavik::reserve_first_block(&pool_, sizes);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (2000 + 2 + 1000 + 2 + 1024 + 10) * 8);
  void* first = MemAlloc(&pool_, nullptr, sizes[0]);
  void* second = MemAlloc(&pool_, nullptr, sizes[1]);
  std::memset(first, 1, static_cast<std::size_t>(sizes[0]));
  std::memset(second, 2, static_cast<std::size_t>(sizes[1]));
  for (int i = 0; i < 85; ++i) MemAlloc(&pool_, nullptr, 80);  // 12 units each: 1,020
  EXPECT_EQ(requests.size(), 1u);
  tavik::reserve_first_block(&pool_, sizes);
  EXPECT_EQ(requests.size(), 1u);
  MemDestroy(&pool_);
  const std::int32_t too_large[] = {INT32_MAX - 7, INT32_MAX - 7};
  tavik::reserve_first_block(&pool_, too_large);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(pool_.first_block, nullptr);
}

TEST_F(PoolTest, ReallocationCopiesTheSmallerSize) {
  auto* old_block = static_cast<char*>(MemAlloc(&pool_, nullptr, 40));
  for (int i = 0; i < 40; ++i) old_block[i] = static_cast<char>(i);
  auto* smaller = static_cast<char*>(MemAlloc(&pool_, old_block, 10));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(smaller[i], i);
  auto* larger = static_cast<char*>(MemAlloc(&pool_, smaller, 200));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(larger[i], i);
  EXPECT_EQ(stats_[0], 1);
}

TEST_F(PoolTest, DestroyThenAllocateStartsAFreshBlock) {
  for (int i = 0; i < 100; ++i) MemAlloc(&pool_, nullptr, 300);
  MemDestroy(&pool_);
  EXPECT_EQ(pool_.first_block, nullptr);
  MemFree(&pool_, reinterpret_cast<void*>(16));  // no first block: ignored
  MemDestroy(&pool_);                            // nothing to do
  MemAlloc(&pool_, nullptr, 8);
  EXPECT_NE(pool_.first_block, nullptr);
  EXPECT_EQ(stats_[0], 1);
  EXPECT_EQ(stats_[2], 1);
}

TEST_F(PoolTest, ExhaustionLeavesThroughTheRecoveryPoint) {
  refuse_after = 1;
  volatile int allocations = 0;
  const int code = setjmp(pool_.recovery);
  if (code == 0) {
    for (;;) {
      MemAlloc(&pool_, nullptr, 1000);
      allocations = allocations + 1;
    }
  }
  EXPECT_EQ(code, tavik::mem_trap_exhausted);
  EXPECT_GT(allocations, 0);
  // The heap is intact: what it holds can still be freed and the pool destroyed.
}

TEST_F(PoolTest, DamageLeavesWithCodeTwo) {
  void* p = MemAlloc(&pool_, nullptr, 24);
  MemAlloc(&pool_, nullptr, 24);
  MemFree(&pool_, p);
  int code = setjmp(pool_.recovery);
  if (code == 0) MemFree(&pool_, p);  // freed twice
  EXPECT_EQ(code, tavik::mem_trap_corrupt);
  void* q = MemAlloc(&pool_, nullptr, 24);
  static_cast<std::int64_t*>(q)[3] = 99;  // an overrun into the next element's tag
  code = setjmp(pool_.recovery);
  if (code == 0) MemFree(&pool_, q);
  EXPECT_EQ(code, tavik::mem_trap_corrupt);
}

// A word space the pool can draw on: a bump allocator over a static array.
std::int32_t word_space[1 << 16];
std::int32_t word_space_next = 1;
std::int32_t word_space_freed = 0;
void word_space_routine(std::int32_t* base, std::int32_t* index, std::int32_t bytes) {
  EXPECT_EQ(base, word_space);
  if (bytes == 0) {
    ++word_space_freed;
    return;
  }
  const std::int32_t words = (bytes + 3) / 4 + 1;  // an odd start: blocks only 4-aligned
  if (word_space_next + words > (1 << 16)) {
    *index = 0;
    return;
  }
  *index = word_space_next + 1;
  word_space_next += words;
}

TEST(PoolSpaceBase, AllocatesInsideTheWordSpace) {
  MemPool pool{};
  pool.routine.space = word_space_routine;
  pool.space_base = word_space;
  pool.min_extension = 1024;
  const int code = setjmp(pool.recovery);
  if (code == 0) {
    for (int i = 0; i < 50; ++i) {
      auto* p = static_cast<std::int64_t*>(MemAlloc(&pool, nullptr, 200));
      EXPECT_GE(reinterpret_cast<std::int32_t*>(p), word_space);
      EXPECT_LT(reinterpret_cast<std::int32_t*>(p), word_space + (1 << 16));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
      p[0] = i;
    }
    MemDestroy(&pool);
    EXPECT_EQ(word_space_freed, 3);
    // Running out of the word space traps with 1.
    for (;;) MemAlloc(&pool, nullptr, 100000);
  }
  EXPECT_EQ(code, tavik::mem_trap_exhausted);
  MemDestroy(&pool);
}

TEST(PoolBlocks, BlockRoutinesWithoutAPool) {
  EXPECT_EQ(BlockAlloc(nullptr, 64), nullptr);
  BlockFree(nullptr, nullptr);
  EXPECT_EQ(SetAlloc(), 0);
  void* p = allocator(nullptr, 16);
  p = allocator(p, 32);
  EXPECT_EQ(allocator(p, 0), nullptr);
}

TEST_F(PoolTest, ListAppendsAndIterates) {
  tavik::List* list = LisCreate(&pool_);
  EXPECT_EQ(LisFirst(list), nullptr);
  EXPECT_EQ(LisNext(list), nullptr);
  int objects[3] = {1, 2, 3};
  for (int& o : objects) LisAppend(list, &o);
  LisAppend(nullptr, &objects[0]);
  EXPECT_EQ(LisCount(list), 3);
  EXPECT_EQ(LisFirst(list), &objects[0]);
  EXPECT_EQ(LisNext(list), &objects[1]);
  EXPECT_EQ(LisNext(list), &objects[2]);
  EXPECT_EQ(LisNext(list), nullptr);
  EXPECT_EQ(LisNext(list), nullptr);
  EXPECT_EQ(LisLast(list), &objects[2]);
  int sum = 0;
  for (tavik::ListCell* c = LisIterate(list); c != nullptr; c = LisMore(c)) sum += *static_cast<int*>(LisObject(c));
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(LisCount(nullptr), 0);
  EXPECT_EQ(LisFirst(nullptr), nullptr);
  EXPECT_EQ(LisLast(nullptr), nullptr);
  LisDestroy(list);
  LisDestroy(nullptr);
  EXPECT_EQ(stats_[0], 0);  // every cell and the record went back
}

}  // namespace
