/*
 * Runs the constraint routines against catalog rows and compares the result code, the answered
 * words and the rows left behind. A test inserts rows with put or through a routine, calls the
 * routine under test with a word array laid out by the record's offsets, and reads rows back by
 * their full key. Status word 0 carries the mode or the first/next flag in and the result out, so
 * it is set anew before each call; a cursor loop passes 1 once, then 0 until the result is not 0.
 * The fixtures build on each other: the base one supplies the lookups, and the derived ones add
 * rows for the key scans, the unique key match and the drops. Cases within one test share the
 * catalog, so a later case can depend on what an earlier one inserted or dropped.
 */
#include "dictionary/primitives/constraints.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "dictionary/primitives/frame.h"
#include "dictionary/primitives/privilege_work_test_support.h"

namespace tavik::testing {
namespace {

namespace pr = dictionary::primitives;

// A dictionary work on a normal start whose databanks are SYSDB (1), TRANSDB (2), LOGDB (3)
// and SQLDB (4, of type "NULL"). Ids of tables and constraints start at 1000, above the
// catalog's own.
class ConstraintPrimitives : public PrivilegeWorkTest {
 protected:
  // The pointer refers to the caller's characters and carries no terminator, so the string must
  // outlive the call it is passed to, and its length goes along separately.
  static const std::uint8_t* text_of(std::string_view s) { return pr::as_bytes(s).data(); }
  static std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }
  std::vector<std::int32_t> structures() const override {
    // The list names eight tables. TABLE_CONSTRAINTS, KEY_COLUMN_USAGE, REFER_CONSTRAINTS, COLUMNS
    // and OBJECTS are used by the tests below as well but are not in it.
    std::vector<std::int32_t> ids;
    for (const std::string_view name :
         {"CHECK_CONSTRAINTS", "OBJECT_OBJECT_USE", "OBJECT_COLUMN_USE", "COLUMN_OBJECT_USE",
          "SOURCE_DEFINITION", "AST_CODES", "AST_SOURCES", "TRIGGERS"}) {
      ids.push_back(sysid_of(name));
    }
    return ids;
  }
  // Looks up a TABLE_CONSTRAINTS row by table, type text and id together, so a right id under
  // another type gives no value. The tests rely on the order of the columns in the result:
  // position 1 is the key length and position 6 is IS_CONSISTENT, so a new column belongs at the
  // end, and the full comparisons must then grow with it.
  std::optional<std::vector<Value>> constraint(std::int32_t table, std::string_view type, std::int32_t id) {
    return seen("TABLE_CONSTRAINTS",
                {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", std::string(type)}, {"CONSTRAINT_SYSID", id}},
                {{"CONSTRAINT_KEYCOLS", 0},
                 {"CONSTRAINT_KEYLEN", 0},
                 {"CONSTRAINT_RECCOLS", 0},
                 {"CONSTRAINT_RECLEN", 0},
                 {"CONSTRAINT_CARD", 0},
                 {"DATABANK_SYSID", 0},
                 {"IS_CONSISTENT", ""},
                 {"IS_DEFERRABLE", ""},
                 {"INITIALLY_DEFERRED", ""}});
  }
};

// --- dditc1 ------------------------------------------------------------------------------

TEST_F(ConstraintPrimitives, NewConstraintRows) {
  // The type text is both the expected content and part of the lookup key: a row written with the
  // wrong text is not found at all.
  struct Case {
    std::int32_t kind;
    std::int32_t databank;
    const char* type;
    const char* consistent;
  };
  // Only an INDEX in a databank whose rows are not kept waits to be built.
  for (const Case c :
       {Case{1, 1, "PRIMARY KEY", "YES"}, Case{2, 1, "INDEX", "YES"}, Case{2, 4, "INDEX", "NO"},
        Case{4, 4, "INDEX UNIQUE", "YES"}, Case{6, 4, "INTERNAL KEY", "YES"}}) {
    SCOPED_TRACE(c.type);
    // Kind and databank both enter the id, so the two INDEX cases get rows of their own: kind 2
    // gives 1121 in databank 1 and 1124 in databank 4.
    const std::int32_t id = 1100 + c.kind * 10 + c.databank;
    // The words after the kind are 2 key columns, key length 14, 5 record columns and record
    // length 60; they must come back in that order as the first four values of the row.
    const std::array<std::int32_t, pr::new_constraint::words> record = {1000, id, c.databank, c.kind,
                                                                        2,    14, 5,          60};
    auto s = status();
    dditc1(s.data(), record.data());
    ASSERT_EQ(s[0], 0);
    // The fifth value is the cardinality, which a new constraint leaves NULL. The two last values
    // are the deferrable flags, "NO" for each of these kinds.
    EXPECT_EQ(constraint(1000, c.type, id),
              (std::vector<Value>{2, 14, 5, 60, Null{}, c.databank, c.consistent, "NO", "NO"}));
  }
}

TEST_F(ConstraintPrimitives, NewConstraintRefusals) {
  struct Case {
    std::int32_t kind, databank, result;
  };
  // This valid PRIMARY KEY has key length 7. The calls in the loop carry 99 instead, so a row
  // overwritten by a refused call would show in the length.
  std::array<std::int32_t, pr::new_constraint::words> record = {1000, 1200, 1, 1, 1, 7, 2, 20};
  auto s = status();
  dditc1(s.data(), record.data());
  ASSERT_EQ(s[0], 0);
  // Kinds 0 and 8 lie just outside 1..7. Databank 9 is not among the four databanks of the
  // fixture, which counts as an inconsistent catalog and not as a bad parameter. The last case
  // repeats the table, type and id of the first row.
  for (const Case c : {Case{0, 1, pr::code::invalid_parameter}, Case{8, 1, pr::code::invalid_parameter},
                       Case{5, 9, pr::code::inconsistent}, Case{1, 1, 2}}) {
    SCOPED_TRACE(c.kind);
    record[pr::new_constraint::kind] = c.kind;
    record[pr::new_constraint::databank] = c.databank;
    record[pr::new_constraint::key_length] = 99;
    s = status();
    next_statement();
    dditc1(s.data(), record.data());
    EXPECT_EQ(s[0], c.result);
  }
  // The duplicate left the first row as it was.
  EXPECT_EQ(constraint(1000, "PRIMARY KEY", 1200)->at(1), Value{7});
  // Kind 5 with databank 9 passed the kind check and failed at the databank; the failed call must
  // leave no UNIQUE row behind.
  EXPECT_FALSE(constraint(1000, "UNIQUE", 1200));
}

// --- ddikc1_c ----------------------------------------------------------------------------

TEST_F(ConstraintPrimitives, KeyColumnRows) {
  struct Case {
    // The sign of the direction decides: 1 and 0 are ascending, -1 and -5 descending.
    std::int32_t kind, direction;
    const char* type;
    const char* unique;
    const char* ascending;
  };
  // All six kinds go under one constraint id, which works because the row's key is table,
  // constraint and position, without the kind. The position therefore has to advance for each
  // case.
  std::int32_t position = 0;
  for (const Case c : {Case{1, 1, "PRIMARY KEY", "YES", "YES"}, Case{2, -1, "INDEX", "NO", "NO"},
                       Case{3, 0, "FOREIGN KEY", "NO", "YES"}, Case{4, -5, "INDEX", "YES", "NO"},
                       Case{5, 1, "UNIQUE", "YES", "YES"}, Case{6, 1, "INTERNAL KEY", "YES", "YES"}}) {
    SCOPED_TRACE(c.kind);
    ++position;
    const std::string column = "C" + std::to_string(position);
    const std::array<std::int32_t, pr::new_key_column::words> record = {1000,     c.kind,      1300,
                                                                    position, c.direction, 136};
    auto s = status();
    ddikc1_c(s.data(), record.data(), text_of(column), length_of(column));
    ASSERT_EQ(s[0], 0);
    EXPECT_EQ(seen("KEY_COLUMN_USAGE",
                   {{"TABLE_SYSID", 1000}, {"CONSTRAINT_SYSID", 1300}, {"ORDINAL_POSITION", position}},
                   {{"COLUMN_NAME", ""},
                    {"KEY_TYPE", ""},
                    {"IS_UNIQUE", ""},
                    {"IS_ASCENDING", ""},
                    {"COLLATION_SYSID", 0}}),
              (std::vector<Value>{column, c.type, c.unique, c.ascending, 136}));
  }
}

TEST_F(ConstraintPrimitives, KeyColumnRefusals) {
  struct Case {
    std::int32_t kind, position;
    std::string_view column;
    std::int32_t result;
  };
  // The cases hold views, so this string has to live as long as the loop. At 129 bytes it is one
  // longer than a name may be.
  const std::string long_name(129, 'N');
  for (const Case c :
       {Case{1, 1, "A", 0}, Case{1, 1, "B", 2}, Case{7, 2, "B", pr::code::invalid_parameter},
        Case{0, 2, "B", pr::code::invalid_parameter}, Case{1, 2, long_name, pr::code::invalid_parameter}}) {
    SCOPED_TRACE(c.kind);
    const std::array<std::int32_t, pr::new_key_column::words> record = {1000, c.kind, 1300, c.position, 1, 0};
    auto s = status();
    next_statement();
    ddikc1_c(s.data(), record.data(), text_of(c.column), length_of(c.column));
    EXPECT_EQ(s[0], c.result);
  }
  // Position 1 must still hold A: the duplicate insert of B does not replace it.
  EXPECT_EQ(
      seen("KEY_COLUMN_USAGE", {{"TABLE_SYSID", 1000}, {"CONSTRAINT_SYSID", 1300}, {"ORDINAL_POSITION", 1}},
           {{"COLUMN_NAME", ""}}),
      (std::vector<Value>{"A"}));
}

// --- ddirf1 ------------------------------------------------------------------------------

TEST_F(ConstraintPrimitives, ReferenceRows) {
  struct Case {
    std::int32_t match, update, remove;
    const char* texts[3];
  };
  std::int32_t id = 1400;
  for (const Case& c :
       {Case{1, 1, 2, {"NONE", "CASCADE", "SET NULL"}}, Case{2, 3, 5, {"PARTIAL", "SET DEFAULT", "RESTRICT"}},
        Case{3, 4, 0, {"FULL", "NO ACTION", "NO ACTION"}}}) {
    SCOPED_TRACE(c.texts[0]);
    ++id;
    // The reference goes from table 1000 and this id to constraint 1500 of table 1001. Neither
    // target has been inserted here, and the call still succeeds.
    const std::array<std::int32_t, pr::reference::words> record = {1000,    id,       1001,    1500,
                                                                   c.match, c.update, c.remove};
    auto s = status();
    ddirf1(s.data(), record.data());
    ASSERT_EQ(s[0], 0);
    EXPECT_EQ(seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", 1000}, {"CONSTRAINT_SYSID", id}},
                   {{"UNIQUE_TABLE_SYSID", 0},
                    {"UNIQUE_CONST_SYSID", 0},
                    {"MATCH_OPTION", ""},
                    {"UPDATE_RULE", ""},
                    {"DELETE_RULE", ""}}),
              (std::vector<Value>{1001, 1500, c.texts[0], c.texts[1], c.texts[2]}));
    // The same record again must meet the row just inserted. The id grows with each case, so this
    // duplicate check does not disturb the next one.
    s = status();
    next_statement();
    ddirf1(s.data(), record.data());
    EXPECT_EQ(s[0], 2);
  }
}

// --- ddith1_c ----------------------------------------------------------------------------

// A national text in its stored form: three bytes a character.
std::string national(std::string_view s) {
  std::string stored;
  // The braces build a string of exactly three characters, zero bytes included; a literal starting
  // with a zero byte would be taken as empty. The two leading zero bytes suit the plain ASCII text
  // used here: "A > 0" has 5 characters and becomes 15 bytes.
  for (const char c : s) stored += std::string{'\0', '\0', c};
  return stored;
}

TEST_F(ConstraintPrimitives, CheckConstraintRows) {
  struct Case {
    std::int32_t deferrable, deferred;
    std::string clause;
    Value stored;
  };
  // 400 characters is the longest clause that CHECK_CONSTRAINTS keeps, which is 1200 bytes in
  // stored form. With one more "x" it has 401 characters and the column must be NULL, although the
  // call still succeeds.
  const std::string longest(400, 'x');
  std::int32_t id = 1600;
  // The four cases combine both flags in all ways and the clause lengths 5, 0, 400 and 401. An
  // empty clause is stored as NULL, not as an empty text.
  for (const Case& c : {Case{0, 0, "A > 0", national("A > 0")}, Case{1, 0, "", Null{}},
                        Case{1, 1, longest, national(longest)}, Case{0, 1, longest + "x", Null{}}}) {
    SCOPED_TRACE(c.clause.size());
    ++id;
    const std::array<std::int32_t, pr::new_check::words> record = {1000, id, c.deferrable, c.deferred};
    // The converted text needs a name of its own, because the call receives a bare pointer into
    // it.
    const std::string stored = national(c.clause);
    auto s = status();
    // The length is that of the unconverted clause, as the routine counts characters and not
    // bytes. Passing the stored size would give 1200 for the 400-character clause and turn it into
    // a NULL.
    ddith1_c(s.data(), record.data(), text_of(stored), length_of(c.clause));
    ASSERT_EQ(s[0], 0);
    // A CHECK has no key, so its four key figures and its cardinality are NULL, while the databank
    // is 0 and not NULL. It counts as consistent from the start.
    EXPECT_EQ(constraint(1000, "CHECK", id),
              (std::vector<Value>{Null{}, Null{}, Null{}, Null{}, Null{}, 0, "YES",
                                  c.deferrable ? "YES" : "NO", c.deferred ? "YES" : "NO"}));
    EXPECT_EQ(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", id}}, {{"CHECK_CLAUSE", ""}}),
              (std::vector<Value>{c.stored}));
  }
}

TEST_F(ConstraintPrimitives, CheckConstraintDuplicates) {
  // 1701 has both rows, 1702 only its clause row, 1703 only its constraint row.
  put("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", 1702}});
  // With its partner rows missing, each half alone must be enough for the answer 2, whichever of
  // the two tables the routine writes first.
  put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1000}, {"CONSTRAINT_TYPE", "CHECK"}, {"CONSTRAINT_SYSID", 1703}});
  const std::string clause = national("B < 2");
  std::array<std::int32_t, pr::new_check::words> record = {1000, 1701, 0, 0};
  auto s = status();
  ddith1_c(s.data(), record.data(), text_of(clause), 5);
  ASSERT_EQ(s[0], 0);
  // 1701 was created by the call above, and 1702 and 1703 by the direct inserts, so the loop meets
  // both rows, the clause row alone and the constraint row alone.
  for (const std::int32_t id : {1701, 1702, 1703}) {
    SCOPED_TRACE(id);
    record[pr::new_check::constraint] = id;
    s = status();
    next_statement();
    ddith1_c(s.data(), record.data(), text_of(clause), 5);
    EXPECT_EQ(s[0], 2);
  }
  // A refused call must not leave its other half behind: 1702 gets no constraint row and 1703 no
  // clause row. Otherwise a later drop or insert would meet a constraint that exists in one table
  // but was answered as a duplicate.
  EXPECT_FALSE(constraint(1000, "CHECK", 1702));
  EXPECT_FALSE(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", 1703}}, {{"CHECK_CLAUSE", ""}}));
  // The record still names 1703, whose constraint row exists. The answer is the parameter error
  // and not 2, so the length check takes precedence over the duplicate.
  s = status();
  ddith1_c(s.data(), record.data(), text_of(clause), -1);
  EXPECT_EQ(s[0], pr::code::invalid_parameter);
}

// --- dduxt1, ddsic1_c --------------------------------------------------------------------

TEST_F(ConstraintPrimitives, KeyFigures) {
  // The figures, the databank and the deferrable flags are left NULL here, so the final comparison
  // shows which columns the update fills and which it leaves alone.
  put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1000},
                            {"CONSTRAINT_TYPE", "UNIQUE"},
                            {"CONSTRAINT_SYSID", 1800},
                            {"IS_CONSISTENT", "YES"}});
  struct Case {
    std::int32_t kind, id, result;
  };
  // The row is found by table, kind and id together.
  for (const Case c :
       {Case{5, 1800, 0}, Case{4, 1800, pr::code::inconsistent}, Case{5, 1801, pr::code::inconsistent},
        Case{0, 1800, pr::code::invalid_parameter}, Case{8, 1800, pr::code::invalid_parameter}}) {
    SCOPED_TRACE(c.kind * 10000 + c.id);
    const std::array<std::int32_t, pr::key_figures::words> record = {1000, c.kind, c.id, 3, 21, 4, 40};
    auto s = status();
    next_statement();
    dduxt1(s.data(), record.data());
    EXPECT_EQ(s[0], c.result);
  }
  // The update sets the four figures 3, 21, 4 and 40 and nothing else: cardinality, databank and
  // flags stay NULL and IS_CONSISTENT keeps its "YES".
  EXPECT_EQ(constraint(1000, "UNIQUE", 1800),
            (std::vector<Value>{3, 21, 4, 40, Null{}, Null{}, "YES", Null{}, Null{}}));
}

// The routine gets no table id, so the constraint id alone must find the row. A second unfinished
// index, on another table, shows that the change does not spread.
TEST_F(ConstraintPrimitives, ConsistentConstraint) {
  put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1000},
                            {"CONSTRAINT_TYPE", "INDEX"},
                            {"CONSTRAINT_SYSID", 1900},
                            {"IS_CONSISTENT", "NO "}});
  put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1001},
                            {"CONSTRAINT_TYPE", "INDEX"},
                            {"CONSTRAINT_SYSID", 1901},
                            {"IS_CONSISTENT", "NO "}});
  struct Case {
    std::int32_t id, result;
  };
  // The second call finds 1900 already marked and still answers 0, so marking can be repeated.
  // 1902 has no row and gives 1.
  for (const Case c : {Case{1900, 0}, Case{1900, 0}, Case{1902, 1}}) {
    SCOPED_TRACE(c.id);
    auto s = status();
    next_statement();
    ddsic1_c(s.data(), c.id);
    EXPECT_EQ(s[0], c.result);
  }
  // Position 6 is IS_CONSISTENT. A stored "NO " compares here as "NO", without its trailing blank.
  EXPECT_EQ(constraint(1000, "INDEX", 1900)->at(6), Value{"YES"});
  EXPECT_EQ(constraint(1001, "INDEX", 1901)->at(6), Value{"NO"});
}

// --- ddgxt1, ddgdi1_c --------------------------------------------------------------------

// Table 1000's constraints of every kind, and one of table 1001; those whose id ends in 1
// are not consistent.
class ConstraintPrimitivesKeys : public ConstraintPrimitives {
 protected:
  void SetUp() override {
    ConstraintPrimitives::SetUp();
    // A fatal assertion in the base SetUp ends just that function and returns here. Without this
    // check the inserts below would run on a dictionary work that was not set up.
    if (HasFatalFailure()) return;
    struct Row {
      std::int32_t table, id;
      const char* type;
      Value consistent;
    };
    // 2021 has a NULL mark and the others ending in 1 have "NO ", so both forms of not consistent
    // occur. The CHECK and INTERNAL KEY rows are not consistent either, which lets the scans show
    // that they leave rows out by type.
    for (const Row& r : {Row{1000, 2010, "PRIMARY KEY", "YES"}, Row{1000, 2021, "UNIQUE", Null{}},
                         Row{1000, 2030, "INDEX", "YES"}, Row{1000, 2031, "INDEX", "NO "},
                         Row{1000, 2041, "FOREIGN KEY", "NO "}, Row{1000, 2050, "INDEX UNIQUE", "YES"},
                         Row{1000, 2061, "CHECK", "NO "}, Row{1000, 2071, "INTERNAL KEY", "NO "},
                         Row{1001, 2081, "INDEX", "NO "}}) {
      put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", r.table},
                                {"CONSTRAINT_TYPE", std::string(r.type)},
                                {"CONSTRAINT_SYSID", r.id},
                                {"CONSTRAINT_KEYCOLS", r.id % 100},
                                {"CONSTRAINT_KEYLEN", 7},
                                {"CONSTRAINT_RECCOLS", 3},
                                {"CONSTRAINT_RECLEN", 30},
                                {"DATABANK_SYSID", 4},
                                {"IS_CONSISTENT", r.consistent}});
    }
    next_statement();
  }
};

TEST_F(ConstraintPrimitivesKeys, KeysAndIndexesInKeyOrder) {
  std::vector<std::array<std::int32_t, pr::table_key::words>> seen_keys;
  std::array<std::int32_t, pr::table_key::words> record{};
  // The table is the one input word; the scan writes its answers into the other words of the same
  // array, and the table word must keep its value from call to call.
  record[pr::table_key::table] = 1000;
  for (auto s = status(1);; s = status(0)) {
    ddgxt1(s.data(), record.data());
    if (s[0] != 0) {
      EXPECT_EQ(s[0], 1);
      break;
    }
    seen_keys.push_back(record);
  }
  using Row = std::array<std::int32_t, pr::table_key::words>;
  EXPECT_EQ(seen_keys,
            (std::vector<Row>{Row{1000, 2041, 3, 4, 41, 7, 3, 30}, Row{1000, 2030, 2, 4, 30, 7, 3, 30},
                              Row{1000, 2031, 2, 4, 31, 7, 3, 30}, Row{1000, 2050, 4, 4, 50, 7, 3, 30},
                              Row{1000, 2021, 5, 4, 21, 7, 3, 30}}));
  // A first call restarts the scan.
  auto s = status(1);
  ddgxt1(s.data(), record.data());
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(record[pr::table_key::constraint], 2041);
  // Table 1002 has no constraints, so the first call of the scan already gives the end.
  record[pr::table_key::table] = 1002;
  s = status(1);
  ddgxt1(s.data(), record.data());
  EXPECT_EQ(s[0], 1);
}

TEST_F(ConstraintPrimitivesKeys, KeysNotYetBuilt) {
  std::vector<std::int32_t> ids;
  std::int32_t id = 0;
  for (auto s = status(1);; s = status(0)) {
    ddgdi1_c(s.data(), 1000, &id);
    if (s[0] != 0) {
      EXPECT_EQ(s[0], 1);
      break;
    }
    ids.push_back(id);
  }
  // The answers follow type text order, so the foreign key comes first. The NULL mark of 2021
  // counts as not consistent; 2061 and 2071 are left out for their types, and 2081 for its table.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{2041, 2031, 2021}));
}

// --- ddcuk1_c ----------------------------------------------------------------------------

// Table 1000: PRIMARY KEY 2100 (A, B, C), UNIQUE 2101 (A), 2102 (B, A), 2103 (A, B) and
// 2104 (A, B); table 1001: PRIMARY KEY 2110 (A, B).
class ConstraintPrimitivesUniqueKeys : public ConstraintPrimitives {
 protected:
  void SetUp() override {
    ConstraintPrimitives::SetUp();
    if (HasFatalFailure()) return;
    struct Key {
      std::int32_t table, id;
      const char* type;
      std::vector<std::string> columns;
    };
    // Two UNIQUE constraints have the same columns A, B to test the choice between equals, and the
    // primary key starts with the same two columns to test that a longer key is no match.
    for (const Key& k : {Key{1000, 2100, "PRIMARY KEY", {"A", "B", "C"}}, Key{1000, 2101, "UNIQUE", {"A"}},
                         Key{1000, 2102, "UNIQUE", {"B", "A"}}, Key{1000, 2103, "UNIQUE", {"A", "B"}},
                         Key{1000, 2104, "UNIQUE", {"A", "B"}}, Key{1001, 2110, "PRIMARY KEY", {"A", "B"}}}) {
      put("TABLE_CONSTRAINTS",
          {{"TABLE_SYSID", k.table}, {"CONSTRAINT_TYPE", std::string(k.type)}, {"CONSTRAINT_SYSID", k.id}});
      // The position belongs to the loop and restarts at 1 for each key, so the order of the
      // columns in the list is their order in the key.
      for (std::int32_t position = 1; const std::string& column : k.columns) {
        put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", k.table},
                                 {"CONSTRAINT_SYSID", k.id},
                                 {"ORDINAL_POSITION", position++},
                                 {"COLUMN_NAME", column},
                                 {"KEY_TYPE", std::string(k.type)}});
      }
    }
    next_statement();
  }
  // The unique key of `table` on `columns`: the result and the constraint id.
  std::pair<std::int32_t, std::int32_t> unique_key(std::int32_t table,
                                                   const std::vector<std::string>& columns) {
    // The buffer is filled with blanks and each name is copied to the start of its 128-byte field:
    // for A and B it has 256 bytes, with A at 0 and B at 128.
    std::vector<std::uint8_t> names(columns.size() * pr::key_names::name_bytes, ' ');
    std::vector<std::int32_t> lengths;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      std::ranges::copy(columns[i],
                        names.begin() + static_cast<std::ptrdiff_t>(i * pr::key_names::name_bytes));
      lengths.push_back(length_of(columns[i]));
    }
    // The id starts at -1, a value no constraint has here, so a miss that still writes an id is
    // visible in the returned pair.
    std::int32_t id = -1;
    auto s = status();
    ddcuk1_c(s.data(), table, static_cast<std::int32_t>(columns.size()), names.data(), lengths.data(), &id);
    return {s[0], id};
  }
};

TEST_F(ConstraintPrimitivesUniqueKeys, MatchesTheWholeKeyInOrder) {
  struct Case {
    std::int32_t table;
    std::vector<std::string> columns;
    std::pair<std::int32_t, std::int32_t> answer;
  };
  // A primary key comes first; a key with a further column, or its columns in another order,
  // does not match.
  for (const Case& c :
       {Case{1000, {"A", "B"}, {0, 2103}}, Case{1000, {"A", "B", "C"}, {0, 2100}},
        Case{1000, {"A"}, {0, 2101}}, Case{1000, {"B", "A"}, {0, 2102}}, Case{1000, {"B"}, {1, -1}},
        Case{1000, {"A", "C"}, {1, -1}}, Case{1001, {"A", "B"}, {0, 2110}}, Case{1002, {"A"}, {1, -1}}}) {
    SCOPED_TRACE(c.table * 100 + static_cast<std::int32_t>(c.columns.size()));
    EXPECT_EQ(unique_key(c.table, c.columns), c.answer);
  }
}

TEST_F(ConstraintPrimitivesUniqueKeys, Refusals) {
  std::int32_t id = -1;
  // The name buffer holds 128 bytes. A length of 129 must be refused before the name is read,
  // since reading that many bytes would run past its end.
  const std::int32_t too_long = 129;
  const std::vector<std::uint8_t> names(pr::key_names::name_bytes, 'A');
  // A key without columns matches nothing meaningful, so counts of 0 and below are refused as
  // parameters and not answered with 1.
  for (const std::int32_t count : {0, -1}) {
    auto s = status();
    ddcuk1_c(s.data(), 1000, count, names.data(), &too_long, &id);
    EXPECT_EQ(s[0], pr::code::invalid_parameter);
  }
  auto s = status();
  ddcuk1_c(s.data(), 1000, 1, names.data(), &too_long, &id);
  EXPECT_EQ(s[0], pr::code::invalid_parameter);
  EXPECT_EQ(id, -1);
}

// --- ddgfk1_c, ddcte1_c ------------------------------------------------------------------

TEST_F(ConstraintPrimitives, ForeignKeysOnAReferencedColumn) {
  // Table 1000's UNIQUE 2200 (A, B) and PRIMARY KEY 2201 (C), table 1001's key 2210 (A).
  struct KeyColumn {
    std::int32_t table, id, position;
    const char* column;
  };
  for (const KeyColumn& k : {KeyColumn{1000, 2200, 1, "A"}, KeyColumn{1000, 2200, 2, "B"},
                             KeyColumn{1000, 2201, 1, "C"}, KeyColumn{1001, 2210, 1, "A"}}) {
    put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", k.table},
                             {"CONSTRAINT_SYSID", k.id},
                             {"ORDINAL_POSITION", k.position},
                             {"COLUMN_NAME", std::string(k.column)},
                             {"KEY_TYPE", "UNIQUE"}});
  }
  // Foreign keys by id, schema (none: no OBJECTS row) and the key they refer to.
  struct Foreign {
    std::int32_t id;
    const char* schema;
    std::int32_t table, key;
  };
  for (const Foreign& f :
       {Foreign{2300, "S", 1000, 2200}, Foreign{2301, "T", 1000, 2200}, Foreign{2302, "S", 1000, 2201},
        Foreign{2303, "S", 1001, 2210}, Foreign{2304, nullptr, 1000, 2200}, Foreign{2305, "S", 1000, 2200}}) {
    put("REFER_CONSTRAINTS", {{"TABLE_SYSID", 1005},
                              {"CONSTRAINT_SYSID", f.id},
                              {"UNIQUE_TABLE_SYSID", f.table},
                              {"UNIQUE_CONST_SYSID", f.key}});
    // A null pointer marks the foreign key without an OBJECTS row; it must not reach the
    // std::string constructor.
    if (f.schema != nullptr) {
      put("OBJECTS", {{"OBJECT_SYSID", f.id},
                      {"OBJECT_TYPE", "CONSTRAINT"},
                      {"OBJECT_SCHEMA", std::string(f.schema)},
                      {"OBJECT_NAME", "F" + std::to_string(f.id)}});
    }
  }
  next_statement();
  struct Case {
    std::string column, schema;
    std::vector<std::int32_t> ids;
  };
  // Column B is second in key 2200, so the search for B in T shows that a column counts at any
  // position of the referenced key. The last two cases end at the first call: C is referred to
  // from schema S alone, and D is in no key.
  for (const Case& c : {Case{"A", "S", {2300, 2305}}, Case{"B", "T", {2301}}, Case{"C", "S", {2302}},
                        Case{"C", "T", {}}, Case{"D", "S", {}}}) {
    SCOPED_TRACE(c.column + c.schema);
    std::vector<std::int32_t> ids;
    std::int32_t id = 0;
    for (auto s = status(1);; s = status(0)) {
      // Table, column and schema are passed unchanged on every call of the scan; the status word
      // alone tells the first call from the next ones.
      ddgfk1_c(s.data(), 1000, text_of(c.column), length_of(c.column), text_of(c.schema), length_of(c.schema),
               &id);
      if (s[0] != 0) {
        EXPECT_EQ(s[0], 1);
        break;
      }
      ids.push_back(id);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(ConstraintPrimitives, TriggersOnATable) {
  put("TRIGGERS", {{"TRIGGER_SYSID", 2400}, {"EVENT_TABLE_SYSID", 1001}});
  next_statement();
  // 2400 is the trigger's own id and gives 0, so the lookup goes by the trigger's event table. The
  // first pair fixes the element type, which lets the others be plain braces.
  for (const auto& [table, result] : {std::pair{1001, 2}, {1000, 0}, {2400, 0}}) {
    auto s = status();
    ddcte1_c(s.data(), table);
    EXPECT_EQ(s[0], result) << table;
  }
}

// --- dddtc1 ------------------------------------------------------------------------------

// Table 1000 with columns A, B, C (all NOT NULL) and the constraints PRIMARY KEY 3000 (A),
// UNIQUE 3001 (B), INDEX 3002 (C, its collation's use), CHECK 3003 (on A and B, with its
// clause, source, uses and syntax tree) and INTERNAL KEY 3004 (record length 55); table
// 1001's FOREIGN KEY 3100 (X) on 3000, kept by trigger 3200 on table 1000. Every constraint
// and the trigger have OBJECTS rows.
class ConstraintPrimitivesDrop : public ConstraintPrimitives {
 protected:
  void SetUp() override {
    ConstraintPrimitives::SetUp();
    if (HasFatalFailure()) return;
    for (const char* column : {"A", "B", "C"}) {
      // A, B and C get positions 1, 2 and 3 from their letters. All start as NOT NULL, so a later
      // "YES" can come from a drop alone.
      put("COLUMNS", {{"TABLE_SYSID", 1000},
                      {"COLUMN_NAME", column},
                      {"ORDINAL_POSITION", column[0] - 'A' + 1},
                      {"DATA_TYPE", "INTEGER"},
                      {"IS_NULLABLE", "NO "}});
    }
    struct Constraint {
      std::int32_t table, id;
      const char* type;
      // Null for the CHECK constraint, which gets no KEY_COLUMN_USAGE row.
      const char* column;
      std::int32_t record_length;
    };
    for (const Constraint& c :
         {Constraint{1000, 3000, "PRIMARY KEY", "A", 20}, Constraint{1000, 3001, "UNIQUE", "B", 30},
          Constraint{1000, 3002, "INDEX", "C", 30}, Constraint{1000, 3003, "CHECK", nullptr, 0},
          Constraint{1000, 3004, "INTERNAL KEY", "SYSKEY", 55},
          Constraint{1001, 3100, "FOREIGN KEY", "X", 30}}) {
      put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", c.table},
                                {"CONSTRAINT_TYPE", std::string(c.type)},
                                {"CONSTRAINT_SYSID", c.id},
                                {"CONSTRAINT_KEYLEN", 7},
                                {"CONSTRAINT_RECLEN", c.record_length},
                                {"DATABANK_SYSID", 1}});
      object(c.id, "CONSTRAINT");
      if (c.column != nullptr) {
        put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", c.table},
                                 {"CONSTRAINT_SYSID", c.id},
                                 {"ORDINAL_POSITION", 1},
                                 {"COLUMN_NAME", std::string(c.column)},
                                 {"KEY_TYPE", std::string(c.type)}});
      }
    }
    put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 136},
                              {"OBJECT_TYPE", "COLLATION"},
                              {"USED_BY_SYSID", 3002},
                              {"USED_BY_TYPE", "INDEX"}});
    put("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", 3003}});
    put("SOURCE_DEFINITION",
        {{"SOURCE_SYSID", 3003}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "CHECK"}, {"SEQUENCE_NO", 1}});
    // These uses tie the CHECK to columns A and B; the drop must remove them, and B may then hold
    // NULL again.
    for (const char* column : {"A", "B"}) {
      put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 1000},
                                {"COLUMN_NAME", column},
                                {"USED_BY_SYSID", 3003},
                                {"USED_BY_TYPE", "CHECK"},
                                {"PRIVILEGE_TYPE", "SELECT"}});
    }
    put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 900},
                              {"OBJECT_TYPE", "DOMAIN"},
                              {"USED_BY_SYSID", 3003},
                              {"USED_BY_TYPE", "CHECK"}});
    put("AST_CODES", {{"AST_SYSID", 3003}, {"AST_VERSION", 1}, {"STRUCT_VERSION", 1}, {"SEQUENCE_NO", 1}});
    put("AST_SOURCES", {{"ASTS_SYSID", 3003}, {"SEQUENCE_NO", 1}});
    put("REFER_CONSTRAINTS", {{"TABLE_SYSID", 1001},
                              {"CONSTRAINT_SYSID", 3100},
                              {"UNIQUE_TABLE_SYSID", 1000},
                              {"UNIQUE_CONST_SYSID", 3000}});
    // The trigger watches table 1000 but belongs to foreign key 3100 through REF_SYSID. It must go
    // with the foreign key, not with the constraints of the table it watches.
    put("TRIGGERS", {{"TRIGGER_SYSID", 3200}, {"EVENT_TABLE_SYSID", 1000}, {"REF_SYSID", 3100}});
    put("SOURCE_DEFINITION",
        {{"SOURCE_SYSID", 3200}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "TRIGGER"}, {"SEQUENCE_NO", 1}});
    object(3200, "TRIGGER");
    next_statement();
  }
  void object(std::int32_t id, const char* type) {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", std::string(type)},
                    {"OBJECT_SCHEMA", "S"},
                    {"OBJECT_NAME", "N" + std::to_string(id)}});
  }
  using Record = std::array<std::int32_t, pr::dropped_constraint::words>;
  // One drop; the result and the record.
  std::pair<std::int32_t, Record> drop(std::int32_t mode, Record record) {
    // The record is passed by value, so the caller's input stays unchanged and the answer is in
    // the returned copy. A record written with six values has 0 in its seventh word, other_table.
    auto s = status(mode);
    dddtc1(s.data(), record.data());
    return {s[0], record};
  }
  bool has_object(std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_SYSID", 0}}).has_value();
  }
  bool has_key_column(std::int32_t table, std::int32_t id) {
    return seen("KEY_COLUMN_USAGE",
                {{"TABLE_SYSID", table}, {"CONSTRAINT_SYSID", id}, {"ORDINAL_POSITION", 1}},
                {{"COLUMN_NAME", ""}})
        .has_value();
  }
  // Reads the flag that a drop may change from "NO" to "YES". The column rows are never dropped,
  // so the result is used without a check for a missing row.
  Value nullable(const char* column) {
    return seen("COLUMNS", {{"TABLE_SYSID", 1000}, {"COLUMN_NAME", column}}, {{"IS_NULLABLE", ""}})->at(0);
  }
};

TEST_F(ConstraintPrimitivesDrop, CheckConstraint) {
  // The -1 words are outputs and must be overwritten. The answer is databank 1, kind 7, key length
  // 7 and record length 0, with no other table.
  EXPECT_EQ(drop(pr::drop_mode::one_constraint, {1000, 3003, 0, -1, -1, -1}),
            (std::pair{0, Record{1000, 3003, 1, 7, 7, 0}}));
  EXPECT_FALSE(constraint(1000, "CHECK", 3003));
  EXPECT_FALSE(has_object(3003));
  EXPECT_FALSE(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", 3003}}, {{"CHECK_CLAUSE", ""}}));
  EXPECT_FALSE(
      seen("SOURCE_DEFINITION",
           {{"SOURCE_SYSID", 3003}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "CHECK"}, {"SEQUENCE_NO", 1}},
           {{"SOURCE_SYSID", 0}}));
  EXPECT_FALSE(seen("OBJECT_COLUMN_USE",
                    {{"TABLE_SYSID", 1000},
                     {"COLUMN_NAME", "B"},
                     {"USED_BY_SYSID", 3003},
                     {"USED_BY_TYPE", "CHECK"},
                     {"PRIVILEGE_TYPE", "SELECT"}},
                    {{"USED_BY_SYSID", 0}}));
  EXPECT_FALSE(seen(
      "OBJECT_OBJECT_USE",
      {{"OBJECT_SYSID", 900}, {"OBJECT_TYPE", "DOMAIN"}, {"USED_BY_SYSID", 3003}, {"USED_BY_TYPE", "CHECK"}},
      {{"USED_BY_SYSID", 0}}));
  EXPECT_FALSE(seen("AST_CODES",
                    {{"AST_SYSID", 3003}, {"AST_VERSION", 1}, {"STRUCT_VERSION", 1}, {"SEQUENCE_NO", 1}},
                    {{"AST_SYSID", 0}}));
  EXPECT_FALSE(seen("AST_SOURCES", {{"ASTS_SYSID", 3003}, {"SEQUENCE_NO", 1}}, {{"ASTS_SYSID", 0}}));
  // B may hold NULL again; A stays NOT NULL as a primary key column; C was not used.
  EXPECT_EQ(nullable("A"), Value{"NO"});
  // The UNIQUE constraint on B is still there, and it does not keep the column NOT NULL.
  EXPECT_EQ(nullable("B"), Value{"YES"});
  EXPECT_EQ(nullable("C"), Value{"NO"});
}

TEST_F(ConstraintPrimitivesDrop, PrimaryKeyTakesTheForeignKeysOnIt) {
  // The foreign key on it comes first, then the key, whose record length is the internal
  // key's, which remains.
  EXPECT_EQ(drop(pr::drop_mode::one_constraint, {0, 3000, 0, -1, -1, -1}),
            (std::pair{0, Record{1001, 3100, 1, 3, 7, 30}}));
  // The input names 3000 again, and the answer is now the constraint itself, which ends the
  // sequence. Its own record length is 20; the answer has the 55 of internal key 3004.
  EXPECT_EQ(drop(pr::drop_mode::next, {0, 3000, 0, -1, -1, -1}), (std::pair{0, Record{1000, 3000, 1, 1, 7, 55}}));
  EXPECT_FALSE(constraint(1000, "PRIMARY KEY", 3000));
  EXPECT_FALSE(has_key_column(1000, 3000));
  // A may hold NULL once the primary key is gone, even though the CHECK constraint still uses it.
  // B was not in the key and keeps its "NO".
  EXPECT_EQ(nullable("A"), Value{"YES"});
  EXPECT_EQ(nullable("B"), Value{"NO"});
  // The foreign key and the trigger that kept it.
  EXPECT_FALSE(constraint(1001, "FOREIGN KEY", 3100));
  EXPECT_FALSE(
      seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", 1001}, {"CONSTRAINT_SYSID", 3100}}, {{"TABLE_SYSID", 0}}));
  EXPECT_FALSE(has_key_column(1001, 3100));
  EXPECT_FALSE(seen("TRIGGERS", {{"TRIGGER_SYSID", 3200}}, {{"TRIGGER_SYSID", 0}}));
  EXPECT_FALSE(
      seen("SOURCE_DEFINITION",
           {{"SOURCE_SYSID", 3200}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "TRIGGER"}, {"SEQUENCE_NO", 1}},
           {{"SOURCE_SYSID", 0}}));
  // The OBJECTS rows of the key, the foreign key and the trigger must all go, or their names would
  // stay taken by objects that no longer exist.
  for (const std::int32_t id : {3000, 3100, 3200}) EXPECT_FALSE(has_object(id)) << id;
  // The other constraints stay.
  EXPECT_TRUE(constraint(1000, "UNIQUE", 3001));
  EXPECT_TRUE(has_object(3001));
}

TEST_F(ConstraintPrimitivesDrop, ForeignKeyAndIndex) {
  // Here the seventh word is 1000, the table the foreign key refers to. The trigger goes too, but
  // the primary key at the other end stays.
  EXPECT_EQ(drop(pr::drop_mode::one_constraint, {1001, 3100, 0, -1, -1, -1}),
            (std::pair{0, Record{1001, 3100, 1, 3, 7, 30, 1000}}))
      << "the referenced table comes with the foreign key";
  EXPECT_FALSE(
      seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", 1001}, {"CONSTRAINT_SYSID", 3100}}, {{"TABLE_SYSID", 0}}));
  EXPECT_FALSE(has_key_column(1001, 3100));
  EXPECT_FALSE(seen("TRIGGERS", {{"TRIGGER_SYSID", 3200}}, {{"TRIGGER_SYSID", 0}}));
  EXPECT_FALSE(has_object(3200));
  EXPECT_TRUE(constraint(1000, "PRIMARY KEY", 3000));
  next_statement();
  // The index drop removes its key column and the use of its collation, and answers kind 2 with
  // the index's own record length 30.
  EXPECT_EQ(drop(pr::drop_mode::one_constraint, {1000, 3002, 0, -1, -1, -1}),
            (std::pair{0, Record{1000, 3002, 1, 2, 7, 30}}));
  EXPECT_FALSE(has_key_column(1000, 3002));
  EXPECT_FALSE(seen("OBJECT_OBJECT_USE",
                    {{"OBJECT_SYSID", 136},
                     {"OBJECT_TYPE", "COLLATION"},
                     {"USED_BY_SYSID", 3002},
                     {"USED_BY_TYPE", "INDEX"}},
                    {{"USED_BY_SYSID", 0}}));
  // C was in the dropped index, but an index puts no NOT NULL on its columns, so the flag does not
  // change.
  EXPECT_EQ(nullable("C"), Value{"NO"});
}

TEST_F(ConstraintPrimitivesDrop, EveryConstraintOfATable) {
  struct Dropped {
    std::int32_t table, id, kind;
    // Needed by the comparison of the two vectors.
    bool operator==(const Dropped&) const = default;
  };
  struct Case {
    std::int32_t databank;
    std::vector<Dropped> dropped;
  };
  // The databank's drop keeps the primary and internal keys, which go with the table. The
  // foreign key of table 1001 that refers to the primary key comes as a row of its own, so
  // that its index can be dropped too.
  for (const Case& c : {Case{4, {{1000, 3003, 7}, {1000, 3002, 2}, {1000, 3001, 5}}},
                        Case{0, {{1000, 3004, 7}, {1001, 3100, 3}, {1000, 3000, 1}}}}) {
    SCOPED_TRACE(c.databank);
    std::vector<Dropped> dropped;
    // Each call gets this input again and not the previous answer. The answer's table can be 1001,
    // and its databank word is an output, so passing it back would change the request.
    Record record = {1000, 0, c.databank, -1, -1, -1};
    std::int32_t mode = pr::drop_mode::of_table;
    for (;;) {
      const auto [result, answer] = drop(mode, record);
      if (result != 0) {
        EXPECT_EQ(result, 1);
        break;
      }
      namespace dc = pr::dropped_constraint;
      dropped.push_back({answer[dc::table], answer[dc::constraint], answer[dc::kind]});
      mode = pr::drop_mode::next;
    }
    EXPECT_EQ(dropped, c.dropped);
    next_statement();
  }
  // The foreign key is a constraint of table 1001, yet dropping all constraints of table 1000
  // removed it with the primary key.
  EXPECT_FALSE(constraint(1001, "FOREIGN KEY", 3100));
}

TEST_F(ConstraintPrimitivesDrop, MissesAndRefusals) {
  put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 1002}, {"CONSTRAINT_TYPE", "INDEX"}, {"CONSTRAINT_SYSID", 3005}});
  struct Case {
    std::int32_t mode;
    Record record;
    std::int32_t result;
  };
  // Another table's constraint, no constraint, a constraint without its OBJECTS row, a mode
  // outside the modes.
  for (const Case& c :
       {Case{1, {1001, 3000, 0}, 1}, Case{1, {0, 3999, 0}, 1}, Case{1, {0, 3005, 0}, pr::code::inconsistent},
        Case{2, {1003, 0, 0}, 1}, Case{3, {1000, 3000, 0}, pr::code::invalid_parameter},
        Case{-1, {1000, 3000, 0}, pr::code::invalid_parameter}}) {
    SCOPED_TRACE(c.record[1] * 10 + c.mode);
    next_statement();
    EXPECT_EQ(drop(c.mode, c.record).first, c.result);
  }
  // Neither the wrong table nor the unknown modes may have dropped the key they named.
  EXPECT_TRUE(constraint(1000, "PRIMARY KEY", 3000));
}

// --- dddoc1_c, ddcor1_c, ddgetobjectdependencies1_c ---------------------------------------

TEST_F(ConstraintPrimitives, UsesOfADroppedColumn) {
  struct Use {
    std::int32_t table;
    const char* column;
    std::int32_t user;
    const char* type;
  };
  // Taken for column B of table 1000: the view's use of any column, the whole-table use and
  // the uses of B, in key order; left: the procedure's use of A and every use of table 1001.
  for (const Use& u :
       {Use{1000, "A", 4001, "VIEW"}, Use{1000, "A", 4002, "PROCEDURE"}, Use{1000, " ", 4003, "FUNCTION"},
        Use{1000, "B", 4004, "TRIGGER"}, Use{1000, "B", 4005, "CHECK"}, Use{1001, "B", 4006, "VIEW"}}) {
    put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", u.table},
                              {"COLUMN_NAME", std::string(u.column)},
                              {"USED_BY_SYSID", u.user},
                              {"USED_BY_TYPE", std::string(u.type)},
                              {"PRIVILEGE_TYPE", "SELECT"}});
  }
  next_statement();
  std::vector<std::pair<std::int32_t, std::int32_t>> users;
  std::int32_t user = 0;
  std::int32_t kind = -1;
  for (auto s = status(1);; s = status(0)) {
    // The call deletes the row it answers, and the scan has to go on correctly from a row that no
    // longer exists.
    dddoc1_c(s.data(), 1000, text_of("B"), 1, &user, &kind);
    if (s[0] != 0) {
      EXPECT_EQ(s[0], 1);
      break;
    }
    users.emplace_back(user, kind);
  }
  // Key order puts the blank column name of the whole-table use before A and B. The CHECK user has
  // no object kind in the routine's answers and comes as 0, but its row is taken like the others.
  EXPECT_EQ(users, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                       {4003, 12}, {4001, 7}, {4004, 13}, {4005, 0}}));
  for (const Use& u : {Use{1000, "A", 4001, "VIEW"}, Use{1000, "A", 4002, "PROCEDURE"},
                       Use{1000, "B", 4005, "CHECK"}, Use{1001, "B", 4006, "VIEW"}}) {
    // Procedure 4002 uses only column A, and view 4006 uses column B of another table; those rows
    // must survive.
    const bool kept = u.user == 4002 || u.user == 4006;
    EXPECT_EQ(seen("OBJECT_COLUMN_USE",
                   {{"TABLE_SYSID", u.table},
                    {"COLUMN_NAME", std::string(u.column)},
                    {"USED_BY_SYSID", u.user},
                    {"USED_BY_TYPE", std::string(u.type)},
                    {"PRIVILEGE_TYPE", "SELECT"}},
                   {{"USED_BY_SYSID", 0}})
                  .has_value(),
              kept)
        << u.user;
  }
}

TEST_F(ConstraintPrimitives, ColumnUsesOfObjects) {
  struct Case {
    std::int32_t kind, object;
    const char* column;
    std::int32_t result;
  };
  for (const Case& c :
       {Case{2, 900, "A", 0}, Case{14, 901, "A", 0}, Case{18, 136, "B", 0}, Case{2, 900, "B", 0},
        Case{14, 901, "A", 2}, Case{1, 900, "A", pr::code::invalid_parameter},
        Case{16, 900, "A", pr::code::invalid_parameter}}) {
    SCOPED_TRACE(c.kind * 10000 + c.object);
    auto s = status();
    next_statement();
    ddcor1_c(s.data(), c.kind, c.object, 1000, text_of(c.column), 1);
    EXPECT_EQ(s[0], c.result);
  }
  // Inserted directly, this adds a second table to the domain's uses, with names of other lengths,
  // so a length left over from the row before would cut or extend a text.
  put("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "DOMAIN"},
                            {"OBJECT_SYSID", 900},
                            {"TABLE_SYSID", 1001},
                            {"COLUMN_NAME", "LONG_NAME"}});
  // The schema and name in the answers come from these rows; COLUMN_OBJECT_USE holds just the
  // table's id.
  for (const auto& [id, schema, name] : {std::tuple{1000, "S", "T"}, std::tuple{1001, "SCHEMA2", "TABLE2"}}) {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "BASE TABLE"},
                    {"OBJECT_SCHEMA", std::string(schema)},
                    {"OBJECT_NAME", std::string(name)}});
  }
  next_statement();
  // The domain's columns with their tables; the sequence's; a kind outside DOMAIN and
  // SEQUENCE.
  struct Dependency {
    std::int32_t table;
    std::string schema, name, column;
    bool operator==(const Dependency&) const = default;
  };
  // Runs the scan to its end and collects the answers. The final code is checked inside: 1 for
  // kinds 2 and 14, and the parameter error for others, which comes on the first call and leaves
  // the list empty.
  const auto dependencies = [&](std::int32_t object, std::int32_t kind) {
    std::vector<Dependency> found;
    for (auto s = status(1);; s = status(0)) {
      std::int32_t table = 0;
      std::array<std::uint8_t, 128> schema{}, name{}, column{};
      std::int32_t schema_length = 0, name_length = 0, column_length = 0;
      ddgetobjectdependencies1_c(s.data(), object, kind, &table, schema.data(), &schema_length, name.data(),
                                 &name_length, column.data(), &column_length);
      if (s[0] != 0) {
        EXPECT_EQ(s[0], kind == 2 || kind == 14 ? 1 : pr::code::invalid_parameter);
        break;
      }
      const auto text = [](const auto& buffer, std::int32_t length) {
        // The buffers are not padded to their end or terminated, so the answered length decides
        // how much of the 128 bytes is text.
        return std::string(buffer.begin(), buffer.begin() + length);
      };
      found.push_back(
          {table, text(schema, schema_length), text(name, name_length), text(column, column_length)});
    }
    return found;
  };
  EXPECT_EQ(dependencies(900, 2),
            (std::vector<Dependency>{
                {1000, "S", "T", "A"}, {1000, "S", "T", "B"}, {1001, "SCHEMA2", "TABLE2", "LONG_NAME"}}));
  EXPECT_EQ(dependencies(901, 14), (std::vector<Dependency>{{1000, "S", "T", "A"}}));
  // The collation's use by column B was recorded above, but the scan does not accept kind 18, so
  // the empty list comes from a refusal. For domain 902 the list is empty because it has no uses.
  EXPECT_EQ(dependencies(136, 18), std::vector<Dependency>{});
  EXPECT_EQ(dependencies(902, 2), std::vector<Dependency>{});
}

}  // namespace
}  // namespace tavik::testing
