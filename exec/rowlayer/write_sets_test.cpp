// Tests of the check-set evaluation on rows changed through the layer: a deferred
// violation is re-tested at the statement's end against what the statement did since.
#include "exec/rowlayer/write_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"

namespace tavik::testing {
namespace {

namespace rl = tavik::exec::rowlayer;

constexpr std::int32_t tree = 700;     // rows {key, code, parent key}
constexpr std::int32_t tree_fk = 701;  // its foreign key on itself
// The same tree, its foreign key on a UNIQUE constraint of the codes: rows {key, code,
// parent code}.
constexpr std::int32_t coded_tree = 710;
constexpr std::int32_t coded_tree_unique = 711;
constexpr std::int32_t coded_tree_fk = 712;
constexpr std::int32_t deferral_mark = -1;

class CheckSetTest : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (HasFatalFailure()) return;
    IndexSpec fk;
    fk.kind = exec::icb::kind_foreign_key;
    fk.tname = tree_fk;
    fk.fk_tname = tree;
    fk.fk_xname = tree;
    fk.items = {{8, 4, 0}, {0, 4, 1}};
    define_table(TableSpec(tree).record(12).index(fk).referenced({tree_fk, tree, tree}));
    IndexSpec unique;
    unique.kind = exec::icb::kind_unique_constraint;
    unique.tname = coded_tree_unique;
    unique.items = {{4, 4, 0}, {0, 4, 1}};
    fk.tname = coded_tree_fk;
    fk.fk_tname = coded_tree;
    fk.fk_xname = coded_tree_unique;
    define_table(TableSpec(coded_tree)
                     .record(12)
                     .index(unique)
                     .index(fk)
                     .referenced({coded_tree_fk, coded_tree, coded_tree_unique}));
  }
  // Node `key` has the code 10 * key; its parent column holds the parent's key, or in the
  // coded tree the parent's code.
  static void set_node(TableAccess& a, std::int32_t key, std::int32_t parent) {
    set_row(a, {key, 10 * key});
    std::uint8_t* ref = rl::row_of(a.t()) + 8;
    if (parent < 0) {
      std::memset(ref, 0xFF, 4);
    } else {
      put_key(ref, a.tda[exec::tda::handle_second] == coded_tree ? 10 * parent : parent);
    }
  }
  std::int32_t insert_node(TableAccess& a, std::int32_t key, std::int32_t parent) {
    set_node(a, key, parent);
    duins1_c(a.t(), s_, 1);
    return a.tda[exec::tda::status];
  }
  std::int32_t erase_node(TableAccess& a, std::int32_t key, std::int32_t parent) {
    set_node(a, key, parent);
    dudel1_c(a.t(), s_, 1);
    return a.tda[exec::tda::status];
  }
  std::int32_t evaluate(std::int32_t& lid, std::int32_t& table) {
    duccs1_c(s_, 0, &lid, &table, deferral_mark);
    return s_[exec::usr::trv_cond];
  }
};

// A violation of a foreign key (on the primary key, or on a UNIQUE constraint) is deferred
// while the session defers violations and re-tested at the statement's end against what
// the statement did since. A deleted parent
// still fails unless its child went too, or the statement put the parent's key back; a
// child the statement added itself does not excuse the children that were there. A
// missing parent passes once the statement inserted it.
TEST_F(CheckSetTest, DeferredForeignKeyViolationsAreTestedAtTheStatementsEnd) {
  struct Step {
    bool insert;
    std::int32_t key;
    std::int32_t parent;  // -1 none
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::int32_t result;
    std::int32_t lid;  // of the violation; a child's names none
  };
  const std::int32_t bank = kernel::testing::bank;
  const Case cases[] = {
      {"parent deleted", {{false, 1, -1}}, rl::code::child_present, 0},
      {"parent and child deleted", {{false, 1, -1}, {false, 2, 1}}, 0, 0},
      {"a new child, then the parent deleted", {{true, 3, 1}, {false, 1, -1}}, rl::code::child_present, 0},
      {"parent deleted and put back", {{false, 1, -1}, {true, 1, -1}}, 0, 0},
      {"a child of a missing parent", {{true, 3, 9}}, rl::code::parent_missing, bank},
      {"a child, then its parent", {{true, 3, 9}, {true, 9, -1}}, 0, 0},
  };
  for (const std::int32_t t : {tree, coded_tree}) {
    SCOPED_TRACE(t);
    TableAccess a = open_table(t);
    begin();
    ASSERT_EQ(insert_node(a, 1, -1), 0);
    ASSERT_EQ(insert_node(a, 2, 1), 0);
    ASSERT_EQ(end(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      begin();
      s_[exec::usr::set_mark_flag] = deferral_mark;
      for (const Step& step : c.steps) {
        EXPECT_EQ(step.insert ? insert_node(a, step.key, step.parent) : erase_node(a, step.key, step.parent),
                  0);
      }
      std::int32_t lid = -1;
      std::int32_t table = -1;
      EXPECT_EQ(evaluate(lid, table), c.result);
      if (c.result != 0) {
        EXPECT_EQ(table, t);
        EXPECT_EQ(lid, c.lid);
        EXPECT_EQ(s_[exec::usr::current_table_sysid], t);
      }
      s_[exec::usr::set_mark_flag] = 0;
      ASSERT_EQ(end(1), 0);
    }
    EXPECT_EQ(close(a), 0);
  }
}

}  // namespace
}  // namespace tavik::testing
