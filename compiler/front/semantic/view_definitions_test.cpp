// CREATE VIEW, CREATE SCHEMA and the LOAD statements through the compile driver in
// analyse-only mode against the fake dictionary: the view's column names and updatability,
// the ALTER TABLE statements split off a schema's tables, and the checks of a LOAD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/semantic/binding_test_support.h"
#include "compiler/front/semantic/name_binding.h"
#include "compiler/front/tree/statement_layout.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;

// Filled by read_view during one compile. The -1 defaults lie outside the 0 and 1 the tests
// expect, so a statement whose hook never ran fails the comparison instead of passing by accident.
struct View {
  std::vector<std::string> names;
  std::int32_t updatable = -1;
  std::int32_t query_kind = -1;
  std::int32_t grouping_mark = -1;
  std::int32_t without_value = 0;  // names not paired with an item
};
// Static storage carries the results from read_view, which receives no fixture object, to the test
// body. It outlives a single test, so it has to be cleared before each compile that is checked.
View& seen_view() {
  static View v;
  return v;
}

// Stands in for qmavie in the call table. It runs the real routine first and reads the tree
// afterwards, so the values recorded are those the analysis left behind.
void read_view(CompileContext* c, std::int32_t view, const std::int32_t* summary) {
  qmavie(c, view, summary);
  View& v = seen_view();
  for (std::int32_t cell = get_word(*c, view, stmt::create_view::columns); cell != 0;
       cell = get_word(*c, cell, ws::cell_next)) {
    const std::int32_t column = get_word(*c, cell, ws::cell_element);
    // Stored as std::string, so the names can still be compared once the compile has returned.
    v.names.emplace_back(binding::identifier_text(*c, get_word(*c, column, view_column::name)));
    if (get_word(*c, column, view_column::value) == 0) ++v.without_value;
  }
  v.updatable = get_word(*c, view, stmt::create_view::updatable);
  const std::int32_t query = get_word(*c, view, stmt::create_view::query);
  v.query_kind = get_word(*c, query, stmt::kind);
  // The mark belongs to the query itself, so a cursor specification around it has to be stepped
  // through first.
  if (v.query_kind == stmt::kind_code::cursor_spec) {
    v.grouping_mark =
        get_word(*c, get_word(*c, query, stmt::cursor_spec::query), stmt::query_spec::grouping_mark);
  } else {
    v.grouping_mark = get_word(*c, query, stmt::query_spec::grouping_mark);
  }
}

class ViewDefinitionsTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    fake_.install();
    // A fatal failure here leaves SetUp before the hook is set, and the test body is then skipped.
    ASSERT_TRUE(ct::install_fixture_trees(fake_, session_));
    scope_.table().qmavie = read_view;
  }
  std::vector<std::int32_t> codes(std::string_view sql) {
    // read_view appends names, so without this reset the columns of an earlier statement would
    // show up in the next result.
    seen_view() = {};
    return compile(sql).codes;
  }

  fake::FakeDictionary fake_{ct::binding_catalog()};
  ct::AnalyserScope scope_;
};

TEST_F(ViewDefinitionsTest, ColumnsAreNamedOrReported) {
  struct Case {
    std::string sql;
    std::vector<std::int32_t> codes;
    std::vector<std::string> names;
    std::int32_t updatable;
  };
  // An error about names does not change updatability: (P, Q, R) over the two columns X and C
  // gives -12253 but still expects 1, while C * X makes the view 0 even when the column list names
  // it.
  const Case cases[] = {
      {"CREATE VIEW V AS SELECT X, C * X FROM A", {-12251}, {}, 0},
      {"CREATE VIEW V (P, Q) AS SELECT X, C * X FROM A", {}, {"P", "Q"}, 0},
      {"CREATE VIEW V AS SELECT X, C * X AS D FROM A", {}, {"X", "D"}, 0},
      // A column computed from another is named by its alias but cannot be changed.
      {"CREATE VIEW V AS SELECT X, C + 1 AS D FROM A", {}, {"X", "D"}, 0},
      {"CREATE VIEW V AS SELECT X, Y || 'A' AS D FROM A WITH CHECK OPTION", {-12254}, {"X", "D"}, 0},
      {"CREATE VIEW V AS SELECT A.X, B.X FROM A, B", {-12252}, {}, 0},
      {"CREATE VIEW V (P, Q, R) AS SELECT X, C FROM A", {-12253}, {}, 1},
      {"CREATE VIEW V (P) AS SELECT X, C FROM A", {-12253}, {}, 1},
      {"CREATE VIEW V (P, P) AS SELECT X, C FROM A", {-12269}, {}, 1},
      {"CREATE VIEW V AS SELECT DISTINCT X FROM A WITH CHECK OPTION", {-12254}, {"X"}, 0},
      {"CREATE VIEW V AS SELECT X, C FROM A WHERE C > 0 WITH CHECK OPTION", {}, {"X", "C"}, 1},
      {"CREATE VIEW V AS SELECT * FROM A", {}, {"X", "C", "Y"}, 1},
      {"CREATE VIEW V AS SELECT C, COUNT(*) AS N FROM A GROUP BY C", {}, {"C", "N"}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
    // Names are compared for a clean compile or for -12254, which concerns the check option and
    // leaves the names in place. For the other codes the empty list in the table is a filler, not
    // an expectation.
    if (k.codes.empty() || k.codes[0] == -12254) {
      EXPECT_EQ(seen_view().names, k.names);
      EXPECT_EQ(seen_view().without_value, 0);
    }
    // Checked for failing statements too, so the analysis must set the word even when it reports
    // an error.
    EXPECT_EQ(seen_view().updatable, k.updatable);
  }
  codes("CREATE VIEW V AS SELECT C, COUNT(*) AS N FROM A GROUP BY C");
  EXPECT_EQ(seen_view().grouping_mark, 1);
  codes("CREATE VIEW V AS SELECT C FROM A");
  EXPECT_EQ(seen_view().grouping_mark, 0);
}

TEST_F(ViewDefinitionsTest, UnionViewIsNamedFromItsFirstOperandAndNotUpdatable) {
  EXPECT_EQ(codes("CREATE VIEW V AS SELECT X FROM A UNION SELECT Z FROM B"), std::vector<std::int32_t>{});
  // The second operand calls its column Z; the view still takes X.
  EXPECT_EQ(seen_view().names, std::vector<std::string>{"X"});
  EXPECT_EQ(seen_view().updatable, 0);
  EXPECT_EQ(seen_view().query_kind, stmt::kind_code::cursor_spec);  // wrapped for the executor
}

struct Schema {
  std::vector<std::int32_t> kinds;  // of the elements, in order
  std::int32_t count = 0;
  std::int32_t foreign_keys_left = 0;
};
Schema& seen_schema() {
  static Schema s;
  return s;
}

TEST_F(ViewDefinitionsTest, SchemaTablesHandTheirForeignKeysToAlterTable) {
  // The lambda captures nothing and hands its findings over through seen_schema().
  scope_.table().qmasch = [](CompileContext* c, std::int32_t schema) {
    qmasch(c, schema);
    Schema& s = seen_schema();
    // Reset here because this test calls compile directly and so bypasses the clearing in codes().
    s = {};
    s.count = get_word(*c, schema, stmt::create_schema::element_count);
    for (std::int32_t cell = get_word(*c, schema, stmt::create_schema::elements); cell != 0;
         cell = get_word(*c, cell, ws::cell_next)) {
      // A list element is a statement root; the kind is found one step further, on the statement
      // it holds.
      const std::int32_t statement =
          get_word(*c, get_word(*c, cell, ws::cell_element), stmt::root::statement);
      const std::int32_t kind = get_word(*c, statement, stmt::kind);
      s.kinds.push_back(kind);
      if (kind == stmt::kind_code::create_table &&
          get_word(*c, statement, stmt::create_table::foreign_keys) != 0)
        ++s.foreign_keys_left;
      if (kind == stmt::kind_code::alter_constraint) {
        EXPECT_NE(get_word(*c, statement, stmt::alter_constraint::foreign_key), 0);
        EXPECT_EQ(get_word(*c, statement, stmt::alter_constraint::caller_word), 1);
        EXPECT_NE(get_word(*c, statement, stmt::alter_constraint::table), 0);
      }
    }
  };
  // P refers to Q, which is created after it, and Q refers back to P twice. One key plus two gives
  // three ALTER statements, and with the two tables five elements.
  compile(
      "CREATE SCHEMA S CREATE TABLE P (K INT, R INT, FOREIGN KEY (R) REFERENCES Q (K)) "
      "CREATE TABLE Q (K INT, R INT, S INT, FOREIGN KEY (R) REFERENCES P (K), FOREIGN KEY (S) REFERENCES P "
      "(K))");
  const Schema& s = seen_schema();
  using namespace stmt::kind_code;
  // The order matters as well as the number: the split-off statements stand ahead of the tables in
  // the list.
  EXPECT_EQ(s.kinds, (std::vector<std::int32_t>{alter_constraint, alter_constraint, alter_constraint,
                                                create_table, create_table}));
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(s.foreign_keys_left, 0);
}

TEST_F(ViewDefinitionsTest, LoadNeedsATableWithoutTriggersAndTheLoadPrivilege) {
  // The row grants ALICE select alone, so the T3 case expects LOAD to be named as the missing
  // privilege.
  fake_.catalog().table_privileges.push_back({1003, "ALICE", {reader::privilege::select}, 0});
  struct Case {
    std::string sql;
    std::vector<std::int32_t> codes;
    std::string text;
  };
  // In the last text the literal is broken after \xFF because a hex escape takes in every hex
  // digit that follows, and the A would become part of it.
  const Case cases[] = {
      {"START LOAD FOR A", {}, ""},
      {"COMMIT LOAD FOR NOPE", {-12200}, "A\tNOPE"},
      {"ROLLBACK LOAD FOR T1", {-12260}, ""},  // T1 has triggers
      {"START LOAD FOR T3",
       {-12270},
       "I\tALICE\xFFM\tLOAD\xFF"
       "A\tT3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
    // An empty text means the message is not compared. For the others at(0) throws if nothing was
    // reported, rather than reading past the end.
    if (!k.text.empty()) {
      EXPECT_EQ(ct::reported().at(0).text, k.text);
    }
  }
}

}  // namespace
