/*
 * Compiles small SQL statements and checks what the optimizing walk made of them. The fixture
 * installs a catalog with known statistics and two hooks: an observer that runs as a query block
 * reaches its solution and captures its records and tables, and a stub in place of the code
 * generator that reads the finished tree. Both write into static storage that outlives a single
 * compile, so the tests read it straight after each run, and some clear the captured solutions
 * first.
 */
#include "compiler/optgen/optimizer/walk.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

namespace ct = tavik::compiler::testing;
using ct::solutions;

// WA and WC have known row counts, 100 and 300; the -1 of WB and WU stands for an unknown one. The
// last number of a column sets the equality selectivity the tests expect, 1/100 for X and 1/10 for
// Z. GERMAN is there for the collation test.
fake::Catalog walk_catalog() {
  fake::Catalog k = fake::fixture();
  k.tables.push_back(ct::stat_table("WA", 1110, 100, {{"X", "0", "100", 100}, {"Z", "0", "10", 10}}));
  k.tables.push_back(ct::stat_table("WB", 1111, -1, {{"Y", "0", "100", 100}}));
  k.tables.push_back(ct::stat_table("WC", 1112, 300, {{"Y", "0", "100", 100}}));
  k.tables.push_back(ct::stat_table("WU", 1113, -1, {{"Y", "0", "100", 100}}));
  k.collations.push_back({"APP", "GERMAN", 5001});
  return k;
}

// What the code generator stub saw of the optimized tree.
struct TreeSeen {
  std::int32_t scalar = -1;
  std::int32_t on_owner_is_join_item = -1;            // as the walk hands the block to its solution
  std::vector<std::array<std::int32_t, 3>> order_by;  // position, collation, coercibility
  std::int32_t chained = 0;                            // head of the level-1 query's chain
  std::int32_t innermost = 0;                          // the level-2 query
  std::int32_t innermost_constant = -1;                // its word 23
  // The result table of the query that the statement's query runs first: its mode, its key
  // length, the first item kind of the rows written to it and the number of those items.
  std::int32_t result_mode = -1;
  std::int32_t result_key_length = -1;
  std::int32_t first_row_item = -1;
  std::size_t row_items = 0;
  std::size_t outer_items = 0;
};
TreeSeen& tree_seen() {
  static TreeSeen t;
  return t;
}

std::int32_t exists_query(CompileContext& c, std::int32_t exists) {
  return get_word(c, get_word(c, exists, expr::predicate::operand), expr::operand);
}

void walk_read_tree(CompileContext& c) {
  TreeSeen& t = tree_seen();
  // The observer has set this during the walk, before the code generator stub is called, so it is
  // carried over the reset of the rest.
  const std::int32_t on_owner = t.on_owner_is_join_item;
  t = {};
  t.on_owner_is_join_item = on_owner;
  t.scalar = get_word(c, c.root, stmt::root::last);
  const std::int32_t s = get_word(c, c.root, stmt::root::statement);
  if (get_word(c, s, stmt::kind) == stmt::kind_code::cursor_spec) {
    for (std::int32_t item : ct::list_elements(c, get_word(c, s, stmt::cursor_spec::order_by))) {
      t.order_by.push_back({get_word(c, item, order_item::select_position), get_word(c, item, order_item::collation),
                            get_word(c, item, order_item::coercibility)});
    }
  }
  const std::int32_t query = ct::statement_of(c);
  // What follows reads words of a query block, so for a UNION only the scalar word and the order
  // are reported.
  if (get_word(c, query, stmt::kind) != stmt::kind_code::query_spec) return;
  // Holds for a statement whose first chained query fills a temporary table; word 0 of the pair is
  // that table and word 1 the mode. Otherwise the result fields keep their -1 and 0.
  if (const std::int32_t first = get_word(c, query, stmt::query_spec::first_queries);
      first != 0 && get_word(c, first, stmt::kind) == stmt::kind_code::query_spec &&
      get_word(c, first, stmt::query_spec::temporary_pair) != 0) {
    const std::int32_t pair = get_word(c, first, stmt::query_spec::temporary_pair);
    t.result_mode = get_word(c, pair, 1);
    t.result_key_length = get_word(c, get_word(c, pair, 0), table_ref::keylen);
    const std::vector<std::int32_t> rows =
        ct::list_elements(c, get_word(c, first, stmt::query_spec::select_list));
    t.row_items = rows.size();
    if (!rows.empty()) t.first_row_item = get_word(c, rows[0], select_item::kind);
    t.outer_items = ct::list_elements(c, get_word(c, query, stmt::query_spec::select_list)).size();
  }
  const std::int32_t where = get_word(c, query, stmt::query_spec::where);
  if (where != 0 && get_word(c, where, expr::kind) == expr::kind_code::exists) {
    const std::int32_t level1 = exists_query(c, where);
    t.chained = get_word(c, level1, stmt::query_spec::first_queries);
    const std::int32_t inner_where = get_word(c, level1, stmt::query_spec::where);
    if (inner_where != 0 && get_word(c, inner_where, expr::kind) == expr::kind_code::exists) {
      t.innermost = exists_query(c, inner_where);
      t.innermost_constant = get_word(c, t.innermost, stmt::query_spec::constant_subquery);
    }
  }
}

// Observer: the records of each block, and whether the outermost query's ON condition names
// its join item (the plan later marks it as left to the join).
void walk_capture(CompileContext& c, const optimizer::WorkArea& area) {
  ct::capture_solution(c, area);
  // Blocks inside subqueries are captured above but have no say on the join item; the outermost
  // block, solved last, decides.
  if (area.header.current_level != 0) return;
  const std::int32_t query = area.levels[0].query_node;
  if (get_word(c, query, stmt::kind) != stmt::kind_code::query_spec) return;
  TreeSeen& t = tree_seen();
  t.on_owner_is_join_item = -1;
  const std::vector<std::int32_t> from = ct::list_elements(c, get_word(c, query, stmt::query_spec::from));
  if (!from.empty() && get_word(c, from[0], table_expr::form) == table_expr::form_code::joined) {
    const std::int32_t on = get_word(c, from[0], table_expr::condition);
    t.on_owner_is_join_item = get_word(c, on, expr::table_expression) == from[0] ? 1 : 0;
  }
}

class OptimizingWalkTest : public ct::SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    install(walk_catalog());
    tavik::compiler::stubs::stub_state().code_generator = walk_read_tree;
    optimizer::solution_observer() = walk_capture;
  }
  void TearDown() override {
    // Option 6 outlives a single compile, so it is reset for the tests that follow.
    set_keep_order(0);
    SolutionTest::TearDown();
  }
  static void set_keep_order(std::int32_t value) {
    std::int32_t status = 0;
    const std::int32_t option = 6;
    dqsdf2(&status, &option, &value);
  }
};

// AND splits into records and OR stays in one. X = 1 has 1/100 and Z = 2 has 1/10, so the OR gives
// 0.01 + 0.1 - 0.01 * 0.1 = 0.109; in the third case that record is followed by one of 0.01 for X
// = 3.
TEST_F(OptimizingWalkTest, EachTopLevelFactorGetsOneRecord) {
  struct Case {
    std::string_view where;
    std::vector<float> selectivities;
  };
  const Case cases[] = {
      {"X = 1 AND Z = 2", {0.01F, 0.1F}},
      {"X = 1 OR Z = 2", {0.01F + 0.1F - 0.001F}},
      {"(X = 1 OR Z = 2) AND X = 3", {0.01F + 0.1F - 0.001F, 0.01F}},
  };
  for (const Case& k : cases) {
    const std::string sql = "SELECT X FROM WA WHERE " + std::string(k.where);
    const std::vector<ct::RecordSeen> records = outer_records(sql);
    ASSERT_EQ(records.size(), k.selectivities.size()) << sql;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_NEAR(records[i].selectivity, k.selectivities[i], 1e-6F * k.selectivities[i]) << sql << " #" << i;
      EXPECT_EQ(records[i].clause_state, clause::where) << sql;
    }
  }
}

// The join compares columns of tables 0 and 1, so the sets name both and no single key table
// remains, hence key1 is -1. Z > 5 gives a lower bound only; with Z between 0 and 10 its
// selectivity is (10 - 5) / (10 - 0) = 0.5.
TEST_F(OptimizingWalkTest, JoinFactorNamesBothTablesAndRangeFactorItsColumn) {
  const std::vector<ct::RecordSeen> records = outer_records("SELECT WA.X FROM WA, WB WHERE WA.X = WB.Y AND WA.Z > 5");
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].referenced, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(records[0].compared, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(records[0].lower_bound, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(records[0].key1, -1);
  EXPECT_EQ(records[1].referenced, std::vector<std::int32_t>{0});
  EXPECT_EQ(records[1].lower_bound, std::vector<std::int32_t>{0});
  EXPECT_EQ(records[1].upper_bound, std::vector<std::int32_t>{});
  EXPECT_EQ(records[1].key1, 0);
  EXPECT_EQ(records[1].first_columns, std::vector<std::int32_t>{records[1].key2});
  EXPECT_NEAR(records[1].selectivity, 0.5F, 1e-6F * 0.5F);
}

// WB between WA and WC takes (100 + 300) / 2 = 200. With no known count in the list, or for a lone
// unknown table of an UPDATE or DELETE, 50,000 is expected.
TEST_F(OptimizingWalkTest, UnknownCardinalitiesTakeTheAverageOfTheirFromList) {
  struct Case {
    std::string_view sql;
    std::vector<std::int32_t> cardinalities;
  };
  const Case cases[] = {
      {"SELECT WA.X FROM WA, WB, WC", {100, 200, 300}},
      {"SELECT WB.Y FROM WB, WU", {50'000, 50'000}},
      {"UPDATE WU SET Y = 1", {50'000}},
      {"DELETE FROM WB WHERE Y = 3", {50'000}},
  };
  for (const Case& k : cases) {
    // Solutions pile up from one compile to the next, and the assertion below wants just this
    // statement's one.
    solutions().clear();
    run(k.sql);
    ASSERT_EQ(solutions().size(), 1U) << k.sql;
    std::vector<std::int32_t> seen;
    for (const ct::ScoSeen& s : solutions().back().scos) seen.push_back(s.cardinality);
    EXPECT_EQ(seen, k.cardinalities) << k.sql;
  }
}

TEST_F(OptimizingWalkTest, JoinedTableNumbersItsOperandsAndOwnsItsOnCondition) {
  solutions().clear();
  run("SELECT WA.X FROM WA LEFT JOIN WB ON WA.X = WB.Y WHERE WA.Z = 1");
  ASSERT_EQ(solutions().size(), 1U);
  const std::vector<ct::ScoSeen>& scos = solutions()[0].scos;
  ASSERT_EQ(scos.size(), 2U);
  EXPECT_EQ(scos[0].table_id, 1110);
  EXPECT_EQ(scos[0].join_side, 1);
  EXPECT_EQ(scos[1].join_side, 0);
  EXPECT_EQ(tree_seen().on_owner_is_join_item, 1);
  // The WHERE factor is walked before the ON condition.
  const std::vector<ct::RecordSeen>& records = solutions()[0].records;
  // The ON record carries the state other, because the end of WHERE has reset the level's clause
  // state before the ON condition is popped.
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].referenced, std::vector<std::int32_t>{0});
  EXPECT_EQ(records[1].clause_state, clause::other);
  EXPECT_EQ(records[1].referenced, (std::vector<std::int32_t>{0, 1}));
}

// Positions that the ORDER BY leaves out are appended with coercibility 2, while written items
// keep their place and 0. ORDER BY Z thus becomes positions 2, 1. Without DISTINCT or UNION
// nothing is added.
TEST_F(OptimizingWalkTest, DistinctAndUnionCompleteTheOrderByWithEverySelectPosition) {
  using Item = std::array<std::int32_t, 3>;  // position, collation, coercibility
  struct Case {
    std::string_view sql;
    std::vector<Item> order_by;
  };
  const Case cases[] = {
      {"SELECT DISTINCT X, Z FROM WA ORDER BY Z", {{2, 0, 0}, {1, 0, 2}}},
      {"SELECT DISTINCT X, Z FROM WA", {{1, 0, 2}, {2, 0, 2}}},
      {"SELECT X, Z FROM WA ORDER BY Z", {{2, 0, 0}}},
      {"SELECT X, Z FROM WA UNION SELECT Y, Y FROM WB", {{1, 0, 2}, {2, 0, 2}}},
  };
  for (const Case& k : cases) {
    run(k.sql);
    ASSERT_EQ(tree_seen().order_by.size(), k.order_by.size()) << k.sql;
    for (std::size_t i = 0; i < k.order_by.size(); ++i) {
      EXPECT_EQ(tree_seen().order_by[i][0], k.order_by[i][0]) << k.sql << " #" << i;
      EXPECT_EQ(tree_seen().order_by[i][2], k.order_by[i][2]) << k.sql << " #" << i;
    }
  }
}

// An ORDER BY item of a DISTINCT query that sorts a select position by another collation
// than the select expression's cannot be completed: each such item is refused, and the
// walk goes on to the end.
TEST_F(OptimizingWalkTest, DistinctOrderByOfAnotherCollationIsRefused) {
  struct Case {
    std::string_view sql;
    std::vector<std::int32_t> codes;
  };
  // One code is expected per refused item, so the second statement reports two. The last two
  // statements show that neither DISTINCT nor the other collation is refused on its own.
  const Case cases[] = {
      {"SELECT DISTINCT A, NAME FROM T1 ORDER BY NAME COLLATE GERMAN", {-12638}},
      {"SELECT DISTINCT A, NAME FROM T1 ORDER BY A COLLATE GERMAN, NAME COLLATE GERMAN", {-12638, -12638}},
      {"SELECT DISTINCT A, NAME FROM T1 ORDER BY NAME", {}},
      {"SELECT A, NAME FROM T1 ORDER BY NAME COLLATE GERMAN", {}},
  };
  for (const Case& k : cases) {
    const ct::Compiled r = compile(k.sql, {.mode = mode_normal});
    EXPECT_EQ(r.codes, k.codes) << k.sql;
    EXPECT_FALSE(r.internal_error) << k.sql;
    for (const ct::Condition& c : ct::reported()) EXPECT_EQ(c.severity, severity_error) << k.sql;
  }
}

// The innermost block is level 2 and its only outer reference is to WA at level 0, a distance of
// 2, so it is chained to the level 1 query that lies between them.
TEST_F(OptimizingWalkTest, SubqueryOfTheOutermostLevelIsEvaluatedWhenTheMiddleOneOpens) {
  constexpr std::string_view sql =
      "SELECT X FROM WA WHERE EXISTS (SELECT Y FROM WB WHERE EXISTS (SELECT Y FROM WC WHERE WC.Y = WA.X))";
  run(sql);
  // Checked first, since two zeros would make the next comparison pass.
  EXPECT_NE(tree_seen().innermost, 0);
  EXPECT_EQ(tree_seen().chained, tree_seen().innermost);
  EXPECT_EQ(tree_seen().innermost_constant, 2) << "raised once its EXISTS is evaluated";

  // With option 6 on, the same statement must leave the block unchained and its constant word at
  // 0.
  set_keep_order(1);
  run(sql);
  EXPECT_EQ(tree_seen().chained, 0);
  EXPECT_EQ(tree_seen().innermost_constant, 0);
}

// The value is the root's last word, which walk_root copies from the header on its return. A
// subquery compared directly yields 1, one under ANY or EXISTS yields 0.
TEST_F(OptimizingWalkTest, ComparedSubqueryIsScalar) {
  struct Case {
    std::string_view sql;
    std::int32_t scalar;
  };
  for (const Case& k : {Case{"SELECT X FROM WA WHERE X = (SELECT MAX(Y) FROM WB)", 1},
                        Case{"SELECT X FROM WA WHERE X = ANY (SELECT Y FROM WB)", 0},
                        Case{"SELECT X FROM WA WHERE EXISTS (SELECT Y FROM WB)", 0}}) {
    run(k.sql);
    EXPECT_EQ(tree_seen().scalar, k.scalar) << k.sql;
  }
}

// Option word 7 with the cursor variant (word 4) asks for a scrollable cursor, whose query then
// writes its rows, each behind a leading 10-digit row number that alone is the key, into a
// table of mode 2; the outer query reads the written items only. Without the cursor variant
// the program would have no row number to read by; word 6, the character limit, asks for
// nothing of the kind.
TEST_F(OptimizingWalkTest, OnlyTheScrollOptionRewritesForAScrollableCursor) {
  struct Case {
    std::string_view sql;
    std::int32_t character_limit;
    std::int32_t scroll;
    std::int32_t variant;
    std::int32_t mode;
    std::size_t items;
  };
  constexpr std::int32_t row_number_item = 5;
  for (const Case& k : {Case{"SELECT X FROM WA", 0, 0, 1, -1, 0}, Case{"SELECT X FROM WA", 100, 0, 1, -1, 0},
                        Case{"SELECT X FROM WA", 0, 1, 0, -1, 0}, Case{"SELECT X FROM WA", 0, 1, 1, 2, 1},
                        Case{"SELECT X, Z FROM WA ORDER BY Z", 0, 1, 1, 2, 2}}) {
    compile(k.sql, {.mode = mode_normal,
                    .cursor_variant = k.variant,
                    .character_limit = k.character_limit,
                    .scroll = k.scroll});
    const TreeSeen& t = tree_seen();
    // Any mode but 2 is folded into -1, so a temporary table of another mode does not count as a
    // scroll result.
    EXPECT_EQ(t.result_mode == 2 ? 2 : -1, k.mode)
        << k.sql << " " << k.character_limit << " " << k.scroll << " " << k.variant;
    if (k.mode != 2) continue;
    // The length stays 7 for one and for two written items, since no item takes part in the key.
    EXPECT_EQ(t.result_key_length, 7) << k.sql;
    EXPECT_EQ(t.first_row_item, row_number_item) << k.sql;
    EXPECT_EQ(t.row_items, k.items + 1) << k.sql;
    EXPECT_EQ(t.outer_items, k.items) << k.sql;
  }
}

// A FROM list of n references to WA.
std::string many_tables(std::int32_t n) {
  // Starts with A1 and adds A2 to An; n = 3 gives FROM WA A1, WA A2, WA A3. The aliases keep the
  // references to the repeated table apart.
  std::string sql = "SELECT A1.X FROM WA A1";
  for (std::int32_t i = 2; i <= n; ++i) sql += ", WA A" + std::to_string(i);
  return sql;
}

// Tests both sides of the limit: 256 references compile without a code, and one more yields
// too_many_tables and nothing else.
TEST_F(OptimizingWalkTest, TwoHundredFiftySixTablesAndNoMore) {
  const ct::Compiled fits = compile(many_tables(256), {.mode = mode_normal});
  EXPECT_EQ(fits.codes, std::vector<std::int32_t>{});
  const ct::Compiled over = compile(many_tables(257), {.mode = mode_normal});
  EXPECT_EQ(over.codes, std::vector<std::int32_t>{err::too_many_tables});
}

}  // namespace
}  // namespace tavik::compiler::optimizer
