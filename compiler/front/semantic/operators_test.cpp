// Operators and predicates through the compile driver: result types of the binary and
// one-operand operators and functions, the errors of their operands, LIKE patterns and the
// rewrite of OVERLAPS.
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/semantic/typing_test_support.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using ct::Type4;

class OperatorsTest : public ct::TypingTest {};

TEST_F(OperatorsTest, ResultTypes) {
  struct Case {
    std::string expression;
    Type4 type;
    std::int32_t type_class;
  };
  const Case cases[] = {
      // Datetime arithmetic: the datetime stands on the left and keeps its type.
      {"INTERVAL '3' DAY + DATE '2003-11-01'", {10, 8, 0, 0}, tclass::date},
      {"TS + INTERVAL '1' HOUR", {12, 14, 0, 0}, tclass::timestamp},
      {"TM - INTERVAL '10' MINUTE", {11, 6, 0, 0}, tclass::time},
      // An interval times a number gains a digit; divided it keeps its precision.
      {"3 * INTERVAL '2' MONTH", {14, 3, 0, 0}, tclass::year_month},
      {"INTERVAL '2' MONTH / 2", {14, 2, 0, 0}, tclass::year_month},
      {"INTERVAL '2' DAY + INTERVAL '3' HOUR", {20, 8, 0, 0}, tclass::day_time},
      {"SUM(I) + 1", {1, 21, 0, 0}, tclass::numeric},
      {"D10 / D5", {3, 15, 5, 0}, tclass::numeric},
      {"-D10", {3, 10, 2, -1}, tclass::numeric},  // the column's own type
      {"C5 || V", {8, 25, -1, 0}, tclass::character},
      {"C5 || C5", {4, 10, -1, 0}, tclass::character},
      {"B || X'01'", {29, 11, -1, 0}, tclass::binary},
      {"ASCII_CHAR(I)", {4, 1, -1, 0}, tclass::character},
      {"SOUNDEX(C5)", {8, 6, -1, 0}, tclass::character},
      {"UPPER(N)", {34, 10, -1, -1}, tclass::national},
      {"CHAR_LENGTH(CL)", {1, 10, 0, 201}, tclass::numeric},
      {"DAYOFYEAR(TS)", {1, 3, 0, 0}, tclass::numeric},
      {"UNICODE_CODE(N)", {1, 10, 0, 201}, tclass::numeric},
      {"SUBSTRING(B FROM 2)", {30, 10, -1, 0}, tclass::binary},
      {"SUBSTRING(N FROM 1 FOR 2)", {35, 10, -1, 0}, tclass::national},
      {"TRIM(LEADING 'x' FROM V)", {8, 20, -1, 0}, tclass::character},
      {"CURRENT_DATE", {10, 8, 0, 0}, tclass::date},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    const ct::Value v = item("SELECT " + k.expression + " FROM T");
    EXPECT_EQ(v.type, k.type);
    EXPECT_EQ(v.type_class, k.type_class);
  }
}

TEST_F(OperatorsTest, OperandErrors) {
  struct Case {
    std::string sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"SELECT DATE '2003-11-01' + INTERVAL '1' HOUR FROM T", {-12216}},
      {"SELECT TM + INTERVAL '2' DAY FROM T", {-12216}},
      {"SELECT DT + 1 FROM T", {-12215}},
      {"SELECT 2 / INTERVAL '2' MONTH FROM T", {-12215}},
      {"SELECT INTERVAL '2' MONTH + INTERVAL '2' DAY FROM T", {-12216}},
      {"SELECT SUM(DISTINCT I) + 1 FROM T", {-12217}},
      {"SELECT D40 / 1.000000000000 FROM T", {-12266}},
      {"SELECT -C5 FROM T", {-12215}},
      {"SELECT B || C5 FROM T", {-12215}},
      {"SELECT C5 || 1 FROM T", {-12215}},
      {"SELECT ASCII_CHAR(D10) FROM T", {-12214}},
      {"SELECT UNICODE_CODE(CL) FROM T", {-12214}},
      {"SELECT DAYOFWEEK(I) FROM T", {-12214}},
      {"SELECT SUBSTRING(C5 FROM 1.5) FROM T", {-12214}},
      {"SELECT TRIM(X'00' FROM C5) FROM T", {-12214}},
      {"SELECT I FROM T WHERE ? + ? = 1", {-12262}},
      {"SELECT I FROM T WHERE C6000 = N'abc'", {-12216}},
      {"SELECT I FROM T WHERE CL = CL", {-12216}},
      // A binary string compares with binary strings only, not with a character literal.
      {"SELECT I FROM T WHERE B = 'abc'", {-12216}},
      {"SELECT I FROM T WHERE K2 = K3", {-12637}},
      {"SELECT I FROM T WHERE I LIKE 'ab'", {-12215}},
      {"SELECT I FROM T WHERE (I, DT) OVERLAPS (DT, DT)", {-12215}},
      {"SELECT I FROM T WHERE (DT, TM) OVERLAPS (DT, DT)", {-12216}},
      {"SELECT I FROM T WHERE (DT, DT) OVERLAPS (TS, TS)", {-12216}},
      {"SELECT I FROM T WHERE (DT, INTERVAL '1' HOUR) OVERLAPS (DT, DT)", {-12216}},
      // Two valid starts are compared even when an end failed.
      {"SELECT I FROM T WHERE (DT, TM) OVERLAPS (TS, TS)", {-12216, -12216}},
      // Outside an INSERT an incompatible value is not comparable with its column.
      {"UPDATE T SET BL = V", {-12216}},
      {"UPDATE T SET C5 = N", {}},
      {"UPDATE T SET CL = X'01'", {-12216}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(codes(k.sql), k.codes);
  }
  // The expected type is named in the item.
  run("SELECT 2 / INTERVAL '2' MONTH FROM T");
  ASSERT_EQ(ct::reported().size(), 1u);
  EXPECT_EQ(ct::reported()[0].text, "N\tNUMERIC");
}

TEST_F(OperatorsTest, CharacterAndNationalMeetThroughACast) {
  EXPECT_EQ(codes("SELECT I FROM T WHERE C5 = N'abc'"), std::vector<std::int32_t>{});
  // A national column beside a character subquery needs no cast.
  EXPECT_EQ(codes("SELECT I FROM T WHERE N = (SELECT C5 FROM T)"), std::vector<std::int32_t>{});
  EXPECT_EQ(item("SELECT N || C5 FROM T").type, (Type4{34, 15, -1, 0}));
}

TEST_F(OperatorsTest, UnicodeCodeOfACharacterIsAsciiCode) {
  EXPECT_EQ(item("SELECT UNICODE_CODE(C5) FROM T").kind, expr::kind_code::ascii_code);
}

TEST_F(OperatorsTest, MarkersTakeTheTypeOfTheOtherOperand) {
  // On the right a marker takes every digit; on the left the digits left of the point.
  items("SELECT I FROM T WHERE D10 = ?");
  ASSERT_EQ(ct::analysed().hosts.size(), 1u);
  EXPECT_EQ(ct::analysed().hosts[0].type, (Type4{3, 45, 2, -1}));
  items("SELECT I FROM T WHERE ? = D10");
  ASSERT_EQ(ct::analysed().hosts.size(), 1u);
  EXPECT_EQ(ct::analysed().hosts[0].type, (Type4{3, 43, 2, -1}));
  // A pattern is typed by itself, beside a character value as the longest text.
  items("SELECT I FROM T WHERE C5 LIKE ?");
  ASSERT_EQ(ct::analysed().hosts.size(), 1u);
  EXPECT_EQ(ct::analysed().hosts[0].type, (Type4{8, 15000, -1, 0}));
  items("SELECT I FROM T WHERE ? || ? = V");
  ASSERT_EQ(ct::analysed().hosts.size(), 2u);
  EXPECT_EQ(ct::analysed().hosts[1].type, (Type4{8, 15000, -1, 0}));
}

TEST_F(OperatorsTest, ALiteralPatternIsMatchedAsVarying) {
  items("SELECT I FROM T WHERE C5 LIKE 'ab'");
  EXPECT_EQ(ct::analysed().where.type_class, tclass::truth);
  EXPECT_EQ(ct::analysed().where.eval_class, eval_class::row);
  EXPECT_EQ(ct::analysed().pattern.type, (Type4{8, 2, -1, 0}));
  EXPECT_NE(ct::analysed().root[stmt::root::prepared], 0);  // filed for the code generator
  items("SELECT I FROM T WHERE V LIKE C5");
  EXPECT_EQ(ct::analysed().pattern.type[0], ctype::character);
}

TEST_F(OperatorsTest, TrimWithoutACharacterReservesItsBlank) {
  items("SELECT TRIM(C5) FROM T");
  EXPECT_EQ(ct::analysed().root[stmt::root::constant_area], 4);
}

TEST_F(OperatorsTest, OverlapsBecomesComparisons) {
  items("SELECT I FROM T WHERE (DT, DT) OVERLAPS (DT, INTERVAL '1' DAY)");
  EXPECT_EQ(ct::analysed().where.kind, expr::kind_code::or_);
  items("SELECT I FROM T WHERE NOT ((DT, DT) OVERLAPS (DT, DT))");
  EXPECT_EQ(ct::analysed().where.kind, expr::kind_code::and_);
}

// What an optimizer hook reads of the first assignment of an UPDATE.
struct Assignment {
  std::int32_t null_test_kind = -1;  // kind of word 26's node; 0 without one
  std::int32_t key_id = -1;
};

Assignment& assignment() {
  static Assignment a;
  return a;
}

void read_assignment(CompileContext& c) {
  const std::int32_t statement = get_word(c, c.root, stmt::root::statement);
  const std::int32_t cell = get_word(c, statement, stmt::update::assignments);
  const std::int32_t node = get_word(c, cell, ws::cell_element);
  const std::int32_t test = get_word(c, node, expr::assign::key_null_test);
  assignment() = {test != 0 ? get_word(c, test, expr::kind) : 0, get_word(c, node, expr::key_id)};
}

TEST_F(OperatorsTest, ANotNullKeyColumnGetsANullTestOfItsValue) {
  // I lies in the key part of T's records (offset 0, key length 4); G does not.
  for (fake::Column& column : fake_.catalog().tables[0].columns) {
    if (column.name == "I" || column.name == "G") column.null_option = 0;
  }
  stubs::stub_state().optimizer = read_assignment;
  struct Case {
    const char* sql;
    Assignment expected;
  };
  const Case cases[] = {
      {"UPDATE T SET I = 1", {expr::kind_code::is_null, 1100}},
      {"UPDATE T SET G = 1", {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    assignment() = {};
    EXPECT_EQ(codes(k.sql), std::vector<std::int32_t>{});
    EXPECT_EQ(assignment().null_test_kind, k.expected.null_test_kind);
    EXPECT_EQ(assignment().key_id, k.expected.key_id);
  }
}

}  // namespace
