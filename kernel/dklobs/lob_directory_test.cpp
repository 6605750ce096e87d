#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dklobs/lob_storage.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::kernel::testing {
namespace {

// A LOB directory table (20-byte keys, 44-byte records) on a databank created through the
// kernel's routines, with the SQL pool the run allocation keeps its free runs in.
class LobDirectoryTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    saved_pool_ = dbdyn2;
    dbdyn2 = sql_pool_.p();
    make_table({.key_length = lob_directory::key_bytes, .record_length = lob_directory::record_bytes});
  }
  void TearDown() override {
    TableTest::TearDown();
    dbdyn2 = saved_pool_;
  }

  // The directory record of run `sequence` of LOB 1 over `count` 2K pages from `first`.
  static Bytes directory_record(std::int32_t sequence, std::int32_t first, std::int32_t count) {
    Bytes r(lob_directory::record_bytes, 0);
    for (const auto& [offset, value] : {std::pair<std::size_t, std::int32_t>{lob_directory::lob_id + 8, 1},
                                        {lob_directory::databank_sequence, 0},
                                        {lob_directory::run_sequence, sequence}}) {
      const Bytes key = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                         static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
      std::copy(key.begin(), key.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    set_page_field(r, lob_directory::first_page, first);
    set_page_field(r, lob_directory::page_bytes, 2048);
    set_page_field(r, lob_directory::page_count, count);
    set_page_field(r, lob_directory::use_count, 1);
    return r;
  }

  std::int32_t delete_directory_record(const Bytes& record) {
    std::array<std::int32_t, fetch_block::key + lob_directory::record_bytes / 4> b{};
    b[directory_delete::write_mode] = change_mode::synchronous;
    b[directory_delete::databank_id] = bank_id;
    b[fetch_block::entry] = entry_;
    b[fetch_block::check] = check_;
    std::memcpy(&b[fetch_block::key], record.data(), lob_directory::key_bytes);
    dkdld0(b.data());
    return b[directory_delete::write_mode];
  }

  std::int32_t bitmap_blocks_in_use() { return blocks_in_use(bank_); }

  std::int32_t change_type(std::int32_t type) const {
    std::array<std::int32_t, type_block::words> t{};
    t[type_block::type_status] = type * 10 + 1;
    t[type_block::entry] = entry_;
    t[type_block::check] = check_;
    dkmot1(t.data());
    return t[type_block::result];
  }

  tavik::testing::Pool sql_pool_{1 << 16};
  std::int32_t* saved_pool_ = nullptr;
};

// The record goes and its run's pages with it; the other run's stay. A record that is not
// there is no error.
TEST_F(LobDirectoryTest, DeletesTheRecordAndFreesItsRun) {
  const std::int32_t before = bitmap_blocks_in_use();
  std::int32_t free_runs = 0;
  const std::int32_t first = dkalc0_c(bank_, 2048, 3, &free_runs);
  const std::int32_t second = dkalc0_c(bank_, 2048, 2, &free_runs);
  ASSERT_GT(first, header_page_id);
  ASSERT_GT(second, header_page_id);
  const Bytes one = directory_record(1, first, 3);
  const Bytes two = directory_record(2, second, 2);
  ASSERT_EQ(insert(one), 0);
  ASSERT_EQ(insert(two), 0);
  const std::int32_t with_runs = bitmap_blocks_in_use();
  EXPECT_GE(with_runs, before + 5);

  EXPECT_EQ(delete_directory_record(one), 0);
  EXPECT_EQ(bitmap_blocks_in_use(), with_runs - 3);
  const TreeWalk walk = walk_tree(entry_);
  EXPECT_EQ(walk.fault, "");
  ASSERT_EQ(walk.records.size(), 1u);
  EXPECT_EQ(walk.records[0], two);

  EXPECT_EQ(delete_directory_record(one), 0);
  EXPECT_EQ(bitmap_blocks_in_use(), with_runs - 3);
  EXPECT_EQ(free_runs, 0);
}


// Dropping the log's LOB directory frees the runs its records name (a run named by two
// records in a row once) with the tree; a user databank's directory frees its tree only,
// its runs belong to the rows that name them.
TEST_F(LobDirectoryTest, DroppingTheLogsDirectoryFreesItsRuns) {
  for (const bool log : {true, false}) {
    SCOPED_TRACE(log);
    ASSERT_EQ(change_type(lob_directory::table_type), 0);
    const std::int32_t before = bitmap_blocks_in_use();
    std::int32_t free_runs = 0;
    const std::int32_t first = dkalc0_c(bank_, 2048, 3, &free_runs);
    const std::int32_t second = dkalc0_c(bank_, 2048, 2, &free_runs);
    ASSERT_EQ(insert(directory_record(1, first, 3)), 0);
    ASSERT_EQ(insert(directory_record(2, first, 3)), 0);
    ASSERT_EQ(insert(directory_record(3, second, 2)), 0);
    const std::int32_t saved = kw(area::logdb_entry);
    kw(area::logdb_entry) = log ? bank_ : 0;
    std::array<std::int32_t, drop_block::words> d{};
    d[drop_block::mode] = 1;
    d[drop_block::databank_id] = bank_id;
    d[drop_block::entry] = entry_;
    d[drop_block::check] = check_;
    dkdrp1(d.data());
    kw(area::logdb_entry) = saved;
    EXPECT_EQ(d[drop_block::mode], 0);
    EXPECT_EQ(bitmap_blocks_in_use(), log ? before : before + 5);
    if (!log) {
      EXPECT_EQ(dkdlc0_c(bank_, first, 1, 3, &free_runs) | dkdlc0_c(bank_, second, 1, 2, &free_runs), 0);
    }
  }
}

}  // namespace
}  // namespace tavik::kernel::testing
