// INSERT, UPDATE and DELETE through the compile driver against a small fake catalog: the
// assignments built for the target, the defaults added, and the reported conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/typing_test_support.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using Codes = std::vector<std::int32_t>;

// One assignment of the analysed statement.
struct Assigned {
  // Ordinal in the base table when the target is a view: VB's only column is T's second and is
  // recorded as 2.
  std::int32_t ordinal = 0;  // of the target column
  std::int32_t value_kind = -1;
  std::int32_t value_class = 0;
  // Stays 0 for every value that is not a cast, so expected rows without one can leave it out.
  std::int32_t cast_operand_class = 0;  // when the value is a cast
  bool operator==(const Assigned&) const = default;
};

struct Change {
  // False until the hook runs, which tells a statement with no assignments from a compile that
  // ended before the hook.
  bool reached = false;
  std::vector<Assigned> assignments;
  std::vector<std::int32_t> check_kinds;  // of the table checks attached
  std::int32_t view_check_kind = -1;      // of the view's check option; -1 for none
};

// The hook is a free function with no access to the fixture, so it hands its result to the tests
// through this one static object.
Change& seen() {
  static Change change;
  return change;
}

// Runs as the optimizer hook and copies what the tests compare out of the compile's workspace,
// following the same element and next words of the list cells as the analysis. Lists end at cell
// 0, and their order is kept, because the tests also check that written assignments come before
// added defaults.
void read_change(CompileContext& c) {
  Change& s = seen();
  s = {};
  s.reached = true;
  const std::int32_t statement = get_word(c, c.root, stmt::root::statement);
  std::int32_t list = 0;
  std::int32_t checks = 0;
  std::int32_t view_check = 0;
  switch (get_word(c, statement, stmt::kind)) {
    case stmt::kind_code::insert:
      list = get_word(c, statement, stmt::insert::assignments);
      checks = get_word(c, statement, stmt::insert::checks);
      view_check = get_word(c, statement, stmt::insert::view_check);
      break;
    case stmt::kind_code::update_searched:
    case stmt::kind_code::update_positioned:
      list = get_word(c, statement, stmt::update::assignments);
      checks = get_word(c, statement, stmt::update::checks);
      view_check = get_word(c, statement, stmt::update::view_check);
      break;
    // DELETE ends here with reached set and all lists empty, since it has neither assignments nor
    // checks to read.
    default:
      return;
  }
  for (std::int32_t cell = checks; cell != 0; cell = get_word(c, cell, ws::cell_next))
    s.check_kinds.push_back(get_word(c, get_word(c, cell, ws::cell_element), expr::kind));
  if (view_check != 0) s.view_check_kind = get_word(c, view_check, expr::kind);
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t assignment = get_word(c, cell, ws::cell_element);
    const std::int32_t value = get_word(c, assignment, expr::assign::value);
    Assigned a;
    a.ordinal = get_word(c, get_word(c, assignment, expr::assign::target), expr::column::ordinal);
    a.value_kind = get_word(c, value, expr::kind);
    a.value_class = get_word(c, value, expr::type_class);
    // The operand word belongs to the layout of a cast node, so it is read only when the kind says
    // that the value is one.
    if (a.value_kind == expr::kind_code::cast)
      a.cast_operand_class = get_word(c, get_word(c, value, expr::cast::operand), expr::type_class);
    s.assignments.push_back(a);
  }
}

// APP.T (1200): A, B INTEGER, C CHARACTER(10) DEFAULT 'x'.
// APP.L (1201): BL BLOB, N NCHAR(10), K CHARACTER(10), U INTEGER (not updatable),
//   P INTEGER (a key column in a NULL databank).
// APP.S (1202): a hidden key column, then X INTEGER.
// APP.P (1203): A, B INTEGER; ALICE holds INSERT and UPDATE on column A only.
fake::Catalog change_catalog() {
  using namespace tavik::dict_type;
  fake::Catalog k;
  // The tables are in schema APP while the statements name them without a schema, so the path has
  // to lead there.
  k.path = {"APP"};
  k.ident = "ALICE";
  struct Spec {
    const char* name;
    std::int32_t type, size;
    std::u32string default_text = {};
    // 1 lets UPDATE set the column, 0 leads to -12238 and a negative value to -12545.
    std::int32_t updatable = 1;
    // Nonzero hides the column: an INSERT without a column list steps over it, and naming it is
    // reported as an unknown column.
    std::int32_t internal_key = 0;
  };
  const auto table = [&](const char* name, std::int32_t id, std::vector<Spec> columns) {
    fake::Table t;
    t.schema = "APP";
    t.name = name;
    // P alone belongs to BOB, so that ALICE's rights on it rest on the privilege rows below.
    t.owner = id == 1203 ? "BOB" : "ALICE";
    t.id = id;
    t.primary_key_id = id;
    t.keylen = 4;
    std::int32_t offset = 0;
    for (const Spec& s : columns) {
      fake::Column column;
      column.name = s.name;
      column.type = s.type;
      column.size = s.size;
      column.record_offset = offset;
      column.default_text = s.default_text;
      column.updatable = s.updatable;
      column.internal_key = s.internal_key;
      // Each column takes 16 bytes of offset whatever its size; the tests build trees and never
      // lay out real records.
      offset += 16;
      // The order of the specs fixes the ordinals, counted from 1 with hidden columns included: X
      // of S is 2.
      t.columns.push_back(column);
    }
    k.tables.push_back(t);
  };
  // The default is SQL text, so the quotes are part of it; without them x would not be a character
  // literal.
  table("T", 1200, {{"A", integer, 10}, {"B", integer, 10}, {"C", character, 10, U"'x'"}});
  table("L", 1201,
        {{"BL", blob, 1000},
         {"N", nchar, 10},
         {"K", character, 10},
         {"U", integer, 10, {}, 0},
         {"P", integer, 10, {}, -1}});
  table("S", 1202, {{"SYSKEY", binary, 12, {}, 1, 1}, {"X", integer, 10}});
  table("P", 1203, {{"A", integer, 10}, {"B", integer, 10}});
  using reader::privilege::insert;
  using reader::privilege::select;
  using reader::privilege::update;
  // This row ends in 1 where the other tables' rows end in 0, and only P has column rows. Together
  // they make INSERT and UPDATE of column A pass and those of B report -12270.
  k.table_privileges.push_back({1203, "ALICE", {select, insert, update}, 1});
  k.column_privileges.push_back({1203, "ALICE", "A", insert});
  k.column_privileges.push_back({1203, "ALICE", "A", update});
  for (std::int32_t id : {1200, 1201, 1202})
    k.table_privileges.push_back({id, "ALICE", {select, insert, update, reader::privilege::delete_}, 0});
  return k;
}

class DataChangeTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    fake_.install();
    // The hook comes after the analysis, so it sees the defaults already appended to the written
    // assignments.
    stubs::stub_state().optimizer = read_change;
  }

  Codes codes(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    // Cleared before each compile, so that a statement which never reaches the hook cannot show
    // the result of the one before.
    seen() = {};
    return compile(sql, {.mode = mode}).codes;
  }
  std::vector<Assigned> assigned(std::string_view sql) {
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failure
    // the recorded list is still returned, and it is empty if the hook did not run.
    EXPECT_EQ(codes(sql), Codes{}) << sql;
    EXPECT_TRUE(seen().reached) << sql;
    return seen().assignments;
  }

  // Built anew for every test, so the views and checks a derived fixture adds do not carry over.
  fake::FakeDictionary fake_{change_catalog()};
};

constexpr std::int32_t literal = expr::kind_code::literal;
constexpr std::int32_t null_value = expr::kind_code::null_value;

TEST_F(DataChangeTest, InsertPairsColumnsWithValuesAndDefaultsTheRest) {
  struct Case {
    std::string sql;
    // In the rows below, class 5 is that of the number literals, 4 that of the character literals,
    // and NULL has 0.
    std::vector<Assigned> assignments;
  };
  // Take (C, A) VALUES ('y', 1): qmains writes ordinals 3 and 1 in the order of the list. qmain2
  // then walks the ordinals from 1, skips 1 and 3 as written, adds NULL for 2, and stops at 4,
  // which does not exist.
  const Case cases[] = {
      // The first two visible columns get the values, the third its default 'x'.
      {"INSERT INTO T VALUES (1, 2)", {{1, literal, 5}, {2, literal, 5}, {3, literal, 4}}},
      {"INSERT INTO T (C, A) VALUES ('y', 1)", {{3, literal, 4}, {1, literal, 5}, {2, null_value, 0}}},
      {"INSERT INTO T DEFAULT VALUES", {{1, null_value, 0}, {2, null_value, 0}, {3, literal, 4}}},
      {"INSERT INTO T (A, C) VALUES (DEFAULT, DEFAULT)",
       {{1, null_value, 0}, {3, literal, 4}, {2, null_value, 0}}},
      // The hidden key column is skipped.
      {"INSERT INTO S VALUES (7)", {{2, literal, 5}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(assigned(k.sql), k.assignments);
  }
}

TEST_F(DataChangeTest, InsertValuesMustBeFixedForOneExecution) {
  // The refused value still uses up its column, so 1 and 'z' pair with B and C and no count error
  // follows.
  EXPECT_EQ(codes("INSERT INTO T VALUES (A, 1, 'z')"), Codes{-12232});
  for (const char* sql : {"INSERT INTO T VALUES (?, NULL, 'z')", "INSERT INTO T VALUES (1 + 2, DEFAULT, 'z')",
                          "INSERT INTO T (A) VALUES (:h)"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(codes(sql), Codes{});
  }
}

TEST_F(DataChangeTest, InsertColumnListErrors) {
  struct Case {
    std::string sql;
    Codes codes;
  };
  // Each case yields a single code. With (A, B) VALUES (1), the values run out at B, which reports
  // and leaves the loop with no value left over for a second report. With (A, A), the repeated
  // column still consumes its value, so the counts agree.
  const Case cases[] = {
      {"INSERT INTO T (A) VALUES (1, 2)", {-12233}},
      {"INSERT INTO T (A, B) VALUES (1)", {-12233}},
      {"INSERT INTO T VALUES (1, 2, 'a', 4)", {-12233}},
      {"INSERT INTO T (A, A) VALUES (1, 2)", {-12267}},
      {"INSERT INTO T (NOSUCH) VALUES (1)", {-12202}},
      {"INSERT INTO S (SYSKEY) VALUES (X'01')", {-12202}},
      // A VARCHAR value for a BLOB column.
      {"INSERT INTO L (BL) VALUES ('abc')", {-12234}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
  }
}

TEST_F(DataChangeTest, AQuerySourceIsCastBetweenCharacterAndNational) {
  constexpr std::int32_t cast = expr::kind_code::cast;
  // U and P get NULL here although UPDATE refuses them: the updatable word is tested only by
  // qmaupd.
  EXPECT_EQ(assigned("INSERT INTO L (K) SELECT N FROM L"),
            (std::vector<Assigned>{{3, cast, tclass::character, tclass::national},
                                   {1, null_value, 0},
                                   {2, null_value, 0},
                                   {4, null_value, 0},
                                   {5, null_value, 0}}));
  EXPECT_EQ(assigned("INSERT INTO L (N) SELECT K FROM L").front(),
            (Assigned{2, cast, tclass::national, tclass::character}));
}

TEST_F(DataChangeTest, UpdateAssignments) {
  // Each target is compared with those before it, and the report is placed at the later one, so
  // two assignments to A give one code.
  EXPECT_EQ(codes("UPDATE T SET A = 1, A = 2"), Codes{-12268});
  EXPECT_EQ(codes("UPDATE L SET U = 1"), Codes{-12238});
  EXPECT_EQ(codes("UPDATE L SET P = 1"), Codes{-12545});
  // DEFAULT assigns the column's default, or NULL without one.
  EXPECT_EQ(assigned("UPDATE T SET C = DEFAULT, B = DEFAULT WHERE A = 1"),
            (std::vector<Assigned>{{3, literal, tclass::character}, {2, null_value, 0}}));
}

TEST_F(DataChangeTest, ColumnPrivilegesOfInsertAndUpdate) {
  EXPECT_EQ(codes("INSERT INTO P (A) VALUES (1)"), Codes{});
  // ASSERT, because the next statement takes the first report and needs one to exist.
  ASSERT_EQ(codes("INSERT INTO P (B) VALUES (1)"), Codes{-12270});
  // Each item is its letter, a tab and the text, with the byte FF between items. The literal is
  // split after \xFF because a following E or A is a hexadecimal digit and would be read as part
  // of the escape.
  EXPECT_EQ(ct::reported().front().text,
            "I\tALICE\xFFM\tINSERT\xFF"
            "E\tB\xFF"
            "A\tP");
  ASSERT_EQ(codes("UPDATE P SET B = 1"), Codes{-12270});
  EXPECT_EQ(ct::reported().front().text,
            "I\tALICE\xFFM\tUPDATE\xFF"
            "E\tB\xFF"
            "A\tP");
  // This mode returns from the column check before the catalog is asked, so the same statement
  // passes.
  EXPECT_EQ(codes("INSERT INTO P (B) VALUES (1)", mode_no_privileges), Codes{});
}

TEST_F(DataChangeTest, AJoinedTargetCannotBeChanged) {
  // The joined form is refused before any table reference is looked at, and the report names only
  // the operation.
  ASSERT_EQ(codes("DELETE FROM (T JOIN S ON T.A = S.X)"), Codes{-12259});
  EXPECT_EQ(ct::reported().front().text, "N\tDELETE");
}

// Table checks and views as targets, with stored images written as the DDL executor
// writes them: T has the check A <= 0 (its violation condition); VT is T's rows with
// A > 0 under a check option, VX has a column derived from an expression, and VJ, a join,
// cannot be changed.
class DataChangeThroughViewsTest : public DataChangeTest {
 protected:
  void SetUp() override {
    DataChangeTest::SetUp();
    struct View {
      const char* name;
      std::int32_t id;
      // 0 makes checked_target refuse the whole view. VX keeps 1, since only its column E is
      // derived and B can still be written.
      std::int32_t updatable;
      std::vector<std::string> columns;
      const char* query;
    };
    const View views[] = {
        {"VT", 1300, 1, {"A", "B"}, "SELECT A, B FROM T WHERE A > 0 WITH CHECK OPTION"},
        {"VX", 1301, 1, {"E", "B"}, "SELECT A + 1 AS E, B FROM T"},
        {"VJ", 1302, 0, {"A"}, "SELECT T.A FROM T, S"},
        {"VB", 1303, 1, {"B"}, "SELECT B FROM T"},
    };
    for (const View& v : views) {
      fake_.catalog().tables.push_back(fake::app_view(v.name, v.id, v.columns, v.updatable));
      const std::vector<std::uint8_t> image =
          ct::view_image(session_, std::string("CREATE VIEW ") + v.name + " AS " + v.query);
      ASSERT_FALSE(image.empty()) << v.name;
      ASSERT_TRUE(ct::store_view(fake_, v.id, image));
    }
    // The stored condition selects the rows that violate the check, which is why the tests expect
    // the kind le and not its opposite.
    const std::vector<std::uint8_t> check = ct::table_check_image(session_, "SELECT * FROM T WHERE A <= 0");
    ASSERT_FALSE(check.empty());
    // T is the first table change_catalog adds. The id 1250 has to match the one the image is
    // stored under below, as the checks are found by table and constraint id.
    fake_.catalog().tables.front().checks = {1250};
    ASSERT_TRUE(ct::store_table_check(fake_, 1200, 1250, check));
    // Building the images runs compiles of its own, so the tests start with no reports left from
    // them.
    ct::clear_reported();
  }
};

TEST_F(DataChangeThroughViewsTest, TableChecksAndTheViewsCheckOptionAreAttached) {
  struct Case {
    std::string sql;
    std::int32_t view_check_kind;
  };
  const Case cases[] = {
      {"INSERT INTO T VALUES (1, 2, 'a')", -1},
      {"UPDATE T SET B = 1", -1},
      // Through the view: its base table's checks and its own check option.
      {"INSERT INTO VT (A) VALUES (1)", expr::kind_code::gt},
      {"UPDATE VT SET B = 1 WHERE A = 2", expr::kind_code::gt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), Codes{});
    // Asserted first because -1 is also the initial view check kind, so the later comparison alone
    // could pass for a statement that never got this far.
    ASSERT_TRUE(seen().reached);
    EXPECT_EQ(seen().check_kinds, std::vector<std::int32_t>{expr::kind_code::le});
    EXPECT_EQ(seen().view_check_kind, k.view_check_kind);
  }
}

TEST_F(DataChangeThroughViewsTest, ViewColumnsPairWithTheirBaseColumns) {
  // VB's only column is T's second: the defaults go to T's first and third columns.
  EXPECT_EQ(assigned("INSERT INTO VB VALUES (5)"),
            (std::vector<Assigned>{
                {2, literal, tclass::numeric}, {1, null_value, 0}, {3, literal, tclass::character}}));
  EXPECT_EQ(assigned("INSERT INTO VB (B) VALUES (DEFAULT)"),
            (std::vector<Assigned>{{2, null_value, 0}, {1, null_value, 0}, {3, literal, tclass::character}}));
  // An UPDATE gets no defaults for the columns it leaves out, so the list holds only the SET
  // column.
  EXPECT_EQ(assigned("UPDATE VB SET B = DEFAULT"), (std::vector<Assigned>{{2, null_value, 0}}));
}

TEST_F(DataChangeThroughViewsTest, ViewsThatCannotTakeTheChange) {
  struct Case {
    std::string sql;
    Codes codes;
    std::string text;
  };
  const Case cases[] = {
      {"INSERT INTO VX (E) VALUES (1)", {-12261}, "E\tE"},
      {"DELETE FROM VJ", {-12258}, "N\tDELETE"},
      {"UPDATE VJ SET A = 1", {-12258}, "N\tUPDATE"},
      {"INSERT INTO VJ VALUES (1)", {-12258}, "N\tINSERT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    ASSERT_EQ(codes(k.sql), k.codes);
    // In "E\tE" the first E is the item's letter and the second the name of the view column.
    EXPECT_EQ(ct::reported().front().text, k.text);
  }
  // B of the same view stands for a plain column of T, so the test for derived columns lets it
  // through.
  EXPECT_EQ(codes("INSERT INTO VX (B) VALUES (1)"), Codes{});
}

}  // namespace
