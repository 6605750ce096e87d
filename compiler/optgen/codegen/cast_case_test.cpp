// CAST, CASE and assignment: conversions run on the MAE, the shape of the check conditions a
// CAST carries, CASE branches, and values stored into a row.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/optgen/codegen/expression_run_test_support.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/walk.h"

namespace tavik::compiler::testing {
namespace {

namespace ek = expr::kind_code;
namespace nw = codegen::node_word;
using Words = std::vector<std::int32_t>;

// The builders are public: the table of cases makes its nodes through them.
class CastCaseTest : public ExpressionRunTest {
 public:
  using ExpressionRunTest::list;
  using ExpressionRunTest::literal;
  using ExpressionRunTest::node;

  // The type's length is the length of the text, trailing blanks included: "abcde     " gives a
  // character operand of length 10.
  std::int32_t text(std::string_view s) {
    return literal(type::character, static_cast<std::int32_t>(s.size()), 0, s);
  }
  // The precision is 10 whatever the digits; the scale has to be passed to match the text, as in
  // number("12.345", 3).
  std::int32_t number(std::string_view s, std::int32_t scale = 0) {
    return literal(type::decimal, 10, scale, s);
  }
  // Calls can be nested to chain conversions, as TextToDateAndBack does. No check conditions are
  // attached here, so the test of domain checks builds its CAST through node() instead.
  std::int32_t cast(std::int32_t operand, std::int32_t code, std::int32_t length, std::int32_t scale = 0) {
    return node(ek::cast, code, length, scale, {{expr::cast::operand, operand}});
  }
  // A condition of 0 makes the ELSE branch: CaseOfElseOnly has no other branch and still yields
  // its 7.
  std::int32_t when(std::int32_t condition, std::int32_t result, std::int32_t code, std::int32_t length) {
    return node(ek::when, code, length, 0,
                {{expr::when::condition, condition}, {expr::when::result, result}});
  }

  // The number a constant slot of two digits holds.
  std::string constant_number(std::int32_t at) {
    // The copy starts at storage offset 0, so `at` is the same index in the image as in the
    // storage. It ends 8 bytes past `at`, which has to cover the two-digit number read there.
    const std::vector<std::uint8_t> image(qbstad(&c, 0), qbstad(&c, 0) + at + 8);
    return number_at(image, at, 2);
  }

  // The opcodes of the program from instruction index `from` on.
  Words opcodes_from(std::int32_t from) {
    // `from` must be the start of an instruction. Each step advances by the length the instruction
    // set gives for the opcode found; starting inside an instruction would take an operand for an
    // opcode and put every later step out of place.
    const Words p = program();
    Words ops;
    for (std::size_t i = static_cast<std::size_t>(from); i < p.size();) {
      ops.push_back(p[i]);
      i += static_cast<std::size_t>(exec::instruction_info(p[i]).length);
    }
    return ops;
  }
};

// One row of the table. `build` is a function and not a finished node because nodes need the
// compile context of a running test. `scale` is the scale the result is read with and has to agree
// with the outer CAST: 12.3 is read with scale 1.
struct CastCase {
  const char* name;
  std::function<std::int32_t(CastCaseTest&)> build;
  std::int32_t scale;
  std::string expected;
};

class CastValues : public CastCaseTest, public ::testing::WithParamInterface<CastCase> {};

// Results are compared as text, so blank padding counts: "abc" becomes "abc  " as fixed text of
// length 5 and stays "abc" as varying text.
TEST_P(CastValues, ConvertTheirOperand) {
  const CastCase& k = GetParam();
  EXPECT_EQ(value_of(k.build(*this), k.scale), k.expected);
}

using K = CastCaseTest;
// The last argument turns each row's name into the test's name, so names have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CastValues,
    ::testing::Values(
        CastCase{"TextToNumber", [](K& t) { return t.cast(t.text("123"), type::integer, 10); }, 0, "123"},
        CastCase{"NumberToNumberCutsTheScale",
                 [](K& t) { return t.cast(t.number("12.345", 3), type::decimal, 5, 1); }, 1, "12.3"},
        CastCase{"NumberToText", [](K& t) { return t.cast(t.number("42"), type::varchar, 10); }, 0, "42"},
        CastCase{"TextToLongerFixedText", [](K& t) { return t.cast(t.text("abc"), type::character, 5); }, 0,
                 "abc  "},
        CastCase{"TextToVaryingText", [](K& t) { return t.cast(t.text("abc"), type::varchar, 5); }, 0, "abc"},
        CastCase{
            "TextToDateAndBack",
            [](K& t) { return t.cast(t.cast(t.text("2024-03-05"), type::date, 8), type::character, 10); }, 0,
            "2024-03-05"},
        CastCase{"CaseTakesTheFirstBranch",
                 [](K& t) {
                   // 1 = 1 holds, so the ELSE branch behind it must not supply the result.
                   const std::int32_t always =
                       t.node(ek::eq, type::integer, 1, 0,
                              {{expr::binary::left, t.number("1")}, {expr::binary::right, t.number("1")}});
                   // List order is branch order; the second entry has condition 0 and is the ELSE.
                   const std::int32_t whens = t.list({t.when(always, t.text("yes"), type::varchar, 5),
                                                      t.when(0, t.text("no"), type::varchar, 5)});
                   return t.node(ek::case_, type::varchar, 5, 0, {{expr::case_::whens, whens}});
                 },
                 0, "yes"},
        CastCase{"CaseOfElseOnly",
                 [](K& t) {
                   return t.node(
                       ek::case_, type::integer, 10, 0,
                       {{expr::case_::whens, t.list({t.when(0, t.number("7"), type::integer, 10)})}});
                 },
                 0, "7"}),
    [](const ::testing::TestParamInfo<CastCase>& info) { return std::string(info.param.name); });

TEST_F(CastCaseTest, CastOfNullClearsTheResultAndConvertsNothing) {
  const std::int32_t null = cast(node(ek::null_value, type::character, 1), type::varchar, 10);
  open();
  // Taken between open() and generate(), so that the opcodes examined are those of the CAST alone.
  const std::int32_t start = qbgnia(&c);
  generate(null, 3);
  // The value and its length slot are cleared (the assembler may join the two ranges).
  for (const std::int32_t op : opcodes_from(start)) EXPECT_EQ(op, opcode::snv);
  const std::int32_t at = get_word(c, null, nw::value);
  const auto bytes = run(close());
  ASSERT_TRUE(bytes);
  // The first byte of a value is its indicator; 0xFF there means NULL.
  EXPECT_EQ((*bytes)[static_cast<std::size_t>(at)], 0xFF);
}

// Divides 2 by 3, a quotient without a finite decimal form, and casts it to text. The test looks
// at the order of the last instructions, at the operands of the rounding and at a run that ends
// with code 0.
TEST_F(CastCaseTest, ApproximateNumbersAreRoundedADigitShortBeforeBecomingText) {
  const std::int32_t third = node(ek::divide, type::approximate, 20, 0,
                                  {{expr::binary::left, number("2")}, {expr::binary::right, number("3")}});
  // node() takes a code, a length and a scale but no subcode, so the subcode is written into the
  // data type node before the CAST is built over it.
  set_word(c, get_word(c, third, expr::data_type), data_type::subcode, 203);
  const std::int32_t text_of = cast(third, type::varchar, 30);
  open();
  const std::int32_t start = qbgnia(&c);
  generate(text_of, 3);
  const Words ops = opcodes_from(start);
  ASSERT_GE(ops.size(), 3U);
  // TRU has to come before CNC: once CNC has made the text, there is no number left to round.
  EXPECT_EQ(Words(ops.end() - 2, ops.end()), (Words{opcode::tru, opcode::cnc}));
  const Words p = program();
  // TRU's last two words name a constant 15 and its length in digits.
  std::size_t at = static_cast<std::size_t>(start);
  while (p[at] != opcode::tru) at += static_cast<std::size_t>(exec::instruction_info(p[at]).length);
  // The length is checked first because constant_number() reads exactly two digits at the address
  // in the word before.
  EXPECT_EQ(p[at + 6], 2);
  EXPECT_EQ(constant_number(p[at + 5]), "15");
  EXPECT_EQ(execute(close()).code, std::optional<std::int32_t>(0));
}

// The two checks carry a key id and no operands: what matters here is the sequence of instructions
// around them, not what they compare.
TEST_F(CastCaseTest, DomainChecksFollowTheConversionAndLeaveThroughOneLabel) {
  const std::int32_t first = node(ek::ge, type::integer, 1, 0, {{expr::key_id, 11}});
  const std::int32_t second = node(ek::le, type::integer, 1, 0, {{expr::key_id, 12}});
  const std::int32_t checked =
      node(ek::cast, type::integer, 10, 0,
           {{expr::cast::operand, number("5")}, {expr::cast::checks, list({first, second})}});
  open();
  const std::int32_t start = qbgnia(&c);
  // The walk is driven by hand below instead of through generate(), so the evaluation mode has to
  // be set here. Line by line the loop pops one entry and lets qbeexp push the following ones
  // until the stack is empty.
  w().q(1) = 3;
  codegen::push_expression(c, 0, checked);
  TraversalEntry e{};
  while (traversal_pop(c, e)) {
    if (e.action == codegen::action::check_item) {
      // A check item is an entry of its own kind, not an expression to visit, so the loop emits
      // its SDI from the two numbers the entry carries.
      qbemt3(&c, opcode::sdi, e.sub_action, e.node);
    } else {
      qbeexp(&c, e.node, e.sub_action);
    }
  }
  const Words ops = opcodes_from(start);
  // The conversion, then each check: its check item, its condition's test and a JMP.
  ASSERT_GE(ops.size(), 7U);
  // Comparing the last six opcodes leaves the conversion's own instructions open and proves that
  // both checks come after it.
  EXPECT_EQ(Words(ops.end() - 6, ops.end()),
            (Words{opcode::sdi, opcode::cnf, opcode::jmp, opcode::sdi, opcode::cnf, opcode::jmp}));
  EXPECT_EQ(w().gen.domain_check_flag, 1);
  EXPECT_EQ(w().q(1), 3);  // the mode comes back
  // The exits are added after the opcodes were collected, so they do not disturb the comparison of
  // the last six; the run needs them to end.
  codegen::program_exits(c, 0, 0);
  EXPECT_EQ(execute(close()).code, std::optional<std::int32_t>(-10102));
}

// Values stored into the row of a table by an assignment in its two passes.
class AssignmentTest : public CastCaseTest {
 protected:
  void SetUp() override {
    CastCaseTest::SetUp();
    // Made in SetUp because the tree's area takes no nodes once a test has opened its code block.
    // The record length of 40 has to cover the columns the tests place at offsets 0, 10 and 20.
    table_ = blank_node(table_ref::size_words);
    set_word(c, table_, table_ref::reclen, 40);
    set_word(c, table_, table_ref::table_id, 7);
    set_word(c, table_, codegen::sco_word::chosen_index, -1);
  }
  std::int32_t column(std::int32_t code, std::int32_t length, std::int32_t scale, std::int32_t offset) {
    // The offset is that of the column's indicator byte; its value starts one byte later.
    return node(ek::column, code, length, scale,
                {{expr::column::table_reference, table_}, {expr::column::record_offset, offset}});
  }
  std::int32_t assign(std::int32_t target, std::int32_t value, std::int32_t code, std::int32_t length,
                      std::int32_t scale = 0) {
    return node(ek::assignment, code, length, scale,
                {{expr::assign::target, target}, {expr::assign::value, value}});
  }
  // Opens the block with the table's TDA; the byte offset of its row.
  std::int32_t open_row() {
    open();
    std::int32_t tda = 0;
    qbcrtd(&c, table_, codegen::tda_permanent, &tda, nullptr);
    // qbcrtd returns the TDA as a word index, hence the factor 4; the row starts behind the
    // header. A TDA at word 10 has its row at byte 40 plus the header size.
    return 4 * tda + codegen::tda_header_bytes;
  }
  // Shared by column(), which refers to it, and open_row(), which creates its TDA; both must see
  // the same node.
  std::int32_t table_ = 0;
};

TEST_F(AssignmentTest, ValuesAreStoredAtTheColumnsLengthAndScale) {
  // Ten characters go into a column of five, so the five trailing blanks must be cut.
  const std::int32_t name = assign(column(type::character, 5, 0, 0), text("abcde     "), type::character, 5);
  const std::int32_t amount =
      assign(column(type::decimal, 5, 1, 10), number("12.345", 3), type::decimal, 5, 1);
  const std::int32_t nothing =
      assign(column(type::integer, 10, 0, 20), node(ek::null_value, type::character, 1), type::integer, 10);
  // Every node has to exist by now, since open_row() opens the code block.
  const std::int32_t row = open_row();
  for (const std::int32_t a : {name, amount}) generate(a, 8);
  const std::int32_t start = qbgnia(&c);
  generate(nothing, 8);
  // Storing NULL takes a single SNV: there is no value to compute or move.
  EXPECT_EQ(opcodes_from(start), (Words{opcode::snv}));
  generate(name, 3);  // outside its two passes an assignment emits nothing
  const auto bytes = run(close());
  ASSERT_TRUE(bytes);
  // One byte is skipped for the indicator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data() + row + 1), 5), "abcde");
  EXPECT_EQ(number_at(*bytes, row + 10, 5, 1), "12.3");
  EXPECT_EQ(number_at(*bytes, row + 20, 10), "NULL");
}

TEST_F(AssignmentTest, APresetValueIsMovedAtTheTargetsLengthInTheSecondPass) {
  const std::int32_t target = column(type::character, 5, 0, 0);
  const std::int32_t value = text("abcde     ");
  const std::int32_t a = assign(target, value, type::character, 5);
  const std::int32_t row = open_row();
  // The walk placed the value: the first pass computes it there, the second moves it.
  const std::int32_t slot = qbsbal(&c, 11);
  set_word(c, a, nw::value, slot);
  set_word(c, a, nw::length, 10);
  generate(a, 8);
  const std::int32_t start = qbgnia(&c);
  generate(a, 9);
  const Words p = program();
  // MVB's operands are destination, source and byte count, so the count is the third word after
  // the opcode.
  EXPECT_EQ(p[static_cast<std::size_t>(start)], opcode::mvb);
  EXPECT_EQ(p[static_cast<std::size_t>(start) + 3], 6);  // indicator and five characters
  const auto bytes = run(close());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data() + row + 1), 5), "abcde");
}

}  // namespace
}  // namespace tavik::compiler::testing
