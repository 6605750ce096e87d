/*
 * Compiles short SELECTs over a fake table T with chosen indexes and checks the access path
 * records built for them. The records belong to the compile, so a hook called during the solution
 * copies what the tests need into static storage, and the expectations are checked after the
 * compile has ended. A test therefore installs its table and its hook first, compiles next and
 * reads the copies last. The list of copies outlives each compile, so it has to be emptied before
 * a run whose entries are counted.
 */
#include "compiler/optgen/optimizer/access_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::testing {
namespace {

namespace ap = optimizer::access_path;

// The member order is part of the contract: capture_paths and the expected tables fill this by
// position.
struct PathSeen {
  std::int32_t kind;
  std::int32_t index_id;
  std::int32_t key_count;
  std::int32_t entry_count;
  std::int32_t w60;
  std::int32_t index_only;
  std::int32_t position;
  std::vector<std::int32_t> key_set;
  bool operator==(const PathSeen&) const = default;
};

// Both outer vectors are indexed by SCO, and numbers holds the record number behind each path in
// per_sco.
struct AccessSeen {
  std::int32_t limit = 0;
  std::vector<std::vector<PathSeen>> per_sco;
  std::vector<std::vector<std::int32_t>> numbers;
};

// One entry per solution call: the access path limit of the attempt and, per SCO, its paths.
std::vector<AccessSeen>& access_seen() {
  static std::vector<AccessSeen> seen;
  return seen;
}

// Solution hook: the paths of every SCO of the statement. Nothing with a destructor lives
// in this frame while qogidx may restart the compile.
void capture_paths(CompileContext& c, const optimizer::WorkArea& w) {
  // Pushed before the first qogidx, so an attempt that a restart cuts short still leaves its entry
  // with the limit it had.
  access_seen().push_back({c.access_path_limit, {}, {}});
  for (std::int32_t sco = 0; sco < w.sco_count; ++sco) {
    access_seen().back().per_sco.emplace_back();
    access_seen().back().numbers.emplace_back();
    for (std::int32_t k = 0;; ++k) {
      const std::int32_t r = qogidx(&c, sco, k);
      if (r < 0) break;
      const std::int32_t* words = optimizer::access_path_record(c, r);
      access_seen().back().numbers.back().push_back(r);
      access_seen().back().per_sco.back().push_back(
          {words[ap::kind], words[ap::index_id], words[ap::key_count], words[ap::entry_count], words[ap::w60],
           words[ap::index_only], qogixp(&c, r), members_of(c, optimizer::access_path_key_set(c, r))});
    }
  }
}

class AccessPathTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    access_seen().clear();
    optimizer::solution_observer() = capture_paths;
  }

  // T (id 500, 200 rows, columns A, B, C) with the indexes given.
  void install_table(std::vector<fake::Index> indexes) {
    fake::Catalog catalog = fake::fixture();
    fake::Table t = stat_table("T", 500, 200, {{"A", "", "", -1}, {"B", "", "", -1}, {"C", "", "", -1}});
    t.indexes = std::move(indexes);
    catalog.tables.push_back(t);
    install(std::move(catalog));
  }
};

TEST_F(AccessPathTest, PathsOfATableInTheirOrder) {
  const fake::Index primary{"T_PK", 1, 500, 0, {{1, 0, 1}}, {200, 4, 1, 12, 1}, std::nullopt};
  const fake::Index on_b{"T_B", 2, 601, 0, {{2, 4, 1}, {3, 8, -1}}, {150, 8, 2, 8, 3}, std::nullopt};
  const fake::Index unknown_count{"T_C", 4, 602, 0, {{3, 8, 1}}, {-1, 4, 1, 4, 2}, std::nullopt};
  struct Case {
    std::string name;
    std::vector<fake::Index> indexes;
    std::vector<PathSeen> paths;
  };
  // The internal path has an empty key set because only dictionary entries add their columns to
  // it. For T_B the w60 value is 3 - 0, the index's last statistic less the table's primary key
  // count. Its index_only is 0 because SELECT * also needs A.
  const std::vector<Case> cases = {
      {"no index: the internal primary path alone", {}, {{6, -1, 1, 200, 0, 0, 0, {}}}},
      {"primary key first: no internal path",
       {primary, on_b},
       {{1, 500, 1, 200, 0, 0, 0, {1}}, {2, 601, 2, 150, 3, 0, 1, {2, 3}}}},
      {"secondary only: the internal path comes first, an unknown count is the table's",
       {unknown_count},
       {{6, -1, 1, 200, 0, 0, 0, {}}, {4, 602, 1, 200, 2, 0, 1, {3}}}},
  };
  for (const Case& k : cases) {
    install_table(k.indexes);
    access_seen().clear();
    run("SELECT * FROM T");
    ASSERT_EQ(access_seen().size(), 1U) << k.name;
    ASSERT_EQ(access_seen()[0].per_sco.size(), 1U) << k.name;
    EXPECT_EQ(access_seen()[0].per_sco[0], k.paths) << k.name;
  }
}

TEST_F(AccessPathTest, ReferencesOfOneTableShareItsRecords) {
  install_table({{"T_B", 2, 601, 0, {{2, 4, 1}}, {150, 4, 1, 4, 1}, std::nullopt}});
  run("SELECT * FROM T X, T Y");
  ASSERT_EQ(access_seen().size(), 1U);
  ASSERT_EQ(access_seen()[0].numbers.size(), 2U);
  // Record 0 is the internal primary path and record 1 is T_B; the second reference finds them by
  // table id and appends nothing.
  EXPECT_EQ(access_seen()[0].numbers[0], (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(access_seen()[0].numbers[1], access_seen()[0].numbers[0]);
}

TEST_F(AccessPathTest, IndexOnlyWhenTheStatementReadsOnlyKeyColumns) {
  // The third word of a key column is its collation (0: the columns' own, for integers).
  install_table({{"T_AB", 2, 601, 0, {{1, 0, 0}, {2, 4, 0}}, {150, 8, 2, 8, 2}, std::nullopt}});
  struct Case {
    const char* sql;
    std::int32_t index_only;
  };
  for (const Case& k : {Case{"SELECT A FROM T WHERE B = 1", 1}, Case{"SELECT A, C FROM T", 0}}) {
    access_seen().clear();
    run(k.sql);
    ASSERT_EQ(access_seen().size(), 1U) << k.sql;
    ASSERT_EQ(access_seen()[0].per_sco[0].size(), 2U) << k.sql;
    // Path 0 is the internal primary path, so the index is path 1. A and B are both among its keys
    // with collation 0, which gives 1; C is not, which gives 0.
    EXPECT_EQ(access_seen()[0].per_sco[0][1].index_only, k.index_only) << k.sql;
  }
}

TEST_F(AccessPathTest, AFullArrayRestartsTheCompileWithTwiceTheLimit) {
  std::vector<fake::Index> many;
  for (std::int32_t i = 0; i < 51; ++i) {
    many.push_back({"T_I" + std::to_string(i), 2, 700 + i, 0, {{1 + i % 3, 0, 1}}, {150, 4, 1, 4, 1}, std::nullopt});
  }
  install_table(many);
  run("SELECT * FROM T");
  ASSERT_EQ(access_seen().size(), 2U);
  // Batches of ten bring the count to 11, 21, 31 and 41 records, the internal path included. The
  // fifth batch would need 51, which 50 does not exceed, so the limit doubles.
  EXPECT_EQ(access_seen()[0].limit, 50);
  EXPECT_EQ(access_seen()[1].limit, 100);
  EXPECT_EQ(access_seen()[1].per_sco[0].size(), 52U);
}

TEST_F(AccessPathTest, KeyPositionsAndLookupsByIndexId) {
  install_table({{"T_CB", 2, 601, 0, {{3, 8, 1}, {2, 4, 1}}, {150, 8, 2, 8, 1}, std::nullopt}});
  // Static, so the lambda reaches it without a capture and the answers gathered before the
  // internal error survive it.
  static std::vector<std::int32_t> answers;
  answers.clear();
  optimizer::solution_observer() = [](CompileContext& c, const optimizer::WorkArea&) {
    const std::int32_t r = qogidx(&c, 0, 1);
    for (std::int32_t column : {3, 2, 1}) answers.push_back(qogfld(&c, r, column));
    answers.push_back(qofixn(&c, 601));
    answers.push_back(qofixn(&c, -1));
    // Adds no answer, because qofixn raises the internal error before push_back runs; hence five
    // answers and one code.
    answers.push_back(qofixn(&c, 999));
  };
  const Compiled r = compile("SELECT * FROM T", {.mode = mode_normal});
  EXPECT_EQ(answers, (std::vector<std::int32_t>{0, 1, -1, 1, 0}));
  EXPECT_EQ(r.codes, std::vector<std::int32_t>{optimizer::err_no_such_index});
}

}  // namespace
}  // namespace tavik::compiler::testing
