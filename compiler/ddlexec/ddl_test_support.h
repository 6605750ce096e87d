// Test scaffolding of the DDL executor's tests: a compile context with an open work-space
// area, as an executor finds it, and a fake catalog (empty unless the test gives one)
// whose current ident the test names.
#pragma once

#include <memory>
#include <string>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace tavik::compiler::testing {

class DdlTest : public CompilerTest {
 protected:
  explicit DdlTest(std::string ident = "OWNER", fake::Catalog catalog = {})
      : ident_(std::move(ident)), catalog_(std::move(catalog)) {}
  void SetUp() override {
    CompilerTest::SetUp();
    start(workspace_bytes_);
    qqwsop(&c);
    catalog_.ident = ident_;
    dictionary_ = std::make_unique<fake::FakeDictionary>(catalog_);
    dictionary_->install();
  }
  void TearDown() override {
    dictionary_.reset();
    CompilerTest::TearDown();
  }
  std::string ident_;
  fake::Catalog catalog_;
  std::int32_t workspace_bytes_ = initial_workspace_bytes;
  std::unique_ptr<fake::FakeDictionary> dictionary_;
};

}  // namespace tavik::compiler::testing
