#include "dictionary/primitives/routines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/primitives/privilege_work_test_support.h"

namespace tavik::testing {
namespace {

// The routine primitives run in a dictionary work begun on a normal start; rows are read
// back as the session's next statement.
class RoutinePrimitives : public PrivilegeWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("SOURCE_DEFINITION"), sysid_of("AST_CODES"), sysid_of("AST_SOURCES")};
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
}  // namespace tavik::testing
