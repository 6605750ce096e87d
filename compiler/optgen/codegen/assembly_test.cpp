// The code block: merging emitters, typed moves, branch resolution, the closed block's
// SECTION DESCRIPTOR and the label and patch limits.
#include "compiler/optgen/codegen/assembly.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/optgen/codegen/codegen_test_support.h"
#include "exec/da2/mae_test_support.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::testing {
namespace {

namespace sd = exec::section_descriptor;
using Words = std::vector<std::int32_t>;

using opcode::snv;
using opcode::mvb;
using opcode::mvc;
using opcode::mvn;
using opcode::mvp;
using opcode::muc;
using opcode::jmp;
using opcode::beg;
using opcode::end;

using AssemblyTest = CodegenTest;

TEST_F(AssemblyTest, AdjacentNullRangesMergeIntoOneInstruction) {
  struct Case {
    std::array<std::int32_t, 3> first;   // opcode, offset, bytes
    std::array<std::int32_t, 3> second;
    Words expected;
  };
  const std::vector<Case> cases = {
      {{snv, 100, 4}, {snv, 104, 6}, {snv, 100, 10}},             // continues the last range
      {{snv, 104, 6}, {snv, 100, 4}, {snv, 100, 10}},             // ends where the last begins
      {{snv, 100, 4}, {0, 104, 6}, {snv, 100, 4, snv, 104, 6}},   // opcode 0 stays on its own
      {{snv, 100, 4}, {snv, 105, 6}, {snv, 100, 4, snv, 105, 6}}, // a gap
  };
  for (const Case& k : cases) {
    open_block();
    const std::int32_t first = qbemt3(&c, k.first[0], k.first[1], k.first[2]);
    const std::int32_t second = qbemt3(&c, k.second[0], k.second[1], k.second[2]);
    EXPECT_EQ(program(), k.expected) << k.second[0] << " " << k.second[1];
    EXPECT_EQ(second, k.expected.size() == 3 ? first : first + 3);
  }
}

TEST_F(AssemblyTest, AdjacentMovesMergeUnlessTheMergedRangesOverlap) {
  struct Case {
    std::array<std::int32_t, 3> first;   // target, source, bytes
    std::array<std::int32_t, 3> second;
    Words expected;
  };
  const std::vector<Case> cases = {
      {{50, 0, 10}, {60, 10, 5}, {mvb, 50, 0, 15}},                    // continues the last move
      {{60, 10, 5}, {50, 0, 10}, {mvb, 50, 0, 15}},                    // lies just before it
      {{10, 0, 10}, {20, 10, 10}, {mvb, 10, 0, 10, mvb, 20, 10, 10}},  // 10..30 would read 0..20
      {{50, 0, 10}, {60, 20, 5}, {mvb, 50, 0, 10, mvb, 60, 20, 5}},    // sources not adjacent
  };
  for (const Case& k : cases) {
    open_block();
    qbemt4(&c, mvb, k.first[0], k.first[1], k.first[2]);
    qbemt4(&c, mvb, k.second[0], k.second[1], k.second[2]);
    EXPECT_EQ(program(), k.expected) << k.second[0];
  }
}

TEST_F(AssemblyTest, TypedMovesOfFittingLengthsBecomeByteMoves) {
  struct Case {
    std::int32_t opcode, target, target_length, source, source_length;
    Words expected;
  };
  const std::vector<Case> cases = {
      {mvc, 100, 5, 200, 10, {mvb, 100, 200, 6}},
      {mvc, 100, 10, 200, 5, {mvc, 100, 10, 200, 5}},
      {mvp, 100, 5, 200, 5, {mvb, 100, 200, 6}},
      {muc, 100, 4, 200, 4, {mvb, 100, 200, 13}},
      {muc, 100, 5, 200, 4, {muc, 100, 5, 200, 4}},
      {mvn, 100, 7, 200, 7, {mvb, 100, 200, 5}},
      {mvn, 100, 7, 200, 9, {mvn, 100, 7, 200, 9}},
      {codegen::move_exact_bytes, 100, 40, 200, 0, {mvb, 100, 200, 40}},
  };
  for (const Case& k : cases) {
    open_block();
    qbemt5(&c, k.opcode, k.target, k.target_length, k.source, k.source_length);
    EXPECT_EQ(program(), k.expected) << k.opcode << " " << k.target_length;
  }
  // A byte move from a typed move still merges with the move before it.
  open_block();
  qbemt4(&c, mvb, 50, 0, 10);
  qbemt5(&c, mvc, 60, 5, 10, 9);
  EXPECT_EQ(program(), (Words{mvb, 50, 0, 16}));
}

TEST_F(AssemblyTest, BranchesResolveToDistancesFromTheirInstruction) {
  open_block(12);
  qbemt1(&c, beg);
  const std::int32_t label = qbglno(&c);
  const std::int32_t forward = qbemt2(&c, jmp, 0);
  qbptpa(&c, label, forward, 1);
  qbptla(&c, label, qbgnia(&c));
  const std::int32_t self = qbemt2(&c, jmp, qbcria(&c, qbgnia(&c)));
  const std::int32_t back = qbemt2(&c, jmp, qbcria(&c, forward));
  qbemt2(&c, end, 0);
  EXPECT_EQ(self, forward + 2);
  std::int32_t area = 0;
  qbmemc(&c, &area);
  const std::int32_t jmp_length = exec::instruction_info(jmp).length;
  EXPECT_EQ(program(), (Words{beg, jmp, jmp_length, jmp, 0, jmp, forward - back, end, 0}));
}

// A label bound behind a move is where a branch lands: the move that follows stays an
// instruction of its own, or the branch would skip it inside the move before.
TEST_F(AssemblyTest, AMoveAtABoundLabelIsNotMergedIntoTheMoveBefore) {
  for (const bool nulls : {false, true}) {
    open_block(12);
    qbemt1(&c, beg);
    const std::int32_t label = qbglno(&c);
    qbptpa(&c, label, qbemt2(&c, jmp, 0), 1);
    if (nulls) {
      qbemt3(&c, snv, 800, 4);
      qbptla(&c, label, qbgnia(&c));
      qbemt3(&c, snv, 804, 6);
    } else {
      qbemt4(&c, mvb, 800, 400, 10);
      qbptla(&c, label, qbgnia(&c));
      qbemt4(&c, mvb, 810, 410, 5);
    }
    qbemt2(&c, end, 0);
    std::int32_t area = 0;
    qbmemc(&c, &area);
    const std::int32_t jmp_length = exec::instruction_info(jmp).length;
    const Words expected = nulls ? Words{beg, jmp, jmp_length + 3, snv, 800, 4, snv, 804, 6, end, 0}
                                 : Words{beg, jmp, jmp_length + 4, mvb, 800, 400, 10, mvb, 810, 410, 5, end, 0};
    EXPECT_EQ(program(), expected) << nulls;
    // The branch's path runs the second move.
    tavik::testing::MaeRun mae;
    tavik::testing::Assembler code;
    code.code() = program();
    mae.load(code);
    ASSERT_FALSE(HasFatalFailure());
    std::memcpy(mae.bytes() + 400, "abcdefghijklmno", 15);
    std::memset(mae.bytes() + 800, 'z', 15);
    mae.run();
    EXPECT_EQ(mae.rvec(exec::rvec::rcode), 0);
    EXPECT_EQ(mae.text_at(800, 15), nulls ? std::string_view("zzzz\xff\xff\xff\xff\xff\xffzzzzz", 15)
                                          : std::string_view("zzzzzzzzzzklmno"))
        << nulls;
  }
}

TEST_F(AssemblyTest, ClosingWritesTheDescriptorAndAppendsTheStorageImage) {
  c.statement_type = 57;
  open_block(8);
  EXPECT_GT(w().block.program_start, codegen::descriptor_words - 1);
  qbemt1(&c, beg);
  qbemt2(&c, end, 0);
  // A storage image of 54 bytes with 52 of constant storage, as the storage allocators leave it.
  std::array<std::uint8_t, 54> image{};
  image[48] = 0x11;
  image[53] = 0x22;
  c.storage_image = image.data();
  w().storage.next_free = static_cast<std::int32_t>(image.size());
  w().storage.constant_size = 52;
  // The workspace where the image goes holds what earlier work left there.
  const std::int32_t next =
      (area_word(c, w().block.code_area, ws::header_used) - w().block.descriptor_offset) / 4;
  std::memset(qbsaad(&c, next), 0xA5, 64);
  std::int32_t area = 0;
  qbmemc(&c, &area);
  EXPECT_EQ(area, w().block.code_area);
  EXPECT_EQ(area_word(c, area, ws::header_user), w().block.descriptor_offset);
  const std::int32_t storage = codegen::descriptor_word(c, sd::storage_offset);
  EXPECT_EQ(storage, w().block.program_start + 3);
  EXPECT_EQ(c.storage_image_index, storage);
  const std::array<std::int32_t, 6> head = {1, 57, w().block.program_start, storage, 14, 13};
  for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(codegen::descriptor_word(c, i), head[i]) << i;
  for (std::int32_t i = sd::compound_stack; i <= sd::current_user; ++i) EXPECT_EQ(codegen::descriptor_word(c, i), -1);
  EXPECT_EQ(qbsaad(&c, storage)[48], 0x11);
  EXPECT_EQ(qbsaad(&c, storage)[53], 0x22);
  // The image's last word ends in zeros, not in the workspace's leftovers.
  EXPECT_EQ(qbsaad(&c, storage)[54], 0);
  EXPECT_EQ(qbsaad(&c, storage)[55], 0);
  // The block as the driver copies it: from the descriptor to the area's end.
  EXPECT_EQ(area_word(c, area, ws::header_used) - w().block.descriptor_offset, 4 * (storage + 14));
  c.storage_image = nullptr;
}

// The emitters write to the block's area without making it current or looking for it in the
// chain: an area taken and given back meanwhile changes nothing, and an area opened after the
// block still stops its growth.
TEST_F(AssemblyTest, EmitsGoToTheBlockUntilAnAreaIsOpenedAfterIt) {
  open_block();
  qbemt1(&c, beg);
  // A top area between two emits, current while the first is written, as a stored tree's
  // read would hold one.
  const std::int32_t tree = qqwsrb(&c);
  const std::int32_t top = qqwsoc(&c, 64);
  qbemt3(&c, snv, 100, 4);
  EXPECT_EQ(qqwsrb(&c), top);
  qqwswb(&c, tree);
  qqwscc(&c, top);
  qbemt3(&c, snv, 104, 4);
  qbemt2(&c, end, 0);
  EXPECT_EQ(qqwsrb(&c), tree);
  EXPECT_EQ(program(), (Words{beg, snv, 100, 8, end, 0}));
  // A bottom area after the block: the next instruction is refused rather than written
  // into the area that follows.
  qqwsop(&c);
  EXPECT_EQ(exit_code([&] { qbemt1(&c, end); }), tavik::compiler::err::closed_area);
}

TEST_F(AssemblyTest, LabelAndPatchTablesStopAtTheirLimits) {
  open_block();
  for (std::int32_t i = 1; i <= codegen::label_limit; ++i) ASSERT_EQ(qbglno(&c), i);
  EXPECT_EQ(exit_code([&] { qbglno(&c); }), codegen::err::label_table);
  for (std::int32_t i = 0; i < codegen::patch_limit; ++i) qbptpa(&c, 1, 0, 1);
  EXPECT_EQ(exit_code([&] { qbptpa(&c, 1, 0, 1); }), codegen::err::patch_table);
}

}  // namespace
}  // namespace tavik::compiler::testing
