#include "compiler/optgen/optimizer/path_building.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::testing {
namespace {

struct BuiltPath {
  std::vector<std::int32_t> applied, start, skip, scan;
  std::int32_t unique_row;
  bool operator==(const BuiltPath&) const = default;
};

struct BuildRequest {
  std::int32_t k = 0;
  std::int32_t read_order = 0;
};

BuildRequest& build_request() {
  static BuildRequest r;
  return r;
}
std::vector<BuiltPath>& built_paths() {
  static std::vector<BuiltPath> b;
  return b;
}

// Solution hook: the requested path of the first table with every record of the block
// pending and no table placed before it.
void build_first_table_path(CompileContext& c, const optimizer::WorkArea&) {
  optimizer::WorkArea& w = optimizer::work_area(c);
  qoinse(&c, w.placed.data(), optimizer::sco_set_bytes);
  qoinse(&c, w.pending.data(), optimizer::member_set_bytes);
  const optimizer::LevelRecord& level = w.levels[static_cast<std::size_t>(w.header.current_level)];
  for (std::int32_t r = level.first_record; r < w.filling; ++r) qoamse(&c, w.pending.data(), r);
  static optimizer::SolutionEntry entry;
  if (qogpth(&c, 0, build_request().k, &entry, build_request().read_order) == 0) return;
  built_paths().push_back({members_of(c, entry.applied.data()), members_of(c, entry.start.data()),
                           members_of(c, entry.skip.data()), members_of(c, entry.scan.data()), entry.unique_row});
}

class PathBuildingTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    optimizer::solution_observer() = build_first_table_path;
    fake::Catalog catalog = fake::fixture();
    fake::Table t = stat_table("T", 500, 200, {{"A", "1", "1000", 200}, {"B", "1", "100", 50}, {"C", "", "", -1}});
    t.indexes = {{"T_PK", 1, 500, 0, {{1, 0, 0}}, {200, 4, 1, 12, 1}, std::nullopt},
                 {"T_B", 2, 601, 0, {{2, 4, 0}}, {200, 4, 1, 4, 1}, std::nullopt},
                 {"T_BC", 4, 602, 0, {{2, 4, 0}, {3, 8, 0}}, {200, 8, 2, 8, 1}, std::nullopt}};
    catalog.tables.push_back(t);
    install(std::move(catalog));
  }

  BuiltPath build(const std::string& where, std::int32_t k, std::int32_t read_order = 0) {
    build_request() = {k, read_order};
    built_paths().clear();
    run("SELECT * FROM T WHERE " + where);
    EXPECT_EQ(built_paths().size(), 1U) << where;
    return built_paths().empty() ? BuiltPath{} : built_paths().back();
  }
};

TEST_F(PathBuildingTest, RecordsPositionTestTheEntryOrTestTheRow) {
  struct Case {
    std::string where;
    std::int32_t k;
    std::int32_t read_order;
    BuiltPath built;
  };
  const std::vector<Case> cases = {
      // Full equality on the primary key: one row; the key range alone remains.
      {"A = 5", 0, 0, {{0}, {0}, {}, {}, 1}},
      {"A = 5 AND C = 1", 0, 0, {{0, 1}, {0}, {}, {1}, 1}},
      // A range positions the index but does not give one row.
      {"A > 5", 0, 0, {{0}, {0}, {0}, {}, 0}},
      // An upper bound alone is tested on the entry, it does not start the range.
      {"A < 5", 0, 0, {{0}, {}, {0}, {}, 0}},
      // Read backward, an ascending key column is not positioned.
      {"A = 5", 0, 1, {{0}, {}, {0}, {}, 0}},
      // A column outside the key is tested on the row.
      {"C = 1", 0, 0, {{0}, {}, {}, {0}, 0}},
      // Equality on a secondary index keeps its entry test.
      {"B = 5", 1, 0, {{0}, {0}, {0}, {}, 0}},
      // A unique index needs all its key columns.
      {"B = 5", 2, 0, {{0}, {0}, {0}, {}, 0}},
      {"B = 5 AND C = 2", 2, 0, {{0, 1}, {0, 1}, {}, {}, 1}},
      // A second column without the first is tested on the entry only.
      {"C = 2", 2, 0, {{0}, {}, {0}, {}, 0}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(build(k.where, k.k, k.read_order), k.built) << k.where << " path " << k.k << " order " << k.read_order;
  }
}

TEST_F(PathBuildingTest, NoPathBeyondTheLast) {
  build_request() = {3, 0};
  built_paths().clear();
  run("SELECT * FROM T WHERE A = 5");
  EXPECT_TRUE(built_paths().empty());
}

struct PathCost {
  float accost;
  float facost;
  float selectivity;  // of the first record's group
  float group_cost;
};
std::vector<PathCost>& path_costs() {
  static std::vector<PathCost> p;
  return p;
}

// Solution hook: the table's size and page sizes set, the requested path built and costed.
void cost_first_table_path(CompileContext& c, const optimizer::WorkArea& area) {
  const std::int32_t node = area.scos[0].table_reference;
  set_costing_sizes(c, node);
  build_first_table_path(c, area);
  static optimizer::SolutionEntry entry;
  if (qogpth(&c, 0, build_request().k, &entry, build_request().read_order) == 0) return;
  PathCost cost{};
  qorcst(&c, 0, &entry, &cost.accost, &cost.facost);
  const optimizer::LevelRecord& level = area.levels[static_cast<std::size_t>(area.header.current_level)];
  const optimizer::PredicateGroup& g =
      area.groups[static_cast<std::size_t>(area.records[static_cast<std::size_t>(level.first_record)].group)];
  cost.selectivity = g.key1 == optimizer::group_key_none ? g.lower : optimizer::bound_selectivity(g);
  cost.group_cost = g.cost;
  path_costs().push_back(cost);
}

TEST_F(PathBuildingTest, CostOfAPathFromPagesEntriesAndRowTests) {
  optimizer::solution_observer() = cost_first_table_path;
  // 1000 rows of 100 bytes in pages of 4000 bytes: 30 pages of rows, 7 data pages of 166
  // entries of 20 bytes, depth 2.
  struct Case {
    std::string where;
    std::int32_t k;
    float accost;
    float facost_per_group_cost;
  };
  const std::vector<Case> cases = {
      // Every row read and tested.
      {"C = 1", 0, 37.0F + 50.0F, 1000.0F},
      // One row by the primary key: the depth and one entry; the key range is evaluated once.
      {"A = 5", 0, 2.0F + 0.05F, 1.0F},
      // 2 % of the rows through the secondary index of 2000-byte pages: one page of entries,
      // 1.5 pages per row found, and the key test on the 20 entries and 20 rows.
      {"B = 5", 1, 1.0F + 30.0F + 1.0F, 21.0F},
  };
  for (const Case& k : cases) {
    build_request() = {k.k, 0};
    path_costs().clear();
    run("SELECT * FROM T WHERE " + k.where);
    ASSERT_EQ(path_costs().size(), 1U) << k.where;
    const PathCost& got = path_costs()[0];
    if (k.where == "B = 5") {
      EXPECT_FLOAT_EQ(got.selectivity, 0.02F);
    }
    EXPECT_NEAR(got.accost, k.accost, 1e-3) << k.where;
    EXPECT_NEAR(got.facost, k.facost_per_group_cost * got.group_cost, 1e-3 * got.group_cost * k.facost_per_group_cost)
        << k.where;
  }
}

}  // namespace
}  // namespace tavik::compiler::testing
