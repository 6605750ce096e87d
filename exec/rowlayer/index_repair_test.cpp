#include "exec/rowlayer/index_repair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "kernel/dkbtrs/record_change.h"

namespace tavik::testing {
namespace {

namespace tda = exec::tda;
namespace icb = exec::icb;
namespace code = exec::rowlayer::code;

constexpr std::int32_t repaired_table = 820;  // its index on the value column is 821

class IndexRepairTest : public RowTest {
 protected:
  // The table with the committed rows {1, 10}, {2, 20}, {3, 30}.
  TableAccess open_repair_table() {
    IndexSpec x;
    x.tname = repaired_table + 1;
    x.items = {{4, 4, 0}, {0, 4, 1}};
    define_table(TableSpec(repaired_table).index(x));
    TableAccess a = open_table(repaired_table);
    begin();
    for (const Row r : {Row{1, 10}, Row{2, 20}, Row{3, 30}}) EXPECT_EQ(insert(a, r), 0);
    EXPECT_EQ(end(), 0);
    x_.assign(tda::key_area + 16, 0);
    return a;
  }
  // An entry {value, key} into or out of the index's B-tree, behind the row layer's back.
  static void change_index(std::int32_t index, Row entry, void (*routine)(std::int32_t*)) {
    exec::rowlayer::AccessArea area(index, 0);
    put_key(area.row(), entry.key);
    put_key(area.row() + 4, entry.value);
    ASSERT_EQ(exec::rowlayer::change_at_once(area.data(), 0, routine), 0);
  }
  std::intptr_t thread() const { return exec::rowlayer::current_thread_record(); }
  std::int32_t step(void (*routine)(std::int32_t*, std::int32_t*, std::int32_t*, std::intptr_t), TableAccess& a) {
    routine(x_.data(), a.t(), s_, thread());
    return x_[tda::status];
  }
  std::int32_t count(TableAccess& a, std::int32_t flag) {
    duidc1_c(a.t(), flag);
    return a.tda[tda::status];
  }

  std::vector<std::int32_t> x_;
};

// An index that lost an entry and holds two stale ones (its row gone; its column different)
// is brought back in line: the table phase inserts the missing entry, the index phase deletes
// the stale ones and keeps those that agree, and clears DIRTY at the end.
TEST_F(IndexRepairTest, BothPhasesBringTheIndexBackInLine) {
  TableAccess a = open_repair_table();
  const std::int32_t index = first_icb(a);
  change_index(index, {30, 3}, dkdel1);
  change_index(index, {40, 4}, dkins1);
  change_index(index, {99, 2}, dkins1);
  word(index, icb::dirty) = 1;
  EXPECT_EQ(count(a, 0), 1);

  begin();
  x_[tda::status] = 0;
  step(duiii1_c, a);
  std::vector<Row> missing;
  while (step(duiit1_c, a) == 0) {
    missing.push_back(row(a.t()));
    ASSERT_EQ(step(duiif1_c, a), 0);
  }
  EXPECT_EQ(x_[tda::status], code::end_of_data);
  EXPECT_EQ(missing, (std::vector<Row>{{3, 30}}));
  ASSERT_EQ(end(), 0);

  begin();
  x_[tda::status] = 1;
  step(duiii1_c, a);
  ASSERT_EQ(x_[tda::control_record], index);
  std::vector<Row> stale;
  while (step(duiiv1_c, a) == 0) {
    stale.push_back(row(x_.data()));
    ASSERT_EQ(step(duiic1_c, a), 0);
  }
  EXPECT_EQ(x_[tda::status], code::end_of_data);
  EXPECT_EQ(stale, (std::vector<Row>{{40, 4}, {99, 2}}));
  EXPECT_EQ(word(index, icb::dirty), 0);
  ASSERT_EQ(end(), 0);

  EXPECT_EQ(btree_rows(&word(index, icb::lid)), (std::vector<Row>{{10, 1}, {20, 2}, {30, 3}}));
  EXPECT_EQ(count(a, 0), 0);
  EXPECT_EQ(count(a, 1), 1);
  EXPECT_EQ(close(a), 0);
}

// With every index clean the index phase has nothing to walk; a table outside transaction
// control counts no index.
TEST_F(IndexRepairTest, CleanIndexesAndTablesOutsideTransactionControl) {
  TableAccess a = open_repair_table();
  x_[tda::status] = 1;
  EXPECT_EQ(step(duiii1_c, a), 4);
  EXPECT_EQ(count(a, 0), 0);
  EXPECT_EQ(count(a, 1), 1);
  word(first_icb(a), icb::dirty) = 1;
  a.tda[tda::transaction_flag] = 0;
  EXPECT_EQ(count(a, 0), 0);
  EXPECT_EQ(count(a, 1), 0);
  a.tda[tda::transaction_flag] = 2;
  EXPECT_EQ(close(a), 0);
}

// The steps that change the index need the session's transaction.
TEST_F(IndexRepairTest, ChangingStepsOutsideATransactionAreRefused) {
  TableAccess a = open_repair_table();
  word(first_icb(a), icb::dirty) = 1;
  struct Case {
    const char* name;
    std::int32_t phase;
    void (*find)(std::int32_t*, std::int32_t*, std::int32_t*, std::intptr_t);
    void (*change)(std::int32_t*, std::int32_t*, std::int32_t*, std::intptr_t);
  };
  for (const Case c : {Case{"insert", 0, duiit1_c, duiif1_c}, Case{"delete", 1, duiiv1_c, duiic1_c}}) {
    SCOPED_TRACE(c.name);
    if (c.phase == 0) change_index(first_icb(a), {10, 1}, dkdel1);
    if (c.phase == 1) change_index(first_icb(a), {50, 5}, dkins1);
    x_[tda::status] = c.phase;
    step(duiii1_c, a);
    ASSERT_EQ(step(c.find, a), 0);
    EXPECT_EQ(step(c.change, a), code::transaction_required);
  }
  EXPECT_EQ(close(a), 0);
}

}  // namespace
}  // namespace tavik::testing
