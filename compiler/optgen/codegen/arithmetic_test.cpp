// Arithmetic, concatenation, unary minus and the numeric functions, run on the MAE, and the
// instruction shapes that matter where no value shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/optgen/codegen/expression_run_test_support.h"

namespace tavik::compiler::testing {
namespace {

namespace ek = expr::kind_code;
namespace nw = codegen::node_word;
using Words = std::vector<std::int32_t>;

// The builders are public: the table of cases makes its nodes through them.
class ArithmeticTest : public ExpressionRunTest {
 public:
  using ExpressionRunTest::literal;
  using ExpressionRunTest::node;
  // Operands are nodes that already exist, passed as what an earlier node() or literal() returned,
  // so a nested expression is built from the inside out. The code, length and scale describe the
  // result and not the operands, which keep their own.
  std::int32_t binary(std::int32_t kind, std::int32_t code, std::int32_t length, std::int32_t scale,
                      std::int32_t left, std::int32_t right) {
    return node(kind, code, length, scale, {{expr::binary::left, left}, {expr::binary::right, right}});
  }
  // A function with one argument leaves second at 0, and that 0 is still stored as argument_2.
  // Abs, Sign, Floor, Ceiling and SquareRoot are built this way.
  std::int32_t function(std::int32_t kind, std::int32_t code, std::int32_t length, std::int32_t scale,
                        std::int32_t first, std::int32_t second = 0) {
    return node(kind, code, length, scale, {{expr::argument_1, first}, {expr::argument_2, second}});
  }
  // The scale has to be given along with the text, as it is not taken from it: "1.5" is passed
  // with 1 and "2.567" with 3, while whole numbers use the default 0.
  std::int32_t number(std::string_view text, std::int32_t scale = 0) {
    return literal(type::decimal, 10, scale, text);
  }
};

// One row of the value table: how to build the expression, how to show its result and the text
// that must come out.
struct ValueCase {
  // Becomes the test's name suffix through the name function at the end of the table, so
  // GoogleTest needs it unique and made of letters, digits or underscores.
  const char* name;
  // Called inside the running test with its own fixture. The table is set up before any fixture
  // exists, so a row can hold only the recipe for its nodes and not the nodes themselves.
  std::function<std::int32_t(ArithmeticTest&)> build;
  std::int32_t scale;  // decimals shown
  // Compared as text, so trailing zeros count: "2.570" and "2.57" are different results.
  std::string expected;
};

// Takes the parameter through WithParamInterface, because the fixture already comes from
// ExpressionRunTest and TestWithParam would bring in a second test base.
class ArithmeticValues : public ArithmeticTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ArithmeticValues, ComputeTheirValue) {
  const ValueCase& k = GetParam();
  // The nodes are built first, as an argument of value_of, which then gets the root node and the
  // number of decimals to show.
  EXPECT_EQ(value_of(k.build(*this), k.scale), k.expected);
}

using T = ArithmeticTest;
INSTANTIATE_TEST_SUITE_P(
    Cases, ArithmeticValues,
    ::testing::Values(
        ValueCase{"Add",
                  [](T& t) { return t.binary(ek::add, type::integer, 10, 0, t.number("7"), t.number("5")); },
                  0, "12"},
        ValueCase{
            "Subtract",
            [](T& t) { return t.binary(ek::subtract, type::integer, 10, 0, t.number("7"), t.number("-5")); },
            0, "12"},
        ValueCase{
            "Multiply",
            [](T& t) { return t.binary(ek::multiply, type::integer, 10, 0, t.number("6"), t.number("7")); },
            0, "42"},
        // An exact division is cut to the result's scale.
        ValueCase{
            "DivideToTheResultScale",
            [](T& t) { return t.binary(ek::divide, type::decimal, 10, 4, t.number("1"), t.number("3")); }, 4,
            "0.3333"},
        ValueCase{"ApproximateMultiply",
                  [](T& t) {
                    // Decimal operands with an approximate result. The node's own scale is 0, yet
                    // the value is shown with one decimal, since 1.5 * 3 = 4.5 would otherwise
                    // lose its fraction in the text.
                    return t.binary(ek::multiply, type::approximate, 15, 0, t.number("1.5", 1),
                                    t.number("3"));
                  },
                  1, "4.5"},
        ValueCase{"NestedOperands",
                  [](T& t) {
                    // Both operands of the product are computed: (2 + 3) * (9 - 5) = 5 * 4 = 20.
                    // An intermediate result overwritten by the other one would change the
                    // product.
                    const std::int32_t sum =
                        t.binary(ek::add, type::integer, 10, 0, t.number("2"), t.number("3"));
                    return t.binary(
                        ek::multiply, type::integer, 10, 0, sum,
                        t.binary(ek::subtract, type::integer, 10, 0, t.number("9"), t.number("5")));
                  },
                  0, "20"},
        ValueCase{"MinusOfAConstant",
                  [](T& t) {
                    return t.node(ek::unary_minus, type::integer, 10, 0, {{expr::operand, t.number("5")}});
                  },
                  0, "-5"},
        ValueCase{"MinusOfAComputedValue",
                  [](T& t) {
                    // The operand is the result of an addition, 2 + 3 = 5, and not a literal as in
                    // the case before, so the minus is tried on a value that exists only at run
                    // time.
                    const std::int32_t sum =
                        t.binary(ek::add, type::integer, 10, 0, t.number("2"), t.number("3"));
                    return t.node(ek::unary_minus, type::integer, 10, 0, {{expr::operand, sum}});
                  },
                  0, "-5"},
        ValueCase{"PlusIsItsOperand",
                  [](T& t) {
                    return t.node(ek::unary_plus, type::integer, 10, 0, {{expr::operand, t.number("8")}});
                  },
                  0, "8"},
        ValueCase{"Abs", [](T& t) { return t.function(ek::abs, type::integer, 10, 0, t.number("-3")); }, 0,
                  "3"},
        ValueCase{"Sign", [](T& t) { return t.function(ek::sign, type::integer, 10, 0, t.number("-3")); }, 0,
                  "-1"},
        ValueCase{
            "Mod",
            [](T& t) { return t.function(ek::mod, type::integer, 10, 0, t.number("7"), t.number("3")); }, 0,
            "1"},
        ValueCase{"Floor",
                  [](T& t) { return t.function(ek::floor, type::integer, 10, 0, t.number("-2.5", 1)); }, 0,
                  "-3"},
        ValueCase{"Ceiling",
                  [](T& t) { return t.function(ek::ceiling, type::integer, 10, 0, t.number("2.5", 1)); }, 0,
                  "3"},
        ValueCase{"Round",
                  [](T& t) {
                    // The second argument is the number of decimals kept: 2.567 rounds up to 2.57,
                    // and the three decimals shown make it 2.570.
                    return t.function(ek::round, type::decimal, 10, 3, t.number("2.567", 3), t.number("2"));
                  },
                  3, "2.570"},
        ValueCase{"Truncate",
                  [](T& t) {
                    // Same input as Round, so the two differ only in the cut digit: 2.567 loses
                    // its 7 and gives 2.560, where rounding gives 2.570.
                    return t.function(ek::truncate, type::decimal, 10, 3, t.number("2.567", 3),
                                      t.number("2"));
                  },
                  3, "2.560"},
        ValueCase{"Power",
                  [](T& t) {
                    return t.function(ek::dpower, type::approximate, 15, 0, t.number("2"), t.number("10"));
                  },
                  0, "1024"},
        ValueCase{"SquareRoot",
                  [](T& t) { return t.function(ek::dsqrt, type::approximate, 15, 0, t.number("16")); }, 0,
                  "4"},
        ValueCase{"ConcatenateFixed",
                  [](T& t) {
                    // The operand lengths 2 + 3 fill the result length 5 exactly, so no padding
                    // shows in the expected text.
                    return t.binary(ek::concat, type::character, 5, 0, t.literal(type::character, 2, 0, "ab"),
                                    t.literal(type::character, 3, 0, "cde"));
                  },
                  0, "abcde"},
        // Varying constants have no length slot: constant ones are made for them.
        ValueCase{"ConcatenateVarying",
                  [](T& t) {
                    // The result may hold 10 characters but only 2 + 3 = 5 are used, and the
                    // expected text has nothing after them.
                    return t.binary(ek::concat, type::varchar, 10, 0, t.literal(type::varchar, 2, 0, "ab"),
                                    t.literal(type::varchar, 3, 0, "cde"));
                  },
                  0, "abcde"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// The minus must put its result in a place of its own. Were the operand negated where it lies, a
// later use of the same 5 in the statement would read -5.
TEST_F(ArithmeticTest, MinusNeverNegatesTheStorageOfItsOperand) {
  const std::int32_t five = number("5");
  const std::int32_t minus = node(ek::unary_minus, type::integer, 10, 0, {{expr::operand, five}});
  open();
  const codegen::TargetRecord result = generate(minus, 3);
  // Word 0 of the returned record is the result's storage position, compared here with the
  // position the operand's node carries in nw::value.
  EXPECT_NE(result[0], get_word(c, five, nw::value));
  const auto bytes = run(close());
  ASSERT_TRUE(bytes);
  // Both values are read from the bytes of the same run, so the operand is seen as it is after the
  // minus has executed.
  EXPECT_EQ(number_at(*bytes, get_word(c, five, nw::value), 10), "5");
  EXPECT_EQ(number_at(*bytes, result[0], 10), "-5");
}

// Looks only at the emitted words and never runs the program. The instruction index from qbgnia
// serves directly as an index into program().
TEST_F(ArithmeticTest, DateDifferencesAndRandomNumbersEmitOnlyTheirInstructions) {
  const std::int32_t day_time = 27;
  const std::int32_t date_type = 10;
  const std::int32_t today = node(ek::holder, date_type, 10, 0, {{expr::type_class, 10}});
  const std::int32_t then = node(ek::holder, date_type, 10, 0, {{expr::type_class, 10}});
  const std::int32_t days = binary(ek::subtract, 23, 9, 0, today, then);
  // The type class is set on the finished node, since binary() has no parameter for it.
  set_word(c, days, expr::type_class, day_time);
  const std::int32_t random = function(ek::irand, type::integer, 10, 0, 0);
  open();
  // No instruction loads the two dates: their nodes are pointed by hand at 8 bytes of storage
  // each, with length 10, so the words emitted afterwards belong to the subtraction alone.
  for (const std::int32_t holder : {today, then}) {
    set_word(c, holder, nw::value, qbsbal(&c, 8));
    set_word(c, holder, nw::length, 10);
  }
  // The words from here on are what the next generate() call adds; anything emitted earlier is
  // left out of the comparison.
  std::int32_t start = qbgnia(&c);
  generate(days, 3);
  const Words shape = program();
  ASSERT_GT(shape.size(), static_cast<std::size_t>(start));
  // DTD stands at the start, DTT nine words later, and the program ends at 15: nine words up to
  // the second opcode and six from there to the end, with nothing further emitted.
  EXPECT_EQ(shape[static_cast<std::size_t>(start)], exec::opcode_of("DTD"));
  EXPECT_EQ(shape[static_cast<std::size_t>(start) + 9], exec::opcode_of("DTT"));
  EXPECT_EQ(shape.size(), static_cast<std::size_t>(start) + 15);
  // Taken again, so that the second check does not see the date instructions.
  start = qbgnia(&c);
  generate(random, 3);
  const Words rand = program();
  // Exactly three words: the opcode, the result's storage position as the node records it, and the
  // length 10 given to the node.
  EXPECT_EQ(Words(rand.begin() + start, rand.end()),
            (Words{exec::opcode_of("RAN"), get_word(c, random, nw::value), 10}));
}

}  // namespace
}  // namespace tavik::compiler::testing
