/*
 * Checks that the interpreter's table of row routines leads to the row layer once it is installed,
 * first by comparing pointers and then by running changes and sorts through the slots. The table
 * is shared by the whole process, so each test that installs the layer has it removed again. The
 * later tests use a fixture for this and read the results back through the row layer's own
 * routines or from the B-tree.
 */
#include "exec/rowlayer/install.h"

#include <gtest/gtest.h>

#include <vector>

#include "exec/da2/row_access_layer.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/bulk_loads.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/row_update.h"
#include "exec/rowlayer/write_sets.h"

namespace tavik::testing {
namespace {

using exec::row_access_layer;
namespace tda = exec::tda;

// The interpreter reaches the layer's own routines once installed, and the absent ones again
// after removal.
TEST(InstallRowLayer, TheInterpreterCallsTheLayerOnceInstalled) {
  exec::rowlayer::install_row_layer();
  EXPECT_EQ(row_access_layer().dustc1_c, &exec::rowlayer::register_again);
  EXPECT_EQ(row_access_layer().dugnr1_c, &dugnr1_c);
  EXPECT_EQ(row_access_layer().duwrr1_c, &duwrr1_c);
  EXPECT_EQ(row_access_layer().dupfu1, &dupfu1);
  EXPECT_EQ(row_access_layer().duupd1_c, &duupd1_c);
  EXPECT_EQ(row_access_layer().duloa1, &duloa1);
  EXPECT_EQ(row_access_layer().dusrt1, &dusrt1);
  exec::remove_row_access_layer();
  // The slot is not empty after removal: its routine still takes the call and reports in the
  // status word, which is why a null session and thread 0 are enough here.
  EXPECT_NE(row_access_layer().dugnr1_c, &dugnr1_c);
  std::vector<std::int32_t> t(tda::key_area, 0);
  row_access_layer().dugnr1_c(t.data(), nullptr, 0);
  EXPECT_EQ(t[tda::status], -19901);  // "not implemented"
}

class InstalledRowLayer : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    exec::rowlayer::install_row_layer();
  }
  void TearDown() override {
    // Removal comes first, undoing SetUp in reverse order; a layer left installed would carry over
    // into later tests.
    exec::remove_row_access_layer();
    RowTest::TearDown();
  }
};

// The changes the interpreter calls without the TDA's number reach the layer's routines.
TEST_F(InstalledRowLayer, ChangesThroughTheInterpretersTable) {
  define_table(TableSpec(800));
  TableAccess a = open_table(800);
  const exec::RowAccessLayer& du = row_access_layer();
  const std::intptr_t thread = exec::rowlayer::current_thread_record();
  begin();
  std::int32_t count = 0;
  // Deleting all rows of an empty table answers end_of_data rather than 0.
  du.dudla1_c(a.t(), s_, &count, thread, entry(3));
  EXPECT_EQ(a.tda[tda::status], exec::rowlayer::code::end_of_data);
  for (const std::int32_t key : {1, 2}) {
    set_row(a, {key, 10});
    du.duins1_c(a.t(), s_, thread);
    EXPECT_EQ(a.tda[tda::status], 0);
  }
  statement();
  set_row(a, {1, 10});
  du.dudel1_c(a.t(), s_, thread);
  EXPECT_EQ(a.tda[tda::status], 0);
  statement();
  EXPECT_EQ(scan(a, true), (std::vector<Row>{{2, 10}}));
  // Of keys 1 and 2 only {2, 10} is left, so the count must be 1.
  du.dudla1_c(a.t(), s_, &count, thread, entry(3));
  EXPECT_EQ(a.tda[tda::status], 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// LOA, SRT and MRG of a work table through the interpreter's table.
TEST_F(InstalledRowLayer, LoadSortAndMergeThroughTheInterpretersTable) {
  define_table(TableSpec(810));
  TableAccess a = open_table(810);
  a.tda[tda::transaction_flag] = 0;
  const exec::RowAccessLayer& du = row_access_layer();
  // Loaded in descending order, so that the ascending result below must come from the sort.
  for (const std::int32_t key : {3, 1}) {
    set_row(a, {key, key});
    du.duloa1(a.t(), s_);
    ASSERT_EQ(a.tda[tda::status], 0);
  }
  du.dusrt1(a.t());
  ASSERT_EQ(a.tda[tda::status], 0);
  EXPECT_EQ(btree_rows(a.t() + tda::lid), (std::vector<Row>{{1, 1}, {3, 3}}));
  set_row(a, {2, 2});
  du.duloa1(a.t(), s_);
  // Key 2 belongs between the sorted 1 and 3. The merge leaves merge_pending in the get function,
  // and the dufms1 calls below then deliver the rows one by one in key order until the status is
  // nonzero.
  du.dumrg1(a.t(), s_);
  ASSERT_EQ(a.tda[tda::status], 0);
  EXPECT_EQ(a.tda[tda::get_function], tda::merge_pending);
  std::vector<Row> merged;
  for (dufms1(a.t()); a.tda[tda::status] == 0; dufms1(a.t())) merged.push_back(row(a.t()));
  EXPECT_EQ(merged, (std::vector<Row>{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(close(a), 0);
}

}  // namespace
}  // namespace tavik::testing
