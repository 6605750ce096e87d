// The generator's stacks: their limits, what a push starts, the peek by depth, the order in
// which the scan queue gives records back and the underflows.
#include "compiler/optgen/codegen/stacks.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/optgen/codegen/codegen_test_support.h"

namespace tavik::compiler::testing {
namespace {

using StacksTest = CodegenTest;
namespace qw = codegen::query_word;
namespace sw = codegen::scan_word;

// Word 1 carries a different value into each push, so the peeks and pops below can tell which
// record they got. A push saves the current record and starts a fresh one: word 1 is 0, join_top
// is back at -1 and the nesting level is one higher.
TEST_F(StacksTest, QueryStackHoldsThirtySevenNestedBlocks) {
  qbqini(&c);
  EXPECT_EQ(w().q(qw::join_top), -1);
  w().q(qw::nesting) = 1;
  for (std::int32_t i = 0; i < codegen::query_stack_limit; ++i) {
    w().q(1) = 100 + i;
    w().q(qw::join_top) = 7;
    qbqpsh(&c);
    ASSERT_EQ(w().q(1), 0);
    ASSERT_EQ(w().q(qw::nesting), i + 2);
    ASSERT_EQ(w().q(qw::join_top), -1);
  }
  EXPECT_EQ(exit_code([&] { qbqpsh(&c); }), codegen::err::query_stack);
  // The top counts from 0, so a full stack leaves it at the limit less one, and the refused push
  // has not moved it.
  EXPECT_EQ(w().stacks.query_top, codegen::query_stack_limit - 1);

  // Depth 1 is the record pushed last and depth query_stack_limit the first one, 100. Depth 0
  // reads the current record, whose nesting has reached the limit plus one. The copy counts from 0
  // where q() counts from 1, hence nesting - 1.
  std::vector<std::int32_t> out(codegen::query_record_words, 55);
  std::int32_t flag = 9;
  qbrqsk(&c, 1, out.data(), &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out[0], 100 + codegen::query_stack_limit - 1);
  qbrqsk(&c, codegen::query_stack_limit, out.data(), &flag);
  EXPECT_EQ(out[0], 100);
  std::fill(out.begin(), out.end(), 55);
  // The top plus 2 is one deeper than the oldest record: the flag turns -1 and the filler 55 stays
  // in the output.
  qbrqsk(&c, w().stacks.query_top + 2, out.data(), &flag);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(out[0], 55);
  qbrqsk(&c, -1, out.data(), &flag);
  EXPECT_EQ(flag, -1);
  qbrqsk(&c, 0, out.data(), &flag);
  EXPECT_EQ(out[qw::nesting - 1], codegen::query_stack_limit + 1);

  for (std::int32_t i = codegen::query_stack_limit - 1; i >= 0; --i) {
    qbqpop(&c);
    ASSERT_EQ(w().q(1), 100 + i);
    ASSERT_EQ(w().q(qw::join_top), 7);
  }
  EXPECT_EQ(exit_code([&] { qbqpop(&c); }), codegen::err::query_underflow);
}

TEST_F(StacksTest, ScanStackCarriesTheNestingLevels) {
  qbsini(&c);
  w().s(sw::nesting) = 1;
  w().s(sw::query_nesting) = 3;
  w().s(1) = 42;
  // A scan push raises the scan nesting from 1 to 2 but carries the query nesting of 3 over
  // unchanged.
  qbspsh(&c);
  EXPECT_EQ(w().s(1), 0);
  EXPECT_EQ(w().s(sw::nesting), 2);
  EXPECT_EQ(w().s(sw::query_nesting), 3);
  // Counting starts at 1 because one push has already been made.
  for (std::int32_t i = 1; i < codegen::scan_stack_limit; ++i) qbspsh(&c);
  EXPECT_EQ(exit_code([&] { qbspsh(&c); }), codegen::err::scan_stack);

  std::vector<std::int32_t> out(codegen::scan_record_words);
  std::int32_t flag = 0;
  qbrssk(&c, codegen::scan_stack_limit, out.data(), &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out[0], 42);
  qbrssk(&c, codegen::scan_stack_limit + 1, out.data(), &flag);
  EXPECT_EQ(flag, -1);
  for (std::int32_t i = 0; i < codegen::scan_stack_limit; ++i) qbspop(&c);
  EXPECT_EQ(w().s(1), 42);
  EXPECT_EQ(exit_code([&] { qbspop(&c); }), codegen::err::scan_underflow);
}

TEST_F(StacksTest, ScanQueueGivesRecordsBackInTheOrderSaved) {
  qbsini(&c);
  // Several rounds, so that the ring wraps past its last slot.
  for (std::int32_t round = 0; round < 200; ++round) {
    // Three records wait at once, so a stack would give round 0 back as 3, 2, 1 and fail.
    for (std::int32_t i = 1; i <= 3; ++i) {
      w().s(1) = round * 10 + i;
      qbssav(&c);
    }
    for (std::int32_t i = 1; i <= 3; ++i) {
      qbsres(&c);
      ASSERT_EQ(w().s(1), round * 10 + i) << round;
    }
  }
  EXPECT_EQ(exit_code([&] { qbsres(&c); }), codegen::err::queue_underflow);
}

TEST_F(StacksTest, ScanQueueHoldsAtMostTwoHundredFiftyFiveRecords) {
  qbsini(&c);
  // The ring takes one record fewer than it has slots.
  for (std::int32_t i = 0; i < codegen::scan_queue_slots - 1; ++i) {
    w().s(1) = i;
    qbssav(&c);
  }
  EXPECT_EQ(exit_code([&] { qbssav(&c); }), codegen::err::scan_queue);
  // The refused save has not overwritten the oldest record, which still comes back first.
  qbsres(&c);
  EXPECT_EQ(w().s(1), 0);
}

TEST_F(StacksTest, GenerationStackHoldsOneHundredTwentyEightTargets) {
  qbgini(&c);
  for (std::int32_t i = 0; i < codegen::generation_stack_limit; ++i) {
    const codegen::TargetRecord record = {i, -1, 10, 1, 0};
    qbgpsh(&c, record.data());
  }
  const codegen::TargetRecord extra{};
  EXPECT_EQ(exit_code([&] { qbgpsh(&c, extra.data()); }), codegen::err::generation_stack);
  codegen::TargetRecord out{};
  // Targets come back last in, first out, with every word as pushed.
  for (std::int32_t i = codegen::generation_stack_limit - 1; i >= 0; --i) {
    qbgpop(&c, out.data());
    ASSERT_EQ(out, (codegen::TargetRecord{i, -1, 10, 1, 0}));
  }
  EXPECT_EQ(exit_code([&] { qbgpop(&c, out.data()); }), codegen::err::generation_underflow);
}

}  // namespace
}  // namespace tavik::compiler::testing
