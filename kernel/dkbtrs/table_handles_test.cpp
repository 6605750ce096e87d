// Tests of tables and table handles: open, reopen and close, lengths set once, create
// (existing tables, a full root page), mark dropped and drop, type and status, the
// directory walk, and key descriptions loaded at open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/fetch_test_support.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "runtime/files/io_faults.h"
#include "runtime/pool/sql_pool.h"
#include "types/collation/collation_pool.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::kernel::testing {
namespace {

class TableHandleTest : public BtreeTest {
 protected:
  std::array<std::int32_t, open_block::words> open(std::int32_t table_id, std::int32_t mode = 1,
                                                   std::int32_t key_length = 4, std::int32_t record_length = 40,
                                                   std::int32_t type = 1, std::int32_t id = bank_id) {
    std::array<std::int32_t, open_block::words> b{};
    b[open_block::mode] = mode;
    b[open_block::databank_id] = id;
    b[open_block::type] = type;
    b[open_block::table_id] = table_id;
    b[open_block::key_length] = key_length;
    b[open_block::record_length] = record_length;
    dkopt1(b.data());
    return b;
  }
  std::int32_t close(std::int32_t entry, std::int32_t check, std::int32_t mode = 0) {
    std::array<std::int32_t, close_block::words> b{};
    b[close_block::mode] = mode;
    b[close_block::databank_id] = bank_id;
    b[close_block::entry] = entry;
    b[close_block::check] = check;
    dkclt1(b.data());
    return b[close_block::mode];
  }
  // The table ids of the databank's directory, in walk order.
  std::vector<std::int32_t> directory() {
    std::vector<std::int32_t> ids;
    std::array<std::int32_t, directory_position::words> position{databank(), 0, directory_position::start_offset};
    std::array<std::int32_t, next_table_block::words> result{};
    for (dknte1(result.data(), position.data()); result[next_table_block::result] == 0;
         dknte1(result.data(), position.data())) {
      ids.push_back(result[next_table_block::table_id]);
    }
    EXPECT_EQ(result[next_table_block::result], fetch_not_found);
    return ids;
  }
  // dkcrt1 of a table with 4-byte keys and 40-byte records: its result.
  static std::int32_t create_table_result(std::int32_t table_id) {
    std::array<std::int32_t, create_block::words> b{};
    b[create_block::databank_id] = bank_id;
    b[create_block::type_status] = 11;
    b[create_block::table_id] = table_id;
    b[create_block::key_length] = 4;
    b[create_block::record_length] = 40;
    dkcrt1(b.data());
    return b[create_block::mode];
  }
  static std::int32_t pages_freed() { return kw(area::pages_freed); }
  static std::int32_t use_count(std::int32_t entry) { return kw(entry + table_entry::use_count); }
  static std::int32_t access_mode(std::int32_t entry) { return kw(entry + table_entry::access_mode); }
};

TEST_F(TableHandleTest, OpenReusesTheEntryAndKeepsTheLowestMode) {
  const std::int32_t entry = create_table(100, 4, 40);
  EXPECT_EQ(use_count(entry), 1);
  EXPECT_EQ(close(entry, 100), 0);
  EXPECT_EQ(use_count(entry), 0);
  EXPECT_EQ(access_mode(entry), table_entry::unused_mode);

  auto first = open(100, 3);
  ASSERT_EQ(first[open_block::mode], 0);
  EXPECT_EQ(first[open_block::entry], entry);
  auto second = open(100, 4);
  EXPECT_EQ(second[open_block::mode], 0);
  EXPECT_EQ(second[open_block::entry], entry);
  EXPECT_EQ(use_count(entry), 2);
  EXPECT_EQ(access_mode(entry), 3);
  // Modes that add up to less than 6 conflict.
  EXPECT_EQ(open(100, 2)[open_block::mode], open_conflict);
  EXPECT_EQ(use_count(entry), 2);

  struct Case {
    const char* what;
    std::int32_t table_id;
    std::int32_t key_length;
    std::int32_t databank_id;
    std::int32_t result;
  };
  for (const Case& c : {Case{"other key length", 100, 8, bank_id, err::record_length_invalid},
                        Case{"no such table", 101, 4, bank_id, err::root_entry_missing},
                        Case{"table id 0", 0, 4, bank_id, err::bad_parameter},
                        Case{"no such databank", 100, 4, 77, err::invalid_databank_id}}) {
    EXPECT_EQ(open(c.table_id, 3, c.key_length, 40, 1, c.databank_id)[open_block::mode], c.result) << c.what;
  }
  EXPECT_EQ(use_count(entry), 2);
  EXPECT_EQ(close(entry, 100), 0);
  EXPECT_EQ(close(entry, 100), 0);
  EXPECT_EQ(close(entry, 99), err::invalid_table_id);
  EXPECT_TRUE(text_lines().empty());
}

// Closing the unused tables of a databank removes only the entries nobody uses.
TEST_F(TableHandleTest, CloseOfUnusedTablesRemovesTheirEntries) {
  const std::int32_t kept = create_table(100, 4, 40);
  const std::int32_t unused = create_table(101, 4, 40);
  close(unused, 101);
  std::array<std::int32_t, close_block::words> b{};
  b[close_block::mode] = close_unused_of_databank;
  b[close_block::databank_id] = bank_id;
  dkclt1(b.data());
  EXPECT_EQ(b[close_block::mode], 0);
  EXPECT_EQ(kw(unused + table_entry::key), 0);
  EXPECT_EQ(kw(kept + table_entry::key), 100);
  EXPECT_EQ(find_open_table(databank(), 101), 0);
  EXPECT_EQ(find_open_table(databank(), 100), kept);
  b[close_block::mode] = close_unused_of_databank;
  b[close_block::databank_id] = 77;
  dkclt1(b.data());
  EXPECT_EQ(b[close_block::mode], err::invalid_databank_id);
}

// A table has an entry for each copy; reads go to the databank's own copy unless its
// databank has an error, and then to a usable shadow's.
TEST_F(TableHandleTest, EachCopyHasItsEntryAndReadsGoToAUsableCopy) {
  const std::int32_t shadow = add_shadow();
  const std::int32_t entry = create_table(100, 4, 40);
  const std::int32_t copy = kw(entry + table_entry::next_copy);
  ASSERT_GT(copy, 0);
  EXPECT_EQ(kw(copy + table_entry::databank), shadow);
  EXPECT_EQ(kw(copy + table_entry::next_copy), 0);
  EXPECT_NE(kw(copy + table_entry::root_page), table_entry::root_not_found);
  build_tree(entry, {record_of(10, 40), record_of(20, 40)}, 4, 4);
  build_tree(copy, {record_of(15, 40), record_of(25, 40)}, 4, 4);
  const auto found = [&](std::int32_t key) {
    Block b(fetch_block::key);
    b[fetch_block::mode] = fetch_mode::equal;
    b[fetch_block::entry] = entry;
    b[fetch_block::check] = 100;
    b[fetch_block::key_length] = 4;
    b[fetch_block::record_bytes] = 40;
    b.set_bytes(be_bytes(key));
    dkfet1(b.data());
    return b[fetch_block::mode] == 0;
  };
  EXPECT_EQ(dksat0_c(entry), entry);
  EXPECT_TRUE(found(20));
  EXPECT_FALSE(found(25));
  kw(databank() + dbce::error) = err::io_error;
  EXPECT_EQ(dksat0_c(entry), copy);
  EXPECT_FALSE(found(20));
  EXPECT_TRUE(found(25));
  kw(shadow + dbce::offline) = offline_shadow_unused;
  EXPECT_EQ(dksat0_c(entry), entry);
  kw(databank() + dbce::error) = 0;
}

// A directory record naming a compression method the coders do not know is damaged: the
// open refuses it rather than leave the first read to stop the process in the coder.
TEST_F(TableHandleTest, UnknownCompressionMethodIsRefusedAtOpen) {
  const std::int32_t entry = create_table(100, 4, 40);
  set_directory_field(entry, tdr::compression, 7);
  EXPECT_EQ(close(entry, 100, table_close_remove), 0);
  lines().clear();
  EXPECT_EQ(open(100)[open_block::mode], err::corrupt_root_page);
  EXPECT_FALSE(text_lines().empty());
  EXPECT_EQ(create_table_result(100), err::corrupt_root_page);
}

TEST_F(TableHandleTest, LengthsAreSetOnceByTheFirstOpen) {
  const std::int32_t entry = create_table(100, 0, 0);
  EXPECT_EQ(close(entry, 100, table_close_remove), 0);
  EXPECT_EQ(kw(entry + table_entry::key), 0);  // removed
  auto b = open(100, 1, 8, 24);
  ASSERT_EQ(b[open_block::mode], 0);
  EXPECT_EQ(directory_field(b[open_block::entry], tdr::key_length), 8);
  EXPECT_EQ(directory_field(b[open_block::entry], tdr::record_length), 24);
  EXPECT_EQ(close(b[open_block::entry], 100, table_close_remove), 0);
  EXPECT_EQ(open(100, 1, 4, 40)[open_block::mode], err::record_length_invalid);
}

TEST_F(TableHandleTest, CreateFindsExistingTablesAndGrowsTheRootChain) {
  const std::int32_t entry = create_table(100, 4, 40);
  EXPECT_EQ(create_table(100, 4, 40), entry);
  EXPECT_EQ(directory(), std::vector<std::int32_t>{100});
  close(entry, 100, table_close_remove);
  // The header page holds 44 tables (its last slot is the key-description table's).
  std::vector<std::int32_t> ids{100};
  for (std::int32_t id = 101; id <= 150; ++id) {
    const std::int32_t e = create_table(id, 4, 40);
    ASSERT_GT(e, 0);
    close(e, id, table_close_remove);
    ids.push_back(id);
  }
  EXPECT_EQ(directory(), ids);
  auto b = open(150);
  ASSERT_EQ(b[open_block::mode], 0);
  EXPECT_NE(kw(b[open_block::entry] + table_entry::root_page), header_page_id);
}

// Every create of an unnamed table (id -1) makes a table of its own, as each transaction's
// queues need; closing one with removal frees its directory record.
TEST_F(TableHandleTest, UnnamedCreatesMakeSeparateTables) {
  const auto create_unnamed = [] {
    std::array<std::int32_t, create_block::words> b{};
    b[create_block::databank_id] = bank_id;
    b[create_block::type_status] = 53;
    b[create_block::table_id] = table_entry::anonymous_key;
    dkcrt1(b.data());
    EXPECT_EQ(b[create_block::mode], 0);
    return b[create_block::entry];
  };
  const std::int32_t first = create_unnamed();
  const std::int32_t second = create_unnamed();
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(directory(), (std::vector<std::int32_t>{-1, -1}));
  EXPECT_EQ(close(first, table_entry::anonymous_key, table_close_remove), 0);
  EXPECT_EQ(directory(), std::vector<std::int32_t>{-1});
  EXPECT_EQ(kw(second + table_entry::key), table_entry::anonymous_key);
  EXPECT_EQ(close(second, table_entry::anonymous_key, table_close_remove), 0);
  EXPECT_TRUE(directory().empty());
}

// A root page added to a full chain whose write fails is not released a second time: the
// failed write already gave its hold back.
TEST_F(TableHandleTest, AFailedWriteOfANewRootPageReleasesItOnce) {
  for (std::int32_t id = 101; id <= 144; ++id) close(create_table(id, 4, 40), id, table_close_remove);
  arm_io_failure(IoKind::write, 1, EIO);
  std::array<std::int32_t, create_block::words> b{};
  b[create_block::databank_id] = bank_id;
  b[create_block::type_status] = 11;
  b[create_block::table_id] = 145;
  b[create_block::key_length] = 4;
  b[create_block::record_length] = 40;
  dkcrt1(b.data());
  disarm_io_faults();
  EXPECT_EQ(b[create_block::mode], err::io_error);
  const std::int32_t pool_desc = pool_of_size(databank_page_bytes);
  for (std::int32_t f = kw(pool_desc + pool::highest_frame), seen = 0; seen < kw(pool_desc + pool::configured_pages);
       ++seen, f = kw(f + bcb::ring_next)) {
    EXPECT_EQ(kw(f + bcb::users), 0) << "frame " << f;
  }
}

TEST_F(TableHandleTest, CreateRefusesBadSizes) {
  struct Case {
    std::int32_t table_id;
    std::int32_t key_length;
    std::int32_t index_bytes;
    std::int32_t result;
  };
  for (const Case& c : {Case{0, 4, 2048, err::bad_parameter}, Case{100, 4, 4096, err::block_size_unsupported},
                        Case{100, 16001, 2048, err::record_length_invalid},
                        Case{100, 4000, 2048, err::block_size_unsupported}}) {
    std::array<std::int32_t, create_block::words> b{};
    b[create_block::databank_id] = bank_id;
    b[create_block::type_status] = 11;
    b[create_block::table_id] = c.table_id;
    b[create_block::key_length] = c.key_length;
    b[create_block::record_length] = 40;
    b[create_block::index_page_bytes] = c.index_bytes;
    dkcrt1(b.data());
    EXPECT_EQ(b[create_block::mode], c.result);
  }
  // Sizes chosen from the lengths.
  std::array<std::int32_t, create_block::words> b{};
  b[create_block::databank_id] = bank_id;
  b[create_block::type_status] = 11;
  b[create_block::table_id] = 100;
  b[create_block::key_length] = 4;
  b[create_block::record_length] = 1000;
  dkcrt1(b.data());
  EXPECT_EQ(b[create_block::mode], 0);
  EXPECT_EQ(b[create_block::index_page_bytes], dkbsc0_c(4));
  EXPECT_EQ(b[create_block::data_page_bytes], dkbsc0_c(1000));
  // The index page size follows the key length itself: 200-byte keys fit the 2K pool.
  b[create_block::mode] = 0;
  b[create_block::table_id] = 101;
  b[create_block::key_length] = 200;
  b[create_block::record_length] = 300;
  b[create_block::index_page_bytes] = 0;
  b[create_block::data_page_bytes] = 0;
  dkcrt1(b.data());
  EXPECT_EQ(b[create_block::mode], 0);
  EXPECT_EQ(b[create_block::index_page_bytes], 2048);
  EXPECT_EQ(directory_field(b[create_block::entry], tdr::index_page_bytes), 2048);
}

// The key-description table of a copy that cannot be read yet (one being created) is
// still opened: its entry comes back without a root page.
TEST_F(TableHandleTest, KeyTableOfACopyBeingCreatedOpensWithoutRootPage) {
  kw(databank() + dbce::offline) = offline_being_created;
  auto b = open(key_table::table_id, 1, key_table::key_length, key_table::record_length, open_special, databank());
  kw(databank() + dbce::offline) = offline_accessible;
  ASSERT_EQ(b[open_block::mode], 0);
  const std::int32_t entry = b[open_block::entry];
  ASSERT_GT(entry, 0);
  EXPECT_EQ(b[open_block::table_id], key_table::table_id);
  EXPECT_EQ(kw(entry + table_entry::root_page), table_entry::root_not_found);
  EXPECT_EQ(kw(entry + table_entry::type_digit), key_table::type_digit);
  EXPECT_EQ(close(entry, key_table::table_id), 0);
  EXPECT_EQ(kw(entry + table_entry::key), 0);  // an anonymous table goes at its close
}

// A table marked dropped keeps its pages until its last user closes it; a dropped tree
// frees every page of every level.
TEST_F(TableHandleTest, DroppedTreesFreeEveryPage) {
  std::vector<Bytes> records;
  for (std::int32_t i = 1; i <= 40; ++i) records.push_back(record_of(i, 40));
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked dropped, then closed" : "dkdrp1");
    TearDown();
    SetUp();
    const std::int32_t entry = create_table(100, 4, 40);
    const Tree tree = build_tree(entry, records, 3, 3);
    ASSERT_EQ(tree.levels.size(), 4u);
    const std::int32_t before = pages_freed();
    if (marked) {
      std::array<std::int32_t, mark_dropped_block::words> b{};
      b[mark_dropped_block::databank_id] = bank_id;
      b[mark_dropped_block::copies] = 1;
      b[mark_dropped_block::table_id] = 100;
      dkdrt1(b.data());
      EXPECT_EQ(b[mark_dropped_block::group], 0);
      EXPECT_EQ(directory_field(entry, tdr::status_digit), tdr::status_dropped);
      EXPECT_EQ(pages_freed(), before);
      EXPECT_EQ(close(entry, 100, table_close_remove), 0);
      EXPECT_EQ(directory(), std::vector<std::int32_t>{});
    } else {
      std::array<std::int32_t, drop_block::words> b{};
      b[drop_block::entry] = entry;
      b[drop_block::check] = 100;
      dkdrp1(b.data());
      EXPECT_EQ(b[drop_block::mode], 0);
      EXPECT_EQ(directory_field(entry, tdr::root_page), 0);
      EXPECT_EQ(directory_field(entry, tdr::height), 0);
    }
    EXPECT_EQ(pages_freed() - before, tree.pages());
  }
}

// A transaction cache of a LOB directory lives in another databank (TRANSDB) as the
// directory's replacement, created dropped; when the directory closes, the cache's tree
// goes, and the run of a delete it holds as applied is freed in the directory's
// databank, not in the cache's, where the same page numbers belong to other tables.
TEST_F(TableHandleTest, ACacheDroppedWithItsBaseFreesRunsInTheBasesDatabank) {
  constexpr std::int32_t directory_id = 201;
  constexpr std::int32_t cache_id = -7;
  constexpr std::int32_t cache_key_bytes = lob_drop::cache_key_bytes;
  constexpr auto cache_record_bytes = static_cast<std::int32_t>(lob_directory::record_bytes + lob_drop::cache_shift);
  fixture::PoolDatabank cache_bank(bank_pages, databank_id::transdb);
  ASSERT_TRUE(cache_bank.ok());
  format(cache_bank);
  const auto create = [](std::int32_t id, std::int32_t type_status, std::int32_t table, std::int32_t key,
                         std::int32_t record) {
    std::array<std::int32_t, create_block::words> b{};
    b[create_block::databank_id] = id;
    b[create_block::type_status] = type_status;
    b[create_block::table_id] = table;
    b[create_block::key_length] = key;
    b[create_block::record_length] = record;
    dkcrt1(b.data());
    EXPECT_EQ(b[create_block::mode], 0);
    return b[create_block::entry];
  };
  const std::int32_t directory = create(bank_id, lob_directory::table_type * 10 + 1, directory_id,
                                        lob_directory::key_bytes, lob_directory::record_bytes);
  const std::int32_t cache = create(databank_id::transdb, lob_directory::table_type * 10 + tdr::status_dropped,
                                    cache_id, cache_key_bytes, cache_record_bytes);
  ASSERT_GT(directory, 0);
  ASSERT_GT(cache, 0);
  dkhmr0_c(kw(area::table_hash), cache);  // a cache is reached through its base only
  kw(directory + table_entry::replacement) = cache;

  // The run: two 2K pages of BANK; the same numbers taken in TRANSDB too.
  std::int32_t free_runs = 0;
  const std::int32_t first = dkalc0_c(databank(), 2048, 2, &free_runs);
  ASSERT_GT(first, 0);
  const auto taken = [](std::int32_t bank, std::int32_t page) {
    const Bytes bitmap = read_pool_page(bank, 0, databank_page_bytes);
    return (bitmap[bitmap_byte(page)] & bitmap_mask(page)) != 0;
  };
  while (!taken(cache_bank.entry(), first + 1)) {
    std::array<std::int32_t, request::words> rq{};
    rq[request::databank] = cache_bank.entry();
    rq[request::page_bytes] = 2048;
    ASSERT_EQ(dkhld0_c(rq.data(), allocate_only), 0);
  }
  Bytes record(static_cast<std::size_t>(cache_record_bytes), 0);
  record[lob_drop::operation + 3] = static_cast<std::uint8_t>(lob_drop::operation_delete);  // big-endian
  set_page_field(record, lob_drop::cache_shift + lob_directory::first_page, first);
  set_page_field(record, lob_drop::cache_shift + lob_directory::page_bytes, 2048);
  set_page_field(record, lob_drop::cache_shift + lob_directory::page_count, 2);
  set_page_field(record, lob_drop::cache_shift + lob_directory::applied_flag, lob_drop::cache_flag);
  const Tree tree = build_tree(cache, {record}, 1, 1);
  ASSERT_EQ(tree.pages(), 1);

  EXPECT_EQ(close(directory, directory_id, table_close_remove), 0);
  for (const std::int32_t page : {first, first + 1}) {
    EXPECT_FALSE(taken(databank(), page)) << page;
    EXPECT_TRUE(taken(cache_bank.entry(), page)) << page;
  }
  EXPECT_FALSE(taken(cache_bank.entry(), tree.levels[0][0]));
  EXPECT_EQ(kw(cache_bank.entry() + dbce::check_pending), 0);
  EXPECT_EQ(kw(databank() + dbce::check_pending), 0);
}

TEST_F(TableHandleTest, TypeStatusAndPageSizes) {
  const std::int32_t entry = create_table(100, 4, 40);
  struct Case {
    std::int32_t type_status;
    std::int32_t data_bytes;
    std::int32_t result;
  };
  for (const Case& c : {Case{21, 16384, 0}, Case{23, 0, 0}, Case{32, 0, err::bad_parameter},
                        Case{12, 0, err::bad_parameter}, Case{11, 1000, err::block_size_unsupported}}) {
    std::array<std::int32_t, type_block::words> b{};
    b[type_block::type_status] = c.type_status;
    b[type_block::entry] = entry;
    b[type_block::check] = 100;
    b[type_block::data_page_bytes] = c.data_bytes;
    dkmot1(b.data());
    EXPECT_EQ(b[type_block::result], c.result) << c.type_status;
  }
  EXPECT_EQ(directory_field(entry, tdr::type_digit), 2);
  EXPECT_EQ(directory_field(entry, tdr::status_digit), 3);
  EXPECT_EQ(directory_field(entry, tdr::data_page_bytes), 16384);
}

// The catalog boot's kinds of large records carry a hundreds digit; the entry takes the
// type and status under it, and a bad type stays bad with the digit.
TEST_F(TableHandleTest, TypeStatusOfLargeRecordKinds) {
  const std::int32_t entry = create_table(100, 4, 40);
  struct Case {
    std::int32_t type_status;
    std::int32_t result;
    std::int32_t type;
    std::int32_t status;
  };
  for (const Case& c : {Case{111, 0, 1, 1}, Case{121, 0, 2, 1}, Case{132, err::bad_parameter, 2, 1}}) {
    std::array<std::int32_t, type_block::words> b{};
    b[type_block::type_status] = c.type_status;
    b[type_block::entry] = entry;
    b[type_block::check] = 100;
    dkmot1(b.data());
    EXPECT_EQ(b[type_block::result], c.result) << c.type_status;
    EXPECT_EQ(directory_field(entry, tdr::type_digit), c.type) << c.type_status;
    EXPECT_EQ(directory_field(entry, tdr::status_digit), c.status) << c.type_status;
  }
}

// A table with a collation value gets its key description from the databank's
// key-description table when it is opened.
TEST_F(TableHandleTest, KeyDescriptionLoadedAtOpen) {
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::databank_id] = bank_id;
  c[create_block::type_status] = key_table::type_digit * 10 + 1;
  c[create_block::table_id] = key_table::table_id;
  c[create_block::key_length] = key_table::key_length;
  c[create_block::record_length] = key_table::record_length;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  const std::int32_t key_entry = c[create_block::entry];
  kw(databank() + dbce_layout(false).key_table_entry) = key_entry;
  // Table 100, collation value 5: a descending 2-byte column and an ascending one.
  const auto record = [](std::int32_t sequence, std::int32_t w3, std::int32_t w4, std::int32_t w5) {
    Bytes r;
    for (const std::int32_t w : {100, 5, sequence, w3, w4, w5}) {
      const Bytes b = be_bytes(w);
      r.insert(r.end(), b.begin(), b.end());
    }
    return r;
  };
  build_tree(key_entry, {record(0, 0, 2, 0), record(1, -1, 2, 0), record(2, 1, 2, 0)}, 2, 4);

  const std::int32_t entry = create_table(100, 4, 40);
  set_directory_field(entry, tdr::collation, 5);
  close(entry, 100, table_close_remove);
  auto b = open(100);
  ASSERT_EQ(b[open_block::mode], 0);
  const std::int32_t* d = key_description_words(kw(b[open_block::entry] + table_entry::key_description));
  ASSERT_NE(d, nullptr);
  const std::vector<std::int32_t> words(d, d + key_desc::record_words(2));
  EXPECT_EQ(words, (std::vector<std::int32_t>{2, 5, -1, 2, 0, 0, 1, 2, 0, 0, key_desc::end_mark}));
  close(b[open_block::entry], 100, table_close_remove);
  // Creating the existing table loads its description as well.
  const std::int32_t again = create_table(100, 4, 40);
  EXPECT_NE(kw(again + table_entry::key_description), 0);
  close(again, 100, table_close_remove);

  // A collation value without its records: the open fails.
  set_directory_field(create_table(101, 4, 40), tdr::collation, 6);
  close(find_open_table(databank(), 101), 101, table_close_remove);
  EXPECT_EQ(open(101)[open_block::mode], err::collation_load);
}

// Key descriptions are read from disk: one whose segments are of an unknown kind, of no
// length, or reach past the table's key is not built, and the open fails.
TEST_F(TableHandleTest, DamagedKeyDescriptionsAreRefused) {
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::databank_id] = bank_id;
  c[create_block::type_status] = key_table::type_digit * 10 + 1;
  c[create_block::table_id] = key_table::table_id;
  c[create_block::key_length] = key_table::key_length;
  c[create_block::record_length] = key_table::record_length;
  dkcrt1(c.data());
  ASSERT_EQ(c[create_block::mode], 0);
  const std::int32_t key_entry = c[create_block::entry];
  kw(databank() + dbce_layout(false).key_table_entry) = key_entry;
  const auto record = [](std::int32_t collation, std::int32_t sequence, std::int32_t w3, std::int32_t w4) {
    Bytes r;
    for (const std::int32_t w : {100, collation, sequence, w3, w4, 0}) {
      const Bytes b = be_bytes(w);
      r.insert(r.end(), b.begin(), b.end());
    }
    return r;
  };
  // Collation value v describes table 100 (4-byte keys) with one segment (kind, length).
  struct Case {
    const char* what;
    std::int32_t kind;
    std::int32_t length;
  };
  const Case cases[] = {{"unknown kind", 9, 4}, {"no length", 1, 0}, {"negative length", 1, -8},
                        {"wider than the key", 1, 200}, {"CHAR wider than the key", 2, 4}};
  std::vector<Bytes> records;
  for (std::int32_t v = 1; v <= 5; ++v) {
    const Case& k = cases[v - 1];
    records.push_back(record(v, 0, 0, 1));
    records.push_back(record(v, 1, k.kind, k.length));
  }
  build_tree(key_entry, records, 4, 4);
  const std::int32_t entry = create_table(100, 4, 40);
  const std::int32_t root = kw(entry + table_entry::root_page);
  const auto at = static_cast<std::size_t>(kw(entry + table_entry::directory_word)) * 4 + tdr::collation;
  close(entry, 100, table_close_remove);
  for (std::int32_t v = 1; v <= 5; ++v) {
    SCOPED_TRACE(cases[v - 1].what);
    edit_page(root, databank_page_bytes, [&](std::span<std::uint8_t> p) { set_page_field(p, at, v); });
    auto b = open(100);
    EXPECT_EQ(b[open_block::mode], err::collation_load);
    if (b[open_block::mode] == 0) close(b[open_block::entry], 100, table_close_remove);
  }
}

// A key column under a collation of the catalog's collation table: the collation is
// loaded from its records when the table is opened, and keys compare under it.
TEST_F(TableHandleTest, CollationsAreLoadedFromTheCollationTable) {
  set_sql_pool_system_record(sql_pool_.p(), sql_pool_.alloc(4 * 800));
  ASSERT_EQ(tavik::collation_pool::create_pool(), 0);
  // Collation 9 puts b before a.
  const std::u32string rules = U"& b < a";
  const std::int32_t collations = create_table(152, 14, 2446, 0, 2048, 16384);
  kw(area::collation_table_entry) = collations;
  Bytes definition(2446, 0);
  const std::array<std::int32_t, 3> descriptor{0, 10, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, definition.data(), descriptor.data(), 9);
  mdrcxi_c(&status, definition.data() + 7, descriptor.data(), 1);
  const Bytes length = be_bytes(static_cast<std::int32_t>(rules.size()));
  std::copy(length.begin(), length.end(), definition.begin() + 28);
  for (std::size_t i = 0; i < rules.size(); ++i) definition[43 + 3 * i + 2] = static_cast<std::uint8_t>(rules[i]);
  build_tree(collations, {definition}, 4, 4);

  std::array<std::int32_t, create_block::words> c{};
  c[create_block::databank_id] = bank_id;
  c[create_block::type_status] = key_table::type_digit * 10 + 1;
  c[create_block::table_id] = key_table::table_id;
  c[create_block::key_length] = key_table::key_length;
  c[create_block::record_length] = key_table::record_length;
  dkcrt1(c.data());
  kw(databank() + dbce_layout(false).key_table_entry) = c[create_block::entry];
  const auto record = [](std::int32_t sequence, std::int32_t w3, std::int32_t w4, std::int32_t w5) {
    Bytes r;
    for (const std::int32_t w : {100, 5, sequence, w3, w4, w5}) {
      const Bytes b = be_bytes(w);
      r.insert(r.end(), b.begin(), b.end());
    }
    return r;
  };
  build_tree(c[create_block::entry], {record(0, 0, 1, 0), record(1, key_desc::kind_char, 1, 9)}, 4, 4);

  const std::int32_t entry = create_table(100, 2, 10);
  set_directory_field(entry, tdr::collation, 5);
  close(entry, 100, table_close_remove);
  auto b = open(100, 1, 2, 10);
  ASSERT_EQ(b[open_block::mode], 0);
  const std::int32_t* d = key_description_words(kw(b[open_block::entry] + table_entry::key_description));
  ASSERT_NE(d, nullptr);
  EXPECT_GT(d[key_desc::segment_word(0) + key_desc::collation_handle], 0);
  std::array<std::int32_t, 16> compare{};
  compare[compare_block::entry] = b[open_block::entry];
  compare[compare_block::check] = 100;
  compare[compare_block::key_length] = 2;
  const Bytes a{0, 'a'};
  std::memcpy(&compare[compare_block::record], a.data(), a.size());
  EXPECT_EQ(dkctk1(compare.data(), Bytes{0, 'b'}.data()), 4);
  tavik::collation_pool::drop_pool();
}

}  // namespace
}  // namespace tavik::kernel::testing
