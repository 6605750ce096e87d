// Test support for the optimizer on real trees: statements compiled from SQL text through
// the compile driver in mode 0 against the test dictionary, so that the real optimizer
// runs after semantic analysis. What a test reads of the annotated tree it reads in the
// code generator stub's hook, which runs after the optimizer on the same workspace, and
// what a solution routine was handed it reads in the solution stub's hook.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/binding_test_support.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/optgen/optimizer/forward_stubs.h"

namespace tavik::compiler::testing {

class OptimizerTest : public WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    optimizer::stubs::reset_stubs();
  }
  void TearDown() override {
    optimizer::stubs::reset_stubs();
    WalkTest::TearDown();
  }

  // Compiles in mode 0 and expects no condition.
  Compiled run(std::string_view sql) {
    const Compiled r = compile(sql, {.mode = mode_normal});
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << sql;
    return r;
  }

  void install(fake::Catalog catalog) {
    fake_ = std::make_unique<fake::FakeDictionary>(std::move(catalog));
    fake_->install();
  }

  std::unique_ptr<fake::FakeDictionary> fake_;
};

}  // namespace tavik::compiler::testing
