// Tests of the syntax actions of INSERT, UPDATE and DELETE: their trees and statement types.
#include <gtest/gtest.h>

#include "compiler/front/parser/action_test_support.h"

namespace {

using tavik::compiler::testing::TreeCase;

class ChangeActionTest : public tavik::compiler::testing::ActionTest {};

// Each case parses one statement, compares its tree, and then checks the statement type, which
// tells the forms apart: DELETE gets 8 with WHERE CURRENT OF, 9 with a condition and 10 without
// WHERE. The last number of an INSERT tree is the source flag, 1 for a row of values and 0 for a
// query.
TEST_F(ChangeActionTest, StatementsBuildTheirNodesAndTypes) {
  const struct {
    TreeCase tree;
    std::int32_t type;
  } cases[] = {
      {{"INSERT INTO T (A, B) VALUES (1, DEFAULT)", "(INSERT (TABLE T) [A B] [1 DEFAULT] 1)"}, 3},
      {{"INSERT INTO S.T SELECT * FROM U",
        "(INSERT (TABLE S.T) - [(SUBQUERY (SELECT 2 [*] from=[(TABLE U)]))] 0)"},
       4},
      {{"INSERT INTO T DEFAULT VALUES", "(INSERT (TABLE T) - - 1)"}, 3},
      {{"INSERT INTO T VALUES (NULL, 'x', :H)", "(INSERT (TABLE T) - [NULL 'x' :H] 1)"}, 3},
      {{"UPDATE T SET A = NULL WHERE CURRENT OF C", "(UPDATE_CURRENT (TABLE T) [(:= A NULL)] cursor=C)"}, 5},
      {{"UPDATE T X SET A = DEFAULT, B = B + 1 WHERE X.K = 1",
        "(UPDATE (TABLE T as=X) [(:= A DEFAULT) (:= B (+ B 1))] where=(= X.K 1))"},
       6},
      {{"UPDATE T SET A = 1", "(UPDATE (TABLE T) [(:= A 1)])"}, 7},
      {{"DELETE FROM T WHERE CURRENT OF :CUR", "(DELETE_CURRENT (TABLE T))"}, 8},
      {{"DELETE FROM T WHERE CURRENT OF C", "(DELETE_CURRENT (TABLE T) cursor=C)"}, 8},
      {{"DELETE FROM T WHERE NOT A = 1", "(DELETE (TABLE T) where=(<> A 1))"}, 9},
      {{"DELETE FROM T", "(DELETE (TABLE T))"}, 10},
  };
  for (const auto& k : cases) {
    check(k.tree);
    EXPECT_EQ(c.statement_type, k.type) << k.tree.sql;
  }
}

// Covers a column name over the limit, which is reported but still gives a tree, and a source that
// does not parse.
TEST_F(ChangeActionTest, ErrorsOfTheTargetsAndColumnsAreReported) {
  const std::string long_name(129, 'C');
  // One character over the limit of 128: the error is reported and the tree carries the name cut
  // to 128.
  check({"UPDATE T SET " + long_name + " = 1",
         "(UPDATE (TABLE T) [(:= " + std::string(128, 'C') + " 1)])",
         {-12156}});
  // The source of INSERT is one query specification: a UNION there is a syntax error.
  const Parsed p = parse("INSERT INTO T SELECT A FROM U UNION SELECT B FROM V");
  // An empty list stops the test here, because front() below needs an element.
  ASSERT_FALSE(p.codes.empty());
  EXPECT_GE(p.codes.front(), -12103);
  EXPECT_LE(p.codes.front(), -12101);
}

}  // namespace
