/*
 * Checks that the instruction emitter and the area allocator keep their bookkeeping in step: a
 * change to an area must show in the control block and also in the program-list entry or the
 * program words that repeat it. The fixture builds a program and a data area of known sizes, so
 * the expected positions and capacities can be worked out by hand. To reach a limit, the tests set
 * the used counts close to it instead of emitting up to it. Growth gives an area a new record, so
 * records are read through the control block or through program_, which the calls update.
 */
#include "psm/spgci3.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/psm_test_support.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {
namespace {

// The positions expected below rest on the instruction lengths, opcode included: 41 takes 1 word,
// 42 takes 2 and 33 takes 6.
constexpr std::int32_t gci_test_beg = 41;
constexpr std::int32_t gci_test_jmp = 42;
constexpr std::int32_t gci_test_add = 33;

// A program and a data area as the code generator starts them, with a program-list entry.
class Emitter : public testing::CompilePoolTest {
 protected:
  void SetUp() override {
    CompilePoolTest::SetUp();
    // Capacities and used counts are in bytes, positions in words: the 88 used bytes put the first
    // instruction at word 22, the same word that program_start names.
    program_ = pool_allocate_bytes(1000);
    data_ = pool_allocate_bytes(4000);
    set(ccb_, emit::program, program_);
    set(ccb_, emit::program_capacity, 1000);
    set(ccb_, emit::program_used, 88);  // the section descriptor
    set(ccb_, emit::data, data_);
    set(ccb_, emit::data_capacity, 4000);
    set(ccb_, emit::data_used, 52);
    set(program_, emit::program_start, 22);
    set(program_, emit::program_data, data_);
    set(program_, emit::program_data_bytes, 4000);
    // Repeats the program's record, used bytes and capacity, so that a test can tell whether the
    // emitter updates both places.
    entry_ = record(4, {7, program_, 88, 1000});
    set(ccb_, emit::program_entry, entry_);
  }
  void TearDown() override {
    // The current records are taken from the control block because growth replaces them; data_
    // would still name the old one. A 0 stands for a position table that was not made.
    for (std::int32_t r : {get(ccb_, emit::program), get(ccb_, emit::data), get(ccb_, emit::positions)}) {
      if (r != 0) pool_free(r);
    }
    CompilePoolTest::TearDown();
  }
  // The 16 zero operands give the emitter enough words to read when a test names no operands; a
  // list passed in must itself hold the instruction's length - 1 words. Status starts at 99, so a
  // call that never sets it cannot pass for success.
  std::int32_t emit(std::int32_t opcode, std::vector<std::int32_t> operands = std::vector<std::int32_t>(16, 0)) {
    std::int32_t status = 99;
    spgci3_c(&status, &pool_, ccb_, &program_, opcode, operands.data());
    return status;
  }
  std::int32_t program_ = 0;
  std::int32_t data_ = 0;
  std::int32_t entry_ = 0;
};

TEST_F(Emitter, InstructionsAreWrittenAtTheNextPosition) {
  ASSERT_EQ(emit(gci_test_beg), 0);
  EXPECT_EQ(get(program_, 22), gci_test_beg);
  EXPECT_EQ(get(ccb_, emit::next_position), 23);
  // The six words take 23 to 28, which makes the next position 29 and the used bytes 29 * 4 = 116.
  ASSERT_EQ(emit(gci_test_add, {1, 2, 3, 4, 5}), 0);
  constexpr std::array<std::int32_t, 6> written = {33, 1, 2, 3, 4, 5};
  for (std::int32_t k = 0; k < 6; ++k) EXPECT_EQ(get(program_, 23 + k), written[static_cast<std::size_t>(k)]);
  EXPECT_EQ(get(ccb_, emit::next_position), 29);
  EXPECT_EQ(get(ccb_, emit::program_used), 29 * 4);
  EXPECT_EQ(get(entry_, emit::entry_used), 29 * 4);
  EXPECT_EQ(get(ccb_, emit::positions), 0) << "no position table without debugging";
}

TEST_F(Emitter, AreasGrowInStepsBeyondTheShortfall) {
  // JMP takes 8 bytes: exactly filling the capacity keeps the record.
  set(ccb_, emit::program_used, 992);
  ASSERT_EQ(emit(gci_test_jmp, {5}), 0);
  EXPECT_EQ(get(ccb_, emit::program_capacity), 1000);
  EXPECT_EQ(program_, get(ccb_, emit::program));
  // One word more moves the program into a record 2,000 bytes larger, the words kept.
  set(ccb_, emit::program_used, 996);
  const std::int32_t before = program_;
  // 996 + 8 = 1,004 is 4 bytes over, and one step of 2,000 gives 3,000. The write starts at word
  // 249 and so replaces the earlier jump's operand; only that jump's opcode, at word 248, is left
  // to show that the words were copied.
  ASSERT_EQ(emit(gci_test_jmp, {-3}), 0);
  EXPECT_NE(program_, before);
  EXPECT_EQ(get(ccb_, emit::program), program_);
  EXPECT_EQ(get(ccb_, emit::program_capacity), 3000);
  EXPECT_EQ(get(entry_, emit::entry_capacity), 3000);
  EXPECT_EQ(get(entry_, emit::entry_record), program_);
  EXPECT_EQ(get(program_, 248), gci_test_jmp) << "the earlier instruction moved along";
  EXPECT_EQ(get(program_, 250), -3);

  // The data area 2,000 bytes short grows by 4,000; the program follows it.
  std::int32_t status = 0;
  std::int32_t at = 0;
  // 52 + 5,948 = 6,000 is exactly one step over the capacity of 4,000, yet two steps are added: a
  // shortfall gets its whole steps and one more, which leaves 2,000 bytes spare here.
  spall3_c(&status, &pool_, ccb_, &program_, &at, 5948, emit::data_area, emit::bytes_mode);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(at, 52);
  EXPECT_EQ(get(ccb_, emit::data_capacity), 8000);
  EXPECT_EQ(get(program_, emit::program_data_bytes), 8000);
  EXPECT_EQ(get(program_, emit::program_data), get(ccb_, emit::data));
  // Word mode aligns first: 6,000 bytes used and 1 more give word 1,500.
  set(ccb_, emit::data_used, 5999);
  spall3_c(&status, &pool_, ccb_, &program_, &at, 4, emit::data_area, emit::words_mode);
  EXPECT_EQ(at, 1500);
  EXPECT_EQ(get(ccb_, emit::data_used), 6004);
}

TEST_F(Emitter, OpcodesARoutineNeverHoldsAreRefused) {
  ASSERT_EQ(emit(gci_test_beg), 0);
  // After each refusal the state must still be that of the one accepted instruction: next position
  // 23 and 92 used bytes.
  for (const std::int32_t opcode : {0, 222, 219, 56, -1}) {
    EXPECT_EQ(emit(opcode), status_internal) << opcode;
    EXPECT_EQ(get(ccb_, emit::next_position), 23) << opcode;
  }
  EXPECT_TRUE(logged("SPGCI3: Unexpected MAE routine ="));
  EXPECT_EQ(get(ccb_, emit::program_used), 23 * 4);
}

TEST_F(Emitter, DebuggingKeepsASourcePositionPerInstruction) {
  set(ccb_, emit::debugging, 1);
  set(ccb_, emit::source_position, 17);
  const std::int32_t statement = record(20);
  set(statement, 3, 6);
  set(ccb_, emit::statement_attribute, statement);
  ASSERT_EQ(emit(gci_test_beg), 0);
  for (int k = 0; k < 4; ++k) ASSERT_EQ(emit(gci_test_jmp, {1}), 0);
  const std::int32_t table = get(ccb_, emit::positions);
  ASSERT_NE(table, 0);
  EXPECT_EQ(get(ccb_, emit::positions_used), 5);
  EXPECT_GE(get(ccb_, emit::positions_capacity), 5);
  // Three words per entry. The first counts program words from 1 at the program start: word 22
  // gives 1, and the jumps at 23, 25, 27 and 29 give 2, 4, 6 and 8. The second is the source
  // position, expected as 0 for the first entry although 17 is set. The third is the 6 stored in
  // the statement record.
  const std::vector<std::int32_t> expected = {1, 0, 6, 2, 17, 6, 4, 17, 6, 6, 17, 6, 8, 17, 6};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(get(table, static_cast<std::int32_t>(k)), expected[k]) << "word " << k;
  }
}

TEST_F(Emitter, APositionTableThatCannotGrowFailsTheInstruction) {
  set(ccb_, emit::debugging, 1);
  // Creates a real, small table; only its counts are then raised.
  ASSERT_EQ(emit(gci_test_beg), 0);
  const std::int32_t table = get(ccb_, emit::positions);
  // A full table whose doubling no pool record can hold.
  const std::int32_t full = 1 << 27;
  set(ccb_, emit::positions_used, full);
  set(ccb_, emit::positions_capacity, full);
  // Twice 2^27 entries of 12 bytes would need 3,221,225,472 bytes, more than a signed 32-bit count
  // can hold.
  EXPECT_EQ(emit(gci_test_jmp, {1}), status_out_of_memory);
  EXPECT_EQ(get(ccb_, emit::next_position), 23) << "the failed instruction does not count";
  EXPECT_EQ(get(ccb_, emit::positions), table) << "the old table stays for the clean-up";
  set(ccb_, emit::positions_used, 1);
  set(ccb_, emit::positions_capacity, 2);
}

}  // namespace
}  // namespace tavik::psm
