// Table references and joined tables through the compile driver: resolution errors, the
// exposed names of a FROM list, index hints, the column lists of USING and NATURAL joins,
// the flattening of inner joins, the width of a FROM clause, substitution names, the
// statement key and triggers.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/semantic/binding_test_support.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/tree/expression_layout.h"
#include "types/sqlsupport/statement_types.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;

class TableReferencesTest : public ct::BindingTest {};

TEST_F(TableReferencesTest, ResolutionErrors) {
  // 257 table references, none of the two FROM clauses wider than 256.
  std::string many = "SELECT A1.ID FROM T1 A1";
  for (int i = 2; i <= 200; ++i) many += ", T1 A" + std::to_string(i);
  many += " WHERE EXISTS (SELECT * FROM T1 B1";
  for (int i = 2; i <= 57; ++i) many += ", T1 B" + std::to_string(i);
  many += ")";
  struct Case {
    std::string sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"SELECT X.ID FROM APP.T2 X, SALES.T2 Y", {}},
      {"SELECT T2.ID FROM APP.T2, SALES.T2", {-12201}},  // both expose T2
      {"SELECT T1.ID FROM T1 JOIN T2 ON T1.ID = T2.ID, T1", {-12201}},
      {"SELECT ID FROM NOPE", {-12200}},  // no follow-on error for ID
      {"SELECT * FROM V1 WHERE ID > 1", {}},  // the view is expanded over T1
      {"SELECT NOPE.ID FROM NOPE", {-12200}},
      {"SELECT ID FROM T1 {INDEX T1_A}", {}},
      {"SELECT ID FROM T1 {INDEX NOPE}", {-12517}},
      {"SELECT ID FROM T2 {INDEX T1_A}", {-12508}},  // an index of T1
      {"SELECT * FROM A JOIN B USING (Q)", {-12202}},
      {"SELECT * FROM (A JOIN B ON A.X = B.Z) JOIN B1 USING (C)", {-12204}},  // C twice on the left
      {many, {-12240}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql.substr(0, 60));
    EXPECT_EQ(codes(k.sql), k.codes);
  }
}

// A FROM clause of n references A1 ... An to the one-column table B1: a chain of joins of
// the kind, or a list.
std::string from_clause(int n, std::string_view join) {
  std::string sql = "SELECT A1.C FROM B1 A1";
  for (int i = 2; i <= n; ++i) {
    const std::string name = "A" + std::to_string(i);
    sql += join == "," ? ", B1 " + name : " " + std::string(join) + " B1 " + name + " ON A1.C = " + name + ".C";
  }
  return sql;
}

// Up to 256 tables a FROM clause compiles; a wider one, however wide, is refused at once
// with the optimizer's limit, before its tables are resolved and its joins get their
// columns.
TEST_F(TableReferencesTest, AFromClauseOfMoreThan256TablesIsRefused) {
  const auto refused = [&](const std::string& sql) {
    const ct::Compiled r = compile(sql, {.mode = mode_host_rule_only});
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& k : ct::reported()) out.emplace_back(k.code, k.severity);
    return r.code == result_conditions &&
           out == std::vector<std::pair<std::int32_t, std::int32_t>>{{err::too_many_tables, severity_fatal}};
  };
  for (const std::string_view join : {"LEFT JOIN", "RIGHT JOIN", "JOIN", ","}) {
    SCOPED_TRACE(join);
    if (join != "RIGHT JOIN") {
      EXPECT_EQ(codes(from_clause(256, join)), std::vector<std::int32_t>{});
    }
    EXPECT_TRUE(refused(from_clause(257, join)));
  }
  EXPECT_TRUE(refused(from_clause(5'000, "LEFT JOIN")));
  // A parenthesized join counts with its tables.
  EXPECT_TRUE(refused(from_clause(255, "LEFT JOIN") + " JOIN (B1 X1 JOIN B1 X2 ON X1.C = X2.C) ON A1.C = X1.C"));
}

// The columns an outer join passes through from its preserved side keep their nullability,
// and the other side's become nullable, at every level of a chain; a chain of 256 left
// joins compiles within an SQL pool of a few megabytes, as each level adds only its own
// table's columns.
TEST_F(TableReferencesTest, AChainOfOuterJoinsGrowsByItsOwnColumnsOnly) {
  const auto nullable = [&](const std::string& sql) {
    std::vector<std::int32_t> out;
    for (const ct::Item& i : bound(sql).items) out.push_back(i.nullable);
    return out;
  };
  EXPECT_EQ(nullable("SELECT * " + from_clause(4, "LEFT JOIN").substr(std::string_view("SELECT A1.C ").size())),
            (std::vector<std::int32_t>{0, 1, 1, 1}));
  // The preserved operand's columns come first: A2, then A1, which the RIGHT join made
  // nullable and the LEFT join above passes through as it is.
  EXPECT_EQ(nullable("SELECT * FROM B1 A1 RIGHT JOIN B1 A2 ON A1.C = A2.C LEFT JOIN B1 A3 ON A1.C = A3.C"),
            (std::vector<std::int32_t>{0, 1, 1}));

  const tavik::testing::Pool limited(1 << 19, 1 << 20);  // 2 MB, growing by 4 MB at most
  dbdyn2 = limited.p();
  const std::int32_t session = ct::install_session();
  const std::int32_t saved = session_;
  session_ = session;
  EXPECT_EQ(codes(from_clause(256, "LEFT JOIN")), std::vector<std::int32_t>{});
  ct::remove_session();
  session_ = saved;
  dbdyn2 = sql_.p();
}

TEST_F(TableReferencesTest, UsingAndNaturalJoinsMergeTheirColumns) {
  // The USING column first (from the preserved side), then the left's other columns, then
  // the right's; the right's columns of an outer join may be null.
  const ct::Bound& left = bound("SELECT * FROM A LEFT JOIN B USING (C)");
  std::vector<std::string> names;
  std::vector<std::int32_t> nullable;
  for (const ct::Item& i : left.items) {
    names.push_back(i.name);
    nullable.push_back(i.nullable);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"C", "X", "Y", "X", "Z"}));
  EXPECT_EQ(nullable, (std::vector<std::int32_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(left.from_forms, std::vector<std::int32_t>{table_expr::form_code::joined});  // outer join stays
  EXPECT_EQ(codes("SELECT C FROM A LEFT JOIN B USING (C)"), std::vector<std::int32_t>{});
  EXPECT_EQ(codes("SELECT A.C FROM A LEFT JOIN B USING (C)"), std::vector<std::int32_t>{-12202});
  EXPECT_EQ(codes("SELECT B.C FROM A LEFT JOIN B USING (C)"), std::vector<std::int32_t>{-12202});
  EXPECT_EQ(codes("SELECT B.Z FROM A LEFT JOIN B USING (C)"), std::vector<std::int32_t>{});

  // NATURAL joins on every common name; the inner join is flattened and its condition
  // becomes the WHERE condition.
  EXPECT_EQ(this->names("SELECT * FROM A NATURAL JOIN B"), (std::vector<std::string>{"X", "C", "Y", "Z"}));
  const ct::Bound& natural = ct::bound_result();
  EXPECT_EQ(natural.from_forms, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(natural.where_kind, expr::kind_code::and_);
  const ct::Bound& on = bound("SELECT A.X FROM A JOIN B ON A.X = B.X WHERE B.Z > 1");
  EXPECT_EQ(on.from_forms, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(on.where_kind, expr::kind_code::and_);  // WHERE AND the ON condition
}

TEST_F(TableReferencesTest, StatementKeyHoldsOneItemPerTable) {
  fake_.catalog().table_privileges.push_back({1003, "ALICE", {reader::privilege::select}, 0});
  EXPECT_EQ(bound("SELECT T1.ID FROM T1, T2").key, "1001/1002/");
  EXPECT_EQ(bound("SELECT T1.ID FROM T1 WHERE EXISTS (SELECT * FROM T3)").key, "1001/1003/");
  EXPECT_EQ(bound("SELECT T1.ID FROM T1").references.size(), 1u);
}

TEST_F(TableReferencesTest, SubstitutionNamesStandForTheNamedTable) {
  // Schema APP, table T1, aliases OLDR and NEWR.
  const std::string names = "APPT1OLDRNEWR";
  const std::array<std::int32_t, 8> substitution = {0, 3, 3, 2, 5, 4, 9, 4};
  const std::vector<std::uint8_t> text = ct::text3_of("SELECT OLDR.ID, NEWR.A FROM OLDR, NEWR");
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size() / 3);
  std::array<std::int32_t, option::words> options{};
  options[option::mode] = mode_host_rule_only;
  options[option::session] = session_;
  std::array<std::int32_t, result::words> r{};
  ct::clear_reported();
  ct::bound_result() = {};
  dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), substitution.data(),
         reinterpret_cast<const std::uint8_t*>(names.data()));
  for (const auto& k : ct::reported()) ADD_FAILURE() << k.code;
  const ct::Bound& b = ct::bound_result();
  ASSERT_EQ(b.references.size(), 2u);
  for (const ct::Reference& ref : b.references) {
    EXPECT_EQ(ref.table_id, 1001);
    EXPECT_EQ(ref.transition_mark, 1);
  }
  EXPECT_EQ(b.third_aliases, 1);
}

TEST_F(TableReferencesTest, DeleteTriggerWithTransitionRowMakesASearchedDelete) {
  fake_.catalog().table_privileges.push_back({1002, "ALICE", {reader::privilege::delete_}, 0});
  // Both tables in a NULL databank: the code generator keeps a delete of every row there,
  // and turns it into a delete of many rows in any other databank.
  for (auto& t : fake_.catalog().tables) t.attribute = 1;
  // T1 has a DELETE trigger that reads the old table and the old row; T2 has none.
  EXPECT_EQ(compile("DELETE FROM T1", {.mode = mode_host_rule_only}).type,
            tavik::statement_type::delete_searched);
  EXPECT_EQ(ct::bound_result().trigger_row_mark, 1);
  EXPECT_EQ(compile("DELETE FROM T2", {.mode = mode_host_rule_only}).type, tavik::statement_type::delete_all);
  EXPECT_EQ(ct::bound_result().trigger_row_mark, 0);
  // Compiled again privately, no trigger is expanded.
  EXPECT_EQ(compile("DELETE FROM T1", {.mode = mode_private_recompile}).type,
            tavik::statement_type::delete_all);
}

}  // namespace

