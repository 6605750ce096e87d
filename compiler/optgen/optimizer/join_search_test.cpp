#include "compiler/optgen/optimizer/join_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::testing {
namespace {

struct SearchSeen {
  std::vector<std::int32_t> order;       // SCOs of the chosen plan
  std::vector<std::int32_t> index_ids;   // of the chosen paths
  std::vector<float> accost, facost;
  float cost = 0;
  float given_cost = 0;     // of the order written
  float reversed_cost = 0;  // of the order reversed
  optimizer::SearchCounts counts;
};

std::vector<SearchSeen>& searches() {
  static std::vector<SearchSeen> s;
  return s;
}
std::int32_t& named_index() {
  static std::int32_t n = 0;
  return n;
}

// Solution hook: every table sized alike, then the best plan of the outermost block.
void search_block(CompileContext& c, const optimizer::WorkArea& area) {
  if (area.header.current_level != 0) return;
  static std::array<std::int32_t, optimizer::sco_limit> tables;
  static std::array<optimizer::SolutionEntry, optimizer::sco_limit> entries;
  const std::int32_t n = area.sco_count;
  for (std::int32_t s = 0; s < n; ++s) {
    const std::int32_t node = area.scos[static_cast<std::size_t>(s)].table_reference;
    set_costing_sizes(c, node);
    if (s == 0) set_word(c, node, table_ref::index_hint, named_index());
    tables[static_cast<std::size_t>(s)] = s;
  }
  SearchSeen seen;
  float card = 0;
  qogsol(&c, tables.data(), entries.data(), n, 0, n - 1, &seen.given_cost, &card);
  std::reverse(tables.begin(), tables.begin() + n);
  qogsol(&c, tables.data(), entries.data(), n, 0, n - 1, &seen.reversed_cost, &card);
  std::reverse(tables.begin(), tables.begin() + n);
  optimizer::search_counts() = {};
  std::int32_t n_out = 0;
  qobsol(&c, 0, n, entries.data(), tables.data(), &n_out, &seen.cost, &card);
  seen.counts = optimizer::search_counts();
  for (std::int32_t i = 0; i < n_out; ++i) {
    const optimizer::SolutionEntry& e = entries[static_cast<std::size_t>(i)];
    seen.order.push_back(e.sco);
    seen.index_ids.push_back(optimizer::access_path_record(c, e.record)[optimizer::access_path::index_id]);
    seen.accost.push_back(e.accost);
    seen.facost.push_back(e.facost);
  }
  searches().push_back(seen);
}

class JoinSearchTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    searches().clear();
    named_index() = 0;
    optimizer::solution_observer() = search_block;
    fake::Catalog catalog = fake::fixture();
    fake::Table t = stat_table("T", 500, 1000, {{"A", "1", "1000", 1000}, {"B", "1", "100", 50}, {"C", "", "", -1}});
    t.indexes = {{"T_PK", 1, 500, 0, {{1, 0, 0}}, {1000, 4, 1, 12, 1}, std::nullopt},
                 {"T_B", 2, 601, 0, {{2, 4, 0}}, {200, 4, 1, 4, 1}, std::nullopt}};
    catalog.tables.push_back(t);
    fake::Table u = stat_table("U", 510, 1000, {{"X", "", "", -1}, {"Y", "", "", -1}});
    catalog.tables.push_back(u);
    install(std::move(catalog));
  }

  SearchSeen search(const std::string& sql) {
    searches().clear();
    run(sql);
    EXPECT_EQ(searches().size(), 1U) << sql;
    return searches().empty() ? SearchSeen{} : searches().back();
  }
};

TEST_F(JoinSearchTest, BestPathOfOneTable) {
  struct Case {
    std::string sql;
    std::int32_t named;
    std::int32_t index_id;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM U WHERE X = 1", 0, -1},
      {"SELECT * FROM T WHERE B = 5", 0, 601},
      // A secondary index that neither positions nor tests is no candidate.
      {"SELECT * FROM T WHERE C = 5", 0, 500},
      // An UPDATE of the key column never reads through that index; of another column it may.
      {"UPDATE T SET B = 2 WHERE B = 5", 0, 500},
      {"UPDATE T SET C = 2 WHERE B = 5", 0, 601},
  };
  for (const Case& k : cases) {
    named_index() = k.named;
    const SearchSeen seen = search(k.sql);
    ASSERT_EQ(seen.index_ids.size(), 1U) << k.sql;
    EXPECT_EQ(seen.index_ids[0], k.index_id) << k.sql;
  }
}

TEST_F(JoinSearchTest, ANamedIndexIsTakenAtAFixedCost) {
  named_index() = 601;
  const SearchSeen seen = search("SELECT * FROM T WHERE A = 5");
  ASSERT_EQ(seen.index_ids.size(), 1U);
  EXPECT_EQ(seen.index_ids[0], 601);
  EXPECT_FLOAT_EQ(seen.accost[0], 1.0F);
  EXPECT_FLOAT_EQ(seen.facost[0], 0.001F);
}

TEST_F(JoinSearchTest, OrderSearchKeepsTheCheapestAndTiesKeepTheGivenOrder) {
  // T narrowed to one row by its key is cheaper first.
  const SearchSeen narrowed = search("SELECT * FROM U, T WHERE T.A = 5 AND U.X = T.B");
  EXPECT_GT(narrowed.given_cost, narrowed.reversed_cost);
  EXPECT_EQ(narrowed.order, (std::vector<std::int32_t>{1, 0}));
  EXPECT_FLOAT_EQ(narrowed.cost, narrowed.reversed_cost);

  const SearchSeen alike = search("SELECT * FROM U U1, U U2");
  EXPECT_FLOAT_EQ(alike.given_cost, alike.reversed_cost);
  EXPECT_EQ(alike.order, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(JoinSearchTest, SixTablesAreSearchedExhaustivelySevenByInterchange) {
  struct Case {
    std::int32_t tables;
    std::int32_t orders;
    bool interchange;
  };
  for (const Case& k : {Case{3, 5, false}, Case{6, 719, false}, Case{7, 0, true}}) {
    std::string sql = "SELECT * FROM U U0";
    for (std::int32_t i = 1; i < k.tables; ++i) sql += ", U U" + std::to_string(i);
    const SearchSeen seen = search(sql);
    EXPECT_EQ(seen.counts.orders, k.orders) << k.tables;
    EXPECT_EQ(seen.counts.interchanges > 0, k.interchange) << k.tables;
    // Tables alike: nothing is cheaper than the order written.
    std::vector<std::int32_t> written(static_cast<std::size_t>(k.tables));
    for (std::int32_t i = 0; i < k.tables; ++i) written[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(seen.order, written) << k.tables;
  }
}

}  // namespace
}  // namespace tavik::compiler::testing
