// Tests of sequential tables: the page layout of the first append, reads of an empty
// table, roll-back to a missing mark, truncate and drop, appends to every copy, delete,
// overwrite, copy, transfer and log removal, and a randomized run of appends, marks,
// deletes, roll-backs and reads in both directions against a std::deque model, with the
// pages written out and read back from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/fetch_test_support.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/files/compress.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel::testing {
namespace {

using Record = std::vector<std::int32_t>;

// Blocks marked in use in the databank's first bitmap page.
std::int32_t blocks_in_use(std::int32_t databank) {
  const Bytes page = read_pool_page(databank, 0, databank_page_bytes);
  std::int32_t used = 0;
  for (std::int32_t k = 0; k < bitmap::pages_covered && !page.empty(); ++k) {
    if ((page[bitmap_byte(k)] & bitmap_mask(k)) != 0) ++used;
  }
  return used;
}

// The most words a test record has: a 2K data page takes 505 stored words.
constexpr std::int32_t max_words = 505;

class SequentialTableTest : public BtreeTest {
 protected:
  static constexpr std::int32_t table_id = 300;

  void make(std::int32_t compression = 0, std::int32_t data_bytes = 2048, std::int32_t id = table_id,
            std::int32_t status = tdr::status_normal) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::databank_id] = bank_id;
    c[create_block::type_status] = seq::table_type * 10 + status;
    c[create_block::table_id] = id;
    c[create_block::index_page_bytes] = 2048;
    c[create_block::data_page_bytes] = data_bytes;
    c[create_block::compression] = compression;
    dkcrt1(c.data());
    ASSERT_EQ(c[create_block::mode], 0);
    entry_ = c[create_block::entry];
    data_bytes_ = data_bytes;
  }

  std::vector<std::int32_t> block(std::int32_t mode, std::int32_t entry = 0) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(seq::block::data + 4 * max_words), 0);
    b[seq::block::mode] = mode;
    b[seq::block::entry] = entry != 0 ? entry : entry_;
    b[seq::block::check] = kw(b[seq::block::entry] + table_entry::key);
    return b;
  }

  // Appends to the table and its copies: the block after the call.
  std::vector<std::int32_t> append(const Record& r, std::int32_t mode = 0) const {
    auto b = block(mode);
    b[seq::block::length] = static_cast<std::int32_t>(r.size());
    std::copy(r.begin(), r.end(), b.begin() + seq::block::data);
    dkaps1(b.data());
    return b;
  }
  std::int32_t roll_back(std::int32_t value) const {
    auto b = block(value);
    dkrol1(b.data());
    return b[seq::block::mode];
  }
  std::int32_t empty(std::int32_t truncate) const {
    auto b = block(truncate);
    dkdrs1(b.data());
    return b[seq::block::mode];
  }

  // Every record of a copy, read forwards or backwards (then put in table order).
  std::vector<Record> read_all(bool forwards, std::int32_t entry = 0) const {
    std::vector<Record> out;
    auto b = block(seq::read_advance, entry);
    for (;;) {
      b[seq::block::mode] = seq::read_advance;
      if (forwards) {
        entry != 0 ? dkgxn0(b.data()) : dkgns1(b.data());
      } else {
        entry != 0 ? dkgxp0(b.data()) : dkgps1(b.data());
      }
      if (b[seq::block::mode] != 0) break;
      const auto n = static_cast<std::size_t>(b[seq::block::length]);
      out.emplace_back(b.begin() + seq::block::data, b.begin() + seq::block::data + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(b[seq::block::mode], seq::end_of_table);
    if (!forwards) std::reverse(out.begin(), out.end());
    return out;
  }

  // Directory words 2 (last index page) and 3 (first index page).
  std::pair<std::int32_t, std::int32_t> index_pages() const {
    const Bytes root = read_pool_page(databank(), kw(entry_ + table_entry::root_page), databank_page_bytes);
    const std::size_t at = static_cast<std::size_t>(kw(entry_ + table_entry::directory_word)) * 4;
    return {page_field(root, at + seq::directory::last_index_page),
            page_field(root, at + seq::directory::first_index_page)};
  }
  static std::int32_t page_word(const Bytes& page, std::int32_t w) {
    return page_field(page, static_cast<std::size_t>(w) * 4);
  }

  // Changes the table's first index page in the pool through `edit` and marks it changed.
  template <class Edit>
  void change_first_index_page(Edit edit) const {
    std::array<std::int32_t, request::words> rq{};
    rq[request::databank] = databank();
    rq[request::page_id] = index_pages().second;
    rq[request::page_bytes] = 2048;
    const std::int32_t buffer = dkget0_c(rq.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    edit(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)), 2048));
    dkput0_c(put_mode::changed, buffer);
  }

  void flush_and_forget() const {
    std::array<std::int32_t, request::words> flush{};
    flush[request::databank] = databank();
    ASSERT_EQ(dkpag0_c(flush.data(), flush_mode::databank), 0);
    ASSERT_EQ(dkpag0_c(flush.data(), flush_mode::forget), 0);
  }

  // Damages the one data page of a new table and empties the table.
  void truncate_damaged_only_data_page(std::int32_t id);

  std::int32_t entry_ = 0;
  std::int32_t data_bytes_ = 0;
};

TEST_F(SequentialTableTest, FirstAppendMakesOneIndexPageAndOneDataPage) {
  make();
  EXPECT_EQ(index_pages(), std::make_pair(0, 0));
  const Record r{7, 8, 9};
  const auto b = append(r, seq::write_through);
  ASSERT_EQ(b[seq::block::mode], 0);
  const std::int32_t l = 3 + seq::frame_words;
  EXPECT_EQ(b[seq::block::page_bytes], 2048);
  EXPECT_EQ(b[seq::block::position], seq::data_page::first_record + l);
  const auto [last, first] = index_pages();
  EXPECT_NE(first, 0);
  EXPECT_EQ(last, first);

  // Read from the file: the write-through mode put both pages on disk.
  flush_and_forget();
  const Bytes ix = read_pool_page(databank(), first, 2048);
  EXPECT_EQ(page_word(ix, seq::index_page::mark), list_page_mark);
  EXPECT_EQ(page_word(ix, seq::index_page::data_page_bytes), 2048);
  EXPECT_EQ(page_word(ix, seq::index_page::previous), 0);
  EXPECT_EQ(page_word(ix, seq::index_page::next), 0);
  EXPECT_EQ(page_word(ix, seq::index_page::entry_end), seq::index_page::first_entry);
  EXPECT_EQ(page_word(ix, seq::index_page::first_entry), b[seq::block::page]);
  const Bytes data = read_pool_page(databank(), b[seq::block::page], 2048);
  EXPECT_EQ(page_word(data, seq::data_page::mark), seq::data_page_mark);
  EXPECT_EQ(page_word(data, seq::data_page::used), seq::data_page::first_record + l);
  EXPECT_EQ(page_word(data, seq::data_page::owner), first);
  const std::int32_t at = seq::data_page::first_record;
  EXPECT_EQ(page_word(data, at), l);
  EXPECT_EQ(page_word(data, at + 1), 7);
  EXPECT_EQ(page_word(data, at + 3), 9);
  EXPECT_EQ(page_word(data, at + l - 1), l);
  EXPECT_EQ(read_all(true), std::vector<Record>{r});
}

TEST_F(SequentialTableTest, EmptyTableReadsEndAtOnceAndBadHandlesAreRefused) {
  make();
  EXPECT_TRUE(read_all(true).empty());
  EXPECT_TRUE(read_all(false).empty());
  auto b = block(0);
  b[seq::block::check] = table_id + 1;
  dkgns1(b.data());
  EXPECT_EQ(b[seq::block::mode], err::invalid_table_id);
  b = block(0);
  b[seq::block::length] = -1;
  dkaps1(b.data());
  EXPECT_EQ(b[seq::block::mode], err::bad_parameter);
  // One word short of the fit with a spare word: refused before any page is taken.
  b = block(0);
  b[seq::block::length] = 2048 / 4 - seq::data_page::first_record - seq::frame_words;
  dkaps1(b.data());
  EXPECT_EQ(b[seq::block::mode], err::record_length_invalid);
  EXPECT_EQ(index_pages(), std::make_pair(0, 0));
  EXPECT_TRUE(lines().empty());
}

TEST_F(SequentialTableTest, ReadsFromAPositionAndTheFitIsStrict) {
  make();
  // Two records that together leave exactly L words free: the third goes to a new page.
  const std::int32_t words = 2048 / 4;
  const Record a(100, 1);
  const Record big(static_cast<std::size_t>(words - seq::data_page::first_record - 102 - 12 - 2), 2);
  const auto first = append(a);
  const auto second = append(big);
  ASSERT_EQ(second[seq::block::page], first[seq::block::page]);
  const std::int32_t free_words = words - second[seq::block::position];
  const auto third = append(Record(static_cast<std::size_t>(free_words - seq::frame_words), 3));
  EXPECT_NE(third[seq::block::page], first[seq::block::page]);
  EXPECT_EQ(third[seq::block::position], seq::data_page::first_record + free_words);

  // Read mode other than 0 at position 4 gives the page's first record; position 0 backwards
  // gives its last.
  auto b = block(1);
  b[seq::block::page] = first[seq::block::page];
  b[seq::block::position] = seq::data_page::first_record;
  dkgns1(b.data());
  ASSERT_EQ(b[seq::block::mode], 0);
  EXPECT_EQ(b[seq::block::length], 100);
  b = block(0);
  b[seq::block::page] = first[seq::block::page];
  b[seq::block::position] = 0;
  dkgps1(b.data());
  ASSERT_EQ(b[seq::block::mode], 0);
  EXPECT_EQ(b[seq::block::length], static_cast<std::int32_t>(big.size()));
  // A position on a page that is no data page.
  b = block(1);
  b[seq::block::page] = index_pages().second;
  b[seq::block::position] = seq::data_page::first_record;
  dkgns1(b.data());
  EXPECT_EQ(b[seq::block::mode], err::corrupt_data_page);
}

TEST_F(SequentialTableTest, RollBackCutsAtTheNewestMarkAndAMissingMarkIsRefused) {
  make();
  append({1, 2, 3});
  append({seq::mark_record_code, 0, 41});
  append({4});
  append({seq::mark_record_code, 0, 41});
  append({5, 6});
  ASSERT_EQ(roll_back(41), 0);
  EXPECT_EQ(read_all(true), (std::vector<Record>{{1, 2, 3}, {seq::mark_record_code, 0, 41}, {4}}));
  ASSERT_EQ(roll_back(41), 0);
  EXPECT_EQ(read_all(true), (std::vector<Record>{{1, 2, 3}}));
  const std::int32_t logged = static_cast<std::int32_t>(lines().size());
  EXPECT_EQ(roll_back(42), err::internal_inconsistency);
  EXPECT_EQ(static_cast<std::int32_t>(lines().size()), logged);  // not logged
}

// A roll-back reports the table's new end: where the next record begins.
TEST_F(SequentialTableTest, RollBackReportsTheNewEnd) {
  make();
  append({1, 2, 3});
  append({seq::mark_record_code, 0, 41});
  append({4, 5});
  auto b = block(41);
  dkrol1(b.data());
  ASSERT_EQ(b[seq::block::mode], 0);
  const auto next = append({6});
  EXPECT_EQ(next[seq::block::page], b[seq::block::page]);
  EXPECT_EQ(next[seq::block::position], b[seq::block::position] + 1 + seq::frame_words);
}

// A page as it stands in the databank file, past the pool.
Bytes file_page(const fixture::PoolDatabank& bank, std::int32_t page, std::int32_t bytes) {
  Bytes out(static_cast<std::size_t>(bytes), 0);
  std::array<std::int32_t, fcb::words> request{};
  request[fcb::slot] = bank.slot();
  request[fcb::page] = page;
  request[fcb::bytes] = bytes;
  mdrdsr(request.data(), out.data());
  EXPECT_EQ(request[fcb::status], 1);
  return out;
}

TEST_F(SequentialTableTest, RollBackAndTruncateUnlinkFreedIndexPagesInTheFile) {
  make();
  // Four 120-word records fill a 2K data page and 506 data pages a 2K index page: the
  // mark lands in the first index page's last data page, the records after it in a second
  // index page.
  for (std::int32_t i = 0; i < 4 * 506 - 1; ++i) append(Record(120, i));
  append({seq::mark_record_code, 0, 7});
  for (std::int32_t i = 0; i < 10; ++i) append(Record(120, i));
  const auto [last, first] = index_pages();
  ASSERT_NE(last, first);
  flush_and_forget();
  ASSERT_EQ(roll_back(7), 0);
  // Without a flush, the file no longer leads to the freed index page.
  EXPECT_EQ(page_word(file_page(*bank_, first, 2048), seq::index_page::next), 0);
  const Bytes root = file_page(*bank_, kw(entry_ + table_entry::root_page), databank_page_bytes);
  const std::size_t at = static_cast<std::size_t>(kw(entry_ + table_entry::directory_word)) * 4;
  EXPECT_EQ(page_field(root, at + seq::directory::last_index_page), first);
  EXPECT_EQ(read_all(false).size(), static_cast<std::size_t>(4 * 506 - 1));

  // Truncate likewise: the file's directory record no longer names a freed last index page.
  for (std::int32_t i = 0; i < 10; ++i) append(Record(120, i));
  ASSERT_NE(index_pages().first, first);
  flush_and_forget();
  ASSERT_EQ(empty(1), 0);
  EXPECT_EQ(page_word(file_page(*bank_, first, 2048), seq::index_page::next), 0);
  EXPECT_EQ(page_field(file_page(*bank_, kw(entry_ + table_entry::root_page), databank_page_bytes),
                       at + seq::directory::last_index_page),
            first);
}

TEST_F(SequentialTableTest, TruncateKeepsOneEmptyDataPageAndDropFreesEverything) {
  make();
  const std::int32_t before = blocks_in_use(databank());
  for (std::int32_t i = 0; i < 2100; ++i) append(Record(120, i));  // beyond one index page
  const auto [last, first] = index_pages();
  ASSERT_NE(last, first);
  ASSERT_EQ(empty(1), 0);
  EXPECT_EQ(index_pages(), std::make_pair(first, first));
  EXPECT_TRUE(read_all(true).empty());
  EXPECT_EQ(blocks_in_use(databank()), before + 2);  // the first index page and one data page
  const Bytes ix = read_pool_page(databank(), first, 2048);
  EXPECT_EQ(page_word(ix, seq::index_page::entry_end), seq::index_page::first_entry);
  EXPECT_EQ(page_word(ix, seq::index_page::next), 0);
  append({9});
  EXPECT_EQ(read_all(false), std::vector<Record>{{9}});

  ASSERT_EQ(empty(0), 0);
  EXPECT_EQ(index_pages(), std::make_pair(0, 0));
  EXPECT_EQ(blocks_in_use(databank()), before);
  EXPECT_TRUE(read_all(true).empty());
  flush_and_forget();
  EXPECT_TRUE(read_all(false).empty());
}

// A truncate reaches the file as one step: a crash right after it (the pool's changed
// pages lost) leaves the table empty, never naming a data page that still holds old
// records (a commit set read so at a restart would replay its old transactions).
TEST_F(SequentialTableTest, ATruncatedTableIsEmptyInTheFileAtOnce) {
  // One table of one data page, one of three.
  std::vector<std::int32_t> entries;
  for (const std::int32_t records : {2, 12}) {
    make(0, 2048, table_id + records);
    for (std::int32_t i = 0; i < records; ++i) append(Record(120, i));
    entries.push_back(entry_);
  }
  flush_and_forget();
  for (const std::int32_t e : entries) {
    entry_ = e;
    ASSERT_EQ(empty(1), 0);
  }
  std::array<std::int32_t, request::words> forget{};
  forget[request::databank] = databank();
  ASSERT_EQ(dkpag0_c(forget.data(), flush_mode::forget), 0);
  for (const std::int32_t e : entries) EXPECT_TRUE(read_all(true, e).empty());
  append({9});
  EXPECT_EQ(read_all(false), std::vector<Record>{{9}});
}

// A table of one data page is emptied where it lies: the same data page, the index page
// untouched, one page write; none for a table dropped at the next open (a transaction's
// write set, emptied so at each start), whose records nothing reads after a restart.
// Emptying it again writes nothing. Records appended afterwards read back alone.
TEST_F(SequentialTableTest, TruncatingOneDataPageEmptiesItInPlace) {
  struct Case {
    std::int32_t status;
    std::int32_t writes;
  };
  for (const Case c : {Case{tdr::status_normal, 1}, Case{tdr::status_dropped_at_open + 1, 0}}) {
    SCOPED_TRACE(c.status);
    make(0, 2048, table_id + c.status, c.status);
    for (std::int32_t i = 0; i < 3; ++i) append(Record(20, i));
    flush_and_forget();
    const std::int32_t first = index_pages().second;
    const std::int32_t data =
        page_word(read_pool_page(databank(), first, 2048), seq::index_page::first_entry);
    const std::int32_t in_use = blocks_in_use(databank());
    const std::int32_t writes = kw(area::pages_written);
    ASSERT_EQ(empty(1), 0);
    EXPECT_EQ(kw(area::pages_written), writes + c.writes);
    if (c.writes > 0) {
      EXPECT_EQ(page_word(file_page(*bank_, data, 2048), seq::data_page::used), seq::data_page::first_record);
    }
    EXPECT_EQ(page_word(read_pool_page(databank(), first, 2048), seq::index_page::first_entry), data);
    EXPECT_EQ(blocks_in_use(databank()), in_use);
    EXPECT_TRUE(read_all(true).empty());
    flush_and_forget();
    const std::int32_t emptied = kw(area::pages_written);
    ASSERT_EQ(empty(1), 0);
    EXPECT_EQ(kw(area::pages_written), emptied);
    append({7});
    append({8});
    EXPECT_EQ(read_all(false), (std::vector<Record>{{7}, {8}}));
  }
}

// A table of the work databank (a transaction's read set, emptied at every start) is
// emptied where it lies whatever its shape, its pages changed in the pool or not: the
// first index page and its first data page stay, the other pages go, nothing is allocated
// or written, and a table of one data page frees nothing either (a thread's remembered
// answers stay good). A mark appended afterwards rolls back within the new records alone.
TEST_F(SequentialTableTest, AWorkTableIsEmptiedWhereItLiesWhateverItsShape) {
  kw(databank() + dbce::kind) = databank_kind::work;
  struct Case {
    std::int32_t records;  // of 120 words (4 to a 2K data page), and a mark
    bool flushed;
  };
  for (const Case c : {Case{1, false}, Case{1, true}, Case{3, false}, Case{40, false}, Case{2100, false}}) {
    SCOPED_TRACE(c.records * 10 + (c.flushed ? 1 : 0));
    make(0, 2048, table_id + c.records + (c.flushed ? 1 : 0));
    const std::int32_t before = blocks_in_use(databank());
    for (std::int32_t i = 0; i < c.records; ++i) append(Record(120, i));
    append({seq::mark_record_code, 0, 7});  // an old mark of the value rolled back to below
    if (c.flushed) flush_and_forget();
    const std::int32_t first = index_pages().second;
    const std::int32_t data =
        page_word(read_pool_page(databank(), first, 2048), seq::index_page::first_entry);
    const std::int32_t allocated = kw(area::pages_allocated);
    const std::int32_t freed = kw(area::pages_freed);
    const std::int32_t written = kw(area::pages_written);
    const std::uint64_t epoch = table_shape_epoch.load();
    ASSERT_EQ(empty(1), 0);
    EXPECT_EQ(kw(area::pages_allocated), allocated);
    // (The largest table's pages make room in the pool by writes as they are read.)
    if (c.records < 2100) {
      EXPECT_EQ(kw(area::pages_written), written);
    }
    EXPECT_EQ(blocks_in_use(databank()), before + 2);  // the first index page and its data page
    if (c.records <= 3) {                              // one data page
      EXPECT_EQ(kw(area::pages_freed), freed);
      EXPECT_EQ(table_shape_epoch.load(), epoch);
    }
    EXPECT_EQ(index_pages(), std::make_pair(first, first));
    const Bytes ix = read_pool_page(databank(), first, 2048);
    EXPECT_EQ(page_word(ix, seq::index_page::entry_end), seq::index_page::first_entry);
    EXPECT_EQ(page_word(ix, seq::index_page::first_entry), data);
    EXPECT_EQ(page_word(ix, seq::index_page::first_entry + 1), 0);
    EXPECT_EQ(page_word(ix, seq::index_page::next), 0);
    EXPECT_TRUE(read_all(true).empty());
    ASSERT_EQ(empty(1), 0);
    EXPECT_EQ(kw(area::pages_allocated), allocated);
    append({9});
    append({seq::mark_record_code, 0, 7});
    append({10});
    ASSERT_EQ(roll_back(7), 0);
    EXPECT_EQ(read_all(false), std::vector<Record>{{9}});
    EXPECT_EQ(read_all(true), std::vector<Record>{{9}});
  }
}

// The data pages a plain append leaves changed are scratch pages of the pool (written to
// make room without waiting for the disk) only for a transaction's write set, a table of
// status 3 in TRANSDB, which the next open drops unread. A status-3 table elsewhere (the
// read and check sets in SQLDB), which the verification after an unclean close reads, a
// kept table's, a temporary one's and a commit group's pages wait for the disk as any page.
TEST_F(SequentialTableTest, OnlyAWriteSetInTransdbAppendsScratchPages) {
  struct Case {
    std::int32_t databank_id;
    std::int32_t status;
    std::int32_t mode;
    std::int32_t group;
  };
  constexpr std::int32_t write_set = tdr::status_dropped;
  for (const Case c : {Case{databank_id::first_user, tdr::status_normal, 0, group_state::none},
                       Case{databank_id::first_user, write_set, 0, group_state::none},
                       Case{databank_id::sqldb, write_set, 0, group_state::none},
                       Case{databank_id::transdb, tdr::status_normal, 0, group_state::none},
                       Case{databank_id::transdb, tdr::status_dropped_at_open, 0, group_state::none},
                       Case{databank_id::transdb, write_set, 0, group_state::scratch},
                       Case{databank_id::transdb, write_set, 9, group_state::commit}}) {
    SCOPED_TRACE(c.databank_id * 1000 + c.status * 100 + c.mode);
    make(0, 2048, table_id + c.databank_id * 10 + c.status + c.mode, c.status);
    // The appends find the databank through the table's control entry; its id word is
    // looked up by id only at create and close, so it answers as the databank of the case.
    const std::int32_t own_id = kw(databank() + dbce::id);
    kw(databank() + dbce::id) = c.databank_id;
    const std::int32_t appended = append(Record(20, 1), c.mode)[seq::block::mode];
    kw(databank() + dbce::id) = own_id;
    ASSERT_EQ(appended, 0);
    const std::int32_t data =
        page_word(read_pool_page(databank(), index_pages().second, 2048), seq::index_page::first_entry);
    std::array<std::int32_t, request::words> rq{};
    rq[request::databank] = databank();
    rq[request::page_id] = data;
    rq[request::page_bytes] = 2048;
    const std::int32_t buffer = dkget0_c(rq.data(), get_mode::read_if_held);
    ASSERT_GT(buffer, 0);
    EXPECT_EQ(kw(kw(buffer) + bcb::group_state), c.group);
    dkput0_c(put_mode::read_release, buffer);
    flush_and_forget();
  }
}

// A truncate whose one data page is damaged still empties the table: the page is replaced,
// as the general way does, instead of the truncate failing on every later try.
TEST_F(SequentialTableTest, TruncatingADamagedOnlyDataPageReplacesIt) {
  const std::int32_t own_kind = kw(databank() + dbce::kind);
  for (const std::int32_t kind : {own_kind, databank_kind::work}) {
    SCOPED_TRACE(kind);
    kw(databank() + dbce::kind) = kind;
    truncate_damaged_only_data_page(table_id + 1 + kind);
  }
}

void SequentialTableTest::truncate_damaged_only_data_page(std::int32_t id) {
  make(0, 2048, id);
  append(Record(20, 1));
  flush_and_forget();
  const std::int32_t first = index_pages().second;
  const std::int32_t data = page_word(read_pool_page(databank(), first, 2048), seq::index_page::first_entry);
  std::array<std::int32_t, request::words> rq{};
  rq[request::databank] = databank();
  rq[request::page_id] = data;
  rq[request::page_bytes] = 2048;
  const std::int32_t buffer = dkget0_c(rq.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  set_page_field(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)), 2048),
                 static_cast<std::size_t>(seq::data_page::mark) * 4, 0);
  dkput0_c(put_mode::changed, buffer);
  flush_and_forget();
  EXPECT_EQ(empty(1), 0);
  EXPECT_TRUE(read_all(true).empty());
}

// A table marked dropped gives its pages back when its last user closes it, on the
// databank and on its shadow; its directory record is cleared.
TEST_F(SequentialTableTest, ClosingADroppedTableFreesItsPagesOnEveryCopy) {
  const std::int32_t shadow = add_shadow();
  make();
  const std::int32_t before = blocks_in_use(databank());
  const std::int32_t shadow_before = blocks_in_use(shadow);
  for (std::int32_t i = 0; i < 40; ++i) append(Record(200, i));
  ASSERT_GT(blocks_in_use(databank()), before + 2);
  ASSERT_GT(blocks_in_use(shadow), shadow_before + 2);
  const std::int32_t root = kw(entry_ + table_entry::root_page);
  const std::int32_t word = kw(entry_ + table_entry::directory_word);

  std::array<std::int32_t, mark_dropped_block::words> mark{};
  mark[mark_dropped_block::databank_id] = bank_id;
  mark[mark_dropped_block::copies] = -1;
  mark[mark_dropped_block::table_id] = table_id;
  dkdrt1(mark.data());
  ASSERT_EQ(mark[mark_dropped_block::group], 0);
  std::array<std::int32_t, close_block::words> close{};
  close[close_block::mode] = table_close_remove;
  close[close_block::entry] = entry_;
  close[close_block::check] = table_id;
  dkclt1(close.data());
  ASSERT_EQ(close[close_block::mode], 0);

  EXPECT_EQ(blocks_in_use(databank()), before);
  EXPECT_EQ(blocks_in_use(shadow), shadow_before);
  const Bytes page = read_pool_page(databank(), root, databank_page_bytes);
  EXPECT_EQ(page_field(page, static_cast<std::size_t>(word) * 4 + tdr::table_id), 0);
}

TEST_F(SequentialTableTest, ADamagedIndexEntryNeverFreesTheHeaderOrABitmapPage) {
  make();
  for (std::int32_t i = 0; i < 12; ++i) append(Record(120, i));  // three data pages
  change_first_index_page([](std::span<std::uint8_t> ix) {
    set_page_field(ix, (seq::index_page::first_entry + 1) * 4, header_page_id);
  });
  const std::int32_t before = blocks_in_use(databank());
  EXPECT_EQ(empty(1), err::corrupt_index_page);
  EXPECT_EQ(blocks_in_use(databank()), before);
  const Bytes bitmap = read_pool_page(databank(), 0, databank_page_bytes);
  EXPECT_NE(bitmap[bitmap_byte(header_page_id)] & bitmap_mask(header_page_id), 0);
}

// An index page that lists one data page twice (its third entry changed to name the
// first data page): reads in both directions end with -63 when they move on from that
// page, instead of finding its first entry again and going round for ever. The reads
// are bounded, so that a regression fails.
TEST_F(SequentialTableTest, ADataPageListedTwiceEndsTheRead) {
  make();
  for (std::int32_t i = 0; i < 12; ++i) append(Record(120, i));  // three data pages
  change_first_index_page([](std::span<std::uint8_t> ix) {
    const std::size_t first_entry = static_cast<std::size_t>(seq::index_page::first_entry) * 4;
    set_page_field(ix, first_entry + 8, page_field(ix, first_entry));
  });
  for (const bool forwards : {true, false}) {
    SCOPED_TRACE(forwards ? "forwards" : "backwards");
    kw(databank() + dbce::error) = 0;  // the first direction's report took the databank out of use
    lines().clear();
    auto b = block(seq::read_advance);
    std::int32_t records = 0;
    for (; records < 100; ++records) {
      b[seq::block::mode] = seq::read_advance;
      forwards ? dkgns1(b.data()) : dkgps1(b.data());
      if (b[seq::block::mode] != 0) break;
    }
    EXPECT_EQ(b[seq::block::mode], err::corrupt_index_page);
    EXPECT_LE(records, 8);
    EXPECT_FALSE(text_lines().empty());
  }
}

// A read that moves on from a data page finds the page's index entry. A page in neither
// index chain (its entry damaged) is damage: both directions end with -42, logged,
// instead of stopping the process.
TEST_F(SequentialTableTest, ADataPageInNeitherIndexChainEndsTheRead) {
  make();
  const std::int32_t first_page = append(Record(120, 0))[seq::block::page];
  for (std::int32_t i = 1; i < 12; ++i) append(Record(120, i));  // three data pages
  change_first_index_page([&](std::span<std::uint8_t> ix) {
    const std::size_t first_entry = static_cast<std::size_t>(seq::index_page::first_entry) * 4;
    ASSERT_EQ(page_field(ix, first_entry), first_page);
    set_page_field(ix, first_entry, 0x7fff0000);
  });
  for (const bool forwards : {true, false}) {
    SCOPED_TRACE(forwards ? "forwards" : "backwards");
    // From the page's first record: forwards over its records and on, backwards on at once.
    auto read_on = [&] {
      auto b = block(1);
      b[seq::block::page] = first_page;
      b[seq::block::position] = seq::data_page::first_record;
      for (std::int32_t reads = 0; reads < 20; ++reads) {
        forwards ? dkgns1(b.data()) : dkgps1(b.data());
        if (b[seq::block::mode] != 0) return b[seq::block::mode];
        b[seq::block::mode] = seq::read_advance;
      }
      return 0;
    };
    kw(databank() + dbce::error) = 0;
    ASSERT_EQ(code_in_child(read_on), err::corrupt);
    kw(databank() + dbce::error) = 0;
    lines().clear();
    EXPECT_EQ(read_on(), err::corrupt);
    EXPECT_FALSE(text_lines().empty());
  }
}

TEST_F(SequentialTableTest, AppendsReachEveryCopy) {
  add_shadow();
  make();
  const std::int32_t copy = kw(entry_ + table_entry::next_copy);
  ASSERT_GT(copy, 0);
  append({1});
  const auto b = append({2, 3});
  EXPECT_EQ(b[seq::block::entry], entry_);
  const std::vector<Record> both{{1}, {2, 3}};
  EXPECT_EQ(read_all(true, entry_), both);
  EXPECT_EQ(read_all(true, copy), both);
  append({seq::mark_record_code, 0, 5});
  append({4});
  ASSERT_EQ(roll_back(5), 0);
  EXPECT_EQ(read_all(false, copy), both);
}

TEST_F(SequentialTableTest, DeleteChecksTheWordsAndFreesAnEmptiedPage) {
  make();
  const Record a{1, 2}, b{3, 4, 5}, big(500, 6), c(10, 7);
  const auto at_a = append(a);
  append(b);
  const auto at_big = append(big);  // a page of its own
  append(c);
  ASSERT_NE(at_big[seq::block::page], at_a[seq::block::page]);
  const auto remove = [&](std::int32_t page, std::int32_t position, const Record& words) {
    auto d = block(0);
    d[seq::block::page] = page;
    d[seq::block::position] = position;
    d[seq::block::length] = static_cast<std::int32_t>(words.size());
    dkdxr0(d.data(), words.data());
    return d;
  };
  const std::int32_t first = at_a[seq::block::page];
  const std::int32_t at_b = seq::data_page::first_record + 2 + seq::frame_words;
  // Other words, another length, a position past the records: nothing is deleted.
  EXPECT_EQ(remove(first, at_b, {3, 4, 6})[seq::block::mode], seq::no_such_record);
  EXPECT_EQ(remove(first, at_b, {3, 4})[seq::block::mode], seq::no_such_record);
  EXPECT_EQ(remove(first, 400, b)[seq::block::mode], seq::no_such_record);
  auto d = remove(first, at_b, b);
  ASSERT_EQ(d[seq::block::mode], 0);
  EXPECT_EQ(d[seq::block::position], at_b);  // now the end of the page's records
  EXPECT_EQ(read_all(true), (std::vector<Record>{a, big, c}));
  // The only record of a page: the page goes, the position moves to the next page's start.
  const std::int32_t before = blocks_in_use(databank());
  d = remove(at_big[seq::block::page], seq::data_page::first_record, big);
  ASSERT_EQ(d[seq::block::mode], 0);
  EXPECT_EQ(d[seq::block::position], seq::data_page::first_record);
  EXPECT_NE(d[seq::block::page], at_big[seq::block::page]);
  EXPECT_EQ(blocks_in_use(databank()), before - 1);
  EXPECT_EQ(read_all(false), (std::vector<Record>{a, c}));
  // The last page's only record: no page follows.
  d = remove(d[seq::block::page], seq::data_page::first_record, c);
  EXPECT_EQ(d[seq::block::mode], seq::end_of_table);
  flush_and_forget();
  EXPECT_EQ(read_all(true), (std::vector<Record>{a}));
  append(c);
  EXPECT_EQ(read_all(false), (std::vector<Record>{a, c}));
}

TEST_F(SequentialTableTest, OverwriteChangesTheRecordAndEachCopysLastRecord) {
  add_shadow();
  make();
  const std::int32_t copy = kw(entry_ + table_entry::next_copy);
  const auto at = append({1, 2, 3});
  append({4, 5, 6});
  auto b = block(seq::write_through);
  b[seq::block::page] = at[seq::block::page];
  b[seq::block::position] = seq::data_page::first_record;
  b[seq::block::length] = 2;
  b[seq::block::data] = 8;
  b[seq::block::data + 1] = 9;
  dkups1(b.data());
  ASSERT_EQ(b[seq::block::mode], 0);
  EXPECT_EQ(read_all(true, entry_), (std::vector<Record>{{8, 9, 3}, {4, 5, 6}}));
  EXPECT_EQ(read_all(true, copy), (std::vector<Record>{{1, 2, 3}, {8, 9, 6}}));
  b[seq::block::mode] = 0;
  b[seq::block::length] = 4;  // longer than the record
  dkups1(b.data());
  EXPECT_EQ(b[seq::block::mode], err::record_length_invalid);
  b[seq::block::page] = 0;
  dkups1(b.data());
  EXPECT_EQ(b[seq::block::mode], err::bad_parameter);

  // With the table's own databank out of use, the shadow is still a further copy: its
  // last record is overwritten, never the record at the own copy's position.
  kw(databank() + dbce::offline) = offline_shadow_unused;
  b[seq::block::mode] = 0;
  b[seq::block::page] = at[seq::block::page];
  b[seq::block::position] = seq::data_page::first_record;
  b[seq::block::length] = 1;
  b[seq::block::data] = 7;
  dkups1(b.data());
  EXPECT_EQ(b[seq::block::mode], 0);
  kw(databank() + dbce::offline) = offline_accessible;
  EXPECT_EQ(read_all(true, copy), (std::vector<Record>{{1, 2, 3}, {7, 9, 6}}));
}

TEST_F(SequentialTableTest, TransferAppendsEveryRecordOfOneTemporaryTableToAnother) {
  make();
  const std::int32_t source_id = table_id;
  for (const Record& r : {Record{1}, Record{2, 3}, Record(300, 4)}) append(r);
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::databank_id] = bank_id;
  c[create_block::type_status] = seq::table_type * 10 + 1;
  c[create_block::table_id] = source_id + 1;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  const auto temporary = [&](std::int32_t id) {
    std::array<std::int32_t, open_block::words> o{};
    o[open_block::mode] = 1;
    o[open_block::databank_id] = bank_id;
    o[open_block::type] = open_anonymous;
    o[open_block::table_id] = id;
    dkopt1(o.data());
    EXPECT_EQ(o[open_block::mode], 0);
    return std::array<std::int32_t, seq::transfer::words>{0, 0, o[open_block::entry]};
  };
  auto to = temporary(source_id + 1);
  auto from = temporary(source_id);
  dkass1(to.data(), from.data());
  ASSERT_EQ(to[seq::transfer::result], 0);
  EXPECT_EQ(read_all(true, to[seq::transfer::entry]), (std::vector<Record>{{1}, {2, 3}, Record(300, 4)}));
  auto named = from;
  named[seq::transfer::entry] = c[create_block::entry];  // not a temporary table
  dkass1(to.data(), named.data());
  EXPECT_EQ(to[seq::transfer::result], err::invalid_table_id);
}

TEST_F(SequentialTableTest, CopyGivesAnEmptyTableInAShadowTheSameRecords) {
  add_shadow();
  make();
  const std::int32_t copy = kw(entry_ + table_entry::next_copy);
  std::vector<Record> records;
  for (std::int32_t i = 0; i < 2000; ++i) records.push_back(Record(static_cast<std::size_t>(i % 400), i));
  for (const Record& r : records) {
    auto b = block(0);
    b[seq::block::length] = static_cast<std::int32_t>(r.size());
    std::copy(r.begin(), r.end(), b.begin() + seq::block::data);
    dkaxr0(b.data());  // the databank's copy only
    ASSERT_EQ(b[seq::block::mode], 0);
  }
  ASSERT_TRUE(read_all(true, copy).empty());
  auto from = block(7);
  auto to = block(0, copy);
  dkcpx0(from.data(), to.data());
  ASSERT_EQ(from[seq::block::mode], 0);
  entry_ = copy;
  const auto [last, first] = index_pages();
  EXPECT_NE(last, first);  // more than one index page
  flush_and_forget();
  EXPECT_EQ(read_all(true, copy), records);
  EXPECT_EQ(read_all(false, copy), records);
  // A second copy into the now filled table is refused and leaves it as it is.
  dkcpx0(from.data(), to.data());
  EXPECT_EQ(from[seq::block::mode], err::bad_parameter);
  EXPECT_EQ(read_all(true, copy).size(), records.size());
}

TEST_F(SequentialTableTest, CopyRefusesATargetWithSmallerIndexPages) {
  // A 16K index page lists more data pages than a 2K one has room for.
  const auto create = [&](std::int32_t id, std::int32_t index_bytes) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::databank_id] = bank_id;
    c[create_block::type_status] = seq::table_type * 10 + 1;
    c[create_block::table_id] = id;
    c[create_block::index_page_bytes] = index_bytes;
    c[create_block::data_page_bytes] = 2048;
    dkcrt1(c.data());
    EXPECT_EQ(c[create_block::mode], 0);
    return c[create_block::entry];
  };
  entry_ = create(table_id, 16384);
  const std::int32_t target = create(table_id + 1, 2048);
  for (std::int32_t i = 0; i < 4 * 510; ++i) ASSERT_EQ(append(Record(120, i))[seq::block::mode], 0);
  auto from = block(0);
  auto to = block(0, target);
  dkcpx0(from.data(), to.data());
  EXPECT_EQ(from[seq::block::mode], err::bad_parameter);
  EXPECT_TRUE(read_all(true, target).empty());
}

TEST_F(SequentialTableTest, IncompressibleRecordsReadBackOrAreRefused) {
  // Random words grow under either method; a record either reads back whole or is refused.
  for (const std::int32_t method : {1, 2}) {
    make(method, 16384, table_id + method);
    std::mt19937 random(method);
    std::vector<Record> kept;
    for (const std::int32_t n : {5, 100, 2000, 4080}) {
      Record r(static_cast<std::size_t>(n));
      for (auto& w : r) w = static_cast<std::int32_t>(random());
      std::vector<std::int32_t> b(static_cast<std::size_t>(seq::block::data + n), 0);
      b[seq::block::entry] = entry_;
      b[seq::block::check] = kw(entry_ + table_entry::key);
      b[seq::block::length] = n;
      std::copy(r.begin(), r.end(), b.begin() + seq::block::data);
      dkaps1(b.data());
      const std::int32_t result = b[seq::block::mode];
      if (result == 0) {
        kept.push_back(r);
      } else {
        EXPECT_EQ(result, err::record_length_invalid);
      }
    }
    // Read back into a block with room for the longest.
    std::vector<std::int32_t> b(static_cast<std::size_t>(seq::block::data + 4096), 0);
    b[seq::block::entry] = entry_;
    b[seq::block::check] = kw(entry_ + table_entry::key);
    for (const Record& r : kept) {
      b[seq::block::mode] = seq::read_advance;
      dkgns1(b.data());
      ASSERT_EQ(b[seq::block::mode], 0);
      EXPECT_TRUE(std::equal(r.begin(), r.end(), b.begin() + seq::block::data));
      EXPECT_EQ(b[seq::block::length], static_cast<std::int32_t>(r.size()));
    }
  }
}

TEST_F(SequentialTableTest, ACompressedRecordIsStoredAsItsCountPlainWordsAndCodeWithZeroPadding) {
  // The stored form is built in a buffer that the appends before it have used: after a
  // record of noise, each short record must still be stored as exactly its word count, its
  // first words plain, its code, and zeros to the end of the code's last word.
  for (const std::int32_t method : {1, 2}) {
    make(method, 2048, table_id + method);
    std::mt19937 random(static_cast<std::uint32_t>(method));
    for (std::int32_t n = seq::plain_words + 1; n <= seq::plain_words + 12; ++n) {
      Record noise(200);
      for (auto& w : noise) w = static_cast<std::int32_t>(random() | 0x01010101u);
      ASSERT_EQ(append(noise)[seq::block::mode], 0);
      Record r(static_cast<std::size_t>(n));
      for (std::int32_t k = 0; k < n; ++k) r[static_cast<std::size_t>(k)] = k < seq::plain_words ? k + 1 : 7;
      const auto b = append(r);
      ASSERT_EQ(b[seq::block::mode], 0) << n;

      std::vector<std::uint8_t> code(static_cast<std::size_t>(4 * n + seq::compress_slack_bytes));
      std::int32_t c = static_cast<std::int32_t>(code.size());
      lrzip1_c(code.data(), 0, &c, reinterpret_cast<const std::uint8_t*>(r.data()), 4 * seq::plain_words,
               4 * (n - seq::plain_words), method);
      ASSERT_GT(c, 0);
      code.resize(static_cast<std::size_t>((c + 3) / 4 * 4), 0);
      Record expected{n};
      expected.insert(expected.end(), r.begin(), r.begin() + seq::plain_words);
      for (std::size_t k = 0; k < code.size(); k += 4) {
        expected.push_back(static_cast<std::int32_t>(code[k] | code[k + 1] << 8 | code[k + 2] << 16 |
                                                     static_cast<std::uint32_t>(code[k + 3]) << 24));
      }

      const Bytes page = read_pool_page(databank(), b[seq::block::page], data_bytes_);
      const std::int32_t end = b[seq::block::position];
      const std::int32_t l = page_word(page, end - 1);
      ASSERT_EQ(l, static_cast<std::int32_t>(expected.size()) + seq::frame_words) << n;
      Record stored;
      for (std::int32_t w = end - l + 1; w < end - 1; ++w) stored.push_back(page_word(page, w));
      EXPECT_EQ(stored, expected) << "method " << method << ", " << n << " words";
    }
  }
}

TEST_F(SequentialTableTest, LogRemovalDeletesTheListedDatabanksRecordsUpToTheBound) {
  make();
  // Function code, execution number, databank identifier, table kind, 0, a 16-byte value.
  const auto log = [](std::int32_t code, std::int32_t execution, std::int32_t databank, std::int32_t value) {
    return Record{code, execution, databank, 1, 0, 0, 0, 0, value};
  };
  const std::vector<Record> records{
      log(2, 100, 7, 0),   // listed: deleted
      log(2, 101, 8, 0),   // not listed: kept, 101 remembered
      log(21, 100, 0, 0),  // end of a transaction not remembered: deleted
      log(21, 101, 0, 0),  // remembered: kept
      log(15, 102, 7, 4),  // a backup record below the bound: deleted
      log(2, 103, 7, 0),   // deleted
      log(15, 104, 7, 5),  // at the bound: the scan ends
      log(2, 105, 7, 0),   // past the end of the scan: kept
  };
  for (const Record& r : records) append(r);
  auto b = block(0);
  b[seq::log_removal::bound + 3] = 5;
  b[seq::log_removal::count] = 1;
  b[seq::log_removal::ids] = 7;
  dkdds1(b.data());
  EXPECT_EQ(b[seq::block::mode], 4);
  EXPECT_EQ(read_all(true), (std::vector<Record>{records[1], records[3], records[6], records[7]}));
}

// Appends (records, marks), deletes, roll-backs, truncates and reads against a model.
class SequentialRandomTest : public SequentialTableTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(SequentialRandomTest, MatchesADequeModel) {
  make(GetParam());
  std::mt19937 random(20261214u + static_cast<std::uint32_t>(GetParam()));
  std::deque<Record> model;
  bool several_index_pages = false;
  const auto check = [&](bool from_file) {
    if (from_file) flush_and_forget();
    const std::vector<Record> expected(model.begin(), model.end());
    ASSERT_EQ(read_all(true), expected);
    ASSERT_EQ(read_all(false), expected);
  };
  const auto mark_values = [&]() {
    std::vector<std::int32_t> values;
    for (const Record& r : model) {
      if (r.size() >= 3 && r[0] == seq::mark_record_code) values.push_back(r[2]);
    }
    return values;
  };
  for (std::int32_t step = 0; step < 4000; ++step) {
    const std::uint32_t what = random() % 100;
    if (step == 3499) {
      ASSERT_EQ(empty(1), 0);
      model.clear();
    } else if (what < 80) {
      // Words in runs between random ones, so that compressed tables grow too; word 0
      // is never the mark code.
      Record r(random() % 400);
      for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = static_cast<std::int32_t>(i % 4 != 3 ? random() : (i / 7 + step) % 21);
      }
      if (!r.empty()) r[0] = step % 21;
      const std::int32_t mode = random() % 4 == 0 ? seq::write_through : 0;
      const auto b = append(r, mode);
      ASSERT_EQ(b[seq::block::mode], 0) << step;
      model.push_back(r);
      if (random() % 20 == 0) {
        // The end position reads back to the record just appended.
        auto p = block(0);
        p[seq::block::page] = b[seq::block::page];
        p[seq::block::position] = b[seq::block::position];
        dkgps1(p.data());
        ASSERT_EQ(p[seq::block::mode], 0);
        ASSERT_EQ(Record(p.begin() + seq::block::data, p.begin() + seq::block::data + p[seq::block::length]), r);
      }
    } else if (what < 90) {
      // Delete a record found by a forward read (its page may empty and go).
      if (model.empty()) continue;
      const std::size_t victim = random() % model.size();
      auto b = block(seq::read_advance);
      for (std::size_t i = 0; i <= victim; ++i) {
        b[seq::block::mode] = seq::read_advance;
        dkgns1(b.data());
        ASSERT_EQ(b[seq::block::mode], 0);
      }
      const Record words = model[victim];
      b[seq::block::mode] = random() % 4 == 0 ? seq::write_through : 0;
      dkdxr0(b.data(), words.data());
      const bool last_page = b[seq::block::mode] == seq::end_of_table;
      ASSERT_TRUE(b[seq::block::mode] == 0 || last_page) << step;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(victim));
      if (!last_page && victim < model.size()) {
        // The position names the record that followed.
        b[seq::block::mode] = seq::read_at;
        dkgns1(b.data());
        ASSERT_EQ(b[seq::block::mode], 0);
        ASSERT_EQ(Record(b.begin() + seq::block::data, b.begin() + seq::block::data + b[seq::block::length]),
                  model[victim]);
      }
    } else if (what < 98) {
      const Record mark{seq::mark_record_code, step, static_cast<std::int32_t>(random() % 5)};
      ASSERT_EQ(append(mark)[seq::block::mode], 0);
      model.push_back(mark);
    } else {
      // A statement rolls back to one of the last marks.
      const auto values = mark_values();
      if (values.empty()) continue;
      const std::int32_t value = values[values.size() - 1 - random() % std::min<std::size_t>(3, values.size())];
      ASSERT_EQ(roll_back(value), 0) << step;
      auto newest = std::find_if(model.rbegin(), model.rend(), [&](const Record& r) {
        return r.size() >= 3 && r[0] == seq::mark_record_code && r[2] == value;
      });
      model.erase(std::prev(newest.base()), model.end());
    }
    if (step % 500 == 499) check(step % 1000 == 999);
    const auto [last, first] = index_pages();
    several_index_pages = several_index_pages || last != first;
  }
  check(true);
  EXPECT_TRUE(several_index_pages);
}

INSTANTIATE_TEST_SUITE_P(Compression, SequentialRandomTest, ::testing::Values(0, 1, 2));

// Appends to more tables in turn than a thread remembers, each table's pages freed now and
// then (dropped, truncated, rolled back) and taken at once by the others' appends: every
// append finds its own table's end, never a page another table took.
TEST_F(SequentialTableTest, AppendsToManyTablesInTurnFindTheirOwnEnd) {
  constexpr std::int32_t tables = 6;
  std::array<std::int32_t, tables> entries{};
  std::array<std::deque<Record>, tables> models;
  for (std::int32_t k = 0; k < tables; ++k) {
    make(k % 3, k % 2 == 0 ? 2048 : 16384, table_id + k);
    entries[static_cast<std::size_t>(k)] = entry_;
  }
  std::mt19937 random(20261217u);
  const auto check_all = [&](bool from_file) {
    if (from_file) flush_and_forget();
    for (std::int32_t k = 0; k < tables; ++k) {
      entry_ = entries[static_cast<std::size_t>(k)];
      const std::vector<Record> expected(models[static_cast<std::size_t>(k)].begin(),
                                         models[static_cast<std::size_t>(k)].end());
      ASSERT_EQ(read_all(true), expected) << k;
    }
  };
  for (std::int32_t step = 0; step < 3000; ++step) {
    const auto k = static_cast<std::size_t>(random() % tables);
    entry_ = entries[k];
    std::deque<Record>& model = models[k];
    const std::uint32_t what = random() % 100;
    if (what < 94) {
      Record r(random() % 60);
      for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = static_cast<std::int32_t>(i % 3 != 2 ? random() % 7 : random());
      }
      if (!r.empty()) r[0] = step % 21;
      if (what < 10) r = {seq::mark_record_code, step, static_cast<std::int32_t>(k)};
      ASSERT_EQ(append(r, random() % 4 == 0 ? seq::write_through : 0)[seq::block::mode], 0) << step;
      model.push_back(r);
    } else if (what < 96) {
      ASSERT_EQ(empty(what % 2), 0) << step;  // dropped pages, or truncated
      model.clear();
    } else {
      const auto newest = std::find_if(model.rbegin(), model.rend(), [](const Record& r) {
        return r.size() >= 3 && r[0] == seq::mark_record_code;
      });
      if (newest == model.rend()) continue;
      ASSERT_EQ(roll_back(static_cast<std::int32_t>(k)), 0) << step;
      model.erase(std::prev(newest.base()), model.end());
    }
    if (step % 600 == 599) check_all(step % 1200 == 1199);
  }
  check_all(true);
}

// A thread's next append may go to the data page its last append left without reading the
// index page, but only while that page is still the table's last: here another thread's
// long records move the end past it, and a short record, for which the page still has
// room, comes after them all the same (with the table's change count left out of the
// check, it lands in the earlier page and is read before them). Then the shortcut is taken.
TEST_F(SequentialTableTest, AnAppendAfterAnotherThreadsAppendsComesAfterThem) {
  make();
  std::vector<Record> model;
  const auto add = [&](const Record& r) {
    ASSERT_EQ(append(r)[seq::block::mode], 0);
    model.push_back(r);
  };
  ASSERT_NO_FATAL_FAILURE(add(Record(3, 1)));
  std::thread([&] {
    for (std::int32_t i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(add(Record(100, i)));
  }).join();
  const std::int64_t before = page_requests();
  ASSERT_NO_FATAL_FAILURE(add(Record(3, 2)));
  EXPECT_GE(page_requests() - before, 2);  // the index page and the data page
  const std::int64_t next = page_requests();
  ASSERT_NO_FATAL_FAILURE(add(Record(3, 3)));
  EXPECT_EQ(page_requests() - next, 1);  // the data page alone
  EXPECT_EQ(read_all(true), model);
  flush_and_forget();
  EXPECT_EQ(read_all(true), model);
}

// A read takes the table's directory answer from what the thread's own appends found, while
// the epoch stands: a read from the end after the thread's append holds the index page and
// the data page, never the root page. Another thread's appends move the end on
// past a second index page meanwhile: the read from the end follows the next links to the
// last record. A drop moves the epoch, and the reads find the directory's empty table,
// never the pages they remembered.
TEST_F(SequentialTableTest, AReadTakesTheThreadsRememberedTableUntilTheEpochMoves) {
  make();
  std::vector<Record> model;
  const auto add = [&](const Record& r) {
    ASSERT_EQ(append(r)[seq::block::mode], 0);
    model.push_back(r);
  };
  const auto last_record = [&] {
    auto b = block(0);
    dkgxp0(b.data());
    EXPECT_EQ(b[seq::block::mode], 0);
    return Record(b.begin() + seq::block::data, b.begin() + seq::block::data + b[seq::block::length]);
  };
  ASSERT_NO_FATAL_FAILURE(add(Record(3, 1)));
  const std::int64_t before = page_requests();
  EXPECT_EQ(last_record(), Record(3, 1));
  EXPECT_EQ(page_requests() - before, 3);  // the last index page twice (found, then walked) and the data page
  std::thread([&] {
    for (std::int32_t i = 0; i < 2100; ++i) ASSERT_NO_FATAL_FAILURE(add(Record(120, i)));
  }).join();
  ASSERT_NE(index_pages().first, index_pages().second);
  EXPECT_EQ(last_record(), model.back());
  EXPECT_EQ(read_all(true), model);
  ASSERT_EQ(empty(0), 0);
  EXPECT_TRUE(read_all(true).empty());
  EXPECT_TRUE(read_all(false).empty());
}

// A work table of one data page is emptied where it lies without moving the epoch: what a
// thread remembers of its own appends to it still holds (the index page, the data page, its
// change count), and another thread may empty it and append to it meanwhile, as when a
// session's transactions move between threads. The remembering thread's reads find the
// other thread's records, from either end, and its next append goes after them.
TEST_F(SequentialTableTest, AnotherThreadsEmptyInPlaceIsSeenByTheRememberingThreadsReadsAndAppends) {
  kw(databank() + dbce::kind) = databank_kind::work;
  make();
  ASSERT_EQ(append(Record(3, 1))[seq::block::mode], 0);
  ASSERT_EQ(append(Record(5, 2))[seq::block::mode], 0);
  const std::uint64_t epoch = table_shape_epoch.load();
  const std::vector<Record> theirs = {Record(2, 7), Record(4, 8)};
  std::thread([&] {
    ASSERT_EQ(empty(1), 0);
    for (const Record& r : theirs) ASSERT_EQ(append(r)[seq::block::mode], 0);
  }).join();
  ASSERT_EQ(table_shape_epoch.load(), epoch) << "emptied in place";
  EXPECT_EQ(read_all(true), theirs);
  EXPECT_EQ(read_all(false), theirs);
  auto last = block(0);
  dkgxp0(last.data());
  ASSERT_EQ(last[seq::block::mode], 0);
  EXPECT_EQ(
      Record(last.begin() + seq::block::data, last.begin() + seq::block::data + last[seq::block::length]),
      theirs.back());
  ASSERT_EQ(append(Record(6, 3))[seq::block::mode], 0);
  std::vector<Record> all = theirs;
  all.push_back(Record(6, 3));
  EXPECT_EQ(read_all(true), all);
  EXPECT_EQ(read_all(false), all);
}

// A copy whose file takes another copy's file holds other pages under the same directory
// records, with no page freed: the next append to it starts from its directory record,
// never from a page the file held before. Here the shadow's pages differ from the
// databank's before the copy (the other table's pages went to the databank alone), so the
// page that was the table's last index page in the shadow is the other table's afterwards.
TEST_F(SequentialTableTest, AppendAfterTheFileIsCopiedOverFindsTheNewFilesPages) {
  const std::int32_t shadow = add_shadow();
  make(0, 2048, table_id + 1);
  const std::int32_t other = entry_;
  make();
  const std::int32_t table = entry_;
  const std::int32_t table_copy = kw(table + table_entry::next_copy);
  const std::int32_t other_copy = kw(other + table_entry::next_copy);
  kw(shadow + dbce::offline) = offline_shadow_unused;
  entry_ = other;
  ASSERT_EQ(append({5, 5})[seq::block::mode], 0);
  kw(shadow + dbce::offline) = offline_accessible;
  entry_ = table;
  ASSERT_EQ(append({1})[seq::block::mode], 0);

  std::array<std::int32_t, copy_request::words> c{};
  c[copy_request::target_entry] = shadow;
  c[copy_request::target_id] = kw(shadow + dbce::id);
  c[copy_request::target_sequence] = kw(shadow + dbce::sequence);
  c[copy_request::source_entry] = databank();
  c[copy_request::source_id] = kw(databank() + dbce::id);
  c[copy_request::source_sequence] = kw(databank() + dbce::sequence);
  dkcop1(c.data());
  ASSERT_EQ(c[copy_request::status], 0);

  ASSERT_EQ(append({2})[seq::block::mode], 0);
  EXPECT_EQ(read_all(true, table), (std::vector<Record>{{1}, {2}}));
  EXPECT_EQ(read_all(true, table_copy), (std::vector<Record>{{1}, {2}}));
  EXPECT_EQ(read_all(true, other_copy), (std::vector<Record>{{5, 5}}));
}

// The multi-user build: appends allocate pages, and page allocation takes the databank
// entry's own semaphore; several threads append to one table with a shadow at once.
class MultiUserSequentialTest : public SequentialTableTest {
 protected:
  MultiUserSequentialTest() { build_ = build_multi_user; }
};

TEST_F(MultiUserSequentialTest, ThreadsAppendAcrossPagesToEveryCopy) {
  add_shadow();
  make();
  const std::int32_t copy = kw(entry_ + table_entry::next_copy);
  ASSERT_GT(copy, 0);
  constexpr std::int32_t threads = 4;
  constexpr std::int32_t records = 30;  // 100 words each: many data pages per thread
  constexpr std::int32_t base = 1000;   // first words that are no mark code
  std::vector<std::max_align_t> enq((enqdeq_size(threads + 1) + sizeof(std::max_align_t) - 1) /
                                    sizeof(std::max_align_t));
  ASSERT_EQ(enqdeq_init(enq.data(), threads + 1, nullptr, nullptr, 0), 0);
  std::atomic<std::int32_t> failures{0};
  std::vector<std::thread> workers;
  for (std::int32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      if (enqdeq_attach(nullptr, t + 1) != 0) ++failures;
      for (std::int32_t i = 0; i < records; ++i) {
        if (append(Record(100, base + t * records + i))[seq::block::mode] != 0) ++failures;
      }
    });
  }
  for (auto& w : workers) w.join();
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
  EXPECT_EQ(failures, 0);
  // Every record once, each thread's in its own order, the same on both copies.
  const auto own = read_all(true, entry_);
  EXPECT_EQ(read_all(true, copy), own);
  ASSERT_EQ(own.size(), static_cast<std::size_t>(threads * records));
  std::vector<std::int32_t> next(threads, 0);
  for (const Record& r : own) {
    const std::int32_t t = (r[0] - base) / records;
    ASSERT_TRUE(t >= 0 && t < threads);
    EXPECT_EQ(r[0], base + t * records + next[static_cast<std::size_t>(t)]++);
  }
}

// Transactions on several threads keep their read sets in the work databank, each emptied
// where it lies at every transaction start while the others' tables take and give back
// pages of the same file: every thread's table holds exactly the records appended since its
// last emptying, also after a roll-back to a mark.
TEST_F(MultiUserSequentialTest, ThreadsEmptyingTheirOwnWorkTablesKeepEachOthersRecords) {
  kw(databank() + dbce::kind) = databank_kind::work;
  constexpr std::int32_t threads = 4;
  std::array<std::int32_t, threads> entries{};
  for (std::int32_t t = 0; t < threads; ++t) {
    make(0, 2048, table_id + t);
    entries[static_cast<std::size_t>(t)] = entry_;
  }
  std::vector<std::max_align_t> enq((enqdeq_size(threads + 1) + sizeof(std::max_align_t) - 1) /
                                    sizeof(std::max_align_t));
  ASSERT_EQ(enqdeq_init(enq.data(), threads + 1, nullptr, nullptr, 0), 0);
  std::atomic<std::int32_t> failures{0};
  std::array<std::vector<Record>, threads> models;
  std::vector<std::thread> workers;
  for (std::int32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      if (enqdeq_attach(nullptr, t + 1) != 0) ++failures;
      const std::int32_t e = entries[static_cast<std::size_t>(t)];
      std::vector<Record>& model = models[static_cast<std::size_t>(t)];
      std::mt19937 random(static_cast<std::uint32_t>(t + 1));
      for (std::int32_t step = 0; step < 600; ++step) {
        const std::uint32_t what = random() % 100;
        if (what < 4) {
          auto b = block(1, e);
          dkdrs1(b.data());
          if (b[seq::block::mode] != 0) ++failures;
          model.clear();
          continue;
        }
        Record r = what < 10 ? Record{seq::mark_record_code, step, t + 1}
                             : Record(1 + random() % 150, 1000 * (t + 1) + step);
        if (what >= 10 && what < 12 && !model.empty()) {
          const auto newest = std::find_if(model.rbegin(), model.rend(), [](const Record& m) {
            return m.size() == 3 && m[0] == seq::mark_record_code;
          });
          if (newest == model.rend()) continue;
          auto b = block(t + 1, e);
          dkrol1(b.data());
          if (b[seq::block::mode] != 0) ++failures;
          model.erase(std::prev(newest.base()), model.end());
          continue;
        }
        auto b = block(0, e);
        b[seq::block::length] = static_cast<std::int32_t>(r.size());
        std::copy(r.begin(), r.end(), b.begin() + seq::block::data);
        dkaps1(b.data());
        if (b[seq::block::mode] != 0) ++failures;
        model.push_back(r);
      }
    });
  }
  for (auto& w : workers) w.join();
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
  EXPECT_EQ(failures, 0);
  for (std::int32_t t = 0; t < threads; ++t) {
    EXPECT_EQ(read_all(true, entries[static_cast<std::size_t>(t)]), models[static_cast<std::size_t>(t)]) << t;
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
