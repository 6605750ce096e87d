/*
 * Checks how tree nodes, handed one at a time to the generator, change the registers in the ccb
 * record and become program instructions. Operand nodes only fill registers, a test node then
 * leaves its operation pending, and the jump node that follows emits the instruction, so the nodes
 * have to arrive in post-order. Tests read the result back either from ccb words or by decoding
 * the program from a remembered position. Forward jumps carry no usable distance until their label
 * is defined, which is why several tests define the label before they read distances or run the
 * load check.
 */
#include "psm/spgce3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/codegen_test_support.h"
#include "psm/psm_records.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spgpg3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {
namespace {

namespace gce_t = psm_type;

// Adds the two steps that the jump tests share: condition emits a test with its jump, and define
// places the label it goes to. Both use ASSERT macros, and in a void helper these leave only the
// helper, so the calling test runs on after a failure there.
class NodeCodeTest : public testing::CodeGenTest {
 protected:
  // The nodes of `left <test> right` and the conditional jump to the label, in post-order.
  void condition(std::string_view left, std::int32_t test, std::string_view right, std::int32_t jump,
                 std::int32_t label) {
    ASSERT_EQ(gen(v(left)), 0);
    // An empty right side stands for a one-operand test such as IS NULL; the second register then
    // stays unfilled.
    if (!right.empty()) {
      ASSERT_EQ(gen(v(right)), 0);
    }
    ASSERT_EQ(gen(op(test)), 0);
    ASSERT_EQ(gen(labelled(jump, label)), 0);
  }
  void define(std::int32_t label) {
    // Node 130 marks the label at the current position. Jumps that were emitted earlier get their
    // distances only from the resolve call below, so a test that compares distances must come
    // after both.
    ASSERT_EQ(gen(labelled(130, label)), 0);
    ASSERT_EQ(resolve_forward_branches(&pool_, ccb_, program_), 0);
  }
};

TEST_F(NodeCodeTest, KindsOutsideTheTreeAreRefusedWithTheirKind) {
  // Values that are no tree nodes must fail with an error status and leave the program empty,
  // rather than emit something arbitrary.
  for (const std::int32_t kind : {3, 49, 187, 190}) {
    EXPECT_EQ(gen(op(kind)), status_internal) << kind;
    EXPECT_TRUE(logged("SPGCE3: Unexpected PTE entry, PTE=")) << kind;
  }
  EXPECT_EQ(mnemonics(), "");
}

// Every kind of the tree has its generator: none is left to refuse as still to come.
TEST_F(NodeCodeTest, EveryKindOfTheTreeHasItsGenerator) {
  const auto pending = node_kinds_still_to_generate();
  // Comparing two vectors instead of testing for emptiness makes a failure print the kinds that
  // are left over.
  EXPECT_EQ(std::vector<std::int32_t>(pending.begin(), pending.end()), std::vector<std::int32_t>{});
}

TEST_F(NodeCodeTest, KindsTheLinearizerRemovesAreTracedAndGenerateNothing) {
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {12, "SPGCE3: PTE_NOT, should not occur"},
      {14, "SPGCE3: PTE_OR, should not occur"},
      {25, "SPGCE3: PTE_BETWEEN, should not occur"},
      {27, "SPGCE3: PTE_SIMPLE_CASE, should not occur"},
  };
  for (const auto& [kind, message] : cases) {
    // Unlike an unknown kind, these return 0: the message is the only trace, and generation can go
    // on with the next node.
    EXPECT_EQ(gen(op(kind)), 0) << kind;
    EXPECT_TRUE(logged(message)) << message;
  }
  EXPECT_EQ(mnemonics(), "");
}

TEST_F(NodeCodeTest, OperandNodesFillTheRegisters) {
  const std::int32_t a = typed("a", gce_t::integer, 10);
  typed("b", gce_t::integer, 10);
  const std::int32_t c = typed("c", gce_t::integer, 10);
  // Three operands meet two registers: a stays in the first, b enters the second and c then
  // overwrites it, while the count still goes up to 3.
  for (const std::string_view name : {"a", "b", "c"}) ASSERT_EQ(gen(v(name)), 0);
  EXPECT_EQ(get(ccb_, ccb::first_operand), a);
  EXPECT_EQ(get(ccb_, ccb::second_operand), c) << "the latest further operand";
  EXPECT_EQ(get(ccb_, ccb::operand_count), 3);

  // A temporary whose type is not derived waits for its assignment.
  const std::int32_t t = variable("_9", temporary_symbol_type);
  // The marker holds the temporary's own symbol, and its size stays 0 because no storage can be
  // laid out before the type is known.
  ASSERT_EQ(gen(v("_9")), 0);
  EXPECT_EQ(get(ccb_, ccb::pending_marker), t);
  EXPECT_EQ(get(t, storage_word::size), 0);

  // The NULL node emits nothing itself; it only records which opcode the later assignment has to
  // use.
  EXPECT_EQ(gen(op(2)), 0) << "NULL";
  EXPECT_EQ(get(ccb_, ccb::pending_opcode), exec::opcode_of("SNV"));
}

TEST_F(NodeCodeTest, BackwardJumpsGetTheirDistanceAtOnceForwardOnesLater) {
  // Label 1 exists before its jump is generated and label 2 does not, so the same node kind takes
  // both paths.
  define(1);
  const std::int32_t label_one = get(ccb_, emit::next_position);
  ASSERT_EQ(gen(labelled(133, 1)), 0);
  ASSERT_EQ(gen(labelled(133, 2)), 0);
  const auto before = code();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].mnemonic, "JMC");
  // Distances count from the first word of the jump instruction itself, not from the word after
  // it.
  EXPECT_EQ(before[0].operands[0], label_one - before[0].position);
  // The unresolved jump holds 0 as a placeholder, and the ccb remembers that it still needs
  // patching.
  EXPECT_EQ(before[1].operands[0], 0);
  EXPECT_NE(get(ccb_, labels::forward), 0) << "a forward reference waits";
  const std::int32_t label_two = get(ccb_, emit::next_position);
  define(2);
  // The program is decoded afresh here because the earlier snapshot still shows the placeholder.
  EXPECT_EQ(code()[1].operands[0], label_two - before[1].position);
  EXPECT_EQ(load_check().code, 0);
}

TEST_F(NodeCodeTest, ArgumentsArePushedAndAnOmittedOneIsZero) {
  typed("a", gce_t::integer, 10);
  const std::int32_t with = v("a");
  const std::int32_t stack = ccb_ + ccb::operand_stack;
  // Without attributes the argument node pushes 0, so an omitted argument still takes its place on
  // the stack and the ones around it keep their order.
  ASSERT_EQ(gen(op(177)), 0);
  EXPECT_EQ(sprop3_c(&pool_, stack, 0), 0);
  const std::int32_t argument = op(177);
  set(argument, node::attributes, get(with, node::attributes));
  ASSERT_EQ(gen(argument), 0);
  // Index 0 gives the latest push: it was the 0 of the omitted argument before and is the record
  // for a now, with a stack size of 2 proving that the first entry is still below it.
  const std::int32_t pushed = sprop3_c(&pool_, stack, 0);
  ASSERT_NE(pushed, 0);
  EXPECT_EQ(get(pushed, attribute::symbol), variable("a"));
  EXPECT_EQ(spsiz3_c(&pool_, stack), 2);
}

TEST_F(NodeCodeTest, SourceLinesFollowTheNodesWhileRecorded) {
  const std::int32_t line_7 = op(180);
  set(line_7, node::line, 7);
  const std::int32_t line_9 = op(180);
  set(line_9, node::line, 9);
  ASSERT_EQ(gen(line_7), 0);
  // The same node is generated twice, with recording off and then on, so the flag alone explains
  // the change from 0 to 7.
  EXPECT_EQ(get(ccb_, ccb::source_line), 0) << "not recorded";
  set(ccb_, ccb::debugging, 1);
  ASSERT_EQ(gen(line_7), 0);
  EXPECT_EQ(get(ccb_, ccb::source_line), 7);
  set(ccb_, ccb::cursor_statement, 148);
  ASSERT_EQ(gen(line_9), 0);
  EXPECT_EQ(get(ccb_, ccb::source_line), 7) << "a FETCH keeps its own line";
  set(ccb_, ccb::debugging, 0);
  set(ccb_, emit::positions, 0);
}

TEST_F(NodeCodeTest, ConditionsOfPlainOperands) {
  typed("a", gce_t::integer, 10);
  typed("b", gce_t::integer, 10);
  typed("n", gce_t::nchar, 4);
  typed("c", gce_t::character, 4);
  typed("x", gce_t::varbinary, 4);
  typed("y", gce_t::varbinary, 4);
  // The op field is the code expected in the first operand of the last instruction. Comparison
  // tests and these codes are numbered differently: test 4 (less than) becomes 5, and test 7
  // (greater or equal) becomes 2.
  struct Case {
    std::string_view name;
    std::string_view left;
    std::int32_t test;
    std::string_view right;
    std::int32_t jump;
    std::string_view expected;
    std::int32_t op;
  };
  // Jump 131 leaves on false and gives the mnemonics ending in F, 132 leaves on true and gives
  // those ending in T. Negation shows up in the test, not in the jump: IF NOT a < b arrives as
  // test 7 with the same jump 131.
  const Case cases[] = {
      {"IF a < b", "a", 4, "b", 131, "CNF", 5},
      {"IF NOT a < b", "a", 7, "b", 131, "CNF", 2},
      {"jump when a < b", "a", 4, "b", 132, "CNT", 5},
      {"a IS NULL", "a", 10, "", 131, "TVF", 1},
      {"a IS NOT NULL, on true", "a", 11, "", 132, "TVT", 2},
      {"national against single-byte", "n", 8, "c", 131, "CCU CXF", 1},
      {"binary", "x", 9, "y", 131, "CCF", 6},
  };
  std::int32_t label = 10;
  for (const Case& c : cases) {
    // Remembering the start keeps each case's check to its own instructions, since all cases
    // append to one program.
    const std::int32_t first = get(ccb_, emit::next_position);
    condition(c.left, c.test, c.right, c.jump, ++label);
    const auto emitted = code(first);
    EXPECT_EQ(mnemonics(first), c.expected) << c.name;
    ASSERT_FALSE(emitted.empty()) << c.name;
    EXPECT_EQ(emitted.back().operands[0], c.op) << c.name;
    EXPECT_EQ(get(ccb_, ccb::operand_count), 0) << c.name << ": the registers are cleared";
    EXPECT_EQ(get(ccb_, ccb::pending_operation), 0) << c.name;
    // Mixed character sets need a cast first. The cast writes to a new place, its operand 0, and
    // the comparison must read from there instead of from c.
    if (c.expected == "CCU CXF") {
      EXPECT_EQ(emitted.back().operands[7], 3) << "compared as national characters";
      EXPECT_EQ(emitted.back().operands[4], emitted[0].operands[0]) << "the cast single-byte side";
    }
    // Each case closes its own label, so that no jump is left unresolved when the load check runs
    // over the whole program.
    define(label);
  }
  const exec::ProgramCheck check = load_check();
  EXPECT_EQ(check.code, 0) << "at " << check.position;
}

// Row comparisons run on two-field rows of every combination of values: the code must
// decide as a lexicographic comparison does, jumping on true (132) or on false (131).
TEST_F(NodeCodeTest, RowComparisonsAreLexicographic) {
  const std::int32_t pair_type = row({type(gce_t::integer, 10), type(gce_t::integer, 10)});
  const std::int32_t r = row_variable("r", pair_type);
  const std::int32_t s = row_variable("s", row({type(gce_t::integer, 10), type(gce_t::integer, 10)}));
  // The byte size of one integer field is the distance between the two fields, so the second field
  // of r lies at the offset of r plus this value.
  const std::int32_t field_bytes = spgsd2(address(&pool_, type(gce_t::integer, 10), 0));
  struct Test {
    std::int32_t kind;
    std::string_view name;
    bool (*holds)(std::array<int, 2>, std::array<int, 2>);
  };
  const Test tests[] = {
      {4, "<", [](std::array<int, 2> a, std::array<int, 2> b) { return a < b; }},
      {5, "<=", [](std::array<int, 2> a, std::array<int, 2> b) { return a <= b; }},
      {6, ">", [](std::array<int, 2> a, std::array<int, 2> b) { return a > b; }},
      {7, ">=", [](std::array<int, 2> a, std::array<int, 2> b) { return a >= b; }},
      {8, "=", [](std::array<int, 2> a, std::array<int, 2> b) { return a == b; }},
      {9, "<>", [](std::array<int, 2> a, std::array<int, 2> b) { return a != b; }},
  };
  // Interprets the operation code in operand 0 of a compare. It is a separate numbering from the
  // test kinds in the table above: kind 4 is less than, but code 4 is greater than.
  const auto compare = [](std::int32_t op, int x, int y) {
    switch (op) {
      case 1: return x == y;
      case 2: return x >= y;
      case 3: return x <= y;
      case 4: return x > y;
      case 5: return x < y;
      default: return x != y;
    }
  };
  std::int32_t label = 100;
  for (const Test& t : tests) {
    for (const std::int32_t jump : {131, 132}) {
      const std::int32_t first = get(ccb_, emit::next_position);
      condition("r", t.kind, "s", jump, ++label);
      const std::int32_t fall_through = get(ccb_, emit::next_position);
      // Without this filler, falling through and jumping to the label would end at the same
      // position, and a wrong decision could not be told from a right one.
      emit("JMC", {2});  // stands for the code of the outcome that falls through
      const std::int32_t at_label = get(ccb_, emit::next_position);
      // Defining the label before decoding matters, because the walk below follows the final
      // distances.
      define(label);
      const auto instructions = code(first);
      // Two values per field are enough to make each pair of fields less, equal and greater, which
      // gives 16 combinations for each test and jump.
      for (const int r0 : {1, 2}) {
        for (const int r1 : {1, 2}) {
          for (const int s0 : {1, 2}) {
            for (const int s1 : {1, 2}) {
              // Values are keyed by storage offset, as the operands are. A compare that reads any
              // other offset makes at() throw instead of passing unnoticed.
              const std::map<std::int32_t, int> values = {{get(r, storage_word::offset), r0},
                                                          {get(r, storage_word::offset) + field_bytes, r1},
                                                          {get(s, storage_word::offset), s0},
                                                          {get(s, storage_word::offset) + field_bytes, s1}};
              // Runs the compares from the first until the code leaves them.
              std::int32_t p = first;
              while (p != fall_through && p != at_label) {
                const auto found = std::ranges::find_if(instructions, [p](const auto& i) { return i.position == p; });
                ASSERT_NE(found, instructions.end()) << t.name << " lands inside an instruction";
                const auto& o = found->operands;
                ASSERT_TRUE(found->mnemonic == "CNF" || found->mnemonic == "CNT") << found->mnemonic;
                const bool result = compare(o[0], values.at(o[1]), values.at(o[3]));
                const bool jumps = found->mnemonic == "CNT" ? result : !result;
                // A taken jump adds operand 5 to the start of the compare; otherwise the walk
                // steps over 7 words, the opcode and its six operands.
                p = jumps ? p + o[5] : p + 7;
              }
              const bool holds = t.holds({r0, r1}, {s0, s1});
              // For example, (1,2) < (2,1) holds on the first field, so with jump 131 the walk
              // must end at the fall-through and with 132 at the label.
              EXPECT_EQ(p == at_label, jump == 132 ? holds : !holds)
                  << "(" << r0 << "," << r1 << ") " << t.name << " (" << s0 << "," << s1 << ") jumping on "
                  << (jump == 132 ? "true" : "false");
            }
          }
        }
      }
    }
  }
  const exec::ProgramCheck check = load_check();
  EXPECT_EQ(check.code, 0) << "at " << check.position;
}

TEST_F(NodeCodeTest, ARowNullTestOnTrueChainsEveryFieldButTheLast) {
  row_variable("r", row({type(gce_t::integer, 10), type(gce_t::integer, 10), type(gce_t::integer, 10)}));
  const std::int32_t first = get(ccb_, emit::next_position);
  condition("r", 10, "", 132, 7);
  // A row is null only if all its fields are. The first two tests therefore leave on a field that
  // is not null, and only the last one, reached when both were null, jumps to the label on true.
  EXPECT_EQ(mnemonics(first), "TVF TVF TVT");
  const std::int32_t after = get(ccb_, emit::next_position);
  define(7);
  const auto i = code(first);
  // The chained tests of a field that is not null leave the test as false.
  EXPECT_EQ(i[0].position + i[0].operands[2], after);
  EXPECT_EQ(i[1].position + i[1].operands[2], after);
  EXPECT_EQ(load_check().code, 0);
}

}  // namespace
}  // namespace tavik::psm

namespace tavik::psm {
namespace {

TEST_F(NodeCodeTest, AnExplicitCollationReplacesADerivedOneAndNothingElseReplacesIt) {
  const auto collated = [this](std::string_view name, std::int32_t id, std::int32_t explicit_flag) {
    // Word 13 of the type record holds the collation and word 14 tells whether it was named
    // explicitly.
    const std::int32_t t = type(gce_t::varchar, 10);
    set(t, 13, id);
    set(t, 14, explicit_flag);
    typed_as(name, t);
  };
  collated("derived_first", 77, 0);
  collated("named", 88, 1);
  collated("named_later", 99, 1);
  collated("derived_later", 66, 0);
  // The order is the test: 77 is taken because nothing is set, 88 replaces it as explicit, and
  // then neither another explicit one (99) nor a derived one (66) can displace it.
  const std::pair<std::string_view, std::int32_t> steps[] = {
      {"derived_first", 77}, {"named", 88}, {"named_later", 88}, {"derived_later", 88}};
  for (const auto& [name, expected] : steps) {
    ASSERT_EQ(gen(v(name)), 0);
    EXPECT_EQ(get(ccb_, ccb::statement_collation), expected) << name;
  }
  EXPECT_EQ(get(ccb_, ccb::statement_collation_explicit), 1);
}

TEST_F(NodeCodeTest, TheStatementEndClearsTheRegistersWithOrWithoutAnInstruction) {
  typed("a", gce_t::integer, 10);
  ASSERT_EQ(gen(v("a")), 0);
  set(ccb_, ccb::pending_operation, 3);
  set(ccb_, ccb::statement_collation, 5);
  // Starting from -1 shows that a status of 0 was really written by the call.
  std::int32_t status = -1;
  // Opcode -1 asks for the clearing alone, while 0 further down counts as an illegal instruction
  // and is refused.
  end_statement(&status, &pool_, ccb_, &program_, -1, nullptr);
  EXPECT_EQ(status, 0);
  for (const std::int32_t w : {ccb::operand_count, ccb::first_operand, ccb::pending_operation,
                               ccb::statement_collation}) {
    EXPECT_EQ(get(ccb_, w), 0) << w;
  }
  EXPECT_EQ(mnemonics(), "");
  end_statement(&status, &pool_, ccb_, &program_, 0, nullptr);
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("SPGCE3: Illegal instruction (0)"));
}

TEST_F(NodeCodeTest, APatternMatchJumpsWithItsCompiledPattern) {
  typed("s", gce_t::nvarchar, 10);
  const std::int32_t pattern = typed("pat", gce_t::varchar, 40);
  const std::int32_t first = get(ccb_, emit::next_position);
  condition("s", 16, "pat", 132, 5);
  // Decoding happens before label 5 is defined, so the operands are compared as first emitted.
  const auto i = code(first);
  ASSERT_EQ(i.size(), 1u);
  EXPECT_EQ(i[0].mnemonic, "MXT");
  const std::int32_t s_offset = get(variable("s"), storage_word::offset);
  // The pattern operand is a word number counted from 1, not a byte offset: a pattern at byte 40
  // would appear as 40 / 4 + 1 = 11.
  EXPECT_EQ((std::vector<std::int32_t>(i[0].operands.begin(), i[0].operands.begin() + 7)),
            (std::vector<std::int32_t>{2, s_offset, 10, s_offset + 31, get(pattern, storage_word::offset) / 4 + 1, 3, 0}));
  define(5);
}

}  // namespace
}  // namespace tavik::psm
