// The instruction table, its exchanged forms and the two lookups.
#include "exec/datop2/instruction_set.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace tavik::exec {
namespace {

// The named opcodes are the instruction set's numbers.
static_assert(op::beg == 41 && op::jmp == 42 && op::exi == 43 && op::end == 44 && op::nn2 == 56 &&
              op::rp2 == 58 && op::mv2 == 59 && op::cc2 == 60 && op::cn2 == 61 && op::exn == 74 &&
              op::jca == 113 && op::cvi == 126);

TEST(Datop2, WritesTheMnemonicOfAnOpcodeAndNothingForOtherWords) {
  struct Case { std::int32_t opcode; std::int32_t status; std::string text; };
  // 221 and 222 lie on either side of the last opcode, while 0 and -5 lie below the first one, so
  // both ends of the range check are covered.
  for (const Case& c : std::vector<Case>{{1, 0, "IGN"}, {221, 0, "UFI"}, {41, 0, "BEG"}, {0, 1, "...."}, {222, 1, "...."}, {-5, 1, "...."}}) {
    // The dots double as the expected text of the refused words: for 0, 222 and -5 the lookup must
    // leave indexes 1 to 4 as they were. The outer x bytes catch a write before or behind the
    // four-byte field.
    std::array<std::uint8_t, 6> buffer{'x', '.', '.', '.', '.', 'x'};
    std::array<std::int32_t, 2> status{99, 99};
    // The third argument is a 0-based offset into the buffer, so the text starts at index 1, just
    // behind the leading x.
    datop2_c(status.data(), buffer.data(), 1, c.opcode);
    EXPECT_EQ(status[0], c.status) << c.opcode;
    EXPECT_EQ(std::string(buffer.begin() + 1, buffer.begin() + 1 + static_cast<std::ptrdiff_t>(c.text.size())), c.text) << c.opcode;
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[5], 'x');
  }
}

TEST(Dainf2, GivesLengthAndBranchOperand) {
  struct Case { std::int32_t opcode; std::int32_t status; std::int32_t length; std::int32_t branch; };
  const std::int32_t untouched = 77;
  // The branch column is the 1-based number of the operand word that holds the distance, with 0
  // for none: 42 has two words and its operand 1 branches. Status -19901 still delivers a length
  // and gives -1 as the branch, whereas -19078 must write neither output, which the value 77
  // shows.
  for (const Case& c : std::vector<Case>{{41, 0, 1, 0}, {42, 0, 2, 1}, {3, 0, 3, 2}, {177, 0, 9, 8},
                                         {56, -19901, 9, -1}, {58, -19901, 8, -1},
                                         {222, -19078, untouched, untouched}, {0, -19078, untouched, untouched}}) {
    std::array<std::int32_t, 2> status{99, 99};
    std::int32_t length = untouched;
    std::int32_t branch = untouched;
    dainf2_c(status.data(), c.opcode, &length, &branch);
    EXPECT_EQ(status[0], c.status) << c.opcode;
    EXPECT_EQ(length, c.length) << c.opcode;
    EXPECT_EQ(branch, c.branch) << c.opcode;
  }
}

TEST(InstructionTable, ExchangedFormsFollowTheTable) {
  const std::string_view names = mnemonic_string();
  // 221 opcodes at three characters each.
  ASSERT_EQ(names.size(), 663u);
  EXPECT_EQ(names.substr(0, 9), "IGNIGPGNR");
  EXPECT_EQ(names.substr(660), "UFI");
  // A repeated mnemonic would make the set smaller than 221 and a lookup by name ambiguous.
  std::set<std::string_view> distinct;
  for (std::size_t i = 0; i < names.size(); i += 3) distinct.insert(names.substr(i, 3));
  EXPECT_EQ(distinct.size(), 221u);
  for (const char c : names) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))) << c;

  // The operand of sizeof is not evaluated; it measures the whole table, which comes to four bytes
  // for each of the 221 entries.
  EXPECT_EQ(sizeof(opinf()), 884u);
  std::vector<std::int32_t> varying;
  std::vector<std::int32_t> refused;
  std::vector<std::int16_t> refused_lengths;
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    // Opcodes count from 1 and rows from 0, so opcode 41 is row 40 and its mnemonic starts at
    // character 120.
    const OpinfEntry& entry = opinf()[static_cast<std::size_t>(op - 1)];
    EXPECT_EQ(entry.length, instruction_info(op).length);
    EXPECT_EQ(names.substr(static_cast<std::size_t>(op - 1) * 3, 3), instruction_info(op).mnemonic);
    if (entry.branch == branch_varies) varying.push_back(op);
    if (is_refused(op)) {
      refused.push_back(op);
      refused_lengths.push_back(entry.length);
    }
  }
  EXPECT_EQ(varying, (std::vector<std::int32_t>{56, 58, 59, 60, 61}));
  EXPECT_EQ(refused, (std::vector<std::int32_t>{57, 65, 67, 68, 120, 219}));
  // Parallel to the list of refused opcodes, in the same ascending order: 67 and 68 have seven
  // words each, 120 has four.
  EXPECT_EQ(refused_lengths, (std::vector<std::int16_t>{1, 1, 7, 7, 4, 1}));
  EXPECT_FALSE(is_runnable(57));
  // 0 has no row in the table. The program check asks is_runnable about a raw code word before it
  // reads that word's row, so a number outside the table has to yield false.
  EXPECT_FALSE(is_runnable(0));
  EXPECT_TRUE(is_runnable(op::beg));
}

TEST(InstructionTable, OlderFormsAreRebuiltAsTheirExtendedInstruction) {
  struct Case { std::string_view older; std::string_view extended; };
  for (const Case& c : std::vector<Case>{{"APC", "APX"}, {"MCF", "MXF"}, {"CUT", "CXT"}, {"SCF", "SXF"}, {"IMU", "IMX"},
                                         {"RPL", "RPX"}, {"SOH", "SHX"}, {"TLU", "ULX"}, {"TVU", "TRX"}}) {
    const InstructionInfo& row = instruction_info(opcode_of(c.older));
    EXPECT_EQ(row.execution, Execution::rebuilt) << c.older;
    EXPECT_EQ(row.rebuilt_as, opcode_of(c.extended)) << c.older;
    // The extended form may have more words than the older one, but not fewer.
    EXPECT_GE(instruction_info(row.rebuilt_as).length, row.length) << c.older;
  }
}

// The counting loop over an index of one of the engine's internal statements, laid out at
// its own positions: stepping by the lengths of `opinf` from position 1 lands exactly on the
// end, and a branch operand d of the instruction at p names the instruction at p + d.
TEST(InstructionTable, SteppingByLengthsAndBranchOperands) {
  std::vector<std::int32_t> code(228, opcode_of("SIC"));  // 1-word fillers up to position 228
  code[0] = op::beg;
  // Appends one instruction and first asserts that the words so far end right before its 1-based
  // position, so a wrong word count in one call shows up at the next.
  auto at = [&](std::int32_t position, std::vector<std::int32_t> words) {
    ASSERT_EQ(static_cast<std::int32_t>(code.size()) + 1, position);
    code.insert(code.end(), words.begin(), words.end());
  };
  at(229, {opcode_of("IGN"), 1352});
  at(231, {opcode_of("MVN"), 5520, 10, 5652, 10});
  at(236, {opcode_of("GNX"), 1352, 629, 47});
  at(240, {opcode_of("CNF"), 1, 2635, 10, 5652, 10, 43});
  at(247, {opcode_of("CCF"), 1, 2642, 20, 8437, 6, 12});
  at(254, {opcode_of("SIV"), 8353, 10});
  at(257, {op::jmp, -21});
  // Fills positions 259 to 282 with one-word instructions, which makes 259, where the CCF branches
  // to, an instruction start and puts END at 283.
  code.resize(282, opcode_of("SIC"));
  at(283, {op::end, 0});

  // One element more than the code has words, so that it can be indexed by the 1-based position
  // directly; element 0 stays unused.
  std::vector<bool> starts(code.size() + 1, false);
  std::int32_t position = 1;
  while (position <= static_cast<std::int32_t>(code.size())) {
    starts[static_cast<std::size_t>(position)] = true;
    std::array<std::int32_t, 2> status{};
    std::int32_t length = 0;
    std::int32_t branch = 0;
    dainf2_c(status.data(), code[static_cast<std::size_t>(position - 1)], &length, &branch);
    // This has to stop the test: an unknown opcode leaves length at 0, and the loop would then
    // never advance.
    ASSERT_EQ(status[0], 0) << position;
    position += length;
  }
  EXPECT_EQ(position, static_cast<std::int32_t>(code.size()) + 1);

  struct Branch { std::int32_t position; std::int32_t target; };
  for (const Branch& b : std::vector<Branch>{{236, 283}, {240, 283}, {247, 259}, {257, 236}}) {
    const std::int32_t op = code[static_cast<std::size_t>(b.position - 1)];
    const std::int32_t operand = instruction_info(op).branch;
    // The operand number is added to the instruction's own 0-based index. For the GNX at 236
    // operand 3 is code[238], which holds 47, and 236 + 47 gives 283; the JMP at 257 holds -21 and
    // leads back to 236.
    const std::int32_t target = b.position + code[static_cast<std::size_t>(b.position - 1 + operand)];
    EXPECT_EQ(target, b.target) << b.position;
    // A target inside an instruction would have its operand words read as opcodes; check_program
    // demands the same of branch operands.
    EXPECT_TRUE(starts[static_cast<std::size_t>(target)]) << b.position;
  }
}

}  // namespace
}  // namespace tavik::exec
