// Test support for the code generator's pieces: a compile context with its workspace, a
// tree area and a code generator work area, a code block opened over it, and a runner for
// calls that leave through the phase trap.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::testing {

// Opcodes the tests expect, by mnemonic.
namespace opcode = codegen::op;

class CodegenTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    start();
    c.phase_work_area = area_.get();
    c.statement_type = 1;
    qqwsop(&c);  // the tree's area
  }

  codegen::WorkArea& w() { return *area_; }

  // A node of `words` cleared words in the tree's area (before a code block is opened: the
  // tree's area takes no nodes after that).
  std::int32_t blank_node(std::int32_t words) {
    const std::int32_t n = qqwsal(&c, 4 * words);
    for (std::int32_t i = 0; i < words; ++i) set_word(c, n, i, 0);
    return n;
  }

  // Opens the code block with its SECTION DESCRIPTOR and the program start right behind it
  // (or behind `list_bytes` of descriptor lists).
  void open_block(std::int32_t list_bytes = 0) {
    qbmemi(&c);
    qbopsd(&c);
    if (list_bytes > 0) qbseal(&c, list_bytes);
    qboppg(&c);
  }

  // Words of the program from its start to the end of the block.
  std::vector<std::int32_t> program() {
    const std::int32_t start = w().block.program_start;
    std::vector<std::int32_t> words(static_cast<std::size_t>(qbgnia(&c)));
    for (std::size_t i = 0; i < words.size(); ++i) {
      words[i] = codegen::block_word(c, start + static_cast<std::int32_t>(i));
    }
    return words;
  }

 private:
  std::unique_ptr<codegen::WorkArea> area_ = std::make_unique<codegen::WorkArea>();
};

}  // namespace tavik::compiler::testing
