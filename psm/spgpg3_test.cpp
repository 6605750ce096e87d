/*
 * Checks branch distances in an emitted program, for labels defined before the branch and after
 * it. The fixture prepares a program in the pool with its next position at 30, and the tests add
 * label definitions by hand, emit branches to them and read the program words back. Missing labels
 * are checked both when emitting and when resolving.
 */
#include "psm/spgpg3.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "psm/psm_records.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"
#include "psm/sptra3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {
namespace {

constexpr std::int32_t pg_test_jmp = 42;
constexpr std::int32_t pg_test_jmc = 134;  // length 2: its one operand is the branch
constexpr std::int32_t pg_test_isn = 45;   // length 3: value, then the branch

class LabelBranches : public testing::CompilePoolTest {
 protected:
  void SetUp() override {
    CompilePoolTest::SetUp();
    // The 120 bytes in use agree with next position 30 at four bytes a word; the two have to be
    // changed together.
    program_ = pool_allocate_bytes(1000);
    set(ccb_, emit::program, program_);
    set(ccb_, emit::program_capacity, 1000);
    set(ccb_, emit::program_used, 120);
    set(ccb_, emit::next_position, 30);
  }
  void TearDown() override {
    // Frees the program the control block names at the end, since the emitter is handed program_
    // by address.
    pool_free(get(ccb_, emit::program));
    CompilePoolTest::TearDown();
  }
  // A statement node jumping to label n.
  std::int32_t node_to(std::int32_t n) {
    const std::int32_t node = record(node::words);
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, node, labels::label_kind, n);
    EXPECT_EQ(status, 0);
    return node;
  }
  void define(std::int32_t n, std::int32_t position) {
    // The new definition goes to the head of the chain, with the old head as its next word.
    const std::int32_t d = record(3, {get(ccb_, labels::definitions), n, position});
    set(ccb_, labels::definitions, d);
  }
  std::int32_t branch(std::int32_t n, std::int32_t opcode, std::vector<std::int32_t> operands, std::int32_t k) {
    // A status of 99 shows up if the call fails to set one.
    std::int32_t status = 99;
    spgpg3_c(&status, &pool_, ccb_, &program_, node_to(n), opcode, operands.data(), k);
    return status;
  }
  std::int32_t program_ = 0;
};

TEST_F(LabelBranches, BackwardBranchesAtOnceForwardOnesAtTheEnd) {
  define(1, 22);
  // The 99 is a filler that the computed distance has to replace.
  ASSERT_EQ(branch(1, pg_test_jmp, {99}, 1), 0);
  EXPECT_EQ(get(program_, 30), pg_test_jmp);
  EXPECT_EQ(get(program_, 31), 22 - 30) << "a backward branch is complete";
  EXPECT_EQ(get(ccb_, labels::forward), 0);

  // Takes words 32 to 34, so its branch operand is at 34; the next instruction takes 35 and 36.
  ASSERT_EQ(branch(2, pg_test_isn, {7, 99}, 2), 0);  // at 32
  ASSERT_EQ(branch(2, pg_test_jmc, {99}, 1), 0);     // at 35
  EXPECT_EQ(get(program_, 33), 7);
  EXPECT_EQ(get(program_, 34), 0) << "a forward branch waits";
  EXPECT_EQ(get(program_, 36), 0);
  define(2, 40);
  EXPECT_EQ(resolve_forward_branches(&pool_, ccb_, program_), 0);
  // The distance counts from the opcode word, not from the operand: 40 - 32 is 8, although the
  // operand is at 34.
  EXPECT_EQ(get(program_, 34), 40 - 32);
  EXPECT_EQ(get(program_, 36), 40 - 35);
  EXPECT_EQ(get(ccb_, labels::forward), 0);
}

TEST_F(LabelBranches, ANodeWithoutLabelIsAnInternalError) {
  std::int32_t status = 0;
  const std::vector<std::int32_t> operands = {0};
  spgpg3_c(&status, &pool_, ccb_, &program_, record(node::words), pg_test_jmp, operands.data(), 1);
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("SPGPG3: Invalid APO"));
  // The refused branch emitted nothing.
  EXPECT_EQ(get(ccb_, emit::next_position), 30);
  // A reference to a label never defined is reported when the pass resolves.
  ASSERT_EQ(branch(9, pg_test_jmp, {0}, 1), 0);
  EXPECT_EQ(resolve_forward_branches(&pool_, ccb_, program_), status_internal);
  // The chain is emptied even when resolving fails.
  EXPECT_EQ(get(ccb_, labels::forward), 0);
}

}  // namespace
}  // namespace tavik::psm
