/*
 * Checks the predicate groups and the operand stack through their exported routines, on a work
 * area that the fixture resets before each test. Tests build groups with known bounds, collect
 * their numbers in a set and compare what the merging routines return with hand-computed
 * selectivities. One test holds the merge kept by the caller against the merge made in the work
 * area, bit for bit. The last tests drive groups, stack and query levels to their limits and check
 * the code with which the refused call leaves.
 */
#include "compiler/optgen/optimizer/operands.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <tuple>
#include <vector>

#include "compiler/optgen/optimizer/attributes.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/primitive_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

using testing::clear_reported;
using testing::reported;

class GroupTest : public testing::OptimizerPrimitiveTest {
 protected:
  // The base set-up comes first because it provides the context that qoingp then works on. With
  // every group free, qoaggp numbers the groups of each test from 0.
  void SetUp() override {
    OptimizerPrimitiveTest::SetUp();
    qoingp(&c);
    w().operand_depth = 0;
  }

  // A group keyed on (sco, column), or without key for sco -1, with its bounds.
  std::int32_t group(std::int32_t sco, std::int32_t column, float lower, float upper, float cost = 0.0F) {
    const std::int32_t g = qoaggp(&c);
    PredicateGroup& r = w().groups[static_cast<std::size_t>(g)];
    r.key1 = sco;
    r.key2 = column;
    r.lower = lower;
    r.upper = upper;
    r.cost = cost;
    // Each group starts as a member of its own members set, so a merged copy can later show which
    // inputs went into it.
    qoamse(&c, r.members.data(), g);
    return g;
  }

  GroupSet set_of(std::initializer_list<std::int32_t> groups) {
    GroupSet s;
    qoinse(&c, s.data(), group_set_bytes);
    for (std::int32_t g : groups) qoamse(&c, s.data(), g);
    return s;
  }

  // Counts the groups whose key1 lies above the free mark among the numbers below groups_reached.
  // Copies that qossgp forgot to free would raise the count.
  std::int32_t groups_in_use() {
    std::int32_t n = 0;
    for (std::int32_t g = 0; g < w().groups_reached; ++g) {
      n += w().groups[static_cast<std::size_t>(g)].key1 > group_key_free ? 1 : 0;
    }
    return n;
  }
};

TEST_F(GroupTest, CombinedSelectivityMergesRangesOnOneColumn) {
  struct Case {
    const char* what;
    float a_lower, a_upper, b_lower, b_upper;
    std::int32_t b_column;
    float expected;
  };
  // Expected values follow from lower + upper - 1 after merging: 0.6 + 0.7 - 1 = 0.3; 0.2 + 0.3 -
  // 1 is negative and becomes 0.002; two lower bounds 0.6 and 0.4 keep the smaller fraction, 0.4.
  // Different columns stay separate groups, so 0.5 * 0.5 = 0.25.
  const Case cases[] = {
      {"col > 10 and col < 20", 0.6F, 1.0F, 1.0F, 0.7F, 4, 0.3F},
      {"an empty range", 0.2F, 1.0F, 1.0F, 0.3F, 4, 0.002F},
      {"the tighter lower bound holds", 0.6F, 1.0F, 0.4F, 1.0F, 4, 0.4F},
      {"two columns multiply", 0.5F, 1.0F, 1.0F, 0.5F, 5, 0.25F},
  };
  for (const Case& k : cases) {
    qoingp(&c);
    const std::int32_t a = group(0, 4, k.a_lower, k.a_upper);
    const std::int32_t b = group(0, k.b_column, k.b_lower, k.b_upper);
    const GroupSet s = set_of({a, b});
    // The tolerance scales with the expected value, so the 0.002 case is held to about 2e-9.
    EXPECT_NEAR(qossgp(&c, s.data()), k.expected, 1e-6F * k.expected) << k.what;
    EXPECT_EQ(groups_in_use(), 2) << k.what << ": the copies are freed, the inputs kept";
  }
}

// Four groups become three: the two without key stay apart although their keys are equal, and the
// two on (2, 7) merge with their costs added, 0.5 + 0.25 = 0.75.
TEST_F(GroupTest, CopyKeepsUnkeyedGroupsApartAndMergesKeyedOnes) {
  const std::int32_t plain1 = group(-1, -1, 0.3F, 1.0F, 1.0F);
  const std::int32_t plain2 = group(-1, -1, 0.5F, 1.0F, 2.0F);
  const std::int32_t low = group(2, 7, 0.6F, 1.0F, 0.5F);
  const std::int32_t high = group(2, 7, 1.0F, 0.7F, 0.25F);
  const GroupSet s = set_of({plain1, plain2, low, high});
  GroupSet result;
  qorsgp(&c, s.data(), result.data());
  EXPECT_EQ(result[0], group_set_bytes);
  ASSERT_EQ(qonmse(&c, result.data()), 3);
  std::int32_t keyed = -1;
  for_each_member(c, result.data(), [&](std::int32_t g) {
    if (w().groups[static_cast<std::size_t>(g)].key1 == 2) keyed = g;
  });
  // The inputs hold the numbers 0 to 3 and stay in use, so a copy must be numbered above high. The
  // check also fails when no keyed copy was found, as keyed is then still -1.
  ASSERT_GT(keyed, high) << "a fresh group";
  const PredicateGroup& merged = w().groups[static_cast<std::size_t>(keyed)];
  EXPECT_FLOAT_EQ(merged.lower, 0.6F);
  EXPECT_FLOAT_EQ(merged.upper, 0.7F);
  EXPECT_FLOAT_EQ(merged.cost, 0.75F);
  EXPECT_EQ(qomise(&c, merged.members.data(), low), 1);
  EXPECT_EQ(qomise(&c, merged.members.data(), high), 1);
  EXPECT_FLOAT_EQ(w().groups[static_cast<std::size_t>(low)].upper, 1.0F) << "inputs are left as they are";
}

TEST_F(GroupTest, HeldMergeGivesTheWorkAreaMergeInItsOrder) {
  // Plain groups, ranges on two columns and groups past the held capacity (then the work
  // area's merge is taken): the copies, their order and the product agree bit for bit.
  const auto float_bits = [](const PredicateGroup& g) {
    return std::array{std::bit_cast<std::uint32_t>(g.lower), std::bit_cast<std::uint32_t>(g.upper),
                      std::bit_cast<std::uint32_t>(g.cost)};
  };
  // The first round merges 6 groups, which fit the capacity of 32; the second has 38, so
  // merge_groups must return false.
  for (const std::int32_t extra : {0, MergedGroups::capacity}) {
    qoingp(&c);
    std::vector<std::int32_t> members = {group(-1, -1, 0.3F, 1.0F, 1.0F), group(1, 4, 0.6F, 1.0F, 0.5F),
                                         group(-1, -1, 0.7F, 1.0F, 2.0F), group(1, 4, 1.0F, 0.7F, 0.25F),
                                         group(1, 5, 0.9F, 1.0F, 0.125F), group(1, 5, 1.0F, 0.2F, 1.5F)};
    for (std::int32_t i = 0; i < extra; ++i) members.push_back(group(-1, -1, 0.99F - 0.01F * i, 1.0F, 0.5F));
    GroupSet s;
    qoinse(&c, s.data(), group_set_bytes);
    for (const std::int32_t g : members) qoamse(&c, s.data(), g);
    const std::int32_t reached = w().groups_reached;

    MergedGroups held;
    const bool fits = merge_groups(c, s.data(), held);
    EXPECT_EQ(fits, extra == 0);
    EXPECT_EQ(w().groups_reached, reached) << "the held merge takes no group of the work area";
    const float product = qossgp(&c, s.data());

    GroupSet result;
    qorsgp(&c, s.data(), result.data());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(product),
              std::bit_cast<std::uint32_t>(merged_selectivity(c, result.data())));
    if (fits) {
      std::int32_t k = 0;
      for_each_member(c, result.data(), [&](std::int32_t g) {
        ASSERT_LT(k, held.count);
        const PredicateGroup& a = w().groups[static_cast<std::size_t>(g)];
        // The members of result are paired by position with the held copies, so a different order
        // fails even when the contents agree. The increment happens here, so the messages show the
        // position counted from 1.
        const PredicateGroup& b = held.groups[static_cast<std::size_t>(k++)];
        EXPECT_EQ(std::tie(a.key1, a.key2, a.members), std::tie(b.key1, b.key2, b.members)) << k;
        EXPECT_EQ(float_bits(a), float_bits(b)) << k;
      });
      EXPECT_EQ(k, held.count);
      // Six inputs leave four copies: two without key, one for column 4 and one for column 5.
      EXPECT_EQ(k, 4);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(product),
                std::bit_cast<std::uint32_t>(merged_selectivity(held)));
    }
    qodsgp(&c, result.data());
  }
}

TEST_F(GroupTest, GroupsRunOutAndFreeGroupsAreRefused) {
  for (std::int32_t i = 0; i < group_limit; ++i) ASSERT_EQ(qoaggp(&c), i);
  EXPECT_EQ(exit_code([&] { qoaggp(&c); }), err::too_many_groups);
  EXPECT_EQ(reported().back().severity, severity_fatal);

  // With every other group taken, 17 is the one free number, so the next qoaggp must return it.
  qodggp(&c, 17);
  EXPECT_EQ(qoaggp(&c), 17) << "the lowest free group is taken";
  qodggp(&c, 17);
  clear_reported();
  EXPECT_EQ(exit_code([&] { qodggp(&c, 17); }), err::group_free);
  EXPECT_EQ(exit_code([&] { qosggp(&c, 17); }), err::group_free);
  // Putting a free group's number in a set is accepted; the refusal comes when qorsgp reads the
  // group.
  const GroupSet s = set_of({17});
  GroupSet result;
  EXPECT_EQ(exit_code([&] { qorsgp(&c, s.data(), result.data()); }), err::group_free);
}

TEST_F(GroupTest, OperandStackHoldsOneHundredTwentyEightEntries) {
  OperandEntry e{};
  for (std::int32_t i = 0; i < operand_limit; ++i) {
    e.kind = i;
    qospsh(&c, &e);
  }
  EXPECT_EQ(exit_code([&] { qospsh(&c, &e); }), err::operand_stack_full);
  OperandEntry top{};
  qospop(&c, &top);
  // Kinds were numbered from 0, so the last entry accepted carries operand_limit - 1.
  EXPECT_EQ(top.kind, operand_limit - 1);
  // Setting the depth by hand empties the stack without popping the remaining entries.
  w().operand_depth = 0;
  clear_reported();
  EXPECT_EQ(exit_code([&] { qospop(&c, &top); }), err::operand_stack_empty);
}

TEST_F(GroupTest, QueryLevelsStopAtThirtyTwo) {
  // A subquery reached through an expanded view can nest deeper than the parser lets a
  // statement do; the level and quantifier records must not be overrun.
  w().header.current_level = level_limit - 3;
  // Starting at level_limit - 3, two entries reach level_limit - 1, the last valid level. The
  // third must fail and leave the level unchanged.
  enter_subquery_level(c);
  EXPECT_EQ(w().header.current_level, level_limit - 2);
  enter_subquery_level(c);
  EXPECT_EQ(w().header.current_level, level_limit - 1);
  EXPECT_EQ(exit_code([&] { enter_subquery_level(c); }), err::query_stack);
  EXPECT_EQ(w().header.current_level, level_limit - 1);
}

}  // namespace
}  // namespace tavik::compiler::optimizer
