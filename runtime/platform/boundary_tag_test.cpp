// The boundary-tag allocator in a caller-given array: format, sizes in units, whole or
// split blocks, merging on free, and the statistic in the anchor.
#include "runtime/platform/boundary_tag.h"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/platform_memory.h"

namespace {

struct ArraySpace {
  explicit ArraySpace(std::int32_t size, std::int32_t unit = 4) : w(static_cast<std::size_t>(size), 77) {
    std::int32_t s = size;
    space1_c(w.data(), &s, -unit);
  }
  std::int32_t alloc(std::int32_t n) {
    std::int32_t r = 0;
    return space1_c(w.data(), &r, n);
  }
  std::int32_t free(std::int32_t r) { return space1_c(w.data(), &r, 0); }
  std::vector<std::int32_t> w;
};

TEST(ArraySpace, FormatLayout) {
  ArraySpace a(100);
  const std::int32_t header[] = {100, 4, 0, 4, -91, 8, 8, -1, 91, 4, 4};
  for (std::size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(a.w[i], header[i]) << "element " << i;
  EXPECT_EQ(a.w[50], 0);
  EXPECT_EQ(a.w[99], -1);
}

TEST(ArraySpace, TooSmallToFormatIsLeftAloneAndRefused) {
  // 13 words hold the smallest block.
  const struct {
    std::int32_t size, unit, result;
  } cases[] = {{12, 4, tavik::memory_refused}, {0, 1, tavik::memory_refused}, {13, 4, 13}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> w(static_cast<std::size_t>(c.size), 5);
    std::int32_t size = c.size;
    EXPECT_EQ(space1_c(w.data(), &size, -c.unit), c.result) << c.size << "/" << c.unit;
    EXPECT_EQ(size, c.result);
    EXPECT_EQ(w == std::vector<std::int32_t>(static_cast<std::size_t>(c.size), 5), c.result < 0);
  }
}

TEST(ArraySpace, BlockSizesInUnits) {
  const struct {
    std::int32_t unit, bytes, words;
  } cases[] = {{4, 1, 4}, {4, 8, 4}, {4, 9, 5}, {1, 1, 4}, {1, 2, 4}, {1, 3, 5}, {8, 17, 5}};
  for (const auto& c : cases) {
    ArraySpace a(100, c.unit);
    const std::int32_t r = a.alloc(c.bytes);
    ASSERT_NE(r, 0);
    EXPECT_EQ(a.w[r - 2], -c.words) << c.unit << "/" << c.bytes;
    EXPECT_EQ(a.w[r - 3 + c.words], -c.words);  // the footer
  }
}

TEST(ArraySpace, ClearsARecordOnlyWhenFreed) {
  ArraySpace a(100);
  std::fill(a.w.begin() + 11, a.w.begin() + 98, 77);  // what earlier records left behind
  const std::int32_t r = a.alloc(8);
  EXPECT_EQ(r, 8 + 91 - 4 + 2);  // the tail of the free block
  EXPECT_EQ(a.w[r - 1], 77);     // not cleared
  a.w[r - 1] = 5;
  EXPECT_EQ(a.free(r), 5);
  EXPECT_EQ(a.w[r - 1], 0);
  EXPECT_EQ(a.w[r], 0);
  EXPECT_EQ(a.w[8], 91);  // merged back into one block
  EXPECT_EQ(a.w[98], 91);
}

TEST(ArraySpace, TakesAWholeBlockWhenTheRestIsTooSmall) {
  ArraySpace a(100);
  const std::int32_t r = a.alloc(4 * 86);  // 88 words would leave 3
  EXPECT_EQ(r, 10);
  EXPECT_EQ(a.w[8], -91);
  EXPECT_EQ(a.w[5], 4);  // the list holds only the anchor
  EXPECT_EQ(a.alloc(1), 0);
  EXPECT_EQ(a.w[4], 0);  // statistic: the first block is in use
}

TEST(ArraySpace, FreeMergesWithNeighboursInEveryOrder) {
  const std::array<std::array<int, 3>, 6> orders = {{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
  for (const auto& order : orders) {
    ArraySpace a(100);
    const std::int32_t r[3] = {a.alloc(8), a.alloc(20), a.alloc(12)};
    for (int i : order) a.free(r[i]);
    EXPECT_EQ(a.w[8], 91);
    EXPECT_EQ(a.w[98], 91);
    EXPECT_EQ(a.w[5], 8);  // one free block on the list
    EXPECT_EQ(a.w[6], 8);
    EXPECT_EQ(a.w[9], 4);
    EXPECT_EQ(a.alloc(4 * 86), 10);  // all of it can be taken at once again
  }
  ArraySpace a(100);
  EXPECT_EQ(a.free(0), 0);
}

TEST(ArraySpace, TwinsForward) {
  std::vector<std::int32_t> w(64);
  std::int32_t size = 64;
  const std::int32_t format = -4;
  space1(w.data(), &size, &format);
  std::int32_t r = 0;
  const std::int32_t n = 4;
  EXPECT_EQ(lrspc1(w.data(), &r, &n), 8 + 55 - 4 + 2);
  r = 0;
  EXPECT_EQ(lrspc1_c(w.data(), &r, 4), 8 + 51 - 4 + 2);
}

}  // namespace
