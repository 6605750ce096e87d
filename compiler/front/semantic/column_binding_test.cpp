// Column name binding through the compile driver: the levels a name is searched in,
// ambiguity, qualifiers that name no table, the operands of an ON condition, follow-on
// errors of a missing table, and the collation a column reference may take.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/semantic/binding_test_support.h"
#include "compiler/front/tree/statement_layout.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;

class ColumnBindingTest : public ct::BindingTest {};

TEST_F(ColumnBindingTest, NamesAreFoundInTheirQueryOrAnEnclosingOne) {
  struct Case {
    const char* sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"SELECT X FROM A, B", {-12204}},  // X in both tables
      {"SELECT Y, Z FROM A, B", {}},
      {"SELECT Q FROM A", {-12202}},
      {"SELECT NOPE.X FROM A", {-12203}},
      {"SELECT A.Q FROM A", {-12202}},
      // A subquery's select list sees only its own tables; its WHERE sees the outer ones.
      {"SELECT (SELECT A.Y FROM B) FROM A", {-12203}},
      {"SELECT * FROM A WHERE EXISTS (SELECT * FROM B WHERE B.Z = A.X)", {}},
      {"SELECT Y FROM A WHERE EXISTS (SELECT * FROM B WHERE Y = 'a')", {}},
      // An ON condition looks into its two operands first.
      {"SELECT A.Y FROM A JOIN B ON X = 1", {-12204}},
      {"SELECT A.Y FROM A JOIN B ON Z = 1", {}},
      {"SELECT A.Y FROM A JOIN B ON A.X = B.X, B1 WHERE B1.C = 1", {}},
      // A subquery in an ON condition searches its own tables before the operands.
      {"SELECT Y FROM A JOIN B ON A.X = B.X AND EXISTS (SELECT * FROM B1 WHERE C = 1)", {}},
      {"SELECT Y FROM A JOIN B ON A.X = B.X AND EXISTS (SELECT * FROM B1 WHERE Z = 1)", {}},
      // An ON condition sees its two operands, at any depth, and the enclosing queries,
      // but no other table of its FROM list, also not from a subquery inside it.
      {"SELECT Y FROM A, B1 JOIN B ON A.X = B.X", {-12203}},
      {"SELECT Z FROM A, B1 JOIN B ON Y = 'a'", {-12202}},
      {"SELECT Z FROM A JOIN (B1 JOIN B ON A.X = B.X) ON A.C = B1.C", {-12203}},
      {"SELECT Z FROM (A JOIN B1 ON A.C = B1.C) JOIN B ON A.X = B.X AND Y = 'a'", {}},
      {"SELECT Y FROM A, B1 JOIN B ON EXISTS (SELECT * FROM T1 WHERE T1.ID = A.X)", {-12203}},
      {"SELECT * FROM A WHERE EXISTS (SELECT * FROM B1 JOIN B ON B.X = A.X AND Y = 'a')", {}},
      // After a subquery with its own ON condition the outer one looks into its operands
      // again: X is A's, not also B's of the FROM list.
      {"SELECT Y FROM A JOIN B1 ON EXISTS (SELECT * FROM T1 JOIN T2 ON T1.ID = T2.ID) AND X = 1, B", {}},
      {"SELECT Y FROM A JOIN B1 ON X = 1 AND EXISTS (SELECT * FROM T1 JOIN T2 ON T1.ID = T2.ID), B", {}},
      {"SELECT Y FROM A JOIN B1 ON EXISTS (SELECT * FROM T1 JOIN T2 ON T1.ID = T2.ID), B WHERE X = 1",
       {-12204}},
      // A table that was not found gives no further errors for its columns.
      {"SELECT NOPE.X, X FROM NOPE", {-12200}},
      // ORDER BY of a column of the table that is not selected: decided by ORDER BY.
      {"SELECT ID FROM T1 ORDER BY A", {-12223}},
      {"SELECT ID FROM T1 ORDER BY ID", {}},
      // COLLATE on a column that is not of a character type.
      {"SELECT ID COLLATE GERMAN FROM T1", {-12636}},
      {"SELECT A COLLATE GERMAN FROM T1", {}},
      {"SELECT X COLLATE GERMAN FROM A JOIN B1 USING (C)", {-12636}},  // through a join's columns
      {"SELECT B1.C COLLATE GERMAN FROM A JOIN B1 ON A.C = B1.C", {-12636}},
      {"SELECT Y COLLATE GERMAN FROM A JOIN B1 USING (C)", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
  }
}

TEST_F(ColumnBindingTest, AnOuterReferenceCorrelatesTheSubquery) {
  // X is a column of B too: bound there, the subquery stays uncorrelated; Y only in A.
  for (const auto& [sql, correlated] :
       {std::pair{"SELECT Y FROM A WHERE EXISTS (SELECT * FROM B WHERE X = 1)", false},
        std::pair{"SELECT Y FROM A WHERE EXISTS (SELECT * FROM B WHERE Y = 'a')", true}}) {
    SCOPED_TRACE(sql);
    bool seen = false;
    stubs::stub_state().optimizer = [](CompileContext& c) {
      const std::int32_t query =
          get_word(c, get_word(c, c.root, stmt::root::statement), stmt::cursor_spec::query);
      const std::int32_t exists = get_word(c, query, stmt::query_spec::where);
      const std::int32_t inner = get_word(c, get_word(c, exists, expr::predicate::operand), expr::operand);
      ct::bound_result().where_kind = get_word(c, inner, stmt::query_spec::uncorrelated);
    };
    ct::bound_result() = {};
    EXPECT_EQ(compile(sql, {.mode = mode_host_rule_only}).codes, std::vector<std::int32_t>{});
    seen = ct::bound_result().where_kind == 0;
    EXPECT_EQ(seen, correlated);
  }
}

TEST_F(ColumnBindingTest, BoundColumnsCarryTheirCatalogTypes) {
  const ct::Bound& b = bound("SELECT ID, A, NAME FROM T1");
  ASSERT_EQ(b.items.size(), 3u);
  EXPECT_EQ(b.items[0].type, (std::array<std::int32_t, 4>{1, 10, 0, 201}));
  EXPECT_EQ(b.items[1].type[0], 8);  // VARCHAR(20)
  EXPECT_EQ(b.items[1].type[1], 20);
  EXPECT_EQ(b.items[2].type[0], 4);  // CHARACTER(30)
  EXPECT_EQ(b.items[0].nullable, 0);
  EXPECT_EQ(b.items[1].nullable, 1);
}

// While a KeptColumnDescriptions lives, the descriptions one compile read from the catalog
// answer the next compiles with the same types, until the outermost scope ends or forgets
// them; outside a scope every compile reads its columns again.
TEST_F(ColumnBindingTest, KeptColumnDescriptionsAnswerTheNextCompiles) {
  const auto reads = [&](std::string_view sql) {
    fake_.clear_calls();
    EXPECT_EQ(codes(sql), std::vector<std::int32_t>{}) << sql;
    return fake_.calls("ddlca2_c");
  };
  const auto types = [&](std::string_view sql) {
    std::vector<std::array<std::int32_t, 5>> out;
    for (const ct::Item& i : bound(sql).items)
      out.push_back({i.type[0], i.type[1], i.type[2], i.type[3], i.nullable});
    return out;
  };
  constexpr std::string_view all = "SELECT ID, A, NAME FROM T1";
  const auto fresh = types(all);
  EXPECT_EQ(reads(all), 3);
  EXPECT_EQ(reads(all), 3) << "nothing is kept outside a scope";
  {
    const KeptColumnDescriptions kept;
    EXPECT_EQ(reads("SELECT ID, A FROM T1"), 2);
    EXPECT_EQ(reads(all), 1);
    EXPECT_EQ(types(all), fresh);
    {
      const KeptColumnDescriptions inner;
      EXPECT_EQ(reads("SELECT NAME FROM T1 WHERE ID = 1"), 0)
          << "an inner scope keeps what the outer one read";
    }
    EXPECT_EQ(reads(all), 0);
    KeptColumnDescriptions::forget();
    EXPECT_EQ(reads(all), 3);
    EXPECT_EQ(reads(all), 0);
  }
  EXPECT_EQ(reads(all), 3);
}

}  // namespace
