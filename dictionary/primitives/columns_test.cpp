/*
 * Exercises the column primitives against real catalog rows. A test writes rows with put or
 * through a primitive, calls the primitive with a fresh status array, then reads the rows back
 * with seen and compares them with worked values. ColumnRows holds the shared helpers, and the
 * other fixtures derive from it, adding their own starting rows and a wrapper that turns plain
 * arguments into the primitive's word array. Most tests work on one table id; the drop and key
 * placement tests count up from it, so that each case starts from an untouched layout. Several
 * tests run their calls in sequence on the same rows, so the order of their steps is part of what
 * they check.
 */
#include "dictionary/primitives/columns.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dictionary/primitives/privilege_work_test_support.h"

namespace tavik::testing {
namespace {

// Columns and the rows that depend on them written straight; the primitives called inside
// one dictionary work of the thread's session.
class ColumnRows : public PrivilegeWorkTest {
 protected:
  // Neighbouring ids count as other tables: table_id + 1 serves as the table a call must leave
  // alone, or as one without the wanted column.
  static constexpr std::int32_t table_id = 1001;
  // Type codes.
  static constexpr std::int32_t character = 1, varchar = 5, integer = 7, decimal = 2, timestamp = 14,
                                interval_month = 16, interval_year_to_month = 21, interval_day_to_second = 24,
                                clob = 32, nvarchar = 35;

  // Answers the base fixture with the system ids of further catalog tables that the tests below
  // write or read: the use tables, column privileges, source definitions and the Level-2 view
  // rows.
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("COLUMN_OBJECT_USE"), sysid_of("OBJECT_OBJECT_USE"), sysid_of("OBJECT_COLUMN_USE"),
            sysid_of("COLUMN_PRIVILEGES"), sysid_of("SOURCE_DEFINITION"), sysid_of("LEVEL2_VIEWCOL"),
            sysid_of("LEVEL2_VIEWRES")};
  }
  // The pointer is borrowed from the string, so the string must live until the call ends. The size
  // goes separately, through length.
  static const std::uint8_t* text(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
  // Counts bytes. The texts here are one byte a character before national widens them, so the same
  // number also serves as the character count of a default.
  static std::int32_t length(const std::string& s) { return static_cast<std::int32_t>(s.size()); }
  // A national text in its stored form: three bytes a character.
  static std::string national(const std::string& s) {
    std::string stored;
    // The braces build a string from three characters, so the zero bytes are kept instead of
    // ending a C string. "42" becomes six bytes: 0, 0, '4', 0, 0, '2'.
    for (const char c : s) stored += std::string{'\0', '\0', c};
    return stored;
  }

  // --- ddico1_c ---
  struct NewColumn {
    // The tests fill this struct by position, so the order of the fields matters: {"B", integer,
    // 10, 0, 56, 0, 0, 2} is a column B with domain 56 and ordinal 2. The ordinal stands last so
    // that a test inserting one column can leave it out; type 7 is the integer code.
    std::string name;
    std::int32_t type = 7;
    std::int32_t length = 10;
    std::int32_t scale = 0;
    std::int32_t domain = 0;
    std::int32_t collation = 0;
    std::int64_t lob_length = 0;
    std::int32_t ordinal = 1;
  };
  // Inserts one column through ddico1_c and returns status word 0. The default's length is passed
  // in characters, taken from the text before it is widened, unless default_characters overrides
  // it; an empty text gives length 0, which means no default.
  std::int32_t insert(const NewColumn& c, const std::string& default_text = {},
                      std::optional<std::int32_t> default_characters = std::nullopt) {
    namespace nc = pr::new_column;
    std::array<std::int32_t, nc::words> d{};
    d[nc::ordinal] = c.ordinal;
    d[nc::name_length] = length(c.name);
    d[nc::domain] = c.domain;
    d[nc::type] = c.type;
    d[nc::length] = c.length;
    d[nc::scale] = c.scale;
    // The 64-bit length travels as two words. 3000000 gives 0 and 3000000; 5000000000 would give 1
    // and 705032704.
    d[nc::lob_length_high] = static_cast<std::int32_t>(c.lob_length >> 32);
    d[nc::lob_length_low] = static_cast<std::int32_t>(c.lob_length & 0xFFFFFFFF);
    d[nc::nullable] = 1;
    d[nc::updatable] = 0;
    d[nc::internal_length] = 11;
    d[nc::internal_offset] = 7;
    d[nc::collation] = c.collation;
    auto s = status();
    // The widened text needs a name of its own, because the pointer passed below points into it.
    const std::string stored = national(default_text);
    ddico1_c(s.data(), table_id, d.data(), text(c.name), text(stored),
             default_characters.value_or(length(default_text)));
    return s[0];
  }
  // Finds the row by table and name. The answer holds the values in the order of `like`, whose
  // entries name the wanted columns with 0 for a number and "" for a text; it is empty when there
  // is no such row.
  std::optional<std::vector<Value>> column(const std::string& name, std::initializer_list<Named> like) {
    return seen("COLUMNS", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", name}}, like);
  }
  // A COLUMNS row written straight.
  struct Column {
    std::string name;
    std::int32_t ordinal;
    std::int32_t offset;
    std::int32_t length;
    std::string type = "INTEGER";
    Value max_length = Null{};
    Value collation = Null{};
  };
  // Fields that are not written here, such as the default and INTERNAL_VC_OFFSET, read back as
  // NULL until a primitive fills them. Offsets are taken as given, so the caller must lay the
  // columns end to end itself.
  void columns(const std::vector<Column>& cs, std::int32_t table = table_id) {
    for (const Column& c : cs) {
      put("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", c.name}, {"ORDINAL_POSITION", c.ordinal},
                      {"DATA_TYPE", c.type}, {"CHAR_MAX_LENGTH", c.max_length}, {"COLLATION_SYSID", c.collation},
                      {"INTERNAL_OFFSET", c.offset}, {"INTERNAL_LENGTH", c.length}, {"IS_NULLABLE", "YES"}});
    }
  }
  // INTERNAL_OFFSET of each named column.
  std::vector<Value> offsets(const std::vector<std::string>& names) {
    std::vector<Value> found;
    // A missing column adds one NULL instead of being skipped, so the result keeps one entry per
    // name and the later offsets stay at their places in the comparison.
    for (const std::string& n : names) found.push_back(column(n, {{"INTERNAL_OFFSET", 0}}).value_or(std::vector<Value>{Null{}})[0]);
    return found;
  }
  bool domain_use(std::int32_t domain, const std::string& name) {
    return seen("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "DOMAIN"}, {"OBJECT_SYSID", domain},
                                      {"TABLE_SYSID", table_id}, {"COLUMN_NAME", name}},
                {{"OBJECT_SYSID", 0}})
        .has_value();
  }
};

// Each case inserts one column and compares the eleven type-dependent fields of its row. A field
// that does not apply to the type must be NULL, except the collation and character set, which are
// 0 for types without characters.
TEST_F(ColumnRows, NewColumnTakesTheRowsOfItsType) {
  const Null null;
  struct Case {
    NewColumn column;
    // DATA_TYPE, INTERVAL_TYPE, CHAR_MAX_LENGTH, CHAR_OCTET_LENGTH, NUMERIC_PRECISION,
    // NUMERIC_SCALE, NUMERIC_PREC_RADIX, DATETIME_PRECISION, INTERVAL_PRECISION,
    // COLLATION_SYSID, CHARSET_SYSID
    std::vector<Value> row;
  };
  // Without a collation a character column takes its set's default, 136 with 135, or 140 with 139
  // for national types, whose 8 characters count 32 octets. CC keeps its own collation 200, while
  // the 77 given to D is dropped because DECIMAL has none. The LOB takes its length from the two
  // LOB words, not from the plain length of 0. For IYM the size 4 less the two month digits leaves
  // the leading precision 2.
  const std::vector<Case> cases = {
      {{"VC", varchar, 20}, {"CHARACTER VARYING", null, 20, 20, null, null, null, null, null, 136, 135}},
      {{"CC", character, 5, 0, 0, 200}, {"CHARACTER", null, 5, 5, null, null, null, null, null, 200, 135}},
      {{"NV", nvarchar, 8},
       {"NATIONAL CHARACTER VARYING", null, 8, 32, null, null, null, null, null, 140, 139}},
      {{"LOB", clob, 0, 0, 0, 0, 3000000},
       {"CHARACTER LARGE OBJECT", null, 3000000, 3000000, null, null, null, null, null, 136, 135}},
      {{"I", integer, 10}, {"INTEGER", null, null, null, 10, 0, 10, null, null, 0, 0}},
      {{"D", decimal, 12, 3, 0, 77}, {"DECIMAL", null, null, null, 12, 3, 10, null, null, 0, 0}},
      {{"TS", timestamp, 0, 2}, {"TIMESTAMP", null, null, null, null, null, null, 2, null, 0, 0}},
      {{"IV", interval_month, 4, 0}, {"INTERVAL", "MONTH", null, null, null, null, null, 0, 4, 0, 0}},
      // An interval's size counts the digits of its later fields and fraction; the row keeps
      // the leading precision, which the readers widen again.
      {{"IYM", interval_year_to_month, 4, 0},
       {"INTERVAL", "YEAR TO MONTH", null, null, null, null, null, 0, 2, 0, 0}},
      {{"IDS", interval_day_to_second, 13, 6},
       {"INTERVAL", "DAY TO SECOND", null, null, null, null, null, 6, 2, 0, 0}},
  };
  std::int32_t ordinal = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column.name);
    NewColumn numbered = c.column;
    numbered.ordinal = ++ordinal;
    ASSERT_EQ(insert(numbered), 0);
    EXPECT_EQ(column(c.column.name, {{"DATA_TYPE", ""}, {"INTERVAL_TYPE", ""}, {"CHAR_MAX_LENGTH", 0},
                                     {"CHAR_OCTET_LENGTH", 0}, {"NUMERIC_PRECISION", 0}, {"NUMERIC_SCALE", 0},
                                     {"NUMERIC_PREC_RADIX", 0}, {"DATETIME_PRECISION", 0},
                                     {"INTERVAL_PRECISION", 0}, {"COLLATION_SYSID", 0}, {"CHARSET_SYSID", 0}}),
              c.row);
  }
  // The fixed columns and the ones the statement fills.
  EXPECT_EQ(column("I", {{"ORDINAL_POSITION", 0}, {"DOMAIN_SYSID", 0}, {"IS_NULLABLE", ""}, {"IS_UPDATABLE", ""},
                         {"IS_INSTEAD_OF", ""}, {"INTERNAL_LENGTH", 0}, {"INTERNAL_OFFSET", 0},
                         {"INTERNAL_VC_OFFSET", 0}, {"UDT_SYSID", 0}, {"COLUMN_CARD", 0}, {"COLUMN_DEFAULT", ""},
                         {"REMARKS", ""}}),
            (std::vector<Value>{5, 0, "YES", "NO", "NO", 11, 7, null, 0, null, null, ""}));
}

// Checks both sides of the limit: 400 characters are kept whole, as 1200 stored bytes, while 401
// are replaced by a single blank. The insert still answers 0 in the second case, so the caller
// cannot tell from the status that the text was not kept.
TEST_F(ColumnRows, NewColumnDefaultIsKeptUpTo400Characters) {
  const std::string at_limit(pr::column_default::max_characters, 'x');
  const std::string over_limit(pr::column_default::max_characters + 1, 'y');
  ASSERT_EQ(insert({"A"}, at_limit), 0);
  ASSERT_EQ(insert({"B", integer, 10, 0, 0, 0, 0, 2}, over_limit), 0);
  // A length of 0 means no default at all and leaves NULL, which stays distinct from the blank
  // that stands for an overlong default in B.
  ASSERT_EQ(insert({"C", integer, 10, 0, 0, 0, 0, 3}, "", 0), 0);
  EXPECT_EQ(column("A", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{national(at_limit)}));
  // One national blank; the reader drops the trailing blank byte of its stored form.
  EXPECT_EQ(column("B", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{std::string(2, '\0')}));
  EXPECT_EQ(column("C", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{Null{}}));
}

TEST_F(ColumnRows, NewColumnRecordsItsDomainAndRefusesDuplicates) {
  ASSERT_EQ(insert({"A", integer, 10, 0, 55}), 0);
  EXPECT_TRUE(domain_use(55, "A"));
  // The ordinal differs, but the name is already taken in this table, and that alone makes it a
  // duplicate.
  EXPECT_EQ(insert({"A", integer, 10, 0, 0, 0, 0, 2}), 2) << "the column exists";
  // A use of the domain already there: nothing is inserted.
  put("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "DOMAIN"}, {"OBJECT_SYSID", 56}, {"TABLE_SYSID", table_id},
                            {"COLUMN_NAME", "B"}});
  // The duplicate is the domain use and not the column, yet no COLUMNS row for B may remain: a
  // status of 2 must leave nothing half inserted.
  EXPECT_EQ(insert({"B", integer, 10, 0, 56, 0, 0, 2}), 2);
  EXPECT_FALSE(column("B", {{"ORDINAL_POSITION", 0}}).has_value());
  // 0 and 36 are the nearest codes outside the valid range 1..35.
  for (const std::int32_t bad : {0, 36}) EXPECT_EQ(insert({"C", bad}), pr::code::invalid_parameter) << bad;
  EXPECT_FALSE(column("C", {{"ORDINAL_POSITION", 0}}).has_value());
}

// A four-column table: A, B (varying, collation 136, used as such), C, D laid end to end;
// a column of another table lies at B's offset.
class ColumnChange : public ColumnRows {
 protected:
  void SetUp() override {
    ColumnRows::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // rows would be written on top of a failed setup.
    if (HasFatalFailure()) return;
    // Each offset is the previous offset plus the previous length: 0 + 7 = 7, 7 + 11 = 18, 18 + 5
    // = 23. The expected offsets after a change follow from the same sum.
    columns({{"A", 1, 0, 7}, {"B", 2, 7, 11, "CHARACTER VARYING", 10, 136}, {"C", 3, 18, 5}, {"D", 4, 23, 4}});
    columns({{"X", 1, 7, 9}}, table_id + 1);
    put("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SYSID", 136}, {"TABLE_SYSID", table_id},
                              {"COLUMN_NAME", "B"}});
  }
  // Builds the description of the new type and calls dduco1_c. The column is picked by its offset,
  // not by name, so 7 means B. The character set follows from the collation, 0 when there is none,
  // and the words not set here stay 0.
  std::int32_t change(std::int32_t offset, std::int32_t type, std::int32_t length, std::int32_t internal_length,
                      std::int32_t collation = 136) {
    namespace cc = pr::column_change;
    std::array<std::int32_t, cc::words> d{};
    d[cc::internal_offset] = offset;
    d[cc::type] = type;
    d[cc::length] = length;
    d[cc::internal_length] = internal_length;
    d[cc::collation] = collation;
    d[cc::charset] = collation == 0 ? 0 : 135;
    auto s = status();
    dduco1_c(s.data(), table_id, d.data());
    return s[0];
  }
  bool collation_use(std::int32_t collation) {
    return seen("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SYSID", collation},
                                      {"TABLE_SYSID", table_id}, {"COLUMN_NAME", "B"}},
                {{"OBJECT_SYSID", 0}})
        .has_value();
  }
  const std::vector<std::string> all = {"A", "B", "C", "D"};
};

// B grows from 11 to 21 bytes, so the columns behind it move by 10: C to 7 + 21 = 28 and D to 28 +
// 5 = 33. A lies before it and stays. Column X of the other table has the same offset as B and
// must not change, which shows that the update is bound to the table.
TEST_F(ColumnChange, LongerColumnLaysTheLaterOnesBehindIt) {
  ASSERT_EQ(change(7, varchar, 20, 21), 0);
  EXPECT_EQ(offsets(all), (std::vector<Value>{0, 7, 28, 33}));
  EXPECT_EQ(column("B", {{"CHAR_MAX_LENGTH", 0}, {"CHAR_OCTET_LENGTH", 0}, {"INTERNAL_LENGTH", 0},
                         {"NUMERIC_PRECISION", 0}, {"COLLATION_SYSID", 0}}),
            (std::vector<Value>{20, 20, 21, Null{}, 136}));
  EXPECT_TRUE(collation_use(136));
  EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", table_id + 1}, {"COLUMN_NAME", "X"}}, {{"INTERNAL_OFFSET", 0}}),
            (std::vector<Value>{7}));
}

// The new type also takes 11 bytes, so no offset moves. The fields of the old type must be
// cleared: the character length becomes NULL, and collation and character set become 0.
TEST_F(ColumnChange, SameLengthChangesTheColumnAlone) {
  ASSERT_EQ(change(7, decimal, 9, 11, 0), 0);
  EXPECT_EQ(offsets(all), (std::vector<Value>{0, 7, 18, 23}));
  EXPECT_EQ(column("B", {{"DATA_TYPE", ""}, {"CHAR_MAX_LENGTH", 0}, {"NUMERIC_PRECISION", 0},
                         {"NUMERIC_PREC_RADIX", 0}, {"COLLATION_SYSID", 0}, {"CHARSET_SYSID", 0}}),
            (std::vector<Value>{"DECIMAL", Null{}, 9, 10, 0, 0}));
  EXPECT_FALSE(collation_use(136)) << "the old collation's use goes with it";
}

// Offset 8 lies inside B, but only a column's first byte identifies it, so the call finds no
// column. The offsets are compared at the end to show that none of the refused calls moved
// anything.
TEST_F(ColumnChange, RefusesBadTypesAndMissingColumns) {
  EXPECT_EQ(change(7, 0, 1, 2), pr::code::invalid_parameter);
  EXPECT_EQ(change(7, 36, 1, 2), pr::code::invalid_parameter);
  EXPECT_EQ(change(8, varchar, 1, 2), pr::code::inconsistent);
  EXPECT_EQ(offsets(all), (std::vector<Value>{0, 7, 18, 23}));
}

// Reading a column by name, position or offset.
class ColumnRead : public ColumnRows {
 protected:
  void SetUp() override {
    ColumnRows::SetUp();
    if (HasFatalFailure()) return;
    // A leaves out the domain, the varying offset and the default, which must be read as 0, -1 and
    // 0. The three rows differ in which optional fields they fill, so that each NULL is seen next
    // to a value.
    put("COLUMNS", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "A"}, {"ORDINAL_POSITION", 1},
                    {"DATA_TYPE", "INTEGER"}, {"NUMERIC_PRECISION", 10}, {"NUMERIC_SCALE", 0},
                    {"INTERNAL_OFFSET", 0}, {"INTERNAL_LENGTH", 7}, {"IS_NULLABLE", "NO"}, {"IS_UPDATABLE", "YES"}});
    put("COLUMNS", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "BB"}, {"ORDINAL_POSITION", 2}, {"DOMAIN_SYSID", 44},
                    {"DATA_TYPE", "CHARACTER VARYING"}, {"CHAR_MAX_LENGTH", 30}, {"COLLATION_SYSID", 136},
                    {"INTERNAL_OFFSET", 7}, {"INTERNAL_LENGTH", 31}, {"INTERNAL_VC_OFFSET", 60},
                    {"IS_NULLABLE", "YES"}, {"IS_UPDATABLE", "NO"}, {"COLUMN_DEFAULT", national("'x'")}});
    // The TIMESTAMP has only a fraction precision of 2 in its row, yet its size is read as 16:
    // fourteen digits from year to second plus two of fraction. Its collation 200 comes back as it
    // is, while BB's 136, a default collation, is answered as 0.
    put("COLUMNS", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "C"}, {"ORDINAL_POSITION", 3},
                    {"DATA_TYPE", "TIMESTAMP"}, {"DATETIME_PRECISION", 2}, {"COLLATION_SYSID", 200},
                    {"INTERNAL_OFFSET", 38}, {"INTERNAL_LENGTH", 10}, {"IS_NULLABLE", "YES"}});
  }
  struct Read {
    std::int32_t status;
    std::array<std::int32_t, pr::column_facts::words> column{};
    std::string name;
  };
  Read get(std::int32_t mode, std::int32_t key, const std::string& by_name = {}, std::int32_t open_code = 0) {
    namespace cf = pr::column_facts;
    Read r;
    // The marker -9 shows up in a comparison when the primitive leaves an output word unwritten.
    r.column.fill(-9);
    r.column[cf::name_length] = length(by_name);
    // The key is put in both words, and the mode decides which of them the primitive searches by.
    r.column[cf::ordinal] = key;
    r.column[cf::internal_offset] = key;
    std::array<std::uint8_t, 128> buffer{};
    // The buffer is used both ways: it carries the wanted name in and the found name out. It has
    // the full 128 bytes because any name up to that length may be written back.
    std::copy(by_name.begin(), by_name.end(), buffer.begin());
    auto s = status(open_code);
    ddgco1_c(s.data(), mode, table_id, r.column.data(), buffer.data());
    r.status = s[0];
    // On a miss the buffer may still hold the name that was searched for, so the name is taken
    // only on success and otherwise stays empty.
    if (r.status == 0) r.name.assign(buffer.begin(), buffer.begin() + r.column[cf::name_length]);
    return r;
  }
};

TEST_F(ColumnRead, FindsTheColumnByNamePositionOrOffset) {
  namespace ca = pr::column_access;
  struct Case {
    std::int32_t mode, key;
    std::string name, found;
  };
  // Mode 0 is none of the named modes and so searches by offset, finding A at 0. The three misses
  // are near ones: "B" is only the beginning of "BB", position 4 is one past the last column, and
  // offset 8 lies inside BB.
  for (const Case& c : std::vector<Case>{{ca::by_name, 0, "BB", "BB"},
                                         {ca::by_ordinal, 3, "", "C"},
                                         {ca::by_offset, 7, "", "BB"},
                                         {0, 0, "", "A"},
                                         {ca::by_name, 0, "B", ""},
                                         {ca::by_ordinal, 4, "", ""},
                                         {ca::by_offset, 8, "", ""}}) {
    // Mode and key share one trace number, so a search by offset 7 shows as 307. Both searches by
    // name show as 100.
    SCOPED_TRACE(c.mode * 100 + c.key);
    const Read r = get(c.mode, c.key, c.name);
    EXPECT_EQ(r.status, c.found.empty() ? 1 : 0);
    EXPECT_EQ(r.name, c.found);
  }
}

TEST_F(ColumnRead, AnswersEveryFieldOfTheColumn) {
  // ordinal, offset, domain, type triple, internal length, varying offset, nullable,
  // updatable, has default, collation
  const std::vector<std::vector<std::int32_t>> expected = {
      {1, 0, 0, integer, 10, 0, 7, -1, 0, 1, 0, 0},
      {2, 7, 44, varchar, 30, 0, 31, 60, 1, 0, 1, 0},
      {3, 38, 0, timestamp, 16, 2, 10, -1, 1, 0, 0, 200},
  };
  namespace cf = pr::column_facts;
  for (std::int32_t ordinal = 1; ordinal <= 3; ++ordinal) {
    const Read r = get(pr::column_access::by_ordinal, ordinal);
    ASSERT_EQ(r.status, 0);
    const auto& c = r.column;
    // The fields are gathered in the order of the expected lists and not of the word array, so a
    // new field must be added at the same place in both.
    EXPECT_EQ((std::vector<std::int32_t>{c[cf::ordinal], c[cf::internal_offset], c[cf::domain], c[cf::type],
                                         c[cf::type_size], c[cf::type_size2], c[cf::internal_length],
                                         c[cf::vc_offset], c[cf::nullable], c[cf::updatable], c[cf::has_default],
                                         c[cf::collation]}),
              expected[static_cast<std::size_t>(ordinal - 1)]);
  }
}

// With open code 0 the statement loaded by the first read must serve the following ones. The read
// in between finds nothing, which shows that a miss does not drop the statement from slot 25
// either.
TEST_F(ColumnRead, KeepsItsStatementWhileTheOpenCodeStays) {
  ASSERT_EQ(get(pr::column_access::by_ordinal, 1).status, 0);
  const std::int32_t loaded = slot_statement(25);
  EXPECT_NE(loaded, 0);
  EXPECT_EQ(get(pr::column_access::by_ordinal, 4).status, 1);
  EXPECT_EQ(get(pr::column_access::by_ordinal, 2).status, 0);
  EXPECT_EQ(slot_statement(25), loaded);
}

TEST_F(ColumnRead, CopiesADefaultOrItsAbsence) {
  // The target is always in table_id; only the source table can be chosen.
  const auto copy = [&](std::int32_t from_table, const std::string& from, const std::string& to) {
    auto s = status();
    ddcdf1_c(s.data(), from_table, text(from), length(from), table_id, text(to), length(to));
    return s[0];
  };
  // The steps build on each other. A first takes BB's default, then BB loses its own because C has
  // none, so copying an absent default writes NULL. The two failing copies must leave the value A
  // got in the first step.
  ASSERT_EQ(copy(table_id, "BB", "A"), 0);
  EXPECT_EQ(column("A", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{national("'x'")}));
  ASSERT_EQ(copy(table_id, "C", "BB"), 0);
  EXPECT_EQ(column("BB", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{Null{}}));
  EXPECT_EQ(copy(table_id + 1, "BB", "A"), 1);
  EXPECT_EQ(copy(table_id, "BB", "Z"), 1);
  EXPECT_EQ(column("A", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{national("'x'")}));
}

// BB of the table is shown by column 2 of the Level-2 view 1050 and column 1 of the view
// 1060 over it; the columns A and BB use sequences.
TEST_F(ColumnRead, DefaultReachesTheViewsAndDropsSequenceUses) {
  for (const auto& [view, number] : {std::pair{1050, 2}, {1060, 1}}) {
    put("COLUMNS", {{"TABLE_SYSID", view}, {"COLUMN_NAME", "V"}, {"ORDINAL_POSITION", number},
                    {"DATA_TYPE", "CHARACTER VARYING"}, {"COLUMN_DEFAULT", national("'x'")}});
    // BCOLNO is the ordinal position in the base table, so 2 means BB. The row of view 1060 names
    // the base table directly, not view 1050, so the new default can reach both views without
    // following one through the other.
    put("LEVEL2_VIEWCOL", {{"VTABID", view}, {"VCOLNO", number}, {"BTABID", table_id}, {"BCOLNO", 2}});
  }
  // A sequence use is kept at two levels: this one for the column, and table_uses for the table as
  // a whole. The table's row may go only when no column of the table uses the sequence any more.
  const auto uses = [&](std::int32_t sequence, const std::string& name) {
    return seen("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "SEQUENCE"}, {"OBJECT_SYSID", sequence},
                                      {"TABLE_SYSID", table_id}, {"COLUMN_NAME", name}},
                {{"OBJECT_SYSID", 0}})
        .has_value();
  };
  const auto table_uses = [&](std::int32_t sequence) {
    return seen("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", sequence}, {"OBJECT_TYPE", "SEQUENCE"},
                                      {"USED_BY_SYSID", table_id}, {"USED_BY_TYPE", "BASE TABLE"}},
                {{"OBJECT_SYSID", 0}})
        .has_value();
  };
  for (const auto& [sequence, name] : {std::pair{70, "A"}, {71, "BB"}}) {
    put("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "SEQUENCE"}, {"OBJECT_SYSID", sequence}, {"TABLE_SYSID", table_id},
                              {"COLUMN_NAME", name}});
    put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", sequence}, {"OBJECT_TYPE", "SEQUENCE"},
                              {"USED_BY_SYSID", table_id}, {"USED_BY_TYPE", "BASE TABLE"}});
  }
  const auto set = [&](const std::string& name, std::int32_t flag, const std::string& value) {
    auto s = status();
    // Widened first and kept in a named string for the call; the length passed stays the number of
    // characters, not of stored bytes.
    const std::string stored = national(value);
    ddudf1_c(s.data(), table_id, text(name), length(name), flag, text(stored), length(value));
    return s[0];
  };
  const auto view_default = [&](std::int32_t view) {
    return seen("COLUMNS", {{"TABLE_SYSID", view}, {"COLUMN_NAME", "V"}}, {{"COLUMN_DEFAULT", ""}});
  };
  // Setting BB's default removes its use of sequence 71 but must not touch A's use of 70, although
  // both belong to the same table.
  ASSERT_EQ(set("BB", 1, "42"), 0);
  EXPECT_EQ(column("BB", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{national("42")}));
  for (const std::int32_t view : {1050, 1060}) EXPECT_EQ(view_default(view), (std::vector<Value>{national("42")}));
  EXPECT_FALSE(uses(71, "BB"));
  EXPECT_TRUE(uses(70, "A"));
  EXPECT_TRUE(table_uses(70)) << "A still draws from a sequence";

  // Flag 0 drops the default, so the text is empty. With A's use gone no column uses sequence 70,
  // and the table's use of it goes as well.
  ASSERT_EQ(set("A", 0, ""), 0);
  EXPECT_EQ(column("A", {{"COLUMN_DEFAULT", ""}}), (std::vector<Value>{Null{}}));
  EXPECT_FALSE(uses(70, "A"));
  EXPECT_FALSE(table_uses(70));
  EXPECT_FALSE(table_uses(71));
  EXPECT_EQ(view_default(1050), (std::vector<Value>{national("42")})) << "A is not shown by the view";

  EXPECT_EQ(set("Z", 1, "1"), 1);
  // One character above the limit is refused here, whereas ddico1_c accepts such a default and
  // stores a blank.
  EXPECT_EQ(set("A", 1, std::string(pr::column_default::max_characters + 1, 'q')), pr::code::invalid_parameter);
}

// Key 300 has three columns, the last of which names a column the table does not have. The
// collation is written on the key column itself, so BB answers 136 here, although a plain read of
// that column gives 0 for it.
TEST_F(ColumnRead, ReadsAKeyColumnWithItsColumn) {
  for (const auto& [position, name, ascending] :
       {std::tuple{1, "BB", "NO"}, {2, "A", "YES"}, {3, "GONE", "YES"}}) {
    put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", table_id}, {"CONSTRAINT_SYSID", 300}, {"ORDINAL_POSITION", position},
                             {"COLUMN_NAME", name}, {"KEY_TYPE", "INDEX"}, {"IS_UNIQUE", "NO"},
                             {"IS_ASCENDING", ascending}, {"COLLATION_SYSID", position == 1 ? Value{136} : Null{}}});
  }
  namespace kc = pr::key_column;
  struct Case {
    std::int32_t position, status;
    std::vector<std::int32_t> column;  // ordinal, type, size, size2, length, offset, vc offset, collation, ascending
  };
  // Position 3 has a key row without its column and position 4 has no key row at all; both give
  // the same status 1, so the caller cannot tell them apart.
  for (const Case& c : std::vector<Case>{{1, 0, {2, varchar, 30, 0, 31, 7, 60, 136, 0}},
                                         {2, 0, {1, integer, 10, 0, 7, 0, -1, 0, 1}},
                                         {3, 1, {}},
                                         {4, 1, {}}}) {
    SCOPED_TRACE(c.position);
    std::array<std::int32_t, kc::words> column{};
    std::int32_t ascending = -9;
    auto s = status();
    ddgkc1_c(s.data(), table_id, 300, c.position, column.data(), &ascending);
    ASSERT_EQ(s[0], c.status);
    // After a miss the output words carry no meaning and are not compared.
    if (c.status != 0) continue;
    EXPECT_EQ((std::vector<std::int32_t>{column[kc::ordinal], column[kc::type], column[kc::type_size],
                                         column[kc::type_size2], column[kc::internal_length],
                                         column[kc::internal_offset], column[kc::vc_offset], column[kc::collation],
                                         ascending}),
              c.column);
  }
}

// Varying columns of each length-field size, written out of offset order, and one fixed.
TEST_F(ColumnRows, VaryingPartIsLaidBackFromTheRecordEnd) {
  // The names run against the offsets, so an update that went by name would give another layout
  // than one that goes by offset.
  columns({{"Z", 1, 0, 4, "INTEGER"},
           {"Y", 2, 4, 1001, "CHARACTER VARYING", 1000},
           {"X", 3, 1005, 10, "NATIONAL CHARACTER VARYING", 3},
           {"W", 4, 1015, 101, "CHARACTER VARYING", 100}});
  // Lists offset and varying offset in turn for each column. The row is used without a check, so
  // all four columns must exist.
  const auto layout = [&] {
    std::vector<Value> found;
    for (const std::string name : {"Z", "Y", "X", "W"}) {
      const auto row = column(name, {{"INTERNAL_OFFSET", 0}, {"INTERNAL_VC_OFFSET", 0}});
      found.insert(found.end(), row->begin(), row->end());
    }
    return found;
  };
  auto s = status();
  // Counting back from 1200 in offset order gives 1200 - 4 = 1196 for Y, 1196 - 2 = 1194 for X and
  // 1194 - 3 = 1191 for W. Z is fixed, so its varying offset stays NULL.
  dduvc1_c(s.data(), table_id, 1200, 0);
  ASSERT_EQ(s[0], 0);
  // Y's field (4 bytes) is the last, then X's (2), then W's (3).
  EXPECT_EQ(layout(), (std::vector<Value>{0, Null{}, 4, 1196, 1005, 1194, 1015, 1191}));
  s = status();
  // The second call works on the result of the first. The column offsets grow by the shift of 10,
  // but the length fields are counted afresh from 1300, giving 1296, 1294 and 1291; the shift is
  // not added to them.
  dduvc1_c(s.data(), table_id, 1300, 10);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(layout(), (std::vector<Value>{10, Null{}, 14, 1296, 1015, 1294, 1025, 1291}));
}

// Drops from tables laid out as A INTEGER, B VARCHAR(10), C VARCHAR(5), D INTEGER.
class ColumnDrop : public ColumnRows {
 protected:
  void table(std::int32_t id) {
    columns({{"A", 1, 0, 7}, {"B", 2, 7, 11, "CHARACTER VARYING", 10}, {"C", 3, 18, 5, "CHARACTER VARYING", 5},
             {"D", 4, 23, 4}},
            id);
  }
  std::pair<std::int32_t, std::vector<std::int32_t>> drop(std::int32_t id, const std::string& name) {
    std::array<std::int32_t, pr::dropped_column::words> facts{};
    // A word that the primitive does not write keeps -9 and fails the comparison of the facts.
    facts.fill(-9);
    auto s = status();
    dddcr1_c(s.data(), id, text(name), length(name), facts.data());
    return {s[0], {facts.begin(), facts.end()}};
  }
  // ORDINAL_POSITION and INTERNAL_OFFSET of the named columns of table `id`.
  std::vector<Value> layout(std::int32_t id, const std::vector<std::string>& names) {
    std::vector<Value> found;
    for (const std::string& n : names) {
      const auto row = seen("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", n}},
                            {{"ORDINAL_POSITION", 0}, {"INTERNAL_OFFSET", 0}});
      // One missing column empties the whole answer, which lets the same helper show that a
      // dropped column is gone.
      if (!row) return {};
      found.insert(found.end(), row->begin(), row->end());
    }
    return found;
  }
};

TEST_F(ColumnDrop, ClosesTheGapAndAnswersTheColumn) {
  struct Case {
    std::string name;
    std::vector<std::int32_t> facts;  // ordinal, offset, length, field size, fields before, type
    std::vector<std::string> rest;
    std::vector<Value> layout;
  };
  // Later columns move up by the dropped length and one position. Dropping A takes 7 from the
  // others, so C goes from 18 to 11 and D from 23 to 16. Dropping C reports its own field of 2
  // bytes and 3 bytes before it, which is B's field; A and D are not varying and report 0 for
  // both.
  const std::vector<Case> cases = {
      {"C", {3, 18, 5, 2, 3, varchar}, {"A", "B", "D"}, {1, 0, 2, 7, 3, 18}},
      {"D", {4, 23, 4, 0, 0, integer}, {"A", "B", "C"}, {1, 0, 2, 7, 3, 18}},
      {"A", {1, 0, 7, 0, 0, integer}, {"B", "C", "D"}, {1, 0, 2, 11, 3, 16}},
      {"B", {2, 7, 11, 3, 0, varchar}, {"A", "C", "D"}, {1, 0, 2, 7, 3, 12}},
  };
  std::int32_t id = table_id;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new table, since a drop changes the layout that the next case expects.
    table(++id);
    const auto [result, facts] = drop(id, c.name);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(facts, c.facts);
    EXPECT_EQ(layout(id, c.rest), c.layout);
    EXPECT_TRUE(layout(id, {c.name}).empty());
  }
  EXPECT_EQ(drop(id, "Z").first, 1);
}

// C is given one row in each place that can name a column, and every such row must go with it. The
// views are there to show the opposite: their rows name D and must stay, with its new position
// where the view is adjusted.
TEST_F(ColumnDrop, TakesTheRowsThatNameTheColumn) {
  table(table_id);
  put("COLUMN_PRIVILEGES", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "C"}, {"PRIVILEGE_TYPE", "UPDATE"},
                            {"GRANTEE", "U"}, {"GRANTOR", "O"}, {"IS_GRANTABLE", "NO"}, {"IS_INSTEAD_OF", "NO"}});
  put("SOURCE_DEFINITION", {{"SOURCE_SYSID", table_id}, {"COLUMN_NAME", "C"}, {"SOURCE_TYPE", "DEFAULT"},
                            {"SEQUENCE_NO", 1}});
  for (const auto& [type, object] : {std::pair{"DOMAIN", 55}, {"SEQUENCE", 70}}) {
    put("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", type}, {"OBJECT_SYSID", object}, {"TABLE_SYSID", table_id},
                              {"COLUMN_NAME", "C"}});
  }
  // The table's own use of the sequence rests on C alone, so it must disappear with the column.
  put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 70}, {"OBJECT_TYPE", "SEQUENCE"}, {"USED_BY_SYSID", table_id},
                            {"USED_BY_TYPE", "BASE TABLE"}});
  // View 1050 shows D as its column 1; view 1060 shows D too but also uses C.
  for (const std::int32_t view : {1050, 1060}) {
    put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", table_id}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", view},
                              {"USED_BY_TYPE", "VIEW"}});
    put("LEVEL2_VIEWCOL", {{"VTABID", view}, {"VCOLNO", 1}, {"BTABID", table_id}, {"BCOLNO", 4}});
    put("LEVEL2_VIEWRES", {{"VTABID", view}, {"SEQNO", 1}, {"BTABID", table_id}, {"BCOLNO", 4}});
  }
  // This use of C itself is what sets view 1060 apart from 1050.
  put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "C"}, {"USED_BY_SYSID", 1060},
                            {"USED_BY_TYPE", "VIEW"}, {"PRIVILEGE_TYPE", "SELECT"}});
  ASSERT_EQ(drop(table_id, "C").first, 0);
  // Usable only for tables that have a TABLE_SYSID column; SOURCE_DEFINITION and OBJECT_OBJECT_USE
  // are keyed by other names and are read with seen directly.
  const auto present = [&](std::string_view t, std::initializer_list<Named> key) {
    return seen(t, key, {{"TABLE_SYSID", 0}}).has_value();
  };
  EXPECT_FALSE(present("COLUMN_PRIVILEGES", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "C"},
                                             {"PRIVILEGE_TYPE", "UPDATE"}, {"GRANTEE", "U"}, {"GRANTOR", "O"}}));
  EXPECT_FALSE(seen("SOURCE_DEFINITION", {{"SOURCE_SYSID", table_id}, {"COLUMN_NAME", "C"},
                                          {"SOURCE_TYPE", "DEFAULT"}, {"SEQUENCE_NO", 1}},
                    {{"SOURCE_SYSID", 0}}).has_value());
  for (const auto& [type, object] : {std::pair{"DOMAIN", 55}, {"SEQUENCE", 70}}) {
    EXPECT_FALSE(present("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", type}, {"OBJECT_SYSID", object},
                                               {"TABLE_SYSID", table_id}, {"COLUMN_NAME", "C"}}));
  }
  EXPECT_FALSE(seen("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 70}, {"OBJECT_TYPE", "SEQUENCE"},
                                          {"USED_BY_SYSID", table_id}, {"USED_BY_TYPE", "BASE TABLE"}},
                    {{"OBJECT_SYSID", 0}}).has_value());
  // D moves from position 4 to 3, and the rows of view 1050 follow. Those of view 1060 keep 4,
  // because that view uses the dropped column itself.
  for (const auto& [view, number] : {std::pair{1050, 3}, {1060, 4}}) {
    SCOPED_TRACE(view);
    EXPECT_EQ(seen("LEVEL2_VIEWCOL", {{"VTABID", view}, {"VCOLNO", 1}}, {{"BCOLNO", 0}}),
              (std::vector<Value>{number}));
    EXPECT_EQ(seen("LEVEL2_VIEWRES", {{"VTABID", view}, {"SEQNO", 1}}, {{"BCOLNO", 0}}),
              (std::vector<Value>{number}));
  }
}

// Tables laid out as the internal key K (offset 0, 5 bytes), A, B, C; K is the key column
// of the INTERNAL KEY constraint 500 + table.
class KeyPlace : public ColumnRows {
 protected:
  // Without the internal key the columns are laid out just the same, K included, but no constraint
  // marks K as the key.
  void table(std::int32_t id, bool internal_key = true) {
    columns({{"K", 1, 0, 5}, {"A", 2, 5, 7}, {"B", 3, 12, 11}, {"C", 4, 23, 4}}, id);
    if (!internal_key) return;
    // Three rows share the constraint id 500 + id, so table 1002 has constraint 1502. They
    // describe one internal key and must all go when a column takes its place.
    put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", id}, {"CONSTRAINT_TYPE", "INTERNAL KEY"},
                              {"CONSTRAINT_SYSID", 500 + id}});
    put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", id}, {"CONSTRAINT_SYSID", 500 + id}, {"ORDINAL_POSITION", 1},
                             {"COLUMN_NAME", "K"}, {"KEY_TYPE", "INTERNAL KEY"}});
    put("OBJECTS", {{"OBJECT_SYSID", 500 + id}, {"OBJECT_TYPE", "CONSTRAINT"}, {"OBJECT_SCHEMA", "S"},
                    {"OBJECT_NAME", "K" + std::to_string(id)}});
  }
  std::vector<Value> layout(std::int32_t id) {
    std::vector<Value> found;
    for (const std::string name : {"K", "A", "B", "C"}) {
      const auto row = seen("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", name}},
                            {{"INTERNAL_OFFSET", 0}, {"IS_NULLABLE", ""}});
      // A column that is gone is skipped, so the answer shrinks from eight values to six when K
      // has been removed.
      if (row) found.insert(found.end(), row->begin(), row->end());
    }
    return found;
  }
};

TEST_F(KeyPlace, ColumnTakesItsPlaceInTheKey) {
  struct Case {
    std::string name;
    std::int32_t key_offset;
    std::vector<std::int32_t> answer;  // old offset, length
    std::vector<Value> layout;         // offset and IS_NULLABLE of each remaining column
  };
  // For B, A ends at 5 + 11 - 5 = 11 and C at 23 - 5 = 18. For C the key offset is not 0, so K
  // stays at its place, and only columns from offset 5 on make room: A goes to 5 + 4 = 9 and B to
  // 12 + 4 = 16. Only the column that joins the key becomes NOT NULL.
  const std::vector<Case> cases = {
      // B first in place of K: A (before B) moves up by 11 and down by 5, C down by 5.
      {"B", 0, {12, 11}, {11, "YES", 0, "NO", 18, "YES"}},
      // C at key offset 5: A and B move up by C's 4 bytes.
      {"C", 5, {23, 4}, {0, "YES", 9, "YES", 16, "YES", 5, "NO"}},
  };
  std::int32_t id = table_id;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table(++id);
    // The primitive replaces the key offset with the column's old internal offset, so it needs a
    // variable of its own for each case.
    std::int32_t key_offset = c.key_offset;
    std::int32_t column_length = -9;
    auto s = status();
    ddapk1_c(s.data(), id, text(c.name), length(c.name), &key_offset, &column_length);
    ASSERT_EQ(s[0], 0);
    EXPECT_EQ((std::vector<std::int32_t>{key_offset, column_length}), c.answer);
    EXPECT_EQ(layout(id), c.layout);
  }
  // The internal key went with its constraint.
  EXPECT_FALSE(seen("TABLE_CONSTRAINTS", {{"TABLE_SYSID", table_id + 1}, {"CONSTRAINT_TYPE", "INTERNAL KEY"},
                                          {"CONSTRAINT_SYSID", 501 + table_id}},
                    {{"TABLE_SYSID", 0}}).has_value());
  // table_id is 1001 and the first case ran on 1002, whose constraint is 501 + 1001 = 1502. The
  // second case kept its internal key and is not looked at here.
  EXPECT_FALSE(seen("KEY_COLUMN_USAGE", {{"TABLE_SYSID", table_id + 1}, {"CONSTRAINT_SYSID", 501 + table_id},
                                         {"ORDINAL_POSITION", 1}},
                    {{"TABLE_SYSID", 0}}).has_value());
  EXPECT_FALSE(seen("OBJECTS", {{"OBJECT_SYSID", 501 + table_id}}, {{"OBJECT_SYSID", 0}}).has_value());
}

TEST_F(KeyPlace, RefusesAMissingColumnOrInternalKey) {
  table(table_id, false);
  // The offset is taken by value, so the call can write its answer into it without touching the
  // caller.
  const auto place = [&](const std::string& name, std::int32_t offset) {
    auto s = status();
    std::int32_t column_length = 0;
    ddapk1_c(s.data(), table_id, text(name), length(name), &offset, &column_length);
    return s[0];
  };
  EXPECT_EQ(place("Z", 0), 1);
  // B exists and K lies at offset 0, but no INTERNAL KEY constraint names K, so there is nothing
  // for B to replace.
  EXPECT_EQ(place("B", 0), pr::code::inconsistent);
}

// One id serves for both a table and a constraint: the table's columns are summed first, and only
// an id without columns is looked up as a key.
TEST_F(ColumnRead, SumsTheSizesOfATableOrAKey) {
  // Key 300 of the table: BB and C; key 301 names a column the table lacks.
  for (const auto& [key, position, name] :
       {std::tuple{300, 1, "BB"}, {300, 2, "C"}, {301, 1, "BB"}, {301, 2, "GONE"}}) {
    put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", table_id}, {"CONSTRAINT_SYSID", key}, {"ORDINAL_POSITION", position},
                             {"COLUMN_NAME", name}, {"KEY_TYPE", "INDEX"}});
  }
  for (const std::int32_t key : {300, 301}) {
    put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", table_id}, {"CONSTRAINT_TYPE", "INDEX"}, {"CONSTRAINT_SYSID", key}});
  }
  // N has no length, no precision and no datetime precision, so it adds only the fixed 2.
  put("COLUMNS", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "N"}, {"ORDINAL_POSITION", 4},
                  {"DATA_TYPE", "BOOLEAN"}});
  struct Case {
    std::int32_t id, status, sum;
  };
  // A 10 + 2, BB 30 + 2, C 2 + 2, N 0 + 2.
  for (const Case& c : std::vector<Case>{{table_id, 0, 50}, {300, 0, 36}, {301, pr::code::inconsistent, -9},
                                         {999, 0, 0}}) {
    SCOPED_TRACE(c.id);
    // For key 301 the first column can be read and the second cannot. The sum must then still be
    // -9, so no partial result is handed out. An unknown id such as 999 is no error and gives 0.
    std::int32_t sum = -9;
    auto s = status();
    ddx3r1_c(s.data(), c.id, &sum);
    EXPECT_EQ(s[0], c.status);
    EXPECT_EQ(sum, c.sum);
  }
}

// Columns A..F of a table, each with what may hold it: A a view uses; B a CHECK constraint
// alone; C a CHECK with D too; E the only column of a PRIMARY KEY a FOREIGN KEY refers to;
// F an INDEX of one column; G with H an INDEX UNIQUE; I an internal key; J nothing.
TEST_F(ColumnRows, ChecksWhatHoldsAColumn) {
  std::int32_t ordinal = 0;
  for (const std::string name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) {
    // Values in braces are evaluated from left to right, so the offset already uses the raised
    // ordinal: A gets position 1 and offset 4.
    columns({{name, ++ordinal, ordinal * 4, 4}});
  }
  const auto use = [&](const std::string& name, std::int32_t user, const std::string& type) {
    put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", name}, {"USED_BY_SYSID", user},
                              {"USED_BY_TYPE", type}, {"PRIVILEGE_TYPE", "SELECT"}});
  };
  use("A", 1050, "VIEW");
  use("B", 600, "CHECK");
  // C and D share CHECK 601, and this is why C may not be dropped while B, alone in its CHECK,
  // may.
  use("C", 601, "CHECK");
  use("D", 601, "CHECK");
  const auto key = [&](std::int32_t constraint, std::int32_t position, const std::string& name,
                       const std::string& type, const std::string& unique) {
    put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", table_id}, {"CONSTRAINT_SYSID", constraint},
                             {"ORDINAL_POSITION", position}, {"COLUMN_NAME", name}, {"KEY_TYPE", type},
                             {"IS_UNIQUE", unique}});
  };
  key(700, 1, "E", "PRIMARY KEY", "YES");
  key(701, 1, "F", "INDEX", "NO");
  key(702, 1, "G", "INDEX", "YES");
  // A second column in key 702 makes the difference to F: a key of one column does not stop a
  // drop, a key of several columns does.
  key(702, 2, "H", "INDEX", "YES");
  key(703, 1, "I", "INTERNAL KEY", "YES");
  // The foreign key of table 2000 refers to constraint 700, so E may not be dropped although it is
  // the only column of its key.
  put("REFER_CONSTRAINTS", {{"TABLE_SYSID", 2000}, {"CONSTRAINT_SYSID", 800}, {"UNIQUE_TABLE_SYSID", table_id},
                            {"UNIQUE_CONST_SYSID", 700}});
  namespace ck = pr::column_check;
  // Each column's answer for modes 0 (exists), 1, 2 and 3.
  const std::vector<std::pair<std::string, std::array<std::int32_t, 4>>> expected = {
      {"A", {0, 5, 3, 3}}, {"B", {0, 0, 0, 0}}, {"C", {0, 5, 0, 0}}, {"E", {0, 5, 5, 0}}, {"F", {0, 0, 5, 0}},
      {"G", {0, 5, 5, 0}}, {"I", {0, 0, 0, 0}}, {"J", {0, 0, 0, 0}}, {"Z", {1, 1, 1, 1}},
  };
  for (const auto& [name, answers] : expected) {
    // The modes are 0 to 3 and serve directly as index into the four expected answers. Mode 2
    // looks at keys first, so E, F and G give 5 there, while mode 3 ignores keys and gives 0.
    for (const std::int32_t mode : {0, ck::drop, ck::keyless, ck::unused}) {
      auto s = status();
      ddgcr1_c(s.data(), table_id, text(name), length(name), mode);
      EXPECT_EQ(s[0], answers[static_cast<std::size_t>(mode)]) << name << " mode " << mode;
    }
  }
  // A use of the whole table holds every column when dropping.
  use(" ", 1051, "VIEW");
  // This part must follow the loop, since the use written under the blank name would change the
  // answers expected there: J could be dropped before and now gives 5.
  auto s = status();
  ddgcr1_c(s.data(), table_id, text("J"), 1, ck::drop);
  EXPECT_EQ(s[0], 5);
}

TEST_F(ColumnRows, DeliversTheConstraintsOfAColumn) {
  put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", 600},
                            {"USED_BY_TYPE", "CHECK"}, {"PRIVILEGE_TYPE", "SELECT"}});
  // A view's use of the column is not a constraint and must not be delivered.
  put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", 1050},
                            {"USED_BY_TYPE", "VIEW"}, {"PRIVILEGE_TYPE", "SELECT"}});
  // IS_UNIQUE tells the two kinds of INDEX apart: 701 gives 2 and 702 gives 4. Two rows must stay
  // out of the result: 705, because it is the internal key, and 706, because it is on column B.
  for (const auto& [constraint, column, type, unique] :
       {std::tuple{700, "A", "PRIMARY KEY", "YES"}, {701, "A", "INDEX", "NO"}, {702, "A", "INDEX", "YES"},
        {703, "A", "FOREIGN KEY", "NO"}, {704, "A", "UNIQUE", "YES"}, {705, "A", "INTERNAL KEY", "YES"},
        {706, "B", "UNIQUE", "YES"}}) {
    put("KEY_COLUMN_USAGE", {{"TABLE_SYSID", table_id}, {"CONSTRAINT_SYSID", constraint},
                             {"ORDINAL_POSITION", 1}, {"COLUMN_NAME", column}, {"KEY_TYPE", type},
                             {"IS_UNIQUE", unique}});
  }
  namespace cc = pr::column_constraint;
  std::vector<std::pair<std::int32_t, std::int32_t>> delivered;
  // Only the table goes in; each call fills the other two words anew.
  std::array<std::int32_t, cc::words> record{table_id, 0, 0};
  const std::string name = "A";
  // Status 1 opens the cursor on the first call and 0 continues it on the later ones. Passing 1
  // each time would start again at the first constraint.
  for (auto s = status(1);; s = status(0)) {
    ddgcc1_c(s.data(), record.data(), text(name), length(name));
    if (s[0] != 0) {
      EXPECT_EQ(s[0], 1);
      break;
    }
    delivered.emplace_back(record[cc::constraint], record[cc::kind]);
    // Stops the test should the cursor never report its end.
    ASSERT_LT(delivered.size(), 10U);
  }
  EXPECT_EQ(delivered, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                           {600, 7}, {700, 1}, {701, 2}, {702, 4}, {703, 3}, {704, 5}}));
}

}  // namespace
}  // namespace tavik::testing
