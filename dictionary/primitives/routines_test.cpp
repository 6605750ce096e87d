/*
 * Runs the catalog row primitives for long texts, modules, routines, parameters and triggers
 * inside a dictionary work and judges them by the rows they leave. The fixture seeds catalog rows
 * through put, a test calls a primitive, and seen or exists reads the rows back. Word 0 of the
 * status array carries the mode or open code in and the result out, so it is set afresh before a
 * call. Primitives that answer one object per call are entered with a mode first and with 0
 * afterwards, until they return 1 for the end or an error. The trigger tests extend the same
 * fixture with a table and a creation helper.
 */
#include "dictionary/primitives/routines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/typecodes/type_codes.h"
#include "services/sessions/sessions.h"

namespace tavik::testing::routine_rows_test {
namespace {

// The routine primitives run in a dictionary work begun on a normal start; rows are read
// back as the session's next statement.
class RoutinePrimitives : public PrivilegeWorkTest {
 protected:
  // The catalog tables these tests write through the primitives or seed by hand, as ids looked up
  // by name for the base fixture. OBJECTS and USAGE_PRIVILEGES are used by the tests as well but
  // are not part of this list.
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("SOURCE_DEFINITION"), sysid_of("AST_CODES"),        sysid_of("AST_SOURCES"),
            sysid_of("OBJECT_OBJECT_USE"), sysid_of("MODULES"),          sysid_of("ROUTINES"),
            sysid_of("SPECIFIC_NAMES"),    sysid_of("PARAMETERS"),       sysid_of("OBJECT_COLUMN_USE"),
            sysid_of("TRIGGERS"),          sysid_of("TRIGGERED_COLUMNS")};
  }
  // A national text in its stored form: three bytes a character.
  static std::string national(std::string_view s) {
    // Takes one-byte characters: "AB" becomes 00 00 41 00 00 42, so character k starts at byte 3 *
    // k, which the substr checks below rely on. The braces build the string from three single
    // characters; a string literal beginning with a zero byte would end there.
    std::string stored;
    for (const char c : s) stored += std::string{'\0', '\0', c};
    return stored;
  }
  // `n` characters cycling through the letters, starting at `first`.
  static std::string letters(std::int32_t n, char first = 'a') {
    // The period of 26 does not divide a piece: 800 % 26 is 20 and 2400 % 26 is 8, so neighbouring
    // pieces start at different characters and a swapped or repeated piece shows. With a start
    // such as 'k' the run goes past 'z' (107 + 25 = 132); the tests compare bytes, so this does
    // not matter.
    std::string s;
    for (std::int32_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
    return s;
  }
  // Plants the schema that a call with schema length 0 falls back to, by writing straight into the
  // session's work area. The dictionary work must have begun, and the name may have at most
  // name_bytes characters, because the copy is not bounded.
  void set_default_schema(std::string_view schema) {
    namespace dw = dictionary::ddwork;
    // The user block holds the work area's address as a word; the later pw calls start from that
    // address and not from usr_.
    const std::int32_t area = pw(usr_, usr_block::dducom);
    auto* name = reinterpret_cast<std::uint8_t*>(&pw(area, dw::work_area::default_schema));
    // Blanks go in first, so a shorter name leaves no tail of the schema set before it. The length
    // is kept in a word of its own and counts the name without this padding.
    std::fill_n(name, dw::work_area::name_bytes, ' ');
    std::copy(schema.begin(), schema.end(), name);
    pw(area, dw::work_area::default_schema_length) = static_cast<std::int32_t>(schema.size());
  }
  // The session's SQL path.
  void set_path(std::initializer_list<std::string_view> schemas) {
    namespace sp = dictionary::compreaders::sql_path;
    // The whole buffer starts as end marks, so the byte behind the last entry written below ends
    // the path, however many schemas are given. The caller must not pass more schemas than
    // sp::bytes has room for.
    std::array<std::uint8_t, sp::bytes> path{};
    path.fill(sp::end);
    std::size_t k = 0;
    for (const std::string_view schema : schemas) {
      // Entry k starts at sp::entry_bytes * k: one mark byte saying that the entry is present,
      // then the schema name padded with blanks to name_bytes.
      std::uint8_t* at = path.data() + sp::entry_bytes * k++;
      at[0] = sp::present;
      std::fill_n(at + 1, dictionary::name_bytes, ' ');
      std::copy(schema.begin(), schema.end(), at + 1);
    }
    // A failed assertion leaves only this helper and not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    auto s = status();
    dssph2(s.data(), path.data());
    ASSERT_EQ(s[0], 0);
  }
  // Writes the OBJECTS row alone. Tests use this on purpose to get an object without its MODULES,
  // ROUTINES or TRIGGERS row, the case in which the drop primitives answer -19007.
  void object(std::int32_t id, std::string type, std::string schema, std::string name) {
    put("OBJECTS", {{"OBJECT_SYSID", id}, {"OBJECT_TYPE", type}, {"OBJECT_SCHEMA", schema}, {"OBJECT_NAME", name}});
  }
  // Writes the ROUTINES row without an OBJECTS row, which is enough where a primitive looks at a
  // module's routines but not at their names.
  void routine(std::int32_t id, std::int32_t module, std::string type, std::int32_t offset = 0) {
    put("ROUTINES",
        {{"ROUTINE_SYSID", id}, {"MODULE_SYSID", module}, {"ROUTINE_TYPE", type}, {"ROUTINE_OFFSET", offset}});
  }
  // A complete module in both tables; its text rows, where a test needs them, are stored
  // separately with ddiso1_c.
  void module(std::int32_t id, std::string schema, std::string name, std::int32_t length = 0) {
    object(id, "MODULE", schema, name);
    put("MODULES", {{"MODULE_SYSID", id}, {"MODULE_LENGTH", length}});
  }
  // Looks the row up by its key and reads back the first key column merely to have something to
  // select. The key must therefore not be empty, and since the column is read with a numeric
  // placeholder, callers put an id column first.
  bool exists(std::string_view table, std::initializer_list<Named> key) {
    return seen(table, key, {{key.begin()->column, 0}}).has_value();
  }
  static std::int32_t size_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }
  // The pointer is valid only as long as the characters behind it, so the tests keep their texts
  // in named variables across the calls.
  static const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
  static const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

  // Reads one piece by its full key. Element 0 of the answer is SOURCE_LENGTH and element 1 the
  // stored bytes; nullopt means that there is no such row. The type is the catalog's word and not
  // the code given to the primitive: "ROUTINE" for 1, "VIEW" for 2, "DEFAULT" for 4, "STATEMENT"
  // for 6. A text without a column is found under one blank.
  std::optional<std::vector<Value>> source_row(std::int32_t id, std::string_view column, std::string_view type,
                                               std::int32_t sequence) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", id}, {"COLUMN_NAME", std::string(column)}, {"SOURCE_TYPE", std::string(type)},
                 {"SEQUENCE_NO", sequence}},
                {{"SOURCE_LENGTH", 0}, {"SOURCE_DEFINITION", ""}});
  }
  // A piece of a source text, in the same order as source_row: length first, then the bytes.
  std::optional<std::vector<Value>> ast_source(std::int32_t id, std::int32_t sequence) {
    return seen("AST_SOURCES", {{"ASTS_SYSID", id}, {"SEQUENCE_NO", sequence}},
                {{"ASTS_LENGTH", 0}, {"ASTS_SOURCE", ""}});
  }
  // A piece of a stored tree. STRUCT_VERSION is part of the key and fixed at 14 here, so a row
  // stored with another value counts as missing.
  std::optional<std::vector<Value>> ast_code(std::int32_t id, std::int32_t version, std::int32_t sequence) {
    return seen("AST_CODES",
                {{"AST_SYSID", id}, {"AST_VERSION", version}, {"STRUCT_VERSION", 14}, {"SEQUENCE_NO", sequence}},
                {{"AST_LENGTH", 0}, {"AST_CODE", ""}});
  }
};

// 1700 characters give pieces of 800, 800 and 100, which covers a first, a middle and a short last
// row.
TEST_F(RoutinePrimitives, LongTextsAreCutIntoPiecesOf800Characters) {
  const std::string text = national(letters(1700));
  auto s = status();
  ddiso1_c(s.data(), 2000, 2, bytes(text), 0, 1700, nullptr, 0);
  ASSERT_EQ(s[0], 0);
  const std::array<std::pair<std::int32_t, std::int32_t>, 3> expected{{{1, 800}, {2, 800}, {3, 100}}};
  for (const auto& [sequence, characters] : expected) {
    const auto row = source_row(2000, " ", "VIEW", sequence);
    ASSERT_TRUE(row) << sequence;
    // The whole length stands in row 1 alone; the other rows must hold NULL and not the length of
    // their own piece.
    if (sequence == 1) {
      EXPECT_EQ((*row)[0], Value{1700});
    } else {
      EXPECT_EQ((*row)[0], Value{Null{}}) << sequence;
    }
    // Positions are in bytes here: piece 2 starts at 2400 (800 characters of three bytes), piece 3
    // at 4800 with 300 bytes.
    EXPECT_EQ(std::get<std::string>((*row)[1]), text.substr((sequence - 1) * 2400, characters * 3)) << sequence;
  }
  // A fourth row would mean that the loop over the pieces ran once too often.
  EXPECT_FALSE(source_row(2000, " ", "VIEW", 4));
}

TEST_F(RoutinePrimitives, LongTextFromAnOffsetForAColumnAndItsResults) {
  // Offset 2 and length 8 select DEFAULT1. Taken as bytes instead of characters, the offset would
  // land inside the first x, so the comparison below also checks the unit.
  const std::string text = national("xxDEFAULT1");
  const std::string column = "C1";
  auto s = status();
  ddiso1_c(s.data(), 2001, 4, bytes(text), 2, 8, bytes(column), 2);
  ASSERT_EQ(s[0], 0);
  const auto row = source_row(2001, "C1", "DEFAULT", 1);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[0], Value{8});
  EXPECT_EQ(std::get<std::string>((*row)[1]), national("DEFAULT1"));

  // The same key again: 2; a type outside 1..6: -19089.
  for (const auto& [type, result] : {std::pair{4, 2}, {0, -19089}, {7, -19089}}) {
    // The previous call left its result in word 0, where the next one expects its open code, so
    // the array is built anew for each case.
    s = status();
    ddiso1_c(s.data(), 2001, type, bytes(text), 2, 8, bytes(column), 2);
    EXPECT_EQ(s[0], result) << type;
  }
  // An empty text gives one empty row.
  s = status();
  // The length 0 still has to produce row 1: it is the row that carries the length, and a reader
  // could not tell an empty text from a missing one without it.
  ddiso1_c(s.data(), 2002, 6, bytes(text), 0, 0, nullptr, 0);
  ASSERT_EQ(s[0], 0);
  const auto empty = source_row(2002, " ", "STATEMENT", 1);
  ASSERT_TRUE(empty);
  // A stored 0, as opposed to the NULL that later pieces carry.
  EXPECT_EQ((*empty)[0], Value{0});
}

// Follows a module's text as it is built: the pieces go in without a length, and the total is set
// on row 1 once it is known. The order matters, because setting the length needs row 1 to exist.
TEST_F(RoutinePrimitives, ModuleTextPiecesAndTheirLength) {
  namespace mode = pr::source_piece_mode;
  const std::string first = national("MODULE M");
  const std::string second = national("END");
  auto s = status(mode::add_piece);
  dduso1_c(s.data(), 2010, 1, bytes(first), 8, 1);
  ASSERT_EQ(s[0], 0);
  s = status(mode::add_piece);
  dduso1_c(s.data(), 2010, 1, bytes(second), 3, 2);
  ASSERT_EQ(s[0], 0);
  s = status(mode::record_length);
  // The total is 8 + 3 = 11 characters. No text is passed, and the sequence 0 shows that this mode
  // finds row 1 without being told.
  dduso1_c(s.data(), 2010, 1, nullptr, 11, 0);
  ASSERT_EQ(s[0], 0);
  const auto row = source_row(2010, " ", "ROUTINE", 1);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[0], Value{11});
  EXPECT_EQ(std::get<std::string>((*row)[1]), first);
  const auto row2 = source_row(2010, " ", "ROUTINE", 2);
  ASSERT_TRUE(row2);
  // Recording the length must touch row 1 only, so piece 2 keeps its NULL.
  EXPECT_EQ((*row2)[0], Value{Null{}});

  struct Case {
    std::int32_t mode, id, type, sequence, result;
  };
  // Piece 2 is there already, 2011 has no row 1 to take a length, and the type of a view is
  // refused although piece 3 would be free.
  for (const Case& c : {Case{mode::add_piece, 2010, 1, 2, 2}, Case{mode::record_length, 2011, 1, 0, 1},
                        Case{mode::add_piece, 2010, 2, 3, -19089}}) {
    s = status(c.mode);
    dduso1_c(s.data(), c.id, c.type, bytes(second), 3, c.sequence);
    EXPECT_EQ(s[0], c.result) << c.mode << " " << c.id;
  }
}

// Stores a source text and a tree under the same id 2020: version 0 sends the first to
// AST_SOURCES, version 3 the second to AST_CODES, and neither disturbs the other.
TEST_F(RoutinePrimitives, SyntaxTreeSourcesAndTreesInPieces) {
  const std::string text = national(letters(2000));
  auto s = status();
  ddicd1_c(s.data(), 2020, 0, 2000, bytes(text));
  ASSERT_EQ(s[0], 0);
  // 2000 characters are pieces of 800, 800 and 400, again with the length on the first row alone.
  for (std::int32_t sequence = 1; sequence <= 3; ++sequence) {
    const auto row = ast_source(2020, sequence);
    ASSERT_TRUE(row) << sequence;
    EXPECT_EQ((*row)[0], sequence == 1 ? Value{2000} : Value{Null{}});
  }
  EXPECT_FALSE(ast_source(2020, 4));

  // A tree is plain bytes and not national text, so its length of 5000 is cut as it stands into
  // 2400, 2400 and 200 bytes.
  const std::string tree = letters(5000, 'A');
  s = status();
  ddicd1_c(s.data(), 2020, 3, 5000, bytes(tree));
  ASSERT_EQ(s[0], 0);
  for (const auto& [sequence, length] : {std::pair{1, 2400}, {2, 2400}, {3, 200}}) {
    const auto row = ast_code(2020, 3, sequence);
    ASSERT_TRUE(row) << sequence;
    EXPECT_EQ((*row)[0], sequence == 1 ? Value{5000} : Value{Null{}});
    // Compares just the bytes that belong to the piece; what the last row may hold behind its 200
    // bytes is left open.
    EXPECT_EQ(std::get<std::string>((*row)[1]).substr(0, length), tree.substr((sequence - 1) * 2400, length));
  }
  EXPECT_FALSE(ast_code(2020, 3, 4));
}

TEST_F(RoutinePrimitives, StoringATreeAgainReplacesItWhole) {
  // Both lengths are whole multiples of 2400, so rows can be compared in full. The trees differ in
  // upper and lower case at the same positions, which exposes a row kept from the old tree.
  const std::string old_tree = letters(3 * 2400, 'A');
  const std::string new_tree = letters(2 * 2400, 'a');
  auto s = status();
  ddicd1_c(s.data(), 2030, 1, 3 * 2400, bytes(old_tree));
  ASSERT_EQ(s[0], 0);
  s = status();
  ddicd1_c(s.data(), 2030, 1, 2 * 2400, bytes(new_tree));
  ASSERT_EQ(s[0], 0);
  for (std::int32_t sequence = 1; sequence <= 2; ++sequence) {
    const auto row = ast_code(2030, 1, sequence);
    ASSERT_TRUE(row) << sequence;
    EXPECT_EQ(std::get<std::string>((*row)[1]), new_tree.substr((sequence - 1) * 2400, 2400));
  }
  // The old tree had three rows and the new one has two. Overwriting rows 1 and 2 alone would
  // leave this one behind, and a reader going on until a piece is missing would append it to the
  // new tree.
  EXPECT_FALSE(ast_code(2030, 1, 3));

  // The same for a source text, with the release open code.
  const std::string old_text = national(letters(2400));
  // The old text takes three rows, the new one two: 800 characters and 100. The open code -2 on
  // both calls makes the second one work after the first has released its statement.
  const std::string new_text = national(letters(900, 'k'));
  s = status(-2);
  ddicd1_c(s.data(), 2031, 0, 2400, bytes(old_text));
  ASSERT_EQ(s[0], 0);
  s = status(-2);
  ddicd1_c(s.data(), 2031, 0, 900, bytes(new_text));
  ASSERT_EQ(s[0], 0);
  const auto row1 = ast_source(2031, 1);
  ASSERT_TRUE(row1);
  // The length must follow the new text too, not just the pieces.
  EXPECT_EQ((*row1)[0], Value{900});
  EXPECT_EQ(std::get<std::string>((*row1)[1]), new_text.substr(0, 2400));
  EXPECT_TRUE(ast_source(2031, 2));
  EXPECT_FALSE(ast_source(2031, 3));
}

TEST_F(RoutinePrimitives, ColumnDefaultsAreReadPieceByPiece) {
  const std::string text = national(letters(1000));
  const std::string column = "DFLT";
  auto s = status();
  ddiso1_c(s.data(), 2050, 4, bytes(text), 0, 1000, bytes(column), 4);
  ASSERT_EQ(s[0], 0);
  // The buffer has exactly the 3000 bytes that 1000 characters take. The filler makes a gap
  // between the pieces of 800 and 200 characters, or an unwritten end, show up in the comparison.
  std::string read(3000, '#');
  std::int32_t length = -1;
  s = status();
  ddgdf1_c(s.data(), 2050, bytes(column), 4, reinterpret_cast<std::uint8_t*>(read.data()), &length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(read, text);

  // No default: 0 and nothing written.
  length = -1;
  s = status();
  // Table 2051 has no default rows. The length was set to -1 before the call, so finding -1
  // afterwards proves that it was not written, whereas a 0 would look like an empty default.
  ddgdf1_c(s.data(), 2051, bytes(column), 4, reinterpret_cast<std::uint8_t*>(read.data()), &length);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(length, -1);
}

TEST_F(RoutinePrimitives, ObjectUsesAndStatementDependencies) {
  // Pairs the kind codes given to the primitive with the words expected in the catalog row; the
  // words stay empty where the call is refused and no row is looked up.
  struct Case {
    std::int32_t user, user_kind, used, used_kind, result;
    const char* user_type;
    const char* used_type;
  };
  // The order counts: the third case repeats the first and gets 2 because that row is there by
  // then. The last three fail on a user kind (8, 17) or a used kind (4) that is not accepted.
  for (const Case& c : {Case{2060, 22, 2061, 6, 0, "STATEMENT", "BASE TABLE"},
                        Case{2062, 16, 2061, 14, 0, "CONSTRAINT", "SEQUENCE"},
                        Case{2060, 22, 2061, 6, 2, "STATEMENT", "BASE TABLE"},
                        Case{2063, 8, 2061, 6, -19089, "", ""}, Case{2063, 11, 2061, 4, -19089, "", ""},
                        Case{2063, 17, 2061, 6, -19089, "", ""}}) {
    auto s = status();
    ddior1_c(s.data(), c.user, c.user_kind, c.used, c.used_kind);
    EXPECT_EQ(s[0], c.result) << c.user_kind << " " << c.used_kind;
    if (c.result != 0) continue;
    // The key names the whole relation, so finding it is the check; the column read back is
    // immaterial.
    EXPECT_TRUE(seen("OBJECT_OBJECT_USE",
                     {{"OBJECT_SYSID", c.used}, {"OBJECT_TYPE", c.used_type}, {"USED_BY_SYSID", c.user},
                      {"USED_BY_TYPE", c.user_type}},
                     {{"USED_BY_SYSID", 0}}))
        << c.user;
  }
  // 2061 is used by a statement; 2064, used by a procedure only, and 2065 not at all.
  auto s = status();
  // Kind 11 is a procedure. The use row it leaves for 2064 must not count as a statement's, which
  // separates a test for any use from a test for the right user type.
  ddior1_c(s.data(), 2066, 11, 2064, 6);
  ASSERT_EQ(s[0], 0);
  // 2061 has a constraint as a user besides the statement; one statement among several users is
  // enough for 1.
  for (const auto& [object, result] : {std::pair{2061, 1}, {2064, 0}, {2065, 0}}) {
    s = status();
    ddpcr1_c(s.data(), object);
    EXPECT_EQ(s[0], result) << object;
  }
}

TEST_F(RoutinePrimitives, ModulesAreFoundByKindSchemaAndName) {
  set_default_schema("S");
  object(3000, "MODULE", "S", "M1");
  // Same schema and a fitting name, but a procedure: the search for M2 has to fail on the object
  // type.
  object(3001, "PROCEDURE", "S", "M2");
  struct Case {
    std::string_view schema, name;
    std::int32_t result;
  };
  // The empty schema falls back to S, set above. The name M is a mere beginning of M1 and must not
  // match it.
  for (const Case& c : {Case{"S", "M1", 0}, Case{"", "M1", 0}, Case{"S", "M2", 1}, Case{"T", "M1", 1},
                        Case{"S", "M", 1}}) {
    auto s = status();
    ddgmo1_c(s.data(), bytes(c.schema), size_of(c.schema), bytes(c.name), size_of(c.name));
    EXPECT_EQ(s[0], c.result) << c.schema << "." << c.name;
  }
}

TEST_F(RoutinePrimitives, ModuleRowsKeepShortTextsOnly) {
  const std::string short_text = national(letters(400));
  const std::string long_text = national(letters(401));
  struct Case {
    std::int32_t id, length;
    const std::string& text;
    std::int32_t result;
  };
  // The third case reuses id 3005 with length 1. It must be refused, and the row check below,
  // still finding 400, shows that the refused call changed nothing.
  for (const Case& c : {Case{3005, 400, short_text, 0}, Case{3006, 401, long_text, 0}, Case{3005, 1, short_text, 2}}) {
    auto s = status();
    // 77 goes into the argument that is not read and so must not turn up in the row; 42 is the
    // default schema id and must.
    ddimo1_c(s.data(), c.id, 77, 42, c.length, bytes(c.text));
    EXPECT_EQ(s[0], c.result) << c.id;
  }
  const auto row = [&](std::int32_t id) {
    return seen("MODULES", {{"MODULE_SYSID", id}},
                {{"DEF_CHARSET_SYSID", 0}, {"DEF_SCHEMA_SYSID", 0}, {"MODULE_LENGTH", 0}, {"MODULE_DEFINITION", ""},
                 {"SQL_PATH", ""}});
  };
  // 400 characters are the longest text kept in the row. One more and MODULE_DEFINITION is NULL,
  // while MODULE_LENGTH still tells the true length of 401.
  EXPECT_EQ(row(3005), (std::vector<Value>{139, 42, 400, short_text, Null{}}));
  EXPECT_EQ(row(3006), (std::vector<Value>{139, 42, 401, Null{}, Null{}}));
}

TEST_F(RoutinePrimitives, DropModuleByIdAndOfASchema) {
  namespace md = pr::module_drop;
  set_default_schema("S");
  module(3010, "S", "A");
  module(3011, "S", "B");
  module(3012, "T", "C");
  object(3013, "MODULE", "T", "D");  // no MODULES row
  // Belongs to the module dropped first and serves to show that its routines survive.
  routine(3015, 3010, "PROCEDURE");
  put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 3010}, {"OBJECT_PRIVILEGE", "MODULE"}, {"GRANTEE", "U"}, {"GRANTOR", "_S"}});
  // 900 characters make two text rows, so the check below notices a drop that removes just the
  // first piece.
  const std::string text = national(letters(900));
  auto s = status();
  ddiso1_c(s.data(), 3010, 1, bytes(text), 0, 900, nullptr, 0);
  ASSERT_EQ(s[0], 0);

  // The id is passed by address because the same argument is input when dropping by id and output
  // when walking a schema.
  std::int32_t id = 3010;
  s = status(md::by_id);
  dddmo1_c(s.data(), nullptr, 0, &id);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(id, 3010);
  // From here on every kind of row that hung on the module is looked for: the object, the module,
  // its privilege and both text pieces.
  EXPECT_FALSE(exists("OBJECTS", {{"OBJECT_SYSID", 3010}}));
  EXPECT_FALSE(exists("MODULES", {{"MODULE_SYSID", 3010}}));
  EXPECT_FALSE(exists("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 3010}, {"OBJECT_PRIVILEGE", "MODULE"}, {"GRANTEE", "U"},
                                           {"GRANTOR", "_S"}}));
  EXPECT_FALSE(source_row(3010, " ", "ROUTINE", 1));
  EXPECT_FALSE(source_row(3010, " ", "ROUTINE", 2));
  EXPECT_TRUE(exists("ROUTINES", {{"ROUTINE_SYSID", 3015}}));

  // 3010 was dropped just now and 3015 has no OBJECTS row, so both are simply not found. 3013 is
  // known as a module but lacks its MODULES row, which is an inconsistency and not an end.
  for (const auto& [module_id, result] : {std::pair{3010, 1}, {3015, 1}, {3013, -19007}}) {
    id = module_id;
    s = status(md::by_id);
    dddmo1_c(s.data(), nullptr, 0, &id);
    EXPECT_EQ(s[0], result) << module_id;
  }

  // The default schema's modules one per call: only B is left in S.
  id = 0;
  s = status(md::of_schema);
  dddmo1_c(s.data(), nullptr, 0, &id);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(id, 3011);
  // Mode 0 goes on with the cursor opened by the call before. S is exhausted after one module.
  s = status(0);
  dddmo1_c(s.data(), nullptr, 0, &id);
  EXPECT_EQ(s[0], 1);
  EXPECT_FALSE(exists("MODULES", {{"MODULE_SYSID", 3011}}));
  // The walk over S must leave the modules of T alone.
  EXPECT_TRUE(exists("MODULES", {{"MODULE_SYSID", 3012}}));
}

TEST_F(RoutinePrimitives, RoutinesOfAModuleWithTheirKinds) {
  routine(3020, 3030, "PROCEDURE");
  routine(3021, 3030, "FUNCTION");
  routine(3022, 3031, "FUNCTION");
  std::vector<std::pair<std::int32_t, std::int32_t>> listed;
  // The first pass enters with 1 and opens the cursor; the loop's step then passes 0 to fetch the
  // next routine. A new status array per pass keeps the last result from being taken for an open
  // code.
  for (auto s = status(1);; s = status(0)) {
    std::int32_t id = 0;
    std::int32_t kind = 0;
    ddgmr1_c(s.data(), 3030, &id, &kind);
    if (s[0] != 0) {
      EXPECT_EQ(s[0], 1);
      break;
    }
    listed.emplace_back(id, kind);
  }
  // The function 3022 belongs to module 3031 and is missing from the list. The comparison also
  // fixes the order, here by rising id.
  EXPECT_EQ(listed, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3020, 11}, {3021, 12}}));
}

TEST_F(RoutinePrimitives, ModuleTextIsShortenedPieceByPiece) {
  module(3040, "S", "M");
  // The offsets lie before, behind and exactly at character 50, where text will be removed below;
  // 3044 lies behind it as well but in another module.
  routine(3041, 3040, "PROCEDURE", 10);
  routine(3042, 3040, "PROCEDURE", 100);
  routine(3043, 3040, "FUNCTION", 50);
  routine(3044, 3045, "FUNCTION", 100);
  const std::string text = national(letters(1700));
  auto s = status();
  ddiso1_c(s.data(), 3040, 1, bytes(text), 0, 1700, nullptr, 0);
  ASSERT_EQ(s[0], 0);

  std::string piece(2400, '#');
  s = status();
  ddgmd1_c(s.data(), 3040, 2, reinterpret_cast<std::uint8_t*>(piece.data()));
  ASSERT_EQ(s[0], 0);
  // Piece 2 covers bytes 2400 to 4799 of the stored text. The filler in the buffer would show if
  // fewer bytes were delivered.
  EXPECT_EQ(piece, text.substr(2400, 2400));
  s = status();
  // 1700 characters end with piece 3, so piece 4 is the first one missing.
  ddgmd1_c(s.data(), 3040, 4, reinterpret_cast<std::uint8_t*>(piece.data()));
  EXPECT_EQ(s[0], 1);

  const std::string shifted = national(letters(780, 'q'));
  s = status();
  ddumd1_c(s.data(), 3040, 2, bytes(shifted), 780);
  ASSERT_EQ(s[0], 0);
  const auto row2 = source_row(3040, " ", "ROUTINE", 2);
  ASSERT_TRUE(row2);
  // The new piece is 20 characters shorter than the old. Comparing the whole value makes sure that
  // no rest of the old piece stays behind the new text.
  EXPECT_EQ((*row2)[1], Value{shifted});
  s = status();
  ddumd1_c(s.data(), 3040, 5, bytes(shifted), 780);
  EXPECT_EQ(s[0], 1);

  // First piece 0 deletes no text rows; then piece 3 on goes.
  for (const std::int32_t first : {0, 3}) {
    s = status();
    // Runs twice with the same stretch. The offset 100 goes to 80 and then to 60, as 80 still lies
    // behind 50; the offset 50 is not behind the stretch and stays. The second call also drops
    // piece 3.
    ddufo1_c(s.data(), 3040, 50, 20, 1580, first);
    ASSERT_EQ(s[0], 0);
    EXPECT_EQ(source_row(3040, " ", "ROUTINE", 3).has_value(), first == 0);
  }
  EXPECT_TRUE(source_row(3040, " ", "ROUTINE", 2));
  EXPECT_EQ(seen("MODULES", {{"MODULE_SYSID", 3040}}, {{"MODULE_LENGTH", 0}}), (std::vector<Value>{1580}));
  // Offsets behind 50 moved down twice (once a call); those at or before it and the other
  // module's kept theirs.
  for (const auto& [id, offset] : {std::pair{3041, 10}, {3042, 60}, {3043, 50}, {3044, 100}}) {
    EXPECT_EQ(seen("ROUTINES", {{"ROUTINE_SYSID", id}}, {{"ROUTINE_OFFSET", 0}}), (std::vector<Value>{offset})) << id;
  }
  s = status();
  // There is no module 3046, and even a call that removes nothing has to report that.
  ddufo1_c(s.data(), 3046, 0, 0, 0, 0);
  EXPECT_EQ(s[0], 1);
}

TEST_F(RoutinePrimitives, RoutineRowsOfProceduresAndFunctions) {
  namespace rd = pr::routine_description;
  // The routine's own text sits between other characters: offset 2 and length 4 in the text buffer
  // pick out BODY. They are independent of the offset 5 and length 20 within the module.
  const std::string text = national("xxBODYyy");
  const std::string long_text = national(letters(401));
  using Description = std::array<std::int32_t, rd::words>;
  //                      offset length total result input output - access det text
  const Description procedure{5, 20, 3, 0, 2, 1, 0, 3, 1, 2, 4};
  // The nines are bait: for a function the parameter counts must not be copied from these three
  // words, and the row below shows 1 result, 2 inputs and 0 outputs instead.
  const Description function{0, 0, 2, 9, 9, 9, 0, 1, 0, 0, 0};
  const Description long_procedure{0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 401};
  const Description bad_access{0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
  struct Case {
    bool is_function;
    std::int32_t id, module;
    const Description& description;
    const std::string& text;
    std::int32_t result;
  };
  // The fourth case inserts a function under the procedure's id 4000; both kinds share one key in
  // ROUTINES, so the answer is 2. The last has access kind 5, just beyond the range.
  for (const Case& c : {Case{false, 4000, 4100, procedure, text, 0}, Case{true, 4001, 0, function, text, 0},
                        Case{false, 4002, 0, long_procedure, long_text, 0}, Case{true, 4000, 0, function, text, 2},
                        Case{false, 4003, 0, bad_access, text, -19089}}) {
    auto s = status();
    (c.is_function ? ddifu1_c : ddiro1_c)(s.data(), c.id, c.module, c.description.data(), bytes(c.text));
    EXPECT_EQ(s[0], c.result) << c.id;
  }
  const auto row = [&](std::int32_t id) {
    return seen("ROUTINES", {{"ROUTINE_SYSID", id}},
                {{"MODULE_SYSID", 0}, {"ROUTINE_TYPE", ""}, {"SQL_DATA_ACCESS", ""}, {"ROUTINE_OFFSET", 0},
                 {"ROUTINE_LENGTH", 0}, {"TOTAL_PARAMS", 0}, {"RESULT_PARAMS", 0}, {"INPUT_PARAMS", 0},
                 {"OUTPUT_PARAMS", 0}, {"ROUTINE_DEFINITION", ""}, {"SQL_PATH", ""}, {"IS_DETERMINISTIC", ""},
                 {"ROUTINE_BODY", ""}, {"EXTERNAL_NAME", ""}, {"SCHEMA_LEVEL_ROU", ""}, {"MX_DYN_RESULT_SETS", 0}});
  };
  // Still a procedure with its first values, so the refused function did not overwrite it. Access
  // 3 reads as READS SQL DATA, and module 4100 makes SCHEMA_LEVEL_ROU "NO".
  EXPECT_EQ(row(4000), (std::vector<Value>{4100, "PROCEDURE", "READS SQL DATA", 5, 20, 3, 0, 2, 1, national("BODY"),
                                           Null{}, "YES", "SQL", Null{}, "NO", 0}));
  // Module 0 turns SCHEMA_LEVEL_ROU to "YES", and the text of length 0 is NULL rather than an
  // empty string.
  EXPECT_EQ(row(4001), (std::vector<Value>{0, "FUNCTION", "NO SQL", 0, 0, 2, 1, 2, 0, Null{}, Null{}, "NO", "SQL",
                                           Null{}, "YES", 0}));
  const auto long_row = row(4002);
  ASSERT_TRUE(long_row);
  EXPECT_EQ((*long_row)[2], Value{"MODIFIES SQL DATA"});
  EXPECT_EQ((*long_row)[9], Value{Null{}});
  // The bad access kind must be noticed before the insert, so no partial row may exist.
  EXPECT_FALSE(row(4003));
}

TEST_F(RoutinePrimitives, SpecificNamesTakeTheDefaultSchema) {
  set_default_schema("DEF");
  const std::string name = "SPEC1";
  // This primitive takes both lengths by address, so even the 0 that asks for the default schema
  // needs a variable.
  const std::int32_t none = 0;
  const std::int32_t name_length = size_of(name);
  // The same insert twice: the first succeeds, the second meets the routine's existing row.
  for (const std::int32_t result : {0, 2}) {
    auto s = status();
    ddisn1_c(s.data(), 4005, nullptr, &none, bytes(name), &name_length);
    EXPECT_EQ(s[0], result);
  }
  EXPECT_EQ(seen("SPECIFIC_NAMES", {{"ROUTINE_SYSID", 4005}}, {{"SPECIFIC_SCHEMA", ""}, {"SPECIFIC_NAME", ""}}),
            (std::vector<Value>{"DEF", "SPEC1"}));
}

TEST_F(RoutinePrimitives, ParameterRowsDescribeTheirTypes) {
  namespace tc = dictionary::typecodes;
  // The triple is the type as the engine gives it, the row its expected description in the order
  // of the columns read below.
  struct Case {
    std::int32_t position, result_flag, mode;
    std::array<std::int32_t, 3> triple;
    std::vector<Value> row;  // IS_RESULT .. INTERVAL_PRECISION
  };
  const Null n;
  // The triple's values land in different columns by type. National text of 10 characters takes 40
  // octets, plain text of 5 takes 5. For the interval {3, 2}, 3 is INTERVAL_PRECISION and 2
  // DATETIME_PRECISION; the decimal {10, 2} gives precision and scale with radix 10; of the
  // timestamp {16, 2} just the 2 appears. The last case shares position 1 with the first and is
  // told apart by its result flag.
  const std::vector<Case> cases{
      {1, 0, 1, {tc::national_character_varying, 10, 0},
       {"NO", "IN", 0, 140, 139, 0, "NATIONAL CHARACTER VARYING", n, 10, 40, n, n, n, n, n}},
      {2, 0, 2, {tc::interval_day_to_second, 3, 2},
       {"NO", "INOUT", 0, 0, 0, 0, "INTERVAL", "DAY TO SECOND", n, n, n, n, n, 2, 3}},
      {3, 0, 3, {tc::decimal, 10, 2}, {"NO", "OUT", 0, 0, 0, 0, "DECIMAL", n, n, n, 10, 2, 10, n, n}},
      {4, 0, 1, {tc::character, 5, 0}, {"NO", "IN", 0, 136, 135, 0, "CHARACTER", n, 5, 5, n, n, n, n, n}},
      {5, 0, 1, {tc::binary_large_object, 1000, 0},
       {"NO", "IN", 0, 0, 0, 0, "BINARY LARGE OBJECT", n, 1000, 1000, n, n, n, n, n}},
      {1, 1, 3, {tc::timestamp, 16, 2}, {"YES", "OUT", 0, 0, 0, 0, "TIMESTAMP", n, n, n, n, n, n, 2, n}},
  };
  const std::string name = "P";
  for (const Case& c : cases) {
    const std::array<std::int32_t, 3> description{c.position, c.result_flag, c.mode};
    auto s = status();
    ddipa1_c(s.data(), 4006, bytes(name), 1, description.data(), c.triple.data());
    ASSERT_EQ(s[0], 0) << c.position;
    // IS_RESULT is part of the key, and there "NO" is written with a blank to three characters,
    // while the value read back is compared without it.
    EXPECT_EQ(seen("PARAMETERS",
                   {{"ROUTINE_SYSID", 4006}, {"ORDINAL_POSITION", c.position},
                    {"IS_RESULT", c.result_flag != 0 ? "YES" : "NO "}},
                   {{"IS_RESULT", ""}, {"PARAMETER_MODE", ""}, {"DOMAIN_SYSID", 0}, {"COLLATION_SYSID", 0},
                    {"CHARSET_SYSID", 0}, {"UDT_SYSID", 0}, {"DATA_TYPE", ""}, {"INTERVAL_TYPE", ""},
                    {"CHAR_MAX_LENGTH", 0}, {"CHAR_OCTET_LENGTH", 0}, {"NUMERIC_PRECISION", 0},
                    {"NUMERIC_SCALE", 0}, {"NUMERIC_PREC_RADIX", 0}, {"DATETIME_PRECISION", 0},
                    {"INTERVAL_PRECISION", 0}}),
              c.row)
        << c.position;
  }
  // The same key again, and type codes outside 1..35.
  for (const auto& [code, result] : {std::pair{tc::character, 2}, {0, -19089}, {36, -19089}}) {
    const std::array<std::int32_t, 3> description{1, 0, 1};
    // Codes 0 and 36 are the nearest ones outside the range. The valid code meets position 1 of
    // the first case and so fails on the key, not on the type.
    const std::array<std::int32_t, 3> triple{code, 1, 0};
    auto s = status();
    ddipa1_c(s.data(), 4006, bytes(name), 1, description.data(), triple.data());
    EXPECT_EQ(s[0], result) << code;
  }
}

TEST_F(RoutinePrimitives, DropRoutinesByIdOfASchemaAndOfAModule) {
  namespace rd = pr::routine_drop;
  // The length 500 is what a drop by id has to report for a routine of this module.
  module(4100, "S", "MOD", 500);
  // Routines with both rows and the same offset 40 and length 60, so the answers differ in id and
  // module alone. The type argument makes a function of it.
  const auto procedure = [&](std::int32_t id, std::string schema, std::string name, std::int32_t module_id,
                             std::string type = "PROCEDURE") {
    object(id, type, schema, name);
    put("ROUTINES", {{"ROUTINE_SYSID", id}, {"MODULE_SYSID", module_id}, {"ROUTINE_TYPE", type},
                     {"ROUTINE_OFFSET", 40}, {"ROUTINE_LENGTH", 60}});
  };
  procedure(4010, "S", "P1", 4100);
  procedure(4011, "S", "P2", 0);
  procedure(4012, "S", "F1", 4100, "FUNCTION");
  // Belongs to a different module and must outlive the walk over module 4100.
  procedure(4014, "S", "F2", 4101, "FUNCTION");
  procedure(4015, "S", "F3", 4100, "FUNCTION");
  object(4013, "PROCEDURE", "S", "P3");  // no ROUTINES row
  procedure(4020, "T", "A", 0);
  procedure(4021, "T", "B", 0);
  procedure(4022, "U", "C", 0);
  // From here 4010 gets one row in each dependent table, so its drop can be checked table by
  // table. In the use rows it is the user, of procedure 4011 and of a column.
  put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 4010}, {"OBJECT_PRIVILEGE", "PROCEDURE"}, {"GRANTEE", "U"},
                           {"GRANTOR", "_S"}});
  put("SPECIFIC_NAMES", {{"ROUTINE_SYSID", 4010}, {"SPECIFIC_SCHEMA", "S"}, {"SPECIFIC_NAME", "P1"}});
  put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 4011}, {"OBJECT_TYPE", "PROCEDURE"}, {"USED_BY_SYSID", 4010},
                            {"USED_BY_TYPE", "PROCEDURE"}});
  put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 7}, {"COLUMN_NAME", "C"}, {"USED_BY_SYSID", 4010},
                            {"USED_BY_TYPE", "PROCEDURE"}, {"PRIVILEGE_TYPE", "SELECT"}});
  put("PARAMETERS", {{"ROUTINE_SYSID", 4010}, {"ORDINAL_POSITION", 1}, {"IS_RESULT", "NO "}});
  put("SOURCE_DEFINITION", {{"SOURCE_SYSID", 4010}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "ROUTINE"},
                            {"SEQUENCE_NO", 1}});

  struct Answer {
    std::int32_t result, routine, module, offset, length, module_length;
    bool operator==(const Answer&) const = default;
  };
  // Works for both primitives, which share one signature. Module and routine are input and output;
  // offset, length and module length start at -1, so a value the primitive did not set stands out.
  const auto drop = [&](auto primitive, std::int32_t mode, std::string_view schema, std::int32_t module_id,
                        std::int32_t routine_id) {
    Answer a{0, routine_id, module_id, -1, -1, -1};
    auto s = status(mode);
    primitive(s.data(), bytes(schema), size_of(schema), &a.module, &a.routine, &a.offset, &a.length,
              &a.module_length);
    a.result = s[0];
    return a;
  };
  // By id: of a module 2 with the module's length, on its own 0.
  EXPECT_EQ(drop(dddro1_c, rd::by_id, "", 0, 4010), (Answer{2, 4010, 4100, 40, 60, 500}));
  // Without a module the module's length is reported as 0, not left at its earlier value.
  EXPECT_EQ(drop(dddro1_c, rd::by_id, "", 0, 4011), (Answer{0, 4011, 0, 40, 60, 0}));
  // 4010 is gone by now. 4012 exists but is a function, which dropping a procedure must not find.
  for (const std::int32_t id : {4010, 4012}) EXPECT_EQ(drop(dddro1_c, rd::by_id, "", 0, id).result, 1) << id;
  // The object is there and its ROUTINES row is not, so the call fails instead of reporting
  // nothing to drop.
  EXPECT_EQ(drop(dddro1_c, rd::by_id, "", 0, 4013).result, -19007);
  EXPECT_FALSE(exists("OBJECTS", {{"OBJECT_SYSID", 4010}}));
  EXPECT_FALSE(exists("ROUTINES", {{"ROUTINE_SYSID", 4010}}));
  EXPECT_FALSE(exists("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 4010}, {"OBJECT_PRIVILEGE", "PROCEDURE"},
                                           {"GRANTEE", "U"}, {"GRANTOR", "_S"}}));
  EXPECT_FALSE(exists("SPECIFIC_NAMES", {{"ROUTINE_SYSID", 4010}}));
  EXPECT_FALSE(exists("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 4011}, {"OBJECT_TYPE", "PROCEDURE"},
                                            {"USED_BY_SYSID", 4010}, {"USED_BY_TYPE", "PROCEDURE"}}));
  EXPECT_FALSE(exists("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 7}, {"COLUMN_NAME", "C"}, {"USED_BY_SYSID", 4010},
                                            {"USED_BY_TYPE", "PROCEDURE"}, {"PRIVILEGE_TYPE", "SELECT"}}));
  EXPECT_FALSE(exists("PARAMETERS", {{"ROUTINE_SYSID", 4010}, {"ORDINAL_POSITION", 1}, {"IS_RESULT", "NO "}}));
  EXPECT_FALSE(source_row(4010, " ", "ROUTINE", 1));
  // Dropping a routine leaves its module in place; shortening the module's text is a separate
  // step.
  EXPECT_TRUE(exists("MODULES", {{"MODULE_SYSID", 4100}}));

  // The functions of module 4100 and the procedures of schema T, one per call.
  const auto listed = [&](auto primitive, std::int32_t mode, std::string_view schema, std::int32_t module_id) {
    std::vector<std::int32_t> ids;
    for (std::int32_t entry = mode;; entry = 0) {
      const Answer a = drop(primitive, entry, schema, module_id, 0);
      if (a.result != 0) {
        EXPECT_EQ(a.result, 1);
        return ids;
      }
      // The module's length is answered when dropping by id; during a walk it must come back as 0,
      // even for routines that have a module.
      EXPECT_EQ(a.module_length, 0);
      ids.push_back(a.routine);
    }
  };
  // Procedure 4010 was dropped before and function 4014 sits in module 4101, which leaves these
  // two.
  EXPECT_EQ(listed(dddfu1_c, rd::of_module, "", 4100), (std::vector<std::int32_t>{4012, 4015}));
  EXPECT_EQ(listed(dddro1_c, rd::of_schema, "T", 0), (std::vector<std::int32_t>{4020, 4021}));
  // Neighbours that a selection too wide would have taken: a function of another module and a
  // procedure of another schema.
  EXPECT_TRUE(exists("ROUTINES", {{"ROUTINE_SYSID", 4014}}));
  EXPECT_TRUE(exists("ROUTINES", {{"ROUTINE_SYSID", 4022}}));
  EXPECT_FALSE(exists("OBJECTS", {{"OBJECT_SYSID", 4015}}));
}

TEST_F(RoutinePrimitives, ObjectsAreFoundInASchemaOrAlongThePath) {
  // H exists in both P1 and P2, so the order of the path decides; G lives in P3, which is kept out
  // of the path.
  object(4030, "FUNCTION", "P2", "F");
  object(4031, "FUNCTION", "P3", "G");
  object(4032, "FUNCTION", "P1", "H");
  object(4033, "FUNCTION", "P2", "H");
  struct Case {
    std::string_view schema, name;
    std::int32_t kind, result, id;
  };
  const auto find = [&](const Case& c) {
    // Starts at -1 so that the cases without a hit can check that the id is left untouched.
    std::int32_t id = -1;
    auto s = status();
    ddgqo1_c(s.data(), bytes(c.schema), size_of(c.schema), bytes(c.name), size_of(c.name), &id, c.kind);
    EXPECT_EQ(s[0], c.result) << c.schema << "." << c.name << " " << c.kind;
    EXPECT_EQ(id, c.id) << c.schema << "." << c.name << " " << c.kind;
  };
  ASSERT_NO_FATAL_FAILURE(set_path({"P1", "P2"}));
  // H resolves to 4032 because P1 comes before P2. G is not found along the path but is found when
  // P3 is named. F is a function, so kind 11 misses it; 8, 20 and 17 are refused as kinds, before
  // it matters whether the name exists.
  for (const Case& c : {Case{"", "F", 12, 0, 4030}, Case{"", "H", 12, 0, 4032}, Case{"", "G", 12, 1, -1},
                        Case{"P3", "G", 12, 0, 4031}, Case{"P2", "F", 11, 1, -1}, Case{"P2", "F", 8, -19089, -1},
                        Case{"P2", "F", 20, -19089, -1}, Case{"P2", "F", 17, -19089, -1}}) {
    find(c);
  }
  // With P2 gone from the path the same search for F must fail, so a search may not keep using the
  // path of an earlier call.
  ASSERT_NO_FATAL_FAILURE(set_path({"P1"}));
  find({"", "F", 12, 1, -1});
}

// Triggers on tables 5000 (S.T) and 5100 (no OBJECTS row), created through dditr1_c with
// their OBJECTS rows in schema S.
class TriggerPrimitives : public RoutinePrimitives {
 protected:
  // The codes of trigger_description under short names; del stands for DELETE, whose lower-case
  // word is reserved in C++.
  static constexpr std::int32_t insert = 1, update = 2, del = 3;
  static constexpr std::int32_t before = 1, instead_of = 2, after = 3;
  static constexpr std::int32_t statement = 1, row = 2;
  // Creates a trigger through the primitive and adds its OBJECTS row only on success, so a refused
  // call leaves no object behind. Returns the primitive's result for the caller to check.
  std::int32_t create(std::int32_t id, std::int32_t table, std::int32_t event, std::int32_t timing,
                      std::int32_t orientation) {
    namespace td = pr::trigger_description;
    const std::string text = national("WHEN X BEGIN END");
    // Words not set below stay 0, among them the column list and the new values, hence the "NO"
    // and the implicit columns expected later.
    std::array<std::int32_t, td::words> d{};
    d[td::event] = event;
    d[td::timing] = timing;
    d[td::orientation] = orientation;
    d[td::old_values] = 1;
    // Condition and action are cut from one buffer: characters 0 to 5 are "WHEN X", 7 to 15 "BEGIN
    // END", and the blank at 6 belongs to neither.
    d[td::condition_offset] = 0;
    d[td::condition_length] = 6;
    d[td::action_offset] = 7;
    d[td::action_length] = 9;
    d[td::referenced_object] = 77;
    const std::string old_alias = "OLDT";
    auto s = status();
    dditr1_c(s.data(), id, table, d.data(), bytes(text), bytes(old_alias), 4, nullptr, 0);
    if (s[0] == 0) object(id, "TRIGGER", "S", "TR" + std::to_string(id));
    return s[0];
  }
  // -1 stands for a missing row, which no real order equals since counting starts at 1.
  std::int32_t order(std::int32_t id) {
    const auto r = seen("TRIGGERS", {{"TRIGGER_SYSID", id}}, {{"ACTION_ORDER", 0}});
    return r ? std::get<std::int32_t>((*r)[0]) : -1;
  }
  void SetUp() override {
    RoutinePrimitives::SetUp();
    // A failed assertion in the base set-up returns from that function alone; without this check
    // the table row would be written into a session that is not ready.
    if (HasFatalFailure()) return;
    object(5000, "BASE TABLE", "S", "T");
  }
};

TEST_F(TriggerPrimitives, TriggerRowsAndTheirActionOrder) {
  struct Case {
    std::int32_t id, table, event, timing, orientation, order;
  };
  // The count runs per table, event and orientation, and timing does not split it: the three
  // UPDATE row triggers of 5000 get 1, 2 and 3 with three timings. INSERT by row and by statement
  // each start at 1, and so does table 5100.
  for (const Case& c : {Case{5001, 5000, update, before, row, 1}, Case{5002, 5000, update, after, row, 2},
                        Case{5003, 5000, insert, before, row, 1}, Case{5004, 5000, insert, after, statement, 1},
                        Case{5005, 5000, update, instead_of, row, 3}, Case{5101, 5100, update, before, row, 1},
                        Case{5007, 5000, del, after, row, 1}}) {
    ASSERT_EQ(create(c.id, c.table, c.event, c.timing, c.orientation), 0) << c.id;
    EXPECT_EQ(order(c.id), c.order) << c.id;
  }
  const auto columns = [&](std::int32_t id) {
    return seen("TRIGGERS", {{"TRIGGER_SYSID", id}},
                {{"EVENT_TABLE_SYSID", 0}, {"EVENT_MANIPULATION", ""}, {"ACTION_CONDITION", ""},
                 {"ACTION_STATEMENT", ""}, {"ACTION_ORIENTATION", ""}, {"CONDITION_TIMING", ""},
                 {"COND_REF_NEW_TABLE", ""}, {"COND_REF_OLD_TABLE", ""}, {"REFERENCE_NEW", ""},
                 {"REFERENCE_OLD", ""}, {"COLS_IS_IMPLICIT", ""}, {"REF_SYSID", 0}});
  };
  // An UPDATE trigger without a column list has COLS_IS_IMPLICIT "YES". The alias for new values
  // has length 0 and is NULL.
  EXPECT_EQ(columns(5001), (std::vector<Value>{5000, "UPDATE", national("WHEN X"), national("BEGIN END"), "ROW",
                                               "BEFORE", Null{}, "OLDT", "NO", "YES", "YES", 77}));
  // For INSERT the question of named columns does not arise, so COLS_IS_IMPLICIT is NULL rather
  // than "YES".
  EXPECT_EQ(columns(5004), (std::vector<Value>{5000, "INSERT", national("WHEN X"), national("BEGIN END"),
                                               "STATEMENT", "AFTER", Null{}, "OLDT", "NO", "YES", Null{}, 77}));

  // Texts the row cannot hold are NULL: a condition of 401 characters, an empty action.
  namespace td = pr::trigger_description;
  const std::string text = national(letters(401));
  std::array<std::int32_t, td::words> d{};
  d[td::event] = del;
  d[td::timing] = before;
  d[td::orientation] = statement;
  // One character beyond what the row holds. The action's length stays 0 from the initialisation,
  // the other way to a NULL text.
  d[td::condition_length] = 401;
  auto s = status();
  dditr1_c(s.data(), 5008, 5000, d.data(), bytes(text), nullptr, 0, nullptr, 0);
  ASSERT_EQ(s[0], 0);
  const auto r = columns(5008);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[2], Value{Null{}});
  EXPECT_EQ((*r)[3], Value{Null{}});
  EXPECT_EQ((*r)[8], Value{"NO"});

  // A duplicate id, and codes outside their tables.
  s = status();
  dditr1_c(s.data(), 5008, 5000, d.data(), bytes(text), nullptr, 0, nullptr, 0);
  EXPECT_EQ(s[0], 2);
  // 4 is outside the codes of all three words. Each pass spoils one word in a fresh copy, and 5009
  // is an unused id, so neither another bad word nor a duplicate can be the cause of the refusal.
  for (const std::int32_t word : {td::event, td::timing, td::orientation}) {
    auto bad = d;
    bad[static_cast<std::size_t>(word)] = 4;
    s = status();
    dditr1_c(s.data(), 5009, 5000, bad.data(), bytes(text), nullptr, 0, nullptr, 0);
    EXPECT_EQ(s[0], -19089) << word;
  }
}

TEST_F(TriggerPrimitives, DropTriggersClosesTheGapOnlyById) {
  namespace tdr = pr::trigger_drop;
  // Created in this order they get the action orders 1, 2 and 3, and the one dropped first below
  // is the middle one.
  for (const auto& [id, timing] : {std::pair{5001, before}, {5002, after}, {5005, instead_of}}) {
    ASSERT_EQ(create(id, 5000, update, timing, row), 0);
  }
  // Two triggers outside that numbering, one by event and one by table; their order must not move
  // when the gap is closed.
  ASSERT_EQ(create(5003, 5000, insert, before, row), 0);
  ASSERT_EQ(create(5101, 5100, update, before, row), 0);
  object(5200, "TRIGGER", "S", "LOST");  // no TRIGGERS row
  put("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 5000}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", 5002},
                            {"USED_BY_TYPE", "TRIGGER"}});
  put("SOURCE_DEFINITION", {{"SOURCE_SYSID", 5002}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "ROUTINE"},
                            {"SEQUENCE_NO", 1}});

  struct Answer {
    std::int32_t result, trigger, table, event, timing;
    bool operator==(const Answer&) const = default;
  };
  // The trigger id is input and output; the table to walk is a separate argument, and the event
  // table comes back in its own field, preset to -1.
  const auto drop = [&](std::int32_t mode, std::string_view schema, std::int32_t trigger, std::int32_t table) {
    Answer a{0, trigger, -1, -1, -1};
    auto s = status(mode);
    dddtr1_c(s.data(), bytes(schema), size_of(schema), &a.trigger, table, &a.table, &a.event, &a.timing);
    a.result = s[0];
    return a;
  };
  EXPECT_EQ(drop(tdr::by_id, "", 5002, 0), (Answer{0, 5002, 5000, update, after}));
  EXPECT_EQ(order(5001), 1);
  // Was 3: the trigger behind the gap moves down by one, while 5001 before it keeps 1.
  EXPECT_EQ(order(5005), 2);
  EXPECT_EQ(order(5003), 1);
  EXPECT_EQ(order(5101), 1);
  EXPECT_FALSE(exists("OBJECTS", {{"OBJECT_SYSID", 5002}}));
  EXPECT_FALSE(exists("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 5000}, {"OBJECT_TYPE", "BASE TABLE"},
                                            {"USED_BY_SYSID", 5002}, {"USED_BY_TYPE", "TRIGGER"}}));
  EXPECT_FALSE(source_row(5002, " ", "ROUTINE", 1));
  ASSERT_EQ(create(5006, 5000, update, after, row), 0);
  // Two triggers were left with orders 1 and 2, so the new one gets 3. Had the gap stayed, the
  // numbering would not be dense here.
  EXPECT_EQ(order(5006), 3);

  // Gone already, then a base table's id, then an object without its TRIGGERS row: the first two
  // are not found, the last is an error.
  EXPECT_EQ(drop(tdr::by_id, "", 5002, 0).result, 1);
  EXPECT_EQ(drop(tdr::by_id, "", 5000, 0).result, 1);
  EXPECT_EQ(drop(tdr::by_id, "", 5200, 0).result, -19007);

  // The table's triggers one per call, without renumbering.
  std::vector<Answer> listed;
  for (std::int32_t entry = tdr::of_table;; entry = 0) {
    const Answer a = drop(entry, "", 0, 5000);
    if (a.result != 0) {
      EXPECT_EQ(a.result, 1);
      break;
    }
    listed.push_back(a);
    // Checked in the middle of the walk: 5001 has left, yet 5005 still has order 2. Renumbering
    // would be wasted where the whole group is going. The read also falls between two fetches, so
    // the cursor has to survive another statement.
    if (a.trigger == 5001) {
      EXPECT_EQ(order(5005), 2);
    }
  }
  EXPECT_EQ(listed, (std::vector<Answer>{{0, 5001, 5000, update, before},
                                         {0, 5003, 5000, insert, before},
                                         {0, 5005, 5000, update, instead_of},
                                         {0, 5006, 5000, update, after}}));
  // The schema's: the one on table 5100 is left, then 5200 has no TRIGGERS row.
  EXPECT_EQ(drop(tdr::of_schema, "S", 0, 0), (Answer{0, 5101, 5100, update, before}));
  EXPECT_EQ(drop(0, "S", 0, 0).result, -19007);
}

TEST_F(TriggerPrimitives, TheTableOfATrigger) {
  ASSERT_EQ(create(5001, 5000, update, before, row), 0);
  ASSERT_EQ(create(5005, 5000, update, instead_of, row), 0);
  ASSERT_EQ(create(5101, 5100, update, before, row), 0);
  struct Case {
    std::int32_t trigger, open_code, result;
    std::string_view schema, name;
  };
  // The open codes 0 and -1 must give the same answer. The failures have three causes: an INSTEAD
  // OF trigger, a table without an OBJECTS row, and an unknown trigger.
  for (const Case& c : {Case{5001, 0, 0, "S", "T"}, Case{5001, -1, 0, "S", "T"}, Case{5005, 0, 1, "", ""},
                        Case{5101, 0, 1, "", ""}, Case{5999, 0, 1, "", ""}}) {
    std::array<std::uint8_t, 128> schema{};
    std::array<std::uint8_t, 128> name{};
    // Both lengths start at 0, so a call that finds nothing and leaves them alone compares equal
    // to the empty names of its case.
    std::int32_t schema_length = 0;
    std::int32_t name_length = 0;
    auto s = status(c.open_code);
    ddgtt1_c(s.data(), c.trigger, schema.data(), &schema_length, name.data(), &name_length);
    EXPECT_EQ(s[0], c.result) << c.trigger;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(schema.data()), schema_length), c.schema) << c.trigger;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(name.data()), name_length), c.name) << c.trigger;
  }
}

TEST_F(RoutinePrimitives, OutsideDictionaryWork) {
  // Closes the dictionary work that the fixture began; the calls after it would be valid inside
  // one, so -19075 can only come from its absence.
  end();
  const std::string text = national("X");
  auto s = status();
  ddiso1_c(s.data(), 2040, 1, bytes(text), 0, 1, nullptr, 0);
  EXPECT_EQ(s[0], -19075);
  s = status();
  ddicd1_c(s.data(), 2040, 0, 1, bytes(text));
  EXPECT_EQ(s[0], -19075);
}

}  // namespace
}  // namespace tavik::testing::routine_rows_test
