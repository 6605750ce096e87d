#include "exec/rowlayer/bulk_loads.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "kernel/dkdbfs/databank_services.h"

namespace tavik::testing {
namespace {

namespace tda = exec::tda;
namespace icb = exec::icb;
namespace code = exec::rowlayer::code;

constexpr std::int32_t work_table = 700;  // its indexes on the value column are 701 and 702 (descending)

class BulkLoadTest : public RowTest {
 protected:
  // A table outside transaction control with an ascending and a descending index on its value.
  TableAccess open_work_table(std::int32_t tname = work_table) {
    IndexSpec up;
    up.tname = tname + 1;
    up.items = {{4, 4, 0}, {0, 4, 1}};
    IndexSpec down;
    down.tname = tname + 2;
    down.items = {{4, 4, -1}, {0, 4, 1}};
    define_table(TableSpec(tname).index(up).index(down));
    TableAccess a = open_table(tname);
    a.tda[tda::transaction_flag] = 0;
    return a;
  }
  static std::vector<std::int32_t> indexes(TableAccess& a) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = first_icb(a); i != 0; i = word(i, icb::next)) out.push_back(i);
    return out;
  }

  static std::int32_t index_of(TableAccess& a, std::int32_t tname) {
    for (const std::int32_t i : indexes(a)) {
      if (word(i, icb::tname) == tname) return i;
    }
    return 0;
  }
  std::int32_t load(TableAccess& a, Row r) {
    set_row(a, r);
    duloa1(a.t(), s_);
    return a.tda[tda::status];
  }

  // Pages the test databank uses.
  static std::int32_t pages_in_use() {
    namespace sr = kernel::size_request;
    std::array<std::int32_t, sr::words> size{0, kernel::testing::bank, -1};
    dksiz1(size.data());
    EXPECT_EQ(size[sr::status], 0);
    return size[sr::pages_in_use];
  }
  static std::vector<Row> table_tree(TableAccess& a) { return btree_rows(a.t() + tda::lid); }
  static std::vector<Row> index_tree(std::int32_t i) { return btree_rows(&word(i, icb::lid)); }
};

// SRT and MRG of a table that received no LOA answer at once and touch nothing.
TEST_F(BulkLoadTest, SortAndMergeWithoutLoadAnswerAtOnce) {
  TableAccess a = open_work_table();
  ASSERT_EQ(insert(a, {4, 40}), 0);
  struct Case {
    void (*routine)(std::int32_t*);
    std::int32_t get_function;
  };
  for (const Case c : {Case{dusrt1, 0}, Case{dumrg1, tda::merge_pending}}) {
    a.tda[tda::status] = -1;
    a.tda[tda::get_function] = 7;
    c.routine(a.t());
    EXPECT_EQ(a.tda[tda::status], 0);
    EXPECT_EQ(a.tda[tda::get_function], c.get_function);
    EXPECT_EQ(table_tree(a), (std::vector<Row>{{4, 40}}));
  }
  a.tda[tda::get_function] = 0;
  EXPECT_EQ(close(a), 0);
}

// The first LOA into a table that holds rows keeps them: after SRT the table and every
// index hold the old and the new rows in key order; a second round of loads does the same.
TEST_F(BulkLoadTest, FirstLoadKeepsTheRowsTheTableHolds) {
  TableAccess a = open_work_table();
  for (const Row r : {Row{5, 50}, Row{1, 10}}) ASSERT_EQ(insert(a, r), 0);
  for (const Row r : {Row{3, 30}, Row{9, 5}, Row{2, 20}}) {
    ASSERT_EQ(load(a, r), 0);
    EXPECT_EQ(a.tda[tda::get_function], tda::load_pending);
    EXPECT_TRUE(table_tree(a).empty()) << "the rows wait in the load";
  }
  for (const std::int32_t i : indexes(a)) EXPECT_GT(word(i, icb::sortid), 0);
  dusrt1(a.t());
  ASSERT_EQ(a.tda[tda::status], 0);
  EXPECT_EQ(a.tda[tda::get_function], 0);
  EXPECT_EQ(a.tda[tda::cache_block], 0);
  EXPECT_EQ(table_tree(a), (std::vector<Row>{{1, 10}, {2, 20}, {3, 30}, {5, 50}, {9, 5}}));
  const std::array<std::int32_t, 2> x{index_of(a, work_table + 1), index_of(a, work_table + 2)};
  EXPECT_EQ(index_tree(x[0]), (std::vector<Row>{{5, 9}, {10, 1}, {20, 2}, {30, 3}, {50, 5}}));
  EXPECT_EQ(index_tree(x[1]), (std::vector<Row>{{~50, 5}, {~30, 3}, {~20, 2}, {~10, 1}, {~5, 9}}))
      << "descending items inverted";
  for (const std::int32_t i : x) EXPECT_EQ(word(i, icb::sortid), 0);

  ASSERT_EQ(load(a, {0, 0}), 0);
  dusrt1(a.t());
  ASSERT_EQ(a.tda[tda::status], 0);
  EXPECT_EQ(table_tree(a), (std::vector<Row>{{0, 0}, {1, 10}, {2, 20}, {3, 30}, {5, 50}, {9, 5}}));
  EXPECT_EQ(index_tree(x[0]).size(), 6u);
  EXPECT_EQ(close(a), 0);
}

// MRG leaves the table's merged rows for the storage-order read, in key order; the indexes
// are built; the close completes the pending merge.
TEST_F(BulkLoadTest, MergeLeavesTheRowsForTheStorageOrderRead) {
  TableAccess a = open_work_table();
  std::vector<Row> expected;
  for (std::int32_t k = 0; k < 300; ++k) {
    const std::int32_t key = (k * 7919) % 300;
    ASSERT_EQ(load(a, {key, -key}), 0);
  }
  for (std::int32_t k = 0; k < 300; ++k) expected.push_back({k, -k});
  dumrg1(a.t());
  ASSERT_EQ(a.tda[tda::status], 0);
  EXPECT_EQ(a.tda[tda::get_function], tda::merge_pending);
  ASSERT_NE(a.tda[tda::cache_block], 0);
  std::vector<Row> rows;
  for (dufms1(a.t()); a.tda[tda::status] == 0; dufms1(a.t())) rows.push_back(row(a.t()));
  EXPECT_EQ(a.tda[tda::status], code::end_of_data);
  EXPECT_EQ(rows, expected);
  for (const std::int32_t i : indexes(a)) {
    EXPECT_EQ(index_tree(i).size(), 300u);
    EXPECT_EQ(word(i, icb::sortid), 0);
  }
  EXPECT_EQ(close(a), 0);
}

// A table under transaction control is not bulk loaded.
TEST_F(BulkLoadTest, TransactionalTableRefusesTheLoad) {
  TableAccess a = open_work_table();
  a.tda[tda::transaction_flag] = 2;
  EXPECT_EQ(load(a, {1, 1}), -16192);
  EXPECT_EQ(a.tda[tda::cache_block], 0);
  for (const std::int32_t i : indexes(a)) EXPECT_EQ(word(i, icb::sortid), 0);
  EXPECT_EQ(close(a), 0);
}

// The discard after a failure, the emptying of the table (DRP) and the close of its last user
// give every load back: the table and its indexes are empty, take a new load, and once it is
// sorted the databank uses as many pages as before.
TEST_F(BulkLoadTest, DiscardEmptyingAndCloseLeaveNoLoadBehind) {
  enum class End { discard, emptying, close };
  struct Case {
    const char* what;
    End end;
    std::int32_t table;
  };
  for (const Case c : {Case{"discard", End::discard, work_table}, Case{"emptying", End::emptying, work_table + 10},
                       Case{"close", End::close, work_table + 20}}) {
    SCOPED_TRACE(c.what);
    TableAccess a = open_work_table(c.table);
    ASSERT_EQ(insert(a, {8, 80}), 0);
    const std::int32_t pages = pages_in_use();
    for (const Row r : {Row{3, 30}, Row{1, 10}}) ASSERT_EQ(load(a, r), 0);
    EXPECT_GT(pages_in_use(), pages);
    switch (c.end) {
      case End::discard:
        a.tda[tda::status] = -16140 - 42;
        dudsr0(a.t());
        EXPECT_EQ(a.tda[tda::status], -16140 - 42) << "the failure's answer stays";
        break;
      case End::emptying:
        dudrp1_c(a.t(), s_, 1, entry(12));
        EXPECT_EQ(a.tda[tda::status], 0);
        break;
      case End::close:
        ASSERT_EQ(close(a), 0);
        ASSERT_EQ(tcb_of(c.table), 0) << "its last user gone";
        a = open_table(c.table);
        a.tda[tda::transaction_flag] = 0;
        break;
    }
    EXPECT_EQ(a.tda[tda::cache_block], 0);
    EXPECT_EQ(a.tda[tda::get_function], 0);
    EXPECT_TRUE(table_tree(a).empty());
    for (const std::int32_t i : indexes(a)) {
      EXPECT_EQ(word(i, icb::sortid), 0);
      EXPECT_TRUE(index_tree(i).empty());
    }
    ASSERT_EQ(load(a, {2, 20}), 0);
    dusrt1(a.t());
    ASSERT_EQ(a.tda[tda::status], 0);
    EXPECT_EQ(table_tree(a), (std::vector<Row>{{2, 20}}));
    for (const std::int32_t i : indexes(a)) EXPECT_EQ(index_tree(i).size(), 1u);
    EXPECT_EQ(pages_in_use(), pages);
    EXPECT_EQ(close(a), 0);
  }
}

}  // namespace
}  // namespace tavik::testing
