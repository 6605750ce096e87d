#include "kernel/dklobs/lob_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkpags/pool_fixture.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::kernel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Block = std::array<std::int32_t, lob_block::words>;

constexpr std::int32_t bank_id = databank_id::first_user;
constexpr std::int32_t bank_pages = 600;
constexpr std::array<std::int32_t, 3> lob_id{0x01020304, 77, -5};

Bytes pattern(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  std::mt19937 random(seed);
  for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
  return b;
}

// A kernel area with 2K, 16K and 64K pools, the SQL pool, and one formatted databank.
class LobTest : public KernelLogTest {
 protected:
  void SetUp() override {
    setenv("TAVIK_BOOSTIO", "1", 1);
    KernelLogTest::SetUp();
    saved_pool_ = dbdyn2;
    dbdyn2 = sql_pool_.p();
    area_ = std::make_unique<fixture::PoolArea>(fixture::PoolSizes{32, 8, 4}, build_, "LOBS");
    ASSERT_TRUE(area_->ok());
    ASSERT_EQ(kw(area::largest_page_bytes), 65536);
    bank_ = std::make_unique<fixture::PoolDatabank>(bank_pages, bank_id);
    ASSERT_TRUE(bank_->ok());
    Bytes page(databank_page_bytes, 0);
    format_bitmap_page(page, 0, bank_pages - 1);
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::slot] = bank_->slot();
    request[fcb::bytes] = databank_page_bytes;
    mdrdsw(request.data(), page.data());
    ASSERT_EQ(request[fcb::status], 1);
  }
  void TearDown() override {
    bank_.reset();
    area_.reset();
    dbdyn2 = saved_pool_;
    KernelLogTest::TearDown();
  }

  // A page list of room for `pages` pages in the SQL pool.
  std::int32_t new_list(std::int32_t pages) const { return sql_pool_.alloc(4 * page_list::words(pages)); }
  std::int32_t& list_word(std::int32_t list, std::int32_t i) const { return dbdyn2[list - 1 + i]; }

  // The (page, size) pairs of a list.
  std::vector<std::array<std::int32_t, 2>> pairs(std::int32_t list) const {
    std::vector<std::array<std::int32_t, 2>> out;
    for (std::int32_t i = 0; list_word(list, i) != page_list::end_page; i += page_list::pair_words) {
      out.push_back({list_word(list, i + page_list::page), list_word(list, i + page_list::page_bytes)});
    }
    return out;
  }

  static Block block(std::int32_t list) {
    Block b{};
    b[lob_block::databank_id] = bank_id;
    b[lob_block::page_list] = list;
    std::copy(lob_id.begin(), lob_id.end(), b.begin() + lob_block::lob_id);
    return b;
  }
  static void set_position(Block& b, std::int64_t position) {
    b[lob_block::position_high] = static_cast<std::int32_t>(position >> 32);
    b[lob_block::position_low] = static_cast<std::int32_t>(static_cast<std::uint32_t>(position));
  }

  static std::int32_t allocate(std::int32_t list, std::int64_t length) {
    Block b = block(list);
    b[lob_block::length_high] = static_cast<std::int32_t>(length >> 32);
    b[lob_block::length_low] = static_cast<std::int32_t>(static_cast<std::uint32_t>(length));
    dkalo1(b.data());
    return b[lob_block::status];
  }
  static std::int32_t write(std::int32_t list, std::int64_t position, const Bytes& bytes, std::int32_t mode = 0) {
    Block b = block(list);
    b[lob_block::status] = mode;
    set_position(b, position);
    b[lob_block::byte_count] = static_cast<std::int32_t>(bytes.size());
    dkplo1(b.data(), bytes.data());
    return b[lob_block::status];
  }
  // The bytes read, or the status when it is not 0.
  struct Read {
    std::int32_t status = 0;
    Bytes bytes;
  };
  static Read read(std::int32_t list, std::int64_t position, std::int32_t count, const Block& base = block(0)) {
    Block b = base;
    b[lob_block::page_list] = list;
    set_position(b, position);
    b[lob_block::byte_count] = count;
    Bytes buffer(static_cast<std::size_t>(count));
    dkglo1(b.data(), buffer.data());
    buffer.resize(static_cast<std::size_t>(std::max(b[lob_block::byte_count], 0)));
    return {b[lob_block::status], buffer};
  }
  static std::int32_t free_list(std::int32_t list) {
    Block b = block(list);
    dkflx1(b.data());
    return b[lob_block::status];
  }

  // Blocks marked in use in the databank's bitmap page.
  std::int32_t blocks_in_use() const {
    auto request = bank_->block(0);
    const std::int32_t buffer = dkget0_c(request.data(), get_mode::read);
    EXPECT_GT(buffer, 0);
    const auto* page = reinterpret_cast<const std::uint8_t*>(&kw(buffer));
    std::int32_t used = 0;
    for (std::int32_t k = 0; k < bitmap::pages_covered; ++k) used += (page[bitmap_byte(k)] & bitmap_mask(k)) != 0;
    dkput0_c(put_mode::read_release, buffer);
    return used;
  }

  // A copy of a page, read from the file after the pool wrote and forgot every page.
  Bytes file_page(std::int32_t page, std::int32_t bytes) const {
    auto flush = bank_->block(0);
    EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
    EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::forget), 0);
    auto request = bank_->block(page, bytes);
    const std::int32_t buffer = dkget0_c(request.data(), get_mode::read);
    EXPECT_GT(buffer, 0);
    if (buffer <= 0) return {};
    const auto* start = reinterpret_cast<const std::uint8_t*>(&kw(buffer));
    Bytes out(start, start + bytes);
    dkput0_c(put_mode::read_release, buffer);
    return out;
  }

  std::int32_t build_ = build_single_user;
  tavik::testing::Pool sql_pool_{1 << 20};
  std::int32_t* saved_pool_ = nullptr;
  std::unique_ptr<fixture::PoolArea> area_;
  std::unique_ptr<fixture::PoolDatabank> bank_;
};

// The page sizes chosen for a length: the largest pool's pages while a 16K page cannot
// take the rest, then the smallest page that can; the whole LOB then reads back.
TEST_F(LobTest, PagesChosenForALengthHoldTheWholeLob) {
  struct Case {
    std::int64_t length;
    std::vector<std::int32_t> sizes;
  };
  const std::vector<Case> cases{
      {0, {}},
      {1, {2048}},
      {2008, {2048}},
      {2009, {16384}},
      {16344, {16384}},
      {16345, {65536}},
      {65496, {65536}},
      {65497, {65536, 2048}},
      {65496 + 16344, {65536, 16384}},
  };
  const std::int32_t used_before = blocks_in_use();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::int32_t list = new_list(4);
    ASSERT_EQ(allocate(list, c.length), 0);
    std::vector<std::int32_t> sizes;
    std::int32_t blocks = 0;
    for (const auto& [page, size] : pairs(list)) {
      EXPECT_GT(page, header_page_id);
      sizes.push_back(size);
      blocks += size / databank_page_bytes;
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(blocks_in_use(), used_before + blocks);

    const Bytes data = pattern(static_cast<std::size_t>(c.length), 7);
    EXPECT_EQ(write(list, 1, data), 0);
    const Read back = read(list, 1, static_cast<std::int32_t>(c.length) + 10, block(list));
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.bytes, data);
    EXPECT_EQ(free_list(list), 0);
    EXPECT_EQ(blocks_in_use(), used_before);
    sql_pool_.free(list);
  }
}

// The stored page: word 1 zero, the counts around the data, the LOB id.
TEST_F(LobTest, PageLayoutOnDisk) {
  const std::int32_t list = new_list(1);
  ASSERT_EQ(allocate(list, 1001), 0);
  const Bytes data = pattern(1001, 3);
  ASSERT_EQ(write(list, 1, data), 0);
  const Bytes page = file_page(list_word(list, 0), 2048);
  ASSERT_EQ(page.size(), 2048u);
  EXPECT_EQ(page_field(page, lob_page::mark), 0);
  EXPECT_EQ(page_field(page, lob_page::last_used_word), (1001 + 11) / 4 + 7);
  EXPECT_EQ(page_field(page, lob_page::reserved_1), 0);
  EXPECT_EQ(page_field(page, lob_page::reserved_2), 0);
  EXPECT_EQ(page_field(page, lob_page::byte_count), 1001);
  for (std::size_t i = 0; i < lob_id.size(); ++i) EXPECT_EQ(page_field(page, lob_page::lob_id + 4 * i), lob_id[i]);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), page.begin() + lob_page::data));
  EXPECT_EQ(page_field(page, 4 * static_cast<std::size_t>((1001 + 11) / 4 + 7)), 1001);

  // A full page is stored alike whether written at once, past the pool, or in pieces
  // through it (but for the pool's own word).
  const Bytes full = pattern(2008, 4);
  std::array<Bytes, 2> stored;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::int32_t one = new_list(1);
    ASSERT_EQ(allocate(one, 2008), 0);
    if (i == 0) {
      ASSERT_EQ(write(one, 1, full), 0);
    } else {
      ASSERT_EQ(write(one, 1, Bytes(full.begin(), full.begin() + 500)), 0);
      ASSERT_EQ(write(one, 501, Bytes(full.begin() + 500, full.end())), 0);
    }
    stored[i] = file_page(list_word(one, 0), 2048);
  }
  ASSERT_EQ(stored[0].size(), stored[1].size());
  EXPECT_TRUE(std::equal(stored[0].begin() + page_frame_word_bytes, stored[0].end(),
                         stored[1].begin() + page_frame_word_bytes));
}

// Full pages go to the file past the pool and are read from it past the pool, but never
// around it: a page the pool holds changed is read from the pool, and one written past
// it leaves no copy there.
TEST_F(LobTest, WholePagesPastThePoolStayCoherentWithIt) {
  const std::int32_t list = new_list(3);
  ASSERT_EQ(allocate(list, 3 * 65496), 0);
  const Bytes data = pattern(3 * 65496, 2);
  const Bytes piece(data.begin(), data.begin() + 65496 + 10);
  ASSERT_EQ(write(list, 1, piece), 0);  // one full page direct, a piece of the next buffered
  EXPECT_EQ(read(list, 1, 65496 + 20, block(list)).bytes, piece);
  ASSERT_EQ(write(list, 65496 + 11, Bytes(data.begin() + 65496 + 10, data.end())), 0);
  EXPECT_EQ(read(list, 1, 3 * 65496, block(list)).bytes, data);
  EXPECT_EQ(file_page(list_word(list, page_list::pair_words), 65536).size(), 65536u);
  EXPECT_EQ(read(list, 1, 3 * 65496, block(list)).bytes, data);

  // A page rewritten from its start while the pool holds it changed: the pool's copy
  // neither answers reads nor reaches the file later.
  const std::int32_t small = new_list(1);
  ASSERT_EQ(allocate(small, 2008), 0);
  ASSERT_EQ(write(small, 1, pattern(100, 4)), 0);
  const Bytes full = pattern(2008, 3);
  ASSERT_EQ(write(small, 1, full), 0);
  EXPECT_EQ(read(small, 1, 2008, block(small)).bytes, full);
  const Bytes stored = file_page(list_word(small, page_list::page), 2048);
  EXPECT_TRUE(std::equal(full.begin(), full.end(), stored.begin() + lob_page::data));
}

// Pieces continue the LOB only at its end; elsewhere in a page the write is refused
// (-55, nothing logged) and the page keeps its bytes. A transaction mark writes the
// page at once.
TEST_F(LobTest, PiecesContinueOnlyAtTheEnd) {
  const std::int32_t list = new_list(2);
  ASSERT_EQ(allocate(list, 3000), 0);
  ASSERT_EQ(pairs(list).size(), 1u);  // one 16K page
  const Bytes data = pattern(3000, 11);
  ASSERT_EQ(write(list, 1, Bytes(data.begin(), data.begin() + 1000)), 0);
  lines().clear();
  for (const std::int64_t at : {500, 1002, 3000}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(write(list, at, Bytes(10, 0xEE)), err::internal_inconsistency);
  }
  EXPECT_TRUE(lines().empty());
  ASSERT_EQ(write(list, 1001, Bytes(data.begin() + 1000, data.begin() + 2500), 9), 0);
  ASSERT_EQ(write(list, 2501, Bytes(data.begin() + 2500, data.end())), 0);
  const Bytes page = file_page(list_word(list, 0), 16384);
  EXPECT_EQ(page_field(page, lob_page::byte_count), 3000);
  EXPECT_EQ(read(list, 1, 4000, block(list)).bytes, data);
}

// A page without data belongs to the LOB that continues at its start; a refused write
// elsewhere in it leaves the page as it was.
TEST_F(LobTest, RefusedWriteLeavesAnEmptyPageAlone) {
  const std::int32_t list = new_list(1);
  ASSERT_EQ(allocate(list, 3000), 0);
  auto request = bank_->block(list_word(list, page_list::page), 16384);
  const std::int32_t buffer = dkget0_c(request.data(), get_mode::new_page);
  ASSERT_GT(buffer, 0);
  const std::span page(reinterpret_cast<std::uint8_t*>(&kw(buffer)), 16384);
  std::fill(page.begin() + page_frame_word_bytes, page.end(), std::uint8_t{0});
  set_page_field(page, lob_page::last_used_word, lob_page::empty_last_word);
  for (std::size_t i = 0; i < lob_id.size(); ++i) set_page_field(page, lob_page::lob_id + 4 * i, lob_id[i]);
  dkput0_c(put_mode::changed, buffer);

  Block other = block(list);
  other[lob_block::lob_id] = 99;
  set_position(other, 11);
  other[lob_block::byte_count] = 5;
  const Bytes bytes(5, 0xEE);
  dkplo1(other.data(), bytes.data());
  EXPECT_EQ(other[lob_block::status], err::internal_inconsistency);
  const Read r = read(list, 1, 10, block(list));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_EQ(write(list, 1, pattern(3000, 2)), 0);
  EXPECT_EQ(read(list, 1, 3000, block(list)).bytes, pattern(3000, 2));
}

TEST_F(LobTest, ReadsOfRangesAndOfAnotherLob) {
  const std::int32_t list = new_list(3);
  ASSERT_EQ(allocate(list, 70000), 0);
  const Bytes data = pattern(70000, 5);
  ASSERT_EQ(write(list, 1, data), 0);
  struct Case {
    std::int64_t position;
    std::int32_t count;
    std::size_t expected;
  };
  for (const Case& c : {Case{1, 0, 0}, Case{65496, 2, 2}, Case{65497, 4503, 4503}, Case{69999, 10, 2},
                        Case{70001, 10, 0}, Case{90000, 10, 0}}) {
    SCOPED_TRACE(c.position);
    const Read r = read(list, c.position, c.count, block(list));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.bytes.size(), c.expected);
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin() + (c.position - 1)));
  }
  // A listed page of another LOB id is damage (of the page or the list), logged.
  Block other = block(list);
  other[lob_block::lob_id + 1] = 78;
  lines().clear();
  const Read r = read(list, 1, 100, other);
  EXPECT_EQ(r.status, err::corrupt);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_FALSE(lines().empty());
}

// One damaged byte of a page's LOB id: reads of the page and writes that continue the LOB
// in it answer the damage code, logged with the databank, not an internal inconsistency.
TEST_F(LobTest, APageWithADamagedLobIdIsDamage) {
  const std::int32_t list = new_list(2);
  ASSERT_EQ(allocate(list, 3000), 0);
  ASSERT_EQ(write(list, 1, pattern(1000, 4)), 0);
  auto request = bank_->block(list_word(list, page_list::page), list_word(list, page_list::page_bytes));
  const std::int32_t buffer = dkget0_c(request.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  reinterpret_cast<std::uint8_t*>(&kw(buffer))[lob_page::lob_id + 5] ^= 0x02;
  dkput0_c(put_mode::changed, buffer);
  lines().clear();
  EXPECT_EQ(read(list, 1, 100, block(list)).status, err::corrupt);
  EXPECT_FALSE(lines().empty());
  kw(bank_->entry() + dbce::error) = 0;
  lines().clear();
  EXPECT_EQ(write(list, 1001, pattern(10, 5)), err::corrupt);
  EXPECT_FALSE(lines().empty());
}

// A listed page under another LOB id is damage whatever byte count it claims (its bytes,
// none, or a count no page holds), logged; only a page that never held a LOB (no id, as
// a new file area is) answers "not written yet", unlogged.
TEST_F(LobTest, AListedPageUnderAnotherIdIsDamageWhateverItsCount) {
  struct Case {
    const char* what;
    std::int32_t id;          // the page's first id word; the others are set to 0
    std::int32_t last_word;   // the page's last-used word
    std::int32_t byte_count;
    std::int32_t code;
  };
  const Case cases[] = {
      {"another id, no bytes", 78, lob_page::empty_last_word, 0, err::corrupt},
      {"another id, a count below 0", 78, lob_page::last_word(1000), -5, err::corrupt},
      {"another id, a zero page otherwise", 78, 0, 0, err::corrupt},
      {"no id, a zero page", 0, 0, 0, err::internal_inconsistency},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t list = new_list(2);
    ASSERT_EQ(allocate(list, 3000), 0);
    ASSERT_EQ(write(list, 1, pattern(1000, 4)), 0);
    auto request = bank_->block(list_word(list, page_list::page), list_word(list, page_list::page_bytes));
    const std::int32_t buffer = dkget0_c(request.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    const std::span page(reinterpret_cast<std::uint8_t*>(&kw(buffer)),
                         static_cast<std::size_t>(list_word(list, page_list::page_bytes)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(lob_block::lob_id_words); ++i) {
      set_page_field(page, lob_page::lob_id + 4 * i, i == 0 ? c.id : 0);
    }
    set_page_field(page, lob_page::last_used_word, c.last_word);
    set_page_field(page, lob_page::byte_count, c.byte_count);
    dkput0_c(put_mode::changed, buffer);
    lines().clear();
    const Read r = read(list, 1, 100, block(list));
    EXPECT_EQ(r.status, c.code);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(lines().empty(), c.code != err::corrupt);
    kw(bank_->entry() + dbce::error) = 0;
  }
}

// Whole pages are read straight into the caller's buffer, several at once. Where such a
// run holds the LOB's last page or a page of another LOB, the read answers as for any
// other page, and the buffer behind the bytes read holds nothing of the pages' images.
TEST_F(LobTest, ReadStraightIntoTheBufferLeavesNoPageBytesBehindTheCount) {
  constexpr std::int32_t capacity = 65496;
  const std::int32_t list = new_list(4);
  ASSERT_EQ(allocate(list, 4 * capacity), 0);
  ASSERT_EQ(pairs(list).size(), 4u);
  // Another LOB fills all four pages; this one then takes the first two and a half.
  Block other = block(list);
  other[lob_block::lob_id] = 77;
  set_position(other, 1);
  other[lob_block::byte_count] = 4 * capacity;
  const Bytes old = pattern(4 * capacity, 6);
  dkplo1(other.data(), old.data());
  ASSERT_EQ(other[lob_block::status], 0);
  const Bytes data = pattern(5 * capacity / 2, 7);
  ASSERT_EQ(write(list, 1, data), 0);

  struct Case {
    const char* name;
    std::int32_t lob_id;
    std::int32_t status;
    std::size_t count;
  };
  for (const Case& c : {Case{"this LOB: ends in the third page", lob_id[0], 0, data.size()},
                        Case{"another LOB's id", 78, err::corrupt, 0}}) {
    SCOPED_TRACE(c.name);
    Block b = block(list);
    b[lob_block::lob_id] = c.lob_id;
    set_position(b, 1);
    b[lob_block::byte_count] = 4 * capacity;
    Bytes buffer(4 * capacity, 0xAA);
    dkglo1(b.data(), buffer.data());
    EXPECT_EQ(b[lob_block::status], c.status);
    ASSERT_EQ(static_cast<std::size_t>(b[lob_block::byte_count]), c.count);
    EXPECT_TRUE(
        std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.count), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(c.count), buffer.end(),
                            [](std::uint8_t byte) { return byte == 0 || byte == 0xAA; }));
  }
}

// A list too short for the bytes: a distinct, logged status instead of a cut LOB.
TEST_F(LobTest, ListEndingBeforeTheLastByteIsAnError) {
  const std::int32_t list = new_list(1);
  ASSERT_EQ(allocate(list, 2008), 0);
  lines().clear();
  EXPECT_EQ(write(list, 1, pattern(2100, 1)), err::lob_list_exhausted);
  const auto logged = text_lines();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "TAVIK/DB kernel error -16198 in function DKPLO1"), logged.end())
      << ::testing::PrintToString(logged);
  EXPECT_EQ(read(list, 1, 3000, block(list)).bytes.size(), 2008u);
}

TEST_F(LobTest, UnknownDatabankAndDamagedLists) {
  const std::int32_t list = new_list(1);
  ASSERT_EQ(allocate(list, 100), 0);
  // A list reused for an allocation that fails names none of its former pages.
  const std::int32_t used = blocks_in_use();
  const std::int32_t reused = new_list(1);
  list_word(reused, page_list::page) = list_word(list, page_list::page);
  list_word(reused, page_list::page_bytes) = list_word(list, page_list::page_bytes);
  EXPECT_EQ(allocate(reused, -1), err::bad_parameter);
  EXPECT_EQ(free_list(reused), 0);
  EXPECT_EQ(blocks_in_use(), used);
  Block b = block(list);
  b[lob_block::databank_id] = bank_id + 1;
  dkflx1(b.data());
  EXPECT_EQ(b[lob_block::status], err::invalid_databank_id);
  list_word(list, page_list::page_bytes) = 4096;
  EXPECT_EQ(write(list, 1, Bytes(10, 1)), err::block_size_unsupported);
  EXPECT_EQ(read(list, 1, 10, block(list)).status, err::block_size_unsupported);
}

// dkflo1 frees the pages of runs, a page step of the page size apart.
TEST_F(LobTest, RunsAreFreed) {
  const std::int32_t used_before = blocks_in_use();
  const std::int32_t list = new_list(8);
  ASSERT_EQ(allocate(list, 3 * 65496 + 5000), 0);
  const auto listed = pairs(list);
  ASSERT_EQ(listed.size(), 4u);
  // The runs as the row layer records them: consecutive pages of one size.
  std::vector<std::int32_t> runs(run_block::runs, 0);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const auto [page, size] = listed[i];
    const std::size_t last = runs.size() - lob_run::words;
    if (i > 0 && runs[last + lob_run::page_bytes] == size && page == listed[i - 1][0] + size / databank_page_bytes) {
      ++runs[last + lob_run::page_count];
    } else {
      runs.insert(runs.end(), {page, 0, size, 1});
    }
  }
  runs[run_block::run_count] = static_cast<std::int32_t>((runs.size() - run_block::runs) / lob_run::words);
  const std::int32_t id = bank_id;
  dkflo1(runs.data(), &id);
  EXPECT_EQ(runs[run_block::status], 0);
  EXPECT_EQ(blocks_in_use(), used_before);
}

// A contiguous run: an exact free run is taken as it is; pages that cannot extend the run
// go to the free-run list; dkdlc0_c gives the run and the list back.
TEST_F(LobTest, ContiguousRunsAndTheFreeRunList) {
  const std::int32_t entry = bank_->entry();
  const std::int32_t used_before = blocks_in_use();
  auto take = [&] {
    auto request = bank_->block(0);
    EXPECT_EQ(dkhld0_c(request.data(), allocate_only), 0);
    return request[request::page_id];
  };
  // A hole of one 2K page between two pages in use.
  const std::int32_t a = take();
  const std::int32_t hole = take();
  const std::int32_t c = take();
  ASSERT_EQ(hole, a + 1);
  ASSERT_EQ(c, hole + 1);
  auto request = bank_->block(hole);
  ASSERT_EQ(dkfre0_c(request.data(), 0), 0);

  std::int32_t free_runs = 0;
  const std::int32_t first = dkalc0_c(entry, 2048, 3, &free_runs);
  ASSERT_GT(first, c);
  ASSERT_NE(free_runs, 0);  // the hole, which could not start a run of three
  EXPECT_EQ(list_word(free_runs, free_run::first_page), hole);
  EXPECT_EQ(list_word(free_runs, free_run::page_step), 1);
  EXPECT_EQ(list_word(free_runs, free_run::page_count), 1);
  EXPECT_EQ(list_word(free_runs, free_run::next), 0);
  EXPECT_EQ(blocks_in_use(), used_before + 6);

  // The exact shape comes from the list without touching the databank.
  EXPECT_EQ(dkalc0_c(entry, 2048, 1, &free_runs), hole);
  EXPECT_EQ(free_runs, 0);
  EXPECT_EQ(blocks_in_use(), used_before + 6);

  EXPECT_EQ(dkdlc0_c(entry, first, 1, 3, &free_runs), 0);
  EXPECT_EQ(dkdlc0_c(entry, hole, 1, 1, &free_runs), 0);
  EXPECT_EQ(blocks_in_use(), used_before + 2);

  EXPECT_EQ(dkalc0_c(entry, 4096, 1, &free_runs), err::bad_parameter);
  EXPECT_EQ(dkalc0_c(entry, 2048, 0, &free_runs), err::bad_parameter);
  EXPECT_EQ(dkalc0_c(0, 2048, 1, &free_runs), err::invalid_databank_id);
}

// Random pieces and random reads against a byte model, at positions around 4 GiB: the
// pages before the LOB's written part are listed but, being skipped by their capacity,
// never touched, so the file stays small.
TEST_F(LobTest, RandomPiecesAroundFourGibibytes) {
  constexpr std::int32_t capacity = lob_page::capacity(65536);
  constexpr std::int32_t skipped = static_cast<std::int32_t>((std::int64_t{1} << 32) / capacity) - 2;
  constexpr std::int64_t base = std::int64_t{skipped} * capacity;  // 0-based offset of the model's byte 0
  constexpr std::int32_t length = 400000;
  static_assert(base < (std::int64_t{1} << 32) && base + length > (std::int64_t{1} << 32));

  const std::int32_t tail = new_list(16);
  ASSERT_EQ(allocate(tail, length), 0);
  const auto tail_pages = pairs(tail);
  // A page that holds no LOB bytes, listed for every skipped page: a read of it fails.
  const std::int32_t filler = new_list(1);
  ASSERT_EQ(allocate(filler, lob_page::capacity(65536)), 0);
  const std::int32_t list = new_list(skipped + static_cast<std::int32_t>(tail_pages.size()));
  ASSERT_GT(list, 0);
  std::int32_t w = 0;
  for (std::int32_t i = 0; i < skipped; ++i, w += page_list::pair_words) {
    list_word(list, w) = list_word(filler, page_list::page);
    list_word(list, w + 1) = 65536;
  }
  for (const auto& [page, size] : tail_pages) {
    list_word(list, w) = page;
    list_word(list, w + 1) = size;
    w += page_list::pair_words;
  }
  list_word(list, w) = page_list::end_page;

  std::mt19937 random(20261214);
  const Bytes source = pattern(length, 99);
  Bytes model;
  auto check_read = [&](std::int64_t from, std::int32_t count) {
    const Read r = read(list, base + from + 1, count, block(list));
    ASSERT_EQ(r.status, 0);
    const std::size_t end =
        std::min(model.size(), static_cast<std::size_t>(from) + static_cast<std::size_t>(count));
    const Bytes expected(
        model.begin() + std::min<std::int64_t>(from, std::ssize(model)),
        model.begin() + static_cast<std::ptrdiff_t>(std::max(end, static_cast<std::size_t>(from))));
    ASSERT_EQ(r.bytes, expected) << "from " << from << " count " << count;
  };
  while (model.size() < source.size()) {
    const auto piece = std::min<std::size_t>(source.size() - model.size(), random() % 90000);
    const auto at = source.begin() + std::ssize(model);
    const Bytes bytes(at, at + static_cast<std::ptrdiff_t>(piece));
    ASSERT_EQ(write(list, base + std::ssize(model) + 1, bytes), 0);
    model.insert(model.end(), bytes.begin(), bytes.end());
    // Reads inside the written part: the next listed page is not written yet.
    for (int i = 0; i < 3; ++i) {
      const auto from = static_cast<std::int64_t>(random() % model.size());
      check_read(from,
                 static_cast<std::int32_t>(random() % (model.size() - static_cast<std::size_t>(from) + 1)));
    }
  }
  for (int i = 0; i < 30; ++i) {
    check_read(static_cast<std::int64_t>(random() % (model.size() + 5000)),
               static_cast<std::int32_t>(random() % 200000));
  }
  EXPECT_EQ(read(list, base, 10, block(list)).status, err::internal_inconsistency);  // a skipped page
  EXPECT_EQ(free_list(tail), 0);
  EXPECT_EQ(free_list(filler), 0);
}

// Page ids from a caller's list or a directory record that cannot be LOB pages (the
// header, a bitmap page, beyond the last page id, a large page not where allocation puts
// one, which may reach over a bitmap page) are refused before any page is written or
// freed.
TEST_F(LobTest, PagesTheDatabankNeedsAreNeitherWrittenNorFreed) {
  const std::int32_t used_before = blocks_in_use();
  const Bytes header = file_page(header_page_id, databank_page_bytes);
  const std::int32_t id = bank_id;
  struct Case {
    std::int32_t first;
    std::int32_t bytes;
    std::int32_t count;
  };
  for (const Case& c : {Case{0, 2048, 2}, Case{header_page_id, 2048, 1}, Case{bitmap::pages_covered, 2048, 1},
                        Case{std::numeric_limits<std::int32_t>::max() - 10, 65536, 2}, Case{40, 2048, -1},
                        Case{bitmap::pages_covered - 16, 65536, 1}, Case{bitmap::pages_covered - 4, 16384, 1},
                        Case{44, 16384, 1}}) {
    SCOPED_TRACE(c.first);
    std::array<std::int32_t, run_block::runs + lob_run::words> runs{};
    runs[run_block::run_count] = 1;
    runs[run_block::runs + lob_run::first_page] = c.first;
    runs[run_block::runs + lob_run::page_bytes] = c.bytes;
    runs[run_block::runs + lob_run::page_count] = c.count;
    dkflo1(runs.data(), &id);
    EXPECT_EQ(runs[run_block::status], err::bad_parameter);
    EXPECT_EQ(blocks_in_use(), used_before);
  }
  const std::int32_t list = new_list(1);
  list_word(list, page_list::page) = header_page_id;
  list_word(list, page_list::page_bytes) = 2048;
  list_word(list, page_list::pair_words) = page_list::end_page;
  EXPECT_EQ(write(list, 1, Bytes(10, 0xEE)), err::bad_parameter);
  EXPECT_EQ(free_list(list), err::bad_parameter);
  EXPECT_EQ(blocks_in_use(), used_before);
  // A whole page would go to the file past the pool, over the next bitmap page.
  for (const auto& [page, bytes] : {std::pair{bitmap::pages_covered - 16, 65536}, std::pair{bitmap::pages_covered - 4, 16384}}) {
    list_word(list, page_list::page) = page;
    list_word(list, page_list::page_bytes) = bytes;
    EXPECT_EQ(write(list, 1, Bytes(static_cast<std::size_t>(lob_page::capacity(bytes)), 0xEE)), err::bad_parameter);
    EXPECT_EQ(free_list(list), err::bad_parameter);
  }
  // Word 0 is the pool's while a page is buffered.
  const Bytes after = file_page(header_page_id, databank_page_bytes);
  ASSERT_EQ(after.size(), header.size());
  EXPECT_TRUE(std::equal(header.begin() + page_frame_word_bytes, header.end(),
                         after.begin() + page_frame_word_bytes));
}

}  // namespace
}  // namespace tavik::kernel::testing

namespace tavik::kernel::testing {
namespace {

// A run longer than the part of the file one bitmap page covers can never be found: it is
// refused at once instead of growing the file in search of it.
TEST_F(LobTest, RunLongerThanABitmapPageCoversIsRefused) {
  const std::int32_t used_before = blocks_in_use();
  std::int32_t free_runs = 0;
  EXPECT_EQ(dkalc0_c(bank_->entry(), 2048, bitmap::pages_covered, &free_runs), err::bad_parameter);
  EXPECT_EQ(dkalc0_c(bank_->entry(), 65536, bitmap::pages_covered / 32, &free_runs), err::bad_parameter);
  EXPECT_EQ(free_runs, 0);
  EXPECT_EQ(blocks_in_use(), used_before);
}

}  // namespace
}  // namespace tavik::kernel::testing

namespace tavik::kernel::testing {
namespace {

// The multi-user build, with an ENQ/DEQ slot for the test's thread and one other.
class MultiUserLobTest : public LobTest {
 protected:
  MultiUserLobTest() {
    build_ = build_multi_user;
    EXPECT_EQ(enqdeq_init(enq_.data(), 3, nullptr, nullptr, 0), 0);
  }
  ~MultiUserLobTest() override { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }

  std::vector<std::max_align_t> enq_ =
      std::vector<std::max_align_t>((enqdeq_size(3) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
};

// A whole page written past the pool while another thread keeps reading it into the pool:
// the pool never keeps the image from before the write, so every read after the write
// returns the new bytes.
TEST_F(MultiUserLobTest, WholePageWrittenWhileAnotherThreadReadsIt) {
  const std::int32_t list = new_list(1);
  ASSERT_EQ(allocate(list, 65496), 0);
  const std::int32_t page = list_word(list, page_list::page);
  ASSERT_EQ(list_word(list, page_list::page_bytes), 65536);
  ASSERT_EQ(enqdeq_attach(nullptr, 1), 0);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    if (enqdeq_attach(nullptr, 2) != 0) return;
    while (!stop.load()) {
      auto request = bank_->block(page, 65536);
      const std::int32_t buffer = dkget0_c(request.data(), get_mode::read);
      if (buffer > 0) dkput0_c(put_mode::read_release, buffer);
    }
  });
  std::int32_t stale = 0;
  for (std::uint32_t round = 0; round < 300; ++round) {
    const Bytes data = pattern(65496, round);
    if (write(list, 1, data) != 0 || read(list, 1, 65496, block(list)).bytes != data) ++stale;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(stale, 0);
}

}  // namespace
}  // namespace tavik::kernel::testing
