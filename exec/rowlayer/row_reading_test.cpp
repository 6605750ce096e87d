/*
 * Checks that the row reads deliver what a transaction should see: its own changes merged with the
 * committed rows, or the committed rows alone. The tests that read rows commit a starting set,
 * change some of it in a new transaction and then compare the delivered rows, status words and
 * continuation codes with fixed expectations or a model. Position and result share the same words
 * of the access area (row buffer, get function, status), so these are set afresh before a new scan
 * or lookup starts. statement() follows the changes because a read sees those of earlier
 * statements.
 */
#include "exec/rowlayer/row_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/table_handle.h"
#include "exec/rowlayer/row_test_support.h"

namespace tavik::testing {
namespace {

using exec::tda::get_function;
using exec::tda::status;
constexpr std::int32_t table = 100;
constexpr std::int32_t value_index = 101;

class RowReadingTest : public RowTest {
 protected:
  // Commits rows 10, 20, 30, 40 (values key + 1).
  void commit_rows(TableAccess& a) {
    // The rows get a transaction of their own that is committed here, so a test must call begin()
    // before it makes changes that are to stay uncommitted.
    begin();
    for (const std::int32_t k : {10, 20, 30, 40}) ASSERT_EQ(insert(a, {k, k + 1}), 0);
    ASSERT_EQ(end(), 0);
  }
  // The row with `key` by an equal lookup (mode 2): the status.
  std::int32_t lookup(TableAccess& a, std::int32_t key, Row* found = nullptr) {
    // The value is cleared so that a hit has to bring it from the table. On a miss `found` still
    // receives whatever the buffer holds, so the status decides whether it counts. Entry 8 keeps
    // the lookup's merge state apart from that of scan(), which uses entry 7.
    set_row(a, {key, 0});
    a.tda[get_function] = 1;
    a.tda[status] = 2;
    dugnr1_c(a.t(), s_, entry(8));
    if (found != nullptr) *found = row(a.t());
    return a.tda[status];
  }
};

TEST_F(RowReadingTest, TransactionSeesItsOwnChangesMergedInKeyOrder) {
  define_table(TableSpec(table));
  TableAccess a = open_table(table);
  commit_rows(a);
  begin();
  ASSERT_EQ(insert(a, {25, 99}), 0);   // between two committed rows
  ASSERT_EQ(erase(a, 40), 0);          // a committed row deleted
  ASSERT_EQ(erase(a, 30), 0);          // and one replaced by a new version
  statement();
  ASSERT_EQ(insert(a, {30, 77}), 0);
  statement();
  // 25 comes from the cache between two B-tree rows, 30 carries 77 instead of the committed 31,
  // and 40 is hidden by its delete.
  const std::vector<Row> forward{{10, 11}, {20, 21}, {25, 99}, {30, 77}};
  std::int32_t end_status = 0;
  EXPECT_EQ(scan(a, true, &end_status), forward);
  EXPECT_EQ(end_status, exec::rowlayer::code::end_of_data);
  // At the end of data the word no longer holds a continuation code, so another scan has to start
  // again with 1 or 2, as scan() does.
  EXPECT_EQ(a.tda[get_function], -1);
  EXPECT_EQ(scan(a, false), std::vector<Row>(forward.rbegin(), forward.rend()));
  Row found;
  EXPECT_EQ(lookup(a, 40), exec::rowlayer::code::end_of_data);
  EXPECT_EQ(lookup(a, 30, &found), 0);
  EXPECT_EQ(found, (Row{30, 77}));
  EXPECT_EQ(a.tda[get_function], 3) << "a row the transaction changed, the committed scan still running";
  EXPECT_EQ(lookup(a, 20, &found), 0);
  EXPECT_EQ(found, (Row{20, 21}));
  ASSERT_EQ(end(1), 0);
  // Rolled back: the committed rows alone.
  begin();
  EXPECT_EQ(scan(a, true), (std::vector<Row>{{10, 11}, {20, 21}, {30, 31}, {40, 41}}));
  // This transaction only read, so it ends without listing the bank as changed.
  ASSERT_EQ(end(0, false), 0);
  EXPECT_EQ(close(a), 0);
}

// The merged scan against a model of the rows the transaction sees, forward and backward,
// for committed rows and changes at the ends, in runs and on the same keys.
TEST_F(RowReadingTest, MergedScansDeliverWhatTheTransactionSees) {
  // A delete uses only the key and a new statement neither number, so the short initializers below
  // leave the rest at 0.
  struct Change {
    char op;  // 'i' insert, 'd' delete, 's' a new statement
    std::int32_t key = 0;
    std::int32_t value = 0;
  };
  struct Case {
    const char* name;
    std::vector<std::int32_t> committed;
    std::vector<Change> changes;
  };
  // In the last case the committed rows are 10 to 14 with values 11 to 15. Deleting 11, 13 and 14
  // and adding 9, 13 and 15 leaves (9, 1), (10, 11), (12, 13), (13, 2), (15, 3).
  const std::vector<Case> cases{
      {"own rows only", {}, {{'i', 5, 1}, {'i', 1, 2}, {'i', 3, 3}}},
      {"own rows before and after the committed ones", {10, 20, 30}, {{'i', 5, 1}, {'i', 35, 2}, {'i', 1, 3}}},
      {"a run of own rows between two committed ones", {10, 50}, {{'i', 20, 1}, {'i', 30, 2}, {'i', 40, 3}}},
      {"the first and the last committed row deleted", {10, 20, 30}, {{'d', 10}, {'d', 30}}},
      {"every committed row deleted, one own row", {10, 20, 30}, {{'d', 10}, {'d', 20}, {'d', 30}, {'i', 15, 1}}},
      {"every committed row replaced", {10, 20, 30},
       {{'d', 10}, {'d', 20}, {'d', 30}, {'s'}, {'i', 10, 1}, {'i', 20, 2}, {'i', 30, 3}}},
      {"an own row deleted again", {10, 30}, {{'i', 20, 1}, {'s'}, {'d', 20}, {'i', 25, 2}}},
      {"changes next to each other", {10, 11, 12, 13, 14},
       {{'d', 11}, {'i', 9, 1}, {'d', 13}, {'s'}, {'i', 13, 2}, {'i', 15, 3}, {'d', 14}}},
  };
  define_table(TableSpec(table));
  TableAccess a = open_table(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The map sorts by key as the scans do: the keys are positive, so their numeric order is also
    // the byte order of the big-endian key.
    std::map<std::int32_t, std::int32_t> model;
    begin();
    for (const std::int32_t k : c.committed) {
      ASSERT_EQ(insert(a, {k, k + 1}), 0);
      model[k] = k + 1;
    }
    ASSERT_EQ(end(), 0);
    begin();
    for (const Change& change : c.changes) {
      if (change.op == 's') {
        statement();
      } else if (change.op == 'i') {
        ASSERT_EQ(insert(a, {change.key, change.value}), 0) << change.key;
        model[change.key] = change.value;
      } else {
        ASSERT_EQ(erase(a, change.key), 0) << change.key;
        model.erase(change.key);
      }
    }
    // Moves past the last change of the case; the scans below are to see that one too.
    statement();
    std::vector<Row> expected;
    for (const auto& [k, v] : model) expected.push_back({k, v});
    EXPECT_EQ(scan(a, true), expected);
    EXPECT_EQ(scan(a, false), std::vector<Row>(expected.rbegin(), expected.rend()));
    ASSERT_EQ(end(), 0);
    // Committed: the next case starts from an empty table.
    begin();
    // After the commit the table holds exactly the model's rows, so erasing these keys empties it.
    // A row 10 left behind would collide with the next case's insert of 10.
    for (const auto& [k, v] : model) ASSERT_EQ(erase(a, k), 0);
    ASSERT_EQ(end(), 0);
  }
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowReadingTest, ChangesOfALaterStatementStayHiddenWithoutTheOwnView) {
  define_table(TableSpec(table));
  TableAccess a = open_table(table);
  commit_rows(a);
  begin();
  ASSERT_EQ(insert(a, {15, 1}), 0);
  statement();
  // With 3 the scan gives the four committed rows, although the insert of 15 belongs to an earlier
  // statement; with 2 the same scan gives five.
  s_[exec::usr::transaction_view] = 3;
  EXPECT_EQ(scan(a, true).size(), 4u);
  s_[exec::usr::transaction_view] = 2;
  EXPECT_EQ(scan(a, true).size(), 5u);
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowReadingTest, TableWithoutTransactionControlReadsTheBtreeOnly) {
  define_table(TableSpec(table));
  TableAccess a = open_table(table);
  commit_rows(a);
  begin();
  ASSERT_EQ(insert(a, {15, 1}), 0);
  statement();
  // The merge needs a positive flag. With 0 the uncommitted row 15 must not appear, although its
  // transaction is still open.
  a.tda[exec::tda::transaction_flag] = 0;
  const std::int32_t e = entry(9);
  a.tda[get_function] = 1;
  a.tda[status] = 1;
  set_row(a, {0, 0});
  std::vector<std::int32_t> codes;
  // The code each call leaves is the get function of the next, so the loop doesn't set it again.
  // 13 is a committed row with the cache scan ended; the backward read below leaves 14.
  for (dugnr1_c(a.t(), s_, e); a.tda[status] == 0; dugnr1_c(a.t(), s_, e)) codes.push_back(a.tda[get_function]);
  EXPECT_EQ(codes, (std::vector<std::int32_t>{13, 13, 13, 13}));
  a.tda[get_function] = 2;
  a.tda[status] = 1;
  // Stored as 7F FF FF FF, this key lies above every row here, so the first backward step lands on
  // 40.
  set_row(a, {0x7FFFFFFF, 0});
  dugpr1_c(a.t(), s_, e);
  EXPECT_EQ(row(a.t()).key, 40);
  EXPECT_EQ(a.tda[get_function], 14);
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowReadingTest, GetFunctionsOutsideTheRangeAreRefused) {
  define_table(TableSpec(table));
  TableAccess a = open_table(table);
  const std::int32_t e = entry(9);
  // Each pair is the get function handed in and the word expected after the refusal: 0 stays 0,
  // while the others, -16 included, end as 16.
  for (const auto& [function, kept] : std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {16, 16}, {66, 16}, {-16, 16}}) {
    a.tda[get_function] = function;
    a.tda[status] = 1;
    dugnr1_c(a.t(), s_, e);
    EXPECT_EQ(a.tda[status], exec::rowlayer::code::invalid_get_function) << function;
    EXPECT_EQ(a.tda[get_function], kept) << function;
  }
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowReadingTest, IndexScansMergeIndexEntriesAndFetchTheirRows) {
  IndexSpec by_value;
  by_value.kind = exec::icb::kind_unique_index;
  by_value.tname = value_index;
  // The value (offset 4) leads and the base key (offset 0) follows, so row {2, 100} is indexed as
  // (100, 2) and an index scan runs in value order.
  by_value.items = {{4, 4, 0}, {0, 4, 1}};
  define_table(TableSpec(table).index(by_value));
  TableAccess a = open_table(table);
  begin();
  for (const auto& r : std::vector<Row>{{1, 300}, {2, 100}, {3, 200}}) ASSERT_EQ(insert(a, r), 0);
  ASSERT_EQ(end(), 0);
  begin();
  set_row(a, {3, 200});  // the whole row: its index entry goes too
  // erase() won't do here: it puts 0 in the value, which would name another index entry and leave
  // (200, 3) in place.
  dudel1_c(a.t(), s_, 1);
  ASSERT_EQ(a.tda[status], 0);
  ASSERT_EQ(insert(a, {4, 150}), 0);
  statement();
  std::vector<std::int32_t> x = index_access(a, first_icb(a));
  const std::int32_t e = entry(10);
  // Scans the index from its start or from a key prefix. The position lives in the index area `x`,
  // which must stay untouched between calls, while the base rows arrive in `a`; at the end both
  // report no more rows.
  const auto index_scan = [&](const std::uint8_t* key, std::int32_t n) {
    std::vector<Row> rows;
    // Zeros after the prefix put the start before every entry that has it: for 150 the search
    // begins at (150, 0), ahead of (150, 4).
    std::memset(exec::rowlayer::row_of(x.data()), 0, 8);
    if (n > 0) std::memcpy(exec::rowlayer::row_of(x.data()), key, static_cast<std::size_t>(n));
    x[get_function] = 1;
    x[status] = 1;
    for (;;) {
      dugrx0_c(a.t(), x.data(), s_, e, key, n);
      if (x[status] != 0) break;
      EXPECT_EQ(a.tda[status], 0);
      rows.push_back(row(a.t()));
    }
    EXPECT_EQ(a.tda[status], exec::rowlayer::code::end_of_data);
    return rows;
  };
  // The order is that of the values 100, 150, 300; by key, row 1 would come first.
  EXPECT_EQ(index_scan(nullptr, 0), (std::vector<Row>{{2, 100}, {4, 150}, {1, 300}}));
  std::array<std::uint8_t, 4> prefix{};
  put_key(prefix.data(), 150);
  EXPECT_EQ(index_scan(prefix.data(), 4), (std::vector<Row>{{4, 150}}));
  put_key(prefix.data(), 200);  // the deleted row's value
  EXPECT_TRUE(index_scan(prefix.data(), 4).empty());
  // Rows rebuilt from the index records alone.
  a.tda[exec::tda::base_tname] = 1;
  // Key and value both stand in the index record, so the rebuilt rows equal the fetched ones.
  EXPECT_EQ(index_scan(nullptr, 0), (std::vector<Row>{{2, 100}, {4, 150}, {1, 300}}));
  a.tda[exec::tda::base_tname] = 0;
  // Row 1 changed without its index entry (its delete named another value): the entry
  // (300, 1) no longer matches the row and is passed over.
  statement();
  ASSERT_EQ(erase(a, 1), 0);
  ASSERT_EQ(insert(a, {1, 999}), 0);
  statement();
  // Row 1 comes once, through its new entry (999, 1). The old entry (300, 1) leads to a row whose
  // value is 999, not 300.
  EXPECT_EQ(index_scan(nullptr, 0), (std::vector<Row>{{2, 100}, {4, 150}, {1, 999}}));

  // The unique lookup: an own new entry, a deleted one, one that no longer matches its
  // row, a committed one.
  for (const auto& [value, key] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{150, 4}, {200, 0}, {300, 0}, {999, 1}, {100, 2}}) {
    // Only the value is searched for; the base key behind it is cleared so that nothing of the
    // previous hit stays in the buffer. An expected key of 0 stands for a miss, as no row has that
    // key.
    put_key(exec::rowlayer::row_of(x.data()), value);
    std::memset(exec::rowlayer::row_of(x.data()) + 4, 0, 4);
    dugux1_c(a.t(), x.data(), s_, e);
    if (key == 0) {
      EXPECT_EQ(x[status], exec::rowlayer::code::end_of_data) << value;
    } else {
      EXPECT_EQ(x[status], 0) << value;
      EXPECT_EQ(row(a.t()), (Row{key, value}));
    }
  }
  // The same lookup rebuilt from the index records; a miss gives the index TDA its search
  // key back, also when the next entry has other leading columns.
  a.tda[exec::tda::base_tname] = 1;
  for (const auto& [value, key] : std::vector<std::pair<std::int32_t, std::int32_t>>{{150, 4}, {120, 0}, {200, 0}}) {
    put_key(exec::rowlayer::row_of(x.data()), value);
    std::memset(exec::rowlayer::row_of(x.data()) + 4, 0, 4);
    dugux1_c(a.t(), x.data(), s_, e);
    if (key == 0) {
      EXPECT_EQ(x[status], exec::rowlayer::code::end_of_data) << value;
      // No entry has 120 and the next one is 150, yet the buffer must hold 120 again.
      EXPECT_EQ(get_key(exec::rowlayer::row_of(x.data())), value);
    } else {
      EXPECT_EQ(x[status], 0) << value;
      EXPECT_EQ(row(a.t()), (Row{key, value}));
    }
  }
  a.tda[exec::tda::base_tname] = 0;
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowReadingTest, RefreshMarksCursorsOnRowsTheTransactionChanged) {
  define_table(TableSpec(table));
  TableAccess a = open_table(table);
  commit_rows(a);
  begin();
  ASSERT_EQ(erase(a, 10), 0);
  ASSERT_EQ(erase(a, 20), 0);
  ASSERT_EQ(insert(a, {20, 5}), 0);
  statement();
  struct Case {
    std::int32_t key;
    std::int32_t function;
    std::int32_t status;
    std::int32_t function_after;
  };
  // Row 30 is unchanged and keeps 11. Row 20 has an own version, so 11 (committed row) becomes 3
  // (own cache row); the backward codes are one more and the sign stays, so -12 becomes -4. Row 10
  // is deleted, which changes the status but not the code.
  for (const Case& c : std::vector<Case>{{30, 11, 0, 11}, {20, 11, 0, 3}, {20, -12, 0, -4}, {10, 11, exec::rowlayer::code::record_gone, 11}}) {
    set_row(a, {c.key, 0});
    a.tda[get_function] = c.function;
    // Cleared each time so that every case starts with the same limit.
    a.tda[exec::tda::cursor_order_limit] = 0;
    durefresh1_c(a.t(), s_);
    EXPECT_EQ(a.tda[status], c.status) << c.key;
    EXPECT_EQ(a.tda[get_function], c.function_after) << c.key;
    EXPECT_EQ(row(a.t()).key, c.key) << "the row stays";
  }
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(RowReadingTest, RereadAndStorageOrder) {
  define_table(TableSpec(table));
  TableAccess a = open_table(table);
  commit_rows(a);
  begin();
  ASSERT_EQ(erase(a, 20), 0);
  statement();
  // The value 0 is a placeholder; the 11 expected below can only come from the read.
  set_row(a, {10, 0});
  dugur1(a.t(), s_);
  EXPECT_EQ(a.tda[status], 0);
  EXPECT_EQ(row(a.t()), (Row{10, 11}));
  EXPECT_EQ(a.tda[get_function], 11);
  set_row(a, {20, 0});
  dugur1(a.t(), s_);
  EXPECT_EQ(a.tda[status], exec::rowlayer::code::end_of_data);
  // Storage order reads the committed B-tree from the first data page, which a keyed
  // fetch of the lowest key names.
  set_row(a, {0, 0});
  // The status word carries the fetch mode into the kernel call and its answer out, 0 meaning a
  // record was found.
  a.tda[status] = 1;
  dkfet1(a.t() + exec::tda::kernel_block);
  ASSERT_EQ(a.tda[status], 0);
  // Hands the page found by the fetch to the storage-order read as its starting point.
  a.tda[exec::tda::cache_block] = a.tda[exec::tda::kernel_block];
  a.tda[exec::tda::kernel_block] = 0;
  std::vector<std::int32_t> keys;
  for (dufms1(a.t()); a.tda[status] == 0; dufms1(a.t())) keys.push_back(row(a.t()).key);
  EXPECT_EQ(a.tda[status], exec::rowlayer::code::end_of_data);
  // The row 20 deleted above still counts, because its delete is not committed. Only the number is
  // compared, since this read promises no key order.
  EXPECT_EQ(keys.size(), 4u);
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

}  // namespace
}  // namespace tavik::testing
