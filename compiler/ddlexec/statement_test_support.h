// Test scaffolding of the executors' tests: a statement compiled from its SQL text through
// the compile driver, whose executor runs over the recording fake of the dictionary
// operations; the codes and items of the messages it reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"

namespace tavik::compiler::testing {

using Codes = std::vector<std::int32_t>;

class StatementTest : public DdlTest {
 protected:
  using DdlTest::DdlTest;
  // Compiles the statement (analysed first when `analyse`); the codes reported.
  Codes run(std::string_view sql, bool analyse = false) {
    operations.clear();
    clear_reported();
    run_probe(session_, sql, analyse, [](CompileContext&) {});
    return codes();
  }
  static Codes codes() {
    Codes out;
    for (const auto& r : reported()) out.push_back(r.code);
    return out;
  }
  // The item lists of the messages, in order.
  static std::vector<std::string> items() {
    std::vector<std::string> out;
    for (const auto& r : reported()) out.push_back(r.text);
    return out;
  }
  // The operations called, in order, without the dictionary transaction's own.
  std::vector<std::string> catalog_calls() const {
    std::vector<std::string> out;
    for (const auto& name : operations.names())
      if (name != "ddbtr3" && name != "ddetr3") out.push_back(name);
    return out;
  }
  // True when the statement began no transaction or rolled the one it began back.
  bool nothing_committed() const {
    for (const auto& end : operations.calls_of("ddetr3"))
      if (end.status_in != 1) return false;
    return true;
  }
  ddl::testing::OperationsFake operations;
};

}  // namespace tavik::compiler::testing
