// Tests of the syntax actions of queries: the trees of query specifications, joins, UNION
// and cursor specifications, and the errors the actions report.
#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/parser/action_test_support.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using tavik::compiler::testing::TreeCase;

// Parses SQL text and compares the printed statement tree and the reported condition codes with
// literal expectations. A case is a text, its tree and, where an error is due, its codes; check
// runs the three together. The last two tests also call parse themselves, because they look
// further: at the item text of a condition, at words of the tree that the printed form leaves out,
// or at a compile mode set beforehand.
class QueryActionTest : public tavik::compiler::testing::ActionTest {};

// The flag is the join's own mark ORed with those of both operands, then ORed over the FROM list,
// so an inner join around a LEFT join still gives fromflag=1. A zero flag is not printed. A plain
// subquery in FROM leaves table_ref 0, which parenthesised_table reports as -12104.
TEST_F(QueryActionTest, FromFlagMarksOuterJoinsAnywhereInTheFromList) {
  const TreeCase cases[] = {
      {"SELECT * FROM A JOIN B ON A.X = B.Y",
       "(CURSOR (SELECT 2 [*] from=[(JOIN 0 (TABLE A) (TABLE B) on=(= A.X B.Y))]))"},
      {"SELECT * FROM A LEFT JOIN B ON A.X = B.Y",
       "(CURSOR (SELECT 2 [*] from=[(JOIN 1 (TABLE A) (TABLE B) on=(= A.X B.Y))] fromflag=1))"},
      // A RIGHT join keeps its preserved operand first.
      {"SELECT * FROM C, (A RIGHT JOIN B ON A.X = B.Y)",
       "(CURSOR (SELECT 2 [*] from=[(TABLE C) (JOIN 2 (TABLE B) (TABLE A) on=(= A.X B.Y))] fromflag=1))"},
      {"SELECT * FROM A, B", "(CURSOR (SELECT 2 [*] from=[(TABLE A) (TABLE B)]))"},
      {"SELECT * FROM A NATURAL JOIN B INNER JOIN C USING (X, Y)",
       "(CURSOR (SELECT 2 [*] from=[(JOIN 0 (JOIN 0 (TABLE A) (TABLE B)) (TABLE C) using=[X Y])]))"},
      {"SELECT * FROM (A LEFT OUTER JOIN B ON A.X = B.Y) JOIN C ON C.Z = B.Z",
       "(CURSOR (SELECT 2 [*] from=[(JOIN 0 (JOIN 1 (TABLE A) (TABLE B) on=(= A.X B.Y)) (TABLE C) on=(= C.Z "
       "B.Z))] "
       "fromflag=1))"},
      {"SELECT X FROM (SELECT Y FROM T)", "(CURSOR (SELECT 2 [(ITEM X)]))", {-12104}},
      {"SELECT X FROM {ORDER} S.T1 {INDEX I1} AS U, T2 V",
       "(CURSOR (SELECT 2 [(ITEM X)] from=[(TABLE S.T1 as=U hint=I1) (TABLE T2 as=V)] fromorder=1))"},
  };
  for (const TreeCase& t : cases) check(t);
}

// The number after SELECT is the quantifier: 0 ALL, 1 DISTINCT, 2 none written. One flagged item
// marks the whole list, as COUNT(*) does beside A. Arithmetic passes the mark up, while UPPER and
// CASE do not, so those trees carry no selectflag.
TEST_F(QueryActionTest, SelectListFlagTellsASetFunctionAtTheTopOfAnItem) {
  const TreeCase cases[] = {
      {"SELECT DISTINCT A, B AS C FROM T",
       "(CURSOR (SELECT 1 [(ITEM A) (ITEM B as=\"C\")] from=[(TABLE T)]))"},
      {"SELECT ALL A, COUNT(*) FROM T",
       "(CURSOR (SELECT 0 [(ITEM A) (ITEM (COUNT 0))] from=[(TABLE T)] selectflag=1))"},
      {"SELECT A + SUM(B) FROM T",
       "(CURSOR (SELECT 2 [(ITEM (+ A (SUM 2 B)))] from=[(TABLE T)] selectflag=1))"},
      {"SELECT UPPER(MAX(A)) FROM T", "(CURSOR (SELECT 2 [(ITEM (UPPER (MAX 2 A)))] from=[(TABLE T)]))"},
      {"SELECT (CASE WHEN X = 1 THEN MAX(A) END) FROM T",
       "(CURSOR (SELECT 2 [(ITEM (CASE [(WHEN (= X 1) (MAX 2 A)) (WHEN - NULL)]))] from=[(TABLE T)]))"},
      {"SELECT T.*, S.U.*, NULL N FROM T",
       "(CURSOR (SELECT 2 [T.* S.U.* (ITEM NULL as=\"N\")] from=[(TABLE T)]))"},
  };
  for (const TreeCase& t : cases) check(t);
}

// QUERYEXPR prints the operator, then 1 for ALL. UNION associates to the left, so the ALL of the
// first UNION stays on the inner node and the outer one has 0. ORDER ends in its direction: 0 ASC,
// 1 DESC, 2 none written.
TEST_F(QueryActionTest, QueryExpressionsAndCursorSpecifications) {
  const TreeCase cases[] = {
      {"SELECT A FROM T UNION ALL SELECT B FROM U UNION SELECT C FROM V",
       "(CURSOR (QUERYEXPR 0 0 (QUERYEXPR 0 1 (SELECT 2 [(ITEM A)] from=[(TABLE T)]) "
       "(SELECT 2 [(ITEM B)] from=[(TABLE U)])) (SELECT 2 [(ITEM C)] from=[(TABLE V)])))"},
      // A joined table standing as a query term is SELECT * FROM the join.
      {"SELECT A FROM T UNION DISTINCT B JOIN C ON B.X = C.Y",
       "(CURSOR (QUERYEXPR 0 0 (SELECT 2 [(ITEM A)] from=[(TABLE T)]) "
       "(SELECT 2 [*] from=[(JOIN 0 (TABLE B) (TABLE C) on=(= B.X C.Y))])))"},
      {"SELECT A, B FROM T ORDER BY 2 DESC, A COLLATE S.C, B ASC",
       "(CURSOR (SELECT 2 [(ITEM A) (ITEM B)] from=[(TABLE T)]) order=[(ORDER 2 1) (ORDER A 2 collate=S.C) "
       "(ORDER B 0)])"},
      {"SELECT A FROM T FOR UPDATE OF A, B", "(CURSOR (SELECT 2 [(ITEM A)] from=[(TABLE T)]) update=[A B])"},
      {"SELECT A FROM T FOR READ ONLY", "(CURSOR (SELECT 2 [(ITEM A)] from=[(TABLE T)]) readonly=1)"},
      {"SELECT A FROM T WHERE A > 1 GROUP BY A, B HAVING COUNT(*) > 2",
       "(CURSOR (SELECT 2 [(ITEM A)] from=[(TABLE T)] where=(> A 1) group=[A B] having=(> (COUNT 0) 2)))"},
  };
  for (const TreeCase& t : cases) check(t);
}

// NOT is folded into the tree: EXISTS takes a 1 and T.K = 2 turns into <>. The ON and WHERE
// conditions inside the subquery keep their = because each pushes a fresh negation entry; an
// unmatched push or pop would also disturb T.K, which is parsed afterwards.
TEST_F(QueryActionTest, ConditionsOfSubqueriesAndJoinsStartWithoutNegation) {
  check(
      {"SELECT * FROM T WHERE NOT EXISTS (SELECT * FROM A JOIN B ON A.X = B.Y WHERE A.Z = 1) AND NOT T.K = 2",
       "(CURSOR (SELECT 2 [*] from=[(TABLE T)] where=(AND (EXISTS 1 (SUBQUERY (SELECT 2 [*] from=[(JOIN 0 "
       "(TABLE A) (TABLE B) on=(= A.X B.Y))] where=(= A.Z 1)))) (<> T.K 2))))"});
}

TEST_F(QueryActionTest, GroupingColumnsTakeTheirCollation) {
  namespace tc = tavik::compiler;
  tc::fake::Catalog catalog;
  catalog.collations = {{"APP", "GERMAN", 5001}, {"APP", "PLAIN", 138}};
  tc::fake::FakeDictionary dictionary(std::move(catalog));
  // Has to precede parse, since group_item applies the collations while the GROUP BY columns are
  // reduced.
  dictionary.install();
  const Parsed p =
      parse("SELECT A FROM T GROUP BY A COLLATE APP.GERMAN, B COLLATE APP.PLAIN, C COLLATE X.Y, D");
  EXPECT_EQ(p.tree, "(CURSOR (SELECT 2 [(ITEM A)] from=[(TABLE T)] group=[A B C D]))");
  // Stops the test on a mismatch, because front() below needs a condition to exist.
  ASSERT_EQ(p.codes, std::vector<std::int32_t>{-12632});
  EXPECT_EQ(conditions().front().text, "O\tX.Y");

  // Coercibility and collation of each grouping column: the predefined collation counts as
  // none, an unknown one too.
  const std::int32_t cursor = tc::get_word(c, c.root, tc::stmt::root::statement);
  const std::int32_t query = tc::get_word(c, cursor, tc::stmt::cursor_spec::query);
  std::vector<std::pair<std::int32_t, std::int32_t>> collations;
  // The list is already in source order, and cell 0 ends it.
  for (std::int32_t cell = tc::get_word(c, query, tc::stmt::query_spec::group_by); cell != 0;
       cell = tc::get_word(c, cell, tc::ws::cell_next)) {
    const std::int32_t column = tc::get_word(c, cell, tc::ws::cell_element);
    collations.emplace_back(tc::get_word(c, column, tc::expr::coercibility),
                            tc::get_word(c, column, tc::expr::collation));
  }
  // In order GERMAN, PLAIN, X.Y and D: a written COLLATE gives coercibility 3 even when its name
  // is unknown, while D has none and keeps 0.
  EXPECT_EQ(collations,
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 5001}, {3, 0}, {3, 0}, {0, 0}}));
}

TEST_F(QueryActionTest, NamesAndModesAreChecked) {
  // One character over the limit of 128; the name is reported and cut, and the tree is still built
  // with the rest.
  const std::string long_name(129, 'L');
  check({"SELECT A AS " + long_name + " FROM T",
         "(CURSOR (SELECT 2 [(ITEM A as=\"" + std::string(128, 'L') + "\")] from=[(TABLE T)]))",
         {-12164}});
  check({"SELECT " + long_name + ".* FROM T",
         "(CURSOR (SELECT 2 [" + std::string(128, 'L') + ".*] from=[(TABLE T)]))",
         {-12120}});

  // Set before parse because current_of reads the mode during the reduction.
  c.compile_mode = tavik::compiler::mode_execute_immediate;
  const Parsed p = parse("DELETE FROM T WHERE CURRENT OF C");
  EXPECT_EQ(p.codes, std::vector<std::int32_t>{-12152});
  EXPECT_EQ(conditions().front().text, "N\tWHERE CURRENT OF");
}

}  // namespace
