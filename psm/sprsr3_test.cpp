#include "psm/sprsr3.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

namespace rsr_test_e = embedded;

// A variable's declared type: code, length or precision, scale.
struct RewriteType {
  std::int32_t code = 0;  // 0: no data-type attribute
  std::int32_t p = 0;
  std::int32_t f = 0;
};

// Embedded statements built record by record over a routine text: the variables they
// use, their references and the statement record the rewrite reads.
class EmbeddedRewrite : public testing::CompilePoolTest {
 protected:
  std::int32_t attribute(std::int32_t kind, std::int32_t source = 0) {
    std::int32_t status = 0;
    std::int32_t a = 0;
    spbat3_c(&status, &pool_, source, kind, &a, 0);
    EXPECT_EQ(status, 0);
    return a;
  }
  // Hangs attribute a at the end of the chain whose head word is word `head` of record r.
  void hang(std::int32_t r, std::int32_t head, std::int32_t a) {
    std::int32_t at = r;
    std::int32_t word = head;
    while (get(at, word) != 0) {
      at = get(at, word);
      word = attribute::next;
    }
    set(at, word, a);
  }
  std::int32_t symbol(std::string_view name, std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    make_stored_symbol(&status, &pool_, &s, reinterpret_cast<const std::uint8_t*>(name.data()),
                       static_cast<std::int32_t>(name.size()), 1, 1, type);
    EXPECT_EQ(status, 0);
    return s;
  }
  std::int32_t variable(std::string_view name, RewriteType t, std::int32_t type = symbol_type::variable) {
    const std::int32_t s = symbol(name, type);
    if (t.code != 0) {
      const std::int32_t adt = attribute(attribute::data_type);
      set(adt, attribute::type_code, t.code);
      set(adt, attribute::type_length, t.p);
      set(adt, attribute::type_scale, t.f);
      hang(s, symbol::attributes, adt);
    }
    return s;
  }
  std::int32_t reference(std::int32_t to, std::int32_t position, std::int32_t length, std::int32_t role) {
    const std::int32_t r = attribute(attribute::reference, position);
    set(r, attribute::value, length);
    set(r, attribute::role, role);
    set(r, attribute::symbol, to);
    return r;
  }
  // The statement record of the slice [start, start + length) of the routine text.
  std::int32_t statement(std::string_view routine, std::int32_t start, std::int32_t length, std::int32_t kind = 0) {
    text_ = testing::nchar(std::u32string(routine.begin(), routine.end()));
    const std::int32_t q = attribute(attribute::sql_statement, start);
    set(q, rsr_test_e::length, length);
    set(q, rsr_test_e::condition_start, start);
    set(q, rsr_test_e::condition_kind, kind);
    return q;
  }
  // Rewrites the statement: its status, and the new text narrowed to bytes.
  std::int32_t rewrite(std::int32_t q, std::string* out) {
    std::int32_t status = 99;
    sprsr3_c(&status, &pool_, ccb_, q, text_.data());
    out->clear();
    const std::int32_t block = get(q, rsr_test_e::text_block);
    if (block == 0) return status;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address(&pool_, block, 0));
    for (std::int32_t k = 0; k < get(q, rsr_test_e::text_length); ++k) {
      out->push_back(static_cast<char>(bytes[3 * k + 2]));
    }
    return status;
  }
  std::vector<std::uint8_t> text_;
};

TEST_F(EmbeddedRewrite, AConditionIsWrappedIntoAOneRowQuery) {
  // For IF (x > 0) THEN the condition "x > 0" takes in its parentheses and the blank after.
  const std::string_view routine = "IF (x > 0) THEN";
  const std::int32_t q = statement(routine, 4, 5, 1);
  hang(q, attribute::next, reference(variable("X", {7}), 4, 1, reference_value));
  std::string out;
  ASSERT_EQ(rewrite(q, &out), 0);
  EXPECT_EQ(out, "select 1 from information_schema.ext_onerow where (cast(?as INT) > 0) ");
  EXPECT_EQ(get(q, rsr_test_e::start), 3);
  EXPECT_EQ(get(q, rsr_test_e::length), 8);
  EXPECT_EQ(get(q, rsr_test_e::prefix), 50);
  EXPECT_EQ(get(q, rsr_test_e::compiled), 1);

  // An EXISTS predicate opens "exists(" behind the prefix and is not widened.
  const std::string_view exists = "IF EXISTS(SELECT 1 FROM t) THEN";
  const std::int32_t e = statement(exists, 10, 16, rsr_test_e::exists_kind);
  ASSERT_EQ(rewrite(e, &out), 0);
  EXPECT_EQ(out, "select 1 from information_schema.ext_onerow where exists(SELECT 1 FROM t)");
  EXPECT_EQ(get(e, rsr_test_e::prefix), 57);
}

TEST_F(EmbeddedRewrite, VariablesBecomeTypedMarkers) {
  const struct {
    RewriteType type;
    std::string_view cast;
  } cases[] = {
      {{5, 20}, "cast(?as VARCHAR(   20))"},
      {{2, 10, 2}, "cast(?as DEC(10, 2))"},
      {{2, 5}, "cast(?as DEC( 5   ))"},
      {{}, "cast(?as INT)"},
      {{28}, "cast(?as BIGINT)"},
      {{13, 8}, "cast(?as TIME    )"},
      {{14, 26, 6}, "cast(?as TIMESTAMP( 6))"},
      {{24, 10, 3}, "cast(?as INTERVAL DAY( 2)TO SECOND( 3))"},
      {{20, 5, 2}, "cast(?as INTERVAL SECOND( 3, 2))"},
      {{35, 7}, "cast(?as NATIONAL CHAR VARYING(    7))"},
      {{30, 16}, "cast(?as VARBINARY(   16))"},
  };
  for (const auto& c : cases) {
    const std::string_view routine = "SET a = b + vv;";
    const std::int32_t q = statement(routine, 0, 14);
    hang(q, attribute::next, reference(variable("VV", c.type), 12, 2, reference_value));
    std::string out;
    ASSERT_EQ(rewrite(q, &out), 0) << c.cast;
    EXPECT_EQ(out, "SET a = b + " + std::string(c.cast)) << c.cast;
    EXPECT_EQ(get(q, rsr_test_e::prefix), 0);
  }
}

// A statement the rewrite rebuilds narrows a character beyond one byte to 191; a statement
// it leaves alone keeps the routine text's characters as they are.
TEST_F(EmbeddedRewrite, OnlyARebuiltTextNarrowsCharactersBeyondOneByte) {
  const std::u32string routine = U"SET a = '\u20AC\u00E9' || vv;";
  const auto code_points = [&](std::int32_t q) {
    std::u32string text;
    const auto* bytes =
        reinterpret_cast<const std::uint8_t*>(address(&pool_, get(q, rsr_test_e::text_block), 0));
    for (std::int32_t k = 0; k < get(q, rsr_test_e::text_length); ++k, bytes += 3) {
      text.push_back(char32_t{bytes[0]} << 16 | char32_t{bytes[1]} << 8 | bytes[2]);
    }
    return text;
  };
  std::int32_t q = statement("", 0, 0);
  text_ = testing::nchar(routine);
  set(q, rsr_test_e::length, 18);
  hang(q, attribute::next, reference(variable("VV", {7}), 16, 2, reference_value));
  std::int32_t status = 99;
  sprsr3_c(&status, &pool_, ccb_, q, text_.data());
  ASSERT_EQ(status, 0);
  EXPECT_EQ(code_points(q), U"SET a = '\u00BF\u00E9' || cast(?as INT)");

  q = statement("", 0, 0);
  text_ = testing::nchar(routine);
  set(q, rsr_test_e::length, 12);
  sprsr3_c(&status, &pool_, ccb_, q, text_.data());
  ASSERT_EQ(status, 0);
  EXPECT_EQ(code_points(q), U"SET a = '\u20AC\u00E9'");
}

// The copied stretches of a rebuilt text are taken over whole and checked several characters
// at a time: a character beyond one byte becomes 191 at whichever place of a stretch it
// stands, and only it.
TEST_F(EmbeddedRewrite, ACharacterBeyondOneByteIsNarrowedAtEveryPlaceOfAStretch) {
  for (std::size_t at = 0; at < 11; ++at) {
    std::u32string routine = U"SET a = 'xxxxxxxxxxx' || vv;";
    routine[9 + at] = U'\u0151';
    std::int32_t q = statement("", 0, 0);
    text_ = testing::nchar(routine);
    set(q, rsr_test_e::length, 27);
    hang(q, attribute::next, reference(variable("VV", {7}), 25, 2, reference_value));
    std::string out;
    ASSERT_EQ(rewrite(q, &out), 0);
    std::string expected = "SET a = 'xxxxxxxxxxx' || cast(?as INT)";
    expected[9 + at] = static_cast<char>(191);
    EXPECT_EQ(out, expected) << "at " << at;
    const auto* bytes =
        reinterpret_cast<const std::uint8_t*>(address(&pool_, get(q, rsr_test_e::text_block), 0));
    for (std::int32_t k = 0; k < get(q, rsr_test_e::text_length); ++k) {
      EXPECT_EQ(bytes[3 * k] | bytes[3 * k + 1], 0) << "at " << at << ", character " << k;
    }
  }
}

// A statement longer than the room a thread keeps for rewrites is rewritten whole, and the
// next one after it too.
TEST_F(EmbeddedRewrite, AVeryLongStatementIsRewrittenWhole) {
  const std::string routine = "SET a = '" + std::string(70000, 'x') + "' || vv;";
  const auto length = static_cast<std::int32_t>(routine.size()) - 1;
  std::int32_t q = statement(routine, 0, length);
  hang(q, attribute::next, reference(variable("VV", {7}), length - 2, 2, reference_value));
  std::string out;
  ASSERT_EQ(rewrite(q, &out), 0);
  EXPECT_EQ(out, routine.substr(0, routine.size() - 3) + "cast(?as INT)");

  q = statement("SET a = vv;", 0, 10);
  hang(q, attribute::next, reference(variable("VV", {7}), 8, 2, reference_value));
  ASSERT_EQ(rewrite(q, &out), 0);
  EXPECT_EQ(out, "SET a = cast(?as INT)");
}

TEST_F(EmbeddedRewrite, TheIntoClauseIsBlankedOverItsOwnLength) {
  const std::string_view routine = "SELECT c + p INTO v, w FROM t";
  set(ccb_, ccb::into_offset, 13);
  const std::int32_t q = statement(routine, 0, static_cast<std::int32_t>(routine.size()));
  const std::int32_t p = variable("P", {7}, symbol_type::parameter);
  const std::int32_t mode = attribute(5);
  hang(p, symbol::attributes, mode);
  hang(q, attribute::next, reference(p, 11, 1, reference_value));
  hang(q, attribute::next, reference(variable("V", {7}), 18, 1, reference_into));
  hang(q, attribute::next, reference(variable("W", {7}), 21, 1, reference_into));
  std::string out;
  ASSERT_EQ(rewrite(q, &out), 0);
  EXPECT_EQ(out, "SELECT c + cast(?as INT)" + std::string(11, ' ') + "FROM t");
  EXPECT_EQ(get(q, rsr_test_e::into_start), 13);
  EXPECT_EQ(get(q, rsr_test_e::into_blanks), 9);
  EXPECT_EQ(get(mode, 4), 1) << "a parameter read by a statement is marked";

  // Without a variable the statement's own text is kept.
  set(ccb_, ccb::into_offset, 0);
  const std::int32_t plain = statement("DELETE FROM t", 0, 13);
  ASSERT_EQ(rewrite(plain, &out), 0);
  EXPECT_EQ(out, "DELETE FROM t");
  EXPECT_EQ(get(plain, rsr_test_e::text_length), 13);
}

TEST_F(EmbeddedRewrite, CharacterVariablesCarryTheirCollation) {
  std::string out;
  {
    // A collation reference without a place in the routine (position 0) is written from
    // its name.
    const std::string_view routine = "German_3 c";
    const std::int32_t q = statement(routine, 9, 1);
    const std::int32_t c = variable("C", {1, 10});
    const std::int32_t collation = symbol("GERMAN_3", symbol_type::collation);
    set(collation, symbol::identifier, 77);
    hang(c, symbol::attributes, reference(collation, 0, 8, 1));
    hang(q, attribute::next, reference(c, 9, 1, reference_value));
    ASSERT_EQ(rewrite(q, &out), 0);
    EXPECT_EQ(out, "cast(?as CHAR(   10)collate \"GERMAN_3\")");
  }
  {
    // The collation as written in the routine text.
    const std::string_view routine = " German_3 c";
    const std::int32_t q = statement(routine, 10, 1);
    const std::int32_t c = variable("C", {1, 10});
    const std::int32_t collation = symbol("GERMAN_3", symbol_type::collation);
    set(collation, symbol::identifier, 77);
    hang(c, symbol::attributes, reference(collation, 1, 8, 1));
    hang(q, attribute::next, reference(c, 10, 1, reference_value));
    ASSERT_EQ(rewrite(q, &out), 0);
    EXPECT_EQ(out, "cast(?as CHAR(   10)collate German_3)");
    std::int32_t known = 0, length = 0, found = 0, schema = 0;
    spcty3_c(&pool_, c, &known, &length, &found, &schema);
    EXPECT_EQ(known, -1);
    EXPECT_EQ(length, 11 + 8 + 8);
  }
  {
    // From the catalog: schema and name quoted, inner quotes doubled.
    const std::int32_t q = statement("x", 0, 1);
    const std::int32_t c = variable("X", {5, 4});
    const std::int32_t collation = symbol("a\"b", symbol_type::collation);
    set(collation, symbol::identifier, 5);
    hang(collation, symbol::attributes, reference(symbol("S", symbol_type::module_schema), 0, 0, 1));
    hang(c, symbol::attributes, reference(collation, 0, 0, 1));
    hang(q, attribute::next, reference(c, 0, 1, reference_value));
    ASSERT_EQ(rewrite(q, &out), 0);
    EXPECT_EQ(out, "cast(?as VARCHAR(    4)collate \"S\".\"a\"\"b\")");
    std::int32_t known = 0, length = 0, found = 0, schema = 0;
    spcty3_c(&pool_, c, &known, &length, &found, &schema);
    EXPECT_EQ(length, 14 + 8 + (3 + 1 + 2 + 6));
    EXPECT_NE(schema, 0);
  }
}

TEST_F(EmbeddedRewrite, ARowVariableIsRefusedAtItsReference) {
  const std::int32_t q = statement("INSERT INTO t VALUES (r, 1)", 0, 27);
  hang(q, attribute::next, reference(variable("R", {attribute::row_type_code}), 22, 1, reference_value));
  std::string out;
  EXPECT_EQ(rewrite(q, &out), -1);
  EXPECT_EQ(diagnostic_codes(), std::vector<std::int32_t>{status_row_parameter});
  EXPECT_EQ(get(ccb_, ccb::error_position), 22);
  EXPECT_NE(get(q, rsr_test_e::text_block), 0) << "the text is finished all the same";

  std::int32_t status = 0;
  sprsr3_c(&status, &pool_, ccb_, 0, text_.data());
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("ADS mismatch SPRSR3"));
}

}  // namespace
}  // namespace tavik::psm
