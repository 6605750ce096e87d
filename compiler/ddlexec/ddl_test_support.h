// Test scaffolding of the DDL executor's tests: a compile context with an open work-space
// area, as an executor finds it, and a fake catalog whose current ident the test names.
#pragma once

#include <memory>
#include <string>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace tavik::compiler::testing {

class DdlTest : public CompilerTest {
 protected:
  explicit DdlTest(std::string ident = "OWNER") : ident_(std::move(ident)) {}
  void SetUp() override {
    CompilerTest::SetUp();
    start();
    qqwsop(&c);
    fake::Catalog catalog;
    catalog.ident = ident_;
    dictionary_ = std::make_unique<fake::FakeDictionary>(catalog);
    dictionary_->install();
  }
  void TearDown() override {
    dictionary_.reset();
    CompilerTest::TearDown();
  }
  std::string ident_;
  std::unique_ptr<fake::FakeDictionary> dictionary_;
};

}  // namespace tavik::compiler::testing
