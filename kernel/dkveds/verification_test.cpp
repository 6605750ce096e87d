#include "kernel/dkveds/verification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dkdbfs/databank_test_support.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkveds/verification_layout.h"
#include "runtime/files/compress.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::kernel::testing {
namespace {

constexpr std::int32_t bank_id = 5;
constexpr std::int32_t bank_pages = 40;
constexpr std::int32_t key_bytes = 4;
constexpr std::int32_t record_bytes = 8;

// A directory record of a B-tree table (fields by name, the rest 0).
struct TableRecord {
  std::int32_t root = 0;
  std::int32_t height = 0;
  std::int32_t table_id = 100;
  std::int32_t type = 1;
  std::int32_t compression = 0;
  std::int32_t key_length = key_bytes;
  std::int32_t record_length = record_bytes;
  std::int32_t data_bytes = databank_page_bytes;
  std::int32_t index_bytes = databank_page_bytes;
};

// A fixed page (index or uncompressed data page) whose entries start with the given
// big-endian keys; index entries carry their child page after the key.
Page fixed_page(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& children = {}) {
  Page page(databank_page_bytes);
  const bool index = !children.empty();
  const std::int32_t entry = index ? key_bytes + 4 : record_bytes;
  std::size_t at = btree_page::first_entry;
  for (std::size_t i = 0; i < keys.size(); ++i, at += static_cast<std::size_t>(entry)) {
    for (std::size_t b = 0; b < 4; ++b) page[at + b] = static_cast<std::uint8_t>(keys[i] >> (24 - 8 * b));
    if (index) set_page_field(page, at + key_bytes, children[i]);
  }
  set_page_field(page, btree_page::entry_length, entry);
  set_page_field(page, btree_page::fill, static_cast<std::int32_t>(at));
  return page;
}

// A compressed data page of records of the given big-endian keys, each padded to
// record_bytes, compressed with `method`.
Page compressed_page(const std::vector<std::int32_t>& keys, std::int32_t method) {
  Page page(databank_page_bytes);
  std::int32_t fill = btree_page::empty_fill;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::array<std::uint8_t, record_bytes> record{};
    for (std::size_t b = 0; b < 4; ++b) record[b] = static_cast<std::uint8_t>(keys[i] >> (24 - 8 * b));
    std::int32_t room = 64;
    lrzip1_c(page.data(), fill, &room, record.data(), 0, record_bytes, method);
    set_page_field(page, btree_page::slot_offset(databank_page_bytes, static_cast<std::int32_t>(i) + 1),
                   fill);
    fill += room;
  }
  set_page_field(page, btree_page::entry_length, record_bytes);
  set_page_field(page, btree_page::fill, fill);
  set_page_field(page, btree_page::record_count_offset(databank_page_bytes),
                 static_cast<std::int32_t>(keys.size()));
  return page;
}

class VerificationTest : public DatabankTest {
 protected:
  void SetUp() override {
    saved_pool_ = dbdyn2;
    dbdyn2 = sql_pool_.p();
    DatabankTest::SetUp();
    ASSERT_EQ(create("BANK", bank_id, bank_pages, &entry_), 0);
  }
  void TearDown() override {
    if (entry_ > 0) word(entry_, dbce::double_claims) = 0;
    DatabankTest::TearDown();
    dbdyn2 = saved_pool_;
  }

  // Writes a 2048-byte page of the databank through the pool.
  void put_page(std::int32_t page_id, const Page& bytes) const {
    std::array<std::int32_t, request::words> block{entry_, page_id, databank_page_bytes};
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&kw(buffer)) + page_frame_word_bytes,
                bytes.data() + page_frame_word_bytes, bytes.size() - page_frame_word_bytes);
    ASSERT_GE(dkwrp0_c(block.data(), write_mode::through, buffer), 0);
  }
  Page get_page(std::int32_t page_id) const {
    databank_detail::HeldPage held(entry_, page_id, get_mode::read);
    EXPECT_EQ(held.result(), 0);
    const auto b = held.bytes();
    return Page(b.begin(), b.end());
  }
  void set_field(std::int32_t page_id, std::size_t offset, std::int32_t value) const {
    Page page = get_page(page_id);
    set_page_field(page, offset, value);
    put_page(page_id, page);
  }
  // Writes a page of the given words (word number, value), the rest 0.
  void put_words(std::int32_t page_id,
                 const std::vector<std::pair<std::int32_t, std::int32_t>>& words) const {
    Page page(databank_page_bytes);
    for (const auto& [w, value] : words) set_page_field(page, 4 * static_cast<std::size_t>(w), value);
    put_page(page_id, page);
  }
  // Writes table record `slot` (0 the record at the page's end) into directory page 1.
  void put_table(std::int32_t slot, const TableRecord& t, std::int32_t directory = header_page_id) const {
    Page page = get_page(directory);
    const std::size_t at = directory_record_offset(slot);
    const std::array<std::pair<std::size_t, std::int32_t>, 11> fields{{
        {tdr::root_page, t.root},
        {tdr::height, t.height},
        {tdr::key_length, t.key_length},
        {tdr::record_length, t.record_length},
        {tdr::table_id, t.table_id},
        {tdr::type_digit, t.type},
        {tdr::status_digit, tdr::status_normal},
        {tdr::data_page_bytes, t.data_bytes},
        {tdr::index_page_bytes, t.index_bytes},
        {tdr::compression, t.compression},
        {tdr::collation, 0},
    }};
    for (const auto& [offset, value] : fields) set_page_field(page, at + offset, value);
    put_page(directory, page);
  }
  // A two-level table: root index page 10 over data pages 11 and 12.
  void put_two_level_table() const {
    put_page(10, fixed_page({20, 40}, {11, 12}));
    put_page(11, fixed_page({5, 10, 20}));
    put_page(12, fixed_page({30, 40}));
    put_table(0, TableRecord{.root = 10, .height = 2});
  }
  std::int32_t verify(std::int32_t mode) const {
    std::array<std::int32_t, verify::request_word::words> request{mode, entry_};
    dkved0(request.data());
    return request[verify::request_word::mode];
  }
  std::int32_t verify_data() const {
    std::array<std::int32_t, verify::request_word::words> request{0, entry_};
    dkvdb0(request.data());
    return request[verify::request_word::mode];
  }
  // The pages marked in use in bitmap page 0 up to the databank's last page.
  std::vector<std::int32_t> pages_in_use(std::int32_t last = bank_pages - 1) const {
    const Page bitmap_page = get_page(0);
    std::vector<std::int32_t> used;
    for (std::int32_t p = 0; p <= last; ++p) {
      if ((bitmap_page[bitmap_byte(p)] & bitmap_mask(p)) != 0) used.push_back(p);
    }
    return used;
  }
  std::vector<std::int32_t> double_claims() const {
    namespace dc = verify::double_claim;
    std::vector<std::int32_t> bits;
    for (std::int32_t r = word(entry_, dbce::double_claims); r != 0; r = dbdyn2[r - 1 + dc::link]) {
      for (std::int32_t i = 0; i < dbdyn2[r - 1 + dc::count]; ++i)
        bits.push_back(dbdyn2[r - 1 + dc::first + i]);
    }
    return bits;
  }

  std::int32_t entry_ = 0;

 private:
  tavik::testing::Pool sql_pool_{1 << 16};
  std::int32_t* saved_pool_ = nullptr;
};

TEST_F(VerificationTest, RebuildsTheBitmapFromTheReachablePagesOnly) {
  put_two_level_table();
  // Pages that the old bitmap marks but nothing reaches become free.
  Page bitmap_page = get_page(0);
  for (const std::int32_t stray : {20, 33}) bitmap_page[bitmap_byte(stray)] |= bitmap_mask(stray);
  put_page(0, bitmap_page);
  for (const std::int32_t mode : {-1, 0, 1, 2}) {
    EXPECT_EQ(verify(mode), 0) << mode;
    EXPECT_EQ(open_state(entry_), open_state::open);
    EXPECT_EQ(pages_in_use(), (std::vector<std::int32_t>{0, 1, 10, 11, 12})) << mode;
    EXPECT_EQ(page_field(get_page(0), bitmap::free_count), bitmap::new_free_count - 4);
    EXPECT_TRUE(double_claims().empty());
  }
}

// A page whose release waits for a changed page to be written is still in use when the
// full check runs: the rebuild must not hand it out while the release is pending, or the
// release frees it under its new owner.
TEST_F(VerificationTest, APendingReleaseIsCarriedOutBeforeTheBitmapRebuild) {
  put_two_level_table();
  std::array<std::int32_t, request::words> taken{entry_, 0, databank_page_bytes};
  ASSERT_EQ(dkhld0_c(taken.data(), allocate_only), 0);
  const std::int32_t released = taken[request::page_id];
  ASSERT_GT(released, 0);
  // Data page 11 changes and stops naming `released`, which it frees once on disk.
  std::array<std::int32_t, request::words> leaf{entry_, 11, databank_page_bytes};
  const std::int32_t buffer = dkget0_c(leaf.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  ASSERT_EQ(dkrpl0_c(buffer, released, databank_page_bytes), 0);
  dkput0_c(put_mode::changed, buffer);
  ASSERT_EQ(verify(0), 0);
  // The next page handed out stays in use when every changed page has reached the disk.
  std::array<std::int32_t, request::words> next{entry_, 0, databank_page_bytes};
  ASSERT_EQ(dkhld0_c(next.data(), allocate_only), 0);
  std::array<std::int32_t, request::words> flush{entry_};
  EXPECT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
  // A written page's releases are carried out at the next allocation.
  std::array<std::int32_t, request::words> after{entry_, 0, databank_page_bytes};
  ASSERT_EQ(dkhld0_c(after.data(), allocate_only), 0);
  EXPECT_NE(after[request::page_id], next[request::page_id]);
  const auto used = pages_in_use();
  EXPECT_NE(std::find(used.begin(), used.end(), next[request::page_id]), used.end()) << next[request::page_id];
  EXPECT_EQ(word(entry_, dbce::error), 0);
}

TEST_F(VerificationTest, ThreeLevelTreeInEveryMode) {
  put_page(10, fixed_page({20, 60}, {13, 14}));
  put_page(13, fixed_page({10, 20}, {11, 12}));
  put_page(14, fixed_page({60}, {15}));
  put_page(11, fixed_page({5, 10}));
  put_page(12, fixed_page({15, 20}));
  put_page(15, fixed_page({30, 60}));
  put_table(0, TableRecord{.root = 10, .height = 3});
  for (const std::int32_t mode : {0, 1, 2}) {
    EXPECT_EQ(verify(mode), 0) << mode;
    EXPECT_EQ(pages_in_use(), (std::vector<std::int32_t>{0, 1, 10, 11, 12, 13, 14, 15})) << mode;
  }
  // Data page 15 holds a key above its index entry: only the modes that read data pages
  // see it.
  put_page(15, fixed_page({30, 70}));
  EXPECT_EQ(verify(0), 0);
  EXPECT_EQ(verify(1), err::corrupt);
  EXPECT_EQ(open_state(entry_), open_state::failed);
  EXPECT_EQ(verify(2), err::corrupt);
  EXPECT_EQ(open_state(entry_), open_state::open);
}

// Deleting a leaf's last records lowers its fill by whole entries and leaves its parent's
// key and the bytes past the fill as they were: the leaf is then the very page that a fill
// damaged downwards by whole entries gives. The format holds nothing that tells the two
// apart (the parent's key is an upper bound, not the last key), so the checks must take
// such a leaf as sound.
TEST_F(VerificationTest, ALeafEndingBelowItsParentsKeyIsSound) {
  put_two_level_table();
  Page leaf = fixed_page({5, 10, 20});
  set_page_field(leaf, btree_page::fill, btree_page::empty_fill + 2 * record_bytes);
  put_page(11, leaf);
  for (const std::int32_t mode : {0, 1, 2}) EXPECT_EQ(verify(mode), 0) << mode;
  EXPECT_EQ(verify_data(), 0);
}

TEST_F(VerificationTest, DamagedTreesFailWithCorrupt) {
  struct Case {
    const char* name;
    std::int32_t mode;
    TableRecord table;
    std::vector<std::pair<std::int32_t, Page>> pages;
  };
  Page compressed(databank_page_bytes);
  set_page_field(compressed, btree_page::entry_length, record_bytes);
  set_page_field(compressed, btree_page::fill, 40);
  set_page_field(compressed, btree_page::record_count_offset(databank_page_bytes), 341);
  set_page_field(compressed, btree_page::slot_offset(databank_page_bytes, 1), 16);
  const std::vector<Case> cases{
      {"height 20", 0, {.root = 10, .height = 20}, {}},
      {"height 0 with a root", 0, {.root = 10, .height = 0}, {}},
      {"root beyond the file", 0, {.root = bank_pages + 5, .height = 1}, {}},
      {"fixed page with fill 16", 2, {.root = 10, .height = 1}, {{10, fixed_page({})}}},
      {"2K compressed page of 341 records",
       2,
       {.root = 10, .height = 1, .compression = 1},
       {{10, compressed}}},
      {"second child's first key not above the first entry",
       2,
       {.root = 10, .height = 2},
       {{10, fixed_page({20, 40}, {11, 12})}, {11, fixed_page({5, 20})}, {12, fixed_page({20, 40})}}},
      {"data page keys above the bound",
       2,
       {.root = 10, .height = 2},
       {{10, fixed_page({20, 40}, {11, 12})}, {11, fixed_page({5, 25})}, {12, fixed_page({30, 40})}}},
      {"child page beyond the file", 0, {.root = 10, .height = 2}, {{10, fixed_page({20}, {900})}}},
      {"record length above the page", 0, {.root = 10, .height = 1, .record_length = 505}, {}},
  };
  for (const Case& c : cases) {
    for (const auto& [id, page] : c.pages) put_page(id, page);
    put_table(0, c.table);
    EXPECT_EQ(verify(c.mode), err::corrupt) << c.name;
    EXPECT_EQ(open_state(entry_), open_state::open) << c.name;
  }
}

TEST_F(VerificationTest, DirectoryRecordChecks) {
  struct Case {
    const char* name;
    TableRecord table;
    std::int32_t status;
  };
  const std::vector<Case> cases{
      {"type 3", {.type = 3}, err::corrupt},
      {"type 11 at the current level", {.type = 11}, err::corrupt},
      {"compression 3", {.compression = 3}, err::corrupt},
      {"a page size no pool has", {.data_bytes = 4096}, err::block_size_unsupported},
      {"LOB directory table", {.type = 6, .key_length = 20, .record_length = 44}, 0},
  };
  for (const Case& c : cases) {
    put_table(0, c.table);
    EXPECT_EQ(verify(0), c.status) << c.name;
  }
  set_field(header_page_id, directory_record_offset(0) + tdr::status_digit, 2);
  put_table(1, TableRecord{});
  EXPECT_EQ(verify(0), err::corrupt) << "status digit 2";
  // A record with a negative height is cleared and its pages are not registered.
  put_page(15, fixed_page({1, 2}));
  put_table(0, TableRecord{.root = 15, .height = -1});
  EXPECT_EQ(verify(0), 0);
  EXPECT_TRUE(directory_record_free(get_page(header_page_id), 0));
  EXPECT_EQ(pages_in_use(), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(VerificationTest, OlderStructureLevelTakesTheCompressionFromTheType) {
  // Level 8: nine-word records from the page's end, no compression word; types 11 and 12
  // are compressed tables.
  set_field(header_page_id, header::structure_level, 8);
  set_field(header_page_id, directory_record_offset(key_table::slot) + tdr::table_id, tdr::free_id);
  put_page(15, fixed_page({1, 2}));
  constexpr std::size_t at = databank_page_bytes - 36;
  for (const auto& [type, status] :
       {std::pair{1, 0}, std::pair{12, err::corrupt}, std::pair{6, err::corrupt}}) {
    Page page = get_page(header_page_id);
    const std::array<std::int32_t, 9> words{15,
                                            1,
                                            key_bytes,
                                            record_bytes,
                                            100,
                                            type,
                                            tdr::status_normal,
                                            databank_page_bytes,
                                            databank_page_bytes};
    for (std::size_t w = 0; w < words.size(); ++w) set_page_field(page, at + 4 * w, words[w]);
    put_page(header_page_id, page);
    EXPECT_EQ(verify(2), status) << type;
  }
}

TEST_F(VerificationTest, AnEmptyTableRegistersNothing) {
  put_table(0, TableRecord{});
  EXPECT_EQ(verify(0), 0);
  EXPECT_EQ(pages_in_use(), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(VerificationTest, APageThatTwoTablesClaimIsListed) {
  put_page(15, fixed_page({1, 2}));
  put_table(0, TableRecord{.root = 15, .height = 1, .table_id = 100});
  put_table(1, TableRecord{.root = 15, .height = 1, .table_id = 101});
  EXPECT_EQ(verify(2), 0);
  EXPECT_EQ(double_claims(), (std::vector<std::int32_t>{15}));
}

TEST_F(VerificationTest, ADirectoryPageWithoutItsMarkFailsWith64) {
  set_field(header_page_id, header::next_directory, 20);
  Page second(databank_page_bytes);
  set_page_field(second, header::mark, 7);
  put_page(20, second);
  EXPECT_EQ(verify(0), err::corrupt_root_page);
  EXPECT_EQ(open_state(entry_), open_state::open);
}

TEST_F(VerificationTest, BadRequestsLeaveTheOpenStateAlone) {
  std::array<std::int32_t, 2> request{3, entry_};
  dkved0(request.data());
  EXPECT_EQ(request[0], err::invalid_function_code);
  request = {0, entry_ + 1};
  dkved0(request.data());
  EXPECT_EQ(request[0], err::invalid_databank_id);
  dkvdb0(request.data());
  EXPECT_EQ(request[0], err::invalid_databank_id);
}

TEST_F(VerificationTest, BitmapOfAFileOf16256And16257Pages) {
  // Page 0 names the file's last page 16255: the check reads that page and drops it.
  set_field(0, bitmap::next, bitmap::pages_covered - 1);
  std::filesystem::resize_file(path("BANK"), std::uintmax_t{bitmap::pages_covered} * databank_page_bytes);
  EXPECT_EQ(verify(0), 0);
  EXPECT_EQ(page_field(get_page(0), bitmap::next), bitmap::pages_covered - 1);
  // One page more ends with a bitmap page that is itself the last page.
  set_field(0, bitmap::next, bitmap::pages_covered);
  std::filesystem::resize_file(path("BANK"), std::uintmax_t{bitmap::pages_covered + 1} * databank_page_bytes);
  Page second(databank_page_bytes);
  format_bitmap_page(second, bitmap::pages_covered, bitmap::pages_covered);
  put_page(bitmap::pages_covered, second);
  EXPECT_EQ(verify(0), 0);
  EXPECT_EQ(pages_in_use(), (std::vector<std::int32_t>{0, 1}));
  // A bitmap that names a last page past the file's end is damage.
  set_field(0, bitmap::next, bitmap::pages_covered - 1);
  std::filesystem::resize_file(path("BANK"), std::uintmax_t{bank_pages} * databank_page_bytes);
  dkpag0_c(std::array<std::int32_t, request::words>{entry_}.data(), flush_mode::forget);
  EXPECT_EQ(verify(0), err::corrupt);
}

TEST_F(VerificationTest, DataPageCheckFindsADamagedDataPage) {
  put_two_level_table();
  databank_detail::open_state_of(entry_) = open_state::checking_data;
  EXPECT_EQ(verify_data(), 0);
  EXPECT_EQ(open_state(entry_), open_state::open);
  put_page(12, fixed_page({30, 50}));  // above its index entry's key 40
  EXPECT_EQ(verify_data(), err::corrupt);
  EXPECT_EQ(open_state(entry_), open_state::failed);
}

// The data-page check takes the compression method from the directory record: one the
// record coders do not know (they would stop the process) is refused, as the open and
// the full check refuse it.
TEST_F(VerificationTest, DataPageCheckRefusesAnUnknownCompressionMethod) {
  put_page(10, compressed_page({5, 10, 20}, 1));
  for (const std::int32_t method : {1, 5, -1}) {
    SCOPED_TRACE(method);
    put_table(0, TableRecord{.root = 10, .height = 1, .compression = method});
    EXPECT_EQ(code_in_child([&] {
                databank_detail::open_state_of(entry_) = open_state::checking_data;
                return verify_data();
              }),
              method == 1 ? 0 : err::corrupt);
  }
}

// A compressed data page whose record count is lowered (5 to 2) drops records without a
// word unless count, slots and fill are compared: the bytes of the records no longer
// counted lie behind the last counted one, up to the fill. The full check that reads the
// data pages and the data-page check both refuse the page.
TEST_F(VerificationTest, ACompressedPageWhoseCountDisagreesWithItsFillIsDamage) {
  for (const std::int32_t method : {1, 2}) {
    SCOPED_TRACE(method);
    Page page = compressed_page({5, 10, 15, 20, 25}, method);
    put_page(10, page);
    put_table(0, TableRecord{.root = 10, .height = 1, .compression = method});
    EXPECT_EQ(verify(2), 0);
    set_page_field(page, btree_page::record_count_offset(databank_page_bytes), 2);
    put_page(10, page);
    EXPECT_EQ(verify(2), err::corrupt);
    databank_detail::open_state_of(entry_) = open_state::checking_data;
    EXPECT_EQ(verify_data(), err::corrupt);
  }
}

// An index page whose keys do not ascend must not send the data-page check, which finds
// its place again from a search key on every pass, round in circles.
TEST_F(VerificationTest, DataPageCheckEndsOnAnIndexPageOutOfOrder) {
  put_page(10, fixed_page({20, 40, 10}, {11, 12, 13}));
  put_page(11, fixed_page({5, 20}));
  put_page(12, fixed_page({30, 40}));
  put_page(13, fixed_page({5, 10}));
  put_table(0, TableRecord{.root = 10, .height = 2});
  databank_detail::open_state_of(entry_) = open_state::checking_data;
  EXPECT_EQ(verify_data(), err::corrupt);
  EXPECT_EQ(open_state(entry_), open_state::failed);
}

// A directory chain that comes back to a page is a loop: refused at once, before its
// tables are walked (and their pages listed as claimed twice) once more.
TEST_F(VerificationTest, DirectoryLoopIsRefusedOnItsFirstReturn) {
  put_two_level_table();
  Page continuation(databank_page_bytes);
  set_page_field(continuation, header::mark, databank_mark);
  set_page_field(continuation, header::next_directory, 5);
  put_page(5, continuation);
  put_table(0, TableRecord{.root = 10, .height = 2}, 5);
  set_field(header_page_id, header::next_directory, 5);
  for (const std::int32_t mode : {0, 2}) {
    EXPECT_EQ(verify(mode), err::corrupt) << mode;
    // Pages 10 to 12 once through page 1 and once through page 5, no more.
    EXPECT_LE(double_claims().size(), 3U) << mode;
    word(entry_, dbce::double_claims) = 0;
  }
  databank_detail::open_state_of(entry_) = open_state::checking_data;
  EXPECT_EQ(verify_data(), err::corrupt);
}

// Page ids that name the directory page the check holds, the page it walks from, or the
// header page are damage: the checks end with -42 instead of holding a page twice,
// which would stop the process.
TEST_F(VerificationTest, PageIdsNamingHeldOrReservedPagesAreDamage) {
  const auto sequential = [&](std::int32_t data_page) {
    put_words(20, {{1, list_page_mark}, {2, databank_page_bytes}, {5, 6}, {6, data_page}});
    put_table(0, TableRecord{.root = 0, .height = 0, .type = 5, .key_length = 0, .record_length = 20});
  };
  // The full check lists a page claimed twice and goes on (mode 2 finds the index page
  // read as a data page out of order); the data-page check holds an index page while it
  // reads the pages below.
  struct Case {
    const char* name;
    std::array<std::int32_t, 2> full_check;  // modes 0 and 2
    std::int32_t data_check;
    std::function<void()> damage;
  };
  const std::vector<Case> cases{
      {"a root naming the directory page",
       {err::corrupt, err::corrupt},
       err::corrupt,
       [&] {
         put_page(10, fixed_page({5, 10}));
         put_table(0, TableRecord{.root = header_page_id, .height = 1});
       }},
      {"an index entry naming the directory page",
       {err::corrupt, err::corrupt},
       err::corrupt,
       [&] {
         put_page(10, fixed_page({20, 40}, {11, header_page_id}));
         put_page(11, fixed_page({5, 20}));
         put_table(0, TableRecord{.root = 10, .height = 2});
       }},
      {"an index entry naming its own page",
       {0, err::corrupt},
       err::corrupt,
       [&] {
         put_page(10, fixed_page({20, 40}, {11, 10}));
         put_page(11, fixed_page({5, 20}));
         put_table(0, TableRecord{.root = 10, .height = 2});
       }},
      {"the registry page naming the header",
       {err::corrupt, err::corrupt},
       0,
       [&] { set_field(header_page_id, header::registry_page, header_page_id); }},
      {"a sequential index page listing itself", {err::corrupt, err::corrupt}, 0, [&] { sequential(20); }},
      {"a sequential index page listing the header",
       {err::corrupt, err::corrupt},
       0,
       [&] { sequential(header_page_id); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.damage();
    EXPECT_EQ(code_in_child([&] { return verify(0); }), c.full_check[0]);
    EXPECT_EQ(code_in_child([&] { return verify(2); }), c.full_check[1]);
    EXPECT_EQ(code_in_child([&] {
                databank_detail::open_state_of(entry_) = open_state::checking_data;
                return verify_data();
              }),
              c.data_check);
  }
}

TEST_F(VerificationTest, SequentialTableIsRepairedAndItsPagesRegistered) {
  // Index page 20: a wrong back link, and a listed page 22 past its entry end.
  put_words(20, {{1, list_page_mark}, {2, databank_page_bytes}, {3, 7}, {4, 0}, {5, 6}, {6, 21}, {7, 22}});
  // Data page 21: one record of three words ending at the used mark.
  put_words(21, {{1, -41}, {2, 7}, {3, 20}, {4, 3}, {5, 99}, {6, 3}});
  // Word 2 (the last index page) names an older page; word 3 the first index page.
  put_table(0, TableRecord{.root = 0, .height = 0, .type = 5, .key_length = 0, .record_length = 20});
  EXPECT_EQ(verify(0), 0);
  EXPECT_EQ(pages_in_use(), (std::vector<std::int32_t>{0, 1, 20, 21}));
  const Page index = get_page(20);
  EXPECT_EQ(page_field(index, 12), 0);
  EXPECT_EQ(page_field(index, 28), 0);
  EXPECT_EQ(page_field(get_page(header_page_id), directory_record_offset(0) + tdr::key_length), 20);
  // A record whose trailing length word disagrees is damage.
  put_words(21, {{1, -41}, {2, 7}, {3, 20}, {4, 3}, {5, 99}, {6, 4}});
  EXPECT_EQ(verify(0), err::corrupt);
  // A data page listed twice is damage: a read of the table would come back to it.
  put_words(20, {{1, list_page_mark}, {2, databank_page_bytes}, {3, 0}, {4, 0}, {5, 7}, {6, 21}, {7, 21}});
  put_words(21, {{1, -41}, {2, 7}, {3, 20}, {4, 3}, {5, 99}, {6, 3}});
  word(entry_, dbce::double_claims) = 0;
  EXPECT_EQ(verify(0), err::corrupt);
  // An index page that names itself as the next one: refused within a few rounds, not
  // after one round per page of the file.
  put_words(20, {{1, list_page_mark}, {2, databank_page_bytes}, {3, 0}, {4, 20}, {5, 6}, {6, 21}});
  word(entry_, dbce::double_claims) = 0;
  EXPECT_EQ(verify(0), err::corrupt);
  EXPECT_LE(double_claims().size(), 8U);
}

TEST_F(VerificationTest, LobRunsAreRegisteredWhileInUse) {
  namespace ld = verify::lob_directory;
  Page page(databank_page_bytes);
  const std::array<std::array<std::int32_t, 3>, 2> runs{
      {{30, 2, 1}, {33, 1, 0}}};  // first page, count, in use
  std::size_t at = btree_page::first_entry;
  for (std::size_t i = 0; i < runs.size(); ++i, at += ld::record_bytes) {
    page[at + ld::key_bytes - 1] = static_cast<std::uint8_t>(i + 1);
    set_page_field(page, at + ld::first_page, runs[i][0]);
    set_page_field(page, at + ld::page_bytes, databank_page_bytes);
    set_page_field(page, at + ld::page_count, runs[i][1]);
    set_page_field(page, at + ld::in_use, runs[i][2]);
  }
  set_page_field(page, btree_page::entry_length, ld::record_bytes);
  set_page_field(page, btree_page::fill, static_cast<std::int32_t>(at));
  put_page(25, page);
  put_table(0, TableRecord{.root = 25,
                           .height = 1,
                           .type = ld::table_type,
                           .key_length = ld::key_bytes,
                           .record_length = ld::record_bytes});
  EXPECT_EQ(verify(0), 0);
  EXPECT_EQ(pages_in_use(), (std::vector<std::int32_t>{0, 1, 25, 30, 31}));
}

// The multi-user build: the data-page check runs on a background thread, which takes a
// databank queued in open state 16 by turning it into 17, and a close stops it through 18.
class BackgroundCheckTest : public VerificationTest {
 protected:
  BackgroundCheckTest() : enq_memory_(enq_words()) {
    build_ = build_multi_user;
    EXPECT_EQ(enqdeq_init(enq_memory_.data(), enq_slots, nullptr, nullptr, 0), 0);
  }
  ~BackgroundCheckTest() override { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }

  // Threads that contend for a semaphore need slots of the ENQ/DEQ area of their own.
  static constexpr std::int32_t enq_slots = 4;
  static std::size_t enq_words() {
    return (static_cast<std::size_t>(enqdeq_size(enq_slots)) + sizeof(std::max_align_t) - 1) /
           sizeof(std::max_align_t);
  }
  static void attach(std::int32_t slot) { EXPECT_EQ(enqdeq_attach(nullptr, slot), 0); }

  // Runs the background check on a harness thread.
  static QueuedCheck run_queued() {
    QueuedCheck run;
    std::thread worker([&] { run = run_queued_data_check(); });
    worker.join();
    return run;
  }
  // Waits (20 seconds at most) until the entry's open state is `state`, or with `leave`
  // until it is something else.
  static bool wait_for_state(std::int32_t entry, std::int32_t state, bool leave = false) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::atomic_ref<std::int32_t> word(databank_detail::open_state_of(entry));
    while ((word.load() == state) == leave) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Waits (20 seconds at most) until the page in `buffer` has `users` holders or waiters;
  // a buffer's first word names its control block.
  static bool wait_for_users(std::int32_t buffer, std::int32_t users) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::atomic_ref<std::int32_t> word(kw(kw(buffer) + bcb::users));
    while (word.load() < users) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::vector<std::max_align_t> enq_memory_;
};

TEST_F(BackgroundCheckTest, QueuedCheckEndsInTwentyOrNineteen) {
  put_two_level_table();
  EXPECT_EQ(run_queued().entry, 0) << "nothing queued";
  struct Case {
    const char* name;
    Page data_page;
    std::int32_t status;
    std::int32_t state;
  };
  const std::vector<Case> cases{
      {"sound", fixed_page({5, 10, 20}), 0, open_state::open},
      {"keys out of order", fixed_page({5, 3}), err::corrupt, open_state::failed},
  };
  for (const Case& c : cases) {
    put_page(11, c.data_page);
    databank_detail::open_state_of(entry_) = open_state::check_in_background;
    const QueuedCheck run = run_queued();
    EXPECT_EQ(run.entry, entry_) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(open_state(entry_), c.state) << c.name;
  }
  // The kernel stopping ends the check before its first directory page.
  databank_detail::open_state_of(entry_) = open_state::check_in_background;
  kw(area::state) = 2;
  EXPECT_EQ(run_queued().status, 4);
  kw(area::state) = 0;
  EXPECT_EQ(open_state(entry_), open_state::failed);
}

// A close while the check runs asks it to stop (18) and waits: the check stops at its next
// directory page with status 4 and lets the entry go.
TEST_F(BackgroundCheckTest, CloseAbandonsARunningCheck) {
  put_two_level_table();
  Page continuation(databank_page_bytes);
  set_page_field(continuation, header::mark, databank_mark);
  put_page(5, continuation);
  set_field(header_page_id, header::next_directory, 5);
  // Holding a data page of the first table keeps the check inside that table.
  attach(3);
  std::array<std::int32_t, request::words> block{entry_, 11, databank_page_bytes};
  const std::int32_t held = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(held, 0);
  databank_detail::open_state_of(entry_) = open_state::check_in_background;
  QueuedCheck run;
  std::thread worker([&] {
    attach(1);
    run = run_queued_data_check();
  });
  ASSERT_TRUE(wait_for_state(entry_, open_state::checking_data));
  // The close may only come once the check waits for the held page: a check still on its
  // way there could see the close's 18 first, stop, and let the close forget the databank's
  // pages while this thread still holds one.
  const bool waiting = wait_for_users(held, 2);
  std::int32_t closed = -1;
  std::thread closer([&] {
    attach(2);
    closed = close(bank_id);
  });
  // Blocked on the held page, the check cannot end by itself: the state leaves 17 only
  // through the close's 18, which a check that has not reached the page yet may turn into
  // 19 before this thread sees it.
  const bool asked = wait_for_state(entry_, open_state::checking_data, true);
  dkput0_c(put_mode::change_release, held);
  closer.join();
  worker.join();
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(asked);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(run.status, 4);
  entry_ = 0;
}

}  // namespace
}  // namespace tavik::kernel::testing
