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
#include "compiler/optgen/codegen/work_area.h"

namespace tavik::compiler::testing {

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

  // The code of the condition a call left with through the phase trap; 0 when it returned.
  template <class Call>
  std::int32_t exit_code(const Call& call) {
    if (!unwinds(c, call)) return 0;
    const std::vector<Condition> conditions = reported();
    return conditions.empty() ? 0 : conditions.back().code;
  }

 private:
  std::unique_ptr<codegen::WorkArea> area_ = std::make_unique<codegen::WorkArea>();
};

}  // namespace tavik::compiler::testing
