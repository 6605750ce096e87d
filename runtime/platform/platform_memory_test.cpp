// Platform memory: word-count allocation with its limit, page-aligned areas, extension
// areas against a budget and without one, memory information and misalignment.
#include "runtime/platform/platform_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "runtime/platform/status.h"
#include "runtime/platform/word_reservation.h"

namespace {

using namespace tavik;

// Checks allocation calls together with their releases: the count handed back, the status pair,
// the address or index, and the budget where there is one. Most tests run tables of cases whose
// expected counts are derived from the system's page size or from the size of a reservation. The
// extension tests first reserve a word array and pass its base, because their areas are placed
// relative to it. Status words start at 9 where success is expected, so a call that leaves them
// alone is noticed.
TEST(PlatformMemory, MdrallKeepsItsLimit) {
  std::int32_t* area = nullptr;
  std::int32_t count = 10;
  EXPECT_EQ(mdrall(&area, &count), 0);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(count, 10);
  // Touches the last of the ten words, so that a memory checker would notice a short area.
  area[9] = 1;
  mdrdal_c(&area, 0, 0);
  EXPECT_EQ(area, nullptr);
  mdrdal_c(&area, 0, 0);  // nothing to release

  count = max_request_words + 1;
  // Going over the limit also returns 0, so the count and the address carry the proof of refusal.
  EXPECT_EQ(mdrall(&area, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(area, nullptr);
}

TEST(PlatformMemory, PageAlignedAreasAndTheirRelease) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // A page holds page / 4 words, so page / 2 words are two pages: one word more than a page rounds
  // up to that, and exactly two pages stay as they are. The 5 MB case holds at least one whole 2
  // MB page wherever it starts.
  const struct {
    std::int32_t kind, count, rounded;
    bool aligned;
  } cases[] = {
      {2, 1, static_cast<std::int32_t>(page / 4), true},
      {3, static_cast<std::int32_t>(page / 4) + 1, static_cast<std::int32_t>(page / 2), true},
      {2, static_cast<std::int32_t>(page / 2), static_cast<std::int32_t>(page / 2), true},
      {0, 5, 5, false},
      // Large enough to be advised huge pages: still exactly the caller's and released whole.
      {2, (5 << 20) / 4 + 1, (5 << 20) / 4 + static_cast<std::int32_t>(page / 4), true},
  };
  for (const auto& c : cases) {
    std::int32_t status[2] = {9, 9};
    std::int32_t* area = nullptr;
    std::int32_t count = c.count;
    mdrall0(status, &area, &count, c.kind);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], -1);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(count, c.rounded);
    if (c.aligned) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area) % page, 0U);
    }
    std::fill_n(area, count, 7);  // all of the rounded area belongs to the caller
    // The fill began at the area's first word, so the pointer kept just below it is intact for
    // this release.
    mdrdal_c(&area, 0, c.kind);
    EXPECT_EQ(area, nullptr);
  }
  std::int32_t status[2];
  std::int32_t* area = nullptr;
  std::int32_t count = max_request_words + 1;
  mdrall0(status, &area, &count, 2);
  EXPECT_EQ(status[0], memory_refused);
  // The limit is checked before the platform is asked, so there is no OS error to report.
  EXPECT_EQ(status[1], -1);
  EXPECT_EQ(count, 0);
}

TEST(PlatformMemory, AreasAgainstABudget) {
  ReservedWordArray pool(reserve_word_array(64, 1 << 20));
  // The 64 words of the array take 256 bytes of the reservation, which leaves 262,080 words.
  const std::int32_t room = ((1 << 20) - 256) / 4;
  const std::int32_t no_os_word = -1;
  // mdramo reports a failed take_area under the name of malloc, so an exhausted reservation is
  // expected as ENOMEM from there.
  const std::int32_t refused = os_errno_word(os_op("malloc"), ENOMEM);
  // The last three cases have the largest possible budget, so only the limit or the reservation
  // can refuse them.
  const struct {
    std::int32_t budget, count;
    std::int32_t code, os_word;
  } cases[] = {
      {1000, 100, 0, no_os_word},
      {101, 100, 0, no_os_word},
      {100, 100, budget_used_up, no_os_word},  // the budget would not stay above 0
      {0, 100, budget_used_up, no_os_word},
      {-5, 1, budget_used_up, no_os_word},
      {std::numeric_limits<std::int32_t>::max(), max_request_words + 1, memory_refused, no_os_word},
      {std::numeric_limits<std::int32_t>::max(), room + 1, memory_refused, refused},  // reservation used up
      {std::numeric_limits<std::int32_t>::max(), room, 0, no_os_word},
  };
  // All cases share one pool. Each granted area is returned within its round, which the last case
  // depends on, as it takes the whole room.
  for (const auto& c : cases) {
    std::int32_t status[2] = {9, 9};
    std::int32_t budget = c.budget;
    std::int32_t index = 0;
    std::int32_t count = c.count;
    mdramo(status, &budget, pool.get(), &index, &count);
    EXPECT_EQ(status[0], c.code) << c.budget << "/" << c.count;
    EXPECT_EQ(status[1], c.os_word) << c.budget << "/" << c.count;
    if (c.code != 0) {
      EXPECT_EQ(count, 0);
      // Words already taken from the budget must have been put back by the failed call.
      EXPECT_EQ(budget, c.budget);
      continue;
    }
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(budget, c.budget - c.count);
    EXPECT_EQ(index, 64 + 1);  // right after the array: every area reuses the same room
    // The index is 1-based, so 65 is the word at offset 64.
    std::int32_t* words = pool.get() + index - 1;
    std::fill_n(words, count, 3);
    mdrdam_c(&budget, pool.get(), index, count);
    EXPECT_EQ(budget, c.budget);
  }
}

TEST(PlatformMemory, WordSpaceAreas) {
  // The third argument asks for 4096 bytes below the base, which is 1024 words.
  ReservedWordArray space(reserve_word_array(64, 1 << 20, 4096));
  std::int32_t index = 0;
  std::int32_t count = 10;
  mdrral(space.get(), &index, &count);
  EXPECT_EQ(count, 10);
  // The lowest of those words is at offset -1024, and the 1-based index adds one.
  EXPECT_EQ(index, -1023);  // the bottom of the room below the base
  count = max_request_words + 1;
  mdrral(space.get(), &index, &count);
  EXPECT_EQ(count, 0);

  // A base outside any reservation gets C-allocator memory only within reach of it.
  void* far = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The expected refusal rests on this mapping lying out of reach of the C allocator's memory.
  ASSERT_NE(far, MAP_FAILED);
  count = 10;
  mdrral(static_cast<std::int32_t*>(far), &index, &count);
  EXPECT_EQ(count, 0);
  munmap(far, 4096);
}

TEST(PlatformMemory, MemoryInformationAndMisalignment) {
  const std::int32_t answers[][2] = {{3, 1}, {0, -1}, {2, -1}, {4, -1}};
  for (const auto& a : answers) {
    // A copy is needed, since the call overwrites the question with its answer.
    std::int32_t item = a[0];
    mdrmeminfo(&item);
    EXPECT_EQ(item, a[1]) << a[0];
  }
  // The addresses are only used as numbers and never read, so they need no memory behind them.
  // 0x1FFF is one byte short of a 4096 boundary and gives the largest misalignment, 0xFFF.
  const struct {
    std::uintptr_t address;
    std::int32_t boundary, misalignment;
  } cases[] = {{0x1003, 16, 3}, {0x1000, 4096, 0}, {0x1FFF, 4096, 0xFFF}, {0x1234, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(mdrvma_c(reinterpret_cast<const void*>(c.address), c.boundary), c.misalignment);
  }
}

}  // namespace
