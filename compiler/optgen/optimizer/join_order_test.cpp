/*
 * Checks the join order permutation, the sorting of predicate-group lists and the conversions
 * between record sets, group sets and counted lists. The tests write SCOs, predicate records and
 * groups straight into the fixture's work area, call the exported functions and compare the lists
 * they leave. The permutation tests need make_scos first, then qoiper, then qonper until it stops
 * answering 1. The group tests call qoingp before make_group adds their first group.
 */
#include "compiler/optgen/optimizer/join_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/primitive_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

using JoinOrderTest = testing::OptimizerPrimitiveTest;

// The table list as digits, e.g. "0123".
std::string order_text(const std::vector<std::int32_t>& tables) {
  // One character per table, so the text is readable for SCO numbers 0 to 9.
  std::string text;
  for (std::int32_t t : tables) text += static_cast<char>('0' + t);
  return text;
}

// Makes SCOs 0..n-1, each a top-level FROM item unless listed as the right side of a join.
void make_scos(WorkArea& w, std::int32_t n, const std::vector<std::int32_t>& joined = {}) {
  // The second word of a ScoEntry is 0 for the right side of a join, which keeps that table in the
  // group of the one before it: four tables with joined = {2} give the groups 0, 12 and 3.
  w.sco_count = n;
  for (std::int32_t s = 0; s < n; ++s) {
    const bool right = std::find(joined.begin(), joined.end(), s) != joined.end();
    w.scos[static_cast<std::size_t>(s)] = ScoEntry{0, right ? 0 : 1};
  }
}

// Every order the permutation produces after the one given, with the changed range of each.
struct Produced {
  std::vector<std::string> orders;
  // ranges[i] describes the step from orders[i] to orders[i + 1], so there is one range fewer than
  // there are orders.
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
};

// Takes the list by value because qonper rewrites it in place. The given order is recorded before
// the loop, since qonper starts with the one after it: three single tables give six orders and
// five ranges.
Produced all_orders(CompileContext& c, std::vector<std::int32_t> tables) {
  qoiper(&c, static_cast<std::int32_t>(tables.size()), tables.data());
  Produced out;
  out.orders.push_back(order_text(tables));
  std::int32_t first = -1;
  std::int32_t count = -1;
  while (qonper(&c, &first, &count, tables.data()) == 1) {
    out.orders.push_back(order_text(tables));
    out.ranges.emplace_back(first, count);
  }
  return out;
}

// The sequence itself matters, not just the set of orders, because the depth-first search breaks
// ties of cost by an order's place in it. With three groups the leading one runs 0, 1, 2, 0, 1, 2.
// The case with a joined table follows the same sequence with 12 as its middle group, so 102
// becomes 1203.
TEST_F(JoinOrderTest, PermutationVisitsTheGroupsInItsFixedSequence) {
  struct Case {
    std::int32_t tables;
    std::vector<std::int32_t> joined;
    std::vector<std::string> orders;
  };
  const std::vector<Case> cases = {
      {1, {}, {"0"}},
      {2, {}, {"01", "10"}},
      {3, {}, {"012", "102", "201", "021", "120", "210"}},
      // Table 2 is joined to table 1: the two move together, in written order.
      {4, {2}, {"0123", "1203", "3012", "0312", "1230", "3120"}},
  };
  for (const Case& k : cases) {
    make_scos(w(), k.tables, k.joined);
    std::vector<std::int32_t> tables(static_cast<std::size_t>(k.tables));
    std::iota(tables.begin(), tables.end(), 0);
    EXPECT_EQ(all_orders(c, tables).orders, k.orders) << k.tables << " tables";
  }
  make_scos(w(), 4);
  const std::vector<std::string> four = all_orders(c, {0, 1, 2, 3}).orders;
  // The first 8 of the 24 orders cover two rounds of the leading table through 0, 1, 2, 3, with
  // the tables behind it rearranged in the second round.
  const std::vector<std::string> leading(four.begin(), four.begin() + 8);
  EXPECT_EQ(leading, (std::vector<std::string>{"0123", "1023", "2013", "3012", "0312", "1302", "2301", "3201"}));
}

TEST_F(JoinOrderTest, PermutationProducesEveryOrderOnceAndReportsTheChangedRange) {
  // Six is the largest number of free tables that qobsol searches exhaustively.
  for (std::int32_t n : {4, 5, 6}) {
    make_scos(w(), n);
    std::vector<std::int32_t> tables(static_cast<std::size_t>(n));
    std::iota(tables.begin(), tables.end(), 0);
    const Produced produced = all_orders(c, tables);
    const std::set<std::string> distinct(produced.orders.begin(), produced.orders.end());
    std::int32_t factorial = 1;
    for (std::int32_t i = 2; i <= n; ++i) factorial *= i;
    // The total alone would accept a repeated order that hides a skipped one, so the distinct
    // orders are counted as well.
    EXPECT_EQ(static_cast<std::int32_t>(produced.orders.size()), factorial) << n << " tables";
    EXPECT_EQ(distinct.size(), produced.orders.size()) << n << " tables";
    for (std::size_t i = 0; i < produced.ranges.size(); ++i) {
      const std::string& was = produced.orders[i];
      const std::string& now = produced.orders[i + 1];
      const auto [first, count] = produced.ranges[i];
      // Positions outside first to first + count - 1 must keep their tables, because
      // search_every_order takes new entries just inside that range.
      for (std::int32_t p = 0; p < n; ++p) {
        const bool inside = p >= first && p < first + count;
        if (!inside) {
          EXPECT_EQ(was[static_cast<std::size_t>(p)], now[static_cast<std::size_t>(p)]) << was << "->" << now;
        }
      }
      // Both ends must differ, which keeps the range as short as possible. A position between them
      // may stay the same: 1023 to 2013 changes positions 0 and 2, so the count is 3 although
      // position 1 still holds 0.
      EXPECT_NE(was[static_cast<std::size_t>(first)], now[static_cast<std::size_t>(first)]);
      EXPECT_NE(was[static_cast<std::size_t>(first + count - 1)], now[static_cast<std::size_t>(first + count - 1)]);
    }
  }
}

TEST_F(JoinOrderTest, RoofRoundsUpOnlyWhatIsNotIntegral) {
  struct Case {
    double x;
    double roof;
  };
  // The value 1e9 + 0.5 is exact in a double but would lose its half in a float.
  for (const Case& k : {Case{0.0, 0.0}, Case{0.25, 1.0}, Case{2.0, 2.0}, Case{2.000001, 3.0}, Case{1e9 + 0.5, 1e9 + 1}}) {
    EXPECT_EQ(qoroof(k.x), k.roof) << k.x;
  }
}

// A group without key of the given selectivity and cost holding the given records.
std::int32_t make_group(CompileContext& c, float selectivity, float cost, std::initializer_list<std::int32_t> records) {
  const std::int32_t g = qoaggp(&c);
  PredicateGroup& group = work_area(c).groups[static_cast<std::size_t>(g)];
  // With upper at 1, lower alone gives the selectivity the tests reckon with.
  group.lower = selectivity;
  group.upper = 1.0F;
  group.cost = cost;
  // Membership is written in both directions, in the group's set and in the record's group number,
  // because the conversions go from records to groups and from groups to records.
  for (std::int32_t r : records) {
    qoamse(&c, group.members.data(), r);
    work_area(c).records[static_cast<std::size_t>(r)].group = g;
  }
  return g;
}

TEST_F(JoinOrderTest, RankSortPutsCheapSelectiveGroupsFirstAndKeepsTies) {
  qoingp(&c);
  // Ranks: 0.1 / 0.5 = 0.2, 0.3 / 0.9 = 0.333, 0.1 / 0.5 = 0.2, 1.0 / 0.99 = 1.01.
  const std::int32_t a = make_group(c, 0.5F, 0.1F, {});
  const std::int32_t b = make_group(c, 0.1F, 0.3F, {});
  const std::int32_t tie = make_group(c, 0.5F, 0.1F, {});
  const std::int32_t d = make_group(c, 0.01F, 1.0F, {});
  struct Case {
    std::vector<std::int32_t> given;
    std::vector<std::int32_t> sorted;
  };
  // The tied groups are given in both orders, a before tie and tie before a, and each order must
  // survive the sort. The empty list is still one word long, its count of 0.
  for (const Case& k : {Case{{d, b, a, tie}, {a, tie, b, d}}, Case{{tie, d, b, a}, {tie, a, b, d}}, Case{{}, {}},
                        Case{{b}, {b}}}) {
    std::vector<std::int32_t> list{static_cast<std::int32_t>(k.given.size())};
    list.insert(list.end(), k.given.begin(), k.given.end());
    qososc(&c, list.data());
    EXPECT_EQ(std::vector<std::int32_t>(list.begin() + 1, list.end()), k.sorted);
  }
}

// A record comparing the first table's columns with the second table's (one table when
// second < 0).
void make_record(CompileContext& c, std::int32_t r, std::int32_t first, std::initializer_list<std::int32_t> first_columns,
                 std::int32_t second = -1, std::initializer_list<std::int32_t> second_columns = {}) {
  PredicateRecord& record = work_area(c).records[static_cast<std::size_t>(r)];
  // The three sets are emptied first because qoamse only adds members. The compared set does not
  // keep which table was passed first.
  qoinse(&c, record.compared.data(), sco_set_bytes);
  qoinse(&c, record.first_columns.data(), sco_set_bytes);
  qoinse(&c, record.second_columns.data(), sco_set_bytes);
  qoamse(&c, record.compared.data(), first);
  if (second >= 0) qoamse(&c, record.compared.data(), second);
  for (std::int32_t column : first_columns) qoamse(&c, record.first_columns.data(), column);
  for (std::int32_t column : second_columns) qoamse(&c, record.second_columns.data(), column);
}

TEST_F(JoinOrderTest, KeyOrderSortsGroupsByMeanKeyPositionThenCost) {
  // One path whose key is (column 5, column 3).
  std::vector<std::int32_t> paths(access_path_words, 0);
  // Column 5 stands at key position 0 and column 3 at position 1.
  paths[access_path::key_count] = 2;
  paths[access_path::column] = 5;
  paths[access_path::column + 1] = 3;
  c.access_paths = paths.data();
  qoingp(&c);
  make_record(c, 0, 1, {3});
  make_record(c, 1, 1, {5});
  make_record(c, 2, 1, {9});     // outside the key: -1
  make_record(c, 3, 1, {5, 3});  // mean 0.5
  make_record(c, 4, 1, {5});
  // Reading table 0's column 7 by mistake would give this record -1 instead of 0 and move its
  // group ahead of cheaper_first.
  make_record(c, 5, 0, {7}, 1, {5});  // table 1 is the second side here
  // The means are 1, 0, -1, 0.5, 0 and 0 in the order of creation. Cost puts cheaper_first (1)
  // before on_first and other_side (2 each), which tie and keep their given order.
  const std::int32_t on_second = make_group(c, 0.5F, 1.0F, {0});
  const std::int32_t on_first = make_group(c, 0.5F, 2.0F, {1});
  const std::int32_t outside = make_group(c, 0.5F, 1.0F, {2});
  const std::int32_t on_both = make_group(c, 0.5F, 1.0F, {3});
  const std::int32_t cheaper_first = make_group(c, 0.5F, 1.0F, {4});
  const std::int32_t other_side = make_group(c, 0.5F, 2.0F, {5});
  struct Case {
    std::vector<std::int32_t> given;
    std::vector<std::int32_t> sorted;
  };
  const std::vector<Case> cases = {
      {{on_second, on_first, outside, on_both, cheaper_first, other_side},
       {outside, cheaper_first, on_first, other_side, on_both, on_second}},
      // Equal position and cost keep the given order.
      {{other_side, on_first}, {other_side, on_first}},
      {{}, {}},
  };
  for (const Case& k : cases) {
    std::vector<std::int32_t> list{static_cast<std::int32_t>(k.given.size())};
    list.insert(list.end(), k.given.begin(), k.given.end());
    qososk(&c, list.data(), 0, 1);
    EXPECT_EQ(std::vector<std::int32_t>(list.begin() + 1, list.end()), k.sorted);
    // qosost gets its own unsorted copy and must arrive at the same list as qososk, count word
    // included.
    std::vector<std::int32_t> start{static_cast<std::int32_t>(k.given.size())};
    start.insert(start.end(), k.given.begin(), k.given.end());
    qosost(&c, start.data(), 0, 1);
    EXPECT_EQ(start, list);
  }
  // The context holds a bare pointer into the local vector, so it is cleared before the vector
  // goes away.
  c.access_paths = nullptr;
}

TEST_F(JoinOrderTest, RecordSetsMapToGroupsListsAndSelectivity) {
  qoingp(&c);
  // Record 5 of the second group lies between the first group's 3 and 7, so a list in group order
  // differs from one in record order.
  const std::int32_t g1 = make_group(c, 0.5F, 0.1F, {3, 7});
  const std::int32_t g2 = make_group(c, 0.2F, 0.1F, {5});
  MemberSet records;
  qoinse(&c, records.data(), member_set_bytes);
  for (std::int32_t r : {3, 5, 7}) qoamse(&c, records.data(), r);

  GroupSet groups;
  qofsgs(&c, records.data(), groups.data());
  // One word more than the count and its two groups; it must still be 0 afterwards, which shows
  // that nothing is written past the list. The lists below have such a word too.
  std::vector<std::int32_t> group_list(4);
  qogsgl(&c, groups.data(), group_list.data());
  EXPECT_EQ(group_list, (std::vector<std::int32_t>{2, g1, g2, 0}));

  std::vector<std::int32_t> reversed{2, g2, g1};
  std::vector<std::int32_t> record_list(5);
  // The groups' order decides: g2's record 5 comes first, then g1's 3 and 7, after the count of 3.
  qoglfl(&c, reversed.data(), record_list.data());
  EXPECT_EQ(record_list, (std::vector<std::int32_t>{3, 5, 3, 7, 0}));

  std::vector<std::int32_t> members(5);
  qostol(&c, records.data(), members.data());
  EXPECT_EQ(members, (std::vector<std::int32_t>{3, 3, 5, 7, 0}));

  // Each group counts once, however many of its records are in the set: 0.5 * 0.2 = 0.1, where
  // counting by record would give 0.5 * 0.5 * 0.2 = 0.05.
  EXPECT_FLOAT_EQ(qogsfp(&c, records.data()), 0.1F);
  MemberSet none;
  qoinse(&c, none.data(), member_set_bytes);
  // No predicates give the neutral factor 1, so the row estimate that qobpth's entry feeds is left
  // unreduced.
  EXPECT_FLOAT_EQ(qogsfp(&c, none.data()), 1.0F);
}

}  // namespace
}  // namespace tavik::compiler::optimizer
