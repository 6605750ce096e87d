/*
 * Compiles small SELECT statements against a catalog with chosen column statistics and checks the
 * predicate records captured for the outer query block. The expected numbers follow from the
 * ranges and distinct counts in statistics_catalog, so a change there shifts them. The tests cover
 * the selectivity of single conditions, the keys and bounds of range conditions, equality of two
 * columns, a CAST that keeps its column, and parameter markers.
 */
#include "compiler/optgen/optimizer/predicates.h"

#include <gtest/gtest.h>

#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

namespace ct = tavik::compiler::testing;

// K runs from 10 to 110 with 100 distinct values, so K < v is expected at (v - 10) / 100. FLAT has
// a range of one point and NAME no known count, which lead to the defaults. X and Y overlap by
// half of their ranges.
fake::Catalog statistics_catalog() {
  fake::Catalog k = fake::fixture();
  k.tables.push_back(ct::stat_table("R", 1100, 1000,
                                    {{"K", "10", "110", 100},
                                     {"FLAT", "7", "7", 1},
                                     {"NAME", "", "", -1, dict_type::character}}));
  k.tables.push_back(ct::stat_table("SA", 1101, 1000, {{"X", "0", "100", 100}}));
  k.tables.push_back(ct::stat_table("SB", 1102, 1000, {{"Y", "50", "150", 50}}));
  return k;
}

class SelectivityTest : public ct::SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    install(statistics_catalog());
  }
};

TEST_F(SelectivityTest, OneFactorGetsTheSelectivityOfItsRule) {
  struct Case {
    std::string_view where;
    float selectivity;
  };
  // K < 0 comes out of the range rule as 0, but the captured selectivity is expected at 0.002. K <
  // 100 OR K > 20 gives 0.9 + 0.9 - 0.81 = 0.99.
  const Case cases[] = {
      {"K < 30", 0.2F},           {"K > 30", 0.8F},          {"K < 200", 1.0F},
      {"K < 0", 0.002F},          {"FLAT < 3", 0.51F},       {"FLAT > 3", 0.51F},
      {"50 < K", 0.6F},           {"K > 50", 0.6F},          {"K < 50", 0.4F},
      {"K = 5", 0.01F},           {"K <> 5", 0.99F},
      {"K < 40 OR K > 60", 0.65F}, {"K < 100 OR K > 20", 0.99F},
      {"NAME LIKE '%ab'", 0.01F}, {"NAME NOT LIKE '%ab'", 0.99F},
      {"NAME = 'x'", 0.001F},
      // The solution stub answers a one-row block: EXISTS clamps it to 0.9.
      {"EXISTS (SELECT X FROM SA)", 0.9F},  {"NOT EXISTS (SELECT X FROM SA)", 0.1F},
  };
  for (const Case& k : cases) {
    const std::string sql = "SELECT K FROM R WHERE " + std::string(k.where);
    const std::vector<ct::RecordSeen> records = outer_records(sql);
    ASSERT_FALSE(records.empty()) << sql;
    // The tolerance is relative, so 0.001 is checked as strictly as 0.99.
    EXPECT_NEAR(records.front().selectivity, k.selectivity, 1e-6F * k.selectivity) << sql;
  }
}

TEST_F(SelectivityTest, RangeOnOneColumnIsKeyedOnIt) {
  // col < 30 is an upper bound, col > 30 a lower bound; both key the column.
  const std::vector<ct::RecordSeen> records = outer_records("SELECT K FROM R WHERE K < 30 AND 50 < K");
  // AND splits into two records, and each therefore keeps its own bound.
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].key1, 0);
  EXPECT_EQ(records[0].upper_bound, std::vector<std::int32_t>{0});
  EXPECT_EQ(records[0].lower_bound, std::vector<std::int32_t>{});
  EXPECT_EQ(records[1].key1, 0);
  EXPECT_EQ(records[1].lower_bound, std::vector<std::int32_t>{0});
  EXPECT_EQ(records[1].key2, records[0].key2);
}

TEST_F(SelectivityTest, EqualityOfTwoColumnsReadsBothRanges) {
  const std::vector<ct::RecordSeen> records = outer_records("SELECT X FROM SA, SB WHERE SA.X = SB.Y");
  ASSERT_EQ(records.size(), 1U);
  // Each overlap is 0.5 and the larger distinct count is 100: 0.5 / 100 = 0.005.
  EXPECT_NEAR(records[0].selectivity, 0.005F, 1e-6F * 0.005F);
}

TEST_F(SelectivityTest, CastToCharacterStillRestrictsTheTable) {
  const std::vector<ct::RecordSeen> records = outer_records("SELECT K FROM R WHERE CAST(NAME AS CHAR(10)) = 'x'");
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].compared, std::vector<std::int32_t>{0});
  // Equality counts as a lower bound too, which shows that the column came through the CAST.
  EXPECT_EQ(records[0].lower_bound, std::vector<std::int32_t>{0});
}
// A marker gives no value to place in the column's range: mode 7 types it from the column,
// and each bound gets the default 0.51. An upper and a lower bound on one column are keyed
// on it alike, so that they can be combined.
TEST_F(SelectivityTest, MarkersTakeTheDefaultOfTheirRule) {
  struct Case {
    std::string_view where;
    std::size_t records;
  };
  const Case cases[] = {{"K < ?", 1}, {"? < K", 1}, {"K > ? AND K < ?", 2}};
  for (const Case& k : cases) {
    const std::string sql = "SELECT K FROM R WHERE " + std::string(k.where);
    // The captured solutions are shared between compiles, so those of the previous case have to go
    // first.
    ct::solutions().clear();
    EXPECT_EQ(compile(sql, {.mode = mode_host_rule_only}).codes, std::vector<std::int32_t>{}) << sql;
    std::vector<ct::RecordSeen> records;
    for (const ct::SolutionSeen& solution : ct::solutions())
      if (solution.level == 0) records = solution.records;
    ASSERT_EQ(records.size(), k.records) << sql;
    for (const ct::RecordSeen& r : records) {
      EXPECT_NE(r.key1, optimizer::group_key_none) << sql;
      EXPECT_EQ(r.key1, records.front().key1) << sql;
      EXPECT_EQ(r.key2, records.front().key2) << sql;
      // One bound for each record, on either side: ? < K bounds K from below, K < ? from above.
      EXPECT_EQ(r.lower_bound.size() + r.upper_bound.size(), 1U) << sql;
      EXPECT_NEAR(r.selectivity, 0.51F, 1e-6F * 0.51F) << sql;
    }
  }
}

}  // namespace
}  // namespace tavik::compiler::optimizer
