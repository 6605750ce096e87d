/*
 * Compiles SQL text with a hook in place that receives the compile context and the work area, and
 * calls the join costing and join search from inside that hook. Each hook gives the tables sizes,
 * runs the search on the outermost block and appends what it saw to a static list, which the test
 * reads once run() returns. One hook records a single search, one compares the exhaustive search
 * with a plain recosting of the orders, and one compares the interchange search with and without
 * reuse. A test must therefore choose its hook, clear the list and set the row counts or named
 * index before run().
 */
#include "compiler/optgen/optimizer/join_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/join_order.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::testing {
namespace {

// What search_block saw of one statement. The vectors run in parallel: element i of each belongs
// to position i of the chosen plan.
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
// Index id that search_block writes as the hint of table 0. It is written in each run, also when
// it is 0, the value the tests without a named index use.
std::int32_t& named_index() {
  static std::int32_t n = 0;
  return n;
}

// Solution hook: every table sized alike, then the best plan of the outermost block.
void search_block(CompileContext& c, const optimizer::WorkArea& area) {
  // Blocks of other levels leave no record, so a statement with one outermost block gives the
  // single record that search() expects.
  if (area.header.current_level != 0) return;
  // Static, so both arrays still hold the last statement's contents; costing positions 0 to n - 1
  // below rebuilds the n entries in use.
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
  // The written and the reversed order are costed over the full range, as moving the tables leaves
  // no entry valid for its position. The second reverse puts the written order back, because the
  // search takes its starting order from tables.
  qogsol(&c, tables.data(), entries.data(), n, 0, n - 1, &seen.given_cost, &card);
  std::reverse(tables.begin(), tables.begin() + n);
  qogsol(&c, tables.data(), entries.data(), n, 0, n - 1, &seen.reversed_cost, &card);
  std::reverse(tables.begin(), tables.begin() + n);
  // Cleared after the two costings above, so that the counts cover qobsol alone.
  optimizer::search_counts() = {};
  std::int32_t n_out = 0;
  qobsol(&c, 0, n, entries.data(), tables.data(), &n_out, &seen.cost, &card);
  seen.counts = optimizer::search_counts();
  for (std::int32_t i = 0; i < n_out; ++i) {
    const optimizer::SolutionEntry& e = entries[static_cast<std::size_t>(i)];
    seen.order.push_back(e.sco);
    // e.record is the number of the chosen access path's record, through which the index id is
    // read; a table without indexes gives -1.
    seen.index_ids.push_back(optimizer::access_path_record(c, e.record)[optimizer::access_path::index_id]);
    seen.accost.push_back(e.accost);
    seen.facost.push_back(e.facost);
  }
  searches().push_back(seen);
}

// The plan of a search: the entries' words that costing reads and writes, with the cost.
struct SearchPlan {
  // The entries flattened to integers, so that the defaulted comparison covers them all. Floats go
  // in by their bits and must match exactly, with no tolerance.
  std::vector<std::int32_t> words;
  float cost = 0;
  float card = 0;
  bool operator==(const SearchPlan&) const = default;
};

SearchPlan search_plan_of(const optimizer::SolutionEntry* entries, std::int32_t n, float cost, float card) {
  SearchPlan p{{}, cost, card};
  for (std::int32_t i = 0; i < n; ++i) {
    const optimizer::SolutionEntry& e = entries[i];
    const auto bits = [](float f) { return std::bit_cast<std::int32_t>(f); };
    p.words.insert(p.words.end(), {e.sco, e.record, e.read_order, e.unique_row, e.rows, bits(e.sf),
                                   bits(e.accost), bits(e.facost)});
    for (const auto* set : {&e.applied, &e.start, &e.skip, &e.scan})
      p.words.insert(p.words.end(), set->begin(), set->end());
  }
  return p;
}

// The exhaustive search against every order of the groups recosted in full, with the free
// positions from 0 and from 1.
struct SearchComparison {
  // Element 0 holds the plans with all positions free, element 1 those with the first table fixed.
  std::array<SearchPlan, 2> full, searched;
  bool reordered = false;  // the full recosting chose another order than the one written
};
std::vector<SearchComparison>& search_comparisons() {
  static std::vector<SearchComparison> s;
  return s;
}
// The row counts compare_searches gives the tables in turn.
std::vector<std::int32_t>& search_rows() {
  // Must not be empty when compare_searches runs, since the table number is taken modulo its size.
  // With fewer counts than tables they start over.
  static std::vector<std::int32_t> rows;
  return rows;
}

// Finds the best plan by costing each order from the first free position on, then lets qobsol
// solve the same problem from the same start. The two plans are stored side by side for the test
// to compare.
void compare_searches(CompileContext& c, const optimizer::WorkArea& area) {
  if (area.header.current_level != 0) return;
  static std::array<std::int32_t, optimizer::sco_limit> tables;
  static std::array<optimizer::SolutionEntry, optimizer::sco_limit> full, trial, searched;
  const std::vector<std::int32_t>& rows = search_rows();
  const std::int32_t n = area.sco_count;
  for (std::int32_t s = 0; s < n; ++s) {
    const std::int32_t node = area.scos[static_cast<std::size_t>(s)].table_reference;
    set_costing_sizes(c, node);
    // Comes after set_costing_sizes, so this row count is the one that costing finds.
    set_word(c, node, table_ref::cardinality, rows[static_cast<std::size_t>(s) % rows.size()]);
  }
  SearchComparison seen;
  for (const std::int32_t first : {0, 1}) {
    // Every search starts from the entries of the order written, the fixed ones included.
    for (std::int32_t s = 0; s < n; ++s) tables[static_cast<std::size_t>(s)] = s;
    float cost = 0;
    float card = 0;
    qogsol(&c, tables.data(), full.data(), n, 0, n - 1, &cost, &card);
    // With first = 1 neither qogsol nor qobsol is asked to rebuild position 0, so both arrays need
    // the fixed table's entry beforehand.
    std::copy(full.begin(), full.begin() + n, trial.begin());
    std::copy(full.begin(), full.begin() + n, searched.begin());
    // Only the part from first on is permuted, in place. The written order is not costed again in
    // the loop: its cost from above is the one to beat.
    qoiper(&c, n - first, tables.data() + first);
    std::int32_t changed = 0;
    std::int32_t count = 0;
    // changed and count are left unread on purpose of a full recosting: each trial is rebuilt from
    // first to n - 1, however few positions moved.
    while (qonper(&c, &changed, &count, tables.data() + first) == 1) {
      float trial_cost = 0;
      float trial_card = 0;
      qogsol(&c, tables.data(), trial.data(), n, first, n - 1, &trial_cost, &trial_card);
      // Strictly less, so among orders of equal cost the one met first stays. The search must
      // settle ties alike, as the plans are compared entry by entry.
      if (trial_cost < cost) {
        std::copy(trial.begin(), trial.begin() + n, full.begin());
        cost = trial_cost;
        card = trial_card;
      }
    }
    const auto f = static_cast<std::size_t>(first);
    seen.full[f] = search_plan_of(full.data(), n, cost, card);
    for (std::int32_t i = 0; i < n; ++i) seen.reordered |= full[static_cast<std::size_t>(i)].sco != i;

    // The permutation has left tables in another order, so the written one is restored. The full
    // plan is already stored, which frees cost and card to take the search's results.
    for (std::int32_t s = 0; s < n; ++s) tables[static_cast<std::size_t>(s)] = s;
    std::int32_t n_out = 0;
    qobsol(&c, first, n, searched.data(), tables.data(), &n_out, &cost, &card);
    seen.searched[f] = search_plan_of(searched.data(), n_out, cost, card);
  }
  search_comparisons().push_back(seen);
}

// The interchange search with and without taking again the entries it has built.
struct InterchangeComparison {
  // Both plans come from qobsol on the same tables and sizes; the path counts tell how many
  // entries each run had to build.
  SearchPlan rebuilt, reused;
  std::int32_t rebuilt_paths = 0;
  std::int32_t reused_paths = 0;
  bool reordered = false;
};
std::vector<InterchangeComparison>& interchange_comparisons() {
  static std::vector<InterchangeComparison> s;
  return s;
}

void compare_interchanges(CompileContext& c, const optimizer::WorkArea& area) {
  if (area.header.current_level != 0) return;
  static std::array<std::int32_t, optimizer::sco_limit> tables;
  static std::array<optimizer::SolutionEntry, optimizer::sco_limit> entries;
  // Seven counts taken in turn: in a block of sixteen tables, table 7 gets 1000 again, and tables
  // 14 and 15 get 1000 and 20.
  constexpr std::array<std::int32_t, 7> rows = {1000, 20, 5000, 300, 80, 1200, 40};
  const std::int32_t n = area.sco_count;
  for (std::int32_t s = 0; s < n; ++s) {
    const std::int32_t node = area.scos[static_cast<std::size_t>(s)].table_reference;
    set_costing_sizes(c, node);
    set_word(c, node, table_ref::cardinality, rows[static_cast<std::size_t>(s) % rows.size()]);
  }
  InterchangeComparison seen;
  // Reuse is off in the first pass and on in the second, so the loop also ends with the default
  // setting.
  for (const bool reuse : {false, true}) {
    for (std::int32_t s = 0; s < n; ++s) tables[static_cast<std::size_t>(s)] = s;
    optimizer::interchange_reuses_paths() = reuse;
    // Cleared in each pass, or the second count would include the paths of the first.
    optimizer::search_counts() = {};
    float cost = 0;
    float card = 0;
    std::int32_t n_out = 0;
    qobsol(&c, 0, n, entries.data(), tables.data(), &n_out, &cost, &card);
    (reuse ? seen.reused : seen.rebuilt) = search_plan_of(entries.data(), n_out, cost, card);
    (reuse ? seen.reused_paths : seen.rebuilt_paths) = optimizer::search_counts().interchange_paths;
    for (std::int32_t i = 0; i < n_out; ++i) seen.reordered |= entries[static_cast<std::size_t>(i)].sco != i;
  }
  interchange_comparisons().push_back(seen);
}

// Gives each test two tables: T with index 500 on A and index 601 on B, and U with no index. The
// expected index ids in the tests refer to these.
class JoinSearchTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    // These lists and settings are function statics that outlive a test, so each test starts by
    // resetting them.
    searches().clear();
    named_index() = 0;
    search_rows() = {1000, 20, 5000, 300, 80, 1200};
    // The default hook; the comparison tests assign their own over it before they call run().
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
  void TearDown() override {
    // The setting is shared by the whole process, so the default is put back for the next test.
    optimizer::interchange_reuses_paths() = true;
    SolutionTest::TearDown();
  }

  // Compiles one statement under search_block and returns its record. If the hook left none, the
  // expectation fails and an empty record comes back, which is why callers check the vector's size
  // before they index it.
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
    // Set before search(), because the hook reads it while the statement is being compiled.
    named_index() = k.named;
    const SearchSeen seen = search(k.sql);
    ASSERT_EQ(seen.index_ids.size(), 1U) << k.sql;
    EXPECT_EQ(seen.index_ids[0], k.index_id) << k.sql;
  }
}

TEST_F(JoinSearchTest, ANamedIndexIsTakenAtAFixedCost) {
  // The condition is on A, the key of index 500, so 601 neither positions nor tests here and would
  // not be a candidate without being named.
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
  // T is written second and so is SCO 1. Two tables have only one other order, hence the best cost
  // must equal the reversed one.
  EXPECT_EQ(narrowed.order, (std::vector<std::int32_t>{1, 0}));
  EXPECT_FLOAT_EQ(narrowed.cost, narrowed.reversed_cost);

  // Two references to the same table cost the same either way round, so only the tie rule decides.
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
  // The order written is costed but not counted: 3! - 1 = 5 and 6! - 1 = 719. With seven tables
  // the exhaustive count stays at 0.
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

TEST_F(JoinSearchTest, ExhaustiveSearchChoosesAsAFullRecostingOfEveryOrder) {
  optimizer::solution_observer() = compare_searches;
  const std::string cases[] = {
      "SELECT * FROM T T1, U U1, T T2, U U2, T T3, U U3 WHERE T1.A = 5 AND U1.X = T1.B AND T2.B = U1.Y "
      "AND U2.X = T2.A AND T3.A = U2.Y AND U3.Y = T3.C AND T1.C > 2",
      "SELECT * FROM U U1, T T1, U U2, T T2 WHERE T2.B = 7 AND U1.X = T2.A AND T1.A = U1.Y AND U2.X < T1.C",
      // A joined table moves as one group.
      "SELECT * FROM T T1 JOIN U U1 ON U1.X = T1.B, T T2, U U2, T T3 WHERE T2.B = U1.Y AND U2.X = T2.A "
      "AND T3.A = U2.Y AND T3.B = 3",
      // An outer join's columns in equalities: paths may mark the rows not unique.
      "SELECT * FROM T T1 LEFT JOIN U U1 ON U1.X = T1.B, T T2, U U2, T T3 WHERE T2.A = U1.Y AND U2.X = T2.B "
      "AND T3.A = U2.Y AND T1.A = 4",
  };
  // Collected over all cases; if each kept the written order, a search that never reordered
  // anything would pass as well.
  bool reordered = false;
  for (const std::string& sql : cases) {
    search_comparisons().clear();
    run(sql);
    ASSERT_EQ(search_comparisons().size(), 1U) << sql;
    const SearchComparison& k = search_comparisons().back();
    EXPECT_EQ(k.searched[0], k.full[0]) << sql;
    EXPECT_EQ(k.searched[1], k.full[1]) << sql << " (first table fixed)";
    reordered |= k.reordered;
  }
  EXPECT_TRUE(reordered) << "some case must choose another order than the one written";
}

// Random join shapes of two to six tables, some of them joined tables moving as one group
// (inner or outer joins, whose equalities may mark the rows not unique), with random
// conditions and row counts, many of them alike so that orders tie: the search, which leaves
// a prefix once its cost exceeds the best, chooses as recosting every order.
TEST_F(JoinSearchTest, ExhaustiveSearchChoosesAsAFullRecostingOnRandomShapes) {
  optimizer::solution_observer() = compare_searches;
  // The seed is fixed, so a build draws the same shapes in each run. Adding or removing a draw
  // changes the shapes that follow it.
  std::mt19937 random(20261217);
  // Gives 0 to n - 1; n must be positive, as it is the divisor of the remainder.
  const auto pick = [&](std::int32_t n) {
    return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(n));
  };
  const std::array<const char*, 3> t_columns = {"A", "B", "C"};
  const std::array<const char*, 2> u_columns = {"X", "Y"};
  // The equality stands twice, so about half of the conditions are equalities; likewise 1000
  // stands twice among the row counts, which makes ties more frequent.
  const std::array<const char*, 4> comparisons = {" = ", " = ", " < ", " > "};
  const std::array<std::int32_t, 5> row_choices = {1000, 1000, 20, 5000, 300};
  bool reordered = false;
  std::int32_t searched = 0;
  for (std::int32_t shape = 0; shape < 60; ++shape) {
    // Two to six tables: at least one is left free when the first is fixed, and six is still
    // searched exhaustively.
    const std::int32_t n = 2 + pick(5);
    std::vector<bool> is_t;
    std::string from;
    for (std::int32_t i = 0; i < n; ++i) {
      is_t.push_back(pick(2) == 0);
      const std::string alias = (is_t.back() ? "T" : "U") + std::to_string(i);
      const std::string table = (is_t.back() ? "T " : "U ") + alias;
      // Now and then a table joins the one before it, and the two move as one group.
      if (i > 0 && pick(4) == 0 && from.find(" JOIN ") == std::string::npos) {
        // The search for " JOIN " also finds " LEFT JOIN ", so a statement gets at most one joined
        // pair.
        const std::string before =
            (is_t[static_cast<std::size_t>(i - 1)] ? "T" : "U") + std::to_string(i - 1);
        // The key-side column depends on the kind of each table: U2 after T1 may give " LEFT JOIN
        // U U2 ON U2.X = T1.B".
        from += (pick(2) == 0 ? " JOIN " : " LEFT JOIN ") + table + " ON " + alias + "." +
                (is_t.back() ? "A" : "X") + " = " + before + "." +
                (is_t[static_cast<std::size_t>(i - 1)] ? "B" : "Y");
      } else {
        from += (i == 0 ? " " : ", ") + table;
      }
    }
    // Draws a column that the table really has, such as T2.C or U3.Y; a wrong letter would stop
    // the statement from compiling.
    const auto column = [&](std::int32_t i) {
      const std::string alias = (is_t[static_cast<std::size_t>(i)] ? "T" : "U") + std::to_string(i);
      return alias + "." +
             (is_t[static_cast<std::size_t>(i)] ? t_columns[static_cast<std::size_t>(pick(3))]
                                                : u_columns[static_cast<std::size_t>(pick(2))]);
    };
    std::string where;
    // From 0 to n + 1 conditions; with 0 the statement has no WHERE at all, and tables may stay
    // unconnected.
    const std::int32_t conditions = pick(n + 2);
    for (std::int32_t k = 0; k < conditions; ++k) {
      where += k == 0 ? " WHERE " : " AND ";
      // Equal draws give a condition on one table against a constant from 0 to 99; different ones
      // compare columns of two tables.
      const std::int32_t a = pick(n);
      const std::int32_t b = pick(n);
      where += column(a) + comparisons[static_cast<std::size_t>(pick(4))] +
               (a == b ? std::to_string(pick(100)) : column(b));
    }
    // Filled before run(), since the hook reads the counts during compilation. There is one for
    // each table, so none is taken twice by wrapping.
    search_rows().clear();
    for (std::int32_t i = 0; i < n; ++i)
      search_rows().push_back(row_choices[static_cast<std::size_t>(pick(5))]);
    // The parentheses make the first addition one with a std::string; two literals cannot be
    // added.
    const std::string sql = "SELECT *" + (" FROM" + from) + where;
    search_comparisons().clear();
    run(sql);
    ASSERT_EQ(search_comparisons().size(), 1U) << sql;
    const SearchComparison& k = search_comparisons().back();
    EXPECT_EQ(k.searched[0], k.full[0]) << sql;
    EXPECT_EQ(k.searched[1], k.full[1]) << sql << " (first table fixed)";
    reordered |= k.reordered;
    ++searched;
  }
  EXPECT_EQ(searched, 60);
  EXPECT_TRUE(reordered) << "some shape must choose another order than the one written";
}

TEST_F(JoinSearchTest, InterchangeTakesAgainTheEntriesItBuiltAndChoosesAsAFullRebuild) {
  optimizer::solution_observer() = compare_interchanges;
  const std::string cases[] = {
      "SELECT * FROM T T1, U U1, T T2, U U2, T T3, U U3, T T4 WHERE T1.A = 5 AND U1.X = T1.B AND T2.B = U1.Y "
      "AND U2.X = T2.A AND T3.A = U2.Y AND U3.Y = T3.C AND T4.A = U3.X AND T1.C > 2",
      "SELECT * FROM U U1, T T1, U U2, T T2, U U3, T T3, U U4, T T4 WHERE T4.B = 7 AND U1.X = T4.A "
      "AND T1.A = U1.Y AND U2.X < T1.C AND T2.B = U2.Y AND U3.X = T2.A AND T3.A = U3.Y AND U4.X = T3.B",
      // Joined tables move as one group.
      "SELECT * FROM T T1 JOIN U U1 ON U1.X = T1.B, T T2, U U2, T T3 JOIN U U3 ON U3.Y = T3.A, T T4, U U4 "
      "WHERE T2.B = U1.Y AND U2.X = T2.A AND T3.B = U2.Y AND T4.A = U3.X AND U4.Y = T4.C",
      "SELECT * FROM T T1 LEFT JOIN U U1 ON U1.X = T1.B, T T2, U U2, T T3, U U3, T T4, U U4 "
      "WHERE T2.A = U1.Y AND U2.X = T2.B AND T3.A = U2.Y AND U3.X = T3.B AND T4.A = U3.Y AND U4.Y = T4.C "
      "AND T1.A = 4",
  };
  // Sixteen tables in a chain: the trials meet more pairs of a table and the tables before
  // it than the store keeps.
  std::string chain = "SELECT * FROM T T0";
  std::string chain_where = " WHERE T0.A = 3";
  // Even numbers are T and odd ones U, each tied to the table before it: i = 1 adds "U1.X = T0.B"
  // and i = 2 adds "T2.A = U1.Y".
  for (std::int32_t i = 1; i < 16; ++i) {
    const std::string alias = (i % 2 == 0 ? "T" : "U") + std::to_string(i);
    const std::string before = (i % 2 == 1 ? "T" : "U") + std::to_string(i - 1);
    chain += (i % 2 == 0 ? ", T " : ", U ") + alias;
    chain_where += " AND " + alias + (i % 2 == 0 ? ".A = " : ".X = ") + before + (i % 2 == 1 ? ".B" : ".Y");
  }
  std::vector<std::string> all(std::begin(cases), std::end(cases));
  all.push_back(chain + chain_where);
  bool reordered = false;
  for (const std::string& sql : all) {
    interchange_comparisons().clear();
    run(sql);
    ASSERT_EQ(interchange_comparisons().size(), 1U) << sql;
    const InterchangeComparison& k = interchange_comparisons().back();
    // Reuse may save work but must not change the plan, down to the bits of each entry's costs.
    EXPECT_EQ(k.reused, k.rebuilt) << sql;
    // Shows that the statement did reach the interchange search, as the exhaustive one does not
    // add to this count.
    EXPECT_GT(k.rebuilt_paths, 0) << sql;
    // Strictly fewer, so at least one entry was found again, also in the chain that overfills the
    // store.
    EXPECT_LT(k.reused_paths, k.rebuilt_paths) << sql;
    reordered |= k.reordered;
  }
  EXPECT_TRUE(reordered) << "some case must choose another order than the one written";
}

}  // namespace
}  // namespace tavik::compiler::testing
