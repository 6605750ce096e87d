// Sizing of the kernel area: refused figures with their startup entry, and the size.
#include "kernel/dksizs/kernel_sizing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::kernel {
namespace {

using Figures = std::array<std::int32_t, 4>;  // size out, transactions, databanks, tables
using Pages = std::array<std::int32_t, 3>;
using Threads = std::array<std::int32_t, 4>;  // request, background, I/O servers, users

class SizingTest : public testing::KernelLogTest {
 protected:
  struct Result {
    std::int32_t code;
    std::int32_t size;
  };
  static Result size(Figures f, Pages p, Threads t, std::int32_t build = build_single_user) {
    std::int32_t status[2] = {99, 99};
    f[0] = -5;
    size_kernel_area(status, f.data(), p.data(), t.data(), build);
    return {status[0], f[0]};
  }
  // The single-user size before rounding: buffers, header, databank and table areas, a
  // frame and a bucket per page, two words per 128 pages, and 106 + 588 words for the
  // transaction state area, the reserved word, three descriptors with their partition
  // records and the margin above the last frame.
  static std::int64_t s_of(std::int32_t d, std::int32_t t, Pages p) {
    const std::int64_t n = p[0] + p[1] + p[2];
    return (2048LL * p[0] + 16384LL * p[1] + 65536LL * p[2]) / 4 + 179 + 54 * d + hash_area_words(d) + 14 * t +
           hash_area_words(t) + 20 * n + 2 * (p[0] / 128 + p[1] / 128 + p[2] / 128) + 409 + 106;
  }
};

TEST_F(SizingTest, RefusedFiguresWriteTheStartupEntry) {
  struct Case {
    Figures figures;
    Threads threads;
    std::int32_t build, code;
    std::string line;
    Pages pages{100, 10, 0};
  };
  const std::vector<Case> cases = {
      {{0, 0, 3, 400}, {1, 0, 0, 1}, build_single_user, -3, "Too few concurrently opened databanks specified = 3"},
      {{0, 0, 40, 3}, {1, 0, 0, 1}, build_single_user, -4, "Too few concurrently opened tables specified = 3"},
      {{0, 0, 40, 400}, {2, 0, 0, 1}, build_single_user, -5, "Invalid number of request threads specified = 2"},
      {{0, 0, 40, 400}, {1, 0, 1, 1}, build_single_user, -5, "Invalid number of I/O servers specified = 1"},
      {{0, 0, 40, 400}, {1, 0, 0, 2}, build_single_user, -5, "Invalid number of users specified = 2"},
      {{0, 0, 40, 400}, {1, 1, 0, 1}, build_single_user, -6, "Invalid number of background threads specified = 1"},
      {{0, 9, 40, 400}, {4, 2, 2, 50}, build_multi_user, -4, "Too few concurrent transactions specified = 9"},
      {{0, 10, 40, 400}, {0, 2, 2, 50}, build_multi_user, -5, "Invalid number of request threads specified = 0"},
      {{0, 10, 40, 400}, {4, 0, 2, 50}, build_multi_user, -6, "Invalid number of background threads specified = 0"},
      // A negative page count would make a negative size.
      {{0, 0, 40, 400}, {1, 0, 0, 1}, build_single_user, -5, "Invalid number of pages specified = -1", {-1, 10, 0}},
      {{0, 0, 40, 400}, {1, 0, 0, 1}, build_single_user, -5, "Invalid number of pages specified = -9", {100, 10, -9}},
      {{0, 10, 40, 400}, {4, 2, 2, 50}, build_multi_user, -5, "Invalid number of pages specified = -2", {100, -2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lines().clear();
    const Result r = size(c.figures, c.pages, c.threads, c.build);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Tavik SQL Startup Error",
                                                 "         Error when initializing bufferpool (DKSTA9)",
                                                 "         " + c.line, ""}));
  }
}

TEST_F(SizingTest, SizeIsTheFormulaRoundedTo512) {
  struct Case {
    std::int32_t d, t;
    Pages pages;
  };
  for (const Case& c : {Case{4, 4, {0, 0, 0}}, Case{40, 400, {1600, 800, 100}}, Case{20, 500, {127, 128, 0}},
                        Case{12, 12, {1, 1, 1}}}) {
    SCOPED_TRACE(c.d);
    const Result r = size({0, 0, c.d, c.t}, c.pages, {1, 0, 0, 1});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.size % 512, 0);
    EXPECT_GE(r.size, s_of(c.d, c.t, c.pages));
    EXPECT_LT(r.size, s_of(c.d, c.t, c.pages) + 512);
  }
  EXPECT_TRUE(lines().empty());
  // One more 2K page adds 532 words, two more at every 128th page of a pool.
  EXPECT_EQ(s_of(40, 400, {101, 0, 0}) - s_of(40, 400, {100, 0, 0}), 532);
  EXPECT_EQ(s_of(40, 400, {128, 0, 0}) - s_of(40, 400, {127, 0, 0}), 534);
}

TEST_F(SizingTest, SmallCountsStillGetABucket) {
  EXPECT_EQ(hash_area_words(4), 4);
  EXPECT_EQ(hash_area_words(11), 4);
  EXPECT_EQ(hash_area_words(12), 4);
  EXPECT_EQ(hash_area_words(40), 13);
  EXPECT_EQ(size({0, 0, 4, 4}, {10, 10, 0}, {1, 0, 0, 1}).code, 0);
}

TEST_F(SizingTest, MultiUserSizeAndHugeCounts) {
  const Result r = size({0, 10, 40, 400}, {1600, 800, 100}, {4, 2, 0, 50}, build_multi_user);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.size % 512, 0);
  EXPECT_GT(r.size, size({0, 0, 40, 400}, {1600, 800, 100}, {1, 0, 0, 1}).size);
  // A size beyond a word is handed on as one the allocator refuses, not as a wrapped count.
  const Result huge = size({0, 0, 40, 400}, {0, 0, 1'000'000}, {1, 0, 0, 1});
  EXPECT_EQ(huge.code, 0);
  EXPECT_GT(huge.size, 250'000'000);
}

TEST_F(SizingTest, ExportedRoutineSizesTheSingleUserBuild) {
  Figures f{0, 0, 3, 400};
  Pages p{100, 10, 0};
  Threads t{1, 0, 0, 1};
  std::int32_t status[2];
  dksiz9(status, f.data(), p.data(), t.data());
  EXPECT_EQ(status[0], -3);
  ASSERT_EQ(lines().size(), 4u);
  EXPECT_EQ(lines()[2], "         Too few concurrently opened databanks specified = 3");
  f[2] = 4;
  dksiz9(status, f.data(), p.data(), t.data());
  EXPECT_EQ(status[0], 0);
  EXPECT_GT(f[0], 0);
}

}  // namespace
}  // namespace tavik::kernel
