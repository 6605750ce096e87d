// The leaves and the set functions: where columns, literals, parameters and user values are
// found, the literal limits, and set functions run over rows on the MAE.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/optgen/codegen/expression_run_test_support.h"
#include "compiler/optgen/codegen/families.h"
#include "compiler/optgen/codegen/node_words.h"

namespace tavik::compiler::testing {
namespace {

namespace nw = codegen::node_word;
namespace ek = expr::kind_code;
namespace sf = expr::set_function;
using Words = std::vector<std::int32_t>;

// The tests build analysed-tree nodes, open a statement, generate code for them and check the
// target record that comes back, the storage image or the emitted words. A record's first four
// entries are the place of the value, the place of its current length or -1, the length, and a
// mark that is -1 for a descending key part. Where a result has to be computed, the block is
// closed and run, and the value is read from the data bytes. Set functions go through aggregate,
// which unrolls one accumulation per row, so that a run covers initialisation, rows and end in one
// straight program.
class LeavesTest : public ExpressionRunTest {};

// Constants go into the storage image at compile time, so they are checked there without a run.
// Only the number is read again after a run, to show that its stored form prints at scale 2.
TEST_F(LeavesTest, LiteralsArePlacedAsConstantsOnce) {
  const std::int32_t number = literal(3, 5, 2, "12.5");
  const std::int32_t text = literal(type::character, 3, 0, "abc");
  const std::int32_t null = node(ek::null_value, type::character, 1);
  const std::int32_t other_null = node(ek::null_value, type::integer, 5);
  open();
  const codegen::TargetRecord n = generate(number, 1);
  EXPECT_EQ(n[3], 1);
  EXPECT_EQ(generate(number, 3)[0], n[0]);  // the second visit reuses the constant
  const codegen::TargetRecord t = generate(text, 1);
  EXPECT_EQ((Words{t[1], t[2], t[3]}), (Words{-1, 3, 1}));
  // Byte 0 of a stored value is its indicator, 0 for a value that is present, and the text starts
  // at byte 1. The explicit count of 4 is needed because a string built from the bare literal
  // would end at that leading zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(qbstad(&c, t[0])), 4), std::string("\0abc", 4));
  // The NULL constant takes no constant storage, which holds only the statement's literals.
  const std::int32_t constants_used = codegen::work_area(c).storage.constant_next;
  const codegen::TargetRecord z = generate(null, 1);
  EXPECT_EQ(codegen::work_area(c).storage.constant_next, constants_used);
  // The length 2 and the mark 5 come from the NULL constant, not from the node, which was declared
  // with length 1.
  EXPECT_EQ((Words{z[2], z[3]}), (Words{2, 5}));
  EXPECT_EQ(generate(other_null, 3)[0], z[0]);  // one NULL constant for all
  EXPECT_EQ(qbstad(&c, z[0])[0], 0xFF);
  EXPECT_EQ(qbgnia(&c), 1);  // nothing emitted after BEG
  const Words b = close();
  const auto bytes = run(b);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(number_at(*bytes, n[0], 5, 2), "12.50");
}

TEST_F(LeavesTest, LiteralsThatCannotBeStoredAsGivenStopTheCompile) {
  // A literal longer than any SQL text can give is refused, never cut or padded.
  const std::string long_text(15'001, 'x');
  const std::int32_t too_long = literal(type::varchar, 15'001, 0, long_text);
  const std::int32_t longest = literal(type::varchar, 15'000, 0, std::string(15'000, 'y'));
  const std::int32_t not_a_number = literal(type::integer, 5, 0, "12a");
  const std::int32_t not_a_date = literal(10, 10, 0, "2024-13-45");
  open(32'000);
  const codegen::TargetRecord kept = generate(longest, 1);
  // With the indicator at byte 0, the 15'000 characters fill bytes 1 to 15'000, so this index is
  // the last one and proves that nothing was cut.
  EXPECT_EQ(qbstad(&c, kept[0])[15'000], 'y');
  EXPECT_EQ(exit_code([&] { generate(too_long, 1); }), codegen::err::constant_conversion);
  EXPECT_EQ(exit_code([&] { generate(not_a_number, 1); }), codegen::err::constant_conversion);
  // Month 13 and day 45 do not exist. The failure has its own code, apart from the one that a bad
  // number or an overlong text gives.
  EXPECT_EQ(exit_code([&] { generate(not_a_date, 1); }), codegen::err::datetime_conversion);
}

TEST_F(LeavesTest, ColumnsNameTheirPlaceInTheRowOrInTheIndexKey) {
  const std::int32_t table = blank_node(table_ref::size_words);
  set_word(c, table, table_ref::reclen, 40);
  set_word(c, table, table_ref::keylen, 8);
  set_word(c, table, table_ref::table_id, 7);
  set_word(c, table, codegen::sco_word::chosen_index, 9);
  set_word(c, table, 162, 3);  // the column is the first key part, descending
  set_word(c, table, 152, 1);
  set_word(c, table, 172, 0);
  namespace col = expr::column;
  const std::int32_t name = node(
      ek::column, type::varchar, 10, 0,
      {{col::table_reference, table}, {col::record_offset, 4}, {col::length_offset, 20}, {col::ordinal, 3}});
  open();
  std::int32_t tda = 0;
  std::int32_t index_tda = 0;
  qbcrtd(&c, table, codegen::tda_permanent, &tda, &index_tda);
  // Here tda counts words from 0, so 4 * tda is the first byte of its header, and the row buffer
  // starts right behind the header.
  const std::int32_t row = 4 * tda + codegen::tda_header_bytes;
  const codegen::TargetRecord plain = generate(name, 3);
  // The record offset 4 and the length offset 20 set on the node are both counted from the start
  // of the row buffer.
  EXPECT_EQ(plain, (codegen::TargetRecord{row + 4, row + 20, 10, 1, 0}));
  // Read through the chosen index: the key's place, flagged as a descending key part.
  codegen::read_through_index(w()) = 1;
  const codegen::TargetRecord keyed = generate(name, 3);
  // As the first key part the column lies at the very start of the index buffer, although its
  // offset in the row is 4.
  EXPECT_EQ((Words{keyed[0], keyed[3]}), (Words{4 * index_tda + codegen::tda_header_bytes, -1}));
  // Generating the column clears the switch, so it holds for one column only and has to be set
  // again before the next.
  EXPECT_EQ(codegen::read_through_index(w()), 0);
}

TEST_F(LeavesTest, UserAndCurrentUserShareOneSlot) {
  const std::int32_t user = node(ek::session_value, type::varchar, 128, 0, {{expr::session::which, 0}});
  const std::int32_t current = node(ek::session_value, type::varchar, 128, 0, {{expr::session::which, 1}});
  const std::int32_t session = node(ek::session_value, type::varchar, 128, 0, {{expr::session::which, 2}});
  open();
  const std::int32_t at = generate(user, 3)[0];
  EXPECT_EQ(generate(current, 3)[0], at);
  // Kind 2 must not share the slot: it is a different value, and filling one would overwrite the
  // other.
  EXPECT_NE(generate(session, 3)[0], at);
}

// A set function over rows: the accumulator initialised, one accumulation per row with the
// row's value moved into the argument's slot first, and the end.
class SetFunctionTest : public ExpressionRunTest {
 protected:
  // The program holds the words of the row loop alone, without those of the initialisation and the
  // end.
  struct Result {
    std::string value;
    Words program;
  };

  // Rows are numbers' texts or type::character values; "" is NULL.
  Result aggregate(std::int32_t kind, bool distinct, std::int32_t argument_type, std::int32_t argument_length,
                   std::int32_t result_precision, const std::vector<std::string>& rows) {
    // Type 0 stands for a function without an argument. Node 0 then goes into the argument word,
    // no slot is reserved and the row texts are not looked at.
    const std::int32_t argument = argument_type == 0 ? 0 : node(ek::holder, argument_type, argument_length);
    const std::int32_t function =
        node(kind, type::integer, result_precision, 0,
             {{sf::argument, argument},
              {sf::quantifier, distinct ? sf::quantifier_distinct : sf::quantifier_all},
              {30, -1}});
    open();
    const std::int32_t width = argument_type == 0 ? 0 : qqxwdt(argument_type, argument_length, 0);
    if (argument != 0) {
      // The argument is a bare holder, so the test gives it a slot itself, and each row overwrites
      // that slot before it is accumulated.
      set_word(c, argument, nw::value, qbsbal(&c, width));
      set_word(c, argument, nw::length, argument_length);
    }
    // Visit 1 initialises the accumulator, visit 5 takes one row and visit 6 produces the result,
    // and they must be generated in this order.
    generate(function, 1);
    const std::int32_t start = qbgnia(&c);
    for (const std::string& r : rows) {
      if (argument != 0) {
        const std::int32_t slot = get_word(c, argument, nw::value);
        if (r.empty()) {
          qbemt3(&c, opcode::snv, slot, width);
        } else {
          const std::int32_t from =
              argument_type == type::character ? text_constant(r) : number_constant(r, argument_length);
          // MVB copies width bytes as they are, so a row's constant must have exactly the slot's
          // layout. Character rows therefore need as many characters as argument_length says.
          qbemt4(&c, opcode::mvb, slot, from, width);
        }
      }
      generate(function, 5);
    }
    const std::int32_t end = qbgnia(&c);
    generate(function, 6);
    Result out;
    for (std::int32_t i = start; i < end; ++i) {
      // Positions count from 0 at the start of the program, where BEG takes position 0, so they
      // are added to program_start unchanged.
      out.program.push_back(codegen::block_word(c, w().block.program_start + i));
    }
    const std::int32_t d = get_word(c, function, nw::value);
    const std::int32_t p = get_word(c, function, nw::length);
    const auto bytes = run(close());
    // A run that stops gives "failed", which keeps it apart from a result that is NULL.
    out.value = bytes ? number_at(*bytes, d, p) : "failed";
    return out;
  }
};

// The name becomes part of the test's name, so GoogleTest needs it unique and made of letters,
// digits and underscores.
struct SetFunctionCase {
  const char* name;
  std::int32_t kind;
  bool distinct;
  std::int32_t type;
  std::vector<std::string> rows;
  std::string expected;
};

class SetFunctionRows : public SetFunctionTest, public ::testing::WithParamInterface<SetFunctionCase> {};

TEST_P(SetFunctionRows, AccumulateTheRowsTheyAreGiven) {
  const SetFunctionCase& k = GetParam();
  // Character rows are two characters long, as "ab" is; numbers and results have precision 10.
  EXPECT_EQ(aggregate(k.kind, k.distinct, k.type, k.type == type::character ? 2 : 10, 10, k.rows).value,
            k.expected);
}

// The values are chosen so that a counted NULL would show: AVG over 1, 2, 3 and a NULL is 6 / 3 =
// 2, where dividing by four rows would not give 2. In the DISTINCT cases equal rows stand next to
// each other; SUM DISTINCT adds 1 + 2 + 5 = 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetFunctionRows,
    ::testing::Values(
        SetFunctionCase{"SumLeavesNullOut", ek::sum, false, type::integer, {"4", "", "-1", "10"}, "13"},
        SetFunctionCase{"AvgTakesTheResultType", ek::avg, false, type::integer, {"1", "2", "", "3"}, "2"},
        SetFunctionCase{"Max", ek::max, false, type::integer, {"4", "", "-1", "10"}, "10"},
        SetFunctionCase{"Min", ek::min, false, type::integer, {"4", "-1", "", "10"}, "-1"},
        SetFunctionCase{
            "CountCountsValuesNotNulls", ek::count, false, type::integer, {"4", "", "", "10"}, "2"},
        SetFunctionCase{"SumOfNullsIsNull", ek::sum, false, type::integer, {"", ""}, "NULL"},
        SetFunctionCase{
            "CountDistinctIntegers", ek::count, true, type::integer, {"1", "1", "2", "2", "2", "7"}, "3"},
        SetFunctionCase{"SumDistinct", ek::sum, true, type::integer, {"1", "1", "2", "5", "5"}, "8"},
        SetFunctionCase{"CountDistinctCharacters",
                        ek::count,
                        true,
                        type::character,
                        {"ab", "ab", "cd", "ef", "ef"},
                        "3"}),
    [](const ::testing::TestParamInfo<SetFunctionCase>& info) { return std::string(info.param.name); });

TEST_F(SetFunctionTest, CountOfRowsStartsAtZeroAndCountsEachRow) {
  const Result r = aggregate(ek::count, false, 0, 0, 10, {"", "", ""});
  EXPECT_EQ(r.value, "3");
  const std::int32_t siv = opcode::siv;
  // Each row costs one SIV of three words: opcode, accumulator slot and precision 10. The slot is
  // taken from the program itself, because its place depends on what was reserved before; what
  // counts is that all three name the same one.
  EXPECT_EQ(r.program, (Words{siv, r.program[1], 10, siv, r.program[1], 10, siv, r.program[1], 10}));
}

TEST_F(SetFunctionTest, SetFunctionsOutsideTheirModesStopTheCompile) {
  const std::int32_t function =
      node(ek::sum, type::integer, 10, 0, {{sf::argument, node(ek::holder, type::integer, 10)}, {30, -1}});
  open();
  generate(function, 0);
  // Visit 0 passes, while the final visit is no mode of a set function and ends the compile with
  // its own code.
  EXPECT_EQ(exit_code([&] { qbeexp(&c, function, codegen::final_visit); }), codegen::err::set_function_mode);
}

}  // namespace
}  // namespace tavik::compiler::testing
