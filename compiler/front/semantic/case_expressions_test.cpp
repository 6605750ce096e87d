// CASE expressions, subquery values, EXISTS and null tests through the compile driver.
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/semantic/typing_test_support.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using ct::Type4;

class CaseExpressionsTest : public ct::TypingTest {};

TEST_F(CaseExpressionsTest, TheResultsUnite) {
  ct::Value v = item("SELECT CASE WHEN I = 1 THEN 1 ELSE 2.5 END FROM T");
  // The words are type code, length, scale and subcode: the union of 1 and 2.5 needs two digits,
  // one of them after the point.
  EXPECT_EQ(v.type, (Type4{3, 2, 1, 0}));
  EXPECT_EQ(v.nullable, 0);
  // qmacas casts 'x' to national before it forms the union, so the two classes no longer differ.
  v = item("SELECT CASE WHEN I = 1 THEN 'x' ELSE N'y' END FROM T");
  EXPECT_EQ(v.type_class, tclass::national);
  EXPECT_EQ(v.type[0], ctype::nchar);
  v = item("SELECT CASE WHEN I = 1 THEN R ELSE 1.5E0 END FROM T");
  EXPECT_EQ(v.type, (Type4{2, 7, -1, 204}));
}

TEST_F(CaseExpressionsTest, NullResultsTakeTheCasesType) {
  // The NULL result adds no type to the union, so D5's type is copied whole, subcode -1 included.
  const ct::Value v = item("SELECT NULLIF(D5, 0) FROM T");
  EXPECT_EQ(v.type, (Type4{3, 5, 2, -1}));  // the column's own type
  EXPECT_EQ(v.nullable, 1);
  EXPECT_EQ(ct::analysed().root[stmt::root::typed_null], 1);
  EXPECT_GE(ct::analysed().root[stmt::root::typed_null_length], 5);
  // The marker is typed only after the union is complete: it keeps the scale 1 of 1.5 but gets 45
  // digits.
  item("SELECT CASE WHEN I = 1 THEN ? ELSE 1.5 END FROM T");
  ASSERT_EQ(ct::analysed().hosts.size(), 1u);
  EXPECT_EQ(ct::analysed().hosts[0].type, (Type4{3, 45, 1, 0}));
}

TEST_F(CaseExpressionsTest, Errors) {
  EXPECT_EQ(codes("SELECT CASE WHEN I = 1 THEN NULL END FROM T"), std::vector<std::int32_t>{-12275});
  // Markers count as non-null results, so this passes the all-NULL check and fails for want of a
  // type.
  EXPECT_EQ(codes("SELECT CASE WHEN I = 1 THEN ? ELSE ? END FROM T"), std::vector<std::int32_t>{-12274});
  EXPECT_EQ(codes("SELECT CASE WHEN I = 1 THEN 1 ELSE X'01' END FROM T"), std::vector<std::int32_t>{-12273});
  // Large objects are refused even beside the same column, because their class is tested before
  // the classes are compared.
  EXPECT_EQ(codes("SELECT CASE WHEN I = 1 THEN CL ELSE CL END FROM T"), std::vector<std::int32_t>{-12273});
  // Every result is still checked after one that does not fit.
  EXPECT_EQ(codes("SELECT CASE WHEN I = 1 THEN 1 WHEN I = 2 THEN X'01' ELSE BL END FROM T"),
            (std::vector<std::int32_t>{-12273, -12273}));
  // Operand and WHEN value are both markers, so neither can type the other.
  EXPECT_EQ(codes("SELECT CASE ? WHEN ? THEN 1 END FROM T"), std::vector<std::int32_t>{-12262});
}

TEST_F(CaseExpressionsTest, TheCollationDependsOnTheOrderOfTheResults) {
  // K2 sets the collation first, then the literal's 0 differs from it and counts as a conflict.
  ct::Value v = item("SELECT CASE WHEN I = 1 THEN K2 ELSE 'lit' END FROM T");
  EXPECT_EQ(v.collation, 0);
  EXPECT_EQ(v.coercibility, 0);
  // A collation of 0 is replaced by the next result's, so K2 after the literal is no conflict; the
  // literal's coercibility 0 remains the weakest.
  v = item("SELECT CASE WHEN I = 1 THEN 'lit' ELSE K2 END FROM T");
  EXPECT_EQ(v.collation, ct::test_collation);
  EXPECT_EQ(v.coercibility, 0);
}

TEST_F(CaseExpressionsTest, SubqueryValues) {
  const ct::Value v = item("SELECT (SELECT D10 FROM T) FROM T");
  EXPECT_EQ(v.type, (Type4{3, 10, 2, -1}));
  EXPECT_EQ(v.eval_class, eval_class::fixed);  // uncorrelated
  EXPECT_EQ(codes("SELECT MAX((SELECT I FROM T)) FROM T"), std::vector<std::int32_t>{-12571});
  // The subquery is refused here because its owner has a GROUP BY and it stands in the select
  // list.
  EXPECT_EQ(codes("SELECT (SELECT I FROM T) FROM T GROUP BY G"), std::vector<std::int32_t>{-12571});
}

TEST_F(CaseExpressionsTest, ExistsIsAPredicate) {
  items("SELECT I FROM T WHERE EXISTS (SELECT I FROM T)");
  EXPECT_EQ(ct::analysed().where.type_class, tclass::truth);
  EXPECT_EQ(ct::analysed().where.eval_class, eval_class::row);
  // qmaisn passes the operand as its own partner, so a marker finds no type.
  EXPECT_EQ(codes("SELECT I FROM T WHERE ? IS NULL"), std::vector<std::int32_t>{-12262});
}

}  // namespace
