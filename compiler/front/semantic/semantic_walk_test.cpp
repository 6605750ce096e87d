// The statement walk through the compile driver: the order in which clauses and
// analysers are visited, the statement types of cursors, the errors of the walk and its
// internal limits, against the fake dictionary's fixture. Every analyser's call is noted
// on its way to the routine (noting_analysers.h); stand-ins play the parts of the
// analysers that a case needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/semantic/noting_analysers.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/workspace/diagnostics.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using ct::Compiled;
using ct::CompileOptions;
namespace a = analysis;

std::vector<std::string>& bound() {
  static std::vector<std::string> names;
  return names;
}

// Binds from the fixture and notes the column as written.
void noting_binder(CompileContext* c, std::int32_t node, std::int32_t* context) {
  qmbndc(c, node, context);
  std::array<char, name_text_bytes> name{};
  qmrnms(c, name_mode::column_name, get_word(*c, node, expr::column::name), name.data(), name_text_bytes);
  bound().emplace_back(name.data());
  ct::bind_from_catalog(c, node, context);
}

class SemanticWalkTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    dictionary_.install();
    ASSERT_TRUE(ct::install_fixture_trees(dictionary_, session_));
    bound().clear();
    scope_.table().qmbndc = noting_binder;
    ct::note_analysers(scope_.table());
  }
  fake::FakeDictionary dictionary_{fake::fixture()};
  fake::Catalog& catalog_ = dictionary_.catalog();
  ct::BinderScope scope_{catalog_};
};

TEST_F(SemanticWalkTest, TablesComeFirstThenJoinConditionsGroupByWhereHavingAndTheSelectList) {
  const Compiled r = compile(
      "SELECT T1.ID FROM T1 JOIN T2 ON T1.ID = T2.T1_ID WHERE T2.B > 1 GROUP BY T1.ID HAVING MAX(T2.B) > 2");
  EXPECT_EQ(r.codes, std::vector<std::int32_t>{});
  EXPECT_EQ(bound(), (std::vector<std::string>{"T1.ID", "T2.T1_ID", "T1.ID", "T2.B", "T2.B", "T1.ID"}));
  EXPECT_EQ(ct::take_noted(), (std::vector<std::string>{"qmajty", "qmatdf",                      // FROM
                                                        "qmbndc", "qmbndc", "qmabix",            // ON
                                                        "qmbndc", "qmagrp",                      // GROUP BY
                                                        "qmbndc", "qmaval", "qmabix",            // WHERE
                                                        "qmbndc", "qmasfn", "qmaval", "qmabix",  // HAVING
                                                        "qmbndc", "qmslnk", "qmasel",  // select list
                                                        "qmxfrm", "qmtvie"}));
}

TEST_F(SemanticWalkTest, CursorTypesFollowWhatMakesTheResultReadOnly) {
  struct Case {
    const char* sql;
    std::int32_t plain;    // the statement type
    std::int32_t variant;  // under the cursor variant option
  };
  const Case cases[] = {
      {"SELECT ID FROM T1", 2, 58},
      {"SELECT DISTINCT ID FROM T1", 1, 57},
      {"SELECT ID FROM T1 GROUP BY ID", 1, 57},
      {"SELECT ID FROM T1 UNION SELECT ID FROM T2", 1, 57},
      {"SELECT ID FROM T1 ORDER BY ID", 1, 57},
      {"SELECT T1.ID FROM T1, T2", 1, 57},
      {"SELECT ID FROM T1 FOR READ ONLY", 1, 57},
      {"SELECT ID FROM T1 WHERE ID IN (SELECT DISTINCT T1_ID FROM T2 GROUP BY T1_ID)", 2, 58},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(compile(k.sql).type, k.plain);
    EXPECT_EQ(compile(k.sql, {.cursor_variant = 1}).type, k.variant);
  }
  EXPECT_EQ(compile("SELECT ID FROM T1", {.read_only_cursor = 1}).type, 1);
}

TEST_F(SemanticWalkTest, ForUpdateNeedsAnUpdatableResult) {
  struct Case {
    const char* sql;
    std::vector<std::int32_t> codes;
    bool checked;  // the column list went to its analyser
  };
  const Case cases[] = {
      {"SELECT ID FROM T1 FOR UPDATE OF ID", {}, true},
      {"SELECT ID FROM T1 FOR UPDATE", {}, false},
      {"SELECT ID FROM T1 GROUP BY ID FOR UPDATE OF ID", {err::not_updatable}, true},
      {"SELECT DISTINCT ID FROM T1 FOR UPDATE OF ID", {err::not_updatable}, true},
      {"SELECT ID FROM T1 ORDER BY ID FOR UPDATE OF ID", {err::not_updatable}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(compile(k.sql).codes, k.codes);
    EXPECT_EQ(ct::take_noted({"qmauco"}).size(), k.checked ? 1u : 0u);
  }
}

TEST_F(SemanticWalkTest, EachQuerySpecificationCountsItsOwnDistinct) {
  struct Case {
    const char* sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"SELECT DISTINCT ID FROM T1 WHERE ID IN (SELECT DISTINCT T1_ID FROM T2)", {}},
      {"SELECT DISTINCT COUNT(DISTINCT ID) FROM T1", {err::distinct_twice}},
      {"SELECT COUNT(DISTINCT ID) FROM T1 WHERE ID IN (SELECT DISTINCT T1_ID FROM T2)", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(compile(k.sql).codes, k.codes);
  }
}

TEST_F(SemanticWalkTest, DataChangesResolveTheirTargetAndAdjustTheStatementType) {
  catalog_.table_privileges.push_back({1002, "ALICE", {1, 2, 3, 4}, 0});  // T2 belongs to BOB
  struct Case {
    const char* sql;
    std::int32_t type;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"DELETE FROM T2", 10, {"qmajty", "qmatdf", "qmadel", "qmtvie"}},
      {"DELETE FROM T2 WHERE ID = 1",
       9,
       {"qmajty", "qmatdf", "qmbndc", "qmaval", "qmabix", "qmadel", "qmtvie"}},
      // T1's two stored checks (ID <= 0, ID > 1000000) are analysed last, bound to the target;
      // a literal outside INTEGER's range takes the range check.
      {"UPDATE T1 SET ID = 3000000000",
       7,
       {"qmajty", "qmatdf", "qmbndc", "qmaval", "qmaasg", "qmaval", "qmabix", "qmaval", "qmabix", "qmabix",
        "qmaupd", "qmtvie", "qmbndc", "qmaval", "qmabix", "qmbndc", "qmaval", "qmabix"}},
      // One inside the range takes none.
      {"UPDATE T1 SET ID = 2 WHERE ID = 1",
       6,
       {"qmajty", "qmatdf", "qmbndc", "qmaval", "qmaasg", "qmbndc", "qmaval", "qmabix", "qmaupd", "qmtvie",
        "qmbndc", "qmaval", "qmabix", "qmbndc", "qmaval", "qmabix"}},
      // The written assignment (a literal inside the range: no range check), then the checks,
      // then the defaults of A and NAME.
      {"INSERT INTO T1 (ID) VALUES (1)",
       -1,
       {"qmajty", "qmatdf", "qmaval", "qmains", "qmbndc", "qmaasg", "qmtvie", "qmain2", "qmbndc", "qmaval",
        "qmabix", "qmbndc", "qmaval", "qmabix", "qmbndc", "qmanul", "qmaasg", "qmbndc", "qmaval", "qmaasg"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const Compiled r = compile(k.sql);
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{});
    if (k.type >= 0) {
      EXPECT_EQ(r.type, k.type);
    }
    EXPECT_EQ(ct::take_noted(), k.log);
  }
}

// --- Query levels and the walk's marks that must not leak between them -----------------

// Every select list as it is finished, with the set-function marks of its items and the
// expression context kind its level was entered under.
struct SelectList {
  std::int32_t nested_kind;
  std::vector<std::int32_t> marks;
};
std::vector<SelectList> finished;

void noting_qmasel(CompileContext* c, std::int32_t list, std::int32_t* context) {
  qmasel(c, list, context);
  SelectList s{context[a::ctx::nested_kind], {}};
  for (std::int32_t cell = list; cell != 0; cell = get_word(*c, cell, ws::cell_next)) {
    s.marks.push_back(get_word(*c, get_word(*c, cell, ws::cell_element), select_item::set_function_mark));
  }
  finished.push_back(s);
}

class QueryLevelTest : public SemanticWalkTest {
 protected:
  void SetUp() override {
    SemanticWalkTest::SetUp();
    scope_.table().qmasel = noting_qmasel;
    // The walk's marks are followed here, not where a set function may stand.
    scope_.table().qmasfn = [](CompileContext*, std::int32_t, std::int32_t*) {};
  }
  std::vector<SelectList> run(const char* sql) {
    finished.clear();
    EXPECT_EQ(compile(sql).codes, std::vector<std::int32_t>{});
    return finished;
  }
};

TEST_F(QueryLevelTest, ASetFunctionMarksItsOwnSelectListItem) {
  struct Case {
    const char* sql;
    std::vector<std::vector<std::int32_t>> marks;  // of each select list, in the order finished
  };
  const Case cases[] = {
      {"SELECT MAX(ID), ID FROM T1", {{1, 0}}},
      {"SELECT MAX(ID) + (SELECT B FROM T2), ID FROM T1", {{0}, {1, 0}}},
      {"SELECT (SELECT MAX(B) FROM T2) + MAX(ID) FROM T1", {{1}, {1}}},
      {"SELECT ID, (SELECT B FROM T2 WHERE B = MAX(T1.ID)) FROM T1", {{0}, {0, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    std::vector<std::vector<std::int32_t>> marks;
    for (const SelectList& s : run(k.sql)) marks.push_back(s.marks);
    EXPECT_EQ(marks, k.marks);
  }
}

TEST_F(QueryLevelTest, OnlyTheQueriesOfAnExistsAreEnteredUnderIt) {
  namespace kind = a::context_kind;
  struct Case {
    const char* sql;
    std::vector<std::int32_t> kinds;  // of each select list's level, in the order finished
  };
  const Case cases[] = {
      {"SELECT ID FROM T1 WHERE ID IN (SELECT B FROM T2)", {kind::quantifier, kind::none}},
      {"SELECT (SELECT B FROM T2) FROM T1 WHERE EXISTS (SELECT B FROM T2)",
       {kind::exists, kind::none, kind::none}},
      {"SELECT ID FROM T1 WHERE EXISTS (SELECT B FROM T2 WHERE B > (SELECT B FROM T2))",
       {kind::comparison, kind::exists, kind::none}},
      {"SELECT ID FROM T1 WHERE EXISTS (SELECT (SELECT B FROM T2) FROM T2)",
       {kind::none, kind::exists, kind::none}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    std::vector<std::int32_t> kinds;
    for (const SelectList& s : run(k.sql)) kinds.push_back(s.nested_kind);
    EXPECT_EQ(kinds, k.kinds);
  }
}

// A UNION result column whose type no operand gave: the kind-33 column's mark says so,
// not its type class, which an incompatible operand also leaves at 0.
struct UnionColumn {
  std::int32_t type_class;
  std::int32_t type_unknown;
};
UnionColumn union_column{};

void typing_qmauni(CompileContext* c, std::int32_t list, std::int32_t* columns) {
  if (*columns != 0) return;
  const std::int32_t column = qqcuex(c);
  set_word(*c, column, expr::type_class, union_column.type_class);
  set_word(*c, column, expr::union_result::type_unknown, union_column.type_unknown);
  set_word(*c, get_word(*c, list, ws::cell_element), select_item::word_2, column);
  *columns = list;
}

TEST_F(SemanticWalkTest, AUnionColumnOfNullsOnlyIsReportedOnce) {
  scope_.table().qmauni = typing_qmauni;
  struct Case {
    UnionColumn column;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {{tclass::none, 1}, {err::undetermined_union_column}},
      {{tclass::none, 0}, {}},  // incompatible operands, reported by the merge
      {{tclass::numeric, 0}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.column.type_unknown);
    union_column = k.column;
    EXPECT_EQ(compile("SELECT ID FROM T1 UNION SELECT B FROM T2").codes, k.codes);
  }
}

// --- Internal errors and limits, provoked from inside the walk -------------------------

enum class Misdeed { none, bad_statement, bad_action, fill_stack, many_tables };
Misdeed misdeed = Misdeed::none;
std::int32_t pushes_before_limit = 0;
std::int32_t table_references = 0;

void misbehaving_qmajty(CompileContext* c, std::int32_t table) {
  qmajty(c, table);
  switch (misdeed) {
    case Misdeed::bad_statement: {
      const std::int32_t node = qqwsal(c, stmt::size_bytes);
      set_word(*c, node, stmt::kind, stmt::kind_code::alter_sequence + 1);
      traversal_push(*c, a::action::statement, a::visit::enter, node);
      return;
    }
    case Misdeed::bad_action:
      traversal_push(*c, a::action::having + 1, a::visit::enter, 0);
      return;
    case Misdeed::fill_stack:
      pushes_before_limit = 0;
      while (true) {
        const std::int32_t depth = c->traversal_depth;
        traversal_push(*c, a::action::end, a::visit::leave, 0);
        pushes_before_limit = depth + 1;
      }
    case Misdeed::many_tables:
      // qmatdf then counts the table itself.
      c->summary[a::summary::reference_count] = table_references - 1;
      return;
    case Misdeed::none:
      return;
  }
}

TEST_F(SemanticWalkTest, InternalErrorsAndTheStackLimitLeaveThePhase) {
  scope_.table().qmajty = misbehaving_qmajty;
  struct Case {
    Misdeed misdeed;
    std::int32_t code;
    std::int32_t severity;
  };
  const Case cases[] = {{Misdeed::bad_statement, err::statement_switch, severity_internal},
                        {Misdeed::bad_action, err::main_switch, severity_internal},
                        {Misdeed::fill_stack, err::traversal_stack_full, severity_fatal}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    misdeed = k.misdeed;
    const Compiled r = compile("SELECT ID FROM T1 WHERE ID > 1");
    ASSERT_FALSE(ct::reported().empty());
    EXPECT_EQ(ct::reported().back().code, k.code);
    EXPECT_EQ(ct::reported().back().severity, k.severity);
    EXPECT_EQ(r.code, result_conditions);
    // The walk ends there: the cursor specification is never left.
    EXPECT_EQ(ct::take_noted({"qmtvie"}), std::vector<std::string>{});
  }
  // Entries 1 to 2,047 hold; the 2,048th push is refused.
  EXPECT_EQ(pushes_before_limit, traversal_entries - 1);
  misdeed = Misdeed::none;
}

TEST_F(SemanticWalkTest, AStatementMayMakeAtMost256TableReferences) {
  scope_.table().qmajty = misbehaving_qmajty;
  misdeed = Misdeed::many_tables;
  for (const std::int32_t n : {a::max_table_references, a::max_table_references + 1}) {
    table_references = n;
    EXPECT_EQ(compile("SELECT ID FROM T1").codes, n > a::max_table_references
                                                      ? std::vector<std::int32_t>{err::too_many_references}
                                                      : std::vector<std::int32_t>{});
  }
  misdeed = Misdeed::none;
}

}  // namespace

namespace {

std::array<std::int32_t, 13> root_summary{};  // root words 4 to 15 as the walk left them

void read_root(CompileContext& c) {
  for (std::int32_t w = stmt::root::table_references; w <= stmt::root::temporary_references; ++w) {
    root_summary[static_cast<std::size_t>(w - stmt::root::table_references)] = get_word(c, c.root, w);
  }
}

std::int32_t root_word(std::int32_t w) {
  return root_summary[static_cast<std::size_t>(w - stmt::root::table_references)];
}

TEST_F(SemanticWalkTest, TheSummaryIsCopiedIntoTheRoot) {
  stubs::stub_state().optimizer = read_root;
  root_summary.fill(-1);
  compile("SELECT ID FROM T1 WHERE ID > 1", {.mode = mode_normal});
  EXPECT_EQ(root_word(stmt::root::date_needed), 0);
  EXPECT_EQ(root_word(stmt::root::typed_null_length), a::summary::initial_typed_null_length);
  EXPECT_EQ(root_word(stmt::root::constant_area), 2);  // the literal 1
  root_summary.fill(-1);
  compile("SELECT ID FROM T1 WHERE CURRENT_DATE IS NULL", {.mode = mode_normal});
  EXPECT_EQ(root_word(stmt::root::date_needed), 1);
  EXPECT_EQ(root_word(stmt::root::typed_null), 1);  // IS NULL compares with the NULL value
}

}  // namespace
