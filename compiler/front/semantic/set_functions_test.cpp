// Set functions through the compile driver: result types, placement, nesting, correlated
// arguments and the DISTINCT count of the aggregating query.
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/semantic/typing_test_support.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using ct::Type4;

class SetFunctionsTest : public ct::TypingTest {};

TEST_F(SetFunctionsTest, ResultTypes) {
  const std::vector<ct::Value> v = items(
      "SELECT SUM(I), SUM(D40), AVG(D10), AVG(I), AVG(R), COUNT(*), COUNT(C5), MAX(K2), "
      "SUM(INTERVAL '2' DAY) FROM T");
  const Type4 types[] = {{1, 20, 0, 0},   {3, 45, 2, 0},   {3, 20, 12, 0}, {1, 10, 0, 0}, {2, 15, -1, 0},
                         {1, 10, 0, 201}, {1, 10, 0, 201}, {4, 8, -1, -1}, {15, 7, 0, 0}};
  ASSERT_EQ(v.size(), std::size(types));
  for (std::size_t i = 0; i < v.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].type, types[i]);
    EXPECT_EQ(v[i].eval_class, eval_class::set_function);
  }
  // COUNT is never NULL nor negative; the others may be NULL.
  EXPECT_EQ(v[5].nullable, 0);
  EXPECT_EQ(v[5].non_negative, 1);
  EXPECT_EQ(v[6].nullable, 0);
  EXPECT_EQ(v[0].nullable, 1);
  // MAX keeps the column's collation.
  EXPECT_EQ(v[7].collation, ct::test_collation);
  EXPECT_EQ(v[8].type_class, tclass::day_time);
}

TEST_F(SetFunctionsTest, Errors) {
  struct Case {
    std::string sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"SELECT SUM(MAX(I)) FROM T", {-12210}},
      {"SELECT AVG(C5) FROM T", {-12214}},
      {"SELECT I FROM T WHERE SUM(I) > 1", {-12213}},
      {"SELECT DISTINCT COUNT(DISTINCT I) FROM T", {err::distinct_twice}},
      {"SELECT COUNT(DISTINCT I), SUM(DISTINCT G) FROM T", {err::distinct_twice}},
      // O.I belongs to the outer query: its set function must aggregate there.
      {"SELECT I FROM T O WHERE EXISTS (SELECT COUNT(*) FROM T HAVING SUM(O.I + 1) > 1)", {-12212}},
      {"SELECT I FROM T O WHERE EXISTS (SELECT COUNT(*) FROM T HAVING SUM(DISTINCT O.I) > 1)", {-12226}},
      {"SELECT G FROM T O GROUP BY G HAVING EXISTS (SELECT COUNT(*) FROM T HAVING SUM(DISTINCT O.I) > 1)",
       {}},
      // Counted for the outer query, the second DISTINCT there is one too many.
      {"SELECT COUNT(DISTINCT G) FROM T O HAVING EXISTS (SELECT COUNT(*) FROM T HAVING SUM(DISTINCT O.I) > "
       "1)",
       {err::distinct_twice}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
  }
  run("SELECT AVG(C5) FROM T");
  ASSERT_EQ(ct::reported().size(), 1u);
  EXPECT_EQ(ct::reported()[0].text, "N\tNUMERIC or INTERVAL");
}

TEST_F(SetFunctionsTest, ColumnsOutsideASetFunctionMustBeGrouped) {
  struct Case {
    std::string sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"SELECT G, COUNT(*) FROM T GROUP BY G", {}},
      {"SELECT G, I FROM T GROUP BY G", {-12205}},
      {"SELECT SUM(I) FROM T HAVING G > 1", {-12209}},
      {"SELECT COUNT(*) FROM T HAVING COUNT(I) > 1", {}},
      // HAVING is analysed before the select list.
      {"SELECT G FROM T HAVING G > 1", {-12209, -12205}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
  }
}

}  // namespace
