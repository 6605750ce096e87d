/*
 * Checks node building and the copying of labels and source positions between attribute chains.
 * Each test makes nodes in the fixture's pool and reads the raw record words back, so the tests
 * also pin the record layout.
 */
#include "psm/sptra3.h"

#include <gtest/gtest.h>

#include "psm/psm_test_support.h"
#include "psm/spatt3.h"

namespace tavik::psm {
namespace {

class Nodes : public testing::CompilePoolTest {
 protected:
  // Status starts at -1 so that a call which never sets it fails the check.
  std::int32_t make(std::int32_t kind, std::int32_t attribute_kind, std::int32_t value, std::int32_t source = 12) {
    std::int32_t status = -1;
    std::int32_t n = 0;
    spasn2_c(&status, &pool_, ccb_, source, &n, kind, 0, 0, attribute_kind, value);
    EXPECT_EQ(status, 0);
    return n;
  }
};

TEST_F(Nodes, AreMadeWithANewAttributeAnExistingChainOrNone) {
  set(ccb_, ccb::source_line, 7);
  std::int32_t status = -1;
  std::int32_t n = 0;
  spasn2_c(&status, &pool_, ccb_, 30, &n, 28, 101, 102, 7, 4);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(get(n, node::kind), 28);
  EXPECT_EQ(get(n, node::first), 101);
  EXPECT_EQ(get(n, node::second), 102);
  EXPECT_EQ(get(n, node::source), 30);
  EXPECT_EQ(get(n, node::line), 7);
  const std::int32_t label = get(n, node::attributes);
  EXPECT_EQ(get(label, attribute::kind), 7);
  EXPECT_EQ(get(label, attribute::value), 4);
  EXPECT_EQ(get(label, attribute::source), 30);

  // The chain is a bare record, because with kind 0 only its id has to reach the node.
  const std::int32_t chain = new_record(&pool_, 4 * attribute_words(3));
  EXPECT_EQ(get(make(1, 0, chain), node::attributes), chain) << "kind 0: the value is the node's chain";
  EXPECT_EQ(get(make(1, 0, 0), node::attributes), 0);
}

TEST_F(Nodes, LabelsAndPositionsPassOnlyWhereTheAttributesExist) {
  const std::int32_t labelled = make(134, 7, 3, 40);
  // Kind 0 with value 0 leaves the chain empty, the case in which neither function may write
  // anything.
  const std::int32_t bare = make(134, 0, 0);
  spppv3_c(&pool_, labelled, 9);
  spppv3_c(&pool_, bare, 9);
  EXPECT_EQ(get(get(labelled, node::attributes), attribute::value), 9);
  EXPECT_EQ(get(bare, node::attributes), 0);

  const std::int32_t other = make(1, 5, 1, 55);
  // Each call lacks attributes on one side, first the target and then the origin, so position 55
  // must survive until both sides have one.
  spcof3_c(&pool_, labelled, bare);
  spcof3_c(&pool_, bare, other);
  EXPECT_EQ(get(get(other, node::attributes), attribute::source), 55) << "either node without attributes: nothing";
  spcof3_c(&pool_, labelled, other);
  EXPECT_EQ(get(get(other, node::attributes), attribute::source), 40);
  EXPECT_EQ(get(get(labelled, node::attributes), attribute::source), 40);
}

}  // namespace
}  // namespace tavik::psm
