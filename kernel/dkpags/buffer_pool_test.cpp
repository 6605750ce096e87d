// Buffer pools: access modes, replacement, write order, failed writes and flushes, on a
// kernel area laid out by the kernel start and databanks on real files.
#include "kernel/dkpags/buffer_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkpags/pool_test_support.h"
#include "kernel/dkpags/write_dependents.h"

namespace tavik::kernel {
namespace {

using testing::bcb_word;
using testing::buffer_bytes;
using testing::PoolSizes;
using testing::PoolTest;
using testing::TestArea;
using testing::TestDatabank;

constexpr std::int32_t k2 = 2048;

std::int32_t head_of_2k() {
  return kw(TestArea::pool_word(k2, pool::first_partition) + partition::victim_head);
}
std::int32_t& counter_2k(std::int32_t word) { return TestArea::pool_word(k2, word); }

// Gets a page, fills it with `fill` from byte 4 and releases it changed.
void change_page(TestDatabank& bank, std::int32_t page, std::uint8_t fill) {
  auto block = bank.block(page);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  auto bytes = buffer_bytes(buffer);
  std::fill(bytes.begin() + 4, bytes.end(), fill);
  dkput0_c(put_mode::changed, buffer);
}

std::int32_t count_lines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::int32_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

class BufferPoolTest : public PoolTest {};

TEST_F(BufferPoolTest, PoolOfFiftyFourBuffersHashesIntoFiftyThreeBuckets) {
  TestArea area(PoolSizes{54, 4, 0});
  TestDatabank bank(200);
  EXPECT_EQ(counter_2k(pool::hash_size), 53);
  // Every page of twice the pool's size goes through the pool and comes back as written.
  for (std::int32_t page = 1; page <= 108; ++page) change_page(bank, page, static_cast<std::uint8_t>(page));
  auto flush = bank.block(0);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
  for (std::int32_t page = 1; page <= 108; page += 13) {
    EXPECT_EQ(bank.read_page(page)[100], static_cast<std::uint8_t>(page)) << page;
  }
}

TEST_F(BufferPoolTest, ModesReadOnlyWhatTheyMust) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  std::vector<std::uint8_t> content(k2, 0x5A);
  bank.write_page(7, content);

  // Modes 3 and 5 of a page not buffered hold nothing and count only the request.
  for (std::int32_t mode : {get_mode::change_if_held, get_mode::read_if_held}) {
    auto block = bank.block(7);
    const std::int32_t requests = counter_2k(pool::page_requests);
    EXPECT_EQ(dkget0_c(block.data(), mode), 0);
    EXPECT_EQ(counter_2k(pool::page_requests), requests + 1);
    EXPECT_EQ(counter_2k(pool::page_faults), 0);
  }

  // Mode 2 reads the file; the buffer's word 0 names its BCB.
  auto block = bank.block(7);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  EXPECT_EQ(buffer_bytes(buffer)[100], 0x5A);
  EXPECT_EQ(kw(kw(buffer) + bcb::buffer), buffer);
  EXPECT_EQ(counter_2k(pool::page_faults), 1);
  EXPECT_EQ(bank.counter(dbce::count_read), 1);
  dkput0_c(put_mode::changed, buffer);

  // Mode 4 finds it again without reading, with the change count of the release.
  const std::int32_t changes = bcb_word(buffer, bcb::change_count);
  EXPECT_EQ(dkget0_c(block.data(), get_mode::read), buffer);
  EXPECT_EQ(block[request::change_count], changes);
  dkput0_c(put_mode::read_release, buffer);

  // Mode 6 of a buffered page holds nothing; mode 1 takes a buffer without a read.
  const std::int32_t async_left = kw(area::async_io_left);
  EXPECT_EQ(dkget0_c(block.data(), get_mode::prefetch), 0);
  auto fresh = bank.block(9);
  const std::int32_t new_buffer = dkget0_c(fresh.data(), get_mode::new_page);
  EXPECT_GT(new_buffer, 0);
  EXPECT_EQ(counter_2k(pool::page_faults), 1);
  dkput0_c(put_mode::change_release, new_buffer);
  EXPECT_EQ(kw(area::async_io_left), async_left);

  // An unknown page size: -76 in the block.
  auto odd = bank.block(1, 4096);
  EXPECT_EQ(dkget0_c(odd.data(), get_mode::change), err::block_size_unsupported);
  EXPECT_EQ(odd[request::code], err::block_size_unsupported);
  EXPECT_EQ(odd[request::os_error], -1);
}

TEST_F(BufferPoolTest, VictimHeadIsHeldWithoutReadingAndTheHeadMovesOn) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  // Eight misses go once round the ring: the head is back at the first page's BCB.
  for (std::int32_t page = 1; page <= 8; ++page) change_page(bank, page, 1);
  const std::int32_t head = head_of_2k();
  const std::int32_t page = kw(head + bcb::io_page_id);
  ASSERT_EQ(kw(head + bcb::databank), bank.entry());
  const std::int32_t faults = counter_2k(pool::page_faults);
  auto block = bank.block(page);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  EXPECT_EQ(kw(buffer), head);
  EXPECT_EQ(counter_2k(pool::page_faults), faults);
  EXPECT_NE(head_of_2k(), head);
  dkput0_c(put_mode::change_release, buffer);
}

TEST_F(BufferPoolTest, MissNeedsTwoFreeBuffersAndAnExhaustedPoolIsAnErrorLoggedOnce) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  std::vector<std::int32_t> held;
  for (std::int32_t page = 1; page <= 6; ++page) {
    auto block = bank.block(page);
    held.push_back(dkget0_c(block.data(), get_mode::change));
    ASSERT_GT(held.back(), 0);
  }
  // Two free: the miss takes one and leaves the other as the head.
  auto seventh = bank.block(7);
  const std::int32_t last_free = dkget0_c(seventh.data(), get_mode::change);
  ASSERT_GT(last_free, 0);
  EXPECT_EQ(kw(head_of_2k() + bcb::users), 0);

  // One free: no second buffer to become the head, so the get fails instead of looping.
  const std::string text = "kernel error " + std::to_string(err::pool_exhausted + kernel_code_base);
  for (std::int32_t attempt = 0; attempt < 3; ++attempt) {
    auto block = bank.block(20 + attempt);
    EXPECT_EQ(dkget0_c(block.data(), get_mode::change), err::pool_exhausted);
    EXPECT_EQ(block[request::code], err::pool_exhausted);
  }
  EXPECT_EQ(count_lines(lines(), text), 1);
  EXPECT_EQ(count_lines(lines(), "Buffer pool exhausted, no buffer free for replacement, page size = 2048"), 1);

  dkput0_c(put_mode::change_release, last_free);
  auto block = bank.block(20);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  EXPECT_GT(buffer, 0);
  dkput0_c(put_mode::change_release, buffer);
  for (std::int32_t b : held) dkput0_c(put_mode::change_release, b);
}

// The dependents index follows the kernel area by its address, so an area laid out where
// an earlier one lay can find a pair recorded again; a flush of a page's dependents given
// a page twice held it twice, the single-user build's fatal stop.
TEST_F(BufferPoolTest, AWriteDependentIsListedOnceWhenItsPairIsRecordedAgain) {
  TestArea area(PoolSizes{8, 0, 0});
  constexpr std::int32_t named = 900;
  pool_detail::index_dependency(700, named);
  pool_detail::index_dependency(701, named);
  pool_detail::index_dependency(700, named);
  std::vector<std::int32_t> listed = pool_detail::indexed_dependents(named);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::int32_t>{700, 701}));
  for (const std::int32_t b : {700, 701, 700}) pool_detail::unindex_dependency(b, named);
  EXPECT_TRUE(pool_detail::indexed_dependents(named).empty());
}

TEST_F(BufferPoolTest, WriteOfPageWithFailedDependentIsRefusedAndLeavesTheFile) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto a = bank.block(3);
  auto b = bank.block(4);
  const std::int32_t buffer_a = dkget0_c(a.data(), get_mode::change);
  const std::int32_t buffer_b = dkget0_c(b.data(), get_mode::change);
  ASSERT_GT(buffer_a, 0);
  ASSERT_GT(buffer_b, 0);
  dkmrk0_c(buffer_b, mark_code::precede, buffer_a);  // B must wait for A
  EXPECT_EQ(dkgpa0_c(bcb_field_code::dependent_count, buffer_b), 1);
  EXPECT_EQ(dkgpa0_c(bcb_field_code::write_dependency, buffer_a), kw(buffer_b));

  std::fill(buffer_bytes(buffer_a).begin() + 4, buffer_bytes(buffer_a).end(), std::uint8_t{0xA1});
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkwrp0_c(a.data(), write_mode::through, buffer_a), err::io_error);
  EXPECT_EQ(a[request::page_id], 3);
  // B still waits for A, and counts A's failure.
  EXPECT_EQ(dkgpa0_c(bcb_field_code::dependent_count, buffer_b), 1);
  EXPECT_EQ(bcb_word(buffer_b, bcb::dependent_errors), 1);

  std::fill(buffer_bytes(buffer_b).begin() + 4, buffer_bytes(buffer_b).end(), std::uint8_t{0xB2});
  const auto before = bank.read_page(4);
  const std::int32_t writes = kw(area::pages_written);
  arm_io_failure(IoKind::write, 1, EIO);  // A, tried again first, fails again
  EXPECT_EQ(dkwrp0_c(b.data(), write_mode::through, buffer_b), err::dependent_io);
  EXPECT_EQ(b[request::databank], bank.entry());
  EXPECT_EQ(b[request::page_id], 4);
  EXPECT_EQ(b[request::code], err::dependent_io);
  EXPECT_EQ(dkipd0_c(buffer_b), err::dependent_io);
  EXPECT_EQ(bank.read_page(4), before);
  EXPECT_EQ(kw(area::pages_written), writes);
}

// Once the failed dependent is written, the page that waited for it is written, held and
// discarded as any other.
TEST_F(BufferPoolTest, PageIsWritableAgainOnceItsFailedDependentIsWritten) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto a = bank.block(3);
  auto b = bank.block(4);
  const std::int32_t buffer_a = dkget0_c(a.data(), get_mode::change);
  const std::int32_t buffer_b = dkget0_c(b.data(), get_mode::change);
  dkmrk0_c(buffer_b, mark_code::precede, buffer_a);
  std::fill(buffer_bytes(buffer_a).begin() + 4, buffer_bytes(buffer_a).end(), std::uint8_t{0xA1});
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkwrp0_c(a.data(), write_mode::through, buffer_a), err::io_error);
  disarm_io_faults();

  // The get of A writes it again.
  auto again = bank.block(3);
  const std::int32_t retried = dkget0_c(again.data(), get_mode::change);
  ASSERT_GT(retried, 0);
  dkput0_c(put_mode::change_release, retried);
  EXPECT_EQ(bank.read_page(3)[10], 0xA1);
  EXPECT_EQ(dkgpa0_c(bcb_field_code::dependent_count, buffer_b), 0);
  EXPECT_EQ(bcb_word(buffer_b, bcb::dependent_errors), 0);

  std::fill(buffer_bytes(buffer_b).begin() + 4, buffer_bytes(buffer_b).end(), std::uint8_t{0xB2});
  EXPECT_EQ(dkwrp0_c(b.data(), write_mode::through, buffer_b), 0);
  EXPECT_EQ(bank.read_page(4)[10], 0xB2);
  auto held = bank.block(4);
  const std::int32_t buffer = dkget0_c(held.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  auto discard = bank.block(4);
  EXPECT_EQ(dkwrp0_c(discard.data(), write_mode::discard, buffer), 0);
}

// A before B before C: writing C puts A, then B, on disk first.
TEST_F(BufferPoolTest, DependencyChainsAreWrittenInOrder) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto a = bank.block(3);
  auto b = bank.block(4);
  auto c = bank.block(5);
  const std::int32_t buffer_a = dkget0_c(a.data(), get_mode::change);
  const std::int32_t buffer_b = dkget0_c(b.data(), get_mode::change);
  const std::int32_t buffer_c = dkget0_c(c.data(), get_mode::change);
  dkmrk0_c(buffer_b, mark_code::precede, buffer_a);
  dkmrk0_c(buffer_c, mark_code::precede, buffer_b);
  // Pages with dependents are index pages: their word 1 is positive.
  std::fill(buffer_bytes(buffer_a).begin() + 4, buffer_bytes(buffer_a).end(), std::uint8_t{0x21});
  std::fill(buffer_bytes(buffer_b).begin() + 4, buffer_bytes(buffer_b).end(), std::uint8_t{0x32});
  std::fill(buffer_bytes(buffer_c).begin() + 4, buffer_bytes(buffer_c).end(), std::uint8_t{0x43});
  dkput0_c(put_mode::changed, buffer_a);
  dkput0_c(put_mode::changed, buffer_b);

  // A failing write of A stops the chain: neither B nor C reaches the disk.
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkwrp0_c(c.data(), write_mode::keep, buffer_c), err::dependent_io);
  EXPECT_NE(bank.read_page(4)[10], 0x32);
  EXPECT_NE(bank.read_page(5)[10], 0x43);

  disarm_io_faults();
  auto c2 = bank.block(5);
  const std::int32_t held_c = dkget0_c(c2.data(), get_mode::change);
  ASSERT_GT(held_c, 0);
  EXPECT_EQ(dkwrp0_c(c2.data(), write_mode::through, held_c), 0);
  EXPECT_EQ(bank.read_page(3)[10], 0x21);
  EXPECT_EQ(bank.read_page(4)[10], 0x32);
  EXPECT_EQ(bank.read_page(5)[10], 0x43);
}

TEST_F(BufferPoolTest, DependentsAreWrittenFirst) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto a = bank.block(3);
  auto b = bank.block(4);
  const std::int32_t buffer_a = dkget0_c(a.data(), get_mode::change);
  const std::int32_t buffer_b = dkget0_c(b.data(), get_mode::change);
  dkmrk0_c(buffer_b, mark_code::precede, buffer_a);
  dkmrk0_c(buffer_b, mark_code::precede, buffer_a);  // naming it again adds nothing
  std::fill(buffer_bytes(buffer_a).begin() + 4, buffer_bytes(buffer_a).end(), std::uint8_t{0xA1});
  dkput0_c(put_mode::changed, buffer_a);
  EXPECT_EQ(dkwrp0_c(b.data(), write_mode::through, buffer_b), 0);
  EXPECT_EQ(bank.read_page(3)[10], 0xA1);
  EXPECT_EQ(kw(kw(buffer_b) + bcb::dependent_count), 0);
}

// Flush mode 5 writes the pages that name the given BCB, more than a batch of them and in
// every pool or only the pool asked for, and nothing else: not the dependents of another
// page, not a page whose dependency was dropped, not other changed pages.
TEST_F(BufferPoolTest, FlushOfDependentsWritesExactlyThePagesThatMustPrecede) {
  TestArea area(PoolSizes{300, 4, 0});
  TestDatabank bank(400);
  auto y = bank.block(1);
  auto z = bank.block(2);
  const std::int32_t buffer_y = dkget0_c(y.data(), get_mode::change);
  const std::int32_t buffer_z = dkget0_c(z.data(), get_mode::change);
  ASSERT_GT(buffer_y, 0);
  ASSERT_GT(buffer_z, 0);
  // Fills a page with `tag` and makes the page in buffer `waits` (0: none) wait for it.
  const auto change = [&](std::int32_t page, std::int32_t bytes, std::int32_t waits, std::uint8_t tag) {
    auto block = bank.block(page, bytes);
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    std::fill(buffer_bytes(buffer, bytes).begin() + 4, buffer_bytes(buffer, bytes).end(), tag);
    if (waits != 0) dkmrk0_c(waits, mark_code::precede, buffer);
    if (page == 170) dkmrk0_c(waits, mark_code::drop_dependency, buffer);
    dkput0_c(put_mode::changed, buffer);
  };
  constexpr std::uint8_t of_y = 0xD1;
  constexpr std::uint8_t of_z = 0xD2;
  constexpr std::uint8_t other = 0xD3;
  for (std::int32_t page = 10; page < 160; ++page) change(page, k2, buffer_y, of_y);
  change(200, 16384, buffer_y, of_y);
  for (std::int32_t page = 160; page < 170; ++page) change(page, k2, buffer_z, of_z);
  change(170, k2, buffer_y, other);  // its dependency dropped again
  for (std::int32_t page = 171; page < 180; ++page) change(page, k2, 0, other);
  EXPECT_EQ(kw(kw(buffer_y) + bcb::dependent_count), 151);

  auto flush = bank.block(0, 16384);
  flush[request::bcb] = kw(buffer_y);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::dependents), 0);
  EXPECT_EQ(bank.read_page(200, 16384)[100], of_y);
  EXPECT_NE(bank.read_page(10)[100], of_y);
  EXPECT_EQ(kw(kw(buffer_y) + bcb::dependent_count), 150);

  flush[request::page_bytes] = 0;
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::dependents), 0);
  EXPECT_EQ(kw(kw(buffer_y) + bcb::dependent_count), 0);
  EXPECT_EQ(kw(kw(buffer_z) + bcb::dependent_count), 10);
  for (std::int32_t page = 10; page < 180; ++page) {
    EXPECT_EQ(bank.read_page(page)[100] == of_y, page < 160) << page;
  }
  dkput0_c(put_mode::change_release, buffer_y);
  dkput0_c(put_mode::change_release, buffer_z);
}

TEST_F(BufferPoolTest, PageWhoseWriteFailedStaysChangedUntilWritten) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto a = bank.block(5);
  const std::int32_t buffer_a = dkget0_c(a.data(), get_mode::change);
  std::fill(buffer_bytes(buffer_a).begin() + 4, buffer_bytes(buffer_a).end(), std::uint8_t{0xC3});
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkwrp0_c(a.data(), write_mode::behind, buffer_a), err::io_error);
  EXPECT_LT(dkipd0_c(buffer_a), 0);

  // Six pages held: only the failed page and one other buffer are free. While the failed
  // page cannot be written, a miss that needs its buffer fails with the I/O error.
  std::vector<std::int32_t> held;
  for (std::int32_t page = 10; page < 16; ++page) {
    arm_io_failure(IoKind::write, 1, EIO);
    auto block = bank.block(page);
    held.push_back(dkget0_c(block.data(), get_mode::change));
    ASSERT_GT(held.back(), 0) << page;
  }
  for (std::int32_t attempt = 0; attempt < 2; ++attempt) {
    disarm_io_faults();
    arm_io_failure(IoKind::write, 1, EIO);
    auto block = bank.block(20);
    EXPECT_EQ(dkget0_c(block.data(), get_mode::change), err::io_error);
    EXPECT_EQ(block[request::code], err::io_error);
    EXPECT_NE(block[request::os_error], -1);
  }
  EXPECT_NE(bank.read_page(5)[10], 0xC3);

  // The disk recovers: the page is written before its buffer takes another page.
  disarm_io_faults();
  auto block = bank.block(20);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  EXPECT_GT(buffer, 0);
  EXPECT_EQ(bank.read_page(5)[10], 0xC3);
  dkput0_c(put_mode::change_release, buffer);
  for (std::int32_t b : held) dkput0_c(put_mode::change_release, b);
}

TEST_F(BufferPoolTest, GetOfPageWhoseWriteFailedWritesItAgain) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto a = bank.block(5);
  const std::int32_t buffer_a = dkget0_c(a.data(), get_mode::change);
  std::fill(buffer_bytes(buffer_a).begin() + 4, buffer_bytes(buffer_a).end(), std::uint8_t{0xD4});
  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkwrp0_c(a.data(), write_mode::through, buffer_a), err::io_error);

  arm_io_failure(IoKind::write, 1, EIO);
  EXPECT_EQ(dkget0_c(a.data(), get_mode::change), err::io_error);
  disarm_io_faults();
  EXPECT_EQ(dkget0_c(a.data(), get_mode::change), buffer_a);
  EXPECT_EQ(dkipd0_c(buffer_a), 0);
  EXPECT_EQ(buffer_bytes(buffer_a)[10], 0xD4);
  EXPECT_EQ(bank.read_page(5)[10], 0xD4);
  dkput0_c(put_mode::change_release, buffer_a);
}

TEST_F(BufferPoolTest, FailedReadLeavesNoPageBehind) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  std::vector<std::uint8_t> content(k2, 0x66);
  bank.write_page(6, content);
  auto block = bank.block(6);
  arm_io_failure(IoKind::read, 1, EIO);
  EXPECT_EQ(dkget0_c(block.data(), get_mode::read), err::io_error);
  EXPECT_EQ(dkget0_c(block.data(), get_mode::read_if_held), 0);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::read);
  ASSERT_GT(buffer, 0);
  EXPECT_EQ(buffer_bytes(buffer)[10], 0x66);
  dkput0_c(put_mode::read_release, buffer);
}

TEST_F(BufferPoolTest, FlushWritesChangedPagesAndForgetDropsThem) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(32);
  for (std::int32_t page = 2; page < 8; ++page)
    change_page(bank, page, static_cast<std::uint8_t>(0x10 + page));
  auto flush = bank.block(0);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
  for (std::int32_t page = 2; page < 8; ++page) EXPECT_EQ(bank.read_page(page)[50], 0x10 + page);
  EXPECT_EQ(bank.counter(dbce::count_write), 6);

  change_page(bank, 9, 0x99);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::forget), 0);
  auto block = bank.block(9);
  EXPECT_EQ(dkget0_c(block.data(), get_mode::read_if_held), 0);
  EXPECT_NE(bank.read_page(9)[50], 0x99);
}

// A flush starts the writes of pages that nothing orders among themselves before it waits
// for any: a databank written synchronously is synced once for them all, a quarter of the
// pool's buffers at most, and a page is counted as written only when its sync succeeded.
TEST_F(BufferPoolTest, AFlushWaitsForItsWritesTogetherAQuarterOfThePoolAtATime) {
  TestArea area(PoolSizes{16, 4, 0});
  ::unsetenv("TAVIK_BOOSTIO");
  TestDatabank bank(32);
  ::setenv("TAVIK_BOOSTIO", "1", 1);
  for (std::int32_t page = 2; page < 7; ++page)
    change_page(bank, page, static_cast<std::uint8_t>(0x20 + page));
  arm_io_failure(IoKind::sync, 2, EIO);  // the first sync serves four pages, the second fails
  auto flush = bank.block(0);
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), err::io_error);
  EXPECT_EQ(bank.counter(dbce::count_write), 4);
}

// A flush writes the pages that must precede a page it sets aside with its batch, so that
// they share the batch's sync; the page set aside still waits for a sync of its own after
// them. Page 2 and page 3 are of the commit group flushed, page 4 only precedes page 3:
// the batch (2 and 4) takes the first sync, page 3 the second, which fails here.
TEST_F(BufferPoolTest, AFlushWritesThePagesThatPrecedeAPageSetAsideWithItsBatch) {
  TestArea area(PoolSizes{16, 4, 0});
  ::unsetenv("TAVIK_BOOSTIO");
  TestDatabank bank(32);
  ::setenv("TAVIK_BOOSTIO", "1", 1);
  std::vector<std::int32_t> buffers;
  for (std::int32_t page = 2; page < 5; ++page) {
    auto block = bank.block(page);
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    // A page with dependents is an index page: its word 1 is positive.
    std::fill(buffer_bytes(buffer).begin() + 4, buffer_bytes(buffer).end(),
              static_cast<std::uint8_t>(0x20 + page));
    if (page != 4) dkmrk0_c(1, mark_code::join_commit, buffer);
    buffers.push_back(buffer);
  }
  dkmrk0_c(buffers[1], mark_code::precede, buffers[2]);
  for (const std::int32_t buffer : buffers) dkput0_c(put_mode::changed, buffer);

  arm_io_failure(IoKind::sync, 2, EIO);
  auto flush = bank.block(0);
  flush[request::group] = 1;
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::groups_upto), err::io_error);
  disarm_io_faults();
  EXPECT_EQ(bank.counter(dbce::count_write), 2);
  EXPECT_EQ(bank.read_page(2)[10], 0x22);
  EXPECT_EQ(bank.read_page(4)[10], 0x24);
}

TEST_F(BufferPoolTest, CommitGroupsAreFlushedBySequence) {
  TestArea area(PoolSizes{16, 4, 0});
  TestDatabank bank(32);
  for (std::int32_t page = 2; page < 6; ++page) {
    auto block = bank.block(page);
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
    buffer_bytes(buffer)[50] = static_cast<std::uint8_t>(page);
    dkmrk0_c(page, mark_code::join_commit, buffer);
    dkput0_c(put_mode::changed, buffer);
  }
  auto flush = bank.block(0);
  flush[request::group] = 3;
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::groups_upto), 0);
  EXPECT_EQ(bank.read_page(2)[50], 2);
  EXPECT_EQ(bank.read_page(3)[50], 3);
  EXPECT_EQ(bank.read_page(4)[50], 0);
  flush[request::group] = 5;
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::group), 0);
  EXPECT_EQ(bank.read_page(5)[50], 5);
  EXPECT_EQ(bank.read_page(4)[50], 0);
}

// A scratch page (a page of a table the next open drops) is written out of the way
// without a sync: the file holds it at once and the armed sync failure is still there for
// the next page written through. Joining a commit or log group ends the mark, and so does
// a new page in the buffer.
TEST_F(BufferPoolTest, AScratchPageMakesRoomWithoutASync) {
  TestArea area(PoolSizes{8, 4, 0});
  ::unsetenv("TAVIK_BOOSTIO");
  TestDatabank bank(32);
  ::setenv("TAVIK_BOOSTIO", "1", 1);
  auto scratch = bank.block(5);
  std::int32_t buffer = dkget0_c(scratch.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  const std::int32_t scratch_bcb = testing::bcb_of_buffer(buffer);
  buffer_bytes(buffer)[50] = 0xA5;
  mark_scratch(buffer);
  EXPECT_EQ(bcb_word(buffer, bcb::group_state), group_state::scratch);
  dkput0_c(put_mode::changed, buffer);

  arm_io_failure(IoKind::sync, 1, EIO);
  for (std::int32_t page = 10; page < 20; ++page) {
    auto block = bank.block(page);
    const std::int32_t b = dkget0_c(block.data(), get_mode::read);
    ASSERT_GT(b, 0) << page;
    dkput0_c(put_mode::read_release, b);
  }
  EXPECT_EQ(dkget0_c(scratch.data(), get_mode::read_if_held), 0);
  EXPECT_EQ(bank.read_page(5)[50], 0xA5);
  EXPECT_EQ(bank.counter(dbce::count_swap), 1);
  EXPECT_EQ(kw(scratch_bcb + bcb::group_state), group_state::none);

  auto forced = bank.block(6);
  buffer = dkget0_c(forced.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  EXPECT_EQ(dkwrp0_c(forced.data(), write_mode::through, buffer), err::io_error);
  disarm_io_faults();

  auto grouped = bank.block(7);
  buffer = dkget0_c(grouped.data(), get_mode::new_page);  // the file refuses reads now
  ASSERT_GT(buffer, 0);
  for (const std::int32_t code : {mark_code::join_commit, mark_code::set_commit, mark_code::join_log}) {
    SCOPED_TRACE(code);
    bcb_word(buffer, bcb::group_state) = group_state::none;
    bcb_word(buffer, bcb::group_sequence) = 0;
    mark_scratch(buffer);
    dkmrk0_c(4, code, buffer);
    EXPECT_EQ(bcb_word(buffer, bcb::group_state),
              code == mark_code::join_log ? group_state::log : group_state::commit);
    mark_scratch(buffer);
    EXPECT_NE(bcb_word(buffer, bcb::group_state), group_state::scratch);
  }
  bcb_word(buffer, bcb::group_state) = group_state::none;
  dkput0_c(put_mode::change_release, buffer);
}

// A page that others wait for (the data page an index page lists) may be a scratch page;
// one that waits for others, or that frees pages once it is on the disk, is not: its write
// completing unforced would let those pages go before it is on the disk.
TEST_F(BufferPoolTest, AScratchMarkSkipsAPageThatWaitsOrFreesPages) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto listed = bank.block(3);
  auto lister = bank.block(4);
  auto freeing = bank.block(5);
  const std::int32_t buffer_listed = dkget0_c(listed.data(), get_mode::change);
  const std::int32_t buffer_lister = dkget0_c(lister.data(), get_mode::change);
  const std::int32_t buffer_freeing = dkget0_c(freeing.data(), get_mode::change);
  ASSERT_GT(buffer_listed, 0);
  ASSERT_GT(buffer_lister, 0);
  ASSERT_GT(buffer_freeing, 0);
  dkmrk0_c(buffer_lister, mark_code::precede, buffer_listed);
  ASSERT_EQ(dkrpl0_c(buffer_freeing, 20, 2048), 0);
  for (const std::int32_t buffer : {buffer_listed, buffer_lister, buffer_freeing}) mark_scratch(buffer);
  EXPECT_EQ(bcb_word(buffer_listed, bcb::group_state), group_state::scratch);
  EXPECT_EQ(bcb_word(buffer_lister, bcb::group_state), group_state::none);
  EXPECT_EQ(bcb_word(buffer_freeing, bcb::group_state), group_state::none);
  dkmrk0_c(buffer_lister, mark_code::drop_dependency, buffer_listed);
  for (const std::int32_t buffer : {buffer_listed, buffer_lister, buffer_freeing}) {
    bcb_word(buffer, bcb::group_state) = group_state::none;
    dkput0_c(put_mode::change_release, buffer);
  }
}

// A page written through unforced is in the file at once and syncs nothing (the armed sync
// failure waits); a page with a deferred release list is written through as any page, and
// that forced write syncs the unforced page first (meeting the failure).
TEST_F(BufferPoolTest, AnUnforcedWriteThroughSyncsNothingUnlessThePageFreesPages) {
  TestArea area(PoolSizes{8, 4, 0});
  ::unsetenv("TAVIK_BOOSTIO");
  TestDatabank bank(32);
  ::setenv("TAVIK_BOOSTIO", "1", 1);
  auto plain = bank.block(5);
  std::int32_t buffer = dkget0_c(plain.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  buffer_bytes(buffer)[50] = 0x5C;
  arm_io_failure(IoKind::sync, 1, EIO);
  EXPECT_EQ(write_through_unforced(plain.data(), buffer), 0);
  EXPECT_EQ(bank.read_page(5)[50], 0x5C);
  EXPECT_EQ(bank.counter(dbce::count_write), 1);

  auto freeing = bank.block(6);
  buffer = dkget0_c(freeing.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  ASSERT_EQ(dkrpl0_c(buffer, 20, 2048), 0);
  EXPECT_EQ(write_through_unforced(freeing.data(), buffer), err::io_error);
  disarm_io_faults();
}

TEST_F(BufferPoolTest, PageSizeQueries) {
  TestArea area(PoolSizes{30, 9, 0});
  EXPECT_EQ(dkbsc0_c(203), 2048);
  EXPECT_EQ(dkbsc0_c(204), 16384);
  EXPECT_EQ(dkbsv0_c(fn::dkget0, 16384), 0);
  EXPECT_EQ(dkbsv0_c(fn::dkget0, 65536), err::block_size_unsupported);
  // Prefetch counts: a third of the pool, at most the asynchronous I/Os left.
  const std::int32_t left = kw(area::async_io_left);
  EXPECT_EQ(dkcpr0_c(2048, 1), std::min(2, std::min(10, left)));
  EXPECT_EQ(dkcpr0_c(2048, 4), std::min(10, left));
  EXPECT_EQ(dkcpr0_c(2048, 9), 0);
  EXPECT_EQ(dkcpr0_c(4096, 1), err::block_size_unsupported);
}

using BufferPoolDeathTest = BufferPoolTest;

// Transfer sizes come from callers and from page word 2 as read from disk: one beyond the
// page (or below one word) is refused and logged, and the size stays.
TEST_F(BufferPoolTest, TransferSizeOutsideThePageIsRefused) {
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto block = bank.block(3);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  struct Case {
    bool from_page_word;
    std::int32_t value;
    std::int32_t io_size;  // after the call; the full page when refused
  };
  const Case cases[] = {
      {false, 100, 100},  {false, 4, 4},      {false, k2, k2},        {false, 0, k2},
      {false, -8, k2},    {false, k2 + 4, k2}, {true, 9, 40},          {true, 511, k2},
      {true, 512, k2},    {true, -2, k2},     {true, 0x3FFFFFFF, k2}, {true, 0, 4},
  };
  for (const Case& c : cases) {
    dkbsb0_c(k2, buffer);
    if (c.from_page_word) {
      kw(buffer + filled_page::last_used_word) = c.value;
      dkbsw0_c(buffer);
    } else {
      dkbsb0_c(c.value, buffer);
    }
    EXPECT_EQ(bcb_word(buffer, bcb::io_size), c.io_size) << c.from_page_word << " " << c.value;
  }
  EXPECT_EQ(count_lines(lines(), "Bad parameter, value = 1073741823"), 1);
  dkput0_c(put_mode::change_release, buffer);
}

TEST_F(BufferPoolDeathTest, ProtocolViolationsStopTheProcess) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  TestArea area(PoolSizes{8, 4, 0});
  TestDatabank bank(32);
  auto block = bank.block(3);
  const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  EXPECT_DEATH(dkget0_c(block.data(), get_mode::change), "");  // a second hold
  EXPECT_DEATH(dkput0_c(5, buffer), "");
  EXPECT_DEATH(dkmrk0_c(0, 99, buffer), "");
  EXPECT_DEATH(dkpag0_c(block.data(), 8), "");
  dkput0_c(put_mode::change_release, buffer);
}

}  // namespace
}  // namespace tavik::kernel
