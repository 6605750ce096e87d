// Kernel start and stop, information values and the statistics read-out.
#include "kernel/dkenvs/kernel_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dksizs/kernel_sizing.h"

namespace tavik::kernel {
namespace {

using Pages = std::array<std::int32_t, 3>;

// Each test brings up its own kernel area, because kw() reads one area shared by the whole
// process. The log capture inherited from KernelLogTest lets a test check that a refusal reached
// only the caller.
class KernelStartTest : public testing::KernelLogTest {
 protected:
  void TearDown() override {
    // StartRefusals begins by expecting that nothing is allocated, so no test may leave an area
    // behind. Tests that release their area themselves reach this call with none left.
    release_kernel_area();
    LogCapture::TearDown();
  }
  // Sizes and allocates the area without laying it out; that is left to start(). dkmbp0_c needs
  // the size that dksiz9 puts in figures[0], so the order is fixed. A failed ASSERT here leaves
  // only this helper, and the calling test runs on.
  static void allocate(Pages pages) {
    std::array<std::int32_t, 4> figures{0, 0, 20, 100};
    std::array<std::int32_t, 4> threads{1, 0, 0, 1};
    std::int32_t status[2];
    dksiz9(status, figures.data(), pages.data(), threads.data());
    dkmbp0_c(status, figures[0], 20, 100, pages.data());
    ASSERT_EQ(status[0], 0);
  }
  // Runs dkbeg1 with the path list and database name; returns word 0 of the record.
  static std::int32_t start(const std::string& paths, const std::string& name, std::int32_t mode = start_engine) {
    // Four header words, then the texts rounded up to whole words: "./data" and "MYDB" are 10
    // bytes, so (10 + 3) / 4 = 3 words and 7 in all.
    std::vector<std::int32_t> record(4 + (paths.size() + name.size() + 3) / 4, 0);
    record[start_record::mode] = mode;
    record[start_record::path_list_length] = static_cast<std::int32_t>(paths.size());
    record[start_record::name_length] = static_cast<std::int32_t>(name.size());
    char* text = reinterpret_cast<char*>(record.data()) + start_record::text_byte;
    std::memcpy(text, paths.data(), paths.size());
    // The texts follow each other without a terminator, so the name can be found only through the
    // path list's length.
    std::memcpy(text + paths.size(), name.data(), name.size());
    dkbeg1(record.data());
    return record[start_record::mode];
  }
  static std::array<std::int32_t, 2> statistic(std::int32_t item) {
    std::array<std::int32_t, 2> a{};
    dkgbs0_c(&a[0], &a[1], item);
    return a;
  }
};

TEST_F(KernelStartTest, StartBuildsTheAreaWithTwoPoolsWithout64K) {
  allocate({100, 20, 0});
  EXPECT_EQ(start("./data", "MYDB"), started);
  EXPECT_EQ(kw(area::state), state_built);
  EXPECT_EQ(kw(area::database_name_length), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&kw(area::database_name)), 4), "MYDB");
  EXPECT_EQ(kw(area::largest_page_bytes), 16384);
  EXPECT_EQ(kw(area::max_record_length), 3000);
  // The first pool's next leads to the second pool, whose next of 0 ends the chain: a page count
  // of 0 gets no pool.
  EXPECT_EQ(kw(kw(kw(area::first_pool) + pool::next) + pool::next), 0);
  EXPECT_TRUE(lines().empty());
  // The generator's start builds the same area.
  EXPECT_EQ(start("", "", start_generator), started);
  // The earlier start left 4 here, so 0 shows that a second start on the same area lays it out
  // again.
  EXPECT_EQ(kw(area::database_name_length), 0);
}

TEST_F(KernelStartTest, StartRefusals) {
  EXPECT_EQ(start("", "DB"), err::bad_parameter);  // nothing allocated
  allocate({10, 10, 0});
  EXPECT_EQ(start("", std::string(257, 'x')), err::bad_parameter);
  EXPECT_NE(kw(area::state), state_built);
  // Without the constant block: -74, reported to the caller only.
  dkcsp1[csp::sentinel - 1] = 0;
  // Kept in a local so that the sentinel is back before anything else runs: dkcsp1 outlives this
  // test, and later starts would fail on it.
  const std::int32_t result = start("", "DB");
  dkcsp1[csp::sentinel - 1] = csp::sentinel_value;
  EXPECT_EQ(result, err::constant_block_missing);
  EXPECT_TRUE(lines().empty());
}

// The test lays the area out itself, as the server would. The names differ in length, so a length
// of 6 after starting with "OTHER" proves that "SHARED" was kept. The state a single-user start
// leaves does not count as ready here.
TEST_F(KernelStartTest, MultiUserStartOnlyChecksTheSharedArea) {
  std::array<std::int32_t, 4> figures{0, 20, 20, 100};
  std::array<std::int32_t, 4> threads{2, 1, 0, 5};
  Pages pages{20, 4, 0};
  std::int32_t status[2];
  size_kernel_area(status, figures.data(), pages.data(), threads.data(), build_multi_user);
  dkmbp0_c(status, figures[0], 20, 100, pages.data());
  ASSERT_EQ(lay_out_kernel_area(build_multi_user, "SHARED", 20), 0);
  EXPECT_EQ(start("", "OTHER"), shared_area_ready);
  EXPECT_EQ(kw(area::database_name_length), 6);  // not rebuilt
  kw(area::state) = state_built;
  EXPECT_EQ(start("", "OTHER"), shared_area_not_ready);
  EXPECT_EQ(statistic(24), (std::array<std::int32_t, 2>{1, 0}));
}

TEST_F(KernelStartTest, InformationValues) {
  allocate({10, 10, 2});
  ASSERT_EQ(start("", "DB"), started);
  struct Case {
    std::int32_t item, value;
  };
  for (const Case& c : {Case{1, 16000}, Case{2, 16000}, Case{3, 65536}, Case{4, 0}, Case{9, -1}, Case{0, -1}}) {
    // dkipv1 overwrites the item number with its answer, so every case passes a copy.
    std::int32_t item = c.item;
    dkipv1(&item);
    EXPECT_EQ(item, c.value) << c.item;
  }
  const std::int32_t stamp = 424242;
  dkboo1(&stamp);
  EXPECT_EQ(kw(area::system_stamp), stamp);
  // Starts at 5 so that the 0 checked below must have been written by dkpin1.
  std::int32_t status[2] = {5, 5};
  dkpin1(status);
  EXPECT_EQ(status[0], 0);
}

TEST_F(KernelStartTest, StatisticsReadOut) {
  allocate({10, 10, 0});
  ASSERT_EQ(start("", "DB"), started);
  const std::int32_t p2 = kw(area::first_pool);
  const std::int32_t p16 = kw(p2 + pool::next);
  kw(p2 + pool::page_requests) = 5;
  kw(p16 + pool::page_requests) = 7;
  kw(p16 + pool::pages_swapped_out) = 2;
  kw(area::pages_written) = 11;
  kw(area::cache_inserts) = 9;
  kw(area::cache_deletes) = 4;
  dkhma0_c(kw(area::table_hash));
  struct Case {
    std::int32_t item, count, value;
  };
  // Item 4 adds up the requests of both pools (5 + 7 = 12), while items 5 and 6 give them singly.
  // Item 55 is inserts less deletes, 9 - 4 = 5. Item 24 is unavailable here but answered in the
  // multi-user build.
  for (const Case& c : {Case{23, -2, 0}, Case{0, -2, 0}, Case{-2, -2, 0}, Case{56, -2, 0}, Case{-1, 1, 0},
                        Case{40, 1, 0}, Case{2, 1, 11}, Case{4, 1, 12}, Case{5, 1, 5}, Case{6, 1, 7},
                        Case{7, 1, 0}, Case{15, 1, 0}, Case{12, 1, 2}, Case{24, -1, 0}, Case{25, 1, state_built},
                        Case{26, 1, 0}, Case{27, 1, 1}, Case{55, 1, 5}}) {
    EXPECT_EQ(statistic(c.item), (std::array<std::int32_t, 2>{c.count, c.value})) << c.item;
  }
  // A pool chain that leaves the area, and an area not built.
  kw(p2 + pool::next) = kw(area::size_words) + 10;
  EXPECT_EQ(statistic(2)[0], -1);
  // An unknown item is still told apart from an unavailable one when the pool chain is damaged.
  EXPECT_EQ(statistic(23)[0], -2);
  release_kernel_area();
  EXPECT_EQ(statistic(2)[0], -1);
}

TEST_F(KernelStartTest, StatisticsRequestPacksAnswers) {
  allocate({10, 10, 0});
  ASSERT_EQ(start("", "DB"), started);
  // Length 6 is three header words and three items. The unknown item 23 takes one answer word and
  // the others two, so the answers fill words 3 to 7. The answer to item 7 lands on word 5, where
  // item 25 stood, so the items must be read before answers overwrite them. The returned 9 is 3 +
  // 2 * 3, the full room.
  std::array<std::int32_t, 12> request{6, 0, 0, 23, 7, 25};
  dkgbs1(request.data());
  EXPECT_EQ(request[0], 9);
  EXPECT_EQ((std::vector<std::int32_t>(request.begin() + 3, request.begin() + 8)),
            (std::vector<std::int32_t>{-2, 1, 0, 1, state_built}));
  // Length 3 holds no item. Length 260 exceeds the 12-word array, so the refusal must come before
  // any item is touched.
  for (std::int32_t length : {3, 260}) {
    request[0] = length;
    dkgbs1(request.data());
    EXPECT_EQ(request[0], err::bad_parameter);
  }
}

// Stop: every open databank is closed, TRANSDB and then the work databank last, also when
// closes fail; the commit set is emptied just before TRANSDB closes, and only when every
// other databank closed (its pages on the disk).
std::vector<std::int32_t> closed_keys;
std::int32_t failing_key = 0;
constexpr std::int32_t emptied_mark = -1;

// Records the key before it can fail, so attempted closes count too. A failing entry stays in the
// hash under its key. Otherwise the entry is taken out, its key cleared and the entry handed back,
// after which dkhmu0_c no longer counts it.
std::int32_t close_entry(std::int32_t e, std::int32_t mode) {
  EXPECT_EQ(mode, close_at_system_end);
  const std::int32_t key = kw(e + entry::key);
  closed_keys.push_back(key);
  if (key == failing_key) return err::io_error;
  const std::int32_t h = kw(area::databank_hash);
  dkhmr0_c(h, e);
  kw(e + entry::key) = 0;
  dkhmp0_c(h, e);
  return 0;
}

std::int32_t note_emptied() {
  closed_keys.push_back(emptied_mark);
  return 0;
}

TEST_F(KernelStartTest, StopClosesTransdbAndThenTheWorkDatabankLast) {
  struct Case {
    std::int32_t failing;
    std::vector<std::int32_t> last;  // the end of the close order
  };
  // Key 2 is TRANSDB and 4 the work databank. When 2 fails, the commit set has already been
  // emptied; when 3 fails, it must not be, yet 2 and 4 are still closed.
  for (const Case& c : {Case{0, {emptied_mark, 2, 4}}, Case{2, {emptied_mark, 2, 4}}, Case{3, {2, 4}}}) {
    SCOPED_TRACE(c.failing);
    allocate({10, 10, 0});
    ASSERT_EQ(start("", "DB"), started);
    set_databank_closer(close_entry);
    set_commit_set_emptier(note_emptied);
    const std::int32_t h = kw(area::databank_hash);
    for (std::int32_t key : {4, 1, 2, 3, 10, 14, 5}) {  // 4, 10 and 14 share a bucket of the 4-word area
      const std::int32_t e = dkhma0_c(h);
      kw(e + entry::key) = key;
      dkhmp0_c(h, e);
    }
    closed_keys.clear();
    failing_key = c.failing;
    dkend1();
    // The registrations outlast the area, so they are withdrawn before a check can end the test.
    set_databank_closer(nullptr);
    set_commit_set_emptier(nullptr);
    // Guards the iterator arithmetic below, which would run before the beginning of a shorter
    // list.
    ASSERT_GE(closed_keys.size(), c.last.size());
    EXPECT_EQ(std::vector<std::int32_t>(closed_keys.end() - static_cast<std::ptrdiff_t>(c.last.size()),
                                        closed_keys.end()),
              c.last);
    // For key 3 the compared tail is only {2, 4}, so a mark recorded earlier would show only in
    // this count.
    EXPECT_EQ(std::count(closed_keys.begin(), closed_keys.end(), emptied_mark), c.failing == 3 ? 0 : 1);
    EXPECT_EQ(dkhmu0_c(h), c.failing == 0 ? 0 : 1);  // only the databank whose close failed
    if (c.failing != 0) {
      EXPECT_GT(dkhml0_c(h, c.failing), 0);
    }
    release_kernel_area();
  }
}

}  // namespace
}  // namespace tavik::kernel
