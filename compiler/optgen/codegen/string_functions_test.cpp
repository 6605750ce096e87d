// The string and datetime scalar functions, run on the MAE, and where they convert in place.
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
class StringFunctionTest : public ExpressionRunTest {
 public:
  using ExpressionRunTest::literal;
  using ExpressionRunTest::node;

  // The literal's length is the byte count of s, so the blanks in "  ab  " count and nothing is
  // padded here.
  std::int32_t text(std::string_view s) {
    return literal(type::character, static_cast<std::int32_t>(s.size()), 0, s);
  }
  std::int32_t number(std::string_view s) { return literal(type::decimal, 5, 0, s); }
  std::int32_t date(std::string_view s) { return literal(type::date, 8, 0, s); }
  // A function of the given result type over arguments from word 22 on.
  std::int32_t call(std::int32_t kind, std::int32_t code, std::int32_t length,
                    std::vector<std::int32_t> arguments) {
    // The node starts without arguments and the loop fills consecutive words. An argument left out
    // at the end, such as a substring's length, leaves its word as node() made it.
    const std::int32_t n = node(kind, code, length);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      set_word(c, n, expr::argument_1 + static_cast<std::int32_t>(i), arguments[i]);
    }
    return n;
  }
};

// A case holds a function instead of a finished node, because the table is built before a fixture
// and its compile context exist.
struct StringCase {
  const char* name;
  std::function<std::int32_t(StringFunctionTest&)> build;
  std::string expected;
};

class StringFunctionValues : public StringFunctionTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(StringFunctionValues, ComputeTheirValue) {
  const StringCase& k = GetParam();
  // Values are compared as text, so the integer functions expect digits, such as "32" for a bit
  // length.
  EXPECT_EQ(value_of(k.build(*this)), k.expected);
}

using T = StringFunctionTest;
constexpr std::int32_t vc = type::varchar;
constexpr std::int32_t in = type::integer;
INSTANTIATE_TEST_SUITE_P(
    Cases, StringFunctionValues,
    ::testing::Values(
        StringCase{"Upper", [](T& t) { return t.call(ek::upper, type::character, 3, {t.text("aBc")}); },
                   "ABC"},
        StringCase{"Lower", [](T& t) { return t.call(ek::lower, vc, 3, {t.text("aBc")}); }, "abc"},
        StringCase{"SubstringForALength",
                   [](T& t) {
                     // Positions count from 1: starting at 2 and taking 3 characters gives b, c
                     // and d. The node's length 6 is the declared maximum, not the length of this
                     // value.
                     return t.call(ek::substring, vc, 6, {t.text("abcdef"), t.number("2"), t.number("3")});
                   },
                   "bcd"},
        StringCase{"SubstringToTheEnd",
                   [](T& t) {
                     return t.call(ek::substring, vc, 6, {t.text("abcdef"), t.number("2")});
                   },
                   "bcdef"},
        StringCase{"TrimBlanksByDefault",
                   [](T& t) {
                     // The specification is a plain code and not an argument node, so the words
                     // are set by name through node(). The character word stays unset, which
                     // selects the blank.
                     return t.node(ek::trim, vc, 6, 0,
                                   {{expr::trim::specification, ek::trim_both},
                                    {expr::trim::source, t.text("  ab  ")}});
                   },
                   "ab"},
        StringCase{"TrimLeadingCharacter",
                   [](T& t) {
                     // The two x in front go and the one behind "ab" stays, which tells leading
                     // from both.
                     return t.node(ek::trim, vc, 5, 0,
                                   {{expr::trim::specification, ek::trim_leading},
                                    {expr::trim::character, t.text("x")},
                                    {expr::trim::source, t.text("xxabx")}});
                   },
                   "abx"},
        StringCase{"Repeat",
                   [](T& t) {
                     // 3 times 2 characters fill the declared length of 6 exactly.
                     return t.call(ek::repeat, vc, 6, {t.text("ab"), t.number("3")});
                   },
                   "ababab"},
        StringCase{"Replace",
                   [](T& t) {
                     // Both occurrences are replaced, each adding one character: 6 + 2 = 8, within
                     // the declared 10.
                     return t.call(ek::replace, vc, 10, {t.text("abcabc"), t.text("b"), t.text("xy")});
                   },
                   "axycaxyc"},
        StringCase{"Position",
                   [](T& t) {
                     // The string looked for comes first, the string searched second.
                     return t.call(ek::position_of, in, 5, {t.text("cd"), t.text("abcdef")});
                   },
                   "3"},
        StringCase{"CharLength", [](T& t) { return t.call(ek::char_length, in, 5, {t.text("abcd")}); }, "4"},
        StringCase{"BitLength", [](T& t) { return t.call(ek::bit_length, in, 5, {t.text("abcd")}); }, "32"},
        StringCase{"AsciiCode", [](T& t) { return t.call(ek::ascii_code, in, 5, {t.text("A")}); }, "65"},
        StringCase{"AsciiChar",
                   [](T& t) { return t.call(ek::ascii_char, type::character, 1, {t.number("66")}); }, "B"},
        StringCase{"ExtractYear",
                   [](T& t) {
                     return t.node(
                         ek::extract, in, 5, 0,
                         {{expr::extract::field, 13}, {expr::extract::source, t.date("2024-03-05")}});
                   },
                   "2024"},
        StringCase{"DayOfYear", [](T& t) { return t.call(ek::dayofyear, in, 5, {t.date("2024-03-05")}); },
                   "65"}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

TEST_F(StringFunctionTest, ConversionsWorkInPlaceOnlyOnTheirOperandsOwnTemporary) {
  // All nodes are built before open(), since the tree's area takes no nodes once a code block is
  // open.
  const std::int32_t word = text("ab");
  const std::int32_t upper_constant = call(ek::upper, type::character, 2, {word});
  const std::int32_t joined = node(ek::concat, type::character, 4, 0,
                                   {{expr::binary::left, text("ab")}, {expr::binary::right, text("cd")}});
  const std::int32_t upper_joined = call(ek::upper, type::character, 4, {joined});
  open();
  const codegen::TargetRecord copied = generate(upper_constant, 3);
  // The operand is a constant in storage, so the result needs a place of its own; converting in
  // place would change the constant for any later use.
  EXPECT_NE(copied[0], get_word(c, word, nw::value));
  const codegen::TargetRecord in_place = generate(upper_joined, 3);
  // The concatenation's result is a temporary that belongs to this operand, so UPPER may write
  // over it and both share one offset.
  EXPECT_EQ(in_place[0], get_word(c, joined, nw::value));
  const auto bytes = run(close());
  ASSERT_TRUE(bytes);
  // The characters start one byte behind the value's offset, hence the + 1.
  const auto at = [&](std::int32_t offset, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes->data() + offset + 1), n);
  };
  // The run must leave the constant as it was; comparing offsets alone would not show that.
  EXPECT_EQ(at(get_word(c, word, nw::value), 2), "ab");
  EXPECT_EQ(at(copied[0], 2), "AB");
  EXPECT_EQ(at(in_place[0], 4), "ABCD");
}

TEST_F(StringFunctionTest, SubstringWithoutALengthPassesNone) {
  const std::int32_t s = call(ek::substring, vc, 6, {text("abcdef"), number("2")});
  open();
  // The address of the next instruction is taken before generating, so the substring's instruction
  // can be found behind whatever open() emitted.
  const std::int32_t start = qbgnia(&c);
  generate(s, 3);
  const Words p = program();
  ASSERT_EQ(p[static_cast<std::size_t>(start)], opcode::sus);
  // Two words of the instruction describe the length operand, and -1 in both says there is none.
  // The assertion on the opcode comes first because these positions have a meaning only within
  // that instruction.
  EXPECT_EQ((Words{p[static_cast<std::size_t>(start) + 9], p[static_cast<std::size_t>(start) + 10]}),
            (Words{-1, -1}));
}

}  // namespace
}  // namespace tavik::compiler::testing
