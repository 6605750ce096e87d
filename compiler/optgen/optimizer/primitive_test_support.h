// Test support for the optimizer's primitives: a compile context with its workspace and an
// optimizer work area, and a runner for calls that leave through the phase trap.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/optgen/optimizer/work_area.h"

namespace tavik::compiler::testing {

class OptimizerPrimitiveTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    start();
    c.phase_work_area = area_.get();
  }

  optimizer::WorkArea& w() { return *area_; }

 private:
  std::unique_ptr<optimizer::WorkArea> area_ = std::make_unique<optimizer::WorkArea>();
};

}  // namespace tavik::compiler::testing
