// Allocation and layout of the kernel area: header, control areas, pool descriptors,
// frames and page buffers, for both builds.
#include "kernel/dkmbp0/kernel_area.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dksizs/kernel_sizing.h"

namespace tavik::kernel {
namespace {

using Pages = std::array<std::int32_t, 3>;

// Each test puts an area behind the global dkshr1 with allocate() or dkmbp0_c, lays it out with
// lay_out_kernel_area, then reads single words through kw(). The helpers follow the links stored
// in those words, so they work only after the layout has run.
class KernelAreaTest : public ::testing::Test {
 protected:
  // Runs after a fatal assertion too, so the next test starts without an area; the refusal test
  // depends on that for its first call.
  void TearDown() override { release_kernel_area(); }

  // Sizes (or takes the given size) and allocates an area for d databanks and t tables.
  static void allocate(std::int32_t d, std::int32_t t, Pages pages, std::int32_t size = 0) {
    // Slot 0 receives the computed size, slots 2 and 3 carry the databank and table counts.
    std::array<std::int32_t, 4> figures{0, 0, d, t};
    std::array<std::int32_t, 4> threads{1, 0, 0, 1};
    std::int32_t status[2];
    dksiz9(status, figures.data(), pages.data(), threads.data());
    // A fatal assertion here leaves this helper but not the calling test, which still goes on to
    // its layout call.
    ASSERT_EQ(status[0], 0);
    // A size given by the caller replaces the computed one, but the sizing has run all the same.
    dkmbp0_c(status, size != 0 ? size : figures[0], d, t, pages.data());
    ASSERT_EQ(status[0], 0);
    ASSERT_NE(dkshr1, nullptr);
  }
  // The walk does not stop at the 0 that ends the list, so i must be below the number of pools.
  static std::int32_t pool_at(std::int32_t i) {
    std::int32_t p = kw(area::first_pool);
    while (i-- > 0) p = kw(p + pool::next);
    return p;
  }
  // Checks the frames of pool p: ring, hash chain, buffers; returns their number.
  static std::int32_t check_frames(std::int32_t p) {
    // A highest frame of 0 stands for a pool without frames. The victim head is compared before
    // that early return, so it has to be 0 as well.
    const std::int32_t last = kw(p + pool::highest_frame);
    const std::int32_t partition = kw(p + pool::first_partition);
    EXPECT_EQ(kw(partition + partition::victim_head), last);
    if (last == 0) return 0;
    // The frames begin directly behind the buckets of the hash table.
    const std::int32_t first = kw(p + pool::hash_table) + kw(p + pool::hash_size);
    std::set<std::int32_t> in_hash;
    // Follows the chain of the first bucket alone: after a fresh layout every frame is expected to
    // hang there, whatever the number of buckets.
    for (std::int32_t f = kw(kw(p + pool::hash_table)); f != 0; f = kw(f + bcb::hash_link)) in_hash.insert(f);
    std::int32_t n = 0;
    std::int32_t f = first;
    do {
      const std::int32_t b = kw(f + bcb::buffer);
      // The first word of a page buffer names the frame that owns it.
      EXPECT_EQ(kw(b), f);
      EXPECT_GE(b, kw(area::lowest_buffer));
      // Page sizes are in bytes and offsets in words: a 2048-byte buffer at b ends at word b +
      // 511, which may be the area's last word but not beyond it.
      EXPECT_LE(b + kw(p + pool::page_bytes) / 4 - 1, kw(area::size_words));
      EXPECT_EQ(kw(kw(f + bcb::ring_next) + bcb::ring_prev), f);
      // The semaphore words of a frame are read only in the multi-user layout; a count of 1 means
      // that nobody holds it.
      if (multi_user()) {
        EXPECT_EQ(kw(f + bcb_mu::x_semaphore), 1);
      }
      EXPECT_TRUE(in_hash.contains(f));
      ++n;
      f = kw(f + bcb::ring_next);
    } while (f != first && n <= kw(p + pool::configured_pages));
    EXPECT_EQ(f, first);
    // Each ring frame was found in the hash chain, so equal counts mean that the chain holds no
    // frame outside the ring.
    EXPECT_EQ(static_cast<std::int32_t>(in_hash.size()), n);
    // Frames lie without gaps: with 100 frames the last starts 99 frame lengths behind the first.
    EXPECT_EQ(last, first + (n - 1) * bcb_words());
    return n;
  }
};

TEST_F(KernelAreaTest, HeaderAndControlAreas) {
  allocate(40, 400, {100, 20, 0});
  ASSERT_EQ(lay_out_kernel_area(build_single_user, "PAYROLL", 0), 0);
  std::int32_t sizing_record[sizing::words];
  dkexi1(sizing_record);
  EXPECT_EQ(sizing_record[sizing::databanks], 40);
  EXPECT_EQ(sizing_record[sizing::pages_2k + 1], 20);

  const std::string name(reinterpret_cast<const char*>(&kw(area::database_name)), 7);
  EXPECT_EQ(name, "PAYROLL");
  struct Word {
    std::int32_t n, value;
  };
  // The offsets build on each other: the databank hash at 179 takes 13 words, so the entries start
  // at 192. Forty entries of 54 words put the last one at 192 + 39 * 54 = 2298 and the table hash
  // at 2352. The trailing 0 in the page counts leaves two pools, hence 6 - 1 - 2 = 3.
  for (const Word& w : {Word{area::build_mode, build_single_user}, Word{area::database_name_length, 7},
                        Word{area::size_words, sizing_record[0]}, Word{area::release, 921}, Word{area::state, 1},
                        Word{area::verification_option, 2}, Word{area::minus_one, -1},
                        Word{area::databank_hash, 179}, Word{area::databank_count, 40},
                        Word{area::first_databank_entry, 179 + 13}, Word{area::last_databank_entry, 192 + 39 * 54},
                        Word{area::table_hash, 192 + 40 * 54}, Word{area::table_count, 400},
                        Word{area::state_entry_count, 25}, Word{area::async_io_left, 6 - 1 - 2}}) {
    EXPECT_EQ(kw(w.n), w.value) << "word " << w.n;
  }
  for (std::int32_t i = 0; i < 16; ++i) {
    EXPECT_TRUE(std::isdigit(reinterpret_cast<const unsigned char*>(&kw(area::start_stamp))[i]));
  }
  // Every entry is free and handed out lowest first; the areas follow each other.
  EXPECT_EQ(kw(area::first_table_entry), kw(area::table_hash) + 133);
  EXPECT_EQ(kw(area::state_hash), kw(area::last_table_entry) + table_entry_words);
  EXPECT_EQ(kw(kw(area::state_hash) + hash::bucket_count), 5);
  EXPECT_EQ(kw(area::after_state_entries), kw(area::last_state_entry) + single_user_state_entry_words);
  EXPECT_EQ(kw(area::first_pool), kw(area::after_state_entries) + 1);
  for (std::int32_t h : {kw(area::databank_hash), kw(area::table_hash), kw(area::state_hash)}) {
    // Comes before the two dkhma0_c calls below, because those take entries out of the databank
    // area.
    EXPECT_EQ(dkhmu0_c(h), 0);
  }
  EXPECT_EQ(dkhma0_c(kw(area::databank_hash)), kw(area::first_databank_entry));
  EXPECT_EQ(dkhma0_c(kw(area::databank_hash)), kw(area::first_databank_entry) + 54);
}

TEST_F(KernelAreaTest, PoolDescriptorsByPageCounts) {
  struct Case {
    Pages pages;
    std::int32_t pools, largest, max_record;
    std::array<std::int32_t, 3> hash_sizes;
  };
  // The pools run up to the largest page size with a count above 0. So {0, 5, 0} still has a
  // descriptor for the empty 2K pool, with one bucket and no frames, while the empty last size
  // gets none.
  for (const Case& c : {Case{{54, 108, 0}, 2, 16384, 3000, {53, 107, 0}},
                        Case{{100, 20, 3}, 3, 65536, 16000, {100, 20, 3}}, Case{{0, 5, 0}, 2, 16384, 3000, {1, 5, 0}}}) {
    SCOPED_TRACE(c.pools);
    allocate(20, 100, c.pages);
    ASSERT_EQ(lay_out_kernel_area(build_single_user, "", 0), 0);
    EXPECT_EQ(kw(area::largest_page_bytes), c.largest);
    EXPECT_EQ(kw(area::max_record_length), c.max_record);
    EXPECT_EQ(kw(area::async_io_left), 6 - 1 - c.pools);
    const std::array<std::int32_t, 3> max_record = {504, 4088, 16376};
    const std::array<std::int32_t, 3> suggested = {203, 1636, 6552};
    for (std::int32_t i = 0; i < c.pools; ++i) {
      const std::int32_t p = pool_at(i);
      const auto u = static_cast<std::size_t>(i);
      EXPECT_EQ(kw(p + pool::next), i == c.pools - 1 ? 0 : p + pool::words);
      EXPECT_EQ(kw(p + pool::page_bytes), pgsize[u]);
      EXPECT_EQ(kw(p + pool::page_units), pgunit[u]);
      EXPECT_EQ(kw(p + pool::max_record), max_record[u]);
      // The last pool has no larger page size to pass records on to, so it suggests its own
      // maximum: the 16K pool gives 4088 as the last of two, but 1636 when a 64K pool follows.
      EXPECT_EQ(kw(p + pool::suggested_record), i == c.pools - 1 ? max_record[u] : suggested[u]);
      EXPECT_EQ(kw(p + pool::hash_size), c.hash_sizes[u]);
      EXPECT_EQ(kw(p + pool::hash_size_copy), c.hash_sizes[u]);
      EXPECT_EQ(kw(p + pool::partitions), 1);
      EXPECT_EQ(kw(p + pool::configured_pages), c.pages[u]);
      // The difference is not cut off at 0: the empty pool of the third case is expected to hold
      // -5.
      EXPECT_EQ(kw(p + pool::sorter_pages), c.pages[u] - 5);
      EXPECT_EQ(check_frames(p), c.pages[u]);
    }
    // TearDown() runs once per test, so each case gives its area back before the next allocates.
    release_kernel_area();
  }
}

// Whatever the page counts, an area of the computed size holds every configured frame.
TEST_F(KernelAreaTest, SizedAreaHoldsEveryConfiguredFrame) {
  std::array<std::int32_t, 4> threads_single{1, 0, 0, 1};
  std::array<std::int32_t, 4> threads_multi{1, 1, 0, 1};
  for (std::int32_t build : {build_single_user, build_multi_user}) {
    // Two builds, 140 counts of 2K pages and two page sets make 560 layouts. The second set leaves
    // the 16K pool empty between two others.
    for (std::int32_t p2 = 0; p2 < 140; p2 += 1) {
      for (const Pages& pages : {Pages{p2, 1, 0}, Pages{p2, 0, 1}}) {
        std::array<std::int32_t, 4> figures{0, 10, 4, 4};
        std::int32_t status[2];
        size_kernel_area(status, figures.data(), pages.data(),
                         (build == build_multi_user ? threads_multi : threads_single).data(), build);
        ASSERT_EQ(status[0], 0);
        dkmbp0_c(status, figures[0], 4, 4, pages.data());
        // The 10 repeats figures[1], the state entries the area was sized for; a larger number
        // would need room the size does not include.
        ASSERT_EQ(lay_out_kernel_area(build, "", 10), 0);
        for (std::int32_t p = kw(area::first_pool), i = 0; p != 0; p = kw(p + pool::next), ++i) {
          const std::int32_t last = kw(p + pool::highest_frame);
          // Derives the count from addresses: if the highest frame is also the first, the
          // difference is 0 and the result 1. The frame length depends on the build just laid out,
          // hence bcb_words().
          const std::int32_t frames = last == 0 ? 0 : (last - kw(p + pool::hash_table) - kw(p + pool::hash_size)) /
                                                              bcb_words() + 1;
          ASSERT_EQ(frames, pages[static_cast<std::size_t>(i)]) << build << " " << p2 << " pool " << i;
        }
      }
    }
  }
}

// Four databanks and four tables still get a bucket each: every entry can be hashed and
// found without touching its neighbours.
TEST_F(KernelAreaTest, SmallestCountsHashTheirEntries) {
  allocate(4, 4, {10, 10, 0});
  ASSERT_EQ(lay_out_kernel_area(build_single_user, "", 0), 0);
  for (std::int32_t h : {kw(area::databank_hash), kw(area::table_hash)}) {
    ASSERT_GE(kw(h + hash::bucket_count), 1);
    std::array<std::int32_t, 4> entries{};
    for (std::int32_t i = 0; i < 4; ++i) {
      entries[static_cast<std::size_t>(i)] = dkhma0_c(h);
      // The key has to be in the entry before dkhmp0_c, which gets nothing but the hash and the
      // entry.
      kw(entries[static_cast<std::size_t>(i)] + entry::key) = 100 + i;
      dkhmp0_c(h, entries[static_cast<std::size_t>(i)]);
    }
    // Looked up after the last insertion, so an entry damaged by a later one is noticed.
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(dkhml0_c(h, 100 + i), entries[static_cast<std::size_t>(i)]);
    EXPECT_EQ(dkhma0_c(h), 0);
  }
}

TEST_F(KernelAreaTest, ShortAreaGivesFewerFramesWithoutOverlap) {
  // The twenty 16K buffers alone would take 20 * 4096 = 81,920 words, more than the whole area
  // has.
  allocate(20, 100, {30, 20, 0}, 60'000);  // sized for less than the 16K pool
  ASSERT_EQ(lay_out_kernel_area(build_single_user, "", 0), 0);
  const std::int32_t frames_2k = check_frames(pool_at(0));
  const std::int32_t frames_16k = check_frames(pool_at(1));
  EXPECT_EQ(frames_2k, 30);
  EXPECT_LT(frames_16k, 20);
  // Buffers lie above the control part, so the lowest one has to start behind the words of the
  // highest frame.
  EXPECT_GE(kw(area::lowest_buffer), kw(pool_at(1) + pool::highest_frame) + 2 * bcb::words);
}

TEST_F(KernelAreaTest, RefusesWithoutAreaOrWithALongName) {
  // Has to run before allocate(): the refusal is for the absent area, as the name itself is short
  // enough.
  EXPECT_EQ(lay_out_kernel_area(build_single_user, "X", 0), err::bad_parameter);
  allocate(20, 100, {10, 10, 0});
  EXPECT_EQ(lay_out_kernel_area(build_single_user, std::string(257, 'n'), 0), err::bad_parameter);
  EXPECT_EQ(lay_out_kernel_area(build_single_user, std::string(256, 'n'), 0), 0);
  // The length word follows the name directly, so a name stored too long would overwrite it.
  EXPECT_EQ(kw(area::database_name_length), 256);
  EXPECT_EQ(kw(area::database_name_length - 1), 0x6E6E6E6E);  // the name's last word, not beyond
}

TEST_F(KernelAreaTest, MultiUserLayout) {
  std::array<std::int32_t, 4> figures{0, 30, 40, 400};
  std::array<std::int32_t, 4> threads{4, 2, 0, 10};
  Pages pages{100, 20, 0};
  std::int32_t status[2];
  // Called directly because allocate() sizes through dksiz9, which is not told the build.
  size_kernel_area(status, figures.data(), pages.data(), threads.data(), build_multi_user);
  ASSERT_EQ(status[0], 0);
  dkmbp0_c(status, figures[0], 40, 400, pages.data());
  ASSERT_EQ(status[0], 0);
  ASSERT_EQ(lay_out_kernel_area(build_multi_user, "SHARED", 30), 0);
  EXPECT_TRUE(multi_user());
  EXPECT_EQ(kw(area::state), state_ready);
  EXPECT_EQ(kw(area::log_semaphore), 1);
  // The multi-user header is longer (261 instead of 179 words), and so are the databank entries
  // (64 instead of 54).
  EXPECT_EQ(kw(area::databank_hash), 261);
  EXPECT_EQ(kw(area::last_databank_entry) - kw(area::first_databank_entry), 39 * 64);
  EXPECT_EQ(kw(area::state_entry_count), 30);
  EXPECT_EQ(kw(area::last_state_entry) - kw(area::first_state_entry), 29 * 22);
  EXPECT_EQ(pool_at(1), pool_at(0) + pool_mu::words);
  EXPECT_EQ(kw(kw(pool_at(0) + pool::first_partition) + partition_mu::semaphore), 1);
  for (const std::int32_t i : {0, 1}) {  // a count of 0 would read as a merge already running
    EXPECT_EQ(kw(pool_at(i) + pool_mu::sort_semaphore), 1) << i;
    EXPECT_EQ(kw(pool_at(i) + pool_mu::sort_semaphore + 1), 0) << i;
  }
  EXPECT_EQ(kw(pool_at(0) + pool::hash_table), kw(pool_at(0) + pool::first_partition) + partition_mu::words);
  EXPECT_EQ(check_frames(pool_at(0)), 100);
  EXPECT_EQ(check_frames(pool_at(1)), 20);
}

}  // namespace
}  // namespace tavik::kernel
