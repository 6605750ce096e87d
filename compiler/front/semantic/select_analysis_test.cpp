// Select lists, grouping, ORDER BY, FOR UPDATE and UNION through the compile driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/semantic/binding_test_support.h"
#include "compiler/front/values/compiler_types.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;

class SelectAnalysisTest : public ct::BindingTest {};

TEST_F(SelectAnalysisTest, Diagnostics) {
  struct Case {
    const char* sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      // Set functions and columns.
      {"SELECT A, COUNT(*) FROM T1", {-12221}},
      {"SELECT A, COUNT(*) FROM T1 GROUP BY A", {}},
      {"SELECT COUNT(*), MAX(A) FROM T1", {}},
      {"SELECT DISTINCT COUNT(DISTINCT A) FROM T1", {-12207}},
      {"SELECT MAX(NOPE) FROM T1", {-12202}},  // no table to mark
      // Grouping of columns outside set functions.
      {"SELECT ID, B FROM T2 GROUP BY ID", {-12205}},
      {"SELECT SUM(B) FROM T2 HAVING ID > 1", {-12209}},
      {"SELECT ID FROM T2 HAVING ID > 1", {-12209, -12205}},
      {"SELECT ID FROM T2 GROUP BY ID, ID", {-12271}},
      // NULL only under a UNION.
      {"SELECT NULL FROM T1", {-12239}},
      {"SELECT NULL FROM T1 UNION SELECT NULL FROM T2", {-12243}},
      {"SELECT ID FROM T1 UNION SELECT ID, B FROM T2", {-12244}},
      {"SELECT ID FROM T1 UNION SELECT A FROM T1", {-12242}},
      // Subqueries.
      {"SELECT ID FROM T1 WHERE ID IN (SELECT ID, B FROM T2)", {-12208}},
      {"SELECT ID FROM T1 WHERE EXISTS (SELECT * FROM T2)", {}},
      // ORDER BY binds to a result column.
      {"SELECT ID, A FROM T1 ORDER BY 3", {-12224}},
      {"SELECT ID, A FROM T1 ORDER BY 2, 1", {}},
      {"SELECT ID, A FROM T1 ORDER BY A, A", {-12225}},
      {"SELECT ID AS X, A AS X FROM T1 ORDER BY X", {-12236}},
      {"SELECT ID AS K FROM T1 ORDER BY K", {}},
      {"SELECT ID FROM T1 UNION SELECT B FROM T2 ORDER BY 1", {}},
      {"SELECT A FROM T1 ORDER BY A COLLATE GERMAN", {}},
      {"SELECT A FROM T1 ORDER BY A COLLATE NOPE", {-12632}},
      // FOR UPDATE OF.
      {"SELECT ID, A FROM T1 FOR UPDATE OF A", {}},
      {"SELECT ID, A FROM T1 FOR UPDATE OF A, A", {-12227}},
      // * of a table that the FROM list does not name.
      {"SELECT T2.* FROM T1", {-12203}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
  }
}

TEST_F(SelectAnalysisTest, StarItemsExpandInSourceOrder) {
  EXPECT_EQ(names("SELECT * FROM T1"), (std::vector<std::string>{"ID", "A", "NAME"}));
  EXPECT_EQ(names("SELECT T1.*, A FROM T1"), (std::vector<std::string>{"ID", "A", "NAME", "A"}));
  // B1's only column is the merged USING column, which belongs to neither qualifier: its *
  // expands to nothing, wherever it stands, also as the only item.
  EXPECT_EQ(names("SELECT B1.*, X FROM A JOIN B1 USING (C)"), std::vector<std::string>{"X"});
  EXPECT_EQ(names("SELECT X, B1.*, Y FROM A JOIN B1 USING (C)"), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(names("SELECT X, B1.* FROM A JOIN B1 USING (C)"), std::vector<std::string>{"X"});
  EXPECT_EQ(names("SELECT B1.*, B1.* FROM A JOIN B1 USING (C)"), std::vector<std::string>{});
  EXPECT_EQ(names("SELECT X FROM A WHERE EXISTS (SELECT B1.* FROM A JOIN B1 USING (C))"),
            std::vector<std::string>{"X"});
  EXPECT_EQ(names("SELECT * FROM A JOIN B1 USING (C), T2"),
            (std::vector<std::string>{"C", "X", "Y", "ID", "T1_ID", "B"}));
  // In the descriptor modes too.
  for (const std::int32_t mode : {mode_normal, mode_describe_only}) {
    EXPECT_EQ(codes("SELECT * FROM T1 WHERE ID > 1", mode), std::vector<std::int32_t>{});
    EXPECT_EQ(codes("SELECT B1.* FROM A JOIN B1 USING (C)", mode), std::vector<std::int32_t>{});
  }
}

TEST_F(SelectAnalysisTest, OrderByKeysTakeTheirResultPositions) {
  EXPECT_EQ(bound("SELECT ID, A FROM T1 ORDER BY A, 1").order_positions, (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(bound("SELECT ID AS K, A FROM T1 ORDER BY K").order_positions, std::vector<std::int32_t>{1});
}

TEST_F(SelectAnalysisTest, UnionColumnsTakeTheWiderTypeAndBecomeNational) {
  // A CHARACTER(30) and an NVARCHAR(40): national, with an implicit cast of the first.
  const ct::Bound& national = bound("SELECT NAME FROM T1 UNION SELECT NOTE FROM SALES.EVENTS");
  ASSERT_EQ(national.items.size(), 1u);
  EXPECT_EQ(national.items[0].type_class, tclass::national);
  EXPECT_EQ(national.items[0].type[0], ctype::nvarchar);
  EXPECT_EQ(national.items[0].type[1], 40);
  // NULL takes the type of the other operand.
  const ct::Bound& with_null = bound("SELECT NULL FROM T1 UNION SELECT ID FROM T2");
  ASSERT_EQ(with_null.items.size(), 1u);
  EXPECT_EQ(with_null.items[0].type_class, tclass::numeric);
  EXPECT_EQ(with_null.items[0].nullable, 1);
}

TEST_F(SelectAnalysisTest, MinAndMaxMarkTheirTable) {
  const ct::Bound& max = bound("SELECT MAX(ID) FROM T1");
  ASSERT_EQ(max.references.size(), 1u);
  EXPECT_EQ(max.references[0].min_max_mark, 1);
  EXPECT_EQ(max.references[0].min_max_count, 1);
  const ct::Bound& with_count = bound("SELECT MAX(ID), COUNT(*) FROM T1");
  ASSERT_EQ(with_count.references.size(), 1u);
  EXPECT_EQ(with_count.references[0].min_max_mark, 0);
}

}  // namespace
