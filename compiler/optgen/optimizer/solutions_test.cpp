#include "compiler/optgen/optimizer/solutions.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/join_search.h"
#include "compiler/optgen/optimizer/primitive_test_support.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"
#include "compiler/optgen/optimizer/trace_test_support.h"

namespace tavik::compiler::testing {
namespace {

// One table's recorded plan as the code generator reads it.
struct TablePlan {
  std::int32_t table_id = 0;
  std::int32_t index_id = 0;
  std::int32_t read_order = -1;
  std::int32_t unique_row = -1;
  std::int32_t first_key_column = 0;
  std::array<std::int32_t, 3> description{};
  std::string start, skip, scan;
  bool operator==(const TablePlan&) const = default;
};

TablePlan plan_of(CompileContext& c, std::int32_t node) {
  namespace p = optimizer::plan;
  TablePlan t;
  t.table_id = get_word(c, node, table_ref::table_id);
  t.index_id = get_word(c, node, p::index_id);
  t.read_order = get_word(c, node, p::read_order);
  t.unique_row = get_word(c, node, p::unique_row);
  t.first_key_column = get_word(c, node, p::key_columns);
  for (std::int32_t i = 0; i < p::description_words; ++i) {
    t.description[static_cast<std::size_t>(i)] = get_word(c, node, p::description + i);
  }
  t.start = render(c, get_word(c, node, p::start));
  t.skip = render(c, get_word(c, node, p::skip));
  t.scan = render(c, get_word(c, node, p::scan));
  return t;
}

// What the code generator stub saw: the tables of the FROM list in its order (a joined item
// as its tables), the number of FROM items, the condition left for after the grouping, and
// for a change statement its table and its own search condition.
struct PlanSeen {
  std::vector<TablePlan> tables;
  std::int32_t from_items = 0;
  std::string after_grouping;
  std::int32_t statement_condition = -1;
  std::int32_t grouped_in_order = -1;
  bool order_by_kept = false;
  bool reads_own_temporary = false;  // an outer query reads what the query, run first, wrote
};
PlanSeen& plan_seen() {
  static PlanSeen s;
  return s;
}

void plan_tables(CompileContext& c, std::int32_t item, std::vector<TablePlan>& out) {
  if (get_word(c, item, table_expr::form) == table_expr::form_code::joined) {
    plan_tables(c, get_word(c, item, table_expr::preserved_operand), out);
    plan_tables(c, get_word(c, item, table_expr::other_operand), out);
    return;
  }
  out.push_back(plan_of(c, get_word(c, item, table_expr::table_reference)));
}

void read_plan(CompileContext& c) {
  PlanSeen& s = plan_seen();
  s = {};
  const std::int32_t statement = statement_of(c);
  const std::int32_t kind = get_word(c, statement, stmt::kind);
  if (kind == stmt::kind_code::query_spec) {
    // A query rewritten through a temporary table is run first by the outer query that now
    // stands in its place and reads the table; its plan is the rewritten query's.
    const std::vector<std::int32_t> outer_items = list_elements(c, get_word(c, statement, stmt::query_spec::from));
    const std::int32_t inner = get_word(c, statement, stmt::query_spec::first_queries);
    const std::int32_t temporary =
        outer_items.size() == 1 ? get_word(c, outer_items[0], table_expr::table_reference) : 0;
    s.reads_own_temporary = inner != 0 && get_word(c, inner, stmt::query_spec::temporary_pair) != 0 && temporary != 0 &&
                            get_word(c, temporary, table_ref::table_id) == -1;
    const std::int32_t query = s.reads_own_temporary ? inner : statement;
    const std::vector<std::int32_t> items = list_elements(c, get_word(c, query, stmt::query_spec::from));
    s.from_items = static_cast<std::int32_t>(items.size());
    for (std::int32_t item : items) plan_tables(c, item, s.tables);
    // A grouping table is read with the conditions on groups.
    s.after_grouping = render(c, s.reads_own_temporary ? get_word(c, temporary, optimizer::plan::scan)
                                                       : get_word(c, query, stmt::query_spec::having));
    s.grouped_in_order = get_word(c, query, optimizer::query_grouped_in_order);
    const std::int32_t select = get_word(c, c.root, stmt::root::statement);
    s.order_by_kept = get_word(c, select, stmt::kind) == stmt::kind_code::cursor_spec &&
                      get_word(c, select, stmt::cursor_spec::order_by) != 0;
    return;
  }
  const std::int32_t item = get_word(c, statement, kind == stmt::kind_code::insert ? stmt::insert::table
                                                                                  : stmt::change::table);
  s.tables.push_back(plan_of(c, get_word(c, item, table_expr::table_reference)));
  if (kind == stmt::kind_code::update_searched) s.statement_condition = get_word(c, statement, stmt::update::condition);
  if (kind == stmt::kind_code::delete_searched) s.statement_condition = get_word(c, statement, stmt::delete_::condition);
}

// Observer: every table of the block sized alike before it is solved.
void size_tables(CompileContext& c, const optimizer::WorkArea& area) {
  const optimizer::LevelRecord& level = area.levels[static_cast<std::size_t>(area.header.current_level)];
  optimizer::for_each_member(c, level.sco_set.data(), [&](std::int32_t sco) {
    set_costing_sizes(c, area.scos[static_cast<std::size_t>(sco)].table_reference);
  });
}

class SolutionRecordTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    optimizer::solution_observer() = size_tables;
    tavik::compiler::stubs::stub_state().code_generator = read_plan;
    fake::Catalog catalog = fake::fixture();
    fake::Table t = stat_table("T", 500, 1000, {{"A", "1", "1000", 1000}, {"B", "1", "100", 50}, {"C", "", "", -1}});
    t.indexes = {{"T_PK", 1, 500, 0, {{1, 0, 0}}, {1000, 4, 1, 12, 1}, std::nullopt},
                 {"T_B", 2, 601, 0, {{2, 4, 0}}, {200, 4, 1, 6, 2}, std::nullopt}};
    t.lid = 9;
    catalog.tables.push_back(t);
    catalog.tables.push_back(stat_table("U", 510, 1000, {{"X", "", "", -1}, {"Y", "", "", -1}}));
    install(std::move(catalog));
  }
  void TearDown() override {
    set_trace(0);
    SolutionTest::TearDown();
  }
  static void set_trace(std::int32_t value) {
    std::int32_t status = 0;
    const std::int32_t option = 5;
    dqsdf2(&status, &option, &value);
  }

  PlanSeen plan(const std::string& sql) {
    plan_seen() = {};
    run(sql);
    return plan_seen();
  }
};

TEST_F(SolutionRecordTest, ChangeStatementsRecordTheirTablesPath) {
  struct Case {
    std::string sql;
    TablePlan table;
  };
  const std::vector<Case> cases = {
      // A secondary index: its key columns and what sizes its TDA (key length, record
      // length, LID) are copied.
      {"UPDATE T SET C = 2 WHERE B = 5", {500, 601, 0, 0, 2, {4, 6, 9}, "B = ?", "B = ?", ""}},
      // The whole primary key by equality: one row, the other predicates test the row.
      {"DELETE FROM T WHERE C = 1 AND A = 5", {500, 500, 0, 1, 0, {0, 0, 0}, "A = ?", "", "C = ?"}},
      {"DELETE FROM U WHERE X = 1", {510, -1, 0, 0, 0, {0, 0, 0}, "", "", "X = ?"}},
      {"INSERT INTO T (A, B) VALUES (1, 2)", {500, 500, 0, 0, 0, {0, 0, 0}, "", "", ""}},
  };
  for (const Case& k : cases) {
    const PlanSeen seen = plan(k.sql);
    ASSERT_EQ(seen.tables.size(), 1U) << k.sql;
    EXPECT_EQ(seen.tables[0], k.table) << k.sql << ": index " << seen.tables[0].index_id << " start "
                                       << seen.tables[0].start << " scan " << seen.tables[0].scan;
    // The table node now holds the search condition.
    if (k.sql.starts_with("INSERT")) continue;
    EXPECT_EQ(seen.statement_condition, 0) << k.sql;
  }
}

// A change statement traces its one table without a read cost; an INSERT shows no access path.
TEST_F(SolutionRecordTest, ChangeStatementsTraceOneEntryWithoutReadCost) {
  const TraceDirectory directory;
  set_trace(1);
  struct Case {
    std::string sql;
    std::string heading;
    bool access_path;
  };
  for (const Case& k : std::vector<Case>{{"UPDATE T SET C = 2 WHERE B = 5", "\nUPDATE statement : WS adress = ", true},
                                         {"DELETE FROM U", "\nDELETE statement : WS adress = ", true},
                                         {"INSERT INTO T (A, B) VALUES (1, 2)", "\nINSERT statement : WS adress = ", false}}) {
    plan(k.sql);
    const std::string text = TraceDirectory::text();
    EXPECT_NE(text.find(k.heading), std::string::npos) << k.sql << text;
    EXPECT_EQ(text.find("\nAccess path :") != std::string::npos, k.access_path) << k.sql << text;
    EXPECT_EQ(text.find("Read cost = "), std::string::npos) << k.sql << text;
    EXPECT_NE(text.find("\n\nCard. = "), std::string::npos) << k.sql << text;
  }
  EXPECT_NE(TraceDirectory::text().find("\n Table name :          T \n SCO number :          0 \nCardinality : "),
            std::string::npos)
      << TraceDirectory::text();
}

TEST_F(SolutionRecordTest, SelectPlanRewritesTheFromListInJoinOrder) {
  // T narrowed to one row by its key is read first; U is tested against each T row.
  const PlanSeen joined = plan("SELECT * FROM U, T WHERE T.A = 5 AND U.X = T.B");
  ASSERT_EQ(joined.tables.size(), 2U);
  EXPECT_EQ(joined.from_items, 2);
  EXPECT_EQ(joined.tables[0], (TablePlan{500, 500, 0, 1, 0, {0, 0, 0}, "A = ?", "", ""}));
  EXPECT_EQ(joined.tables[1], (TablePlan{510, -1, 0, 0, 0, {0, 0, 0}, "", "", "X = B"}));

  // A joined table stays one FROM item; its tables are recorded one by one.
  const PlanSeen outer = plan("SELECT * FROM U LEFT JOIN T ON U.X = T.B, T T2 WHERE T2.A = 5");
  EXPECT_EQ(outer.from_items, 2);
  ASSERT_EQ(outer.tables.size(), 3U);
  for (const TablePlan& t : outer.tables) EXPECT_NE(t.read_order, -1);
}

TEST_F(SolutionRecordTest, OnlyConditionsOnGroupsWaitForTheGrouping) {
  struct Case {
    std::string sql;
    std::string after_grouping;
    std::string start;
  };
  const std::vector<Case> cases = {
      {"SELECT A FROM T GROUP BY A HAVING COUNT(*) > 1", "? > ?", ""},
      {"SELECT A FROM T GROUP BY A HAVING A = 5", "", "A = ?"},
  };
  for (const Case& k : cases) {
    const PlanSeen seen = plan(k.sql);
    ASSERT_EQ(seen.tables.size(), 1U) << k.sql;
    EXPECT_EQ(seen.after_grouping, k.after_grouping) << k.sql;
    EXPECT_EQ(seen.tables[0].start, k.start) << k.sql;
  }
}

TEST_F(SolutionRecordTest, SelectSolutionSettlesOrderByAndGrouping) {
  struct Case {
    std::string sql;
    bool order_by_kept;
    bool through_temporary;
    std::int32_t grouped_in_order;
  };
  const std::vector<Case> cases = {
      // One row: nothing to order.
      {"SELECT COUNT(*) FROM T ORDER BY 1", false, false, 0},
      // No plan delivers the order: the rows are sorted through a temporary table; the groups
      // are formed in one.
      {"SELECT C FROM T ORDER BY 1", true, true, 0},
      // Read along the primary key or an index, the rows come in order and need no sort.
      {"SELECT A FROM T ORDER BY 1", false, false, 0},
      {"SELECT B FROM T ORDER BY B DESC", false, false, 0},
      // Read in key order, the groups come in order; they are still inserted into the
      // grouping table, not appended.
      {"SELECT A FROM T GROUP BY A", false, true, 0},
      {"SELECT B FROM T GROUP BY B", false, true, 0},
      // An index read that tests its entries does not count.
      {"SELECT B FROM T WHERE B = 5 GROUP BY B", false, true, 0},
      // Two tables but one run of grouping columns.
      {"SELECT T.A FROM T, U GROUP BY T.A", false, true, 0},
  };
  for (const Case& k : cases) {
    const PlanSeen seen = plan(k.sql);
    EXPECT_EQ(seen.order_by_kept, k.order_by_kept) << k.sql;
    EXPECT_EQ(seen.reads_own_temporary, k.through_temporary) << k.sql;
    EXPECT_EQ(seen.grouped_in_order, k.grouped_in_order) << k.sql;
  }
}

// INSERT ... SELECT DISTINCT: the query writes its rows into a temporary table keyed on every
// column, where duplicates meet; the outer query in its place reads the table, and the
// INSERT's values are the outer query's columns.
struct DistinctInsertSeen {
  std::int32_t key_columns = -1;
  std::int32_t key_length = -1;
  std::int32_t mode = -1;
  std::vector<bool> values_read_back;
};
DistinctInsertSeen& distinct_insert_seen() {
  static DistinctInsertSeen s;
  return s;
}

TEST_F(SolutionRecordTest, DistinctRowsOfAnInsertMeetInATemporaryTable) {
  tavik::compiler::stubs::stub_state().code_generator = [](CompileContext& c) {
    DistinctInsertSeen& s = distinct_insert_seen();
    const std::int32_t insert = statement_of(c);
    const std::int32_t source = get_word(c, get_word(c, insert, stmt::insert::source), ws::cell_element);
    const std::int32_t outer = get_word(c, source, expr::predicate::operand);
    const std::int32_t inner = get_word(c, outer, stmt::query_spec::first_queries);
    const std::int32_t pair = get_word(c, inner, stmt::query_spec::temporary_pair);
    if (inner == 0 || pair == 0) return;
    const std::int32_t table = get_word(c, pair, 0);
    s.mode = get_word(c, pair, 1);
    s.key_columns = get_word(c, table, table_ref::primary_key_count);
    s.key_length = get_word(c, table, table_ref::keylen);
    for (const std::int32_t a : list_elements(c, get_word(c, insert, stmt::insert::assignments))) {
      const std::int32_t value = get_word(c, a, expr::assign::value);
      s.values_read_back.push_back(get_word(c, value, expr::kind) == expr::kind_code::column &&
                                   get_word(c, value, expr::column::table_reference) == table);
    }
  };
  distinct_insert_seen() = {};
  run("INSERT INTO U (X, Y) SELECT DISTINCT A, B FROM T");
  const DistinctInsertSeen& seen = distinct_insert_seen();
  EXPECT_EQ(seen.mode, 1);
  EXPECT_EQ(seen.key_columns, 2);
  EXPECT_EQ(seen.key_length, 14);  // two integers of 7 bytes
  EXPECT_EQ(seen.values_read_back, (std::vector<bool>{true, true}));
}

// A UNION's rows meet in a temporary table; a UNION ALL needs one only to order them or when
// a UNION or a DISTINCT query block below it drops its duplicates there. Otherwise the query blocks write
// their rows straight into the result columns, the outer query reading nothing.
struct SetOperationSeen {
  bool outer_reads_table = false;
  std::vector<std::int32_t> block_tables;  // each query block's result table: 0 none
  std::int32_t key_columns = -1;
};
SetOperationSeen& set_operation_seen() {
  static SetOperationSeen s;
  return s;
}

void set_operation_blocks(CompileContext& c, std::int32_t node, std::vector<std::int32_t>& out) {
  if (get_word(c, node, stmt::kind) == stmt::kind_code::query_expression) {
    set_operation_blocks(c, get_word(c, node, stmt::query_expression::left), out);
    set_operation_blocks(c, get_word(c, node, stmt::query_expression::right), out);
    return;
  }
  const std::int32_t pair = get_word(c, node, stmt::query_spec::temporary_pair);
  out.push_back(pair != 0 ? get_word(c, pair, 0) : 0);
}

TEST_F(SolutionRecordTest, AUnionAllWithoutOrderNeedsNoTemporaryTable) {
  tavik::compiler::stubs::stub_state().code_generator = [](CompileContext& c) {
    SetOperationSeen& s = set_operation_seen();
    const std::int32_t outer = statement_of(c);
    const std::int32_t from = get_word(c, outer, stmt::query_spec::from);
    s.outer_reads_table = from != 0;
    if (from != 0) {
      const std::int32_t table =
          get_word(c, get_word(c, from, ws::cell_element), table_expr::table_reference);
      s.key_columns = get_word(c, table, table_ref::primary_key_count);
    }
    set_operation_blocks(c, get_word(c, outer, stmt::query_spec::first_queries), s.block_tables);
  };
  struct Case {
    std::string sql;
    bool table;
    std::int32_t key_columns;  // the result items, and a UNION ALL's sequence column
  };
  const std::vector<Case> cases = {
      {"SELECT A FROM T UNION ALL SELECT X FROM U", false, -1},
      {"SELECT A, B FROM T UNION ALL SELECT X, Y FROM U UNION ALL SELECT A, C FROM T", false, -1},
      {"SELECT A FROM T UNION SELECT X FROM U", true, 1},
      {"SELECT A FROM T UNION ALL SELECT X FROM U ORDER BY 1", true, 2},
      {"SELECT A FROM T UNION SELECT X FROM U UNION ALL SELECT A FROM T", true, 2},
      {"SELECT A FROM T UNION ALL SELECT X FROM U UNION SELECT A FROM T", true, 1},
      // A DISTINCT query block's rows meet their own duplicates there.
      {"SELECT A FROM T UNION ALL SELECT DISTINCT X FROM U", true, 2},
  };
  for (const Case& k : cases) {
    set_operation_seen() = {};
    run(k.sql);
    const SetOperationSeen& seen = set_operation_seen();
    EXPECT_EQ(seen.outer_reads_table, k.table) << k.sql;
    EXPECT_EQ(seen.key_columns, k.key_columns) << k.sql;
    ASSERT_FALSE(seen.block_tables.empty()) << k.sql;
    // Every query block writes the one table, or a twin that a UNION below a UNION ALL
    // keeps for its own duplicates; without a table none writes one.
    for (const std::int32_t t : seen.block_tables) EXPECT_EQ(t != 0, k.table) << k.sql;
  }
}

// MIN and MAX of the primary key's column read the key from the end each asks; the condition
// against the value holder joins the WHERE clause and positions the read.
TEST_F(SolutionRecordTest, MinAndMaxOfAKeyColumnReadTheKeyFromOneEnd) {
  struct Case {
    std::string sql;
    std::int32_t read_order;
    std::string where;  // of the table's plan: start, skip and scan conditions
  };
  const std::vector<Case> cases = {
      {"SELECT MAX(A) FROM T", 1, "A > ?"},
      {"SELECT MIN(A) FROM T", 0, "A < ?"},
      {"SELECT MAX(A), MIN(A) FROM T", 0, "(A < ? OR A > ?)"},
      {"SELECT MIN(A) FROM T WHERE B = 5", 0, "A < ? B = ?"},
      // Not a key column of the primary key, or not a column: the table is read as it would be.
      {"SELECT MAX(C) FROM T", 0, ""},
      {"SELECT MIN(A + 1) FROM T", 0, ""},
  };
  for (const Case& k : cases) {
    const PlanSeen seen = plan(k.sql);
    ASSERT_EQ(seen.tables.size(), 1U) << k.sql;
    const TablePlan& t = seen.tables[0];
    EXPECT_EQ(t.read_order, k.read_order) << k.sql;
    std::string where = t.start;
    for (const std::string* part : {&t.skip, &t.scan}) {
      if (!part->empty()) where += (where.empty() ? "" : " ") + *part;
    }
    EXPECT_EQ(where, k.where) << k.sql;
  }
}

// Tables whose keys can give an ORDER BY: P's primary key (A, B) and an index on (A, B, D),
// Q's index on C.
class OrderPlanTest : public SolutionRecordTest {
 protected:
  void SetUp() override {
    SolutionRecordTest::SetUp();
    fake::Catalog catalog = fake::fixture();
    fake::Table p = stat_table("P", 520, 1000, {{"A", "1", "1000", 1000}, {"B", "1", "100", 50}, {"D", "", "", -1}});
    p.indexes = {{"P_PK", 1, 520, 0, {{1, 0, 0}, {2, 4, 0}}, {1000, 8, 2, 16, 2}, std::nullopt},
                 {"P_ABD", 2, 621, 0, {{1, 0, 0}, {2, 4, 0}, {3, 8, 0}}, {1000, 12, 3, 18, 3}, std::nullopt}};
    catalog.tables.push_back(p);
    fake::Table q = stat_table("Q", 530, 1000, {{"C", "", "", -1}, {"E", "", "", -1}});
    q.indexes = {{"Q_C", 2, 631, 0, {{1, 0, 0}}, {1000, 4, 1, 8, 1}, std::nullopt}};
    catalog.tables.push_back(q);
    install(std::move(catalog));
  }
};

// Observer: W, the grouped table, holds two thousand million rows.
void size_many_rows(CompileContext& c, const optimizer::WorkArea& area) {
  size_tables(c, area);
  const optimizer::LevelRecord& level = area.levels[static_cast<std::size_t>(area.header.current_level)];
  optimizer::for_each_member(c, level.sco_set.data(), [&](std::int32_t sco) {
    const std::int32_t node = area.scos[static_cast<std::size_t>(sco)].table_reference;
    if (get_word(c, node, table_ref::table_id) == 540) set_word(c, node, table_ref::cardinality, 2'000'000'000);
  });
}

// A grouped query's groups: the product of its grouping columns' distinct counts (1000 for a
// column without statistics, the most an int holds once the product would reach it) when the
// rows hold that many, else one group per row.
TEST_F(OrderPlanTest, GroupsAreEstimatedFromTheGroupingColumns) {
  fake::Catalog catalog = fake::fixture();
  catalog.tables.push_back(stat_table("T", 500, 1000, {{"A", "1", "1000", 1000}, {"B", "1", "100", 50}}));
  catalog.tables.push_back(
      stat_table("W", 540, 1000, {{"K1", "", "", -1}, {"K2", "", "", -1}, {"K3", "", "", -1}, {"K4", "", "", -1}}));
  install(std::move(catalog));
  optimizer::solution_observer() = size_many_rows;
  const TraceDirectory directory;
  set_trace(1);
  const std::string note = "\nGrouped query - recalculated cardinality =  = ";
  for (const auto& [sql, groups] : std::vector<std::pair<std::string, std::string>>{
           {"SELECT B FROM T GROUP BY B", "50.000000"},
           {"SELECT A, B FROM T GROUP BY A, B", "1000.000000"},
           {"SELECT K1, K2, K3 FROM W GROUP BY K1, K2, K3", "1000000000.000000"},
           {"SELECT K1, K2, K3, K4 FROM W GROUP BY K1, K2, K3, K4", "2000000000.000000"},
           {"SELECT COUNT(*) FROM W", "1.000000"},
       }) {
    plan(sql);
    EXPECT_NE(TraceDirectory::text().find(note + groups + "\n"), std::string::npos) << sql << TraceDirectory::text();
  }
}

TEST_F(OrderPlanTest, AnOrderByIsGivenByReadingItsTablesAlongTheirKeys) {
  struct Case {
    std::string sql;
    bool order_by_kept;
    std::vector<std::array<std::int32_t, 3>> tables;  // table id, index id, read order
  };
  const std::vector<Case> cases = {
      // P comes first along its primary key, whose whole key the ORDER BY names; Q, the last,
      // along any index that starts with C.
      {"SELECT P.A, P.B, Q.C FROM Q, P ORDER BY P.A, P.B, Q.C", false, {{520, 520, 0}, {530, 631, 0}}},
      {"SELECT P.A, P.B, Q.C FROM Q, P ORDER BY P.A DESC, P.B DESC, Q.C DESC", false, {{520, 520, 1}, {530, 631, 1}}},
      // The key must be named whole before the next table: (A) alone repeats.
      {"SELECT P.A, Q.C FROM P, Q ORDER BY P.A, Q.C", true, {}},
      // The key's order, not another.
      {"SELECT A, B FROM P ORDER BY B, A", true, {}},
      {"SELECT A, B FROM P ORDER BY A, B DESC", true, {}},
      // A table named twice apart.
      {"SELECT P.A, Q.C, P.B FROM P, Q ORDER BY P.A, Q.C, P.B", true, {}},
      // One table: any key that starts with the items, read backward for DESC.
      {"SELECT A FROM P ORDER BY A DESC", false, {{520, 520, 1}}},
      {"SELECT C FROM Q ORDER BY C", false, {{530, 631, 0}}},
      // The ORDER BY tables come first; the others follow in the cheapest order.
      {"SELECT Q.C FROM P, Q WHERE P.A = Q.E ORDER BY Q.C", false, {{530, 631, 0}, {520, 520, 0}}},
      // GROUP BY A, B ORDER BY A: the grouping table's key gives the order.
      {"SELECT A, B, COUNT(*) FROM P GROUP BY A, B ORDER BY A", false, {{520, 520, 0}}},
      {"SELECT A, COUNT(*) FROM P GROUP BY A ORDER BY 2", true, {}},
  };
  for (const Case& k : cases) {
    const PlanSeen seen = plan(k.sql);
    EXPECT_EQ(seen.order_by_kept, k.order_by_kept) << k.sql;
    if (k.tables.empty()) continue;
    ASSERT_EQ(seen.tables.size(), k.tables.size()) << k.sql;
    for (std::size_t i = 0; i < k.tables.size(); ++i) {
      const TablePlan& t = seen.tables[i];
      EXPECT_EQ((std::array<std::int32_t, 3>{t.table_id, t.index_id, t.read_order}), k.tables[i]) << k.sql << " table " << i;
    }
  }
}

// A query traces its tables with their paths, conditions and predicate rows, a subquery its
// level, and the notes of the decisions taken: a value of 0 prints the note alone.
TEST_F(SolutionRecordTest, SelectSolutionsAndNotesAreTraced) {
  const TraceDirectory directory;
  set_trace(1);
  plan("SELECT * FROM U WHERE U.X IN (SELECT T.B FROM T, U U2 WHERE T.C = U2.Y)");
  std::string text = TraceDirectory::text();
  EXPECT_NE(text.find("\nSELECT subquery : Level = 1, WS adress = "), std::string::npos) << text;
  EXPECT_NE(text.find("\nSELECT statement : WS adress = "), std::string::npos) << text;
  EXPECT_NE(text.find("\n\n --> Pred 1 : "), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nRead cost = "), std::string::npos) << text;

  plan("SELECT B FROM T WHERE B = 5 AND A > 1");
  text = TraceDirectory::text();
  EXPECT_NE(text.find("\nAccess path : Sec :  601"), std::string::npos) << text;
  EXPECT_NE(text.find("\n Unique row :  No        "), std::string::npos) << text;

  plan("SELECT COUNT(*) FROM T ORDER BY 1");
  text = TraceDirectory::text();
  EXPECT_NE(text.find("\nSingle answer ORDER BY (DISTINCT) clause removed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nGrouped query - recalculated cardinality =  = 1.000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nThis ORDER BY is "), std::string::npos) << text;
}

// --- Combining predicates -----------------------------------------------------------------------

class CombineTest : public OptimizerPrimitiveTest {
 protected:
  void SetUp() override {
    OptimizerPrimitiveTest::SetUp();
    qqwsop(&c);
  }
};

// A bare comparison node.
std::int32_t make_comparison(CompileContext& c) {
  const std::int32_t node = qqwsal(&c, expr::size_bytes);
  set_word(c, node, expr::kind, expr::kind_code::eq);
  return node;
}

// Conditions as records 0..n-1: each a comparison whose word 5 holds the given join item.
std::vector<std::int32_t> make_conditions(CompileContext& c, const std::vector<std::int32_t>& join_items) {
  std::vector<std::int32_t> nodes;
  for (std::size_t i = 0; i < join_items.size(); ++i) {
    const std::int32_t node = make_comparison(c);
    set_word(c, node, expr::table_expression, join_items[i]);
    optimizer::work_area(c).records[i].condition = node;
    nodes.push_back(node);
  }
  return nodes;
}

std::vector<std::int32_t> counted(std::int32_t n) {
  std::vector<std::int32_t> list{n};
  for (std::int32_t i = 0; i < n; ++i) list.push_back(i);
  return list;
}

TEST_F(CombineTest, OnClauseConditionsJoinOnlyEachOther) {
  struct Case {
    std::vector<std::int32_t> join_items;
    std::string shape;  // the result over the records' letters
    std::vector<std::int32_t> join_items_after;
    std::int32_t result_join_item;
  };
  const std::vector<Case> cases = {
      {{}, "", {}, 0},
      {{0, 0}, "(a b)", {0, 0}, 0},
      // An ON condition first gives way to the table's own condition.
      {{7, 0}, "b", {-1, 0}, 0},
      {{7, 9}, "(a b)", {7, 9}, 9},
      // An ON condition after the table's own ones is left out.
      {{0, 9}, "a", {0, 9}, 0},
  };
  for (const Case& k : cases) {
    const std::vector<std::int32_t> nodes = make_conditions(c, k.join_items);
    const std::function<std::string(std::int32_t)> shape = [&](std::int32_t node) -> std::string {
      if (node == 0) return "";
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i] == node) return std::string(1, static_cast<char>('a' + i));
      }
      return "(" + shape(get_word(c, node, expr::binary::left)) + " " + shape(get_word(c, node, expr::binary::right)) +
             ")";
    };
    const std::vector<std::int32_t> list = counted(static_cast<std::int32_t>(nodes.size()));
    const std::int32_t result = qocptr(&c, list.data());
    EXPECT_EQ(shape(result), k.shape);
    std::vector<std::int32_t> after;
    for (std::int32_t node : nodes) after.push_back(get_word(c, node, expr::table_expression));
    EXPECT_EQ(after, k.join_items_after) << k.shape;
    if (result != 0) {
      EXPECT_EQ(get_word(c, result, expr::table_expression), k.result_join_item) << k.shape;
    }
  }
}

TEST_F(CombineTest, ScanConditionLeavesOnClauseConditionsToTheJoin) {
  const std::array<std::int32_t, 2> position{};
  const std::vector<std::int32_t> nodes = make_conditions(c, {0, 4, 0});
  // Record 1 is an ON clause's OR whose left operand is an AND.
  const std::int32_t inner = qqcbix(&c, position.data(), expr::kind_code::and_, nodes[0], nodes[2], 0, 0);
  const std::int32_t on = qqcbix(&c, position.data(), expr::kind_code::or_, inner, nodes[0], 0, 0);
  set_word(c, on, expr::table_expression, 4);
  optimizer::work_area(c).records[1].condition = on;

  const std::vector<std::int32_t> list = counted(3);
  const std::int32_t scan = qocpjc(&c, list.data());
  EXPECT_EQ(get_word(c, scan, expr::kind), expr::kind_code::and_);
  EXPECT_EQ(get_word(c, scan, expr::binary::left), nodes[0]);
  EXPECT_EQ(get_word(c, scan, expr::binary::right), nodes[2]);
  EXPECT_EQ(get_word(c, on, expr::table_expression), -1);
  EXPECT_EQ(get_word(c, inner, expr::table_expression), -1);

  // Only ON conditions: no scan condition at all.
  const std::vector<std::int32_t> only_on{1, 1};
  EXPECT_EQ(qocpjc(&c, only_on.data()), 0);

  // Skip predicates are marked for the code generator.
  qostop(&c, list.data());
  for (std::int32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(get_word(c, optimizer::work_area(c).records[static_cast<std::size_t>(r)].condition,
                       optimizer::condition_in_skip),
              1);
  }
}

}  // namespace
}  // namespace tavik::compiler::testing
