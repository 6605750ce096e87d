// View expansion through the compile driver against the fake dictionary, with views whose
// stored images are written the way the DDL executor writes them: merged views (their
// tables, conditions and column expressions taken into the statement), materialised views
// (a temporary table laid out by the optimizer), views as change targets and views
// defined over views.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/front/semantic/binding_test_support.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/view_expansion.h"
#include "compiler/front/semantic/walk_internal.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
namespace a = tavik::compiler::analysis;
namespace k = expr::kind_code;

struct ViewDef {
  std::string name;
  std::int32_t id;
  std::vector<std::string> columns;
  std::string query;
};

// Views over A (X, C, Y) and B (X, C, Z).
const ViewDef views[] = {
    {"VA", 1080, {"X", "C"}, "SELECT X, C FROM A WHERE X > 0"},
    {"VG", 1081, {"C", "N"}, "SELECT C, COUNT(*) AS N FROM A GROUP BY C"},
    {"VU", 1082, {"X"}, "SELECT X FROM A UNION SELECT Z FROM B"},
    {"VE", 1083, {"P", "C"}, "SELECT X * C AS P, C FROM A"},
    {"VD", 1084, {"C"}, "SELECT DISTINCT C FROM A"},
    {"VN", 1085, {"X", "N"}, "SELECT X, CAST(NULL AS CHAR(10)) AS N FROM A"},
};

fake::Catalog view_catalog() {
  fake::Catalog cat = ct::binding_catalog();
  for (const ViewDef& v : views) {
    cat.tables.push_back(fake::app_view(v.name, v.id, v.columns, 1));
  }
  return cat;
}

// What the optimizer hook read after the walk.
struct Expanded {
  bool reached = false;
  std::int32_t statement_kind = -1;
  std::int32_t where_kind = -1;           // of the query, or of a DELETE or UPDATE
  std::vector<std::int32_t> from_tables;  // table ids of the FROM list (or the change target)
  std::vector<std::int32_t> references;   // root word 4
  std::vector<std::int32_t> value_kinds;  // of the select-list items
  std::int32_t first_query = 0;           // the chain of queries to evaluate first
  std::int32_t not_updatable_view = 0;    // summary word 23
  std::int32_t quantifier = -1;
  std::int32_t typed_null_length = 0;             // root word 14
  std::array<std::int32_t, 4> temporary{};        // first FROM reference: word 143, PKC, RECLEN, KEYLEN
  std::int32_t read_set_offset = -1;              // first FROM reference: word 195
  std::array<std::int32_t, 2> last_first_item{};  // kind and word 2 of the first query's last item
  std::int32_t group_by = 0;                      // of the query
};
Expanded& expanded() {
  static Expanded e;
  return e;
}

std::int32_t w(CompileContext& c, std::int32_t node, std::int32_t word) { return get_word(c, node, word); }

void read_expanded(CompileContext& c) {
  Expanded& e = expanded();
  e = {};
  e.reached = true;
  e.not_updatable_view = a::summary_word(c, a::summary::view_not_updatable);
  e.typed_null_length = w(c, c.root, stmt::root::typed_null_length);
  for (std::int32_t cell = w(c, c.root, stmt::root::table_references); cell != 0;
       cell = w(c, cell, ws::cell_next))
    e.references.push_back(w(c, w(c, cell, ws::cell_element), table_ref::table_id));
  std::int32_t s = w(c, c.root, stmt::root::statement);
  if (w(c, s, stmt::kind) == stmt::kind_code::cursor_spec) s = w(c, s, stmt::cursor_spec::query);
  e.statement_kind = w(c, s, stmt::kind);
  const auto note_primary = [&](std::int32_t primary) {
    const std::int32_t reference = w(c, primary, table_expr::table_reference);
    e.from_tables.push_back(w(c, reference, table_ref::table_id));
    if (e.from_tables.size() == 1) {
      e.temporary = {w(c, reference, table_ref::caller_word), w(c, reference, table_ref::primary_key_count),
                     w(c, reference, table_ref::reclen), w(c, reference, table_ref::keylen)};
      e.read_set_offset = w(c, reference, table_ref::last_caller_word);
    }
  };
  std::int32_t where = 0;
  if (e.statement_kind == stmt::kind_code::query_spec) {
    namespace q = stmt::query_spec;
    where = w(c, s, q::where);
    e.first_query = w(c, s, q::first_queries);
    e.quantifier = w(c, s, q::quantifier);
    e.group_by = w(c, s, q::group_by);
    if (e.first_query != 0 && w(c, e.first_query, stmt::kind) == stmt::kind_code::query_spec) {
      std::int32_t last = 0;
      for (std::int32_t cell = w(c, e.first_query, q::select_list); cell != 0;
           cell = w(c, cell, ws::cell_next))
        last = w(c, cell, ws::cell_element);
      e.last_first_item = {w(c, last, select_item::kind), w(c, last, select_item::word_2)};
    }
    for (std::int32_t cell = w(c, s, q::from); cell != 0; cell = w(c, cell, ws::cell_next))
      note_primary(w(c, cell, ws::cell_element));
    for (std::int32_t cell = w(c, s, q::select_list); cell != 0; cell = w(c, cell, ws::cell_next)) {
      const std::int32_t value = w(c, w(c, cell, ws::cell_element), select_item::word_2);
      e.value_kinds.push_back(value != 0 ? w(c, value, expr::kind) : -1);
    }
  } else if (e.statement_kind == stmt::kind_code::delete_searched ||
             e.statement_kind == stmt::kind_code::update_searched) {
    where = w(c, s,
              e.statement_kind == stmt::kind_code::delete_searched ? stmt::delete_::condition
                                                                   : stmt::update::condition);
    e.first_query = w(c, s, stmt::change::first_query);
    note_primary(w(c, s, stmt::change::table));
  }
  e.where_kind = where != 0 ? w(c, where, expr::kind) : -1;
}

class ViewExpansionTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    fake_.install();
    for (const ViewDef& v : views) {
      const std::vector<std::uint8_t> image =
          ct::view_image(session_, "CREATE VIEW " + v.name + " AS " + v.query);
      ASSERT_FALSE(image.empty()) << v.name;
      ASSERT_TRUE(ct::store_view(fake_, v.id, image));
    }
    ct::clear_reported();
    stubs::stub_state().optimizer = read_expanded;
  }
  // Compiles in mode 7; what the hook read after a compilation without conditions.
  const Expanded& run(std::string_view sql) {
    expanded() = {};
    const ct::Compiled r = compile(sql, {.mode = mode_host_rule_only});
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << sql;
    EXPECT_EQ(r.code, 0) << sql;
    EXPECT_TRUE(expanded().reached) << sql;
    return expanded();
  }

  fake::FakeDictionary fake_{view_catalog()};
};

TEST_F(ViewExpansionTest, MergedViewReadsItsTableUnderItsCondition) {
  const Expanded& e = run("SELECT * FROM VA");
  EXPECT_EQ(e.from_tables, std::vector<std::int32_t>{1060});  // A in place of VA
  EXPECT_EQ(e.references, std::vector<std::int32_t>{1060});
  EXPECT_EQ(e.where_kind, k::gt);  // X > 0
  EXPECT_EQ(e.value_kinds, (std::vector<std::int32_t>{k::column, k::column}));
  EXPECT_EQ(e.not_updatable_view, 0);

  const Expanded& f = run("SELECT C FROM VA WHERE C = 1");
  EXPECT_EQ(f.where_kind, k::and_);  // the statement's condition AND the view's
  EXPECT_EQ(run("SELECT B.Z FROM B, VA WHERE B.X = VA.X").from_tables,
            (std::vector<std::int32_t>{1061, 1060}));
}

TEST_F(ViewExpansionTest, ViewColumnBecomesItsDefiningExpression) {
  const Expanded& e = run("SELECT P, C FROM VE WHERE P > 2");
  EXPECT_EQ(e.value_kinds, (std::vector<std::int32_t>{k::multiply, k::column}));
  EXPECT_EQ(e.from_tables, std::vector<std::int32_t>{1060});
}

TEST_F(ViewExpansionTest, DistinctViewWithoutSetFunctionsIsMaterialised) {
  const Expanded& e = run("SELECT C FROM VD");
  EXPECT_EQ(e.from_tables, std::vector<std::int32_t>{1084});
  EXPECT_EQ(e.temporary[0], 0);
  EXPECT_EQ(e.quantifier, 2);  // the view's DISTINCT stays with its own query
}

TEST_F(ViewExpansionTest, GroupedViewJoinedWithATableIsMaterialised) {
  const Expanded& e = run("SELECT VG.N, B.Z FROM VG, B WHERE VG.C = B.C");
  EXPECT_EQ(e.from_tables, (std::vector<std::int32_t>{1081, 1061}));  // VG stays, as a temporary table
  EXPECT_EQ(e.not_updatable_view, 1);
  EXPECT_NE(e.first_query, 0);  // the view's query is evaluated first
  // No view root any more; two integers of 7 bytes each and the row number, whose 7 bytes
  // end the row and the key. A query's rows have no read-set slot.
  EXPECT_EQ(e.temporary, (std::array<std::int32_t, 4>{0, 3, 21, 21}));
  EXPECT_EQ(e.read_set_offset, 0);
  // VG's own table A counts among the statement's references, beside VG's temporary table.
  std::vector<std::int32_t> references = e.references;
  std::sort(references.begin(), references.end());
  EXPECT_EQ(references, (std::vector<std::int32_t>{1060, 1061, 1081}));
  // The row number item the view's query writes sits where the laid-out row ends.
  EXPECT_EQ(e.last_first_item, (std::array<std::int32_t, 2>{select_item::kind_code::optimizer_first, 14}));
}

TEST_F(ViewExpansionTest, GroupedViewAloneIsMergedWithItsGrouping) {
  const Expanded& e = run("SELECT C, N FROM VG");
  EXPECT_EQ(e.from_tables, std::vector<std::int32_t>{1060});
  EXPECT_EQ(e.value_kinds, (std::vector<std::int32_t>{k::column, k::count}));
  EXPECT_NE(e.group_by, 0);  // the view's GROUP BY C
}

TEST_F(ViewExpansionTest, QueryLevelDecidesBetweenMergeAndTemporaryTable) {
  struct Case {
    const char* sql;
    bool materialised;
  };
  const Case cases[] = {
      {"SELECT C, N FROM VG", false},
      {"SELECT C, N FROM VG WHERE C > 0", true},  // a grouped view under the level's WHERE
      {"SELECT VG.N FROM VG, B", true},           // a grouped view beside another table
      {"SELECT VA.X FROM VA, B", false},
      {"SELECT P, COUNT(*) FROM VE GROUP BY P", true},  // grouping over a computed view column
      {"SELECT C, COUNT(*) FROM VA GROUP BY C", false},
      {"SELECT C FROM VD", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    // A materialised view is read as the temporary table named by the view's id.
    const Expanded& e = run(k.sql);
    ASSERT_FALSE(e.from_tables.empty());
    EXPECT_EQ(e.from_tables[0] >= views[0].id, k.materialised);
  }
}

TEST_F(ViewExpansionTest, UnionViewIsAlwaysMaterialised) {
  const Expanded& e = run("SELECT X FROM VU");
  EXPECT_EQ(e.from_tables, std::vector<std::int32_t>{1082});
  EXPECT_EQ(e.not_updatable_view, 1);
  EXPECT_EQ(e.temporary[0], 0);
}

TEST_F(ViewExpansionTest, ChangeThroughAMergeableViewTakesItsCondition) {
  const Expanded& d = run("DELETE FROM VA WHERE C = 1");
  EXPECT_EQ(d.statement_kind, stmt::kind_code::delete_searched);
  EXPECT_EQ(d.where_kind, k::and_);  // C = 1 AND X > 0
  EXPECT_EQ(d.from_tables, std::vector<std::int32_t>{1060});
  const Expanded& u = run("UPDATE VA SET C = 2 WHERE C = 1");
  EXPECT_EQ(u.where_kind, k::and_);
  EXPECT_EQ(u.from_tables, std::vector<std::int32_t>{1060});
}

TEST_F(ViewExpansionTest, SearchedChangeOfAViewTheCatalogMarksTwoGoesThroughATemporaryTable) {
  for (fake::Table& t : fake_.catalog().tables) {
    if (t.name == "VA") t.view_updatable = 2;
  }
  for (const char* sql : {"DELETE FROM VA WHERE C = 1", "UPDATE VA SET C = 2 WHERE C = 1"}) {
    SCOPED_TRACE(sql);
    const Expanded& e = run(sql);
    EXPECT_EQ(e.from_tables, std::vector<std::int32_t>{1080});
    EXPECT_EQ(e.temporary[0], 0);
    EXPECT_NE(e.first_query, 0);  // the view's query, evaluated before the change
    EXPECT_EQ(e.where_kind, k::eq);
  }
}

TEST_F(ViewExpansionTest, CheckOptionOfAViewOverAViewChecksTheInnerCondition) {
  std::int32_t check_kind = -2;
  static std::int32_t* seen = nullptr;
  seen = &check_kind;
  ct::AnalyserScope scope;
  scope.table().qmavie = [](CompileContext* c, std::int32_t view, const std::int32_t* summary) {
    qmavie(c, view, summary);
    const std::int32_t condition =
        get_word(*c, get_word(*c, view, stmt::create_view::query), stmt::query_spec::check_condition);
    *seen = condition != 0 ? get_word(*c, condition, expr::kind) : -1;
  };
  EXPECT_EQ(compile("CREATE VIEW W AS SELECT * FROM VA WITH CHECK OPTION").codes,
            std::vector<std::int32_t>{});
  EXPECT_EQ(check_kind, k::gt);  // VA's X > 0, though VA has no check option
  EXPECT_EQ(compile("CREATE VIEW W AS SELECT * FROM VA WHERE C = 1 WITH CHECK OPTION").codes,
            std::vector<std::int32_t>{});
  EXPECT_EQ(check_kind, k::and_);
}

TEST_F(ViewExpansionTest, LongestTypedNullOfViewAndStatementIsKept) {
  const std::int32_t own = run("SELECT X FROM VN").typed_null_length;
  EXPECT_GE(own, 10);
  EXPECT_EQ(run("SELECT X, CAST(NULL AS CHAR(20)) AS Q FROM VN").typed_null_length,
            run("SELECT X, CAST(NULL AS CHAR(20)) AS Q FROM A").typed_null_length);
  EXPECT_GT(run("SELECT X, CAST(NULL AS CHAR(20)) AS Q FROM A").typed_null_length, own);
}

TEST(ViewAccessors, AnswerZeroForABaseTable) {
  EXPECT_EQ(qmisvw(nullptr, 0), 0);
  EXPECT_EQ(qmvctr(nullptr, 0, 0), 0);
  EXPECT_EQ(qmgvgl(nullptr, 0), 0);
  EXPECT_EQ(qmglsc(nullptr, 0), 0);
  EXPECT_EQ(qmclog(nullptr, nullptr, 5, 0, k::and_), 5);
  EXPECT_EQ(qmclog(nullptr, nullptr, 0, 6, k::and_), 6);
}

}  // namespace
