/*
 * Runs the dictionary primitives that insert, list and drop the rows of tables, views, uses and
 * syntax trees, and the generic record reader, against a small hand-written catalog, and checks
 * them by answer code and by the rows left afterwards. The fixture writes the catalog, starts
 * normally and begins a work; a test then calls a primitive with a status record whose word 0
 * carries the mode in and the code out. A listing or a drop by group starts with a nonzero mode
 * and goes on with mode 0 until the code is no longer 0. Rows are read back through row(), which
 * takes a new cursor order number first. The tests share the catalog's rows, so a row added there
 * can change the lists and counts they expect.
 */
#include "dictionary/primitives/views.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/images/package_cache_test_support.h"
#include "dictionary/images/thread_images_fixture.h"

namespace tavik::testing {
namespace {

// A small catalog of tables and views with the rows that describe them, written before the
// normal start (the fixture's writer opens its statements without the databank bookkeeping
// a transaction needs); each test then runs in a dictionary work begun on it.
//   base tables 1010 S.T (databank 5, Level-2 approved; keys 100 INDEX of 9 bytes and 101
//     PRIMARY KEY of 7), 1011 R.T2 (databank 6), 1012 S.U (databank 5);
//   views 1020 S.V on 1010, 1022 R.V2, 1023 S.V3, 1024 Q.W without its VIEWS row;
//   uses of 1010 by the views 1031 and 1032, the procedure 1033 and the view 1034, of the
//   view 1020 by 1035; syntax trees of 1020, 1031, 1032 (two each) and 1033; the synonyms
//   3, 5 and 7. Ids start at 1000, above the catalog's own tables.
class ViewPrimitives : public DictionaryWorkTest {
 protected:
  // Points into the characters of `s` itself and carries no length, so the text must outlive the
  // call, and an argument passed without a length is written out in full width, as "OR " and "= "
  // are.
  static const std::uint8_t* text_of(std::string_view s) { return pr::as_bytes(s).data(); }
  // Counts bytes, not characters: a national text gives three times its character count, which is
  // why the view definition's length is divided by 3 before it is passed.
  static std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }
  // A national text in its stored form: three bytes a character.
  static std::string national(std::string_view s) {
    std::string stored;
    // The braces build the string from a list of characters, so the zero bytes are kept; a plain
    // literal would end at its first zero. "AB" becomes 00 00 41 00 00 42.
    for (const char c : s) stored += std::string{'\0', '\0', c};
    return stored;
  }
  // SetUp passes these ids to structure_rows before catalog() writes a row. The list does not name
  // every table the catalog uses: OBJECTS, TABLES and COLUMNS are written without standing here.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids;
    for (const std::string_view name :
         {"SYNONYMS", "VIEWS", "TABLE_PRIVILEGES", "COLUMN_PRIVILEGES", "OBJECT_OBJECT_USE", "OBJECT_COLUMN_USE",
          "COLUMN_OBJECT_USE", "SOURCE_DEFINITION", "AST_CODES", "AST_SOURCES", "LEVEL2_RESTRICT",
          "LEVEL2_VIEWCOL", "LEVEL2_VIEWRES"}) {
      ids.push_back(sysid_of(name));
    }
    return ids;
  }
  // DictionaryWorkTest's start, with the catalog written before the normal start.
  void SetUp() override {
    ThreadImages::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here, or the catalog would be written on a fixture that is not set up.
    if (HasFatalFailure()) return;
    for (const std::int32_t sysid : structures()) structure_rows(sysid);
    ASSERT_NO_FATAL_FAILURE(catalog());
    write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
    ASSERT_NO_FATAL_FAILURE(system_databanks());
    // The session's databanks and the work need a started system. If the start fails, the
    // assertion leaves SetUp and the test body is not run.
    ASSERT_EQ(start(en::start_mode::normal), 0);
    databanks_of_the_session();
    begin();
  }
  void catalog() {
    object(1010, "S", "T", false, 5, "YES");
    // The use row names 1011 before that table has rows of its own; the rows are written by id, so
    // the order of the objects here does not matter.
    described(1010, 1011);
    // The keys differ in length so that the drop test can tell them apart: the answer 7 must come
    // from the PRIMARY KEY, not from the INDEX, which has the lower id and a length of 9.
    constraint(1010, 100, "INDEX", 9);
    constraint(1010, 101, "PRIMARY KEY", 7);
    object(1011, "R", "T2", false, 6);
    object(1012, "S", "U", false, 5);
    described(1012, 1011);
    object(1020, "S", "V", true);
    // This also writes the use of 1010 by 1020, the first entry in the lists of views that use
    // 1010.
    described(1020, 1010);
    write("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 1010}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", 1020},
                                {"USED_BY_TYPE", "VIEW"}, {"PRIVILEGE_TYPE", "SELECT"}});
    write("AST_SOURCES", {{"ASTS_SYSID", 1020}, {"SEQUENCE_NO", 1}});
    // Column 1 of the view stands on column 4 of 1010. A view column later placed on 1020 column 1
    // must therefore be stored with the base 1010 column 4.
    write("LEVEL2_VIEWCOL", {{"VTABID", 1020}, {"VCOLNO", 1}, {"BTABID", 1010}, {"BCOLNO", 4}});
    write("LEVEL2_VIEWRES", {{"VTABID", 1020}, {"SEQNO", 1}});
    object(1022, "R", "V2", true);
    // Of the views 1020, 1022 and 1023 only the middle one is in schema R, so a drop of the views
    // of S has to step over it.
    object(1023, "S", "V3", true);
    object(1024, "Q", "W", true);
    // The last argument makes this write take away the VIEWS row that object() has just written.
    // The OBJECTS and TABLES rows stay, which gives the drop test an inconsistent view.
    write("VIEWS", {{"VIEW_SYSID", 1024}}, true);
    // The procedure's id lies between those of the views. A listing that stops at the first user
    // of another kind ends after 1032, while one that passes over it also reaches 1034.
    for (const auto& [user, type] : {std::pair{1031, "VIEW"}, {1032, "VIEW"}, {1033, "PROCEDURE"}, {1034, "VIEW"}}) {
      write("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 1010}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", user},
                                  {"USED_BY_TYPE", std::string(type)}});
    }
    write("OBJECT_OBJECT_USE",
          {{"OBJECT_SYSID", 1020}, {"OBJECT_TYPE", "VIEW"}, {"USED_BY_SYSID", 1035}, {"USED_BY_TYPE", "VIEW"}});
    // Two trees a view show whether a removal takes every sequence number or only the first. View
    // 1034 gets none, yet the removal of trees still has to answer it.
    for (const std::int32_t view : {1020, 1031, 1032}) {
      syntax_tree(view, 1);
      syntax_tree(view, 2);
    }
    syntax_tree(1033, 1);
    for (const std::int32_t id : {7, 3, 5}) write("SYNONYMS", {{"SYNONYM_SYSID", id}, {"ORDINARY_SYSID", 100 + id}});
  }

  // An object with its OBJECTS and TABLES rows: a base table (in `databank`) or a view.
  void object(std::int32_t id, const std::string& schema, const std::string& name, bool view = false,
              std::int32_t databank = 1, const char* level2 = "NO ") {
    const std::string type = view ? "VIEW" : "BASE TABLE";
    write("OBJECTS", {{"OBJECT_SYSID", id}, {"OBJECT_TYPE", type}, {"OBJECT_SCHEMA", schema}, {"OBJECT_NAME", name}});
    // DATABANK_SYSID is null for a view, whatever `databank` says. The default "NO " is padded to
    // the three characters of "YES".
    write("TABLES", {{"TABLE_SYSID", id},
                     {"TABLE_TYPE", type},
                     {"TABLE_NOCOLS", 2},
                     {"TABLE_RECLEN", 50},
                     {"IS_LEVEL2_APPROVED", std::string(level2)},
                     {"DATABANK_SYSID", view ? Value{Null{}} : Value{databank}}});
    if (view) write("VIEWS", {{"VIEW_SYSID", id}, {"CHECK_OPTION", "NONE"}, {"VIEW_DEFINITION", national("X")}});
  }
  // The rows that describe table or view `id` besides OBJECTS and TABLES, one or two of a
  // kind; `other` is an object it uses.
  void described(std::int32_t id, std::int32_t other) {
    // Two columns give each of these tables two rows for `id`, so a drop that stops after one row
    // leaves something behind.
    for (const std::string column : {"A", "B"}) {
      write("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", column}, {"ORDINAL_POSITION", column == "A" ? 1 : 2},
                        {"DATA_TYPE", "INTEGER"}});
      write("COLUMN_PRIVILEGES", {{"TABLE_SYSID", id}, {"COLUMN_NAME", column}, {"PRIVILEGE_TYPE", "UPDATE"},
                                  {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}});
      write("COLUMN_OBJECT_USE",
            {{"OBJECT_TYPE", "DOMAIN"}, {"OBJECT_SYSID", 900}, {"TABLE_SYSID", id}, {"COLUMN_NAME", column}});
    }
    write("TABLE_PRIVILEGES", {{"TABLE_SYSID", id}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", "ADAM"},
                               {"GRANTOR", "_SYSTEM"}});
    // The user's type is VIEW even when `id` is a base table such as 1010. rows_left asks for the
    // same key, so both places must change together.
    write("OBJECT_OBJECT_USE",
          {{"OBJECT_SYSID", other}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", id}, {"USED_BY_TYPE", "VIEW"}});
    write("SOURCE_DEFINITION", {{"SOURCE_SYSID", id}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "VIEW"},
                                {"SEQUENCE_NO", 1}});
  }
  void constraint(std::int32_t table, std::int32_t id, const std::string& type, std::int32_t key_length) {
    constraint_row({table, id, type, 1, key_length, 2, 50});
  }
  // A catalog row read back as a later statement of the transaction sees it, after the
  // changes of the primitives run before.
  std::optional<std::vector<Value>> row(std::string_view table, std::initializer_list<Named> key,
                                        std::initializer_list<Named> like) {
    const std::int32_t transaction = pw(usr_, usr_block::tp);
    // The counter is raised first and the session takes the new value: a counter of 4 becomes 5,
    // and the read runs with 5. Reading with an older number could miss what the last primitive
    // changed.
    pw(usr_, usr_block::cursor_order_number) = ++pw(transaction, tp::cursor_order_counter);
    return read(table, key, like);
  }
  void syntax_tree(std::int32_t view, std::int32_t sequence) {
    write("AST_CODES", {{"AST_SYSID", view}, {"AST_VERSION", 1}, {"STRUCT_VERSION", 1}, {"SEQUENCE_NO", sequence}});
  }
  bool has_tree(std::int32_t view, std::int32_t sequence) {
    return row("AST_CODES", {{"AST_SYSID", view}, {"AST_VERSION", 1}, {"STRUCT_VERSION", 1}, {"SEQUENCE_NO", sequence}},
                {{"AST_SYSID", 0}})
        .has_value();
  }
  bool has(std::string_view table, std::initializer_list<Named> key) {
    // No columns are asked for, so a row that exists gives an empty vector and a missing one gives
    // nullopt; only has_value() tells them apart.
    return row(table, key, {}).has_value();
  }
  bool object_use(std::int32_t object, const std::string& type, std::int32_t user, const std::string& user_type) {
    return has("OBJECT_OBJECT_USE",
               {{"OBJECT_SYSID", object}, {"OBJECT_TYPE", type}, {"USED_BY_SYSID", user}, {"USED_BY_TYPE", user_type}});
  }
  // Whether any row describing `id` is left, table by table.
  std::vector<std::string> rows_left(std::int32_t id, std::int32_t other) {
    // Probes one row in each of eight tables, the ones object() and described() fill. An empty
    // result means that no probed row is left, and a size of 8 that the object is untouched.
    // `other` must be the id given to described(). Uses of `id` by other objects are not looked
    // at, because a drop leaves them in place.
    std::vector<std::string> left;
    auto check = [&](std::string_view table, std::initializer_list<Named> key) {
      if (has(table, key)) left.emplace_back(table);
    };
    check("OBJECTS", {{"OBJECT_SYSID", id}});
    check("TABLES", {{"TABLE_SYSID", id}});
    check("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "B"}});
    check("COLUMN_PRIVILEGES", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "A"}, {"PRIVILEGE_TYPE", "UPDATE"},
                                {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}});
    check("COLUMN_OBJECT_USE",
          {{"OBJECT_TYPE", "DOMAIN"}, {"OBJECT_SYSID", 900}, {"TABLE_SYSID", id}, {"COLUMN_NAME", "B"}});
    check("TABLE_PRIVILEGES", {{"TABLE_SYSID", id}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", "ADAM"},
                               {"GRANTOR", "_SYSTEM"}});
    check("OBJECT_OBJECT_USE",
          {{"OBJECT_SYSID", other}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", id}, {"USED_BY_TYPE", "VIEW"}});
    check("SOURCE_DEFINITION", {{"SOURCE_SYSID", id}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "VIEW"},
                                {"SEQUENCE_NO", 1}});
    return left;
  }

  // `table` and `databank` go into the call and come back from it, so a loop can hand the previous
  // answer to the next call.
  struct Dropped {
    std::int32_t code, table, databank, key_length, record_length;
  };
  // Mode 1 drops the table with the given id, mode 2 the first table of a databank, mode 3 the
  // first of a schema, and mode 0 the next one of the group begun before.
  Dropped drop_table(std::int32_t mode, std::int32_t table = 0, std::int32_t databank = 0,
                     std::string_view schema = "") {
    auto s = status(mode);
    // The lengths start at -1, which is no size in the catalog, so a length that was not answered
    // does not pass for a real one.
    Dropped d{0, table, databank, -1, -1};
    dddtb1_c(s.data(), &d.table, &d.databank, text_of(schema), length_of(schema), &d.key_length, &d.record_length);
    d.code = s[0];
    return d;
  }
  // Mode 1 drops the view with the given id, mode 2 the first view of a schema and mode 0 the next
  // one. Mode 2 thus means something else here than in drop_table, where it goes by databank.
  std::pair<std::int32_t, std::int32_t> drop_view(std::int32_t mode, std::int32_t view,
                                                  std::string_view schema = "") {
    auto s = status(mode);
    // `view` is the function's own copy, passed by address: it brings the id in for mode 1 and
    // holds the id of the dropped view for the pair returned below.
    dddvw1_c(s.data(), &view, text_of(schema), length_of(schema));
    return {s[0], view};
  }
};

// --- Insertions -------------------------------------------------------------------------------

TEST_F(ViewPrimitives, RestrictionTermsAreInsertedOnceBySequence) {
  // The value goes in without a length of its own, so the buffer has the full width and is blank
  // behind "ABC"; the 3 in the calls is the restriction's length.
  std::string value(pr::restriction::value_bytes, ' ');
  value.replace(0, 3, "ABC");
  // The same keys are inserted twice: the first round must answer 0, the second 2 for a duplicate.
  // In the second round the domain restriction comes with length 9 instead of 3, so an overwritten
  // row would show.
  for (const std::int32_t expected : {0, 2}) {
    auto s = status();
    ddivr1_c(s.data(), 70, 1, text_of("AND"), 1012, 3, text_of("<>"), 3, text_of(value));
    EXPECT_EQ(s[0], expected) << "view restriction";
    s = status();
    ddirs1_c(s.data(), 80, 1, text_of("OR "), text_of("= "), expected == 0 ? 3 : 9, text_of(value));
    EXPECT_EQ(s[0], expected) << "domain restriction";
  }
  // The values come back without trailing blanks: the padded value reads "ABC", and below "OR "
  // reads "OR" and "= " reads "=".
  EXPECT_EQ(row("LEVEL2_VIEWRES", {{"VTABID", 70}, {"SEQNO", 1}},
                 {{"LOGOP", ""}, {"BTABID", 0}, {"BCOLNO", 0}, {"RELOP", ""}, {"LENGTH", 0}, {"RESVALUE", ""}}),
            (std::vector<Value>{"AND", 1012, 3, "<>", 3, "ABC"}));
  EXPECT_EQ(row("LEVEL2_RESTRICT", {{"DOMAINID", 80}, {"SEQNO", 1}},
                 {{"LOGOP", ""}, {"RELOP", ""}, {"LENGTH", 0}, {"RESVALUE", ""}}),
            (std::vector<Value>{"OR", "=", 3, "ABC"}))
      << "the duplicate left the row unchanged";
}

TEST_F(ViewPrimitives, AViewRowKeepsAShortDefinitionAndABlankForALongOne) {
  const std::string short_text = national("SELECT A FROM T");
  // One character above the limit, the shortest definition that must be replaced by a blank. The
  // limit counts characters, while the stored form has three bytes for each.
  const std::string long_text = national(std::string(pr::view_definition::max_characters + 1, 'Q'));
  struct Case {
    std::int32_t view;
    const std::string& definition;
    std::int32_t updatable, instead_of;
    std::vector<Value> row;
  };
  const Case cases[] = {
      {91, short_text, 1, 0, {"CASCADED", "YES", "NO", short_text}},
      // One national blank; the reader drops the trailing blank byte of its stored form.
      {92, long_text, 0, 1, {"CASCADED", "NO", "YES", std::string(2, '\0')}},
  };
  for (const Case& c : cases) {
    auto s = status();
    // The check option takes its length in bytes, 8 for CASCADED, and the definition its length in
    // characters: "SELECT A FROM T" is stored in 45 bytes and passed as 15.
    ddivw1_c(s.data(), c.view, text_of("CASCADED"), 8, c.updatable, c.instead_of, text_of(c.definition),
             length_of(c.definition) / 3);
    EXPECT_EQ(s[0], 0) << c.view;
    EXPECT_EQ(row("VIEWS", {{"VIEW_SYSID", c.view}},
                   {{"CHECK_OPTION", ""}, {"IS_UPDATABLE", ""}, {"IS_INSTEAD_OF", ""}, {"VIEW_DEFINITION", ""}}),
              c.row)
        << c.view;
  }
  // View 91 has its row from the loop above, so this insertion is a duplicate whatever its other
  // values are.
  auto s = status();
  ddivw1_c(s.data(), 91, text_of("LOCAL"), 5, 0, 0, text_of(short_text), 1);
  EXPECT_EQ(s[0], 2);
}

// A view column's base: a base table's own column, or the base behind a view's column.
TEST_F(ViewPrimitives, AViewColumnNamesTheBaseColumnBehindIt) {
  // `under` and `under_column` are what the new column of view 1030 stands on. An empty base means
  // that no row may exist after the call. View 1030 has no rows in OBJECTS or TABLES; the
  // insertion does not ask for them.
  struct Case {
    std::int32_t column, under, under_column, code;
    Value base_table, base_column;
  };
  const Case cases[] = {
      {1, 1010, 2, 0, 1010, 2},   // on a base table
      {2, 1020, 1, 0, 1010, 4},   // on a view: its base
      {3, 1020, 2, 1, {}, {}},  // the view has no such column
      {4, 1099, 1, 1, {}, {}},  // no such table
      {1, 1012, 5, 2, 1010, 2},   // the column has its row: unchanged
  };
  for (const Case& c : cases) {
    auto s = status();
    ddivc1_c(s.data(), 1030, c.column, c.under, c.under_column);
    EXPECT_EQ(s[0], c.code) << c.column << " on " << c.under;
    const auto found = row("LEVEL2_VIEWCOL", {{"VTABID", 1030}, {"VCOLNO", c.column}}, {{"BTABID", 0}, {"BCOLNO", 0}});
    if (std::holds_alternative<Null>(c.base_table)) {
      EXPECT_FALSE(found) << c.column;
    } else {
      EXPECT_EQ(found, (std::vector<Value>{c.base_table, c.base_column})) << c.column;
    }
  }
}

// --- Uses of views ----------------------------------------------------------------------------

TEST_F(ViewPrimitives, AViewUseIsRecordedOnceAndAnswersTheUsedKind) {
  struct Case {
    std::int32_t used, code, kind, level2;
  };
  // The repeated use of 1010 answers 0 again, unlike a duplicate restriction or view row, which
  // answers 2. Kind 1 is a base table and 2 a view; the last number follows IS_LEVEL2_APPROVED.
  // For the unknown 1099 both outputs must keep their -7.
  const Case cases[] = {{1010, 0, 1, 1}, {1010, 0, 1, 1}, {1020, 0, 2, 0}, {1099, 1, -7, -7}};
  for (const Case& c : cases) {
    auto s = status();
    std::int32_t kind = -7, level2 = -7;
    ddivd1_c(s.data(), 1040, c.used, &kind, &level2);
    EXPECT_EQ(s[0], c.code) << c.used;
    EXPECT_EQ(kind, c.kind) << c.used;
    EXPECT_EQ(level2, c.level2) << c.used;
  }
  EXPECT_TRUE(object_use(1010, "BASE TABLE", 1040, "VIEW"));
  EXPECT_TRUE(object_use(1020, "VIEW", 1040, "VIEW"));
}

// The views using an object in key order, up to the first user that is not a view.
TEST_F(ViewPrimitives, TheUsingViewsAreListedUpToAnotherKindOfUser) {
  auto list = [&](std::int32_t object, std::int32_t kind) {
    std::vector<std::int32_t> views;
    // Only the first round passes mode 1. `view` is set to 0 before each call, so the place in the
    // list is not taken from the caller's variable but is kept between the calls.
    for (std::int32_t first = 1;; first = 0) {
      auto s = status(first);
      std::int32_t view = 0;
      dddvd1_c(s.data(), object, kind, &view);
      if (s[0] != 0) {
        EXPECT_EQ(s[0], 1);
        return views;
      }
      views.push_back(view);
    }
  };
  // Kind 6 asks for uses as a base table and 7 for uses as a view. View 1034 is missing because
  // the procedure 1033 comes before it and ends the list.
  EXPECT_EQ(list(1010, 6), (std::vector<std::int32_t>{1020, 1031, 1032}));
  EXPECT_EQ(list(1020, 7), (std::vector<std::int32_t>{1035}));
  EXPECT_TRUE(list(1020, 6).empty()) << "the view as a base table";
}

TEST_F(ViewPrimitives, SyntaxTreesGoViewByViewOrAllAtOnce) {
  std::vector<std::int32_t> views;
  for (std::int32_t first = 1;; first = 0) {
    auto s = status(first);
    std::int32_t view = 0;
    // A call removes the trees of one view that uses 1010 and answers its id. Both sequence
    // numbers must be gone on return, before the next call is made.
    dddas1_c(s.data(), &view, 1010);
    if (s[0] != 0) {
      EXPECT_EQ(s[0], 1);
      break;
    }
    views.push_back(view);
    EXPECT_FALSE(has_tree(view, 1)) << view;
    EXPECT_FALSE(has_tree(view, 2)) << view;
  }
  // Unlike the listing of using views, this walk goes past the procedure and reaches 1034, which
  // had no trees to remove.
  EXPECT_EQ(views, (std::vector<std::int32_t>{1020, 1031, 1032, 1034}));
  EXPECT_TRUE(has_tree(1033, 1)) << "a procedure's tree";
  auto s = status(1);
  std::int32_t view = -1;
  // With 0 in place of an object, one call removes the trees without regard to who uses what, so
  // the procedure's tree, spared above, goes too.
  dddas1_c(s.data(), &view, 0);
  EXPECT_EQ(s[0], 0);
  EXPECT_FALSE(has_tree(1033, 1));
}

// --- Drops --------------------------------------------------------------------------------------

TEST_F(ViewPrimitives, ATableDropRemovesItsRowsAndAnswersItsSizes) {
  ASSERT_NO_FATAL_FAILURE(cache_package(1010));
  // The package of 1012 is the control: the drop must take only the dropped table's package out of
  // the cache.
  ASSERT_NO_FATAL_FAILURE(cache_package(1012));
  const Dropped d = drop_table(1, 1010);
  EXPECT_FALSE(package_cached(1010)) << "its package left the descriptor cache";
  EXPECT_TRUE(package_cached(1012));
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.table, 1010);
  EXPECT_EQ(d.databank, 5);
  EXPECT_EQ(d.key_length, 7);
  EXPECT_EQ(d.record_length, 50);
  EXPECT_EQ(rows_left(1010, 1011), std::vector<std::string>{});
  EXPECT_TRUE(has("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1010}, {"CONSTRAINT_TYPE", "PRIMARY KEY"}, {"CONSTRAINT_SYSID", 101}}))
      << "constraints are dropped separately";
  // 1012 uses 1011 just as 1010 did, so a drop that removed uses by the used object instead of the
  // user would leave fewer than 8 here.
  EXPECT_EQ(rows_left(1012, 1011).size(), 8U) << "another table's rows stay";
  EXPECT_TRUE(object_use(1010, "BASE TABLE", 1020, "VIEW")) << "a use of the table by a view stays";
  EXPECT_EQ(drop_table(1, 1010).code, 1) << "gone";
}

TEST_F(ViewPrimitives, TablesOfADatabankOrSchemaAreDroppedOneACall) {
  EXPECT_EQ(drop_table(2, 0, 7).code, 1) << "a databank without tables";
  auto all = [&](std::int32_t mode, std::int32_t databank, std::string_view schema) {
    std::vector<std::int32_t> tables;
    // The first call carries the mode; the later ones pass mode 0 with the table and databank just
    // answered. The loop must end with code 1, not with an error.
    Dropped d = drop_table(mode, 0, databank, schema);
    for (; d.code == 0; d = drop_table(0, d.table, d.databank, schema)) tables.push_back(d.table);
    EXPECT_EQ(d.code, 1);
    return tables;
  };
  EXPECT_EQ(all(2, 5, ""), (std::vector<std::int32_t>{1010, 1012}));
  EXPECT_FALSE(has("OBJECTS", {{"OBJECT_SYSID", 1012}}));
  EXPECT_TRUE(has("TABLES", {{"TABLE_SYSID", 1011}}));
  // Schema R also holds the view 1022, which must not be answered. In S, the tables 1010 and 1012
  // went with databank 5, so only views are left there.
  EXPECT_EQ(all(3, 0, "R"), (std::vector<std::int32_t>{1011}));
  EXPECT_EQ(all(3, 0, "S"), std::vector<std::int32_t>{}) << "views are no base tables";
  EXPECT_TRUE(has("TABLES", {{"TABLE_SYSID", 1020}}));
}

TEST_F(ViewPrimitives, AViewDropRemovesEveryRowOfTheView) {
  ASSERT_NO_FATAL_FAILURE(cache_package(1020));
  // The refused call must change nothing, so the package cached for 1020 has to be there still.
  EXPECT_EQ(drop_view(1, 1010).first, 1) << "a base table is no view";
  EXPECT_TRUE(package_cached(1020));
  EXPECT_EQ(drop_view(1, 1020), std::make_pair(0, 1020));
  EXPECT_FALSE(package_cached(1020)) << "its package left the descriptor cache";
  EXPECT_EQ(rows_left(1020, 1010), std::vector<std::string>{});
  EXPECT_FALSE(has("VIEWS", {{"VIEW_SYSID", 1020}}));
  EXPECT_FALSE(has("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 1010}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", 1020},
                                         {"USED_BY_TYPE", "VIEW"}, {"PRIVILEGE_TYPE", "SELECT"}}));
  EXPECT_FALSE(has("AST_SOURCES", {{"ASTS_SYSID", 1020}, {"SEQUENCE_NO", 1}}));
  // The second tree is asked for because a removal of the first row alone would leave it.
  EXPECT_FALSE(has_tree(1020, 2));
  EXPECT_FALSE(has("LEVEL2_VIEWCOL", {{"VTABID", 1020}, {"VCOLNO", 1}}));
  EXPECT_FALSE(has("LEVEL2_VIEWRES", {{"VTABID", 1020}, {"SEQNO", 1}}));
  EXPECT_EQ(rows_left(1010, 1011).size(), 8U) << "the table it used stays";
  EXPECT_TRUE(object_use(1020, "VIEW", 1035, "VIEW")) << "a use of the view by another stays";
  EXPECT_EQ(drop_view(1, 1020).first, 1);
}

TEST_F(ViewPrimitives, TheViewsOfASchemaAreDroppedFirstToLast) {
  std::vector<std::int32_t> views;
  // The following calls pass 0 for the view and repeat the schema, so the walk does not depend on
  // the id answered before.
  for (auto [code, view] = drop_view(2, 0, "S"); code == 0; std::tie(code, view) = drop_view(0, 0, "S")) {
    views.push_back(view);
  }
  EXPECT_EQ(views, (std::vector<std::int32_t>{1020, 1023}));
  EXPECT_TRUE(has("VIEWS", {{"VIEW_SYSID", 1022}}));
  // View 1024 is found in schema Q, but its VIEWS row was taken away in catalog(). The drop must
  // report this and not answer 1, the code for no view.
  EXPECT_EQ(drop_view(2, 0, "Q").first, pr::code::inconsistent) << "a view without its VIEWS row";
}

// --- The generic record reader ------------------------------------------------------------------

// Whole records of any table in key order, in each opening mode; a record far longer than
// the reader's own placeholder table, VIEWS', comes whole.
TEST_F(ViewPrimitives, TheRecordReaderDeliversEveryRecordInKeyOrder) {
  namespace td = pr::table_descriptor;
  // Returned by value: where data() is taken straight from the call, the array lives to the end of
  // that statement, long enough for the reader.
  auto descriptor = [](std::string_view name) {
    const cat::TableLayout& t = table_named(name);
    return std::array<std::int32_t, td::words>{sysdb, t.sysid, 1, t.key_length, t.record_length};
  };
  std::vector<std::uint8_t> record(td::max_record_length, 0);
  auto s = status(1);
  ddggr1(s.data(), descriptor("LEVEL2_RESTRICT").data(), record.data());
  EXPECT_EQ(s[0], 1) << "an empty table";

  const auto views = descriptor("VIEWS");
  const auto& columns = layout_of("VIEWS")->columns;
  const auto& definition = columns[4];
  // The columns are picked by position, so a changed layout must stop the test here before it
  // reads the wrong field.
  ASSERT_EQ(definition.name, "VIEW_DEFINITION");
  for (const std::int32_t mode : {1, 2, 3}) {
    std::vector<std::vector<Value>> rows;
    // The mode only opens the scan; the records after the first come with mode 0. Any nonzero code
    // leaves the loop, and the check behind it accepts only 1.
    for (s = status(mode);; s = status(0)) {
      ddggr1(s.data(), views.data(), record.data());
      if (s[0] != 0) break;
      rows.push_back({get_column(record.data(), columns[0], 0), get_column(record.data(), columns[1], ""),
                      get_column(record.data(), definition, "")});
    }
    EXPECT_EQ(s[0], 1) << mode;
    // View 1024 is absent because its VIEWS row was taken away in catalog().
    EXPECT_EQ(rows, (std::vector<std::vector<Value>>{{1020, "NONE", national("X")},
                                                     {1022, "NONE", national("X")},
                                                     {1023, "NONE", national("X")}}))
        << mode;
  }
  // The faulty descriptors are copies, so `views` stays usable for the last call, which must
  // succeed after both failures.
  std::array<std::int32_t, td::words> too_long = views;
  too_long[td::record_length] = td::max_record_length + 1;
  s = status(1);
  ddggr1(s.data(), too_long.data(), record.data());
  EXPECT_EQ(s[0], pr::code::invalid_parameter);
  std::array<std::int32_t, td::words> unknown = views;
  unknown[td::table] = 9999;
  s = status(2);
  ddggr1(s.data(), unknown.data(), record.data());
  EXPECT_LT(s[0], 0) << "a table the opener cannot open";
  // The slot must be 0 again after the failed open. Otherwise the next first call would find an
  // old statement there instead of loading a new one.
  EXPECT_EQ(slot_statement(62), 0) << "the statement went with its failed open";
  s = status(1);
  ddggr1(s.data(), views.data(), record.data());
  EXPECT_EQ(s[0], 0) << "a new first call loads it again";
}

}  // namespace
}  // namespace tavik::testing
