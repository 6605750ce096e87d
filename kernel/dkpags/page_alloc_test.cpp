// Page allocation and release: bitmap search by page size, freeing, growth of the file
// by a bitmap page, relocation of a held page and deferred release.
#include "kernel/dkpags/page_alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/pool_test_support.h"
#include "runtime/platform/test_support.h"

namespace tavik::kernel {
namespace {

using testing::begin_file_writes;
using testing::buffer_bytes;
using testing::end_file_writes;
using testing::PoolSizes;
using testing::PoolTest;
using testing::TestArea;
using testing::TestDatabank;

constexpr std::int32_t k2 = 2048;

// The allocation state of a page as the pool's copy of its bitmap page shows it.
bool allocated(const TestDatabank& bank, std::int32_t page) {
  auto block = bank.block(bitmap_page_of(page));
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::read);
  EXPECT_GT(buffer, 0);
  const std::int32_t k = page - bitmap_page_of(page);
  const bool set = (buffer_bytes(buffer)[bitmap_byte(k)] & bitmap_mask(k)) != 0;
  dkput0_c(put_mode::read_release, buffer);
  return set;
}

// A field of a bitmap page as the pool's copy shows it.
std::int32_t bitmap_field(const TestDatabank& bank, std::int32_t bitmap, std::size_t offset) {
  auto block = bank.block(bitmap);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::read);
  const std::int32_t n = page_field(buffer_bytes(buffer), offset);
  dkput0_c(put_mode::read_release, buffer);
  return n;
}

std::int32_t free_count(const TestDatabank& bank, std::int32_t bitmap) {
  return bitmap_field(bank, bitmap, bitmap::free_count);
}

class PageAllocTest : public PoolTest {};

TEST_F(PageAllocTest, LargerPagesStartAtMultiplesOfTheirBlocks) {
  struct Case {
    std::int32_t bytes;
    std::vector<std::int32_t> pages;  // the first three allocated
  };
  // Bits 0 and 1 (the bitmap and header pages) are taken; the search starts at bit u.
  const Case cases[] = {{2048, {2, 3, 4}}, {16384, {8, 16, 24}}, {65536, {32, 64, 96}}};
  for (const Case& c : cases) {
    TestArea area(PoolSizes{16, 4, 2});
    TestDatabank bank(40);
    const std::int32_t u = c.bytes / k2;
    const std::int32_t before = free_count(bank, 0);
    for (std::int32_t expected : c.pages) {
      auto block = bank.block(0, c.bytes);
      EXPECT_EQ(dkhld0_c(block.data(), allocate_only), 0) << c.bytes;
      EXPECT_EQ(block[request::page_id], expected) << c.bytes;
      for (std::int32_t i = 0; i < u; ++i) EXPECT_TRUE(allocated(bank, expected + i));
    }
    EXPECT_EQ(free_count(bank, 0), before - 3 * u);
    // The file covers the last page allocated.
    EXPECT_GE(bank.file_bytes(), std::int64_t{c.pages.back() + u} * k2) << c.bytes;
  }
}

// The search hint passes the bits an allocation sets, up to the lowest clear bit, so that
// the next search does not scan them again; a clear bit below a larger page keeps it.
TEST_F(PageAllocTest, SearchHintMovesToTheLowestClearBit) {
  struct Case {
    const char* name;
    std::int32_t set_below;  // bits 0 .. set_below - 1 are set on disk
    std::int32_t hole;       // except this one (0: none)
    std::int32_t hint;       // the hint on disk
    std::int32_t bytes;
    std::int32_t page;       // allocated
    std::int32_t hint_after;
  };
  const Case cases[] = {
      {"fresh bitmap", 2, 0, 0, 2048, 2, 3},
      {"long run under a stale hint", 1000, 0, 0, 2048, 1000, 1001},
      {"run ending inside a byte", 1003, 0, 900, 2048, 1003, 1004},
      {"freed bit below the run", 1000, 77, 0, 2048, 77, 1000},
      {"larger page passes a free bit", 1000, 77, 0, 16384, 1000, 77},
      {"larger page after the run", 1000, 0, 10, 16384, 1000, 1008},
      {"last bit", bitmap::pages_covered - 1, 0, 0, 2048, bitmap::pages_covered - 1, bitmap::pages_covered},
      // A damaged hint past the page's bits is no hint.
      {"hint past the bits", 2, 0, bitmap::pages_covered + 1, 2048, 2, 3},
      {"largest hint", 2, 0, 0x7fffffff, 16384, 8, 2},
  };
  for (const Case& c : cases) {
    TestArea area(PoolSizes{16, 4, 0});
    TestDatabank bank(40);
    std::vector<std::uint8_t> page(k2);
    format_bitmap_page(page, 0, bitmap::pages_covered - 1);  // no extension needed
    std::int32_t set = 0;
    for (std::int32_t k = 0; k < c.set_below; ++k) {
      if (k == c.hole && k != 0) continue;
      page[bitmap_byte(k)] |= bitmap_mask(k);
      ++set;
    }
    set_page_field(page, bitmap::free_count, bitmap::pages_covered - set);
    set_page_field(page, bitmap::search_hint, c.hint);
    bank.write_page(0, page);

    auto block = bank.block(0, c.bytes);
    ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0) << c.name;
    EXPECT_EQ(block[request::page_id], c.page) << c.name;
    EXPECT_EQ(bitmap_field(bank, 0, bitmap::search_hint), c.hint_after) << c.name;
  }
}

TEST_F(PageAllocTest, FreeingLowersTheHintAndTheNextAllocationTakesThatPage) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  for (std::int32_t expected : {2, 3, 4, 5}) {
    auto block = bank.block(0);
    ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
    EXPECT_EQ(block[request::page_id], expected);
  }
  EXPECT_EQ(bitmap_field(bank, 0, bitmap::search_hint), 6);
  for (std::int32_t page : {4, 3}) {
    auto freeing = bank.block(page);
    ASSERT_EQ(dkfre0_c(freeing.data(), 0), 0);
  }
  EXPECT_EQ(bitmap_field(bank, 0, bitmap::search_hint), 3);
  for (std::int32_t expected : {3, 4, 6}) {
    auto block = bank.block(0);
    ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
    EXPECT_EQ(block[request::page_id], expected);
  }
  EXPECT_EQ(bitmap_field(bank, 0, bitmap::search_hint), 7);
}

TEST_F(PageAllocTest, FullDiskOnExtensionIsReportedAndAllocatesNothing) {
  TestArea area(PoolSizes{16, 4, 2});
  TestDatabank bank(40);
  const std::int32_t before = free_count(bank, 0);
  arm_io_failure(IoKind::extend, 1, ENOSPC);
  auto block = bank.block(0, 65536);
  EXPECT_EQ(dkhld0_c(block.data(), allocate_only), err::disk_full_21);
  EXPECT_EQ(block[request::code], err::disk_full_21);
  EXPECT_EQ(block[request::page_id], 40);  // the first block that could not be added
  EXPECT_FALSE(allocated(bank, 32));
  EXPECT_EQ(free_count(bank, 0), before);
  EXPECT_EQ(kw(bank.entry() + dbce::error), 0);  // reported to the caller only
}

TEST_F(PageAllocTest, FreeingClearsTheBitsAndAClearBitIsACorruptBitmap) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  auto block = bank.block(0, 16384);
  ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
  const std::int32_t page = block[request::page_id];
  auto freeing = bank.block(page, 16384);
  EXPECT_EQ(dkfre0_c(freeing.data(), 0), 0);
  for (std::int32_t i = 0; i < 8; ++i) EXPECT_FALSE(allocated(bank, page + i));
  EXPECT_EQ(bank.counter(dbce::count_dealloc), 1);

  const std::int32_t free_before = free_count(bank, 0);
  EXPECT_EQ(dkfre0_c(freeing.data(), 0), err::corrupt_bitmap);
  EXPECT_EQ(free_count(bank, 0), free_before);
  EXPECT_EQ(kw(bank.entry() + dbce::error), err::corrupt_bitmap);  // logged as the databank's error

  auto nothing = bank.block(0);
  EXPECT_EQ(dkfre0_c(nothing.data(), 0), 0);  // page id 0 without a buffer: nothing to do
}

// A page whose buffered copy cannot be dropped stays allocated: its bits are not cleared
// while a changed copy of it is still buffered.
TEST_F(PageAllocTest, FreeingAPageWhoseCopyCannotBeDroppedKeepsItsBits) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  auto first = bank.block(0);
  auto second = bank.block(0);
  ASSERT_EQ(dkhld0_c(first.data(), allocate_only), 0);
  ASSERT_EQ(dkhld0_c(second.data(), allocate_only), 0);
  const std::int32_t page = first[request::page_id];
  const std::int32_t dependent = second[request::page_id];
  auto p = bank.block(page);
  auto d = bank.block(dependent);
  const std::int32_t buffer_p = dkget0_c(p.data(), get_mode::change);
  const std::int32_t buffer_d = dkget0_c(d.data(), get_mode::change);
  ASSERT_GT(buffer_p, 0);
  ASSERT_GT(buffer_d, 0);
  dkmrk0_c(buffer_p, mark_code::precede, buffer_d);  // the dependent goes to disk first
  dkput0_c(put_mode::changed, buffer_d);

  // The discard of the held page fails: its dependent cannot be written.
  arm_io_failure(IoKind::write, 1, EIO);
  auto freeing = bank.block(page);
  EXPECT_LT(dkfre0_c(freeing.data(), buffer_p), 0);
  EXPECT_LT(freeing[request::code], 0);
  EXPECT_TRUE(allocated(bank, page));

  // The get of the dependent, whose write fails again, fails.
  arm_io_failure(IoKind::write, 1, EIO);
  auto freeing_dependent = bank.block(dependent);
  EXPECT_EQ(dkfre0_c(freeing_dependent.data(), 0), err::io_error);
  EXPECT_EQ(freeing_dependent[request::code], err::io_error);
  EXPECT_TRUE(allocated(bank, dependent));

  disarm_io_faults();
  EXPECT_EQ(dkfre0_c(freeing_dependent.data(), 0), 0);
  EXPECT_FALSE(allocated(bank, dependent));
}

TEST_F(PageAllocTest, AllocationInNoDatabankIsRefused) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  const std::int32_t allocated_before = kw(area::pages_allocated);
  for (const std::int32_t databank : {0, -5, kw(area::first_databank_entry) - 1, kw(area::last_databank_entry) + 1}) {
    auto block = bank.block(0);
    block[request::databank] = databank;
    EXPECT_EQ(dkhld0_c(block.data(), allocate_only), err::invalid_databank_id) << databank;
    EXPECT_EQ(block[request::code], err::invalid_databank_id);
    EXPECT_EQ(block[request::page_id], 0);
  }
  EXPECT_EQ(kw(area::pages_allocated), allocated_before);
}

TEST_F(PageAllocTest, FullBitmapGrowsTheFileByTheNextBitmapPage) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(64);
  {
    auto block = bank.block(0);
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
    set_page_field(buffer_bytes(buffer), bitmap::free_count, 0);
    dkput0_c(put_mode::changed_quiet, buffer);
  }
  auto block = bank.block(0);
  ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
  const std::int32_t next = bitmap::pages_covered;
  EXPECT_EQ(block[request::page_id], next + 1);
  EXPECT_GE(bank.file_bytes(), std::int64_t{next + 2} * k2);
  const auto fresh = bank.read_page(next);
  EXPECT_EQ(page_field(fresh, bitmap::free_count), bitmap::new_free_count);
  EXPECT_EQ(fresh[bitmap_byte(0)] & bitmap_mask(0), bitmap_mask(0));
  EXPECT_EQ(page_field(bank.read_page(0), bitmap::next), next);
  EXPECT_EQ(free_count(bank, next), bitmap::new_free_count - 1);
}

TEST_F(PageAllocTest, RelocationMovesTheHeldPageWithoutCopying) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  auto old_block = bank.block(5);
  const std::int32_t buffer = dkget0_c(old_block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  buffer_bytes(buffer)[100] = 0xE5;
  auto block = bank.block(0);
  EXPECT_EQ(dkhld0_c(block.data(), buffer), buffer);
  const std::int32_t moved_to = block[request::page_id];
  EXPECT_NE(moved_to, 5);
  EXPECT_EQ(kw(kw(buffer) + bcb::io_page_id), moved_to);
  EXPECT_EQ(buffer_bytes(buffer)[100], 0xE5);
  EXPECT_EQ(dkget0_c(old_block.data(), get_mode::read_if_held), 0);
  dkput0_c(put_mode::changed, buffer);
}

// A held page moves only once the pages that must reach the disk before it are written.
// When one of them cannot be, the page stays where it is with its content, and the id
// taken for it is free again.
TEST_F(PageAllocTest, APageWhoseDependentCannotBeWrittenIsNotRelocated) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  auto held_block = bank.block(5);
  auto dependent_block = bank.block(6);
  const std::int32_t held = dkget0_c(held_block.data(), get_mode::change);
  const std::int32_t dependent = dkget0_c(dependent_block.data(), get_mode::change);
  ASSERT_GT(held, 0);
  ASSERT_GT(dependent, 0);
  buffer_bytes(held)[100] = 0xE5;
  dkmrk0_c(held, mark_code::precede, dependent);
  dkput0_c(put_mode::changed, dependent);
  const std::int32_t free_pages = free_count(bank, 0);

  arm_io_failure(IoKind::write, 1, EIO);
  auto block = bank.block(0);
  EXPECT_EQ(dkhld0_c(block.data(), held), err::dependent_io);
  disarm_io_faults();
  EXPECT_EQ(block[request::page_id], 5);
  EXPECT_EQ(kw(kw(held) + bcb::io_page_id), 5);
  EXPECT_EQ(buffer_bytes(held)[100], 0xE5);
  EXPECT_EQ(free_count(bank, 0), free_pages);

  // Once the dependent is written the page moves, and its old id is no longer buffered.
  EXPECT_EQ(dkhld0_c(block.data(), held), held);
  const std::int32_t moved_to = block[request::page_id];
  EXPECT_NE(moved_to, 5);
  EXPECT_EQ(buffer_bytes(held)[100], 0xE5);
  EXPECT_EQ(dkget0_c(held_block.data(), get_mode::read_if_held), 0);
  dkput0_c(put_mode::changed, held);
}

// A bitmap that shows a page in use as free (page 2 here, which a fresh bitmap leaves
// clear) must not hand it out: a page held by the caller would be held twice (a fatal
// stop), a page still buffered would get a second owner. Both are refused as damage,
// logged with the databank, and the bitmap is left as it was.
TEST_F(PageAllocTest, APageInUseThatTheBitmapCallsFreeIsNotHandedOut) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held by the caller" : "buffered");
    TestArea area(PoolSizes{16, 4, 0});
    TestDatabank bank(40);
    auto in_use = bank.block(2);
    const std::int32_t buffer = dkget0_c(in_use.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    if (!held) dkput0_c(put_mode::changed, buffer);
    const auto allocate = [&] {
      auto block = bank.block(0);
      return dkhld0_c(block.data(), held ? buffer : allocate_with_buffer);
    };
    ASSERT_EQ(testing::code_in_child(allocate), err::corrupt);
    EXPECT_EQ(allocate(), err::corrupt);
    EXPECT_FALSE(allocated(bank, 2));
    EXPECT_EQ(kw(bank.entry() + dbce::error), err::corrupt);
    if (held) dkput0_c(put_mode::changed, buffer);
  }
}

// The last bitmap page's word of the file's last page comes from disk. One outside the
// bitmap page's range or past the file's end is refused (-49) before anything is
// extended; one below the file's end extends nothing over the pages that exist (page 7
// keeps its bytes, the file its size) and is set to the file's last page.
TEST_F(PageAllocTest, TheWordOfTheFilesLastPageIsCheckedAgainstTheFile) {
  struct Case {
    const char* name;
    std::int32_t last;    // the damaged word
    std::int32_t in_use;  // bits 0 .. in_use - 1 are set: the page allocated is in_use
    std::int32_t code;
  };
  const Case cases[] = {
      {"negative", -1, 10, err::corrupt_bitmap},
      {"far below the bitmap page", std::numeric_limits<std::int32_t>::min() + 5, 10, err::corrupt_bitmap},
      {"past the file's end", 50, 60, err::corrupt_bitmap},
      {"below the file's end", 5, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestArea area(PoolSizes{16, 4, 0});
    TestDatabank bank(40);
    const std::vector<std::uint8_t> marked(k2, 0x5A);
    bank.write_page(7, marked);
    std::vector<std::uint8_t> page(k2);
    format_bitmap_page(page, 0, c.last);
    for (std::int32_t k = 0; k < c.in_use; ++k) page[bitmap_byte(k)] |= bitmap_mask(k);
    set_page_field(page, bitmap::free_count, bitmap::pages_covered - c.in_use);
    bank.write_page(0, page);
    auto block = bank.block(0);
    // A refusal changes nothing, in the file either: it runs in a child first, so that the
    // overflow of a word far below the page cannot end the test program.
    if (c.code != 0) {
      ASSERT_EQ(testing::code_in_child([&] { return dkhld0_c(block.data(), allocate_only); }), c.code);
    }
    ASSERT_EQ(dkhld0_c(block.data(), allocate_only), c.code);
    EXPECT_EQ(bank.file_bytes(), 40 * k2);
    EXPECT_TRUE(std::equal(marked.begin() + 4, marked.end(), bank.read_page(7).begin() + 4));
    if (c.code != 0) continue;
    EXPECT_EQ(block[request::page_id], c.in_use);
    EXPECT_EQ(bitmap_field(bank, 0, bitmap::next), 39);
  }
}

// An allocation past the file's end has its bitmap page on the disk when it returns: the
// page's word of the file's last page bounds the pages after a crash, and a page past the
// old end may be named by a page that goes to the disk unforced. The bitmap page names
// nothing, so what went to the file unforced before it is synced with it, by its own
// completion, not first. Whichever unsynced pages a stop then keeps, the new page never
// lies past the end the bitmap on disk tells, and the page written unforced before the
// allocation is on the disk.
TEST_F(PageAllocTest, AnAllocationPastTheEndHasItsBitmapOnTheDiskWhateverAStopKeeps) {
  const tavik::testing::ScopedEnv one_page("TAVIK_EXTEND", "1");
  constexpr std::int32_t pages = 40;
  constexpr std::int32_t before = 30;  // written unforced before the allocation
  for (const std::uint32_t seed : {0u, 1u, 7u, 8u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    begin_file_writes(true);
    {
      TestArea area(PoolSizes{16, 4, 0});
      TestDatabank bank(pages);
      std::array<std::int32_t, fcb::words> file{1, 0, bank.slot(), 0, 0};
      mdrdsa(file.data());  // the fresh bitmap page synced
      ASSERT_EQ(file[fcb::status], 0);
      const auto unforced = [&](std::int32_t page, std::uint8_t byte) {
        const std::vector<std::uint8_t> bytes(k2, byte);
        std::array<std::int32_t, fcb::words> r{0, 0, bank.slot(), page, k2};
        write_unforced(r.data(), bytes.data());
        ASSERT_EQ(r[fcb::status], 0);
      };
      unforced(before, 0x33);
      auto block = bank.block(0);
      do {
        ASSERT_EQ(dkhld0_c(block.data(), allocate_only), 0);
      } while (block[request::page_id] < pages);
      const std::int32_t past = block[request::page_id];
      unforced(past, 0x77);
      drop_unsynced_writes(bank.slot(), seed);
      std::array<std::int32_t, request::words> forget{};
      forget[request::databank] = bank.entry();
      ASSERT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
      EXPECT_EQ(bank.read_page(before)[k2 / 2], 0x33);
      if (bank.read_page(past)[k2 / 2] == 0x77) {
        EXPECT_GE(page_field(bank.read_page(0), bitmap::next), past);
      }
    }
    end_file_writes(true);
    setenv("TAVIK_BOOSTIO", "1", 1);
  }
}

TEST_F(PageAllocTest, DeferredReleaseWaitsForTheNamingPageOnDisk) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  auto alloc = bank.block(0);
  ASSERT_EQ(dkhld0_c(alloc.data(), allocate_only), 0);
  const std::int32_t freed = alloc[request::page_id];

  auto naming = bank.block(20);
  std::int32_t buffer = dkget0_c(naming.data(), get_mode::change);
  EXPECT_EQ(dkrpl0_c(buffer, freed, k2), 0);
  dkput0_c(put_mode::changed, buffer);
  EXPECT_TRUE(allocated(bank, freed));

  // The naming page's write fails: the page stays allocated.
  buffer = dkget0_c(naming.data(), get_mode::change);
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkwrp0_c(naming.data(), write_mode::through, buffer), err::io_error);
  EXPECT_TRUE(allocated(bank, freed));

  // Once it is written (here by a flush, which notices the failed page and writes it
  // again), the page waits on the databank's pending list, freed before the next
  // allocation or at close.
  disarm_io_faults();
  auto flush = bank.block(0);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
  EXPECT_TRUE(allocated(bank, freed));
  const std::int32_t pending = std::exchange(kw(bank.entry() + dbce::pending_release), 0);
  EXPECT_NE(pending, 0);
  dkrpn0_c(bank.entry(), pending);
  EXPECT_FALSE(allocated(bank, freed));
}

TEST_F(PageAllocTest, DeferredReleaseFollowsASuccessfulWriteAtOnce) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  auto alloc = bank.block(0);
  ASSERT_EQ(dkhld0_c(alloc.data(), allocate_only), 0);
  const std::int32_t freed = alloc[request::page_id];
  auto naming = bank.block(20);
  const std::int32_t buffer = dkget0_c(naming.data(), get_mode::change);
  EXPECT_EQ(dkrpl0_c(buffer, freed, k2), 0);
  EXPECT_TRUE(allocated(bank, freed));
  EXPECT_EQ(dkwrp0_c(naming.data(), write_mode::through, buffer), 0);
  EXPECT_FALSE(allocated(bank, freed));
}

TEST_F(PageAllocTest, AllocationWithBufferClearsTheNewPage) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(40);
  std::vector<std::uint8_t> dirty(k2, 0xFF);
  bank.write_page(2, dirty);
  auto block = bank.block(0);
  const std::int32_t buffer = dkhld0_c(block.data(), allocate_with_buffer);
  ASSERT_GT(buffer, 0);
  EXPECT_EQ(block[request::page_id], 2);
  auto bytes = buffer_bytes(buffer);
  EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  dkput0_c(put_mode::changed, buffer);
}

}  // namespace
}  // namespace tavik::kernel
