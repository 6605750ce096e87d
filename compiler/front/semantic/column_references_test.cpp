// Completion of bound column references: the grouping rules on statements whose columns the
// test binder binds from the fake dictionary's fixture, and outer and view columns on
// nodes built directly.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/typing_rules.h"
#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/context_fixture.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
namespace a = analysis;

// What the real qmacol left on each column it completed.
struct Completed {
  // The class as qmacol left it, not as the binder set it.
  std::int32_t eval_class;
  // It is -1 when the owner is no query specification.
  std::int32_t uncorrelated;  // word 16 of the query that owns the level
};
// The log is static so that the free function noting_qmacol and the tests reach the same one. It
// outlives a single test, which is why SetUp clears it.
std::vector<Completed>& completed() {
  static std::vector<Completed> log;
  return log;
}

// The real function runs first, so the entry shows the query's mark at that moment, after this
// column but before the next one. The order of the entries is the order in which columns are
// completed.
void noting_qmacol(CompileContext* c, std::int32_t node, std::int32_t* context) {
  qmacol(c, node, context);
  const std::int32_t owner = context[a::ctx::owner];
  // The uncorrelated word may be read only from a query specification, so the kind is tested
  // before.
  const bool query = owner != 0 && get_word(*c, owner, stmt::kind) == stmt::kind_code::query_spec;
  completed().push_back(
      {get_word(*c, node, expr::eval_class), query ? get_word(*c, owner, stmt::query_spec::uncorrelated) : -1});
}

class GroupingTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    dictionary_.install();
    completed().clear();
    // Replaces the entry in the walk's table, so that columns completed by the walk pass through
    // the log.
    scope_.table().qmacol = noting_qmacol;
  }
  // The order of these three members matters: the catalog reference needs the dictionary, and the
  // binder scope needs the catalog. They are destroyed in the opposite order.
  fake::FakeDictionary dictionary_{fake::fixture()};
  fake::Catalog& catalog_ = dictionary_.catalog();
  ct::BinderScope scope_{catalog_};
};

// The statements are compiled whole, so the grouping flags and levels are those the walk sets, not
// values made up by the test.
TEST_F(GroupingTest, ColumnsOutsideSetFunctionsMustBeGrouped) {
  struct Case {
    const char* sql;
    std::vector<std::int32_t> codes;
  };
  // COUNT(B) in HAVING passes because qmacol returns early inside a set function. ID in both
  // HAVING and the select list gives two errors, HAVING first. T2.ID matches the grouped ID
  // although only one of them is qualified, and B in WHERE is under neither rule.
  const Case cases[] = {
      {"SELECT ID, COUNT(*) FROM T2 GROUP BY ID", {}},
      {"SELECT ID, B FROM T2 GROUP BY ID", {-12205}},
      {"SELECT SUM(B) FROM T2 HAVING ID > 1", {-12209}},
      {"SELECT COUNT(*) FROM T2 HAVING COUNT(B) > 1", {}},
      {"SELECT ID FROM T2 HAVING ID > 1", {-12209, -12205}},
      {"SELECT T2.ID FROM T2 GROUP BY ID", {}},
      {"SELECT ID FROM T2 WHERE B > 1", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const ct::Compiled r = compile(k.sql);
    EXPECT_EQ(r.codes, k.codes);
    EXPECT_FALSE(r.internal_error);
  }
}

// A column of the outer table inside a subquery is an outer reference, and the subquery
// now depends on the outer row.
TEST_F(GroupingTest, CorrelatedReferenceClearsTheUncorrelatedMark) {
  EXPECT_EQ(compile("SELECT ID FROM T1 WHERE ID IN (SELECT T1_ID FROM T2 WHERE T2.B = T1.ID)").codes,
            std::vector<std::int32_t>{});
  // The five are ID and ID of the outer query and T1_ID, T2.B and T1.ID of the subquery. A fixed
  // count also catches columns completed twice or not at all.
  ASSERT_EQ(completed().size(), 5u);
  std::int32_t outer = 0;
  for (std::size_t i = 0; i < completed().size(); ++i) {
    const Completed& k = completed()[i];
    if (k.eval_class == eval_class::outer_column) {
      ++outer;
      // qmacol clears the mark before the entry is made, so the outer reference itself already
      // shows 0.
      EXPECT_EQ(k.uncorrelated, 0);
      // The index is unsigned, so i - 1 would wrap around if the outer column came first.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(completed()[i - 1].uncorrelated, 1) << "T2.B comes first, in the still uncorrelated subquery";
    } else {
      EXPECT_EQ(k.eval_class, eval_class::column);
    }
  }
  // Without this count the loop would also pass when no column had been recognised as an outer
  // one.
  EXPECT_EQ(outer, 1);
}

// Nodes built directly: a view column and the levels of the analysis context.
class ViewColumns : public ct::ContextFixture {
 protected:
  void SetUp() override {
    ContextFixture::SetUp();
    // The context is built from the outer query inward. Afterwards it stands at level 1 with the
    // inner query as owner, so a table of level 0 is an outer one for each test and a table of
    // level 1 is local.
    analysis_.fill(0);
    outer_query_ = query();
    inner_query_ = query();
    qmqini(&c, outer_query_, a::flag::result_query, analysis_.data());
    qmqset(&c, outer_query_, analysis_.data());  // level 0
    outer_table_ = table(0);
    qmqset(&c, inner_query_, analysis_.data());  // level 1
  }
  std::int32_t query() {
    const std::int32_t node = qqwsal(&c, stmt::size_bytes);
    // All words are cleared first so that GROUP BY and HAVING are absent and the grouping rules
    // report nothing. The uncorrelated mark starts at 1 to make its clearing visible.
    for (std::int32_t w = 0; w < stmt::size_words; ++w) set_word(c, node, w, 0);
    set_word(c, node, stmt::kind, stmt::kind_code::query_spec);
    set_word(c, node, stmt::query_spec::uncorrelated, 1);
    return node;
  }
  std::int32_t table(std::int32_t level) {
    const std::int32_t node = qqwsal(&c, table_ref::size_words * 4);
    // The level is the one word of a table reference that qmacol itself reads.
    set_word(c, node, table_ref::query_level, level);
    return node;
  }
  // A column reference of `table` standing for `view_expression`.
  std::int32_t column(std::int32_t table, std::int32_t view_expression, std::int32_t null_option) {
    const std::int32_t node = qqccmx(&c, nullptr, 0);
    set_word(c, node, expr::column::table_reference, table);
    set_word(c, node, expr::column::view_expression, view_expression);
    set_word(c, node, expr::column::null_value_option, null_option);
    // Each column gets a statistics node of its own. With a shared one, the copying from a view's
    // column could not be told from its absence.
    set_word(c, node, expr::column::statistics, qqcmsc(&c, -1, 0, 0, 0.0, 0.0));
    // DECIMAL(10,2) makes the expected type class numeric.
    set_word(c, node, expr::data_type, qqctyp(&c, ctype::decimal, 10, 2, 0));
    return node;
  }
  std::array<std::int32_t, a::words> analysis_{};
  std::int32_t outer_query_ = 0;
  std::int32_t inner_query_ = 0;
  std::int32_t outer_table_ = 0;
};

TEST_F(ViewColumns, PlainViewColumnKeepsDomainSubcodeAndNullability) {
  const std::int32_t base = column(table(1), 0, 0);
  set_word(c, get_word(c, base, expr::column::statistics), column_stats::domain_id, 55);
  set_word(c, get_word(c, base, expr::column::statistics), column_stats::subcode, subcode::numeric);
  // The base column has to be completed before a view column refers to it, since qmacol copies
  // domain, subcode and nullability only from an expression whose class is already column.
  qmacol(&c, base, analysis_.data());
  ASSERT_EQ(word(base, expr::eval_class), eval_class::column);

  // The null option 1 given here differs from the base's 0, so the nullable of 0 below proves that
  // the base's option replaced it.
  const std::int32_t view_column = column(table(1), base, 1);
  qmacol(&c, view_column, analysis_.data());
  const std::int32_t stats = word(view_column, expr::column::statistics);
  EXPECT_EQ(word(stats, column_stats::domain_id), 55);
  EXPECT_EQ(word(stats, column_stats::subcode), subcode::numeric);
  EXPECT_EQ(word(view_column, expr::nullable), 0);
  EXPECT_EQ(word(view_column, expr::eval_class), eval_class::column);
  EXPECT_EQ(word(view_column, expr::type_class), tclass::numeric);
  // The table is of level 1, the current one, so nothing makes the subquery depend on an outer
  // row.
  EXPECT_EQ(word(inner_query_, stmt::query_spec::uncorrelated), 1);
  // Only the view column is listed for the level.
  const std::int32_t listed = analysis_[a::ctx::view_columns];
  ASSERT_NE(listed, 0);
  EXPECT_EQ(word(listed, 0), view_column);
  EXPECT_EQ(word(listed, 1), 0);
}

TEST_F(ViewColumns, OuterViewExpressionBecomesAnOuterExpression) {
  const std::int32_t sum = qqcbix(&c, nullptr, expr::kind_code::add, 0, 0, 0, 0);
  // The class is set by hand because this addition has not been analysed; qmacol reads it to
  // choose the column's class.
  set_word(c, sum, expr::eval_class, eval_class::row);
  const std::int32_t outer = column(outer_table_, sum, 1);
  qmacol(&c, outer, analysis_.data());
  EXPECT_EQ(word(outer, expr::eval_class), eval_class::outer);
  // For a view expression that is not a plain column, the reference keeps its own null option,
  // here 1.
  EXPECT_EQ(word(outer, expr::nullable), 1);
  EXPECT_EQ(word(inner_query_, stmt::query_spec::uncorrelated), 0);

  // With no view expression behind it, the column depends on the table itself, and the class is
  // outer_column instead of outer.
  const std::int32_t plain = column(outer_table_, 0, 1);
  qmacol(&c, plain, analysis_.data());
  EXPECT_EQ(word(plain, expr::eval_class), eval_class::outer_column);
  const std::int32_t tables = word(plain, expr::depends_on);
  ASSERT_NE(tables, 0);
  EXPECT_EQ(word(tables, 0), outer_table_);
  // An unbound reference is left alone.
  const std::int32_t unbound = column(0, 0, 1);
  // The class is set to 0 beforehand so that any change by qmacol would show.
  set_word(c, unbound, expr::eval_class, 0);
  qmacol(&c, unbound, analysis_.data());
  EXPECT_EQ(word(unbound, expr::eval_class), 0);
}

}  // namespace
