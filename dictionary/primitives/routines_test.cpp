#include "dictionary/primitives/routines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/primitives/privilege_work_test_support.h"

namespace tavik::testing::routine_rows_test {
namespace {

// The routine primitives run in a dictionary work begun on a normal start; rows are read
// back as the session's next statement.
class RoutinePrimitives : public PrivilegeWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("SOURCE_DEFINITION"), sysid_of("AST_CODES"), sysid_of("AST_SOURCES"),
            sysid_of("OBJECT_OBJECT_USE"), sysid_of("MODULES"), sysid_of("ROUTINES")};
  }
  // A national text in its stored form: three bytes a character.
  static std::string national(std::string_view s) {
    std::string stored;
    for (const char c : s) stored += std::string{'\0', '\0', c};
    return stored;
  }
  // `n` characters cycling through the letters, starting at `first`.
  static std::string letters(std::int32_t n, char first = 'a') {
    std::string s;
    for (std::int32_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
    return s;
  }
  void set_default_schema(std::string_view schema) {
    namespace dw = dictionary::ddwork;
    const std::int32_t area = pw(usr_, usr_block::dducom);
    auto* name = reinterpret_cast<std::uint8_t*>(&pw(area, dw::work_area::default_schema));
    std::fill_n(name, dw::work_area::name_bytes, ' ');
    std::copy(schema.begin(), schema.end(), name);
    pw(area, dw::work_area::default_schema_length) = static_cast<std::int32_t>(schema.size());
  }
  void object(std::int32_t id, std::string type, std::string schema, std::string name) {
    put("OBJECTS", {{"OBJECT_SYSID", id}, {"OBJECT_TYPE", type}, {"OBJECT_SCHEMA", schema}, {"OBJECT_NAME", name}});
  }
  void routine(std::int32_t id, std::int32_t module, std::string type, std::int32_t offset = 0) {
    put("ROUTINES",
        {{"ROUTINE_SYSID", id}, {"MODULE_SYSID", module}, {"ROUTINE_TYPE", type}, {"ROUTINE_OFFSET", offset}});
  }
  void module(std::int32_t id, std::string schema, std::string name) {
    object(id, "MODULE", schema, name);
    put("MODULES", {{"MODULE_SYSID", id}, {"MODULE_LENGTH", 0}});
  }
  bool exists(std::string_view table, std::initializer_list<Named> key) {
    return seen(table, key, {{key.begin()->column, 0}}).has_value();
  }
  static std::int32_t size_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }
  static const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
  static const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

  std::optional<std::vector<Value>> source_row(std::int32_t id, std::string_view column, std::string_view type,
                                               std::int32_t sequence) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", id}, {"COLUMN_NAME", std::string(column)}, {"SOURCE_TYPE", std::string(type)},
                 {"SEQUENCE_NO", sequence}},
                {{"SOURCE_LENGTH", 0}, {"SOURCE_DEFINITION", ""}});
  }
  std::optional<std::vector<Value>> ast_source(std::int32_t id, std::int32_t sequence) {
    return seen("AST_SOURCES", {{"ASTS_SYSID", id}, {"SEQUENCE_NO", sequence}},
                {{"ASTS_LENGTH", 0}, {"ASTS_SOURCE", ""}});
  }
  std::optional<std::vector<Value>> ast_code(std::int32_t id, std::int32_t version, std::int32_t sequence) {
    return seen("AST_CODES",
                {{"AST_SYSID", id}, {"AST_VERSION", version}, {"STRUCT_VERSION", 14}, {"SEQUENCE_NO", sequence}},
                {{"AST_LENGTH", 0}, {"AST_CODE", ""}});
  }
};

TEST_F(RoutinePrimitives, LongTextsAreCutIntoPiecesOf800Characters) {
  const std::string text = national(letters(1700));
  auto s = status();
  ddiso1_c(s.data(), 2000, 2, bytes(text), 0, 1700, nullptr, 0);
  ASSERT_EQ(s[0], 0);
  const std::array<std::pair<std::int32_t, std::int32_t>, 3> expected{{{1, 800}, {2, 800}, {3, 100}}};
  for (const auto& [sequence, characters] : expected) {
    const auto row = source_row(2000, " ", "VIEW", sequence);
    ASSERT_TRUE(row) << sequence;
    if (sequence == 1) {
      EXPECT_EQ((*row)[0], Value{1700});
    } else {
      EXPECT_EQ((*row)[0], Value{Null{}}) << sequence;
    }
    EXPECT_EQ(std::get<std::string>((*row)[1]), text.substr((sequence - 1) * 2400, characters * 3)) << sequence;
  }
  EXPECT_FALSE(source_row(2000, " ", "VIEW", 4));
}

TEST_F(RoutinePrimitives, LongTextFromAnOffsetForAColumnAndItsResults) {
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
    s = status();
    ddiso1_c(s.data(), 2001, type, bytes(text), 2, 8, bytes(column), 2);
    EXPECT_EQ(s[0], result) << type;
  }
  // An empty text gives one empty row.
  s = status();
  ddiso1_c(s.data(), 2002, 6, bytes(text), 0, 0, nullptr, 0);
  ASSERT_EQ(s[0], 0);
  const auto empty = source_row(2002, " ", "STATEMENT", 1);
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)[0], Value{0});
}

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
  dduso1_c(s.data(), 2010, 1, nullptr, 11, 0);
  ASSERT_EQ(s[0], 0);
  const auto row = source_row(2010, " ", "ROUTINE", 1);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[0], Value{11});
  EXPECT_EQ(std::get<std::string>((*row)[1]), first);
  const auto row2 = source_row(2010, " ", "ROUTINE", 2);
  ASSERT_TRUE(row2);
  EXPECT_EQ((*row2)[0], Value{Null{}});

  struct Case {
    std::int32_t mode, id, type, sequence, result;
  };
  for (const Case& c : {Case{mode::add_piece, 2010, 1, 2, 2}, Case{mode::record_length, 2011, 1, 0, 1},
                        Case{mode::add_piece, 2010, 2, 3, -19089}}) {
    s = status(c.mode);
    dduso1_c(s.data(), c.id, c.type, bytes(second), 3, c.sequence);
    EXPECT_EQ(s[0], c.result) << c.mode << " " << c.id;
  }
}

TEST_F(RoutinePrimitives, SyntaxTreeSourcesAndTreesInPieces) {
  const std::string text = national(letters(2000));
  auto s = status();
  ddicd1_c(s.data(), 2020, 0, 2000, bytes(text));
  ASSERT_EQ(s[0], 0);
  for (std::int32_t sequence = 1; sequence <= 3; ++sequence) {
    const auto row = ast_source(2020, sequence);
    ASSERT_TRUE(row) << sequence;
    EXPECT_EQ((*row)[0], sequence == 1 ? Value{2000} : Value{Null{}});
  }
  EXPECT_FALSE(ast_source(2020, 4));

  const std::string tree = letters(5000, 'A');
  s = status();
  ddicd1_c(s.data(), 2020, 3, 5000, bytes(tree));
  ASSERT_EQ(s[0], 0);
  for (const auto& [sequence, length] : {std::pair{1, 2400}, {2, 2400}, {3, 200}}) {
    const auto row = ast_code(2020, 3, sequence);
    ASSERT_TRUE(row) << sequence;
    EXPECT_EQ((*row)[0], sequence == 1 ? Value{5000} : Value{Null{}});
    EXPECT_EQ(std::get<std::string>((*row)[1]).substr(0, length), tree.substr((sequence - 1) * 2400, length));
  }
  EXPECT_FALSE(ast_code(2020, 3, 4));
}

TEST_F(RoutinePrimitives, StoringATreeAgainReplacesItWhole) {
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
  EXPECT_FALSE(ast_code(2030, 1, 3));

  // The same for a source text, with the release open code.
  const std::string old_text = national(letters(2400));
  const std::string new_text = national(letters(900, 'k'));
  s = status(-2);
  ddicd1_c(s.data(), 2031, 0, 2400, bytes(old_text));
  ASSERT_EQ(s[0], 0);
  s = status(-2);
  ddicd1_c(s.data(), 2031, 0, 900, bytes(new_text));
  ASSERT_EQ(s[0], 0);
  const auto row1 = ast_source(2031, 1);
  ASSERT_TRUE(row1);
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
  ddgdf1_c(s.data(), 2051, bytes(column), 4, reinterpret_cast<std::uint8_t*>(read.data()), &length);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(length, -1);
}

TEST_F(RoutinePrimitives, ObjectUsesAndStatementDependencies) {
  struct Case {
    std::int32_t user, user_kind, used, used_kind, result;
    const char* user_type;
    const char* used_type;
  };
  for (const Case& c : {Case{2060, 22, 2061, 6, 0, "STATEMENT", "BASE TABLE"},
                        Case{2062, 16, 2061, 14, 0, "CONSTRAINT", "SEQUENCE"},
                        Case{2060, 22, 2061, 6, 2, "STATEMENT", "BASE TABLE"},
                        Case{2063, 8, 2061, 6, -19089, "", ""}, Case{2063, 11, 2061, 4, -19089, "", ""},
                        Case{2063, 17, 2061, 6, -19089, "", ""}}) {
    auto s = status();
    ddior1_c(s.data(), c.user, c.user_kind, c.used, c.used_kind);
    EXPECT_EQ(s[0], c.result) << c.user_kind << " " << c.used_kind;
    if (c.result != 0) continue;
    EXPECT_TRUE(seen("OBJECT_OBJECT_USE",
                     {{"OBJECT_SYSID", c.used}, {"OBJECT_TYPE", c.used_type}, {"USED_BY_SYSID", c.user},
                      {"USED_BY_TYPE", c.user_type}},
                     {{"USED_BY_SYSID", 0}}))
        << c.user;
  }
  // 2061 is used by a statement; 2064, used by a procedure only, and 2065 not at all.
  auto s = status();
  ddior1_c(s.data(), 2066, 11, 2064, 6);
  ASSERT_EQ(s[0], 0);
  for (const auto& [object, result] : {std::pair{2061, 1}, {2064, 0}, {2065, 0}}) {
    s = status();
    ddpcr1_c(s.data(), object);
    EXPECT_EQ(s[0], result) << object;
  }
}

TEST_F(RoutinePrimitives, ModulesAreFoundByKindSchemaAndName) {
  set_default_schema("S");
  object(3000, "MODULE", "S", "M1");
  object(3001, "PROCEDURE", "S", "M2");
  struct Case {
    std::string_view schema, name;
    std::int32_t result;
  };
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
  for (const Case& c : {Case{3005, 400, short_text, 0}, Case{3006, 401, long_text, 0}, Case{3005, 1, short_text, 2}}) {
    auto s = status();
    ddimo1_c(s.data(), c.id, 77, 42, c.length, bytes(c.text));
    EXPECT_EQ(s[0], c.result) << c.id;
  }
  const auto row = [&](std::int32_t id) {
    return seen("MODULES", {{"MODULE_SYSID", id}},
                {{"DEF_CHARSET_SYSID", 0}, {"DEF_SCHEMA_SYSID", 0}, {"MODULE_LENGTH", 0}, {"MODULE_DEFINITION", ""},
                 {"SQL_PATH", ""}});
  };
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
  routine(3015, 3010, "PROCEDURE");
  put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 3010}, {"OBJECT_PRIVILEGE", "MODULE"}, {"GRANTEE", "U"}, {"GRANTOR", "_S"}});
  const std::string text = national(letters(900));
  auto s = status();
  ddiso1_c(s.data(), 3010, 1, bytes(text), 0, 900, nullptr, 0);
  ASSERT_EQ(s[0], 0);

  std::int32_t id = 3010;
  s = status(md::by_id);
  dddmo1_c(s.data(), nullptr, 0, &id);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(id, 3010);
  EXPECT_FALSE(exists("OBJECTS", {{"OBJECT_SYSID", 3010}}));
  EXPECT_FALSE(exists("MODULES", {{"MODULE_SYSID", 3010}}));
  EXPECT_FALSE(exists("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 3010}, {"OBJECT_PRIVILEGE", "MODULE"}, {"GRANTEE", "U"},
                                           {"GRANTOR", "_S"}}));
  EXPECT_FALSE(source_row(3010, " ", "ROUTINE", 1));
  EXPECT_FALSE(source_row(3010, " ", "ROUTINE", 2));
  EXPECT_TRUE(exists("ROUTINES", {{"ROUTINE_SYSID", 3015}}));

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
  s = status(0);
  dddmo1_c(s.data(), nullptr, 0, &id);
  EXPECT_EQ(s[0], 1);
  EXPECT_FALSE(exists("MODULES", {{"MODULE_SYSID", 3011}}));
  EXPECT_TRUE(exists("MODULES", {{"MODULE_SYSID", 3012}}));
}

TEST_F(RoutinePrimitives, RoutinesOfAModuleWithTheirKinds) {
  routine(3020, 3030, "PROCEDURE");
  routine(3021, 3030, "FUNCTION");
  routine(3022, 3031, "FUNCTION");
  std::vector<std::pair<std::int32_t, std::int32_t>> listed;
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
  EXPECT_EQ(listed, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3020, 11}, {3021, 12}}));
}

TEST_F(RoutinePrimitives, ModuleTextIsShortenedPieceByPiece) {
  module(3040, "S", "M");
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
  EXPECT_EQ(piece, text.substr(2400, 2400));
  s = status();
  ddgmd1_c(s.data(), 3040, 4, reinterpret_cast<std::uint8_t*>(piece.data()));
  EXPECT_EQ(s[0], 1);

  const std::string shifted = national(letters(780, 'q'));
  s = status();
  ddumd1_c(s.data(), 3040, 2, bytes(shifted), 780);
  ASSERT_EQ(s[0], 0);
  const auto row2 = source_row(3040, " ", "ROUTINE", 2);
  ASSERT_TRUE(row2);
  EXPECT_EQ((*row2)[1], Value{shifted});
  s = status();
  ddumd1_c(s.data(), 3040, 5, bytes(shifted), 780);
  EXPECT_EQ(s[0], 1);

  // First piece 0 deletes no text rows; then piece 3 on goes.
  for (const std::int32_t first : {0, 3}) {
    s = status();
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
  ddufo1_c(s.data(), 3046, 0, 0, 0, 0);
  EXPECT_EQ(s[0], 1);
}

TEST_F(RoutinePrimitives, OutsideDictionaryWork) {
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
