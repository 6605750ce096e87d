// Tests of the text of literals and special values.
#include "compiler/ddlexec/regen/literal_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"

namespace {

using namespace tavik::compiler;

// Builds expression nodes by hand in the workspace of c, runs qrlval on each and compares the text
// it leaves in a byte record. Nodes, names and values are passed around as workspace offsets,
// which qqwsad turns into addresses.
class LiteralTextTest : public tavik::compiler::testing::DdlTest {
 protected:
  // The ident ends in a quotation mark so that the sequence test can see it doubled when it stands
  // in for a missing schema.
  LiteralTextTest() : DdlTest("ME\"") {}

  std::int32_t node(std::int32_t kind) {
    const std::int32_t n = qqwsal(&c, expr::size_bytes);
    set_word(c, n, expr::kind, kind);
    return n;
  }
  // The code goes into the type class of a kind 29 node, and the value into a cell of its own that
  // begins with a length word. The type stays 0 except for the interval cases, whose expected
  // qualifier varies with it.
  std::int32_t literal(std::int32_t code, std::string_view value, std::int32_t type = 0) {
    const std::int32_t n = node(29);
    set_word(c, n, expr::type_class, code);
    const std::int32_t v = qqwsal(&c, 4 + static_cast<std::int32_t>(value.size()) + 4);
    set_word(c, v, data_value::length, static_cast<std::int32_t>(value.size()));
    // Copied by length, so zero bytes inside a national value survive; for an empty value nothing
    // is copied.
    std::memcpy(qqwsad(&c, v + data_value::first_byte), value.data(), value.size());
    set_word(c, n, expr::literal::value, v);
    set_word(c, n, expr::data_type, type);
    return n;
  }
  // A name's text has no length word and ends at a zero byte, for which the extra bytes leave
  // room.
  std::int32_t text(std::string_view s) {
    const std::int32_t t = qqwsal(&c, static_cast<std::int32_t>(s.size()) + 4);
    std::memcpy(qqwsad(&c, t), s.data(), s.size());
    *qqwsad(&c, t + static_cast<std::int32_t>(s.size())) = 0;
    return t;
  }
  std::int32_t simple(std::string_view s) {
    const std::int32_t n = qqwsal(&c, 4 * simple_name::size_words);
    set_word(c, n, simple_name::text, text(s));
    return n;
  }
  std::int32_t sequence(std::int32_t which, std::string_view schema, std::string_view name) {
    const std::int32_t n = node(75);
    set_word(c, n, expr::sequence::which, which);
    const std::int32_t q = qqwsal(&c, 4 * qualified_name::size_words);
    // A qualifier of 0 marks a name written without a schema and leads to the fallbacks tested
    // below.
    set_word(c, q, qualified_name::qualifier, schema.empty() ? 0 : simple(schema));
    set_word(c, q, qualified_name::name, simple(name));
    set_word(c, n, expr::sequence::name, q);
    return n;
  }
  // The text of the node, and qrlval's answer, with the given room.
  std::string text_of(std::int32_t n, std::int32_t room = 30'004, std::int32_t* answer = nullptr) {
    // Holds the length word, the room and 16 guard bytes. The 0xEE filling makes both a missing
    // terminator and a write past the room visible.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(4 + room + 16), 0xEE);
    const std::int32_t length = qrlval(&c, n, record.data(), room);
    if (answer != nullptr) *answer = length;
    std::int32_t stored = 0;
    std::memcpy(&stored, record.data(), 4);
    // A negative answer must come with a stored length of 0, so the terminator is then expected at
    // the first text byte.
    EXPECT_EQ(stored, length < 0 ? 0 : length);
    EXPECT_EQ(record[static_cast<std::size_t>(4 + stored)], 0) << "terminator";
    for (std::size_t k = static_cast<std::size_t>(4 + room); k < record.size(); ++k)
      EXPECT_EQ(record[k], 0xEE) << "written past the room";
    // Built from the stored length, since national texts contain zero bytes that would end a C
    // string early.
    return {reinterpret_cast<const char*>(record.data() + 4), static_cast<std::size_t>(stored)};
  }
};

TEST_F(LiteralTextTest, LiteralsOfEveryClass) {
  const auto day2 = [&] { return qqctyp(&c, 15, 7, 0, 0); };
  struct Case {
    std::int32_t code;
    std::string value;
    // For intervals, 0 reverses the sign of the value: "5" gives '-5' and "-5" gives '5'. A
    // leading plus is dropped in both settings. The number "-42" keeps its sign although its flag
    // is 0.
    std::int32_t non_negative;
    std::int32_t type;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {4, "O'Brien", 0, 0, "'O''Brien'"},
      {4, "", 0, 0, "''"},
      {8, "ab", 0, 0, "'ab'"},
      {29, std::string("\x0A\xFF", 2), 0, 0, "X'0AFF'"},
      {30, "", 0, 0, "X''"},
      {10, "2024-02-29", 0, 0, "DATE'2024-02-29'"},
      {11, "10:11:12", 0, 0, "TIME'10:11:12'"},
      {12, "2024-02-29 10:11:12", 0, 0, "TIMESTAMP'2024-02-29 10:11:12'"},
      {3, "1.5E3", 0, 0, "1.5E3"},
      {1, "-42", 0, 0, "-42"},
      {15, "5", 1, day2(), "INTERVAL'5'DAY(2)"},
      {15, "5", 0, day2(), "INTERVAL'-5'DAY(2)"},
      {15, "-5", 0, day2(), "INTERVAL'5'DAY(2)"},
      {15, "+5", 1, day2(), "INTERVAL'5'DAY(2)"},
      {15, "+5", 0, day2(), "INTERVAL'-5'DAY(2)"},
      {13, "3", 1, qqctyp(&c, 13, 6, 0, 0), "INTERVAL'3'YEAR(4)"},
      {19, "1-2", 1, qqctyp(&c, 19, 6, 0, 0), "INTERVAL'1-2'YEAR(4)TO MONTH"},
      {18, "1.5", 1, qqctyp(&c, 18, 9, 6, 0), "INTERVAL'1.5'SECOND(3,6)"},
      {22, "1 2:3:4.5", 1, qqctyp(&c, 22, 19, 6, 0), "INTERVAL'1 2:3:4.5'DAY(8)TO SECOND(6)"},
      {25, "1:2", 1, qqctyp(&c, 25, 10, 3, 0), "INTERVAL'1:2'MINUTE(5)TO SECOND(3)"},
  };
  for (const auto& k : cases) {
    const std::int32_t n = literal(k.code, k.value, k.type);
    set_word(c, n, expr::non_negative, k.non_negative);
    EXPECT_EQ(text_of(n), k.expected) << "code " << k.code << " value " << k.value;
  }
}

TEST_F(LiteralTextTest, SpecialValues) {
  const auto with_scale = [&](std::int32_t kind, std::int32_t scale) {
    const std::int32_t n = node(kind);
    // Kinds 39 and 40 get a type built with the same code, so the different keywords come from the
    // node kind; the type supplies the scale, which is written even when it is 0.
    set_word(c, n, expr::data_type, qqctyp(&c, 12, 26, scale, 0));
    return n;
  };
  // Selectors 0 to 4 have a text; 5 lies outside them and must give an empty, still terminated
  // one.
  const auto user = [&](std::int32_t which) {
    const std::int32_t n = node(31);
    set_word(c, n, expr::session::which, which);
    return n;
  };
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {user(0), "USER"},
      {user(1), "CURRENT_USER"},
      {user(2), "SESSION_USER"},
      {user(3), "SYSTEM_USER"},
      {user(4), "CURRENT_PROGRAM()"},
      {user(5), ""},
      {node(32), "NULL"},
      {node(38), "CURRENT_DATE"},
      {with_scale(39, 0), "LOCALTIME(0)"},
      {with_scale(40, 3), "LOCALTIMESTAMP(3)"},
  };
  for (const auto& [n, expected] : cases) EXPECT_EQ(text_of(n), expected);
}

TEST_F(LiteralTextTest, SequenceReferencesNameTheirSchema) {
  EXPECT_EQ(text_of(sequence(1, "S", "Q")), "NEXT_VALUE OF \"S\".\"Q\"");
  EXPECT_EQ(text_of(sequence(2, "S", "Q")), "CURRENT_VALUE OF \"S\".\"Q\"");
  // Quotes inside names are doubled.
  EXPECT_EQ(text_of(sequence(1, "A\"B", "Q\"")), "NEXT_VALUE OF \"A\"\"B\".\"Q\"\"\"");
  // Without a schema: the schema being created, else the current ident.
  std::strcpy(c.schema_name.data(), "X");
  c.schema_definition_open = 1;
  EXPECT_EQ(text_of(sequence(1, "", "S1")), "NEXT_VALUE OF \"X\".\"S1\"");
  // The schema name still holds X here, so it is the flag, not an empty name, that makes the ident
  // take over.
  c.schema_definition_open = 0;
  EXPECT_EQ(text_of(sequence(1, "", "S1")), "NEXT_VALUE OF \"ME\"\"\".\"S1\"");
}

TEST_F(LiteralTextTest, NationalLiteralsAreWrittenInTheirStorageForm) {
  // Each character takes three bytes, two zeros and the character. The value is a and an
  // apostrophe; the result is N, a quote, a, two apostrophes and a quote, six characters or 18
  // bytes. The explicit lengths keep the zeros.
  const std::string value = std::string("\0\0a\0\0'", 6);
  const std::string expected = std::string("\0\0N\0\0'\0\0a\0\0'\0\0'\0\0'", 18);
  EXPECT_EQ(text_of(literal(34, value)), expected);
}

TEST_F(LiteralTextTest, ATextThatDoesNotFitItsRoomIsNotWritten) {
  // 5,000 national apostrophes: 6n + 9 bytes, past the 30,004 bytes of a regenerated text.
  std::string apostrophes;
  for (int k = 0; k < 5'000; ++k) apostrophes.append(std::string("\0\0'", 3));
  const std::int32_t n = literal(34, apostrophes);
  std::int32_t answer = 0;
  EXPECT_EQ(text_of(n, 30'004, &answer), "");
  EXPECT_EQ(answer, tavik::compiler::ddl::text_does_not_fit);
  // The smallest room that suffices: 5,000 doubled apostrophes take 30,000 bytes, N and the two
  // quotes 9, the terminator 1. The answer leaves the terminator out. The same node is used again,
  // so the refusal must not have altered it.
  EXPECT_EQ(text_of(n, 30'010, &answer).size(), 30'009u);
  EXPECT_EQ(answer, 30'009);
  // The room counts the terminator.
  EXPECT_EQ(text_of(literal(4, "ab"), 4, &answer), "");
  EXPECT_EQ(answer, tavik::compiler::ddl::text_does_not_fit);
  // Two letters, two quotes and the terminator fill the five bytes exactly.
  EXPECT_EQ(text_of(literal(4, "ab"), 5, &answer), "'ab'");
}

}  // namespace
