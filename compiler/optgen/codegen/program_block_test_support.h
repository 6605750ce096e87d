// Test support for compiled statements as the compile driver hands them back: the SQL-pool
// block of a program (SECTION DESCRIPTOR, lists, program, storage image) checked the way
// its users take it - the descriptor printer prints its header, the lister decodes every
// instruction, the load check takes the program as it lies in the block - and the program
// and storage image split out for a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exec/datop2/program_check.h"
#include "exec/dt2/descriptor_printer.h"
#include "exec/dt2/dt2_test_support.h"
#include "exec/dt2/lister.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::testing::program_blocks {

// What the checks found in one block.
struct CheckedBlock {
  std::vector<std::int32_t> program;  // from SD word 2 to the storage image
  std::vector<std::int32_t> image;    // the storage image, SD word 4 words
  std::int32_t constant_word = 0;     // the image's data-area word 12
  // The input and output lists: each entry's byte offset in the data area and its length.
  std::vector<std::pair<std::int32_t, std::int32_t>> inputs, outputs;
  std::vector<std::string> descriptor_lines;
  std::vector<std::string> listing;   // one line per instruction (and any line the lister adds)
  std::int32_t instructions = 0;
  exec::ProgramCheck check;
};

inline bool damaged(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    if (l.rfind("*** Damaged", 0) == 0) return true;
  }
  return false;
}

// Checks the block at SQL-pool handle `handle` of `pool`; `what` names the statement in
// failure messages. Fatal failures for a block whose words do not describe it.
inline void check_block(const std::int32_t* pool, std::int32_t handle, std::string_view what, CheckedBlock& out) {
  namespace sd = exec::section_descriptor;
  namespace dc = exec::decode;
  ASSERT_GT(handle, 0) << what;
  const std::int32_t* block = pool + handle - 1;
  const std::int32_t words = sql_pool_record_words(pool, handle);
  const std::int32_t start = block[sd::program_start];
  const std::int32_t storage = block[sd::storage_offset];
  const std::int32_t size = block[sd::storage_size];
  ASSERT_GE(start, sd::image_words) << what;
  ASSERT_GT(storage, start) << what;
  ASSERT_LE(storage + size, words) << what;
  out.program.assign(block + start, block + storage);
  out.image.assign(block + storage, block + storage + size);
  out.constant_word = size > exec::constant_area_word ? out.image[exec::constant_area_word] : 0;
  const auto entries = [&](std::int32_t list, std::int32_t count, auto& into) {
    into.clear();
    for (std::int32_t k = 0; k < block[count]; ++k) {
      const std::int32_t at = block[list] + 2 * k;
      ASSERT_LE(at + 2, words) << what;
      into.emplace_back(block[at], block[at + 1]);
    }
  };
  ASSERT_NO_FATAL_FAILURE(entries(sd::input_start, sd::input_size, out.inputs));
  ASSERT_NO_FATAL_FAILURE(entries(sd::output_start, sd::output_size, out.outputs));

  exec::testing::OutputRecord printed(8000);
  dtdsd2_c(pool, handle, printed.data(), 0);
  EXPECT_TRUE(printed.guards_intact()) << what;
  out.descriptor_lines = exec::testing::trimmed(printed.lines());

  // Every instruction from position 1 to the program's end, one decode each.
  exec::testing::OutputRecord listed(40000);
  const auto program_words = static_cast<std::int32_t>(out.program.size());
  std::int32_t position = 1;
  while (position <= program_words) {
    std::int32_t result[dc::words] = {0, 0, 0, dc::mode_listing};
    dttin2_c(result, out.program.data() + (position - 1), program_words - position + 1, out.image.data(), size,
             position, nullptr, 0, listed.data());
    ASSERT_NE(result[dc::status], dc::err_unknown_opcode) << what << ": position " << position;
    ASSERT_GT(result[dc::length], 0) << what;
    position += result[dc::length];
    ++out.instructions;
  }
  EXPECT_EQ(position, program_words + 1) << what;
  EXPECT_TRUE(listed.guards_intact()) << what;
  out.listing = exec::testing::trimmed(listed.lines());

  out.check = exec::check_program(out.program, {4 * size, out.constant_word});
}

// The whole check: the descriptor printed without a damage line, the program listed
// instruction by instruction without one, and passing the load check as it lies.
inline void expect_sound_block(const std::int32_t* pool, std::int32_t handle, std::string_view what,
                               CheckedBlock& out) {
  ASSERT_NO_FATAL_FAILURE(check_block(pool, handle, what, out));
  ASSERT_FALSE(out.descriptor_lines.empty()) << what;
  EXPECT_EQ(out.descriptor_lines.front(), "SECTION DESCRIPTOR") << what;
  EXPECT_FALSE(damaged(out.descriptor_lines)) << what;
  EXPECT_EQ(out.descriptor_lines.back(), "-------") << what << ": the print reaches its PROGRAM heading";
  EXPECT_FALSE(damaged(out.listing)) << what;
  EXPECT_GE(static_cast<std::int32_t>(out.listing.size()), out.instructions) << what;
  EXPECT_EQ(out.check.code, 0) << what << ": refused at position " << out.check.position;
}

}  // namespace tavik::testing::program_blocks
