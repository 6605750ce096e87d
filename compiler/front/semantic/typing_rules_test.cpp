/*
 * Checks the typing rules with tables of operand types and the result each pair must give. The
 * fixture tests build marker and column nodes in the compile context, call one rule, and read the
 * answer back from the words it left in the nodes; the interval-union and EXTRACT rules work on
 * plain integers and need no context. Reported conditions and the compile mode live in the shared
 * context and carry over from one step of a test to the next. The order of steps inside a test
 * therefore matters wherever conditions are counted or the mode is changed.
 */
#include "compiler/front/semantic/typing_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/context_fixture.h"

namespace tavik::compiler {
namespace {

namespace k = expr::kind_code;
using Type = std::array<std::int32_t, 4>;
using tavik::compiler::testing::reported;

// The four words are type code, length, scale and subcode. Approximate and character types carry
// -1 as their scale here, so a comparison of whole types also checks that convention.
constexpr Type integer_10 = {ctype::integer, 10, 0, subcode::integer};
constexpr Type decimal_10_2 = {ctype::decimal, 10, 2, subcode::decimal};
constexpr Type real_ = {ctype::approximate, 7, -1, subcode::real};
constexpr Type double_ = {ctype::approximate, 16, -1, subcode::double_precision};
constexpr Type char_10 = {ctype::character, 10, -1, 0};

class Typing : public testing::ContextFixture {
 protected:
  std::int32_t type(const Type& t) { return qqctyp(&c, t[0], t[1], t[2], t[3]); }
  // Node 0 becomes four zeros, so an expected result of {} in a case table means that the rule
  // returned no type at all.
  Type words_of_type(std::int32_t node) {
    if (node == 0) return {};
    return {word(node, 0), word(node, 1), word(node, 2), word(node, 3)};
  }
  // Goes through the type node the expression refers to. Tests that need to know whether two
  // expressions share one type node compare the expr::data_type words instead.
  Type type_of(std::int32_t expression) { return words_of_type(word(expression, expr::data_type)); }

  // A parameter marker whose type is not yet known.
  std::int32_t marker() {
    static constexpr std::string_view question = "?";
    const std::int32_t name = qqcstr(&c, reinterpret_cast<const std::uint8_t*>(question.data()), 0, 1);
    const std::int32_t node = qqchox(&c, nullptr, name, 0, 1);
    // The unknown class is set by hand after the node is built. Tests that want a marker with a
    // type overwrite both this word and the data type.
    set_word(c, node, expr::type_class, tclass::unknown);
    return node;
  }
  // A typed column reference.
  std::int32_t column(const Type& t) {
    const std::int32_t node = qqccmx(&c, nullptr, 0);
    set_word(c, node, expr::data_type, type(t));
    // The class is derived from the type code so that the two words agree, as the rules may
    // consult either one.
    set_word(c, node, expr::type_class, type_class_of(t[0]));
    return node;
  }
  // Counts everything reported since the test began. It is not reset between steps, so later
  // checks must include conditions that earlier steps caused.
  std::int32_t conditions() { return static_cast<std::int32_t>(reported().size()); }
};

TEST_F(Typing, ArithmeticResultTypes) {
  struct Case {
    std::int32_t op;
    Type a, b, result;
  };
  // Decimal precision is capped at 45. For the quotient of (10,2) and (5,1) precision is 10+5=15
  // and scale 15-10+2-1=6. A sum keeps the larger integer part and scale plus a carry digit:
  // (44,2) twice gives 42+2+1=45, and INTEGER 10 minus (10,2) gives 10+2+1=13. The product of
  // scales 20 and 30 is cut from 50 to 45. The two {} rows have no result type.
  const Case cases[] = {
      {k::divide, integer_10, {ctype::integer, 5, 0, subcode::smallint}, {ctype::integer, 10, 0, 0}},
      {k::divide, decimal_10_2, {ctype::decimal, 5, 1, 0}, {ctype::decimal, 15, 6, 0}},
      {k::add, {ctype::decimal, 44, 2, 0}, {ctype::decimal, 44, 2, 0}, {ctype::decimal, 45, 2, 0}},
      {k::multiply, {ctype::decimal, 30, 20, 0}, {ctype::decimal, 30, 30, 0}, {ctype::decimal, 45, 45, 0}},
      {k::subtract, integer_10, decimal_10_2, {ctype::decimal, 13, 2, 0}},
      {k::multiply, real_, integer_10, {ctype::approximate, 15, -1, 0}},
      {k::add, double_, integer_10, {ctype::approximate, 16, -1, 0}},
      {k::add, {ctype::interval_day, 8, 0, 0}, {ctype::interval_hour, 4, 0, 0}, {ctype::interval_day_to_hour, 9, 0, 0}},
      {k::multiply, {ctype::interval_day, 8, 0, 0}, integer_10, {}},
      {k::add, {ctype::interval_year, 4, 0, 0}, {ctype::interval_day, 8, 0, 0}, {}},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(words_of_type(qmopnt(&c, t.op, type(t.a), type(t.b))), t.result) << t.op << " " << t.a[0];
  }
  // Pairs without a result type yield 0 silently. This has to be checked before the next division,
  // which does report.
  EXPECT_EQ(conditions(), 0);
  // The scale of this quotient would be negative.
  EXPECT_EQ(qmopnt(&c, k::divide, type({ctype::decimal, 40, 0, 0}), type({ctype::decimal, 40, 30, 0})), 0);
  // By the rule of the table above, precision is min(80, 45)=45 and scale 45-40+0-30=-25. The
  // assertion is fatal because last_condition() needs a condition to read.
  ASSERT_EQ(conditions(), 1);
  EXPECT_EQ(last_condition().code, -12266);
}

TEST_F(Typing, ConcatenationResultTypes) {
  constexpr std::int32_t n = -1;
  struct Case {
    std::int32_t a, b, result;
  };
  // The result varies in length as soon as one side does. Character with national, and integer
  // with character, have no common result, written as 0.
  const Case cases[] = {
      {ctype::character, ctype::character, ctype::character}, {ctype::character, ctype::varchar, ctype::varchar},
      {ctype::nchar, ctype::nchar, ctype::nchar},             {ctype::nvarchar, ctype::nchar, ctype::nvarchar},
      {ctype::binary, ctype::binary, ctype::binary},          {ctype::binary, ctype::varbinary, ctype::varbinary},
      {ctype::character, ctype::nchar, 0},                    {ctype::integer, ctype::character, 0},
  };
  for (const Case& t : cases) {
    // Lengths add up, 3000+4000=7000, for each family in the table; a result code of 0 stands for
    // the all-zero type.
    const Type expected = t.result == 0 ? Type{} : Type{t.result, 7000, n, 0};
    EXPECT_EQ(words_of_type(qmopst(&c, type({t.a, 3000, n, 0}), type({t.b, 4000, n, 0}))), expected) << t.a << t.b;
  }
}

TEST_F(Typing, UnionOfTwoTypes) {
  struct Case {
    Type a, b;
    std::int32_t mode;
    Type result;
    std::int32_t result_class;
  };
  // DECIMAL(10,2) with INTEGER 10 needs 10 integer digits and 2 decimals, hence 12, with no carry
  // digit as addition has. Fixed binaries of equal length stay fixed, while lengths 4 and 6 become
  // VARBINARY of 6. A -9 in an expected subcode means that the rule does not write that word.
  const Case cases[] = {
      // A CASE result takes the longer float's keyword; UNION keeps a subcode only when both agree.
      {real_, double_, union_mode::case_, {ctype::approximate, 16, -1, subcode::double_precision}, tclass::numeric},
      {real_, double_, union_mode::union_, {ctype::approximate, 16, -1, 0}, tclass::numeric},
      {real_, real_, union_mode::case_, {ctype::approximate, 7, -1, subcode::real}, tclass::numeric},
      {integer_10, {ctype::integer, 5, 0, subcode::smallint}, union_mode::union_, {ctype::integer, 10, 0, 0},
       tclass::numeric},
      {decimal_10_2, integer_10, union_mode::union_, {ctype::decimal, 12, 2, 0}, tclass::numeric},
      {char_10, {ctype::varchar, 20, -1, 0}, union_mode::case_, {ctype::varchar, 20, 0, -9}, tclass::character},
      {{ctype::nchar, 5, -1, 0}, {ctype::nchar, 8, -1, 0}, union_mode::case_, {ctype::nchar, 8, 0, -9},
       tclass::national},
      {{ctype::binary, 4, 0, 0}, {ctype::binary, 4, 0, 0}, union_mode::union_, {ctype::binary, 4, 0, 0},
       tclass::binary},
      {{ctype::binary, 4, 0, 0}, {ctype::binary, 6, 0, 0}, union_mode::union_, {ctype::varbinary, 6, 0, 0},
       tclass::binary},
      {{ctype::interval_year, 4, 0, 0}, {ctype::interval_month, 2, 0, 0}, union_mode::case_,
       {ctype::interval_year_to_month, 4, 0, -9}, tclass::year_month},
      {{ctype::timestamp, 20, 6, 0}, {ctype::timestamp, 14, 0, 0}, union_mode::case_,
       {ctype::timestamp, 20, 6, -9}, tclass::timestamp},
  };
  for (const Case& t : cases) {
    // The outputs start at -9, a value no row expects to be computed, so a word the rule leaves
    // alone can be told from one it sets to 0.
    Type result = {-9, -9, -9, -9};
    std::int32_t result_class = -9;
    qmtpun(&c, type(t.a), type(t.b), result.data(), &result_class, t.mode);
    EXPECT_EQ(result, t.result) << t.a[0] << " " << t.b[0] << " mode " << t.mode;
    EXPECT_EQ(result_class, t.result_class) << t.a[0] << " " << t.b[0];
  }
  // With the first type missing, just the class is written, as 0. A caller must look at the class
  // before it uses the four type words, which keep their old content.
  Type untouched = {-9, -9, -9, -9};
  std::int32_t result_class = -9;
  qmtpun(&c, 0, type(char_10), untouched.data(), &result_class, union_mode::union_);
  EXPECT_EQ(result_class, 0);
  EXPECT_EQ(untouched, (Type{-9, -9, -9, -9}));
}

TEST(IntervalUnion, LeadingAndTrailingFields) {
  struct Case {
    std::int32_t a, b, result;
  };
  // The result runs from the coarser leading field to the finer trailing one: HOUR TO SECOND with
  // DAY gives DAY TO SECOND. Year-month and day-time intervals do not mix and give 0, as does a
  // type that is no interval.
  const Case cases[] = {
      {ctype::interval_year, ctype::interval_day, 0},
      {ctype::interval_hour, ctype::interval_day_to_minute, ctype::interval_day_to_minute},
      {ctype::interval_minute, ctype::interval_second, ctype::interval_minute_to_second},
      {ctype::interval_year, ctype::interval_month, ctype::interval_year_to_month},
      {ctype::interval_hour_to_second, ctype::interval_day, ctype::interval_day_to_second},
      {ctype::interval_month, ctype::interval_month, ctype::interval_month},
      {ctype::interval_year, ctype::character, 0},
  };
  // Both orders are tried because the rule must be symmetric.
  for (const Case& t : cases) {
    EXPECT_EQ(qmityp(t.a, t.b), t.result) << t.a << "," << t.b;
    EXPECT_EQ(qmityp(t.b, t.a), t.result) << t.b << "," << t.a;
  }
}

TEST(ExtractField, PrecisionAndScale) {
  constexpr std::int32_t year = 13, month = 14, day = 15, hour = 16, second = 18;
  struct Case {
    std::int32_t source, field, precision, scale;
    std::int32_t found, result_precision, result_scale;
  };
  // A leading field gets what remains of the total: DAY(3) TO SECOND(2) has precision 10, and
  // 10-5-2=3. Inner fields get 2 digits, and seconds add the fraction, so TIME(4) gives 2+4=6 with
  // scale 4. An interval of one field keeps its precision and scale. When the source lacks the
  // field, the result is 0 and both numbers stay as they were.
  const Case cases[] = {
      {ctype::interval_day_to_second, day, 3 + 5 + 2, 2, 1, 3, 0},  // INTERVAL DAY(3) TO SECOND(2)
      {ctype::interval_day_to_second, second, 10, 2, 1, 4, 2},
      {ctype::interval_day_to_second, hour, 10, 2, 1, 2, 0},
      {ctype::time, second, 10, 4, 1, 6, 4},  // TIME(4)
      {ctype::time, year, 6, 0, 0, 6, 0},
      {ctype::date, year, 8, 0, 1, 4, 0},
      {ctype::timestamp, month, 20, 6, 1, 2, 0},
      {ctype::interval_year_to_month, year, 4 + 2, 0, 1, 4, 0},
      {ctype::interval_year_to_month, month, 6, 0, 1, 2, 0},
      {ctype::interval_month, month, 3, 0, 1, 3, 0},
      {ctype::interval_second, second, 7, 2, 1, 7, 2},
      {ctype::interval_hour, day, 4, 0, 0, 4, 0},
      {ctype::character, year, 4, 0, 0, 4, 0},
  };
  for (const Case& t : cases) {
    // Precision and scale are passed by pointer and overwritten, so each case works on copies.
    std::int32_t precision = t.precision;
    std::int32_t scale = t.scale;
    EXPECT_EQ(qmgext(t.source, t.field, &precision, &scale), t.found) << t.source << " " << t.field;
    EXPECT_EQ(precision, t.result_precision) << t.source << " " << t.field;
    EXPECT_EQ(scale, t.result_scale) << t.source << " " << t.field;
  }
}

// The two sides of the unknown-operand rule differ: a marker on the left keeps room for
// the digits left of the point, a marker on the right gets the full precision.
TEST_F(Typing, MarkerTakesTheOtherOperandsType) {
  // With DECIMAL(10,2) opposite, the left marker gets precision 45-2=43 and the right one further
  // down gets 45. Scale and subcode are those of the column in both cases.
  const std::int32_t left = marker();
  qmdunk(&c, k::eq, left, column(decimal_10_2), unknown_mode::error);
  EXPECT_EQ(type_of(left), (Type{ctype::decimal, 43, 2, subcode::decimal}));
  EXPECT_EQ(word(left, expr::type_class), tclass::numeric);

  const std::int32_t right = marker();
  qmdunk(&c, k::eq, column(decimal_10_2), right, unknown_mode::error);
  EXPECT_EQ(type_of(right), (Type{ctype::decimal, 45, 2, subcode::decimal}));

  // The expected pattern lengths fit three times the column's length plus one, limited to 15,000:
  // 10 gives 31, while 6,000 would give 18,001 and is cut.
  const std::int32_t pattern = marker();
  qmdunk(&c, k::like, column({ctype::character, 6000, -1, 0}), pattern, unknown_mode::varchar);
  EXPECT_EQ(type_of(pattern), (Type{ctype::character, 15'000, -1, 0}));
  const std::int32_t short_pattern = marker();
  qmdunk(&c, k::like, column(char_10), short_pattern, unknown_mode::varchar);
  EXPECT_EQ(type_of(short_pattern), (Type{ctype::character, 31, -1, 0}));

  // A value holder stands for its operand and takes the type the operand gets.
  const std::int32_t operand = marker();
  const std::int32_t holder = qqclvx(&c, nullptr, operand);
  // The holder is what the rule receives, so it needs the unknown class itself, not just the
  // operand below it.
  set_word(c, holder, expr::type_class, tclass::unknown);
  qmdunk(&c, k::cast, holder, column(integer_10), unknown_mode::error);
  EXPECT_EQ(type_of(operand), integer_10);
  // Compares node references, not contents: holder and operand must share one type node.
  EXPECT_EQ(word(holder, expr::data_type), word(operand, expr::data_type));
  EXPECT_EQ(word(holder, expr::type_class), tclass::numeric);
  EXPECT_EQ(conditions(), 0);
}

TEST_F(Typing, TwoMarkersFallBackToTheMode) {
  const std::int32_t a = marker();
  const std::int32_t b = marker();
  // In error mode two markers give a single condition, and both lose the unknown class, which
  // becomes 0.
  qmdunk(&c, k::add, a, b, unknown_mode::error);
  ASSERT_EQ(conditions(), 1);
  EXPECT_EQ(last_condition().code, -12262);
  EXPECT_EQ(word(a, expr::type_class), 0);
  EXPECT_EQ(word(b, expr::type_class), 0);

  const Type varchar = {ctype::varchar, 15'000, -1, 0};
  const std::int32_t x = marker();
  const std::int32_t y = marker();
  qmdunk(&c, k::concat, x, y, unknown_mode::varchar);
  EXPECT_EQ(type_of(x), varchar);
  EXPECT_EQ(type_of(y), varchar);

  // Concatenated with a national value, the first marker becomes national; the second
  // operand is always typed as plain character.
  const std::int32_t n = marker();
  qmdunk(&c, k::concat, n, column({ctype::nchar, 4, -1, 0}), unknown_mode::varchar);
  EXPECT_EQ(type_of(n), (Type{ctype::nvarchar, 5'000, -1, 0}));
  const std::int32_t m = marker();
  qmdunk(&c, k::concat, column({ctype::nchar, 4, -1, 0}), m, unknown_mode::varchar);
  EXPECT_EQ(type_of(m), varchar);

  const struct {
    std::int32_t mode;
    Type result;
  } modes[] = {{unknown_mode::decimal, {ctype::decimal, 45, 0, 0}},
               {unknown_mode::integer, {ctype::integer, 10, 0, subcode::integer}},
               {unknown_mode::national, {ctype::nvarchar, 5'000, -1, 0}},
               {unknown_mode::binary, {ctype::binary, 15'000, 0, 0}}};
  // The same marker is passed as both operands, so no other type is available and the mode alone
  // decides.
  for (const auto& t : modes) {
    const std::int32_t alone = marker();
    qmdunk(&c, k::unary_minus, alone, alone, t.mode);
    EXPECT_EQ(type_of(alone), t.result) << t.mode;
  }
  // Still the one condition from the first step: none of the fallback modes reported anything.
  EXPECT_EQ(conditions(), 1);
  EXPECT_EQ(exit_code([&] { qmdunk(&c, k::add, marker(), marker(), 6); }), -19220);
  // Binary mode is accepted for the unary minus above but not for a concatenation of two markers,
  // which ends with the same exit code as mode 6.
  EXPECT_EQ(exit_code([&] { qmdunk(&c, k::concat, marker(), marker(), unknown_mode::binary); }), -19220);
}

TEST_F(Typing, MarkerAssignedToADomainColumnDescribesTheColumn) {
  const std::int32_t target = column(integer_10);
  set_word(c, target, expr::nullable, 0);
  set_word(c, target, expr::non_negative, 1);
  set_word(c, target, expr::column::statistics, qqcmsc(&c, 77, subcode::integer, 0, 0.0, 0.0));
  const std::int32_t value = marker();
  qmdunk(&c, k::assignment, target, value, unknown_mode::error);
  // The marker refers to the column's own type node, unlike the comparison case, where the
  // precision is changed. Nullability, the non-negative flag and the statistics number 77 are
  // copied along with it.
  EXPECT_EQ(word(value, expr::data_type), word(target, expr::data_type));
  EXPECT_EQ(word(value, expr::nullable), 0);
  EXPECT_EQ(word(value, expr::non_negative), 1);
  EXPECT_EQ(word(value, expr::host::analysis_25), 77);
}

TEST_F(Typing, CollationPassesToTheFirstOperand) {
  const std::int32_t a = marker();
  const std::int32_t b = column(char_10);
  // The values 2 and 500 are set on the second operand alone, so finding them on the first shows
  // that they were passed across.
  set_word(c, b, expr::coercibility, 2);
  set_word(c, b, expr::collation, 500);
  qmdunk(&c, k::eq, a, b, unknown_mode::error);
  EXPECT_EQ(word(a, expr::coercibility), 2);
  EXPECT_EQ(word(a, expr::collation), 500);
}

TEST_F(Typing, CompileModeOneTypesMarkersByTheirContext) {
  // The caller typed the marker CHARACTER; beside a DECIMAL(10,2) column it takes the
  // column's own type.
  const auto typed_marker = [&](const Type& t) {
    const std::int32_t m = marker();
    set_word(c, m, expr::data_type, type(t));
    set_word(c, m, expr::type_class, type_class_of(t[0]));
    return m;
  };
  std::int32_t m = typed_marker(char_10);
  qmchos(&c, k::eq, m, column(decimal_10_2));
  EXPECT_EQ(word(m, expr::type_class), tclass::character) << "only in compile mode 1";

  // The mode stays set for the rest of the test, so the check that nothing happens outside it has
  // to come first.
  c.compile_mode = mode_typed_markers;
  qmchos(&c, k::eq, column(decimal_10_2), m);
  // Code, length and scale come from the column, but the subcode is the marker's earlier one: 0
  // from CHARACTER here, and subcode::integer in the national case below, where the marker started
  // as INTEGER.
  EXPECT_EQ(type_of(m), (Type{ctype::decimal, 10, 2, 0}));
  EXPECT_EQ(word(m, expr::type_class), tclass::numeric);

  struct Case {
    std::int32_t op;
    Type other;
    bool typed;
  };
  // Whether the marker is retyped depends on operator and operand class together: a national
  // operand counts for a comparison but not for LIKE, and a DATE does not count for addition.
  const Case cases[] = {
      {k::add, decimal_10_2, true},      {k::add, {ctype::date, 8, 0, 0}, false},
      {k::concat, char_10, true},        {k::like, {ctype::nchar, 3, -1, 0}, false},
      {k::lt, {ctype::nchar, 9000, -1, 0}, true}, {k::and_, char_10, false},
  };
  for (const Case& t : cases) {
    // None of the other operands is a timestamp, so a class that is no longer timestamp proves
    // that the marker was retyped.
    m = typed_marker({ctype::timestamp, 20, 6, 0});
    qmchos(&c, t.op, m, column(t.other));
    EXPECT_EQ(word(m, expr::type_class) != tclass::timestamp, t.typed) << t.op << " " << t.other[0];
  }
  // Lengths are capped for the type of a marker: a national one at 5,000.
  m = typed_marker(integer_10);
  qmchos(&c, k::ge, column({ctype::nchar, 9000, -1, 0}), m);
  EXPECT_EQ(type_of(m), (Type{ctype::nchar, 5'000, -1, subcode::integer}));

  // An assignment types the value from the column, whichever is the marker.
  const std::int32_t target = typed_marker(integer_10);
  const std::int32_t value = column(char_10);
  qmchos(&c, k::assignment, target, value);
  EXPECT_EQ(type_of(value), (Type{ctype::integer, 10, 0, 0}));
}

TEST_F(Typing, ImplicitCastBetweenCharacterAndNational) {
  struct Case {
    Type operand, target;
    std::int32_t target_class;
  };
  // The cast keeps the length and the fixed or varying form and changes just the character family.
  // VARCHAR of exactly 5,000 is still converted.
  const Case cases[] = {
      {char_10, {ctype::nchar, 10, -1, 0}, tclass::national},
      {{ctype::varchar, 5'000, -1, 0}, {ctype::nvarchar, 5'000, -1, 0}, tclass::national},
      {{ctype::nchar, 7, -1, 0}, {ctype::character, 7, -1, 0}, tclass::character},
      {{ctype::nvarchar, 20, -1, 0}, {ctype::varchar, 20, -1, 0}, tclass::character},
  };
  for (const Case& t : cases) {
    const std::int32_t operand = column(t.operand);
    set_word(c, operand, expr::coercibility, 2);
    set_word(c, operand, expr::collation, 9);
    const std::int32_t cast = qmicst(&c, operand);
    // Fatal, because the checks below read the words of a cast node, and the unchanged operand is
    // a column.
    ASSERT_NE(cast, operand) << t.operand[0];
    EXPECT_EQ(word(cast, expr::kind), k::cast);
    EXPECT_EQ(word(cast, expr::cast::operand), operand);
    EXPECT_EQ(words_of_type(word(cast, expr::cast::target_type)), t.target);
    EXPECT_EQ(word(cast, expr::type_class), t.target_class);
    EXPECT_EQ(word(cast, expr::coercibility), 2);
    EXPECT_EQ(word(cast, expr::collation), 9);
  }
  // Returning the same node means that no cast was made. 6,000 characters exceed the national
  // limit of 5,000, and a number has no national counterpart.
  const std::int32_t long_text = column({ctype::character, 6'000, -1, 0});
  EXPECT_EQ(qmicst(&c, long_text), long_text);
  const std::int32_t number = column(integer_10);
  EXPECT_EQ(qmicst(&c, number), number);

  // The CAST is analysed by whatever the walk's analyser table holds.
  const analysis::AnalyserTable saved = analysis::analysers();
  // The replacement leaves a visible mark in the evaluation class, so the check at the end shows
  // that qmicst called the table's entry.
  analysis::analysers().qmacst = [](CompileContext* ctx, std::int32_t node) {
    set_word(*ctx, node, expr::eval_class, eval_class::fixed);
  };
  const std::int32_t cast = qmicst(&c, column(char_10));
  // The table is reached by reference and outlives this test, so it is restored before the check;
  // otherwise later tests would run with the replacement.
  analysis::analysers() = saved;
  EXPECT_EQ(word(cast, expr::eval_class), eval_class::fixed);
}

}  // namespace
}  // namespace tavik::compiler
