/*
 * Feeds node trees to the code generator and checks the instructions it emits, their operands and
 * the control-block words it leaves behind. A test declares variables, builds an assignment or
 * function call over them, generates the operand nodes before the node that consumes them, and
 * reads back the code from a position remembered beforehand. That order matters because operands
 * are recorded in the control block and the operand stack, where the assignment picks them up. The
 * cases of one test append to the same program, and several tests finally have the accumulated
 * program checked by the loader.
 */
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/codegen_test_support.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spexe3.h"
#include "psm/spgce3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "types/decimal/decimal_display.h"

namespace tavik::psm {
namespace {

namespace gca_t = psm_type;

// Keeps no state of its own: the pool, control block and program come from the base class, and
// these helpers only build nodes and drive gen() over them.
class AssignmentCode : public testing::CodeGenTest {
 protected:
  // Generates the tree in post-order, as the code generation pass does; the first failing
  // status.
  std::int32_t gen_tree(std::int32_t root) {
    // Index 0 means no node, so a missing child generates nothing and counts as success; this also
    // ends the recursion.
    if (root == 0) return 0;
    // The target, as first child, is generated before the source. node::next is not followed, so a
    // successor linked there is visible to the generator but not generated by this walk.
    for (const std::int32_t child : {get(root, node::first), get(root, node::second)}) {
      if (const std::int32_t status = gen_tree(child); status != 0) return status;
    }
    return gen(root);
  }
  // A node with one attribute.
  std::int32_t with(std::int32_t kind, std::int32_t attribute_kind, std::int32_t value) {
    const std::int32_t n = op(kind);
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, n, attribute_kind, value);
    // EXPECT and not ASSERT, because a fatal assertion returns void and cannot stand in a function
    // that yields a value.
    EXPECT_EQ(status, 0);
    return n;
  }
  // `target := f(arguments)`: the argument nodes, then the assignment of the call.
  std::int32_t call(std::string_view target, std::int32_t function, std::vector<std::string_view> arguments) {
    // Arguments are generated in call order, ahead of the assignment, so that the operand stack
    // holds all of them when the call consumes them.
    for (const std::string_view a : arguments) {
      // The argument node gets no child. It shares the attributes of a node made only to look up
      // the variable or literal.
      const std::int32_t argument = op(node_kind::argument);
      set(argument, node::attributes, get(v(a), node::attributes));
      if (const std::int32_t status = gen(argument); status != 0) return status;
    }
    // The invocation carries the argument count, 3 for SUBSTRING over s, i and j. With the
    // function below it as first child, gen_tree visits target, function, invocation and
    // assignment in that order.
    const std::int32_t invocation = with(34, attribute_kind::item_count, static_cast<std::int32_t>(arguments.size()));
    set(invocation, node::first, function);
    return gen_tree(assign(target, invocation));
  }
  // Compares a prefix only: operands after `count` are ignored, and `count` must not exceed the
  // number the instruction holds.
  std::vector<std::int32_t> operands_of(const Instruction& i, std::size_t count) {
    return {i.operands.begin(), i.operands.begin() + static_cast<std::ptrdiff_t>(count)};
  }
  // The assignment of `i` to a target whose operand nodes were generated already.
  std::int32_t assignment_of(std::string_view target) { return op(node_kind::assignment, v(target), v("i")); }
  // Finds the symbol again by name, so a test can compare an operand with a variable's storage
  // without keeping the symbol's index.
  std::int32_t at(std::string_view name) { return get(variable(name), storage_word::offset); }
  void expect_loadable() {
    const exec::ProgramCheck check = load_check();
    EXPECT_EQ(check.code, 0) << "at " << check.position;
  }
};

TEST_F(AssignmentCode, ASetStoresWithTheConversionOfItsTypes) {
  struct Case {
    std::string_view name;
    std::int32_t target_code, target_length, target_scale;
    std::int32_t source_code, source_length, source_scale;
    std::string_view expected;
  };
  // SMALLINT and INTEGER expect the same checked sequence in both directions, although the second
  // case only widens the value.
  const Case cases[] = {
      {"CHAR(10) := VARCHAR(20)", gca_t::character, 10, 0, gca_t::varchar, 20, 0, "MTV"},
      {"SMALLINT := INTEGER", gca_t::smallint, 5, 0, gca_t::integer, 10, 0, "CNT CNF SEE MVN"},
      {"INTEGER := SMALLINT", gca_t::integer, 10, 0, gca_t::smallint, 5, 0, "CNT CNF SEE MVN"},
      {"DECIMAL(5,2) := DECIMAL(9,2)", gca_t::decimal, 5, 2, gca_t::decimal, 9, 2, "MVN TRN MVN"},
      {"TIMESTAMP := DATE", gca_t::timestamp, 20, 0, gca_t::date, 8, 0, "TDD"},
  };
  // Numbers the variables, t1 and s1 for the first case, so that each case works on symbols with
  // types of its own.
  int k = 0;
  for (const Case& c : cases) {
    const std::string t = "t" + std::to_string(++k);
    const std::string s = "s" + std::to_string(k);
    typed(t, c.target_code, c.target_length, c.target_scale);
    typed(s, c.source_code, c.source_length, c.source_scale);
    // Taken before generation, so that code(first) and mnemonics(first) show only what this case
    // appended.
    const std::int32_t first = get(ccb_, emit::next_position);
    ASSERT_EQ(gen_tree(assign(t, v(s))), 0) << c.name;
    EXPECT_EQ(mnemonics(first), c.expected) << c.name;
    const auto last = code(first).back();
    if (c.expected == "MTV") {
      // The operand is a position in the data, not the length itself: the two-character number
      // read there gives 10, from CHAR(10).
      EXPECT_EQ(decimal_at(last.operands[2], 2), 10) << "a constant of the target's length";
    }
    if (c.expected == "TDD") {
      EXPECT_EQ(last.operands[0], 1) << "date to timestamp";
    }
    if (c.expected.starts_with("CNT")) {
      const auto check = code(first);
      EXPECT_EQ(check[0].operands[1], at(s)) << c.name << ": the source is range checked";
    }
    // The next case uses the same control block without resetting it, so the assignment has to
    // leave both words at zero.
    EXPECT_EQ(get(ccb_, ccb::operand_count), 0) << c.name;
    EXPECT_EQ(get(ccb_, ccb::checked_kind), 0) << c.name;
  }
  expect_loadable();
}

TEST_F(AssignmentCode, NullAndRowsAndMismatches) {
  typed("vc", gca_t::varchar, 8);
  typed("n", gca_t::integer, 10);
  ASSERT_EQ(gen_tree(assign("vc", op(2))), 0);
  auto i = code();
  ASSERT_EQ(mnemonics(), "SNV SNV");
  // A VARCHAR(8) takes 9 bytes, 8 plus one, and its length field starts at offset 9. Setting it to
  // NULL therefore needs two SNVs, one for each area.
  EXPECT_EQ(operands_of(i[0], 2), (std::vector<std::int32_t>{at("vc") + 9, dgvbl1_c(8)})) << "the length prefix first";
  EXPECT_EQ(operands_of(i[1], 2), (std::vector<std::int32_t>{at("vc"), 9}));

  std::int32_t first = get(ccb_, emit::next_position);
  ASSERT_EQ(gen_tree(assign("n", op(2))), 0);
  EXPECT_EQ(mnemonics(first), "SNV");
  EXPECT_EQ(operands_of(code(first)[0], 2), (std::vector<std::int32_t>{at("n"), get(variable("n"), storage_word::size)}));

  // Called once for each variable, so r and q match by the types of their fields and not by
  // sharing one row type.
  const auto pair = [this] { return row({type(gca_t::integer, 10), type(gca_t::varchar, 4)}); };
  row_variable("r", pair());
  row_variable("q", pair());
  first = get(ccb_, emit::next_position);
  ASSERT_EQ(gen_tree(assign("r", v("q"))), 0);
  EXPECT_EQ(mnemonics(first), "MVB") << "matching rows are copied whole";
  expect_loadable();

  typed("d", gca_t::date, 8);
  typed("tm", gca_t::time, 6);
  // The refused assignments come after the load check, so nothing they leave behind can influence
  // it.
  EXPECT_EQ(gen_tree(assign("d", v("tm"))), status_internal);
  EXPECT_TRUE(logged("SPSAD2: DATE datatype mismatch"));

  // Only NULL reaches an assignment with nothing recorded but the target.
  EXPECT_EQ(gen_tree(assign("n", op(38))), status_internal);
  EXPECT_TRUE(logged("SPGCE3: No operation code at assign"));
}

// The target is also the left operand, t := t op s, so one instruction can update it in place.
TEST_F(AssignmentCode, ArithmeticIsTwoAddressCode) {
  struct Case {
    std::string_view name;
    std::int32_t kind;
    std::int32_t target_code, target_length;
    std::int32_t source_code, source_length;
    std::string_view expected;
    // Compared with operand 0 of the last instruction; -1 leaves that operand unchecked.
    std::int32_t first_operand;
  };
  const Case cases[] = {
      {"INTEGER + INTEGER", 124, gca_t::integer, 10, gca_t::integer, 10, "ADD", 2},
      {"DOUBLE * INTEGER", 128, gca_t::double_precision, 15, gca_t::integer, 10, "MUL", 1},
      {"INTEGER / INTEGER is cut", 129, gca_t::integer, 10, gca_t::integer, 10, "DIV TRN", -1},
      {"TIMESTAMP + INTERVAL DAY TO SECOND", 124, gca_t::timestamp, 20, gca_t::interval_day_to_second, 10, "DTA", 8},
      {"DATE + INTERVAL YEAR TO MONTH", 124, gca_t::date, 8, gca_t::interval_year_to_month, 10, "DTA", 1},
      {"interval + interval of one class", 124, gca_t::interval_day, 10, gca_t::interval_hour, 10, "ADD", 2},
      {"DATE - INTERVAL DAY", 126, gca_t::date, 8, gca_t::interval_day, 10, "DTA", 4},
      {"DATE - DATE", 126, gca_t::date, 8, gca_t::date, 8, "DTD", 2},
      {"negation", 127, gca_t::integer, 10, gca_t::integer, 10, "SRS", -1},
      {"NVARCHAR || VARCHAR", 19, gca_t::nvarchar, 10, gca_t::varchar, 4, "CCU APX", -1},
      {"unary plus", 125, gca_t::integer, 10, gca_t::integer, 10, "", -1},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string t = "_" + std::to_string(++k);
    const std::string s = "b" + std::to_string(k);
    const std::int32_t target = typed_as(t, type(c.target_code, c.target_length));
    set(target, symbol::type, temporary_symbol_type);
    typed(s, c.source_code, c.source_length);
    const std::int32_t first = get(ccb_, emit::next_position);
    ASSERT_EQ(gen_tree(assign(t, op(c.kind, v(t), v(s)))), 0) << c.name;
    EXPECT_EQ(mnemonics(first), c.expected) << c.name;
    EXPECT_EQ(get(ccb_, ccb::pending_opcode), 0) << c.name << ": the registers are cleared";
    EXPECT_EQ(get(ccb_, ccb::operand_count), 0) << c.name;
    // Unary plus emits nothing, and back() below needs at least one instruction.
    if (c.expected.empty()) continue;
    const auto i = code(first);
    if (c.first_operand >= 0) {
      EXPECT_EQ(i.back().operands[0], c.first_operand) << c.name;
    }
    if (c.expected == "DTD") {
      // The subtraction rewrites the target's own type: declared as a DATE of length 8, it ends as
      // a day-time result of length 12.
      EXPECT_EQ(get(get(target, symbol::attributes), attribute::type_code), gca_t::day_time_result);
      EXPECT_EQ(get(get(target, symbol::attributes), attribute::type_length), 12);
    }
    if (c.expected == "CCU APX") {
      EXPECT_EQ(i[1].operands[6], 3) << "national concatenation";
      // CCU's operand 0 is where the converted text lies. APX has to read from there, not from the
      // VARCHAR b10 itself.
      EXPECT_EQ(i[1].operands[3], i[0].operands[0]) << "of the cast source";
    }
  }
  expect_loadable();
}

TEST_F(AssignmentCode, BuiltInFunctionsLayTheirOperandsOut) {
  // One set of variables serves the whole table: names with an underscore are targets, the others
  // arguments.
  typed("_n", gca_t::integer, 10);
  typed("_c", gca_t::varchar, 20);
  typed("_u", gca_t::nvarchar, 20);
  typed("s", gca_t::varchar, 20);
  typed("u", gca_t::nvarchar, 20);
  typed("i", gca_t::integer, 10);
  typed("j", gca_t::integer, 10);
  struct Case {
    std::string_view name;
    std::string_view target;
    std::int32_t function;
    std::vector<std::string_view> arguments;
    std::string_view expected;
  };
  // The node's value is not the one the instruction carries: 3 comes out as 2 for BOTH, and 1
  // comes out as 3 for LEADING.
  const std::int32_t trim_both = with(86, 12, 3);
  const Case cases[] = {
      {"SUBSTRING with a length", "_c", op(84), {"s", "i", "j"}, "SUS"},
      {"SUBSTRING without a length", "_c", op(84), {"s", "i"}, "SUS"},
      {"national SUBSTRING", "_u", op(84), {"u", "i", "j"}, "USU"},
      {"BIT_LENGTH", "_n", op(42), {"s"}, "CHL MUL"},
      {"CHAR_LENGTH", "_n", op(46), {"u"}, "CHL"},
      {"MOD", "_n", op(74), {"i", "j"}, "MVN MOD"},
      {"ABS", "_n", op(37), {"i"}, "MVN NFC"},
      {"TRIM without a character", "_c", trim_both, {"s"}, "MTV TRX"},
      {"national TRIM without a character", "_u", with(86, 12, 1), {"u"}, "MTU TRX"},
      {"TRIM of a given character", "_c", with(86, 12, 2), {"s", "s"}, "MTV TRX"},
      {"POSITION of a single-byte string in a national one", "_n", op(78), {"s", "u"}, "CCU POX"},
      {"UPPER", "_c", op(88), {"s"}, "MVB ULX"},
      {"RAND with a seed", "_n", op(72), {"i"}, "RAS RAN"},
  };
  for (const Case& c : cases) {
    const std::int32_t first = get(ccb_, emit::next_position);
    ASSERT_EQ(call(c.target, c.function, c.arguments), 0) << c.name;
    EXPECT_EQ(mnemonics(first), c.expected) << c.name;
    // A leftover argument would still be on the stack when the next case pushes its own.
    EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::operand_stack), 0) << c.name << ": every argument is consumed";
    const auto i = code(first);
    ASSERT_FALSE(i.empty());
    const auto& last = i.back();
    if (c.name == "SUBSTRING without a length") {
      // No length: the machine takes the rest of the string, also when the start lies past it.
      EXPECT_EQ(last.operands[8], -1);
      EXPECT_EQ(last.operands[9], -1);
    }
    if (c.name == "BIT_LENGTH") {
      // The bit length is the character length times 8, so five characters give 40. Operands 3 and
      // 4 are the position and length of that constant factor.
      EXPECT_EQ(decimal_at(last.operands[3], last.operands[4]), 8);
    }
    if (c.name == "TRIM without a character") {
      EXPECT_EQ(last.operands[0], 2) << "BOTH";
      EXPECT_EQ(last.operands[3], -1);
      EXPECT_EQ(last.operands[4], at("_c")) << "the string was stored into the target first";
    }
    if (c.name == "national TRIM without a character") {
      EXPECT_EQ(last.operands[0], 3) << "LEADING";
      EXPECT_EQ(last.operands[7], 3) << "national blank";
    }
    if (c.name == "TRIM of a given character") {
      EXPECT_EQ(last.operands[1], at("s"));
    }
    if (c.name == "POSITION of a single-byte string in a national one") {
      EXPECT_EQ(last.operands[2], at("u")) << "the string searched comes first";
      EXPECT_EQ(last.operands[5], i[0].operands[0]) << "what it looks for, made national, second";
      EXPECT_EQ(last.operands[8], 3);
    }
  }
  expect_loadable();
}

TEST_F(AssignmentCode, DiagnosticsItemsAndSequenceValues) {
  typed("_n", gca_t::integer, 10);
  typed("_c", gca_t::varchar, 20);
  typed("_f", gca_t::character, 5);
  const std::int32_t selector = typed("k", gca_t::integer, 10);
  // Word 5 of the symbol receives 4711 on the next line, and SEQ must carry that number as its
  // third operand.
  const std::int32_t sequence = variable("sq", symbol_type::sequence);
  set(sequence, 5, 4711);
  const std::int32_t first = get(ccb_, emit::next_position);
  // A statement item, then condition items of the condition the variable selects.
  ASSERT_EQ(call("_n", op(103), {}), 0);
  // The selecting variable travels as an attribute of the function node, so the argument list is
  // empty and the item count is 0.
  ASSERT_EQ(call("_c", with(91, attribute::reference, selector), {}), 0);
  ASSERT_EQ(call("_f", with(91, attribute::reference, selector), {}), 0);
  ASSERT_EQ(call("_n", with(185, attribute::reference, sequence), {}), 0);
  EXPECT_EQ(mnemonics(first), "GDI GDC GDC SEQ");
  const auto i = code(first);
  EXPECT_EQ(operands_of(i[0], 5), (std::vector<std::int32_t>{8, 0, 0, at("_n"), 10}));
  // The last operand is the length field of VARCHAR(20), which lies behind its 20 plus 1 bytes,
  // hence offset 21.
  EXPECT_EQ(operands_of(i[1], 6), (std::vector<std::int32_t>{38, at("k"), 10, at("_c"), 20, at("_c") + 21}));
  // By the VARCHAR rule the length of CHAR(5) would go to offset 6, but a fixed-length variable
  // has no length field there, and the write would land outside it.
  EXPECT_NE(i[2].operands[5], at("_f") + 6) << "a fixed-length target gets a length slot of its own";
  EXPECT_EQ(get(ccb_, ccb::diagnostics_variable), 0);
  EXPECT_EQ(operands_of(i[3], 3), (std::vector<std::int32_t>{1, at("_n"), 4711}));
  EXPECT_EQ(get(sequence, storage_word::size), 4) << "the sequence's word";
  expect_loadable();
}

TEST_F(AssignmentCode, DatetimeFunctionsAndTheirRefusals) {
  typed("_d", gca_t::date, 8);
  typed("_n", gca_t::integer, 10);
  typed("ts", gca_t::timestamp, 20);
  typed("tm", gca_t::time, 6);
  // CURRENT_DATE before the expression read the clock.
  EXPECT_EQ(call("_d", op(47), {}), status_internal);
  EXPECT_TRUE(logged("SPGCE3: No date set, as expected"));
  set(ccb_, ccb::operand_count, 0);
  set(ccb_, ccb::first_operand, 0);

  // A refused assignment need not clear the operand words, hence the two resets above. The
  // position is taken afterwards, so only the accepted statements are compared.
  const std::int32_t first = get(ccb_, emit::next_position);
  // The clock is read inside the statement without ending it.
  ASSERT_EQ(gen(v("_d")), 0);
  set(ccb_, ccb::statement_ends, 1);
  ASSERT_EQ(gen(op(36)), 0);
  // `_d` was recorded before the clock was read and must still be the first operand, so that the
  // surrounding assignment can go on.
  EXPECT_EQ(get(ccb_, ccb::first_operand), variable("_d"));
  set(ccb_, ccb::operand_count, 0);
  set(ccb_, ccb::first_operand, 0);
  ASSERT_EQ(call("_d", op(47), {}), 0);
  ASSERT_EQ(call("_n", op(58), {"ts"}), 0);
  ASSERT_EQ(call("_n", with(70, attribute::data_type, gca_t::interval_day), {"ts"}), 0);
  EXPECT_EQ(mnemonics(first), "SDT DTC DTW TND");
  const auto i = code(first);
  // DTC takes its source from the place SDT wrote, so the date comes from the stored reading and
  // not from a new one.
  EXPECT_EQ(i[1].operands[3], i[0].operands[0]) << "the snapshot";
  EXPECT_EQ(i[2].operands[1], 3) << "of a timestamp";
  EXPECT_EQ(operands_of(i[3], 2), (std::vector<std::int32_t>{3, 3}));
  expect_loadable();

  EXPECT_EQ(call("_n", op(58), {"tm"}), status_internal);
  EXPECT_TRUE(logged("SPGCE3: Unexpected datatype at assign"));
  // This and the next refusal happen while the function node itself is generated, before any
  // argument or assignment is involved.
  EXPECT_EQ(gen(with(70, attribute::data_type, gca_t::date)), status_internal);
  EXPECT_TRUE(logged("SPGCE3: Unexpected extract datatype"));
  // The values 1 to 3 are accepted in the test of the built-in functions; 4 lies just above them.
  EXPECT_EQ(gen(with(86, 12, 4)), status_internal);
  EXPECT_TRUE(logged("SPGCE3: Unexpected trim type"));
}

TEST_F(AssignmentCode, APatternIsCompiledIntoADynamicWord) {
  typed("s", gca_t::nvarchar, 10);
  typed("p", gca_t::varchar, 10);
  set(ccb_, ccb::dynamic_slot, 22);
  struct Case {
    std::string_view pattern;
    std::string_view expected;
  };
  // A literal pattern expects IMX, a variable one RMX. Both are VARCHAR text against an NVARCHAR
  // subject, so CCU comes first in either case.
  const Case cases[] = {{"'a%'", "CCU IMX"}, {"p", "CCU RMX"}};
  std::int32_t k = 0;
  for (const Case& c : cases) {
    const std::string work = "_p" + std::to_string(++k);
    variable(work, temporary_symbol_type);
    const std::int32_t argument = op(node_kind::argument);
    set(argument, node::attributes, get(v(c.pattern), node::attributes));
    ASSERT_EQ(gen(argument), 0);
    // The LIKE's jump follows the pattern's assignment and names the subject.
    const std::int32_t pattern = with(17, 15, 1);
    const std::int32_t assignment = assign(work, pattern);
    // The test and the jump are only linked behind the assignment, never generated here. The
    // assignment has to look ahead to them to learn that the subject `s` is national.
    const std::int32_t test = op(15, v("s"), v(work));
    const std::int32_t jump = op(131, test);
    set(jump, node::attributes, get(v("s"), node::attributes));
    set(assignment, node::next, jump);
    const std::int32_t first = get(ccb_, emit::next_position);
    ASSERT_EQ(gen_tree(assignment), 0) << c.pattern;
    EXPECT_EQ(mnemonics(first), c.expected) << c.pattern;
    const auto i = code(first);
    // Storage offsets count bytes and the data is addressed here in words of 4, so offset 40 would
    // be word 10.
    const std::int32_t word = get(variable(work), storage_word::offset) / 4;
    EXPECT_EQ(i[1].operands[1], word + 1);
    EXPECT_EQ(i[1].operands[3], i[0].operands[0]) << "the pattern made national as its subject";
    EXPECT_EQ(i[1].operands[9], 3);
    EXPECT_EQ(data_word(word), 0);
    // The slot starts at 22 and k at 1, so the two patterns are listed at program words 22 and 23,
    // and the next free slot is 24.
    EXPECT_EQ(get(program_, 21 + k), word) << "listed among the dynamic words";
  }
  EXPECT_EQ(get(ccb_, ccb::dynamic_slot), 24);
}

TEST_F(AssignmentCode, TemporariesAreReusedOnceTheirValueReachedAVariable) {
  typed("y", gca_t::integer, 10);
  typed("i", gca_t::integer, 10);
  // Returns the type attribute along with the symbol, because the test puts the real type code
  // back between generating the operand and generating the assignment.
  const auto temporary = [this](std::string_view name, std::int32_t code, std::int32_t length) {
    const std::int32_t t = variable(name, temporary_symbol_type);
    const std::int32_t a = type(code, length);
    set(t, symbol::attributes, a);
    set(a, attribute::next, 0);
    // Not typed when its operand node is generated: the assignment gives it storage.
    set(a, attribute::type_code, gca_t::underived);
    return std::pair{t, a};
  };
  const auto [t1, a1] = temporary("_1", gca_t::varchar, 30);
  ASSERT_EQ(gen(v("_1")), 0);
  set(a1, attribute::type_code, gca_t::varchar);
  ASSERT_EQ(gen(v("i")), 0);
  // gen() and not gen_tree(): the operands were generated above, and walking the tree would record
  // them a second time.
  ASSERT_EQ(gen(assignment_of("_1")), 0);
  const std::int32_t block = get(t1, storage_word::offset);
  EXPECT_EQ(get(t1, storage_word::size), spgsd3_c(&pool_, t1));
  // While its statement is open, the block hangs on the statement's chain and cannot be handed out
  // again.
  EXPECT_NE(get(ccb_, ccb::statement_temporaries), 0);
  EXPECT_EQ(get(ccb_, ccb::free_temporaries), 0);

  // Storing into the ordinary variable `y` ends the statement, which moves the block from the
  // statement's chain to the free one.
  ASSERT_EQ(gen_tree(assign("y", v("i"))), 0);
  EXPECT_EQ(get(ccb_, ccb::statement_temporaries), 0);
  EXPECT_NE(get(ccb_, ccb::free_temporaries), 0) << "free for the next statement";

  // A smaller temporary takes the free block with the block's own length, and the block
  // returns to the free chain with its statement.
  const auto [t2, a2] = temporary("_2", gca_t::integer, 10);
  ASSERT_EQ(gen(v("_2")), 0);
  set(a2, attribute::type_code, gca_t::integer);
  ASSERT_EQ(gen(v("i")), 0);
  ASSERT_EQ(gen(assignment_of("_2")), 0);
  EXPECT_EQ(get(t2, storage_word::offset), block);
  EXPECT_EQ(get(t2, storage_word::size), get(t1, storage_word::size));
  // The only free block is now held by `_2`, so the free chain is empty until the next assignment
  // to `y`.
  EXPECT_EQ(get(ccb_, ccb::free_temporaries), 0);
  ASSERT_EQ(gen_tree(assign("y", v("i"))), 0);
  const std::int32_t freed = get(ccb_, ccb::free_temporaries);
  ASSERT_NE(freed, 0);
  // The block comes back at its old offset, so both temporaries used the same storage.
  EXPECT_EQ(get(freed, ccb::block_offset), block);
  expect_loadable();
}

}  // namespace
}  // namespace tavik::psm
