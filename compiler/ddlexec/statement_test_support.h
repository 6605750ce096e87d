// Test scaffolding of the executors' tests: a statement compiled from its SQL text through
// the compile driver, whose executor runs over the recording fake of the dictionary
// operations; the codes and items of the messages it reported.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/semantic/stored_tree_test_support.h"

namespace tavik::compiler::testing {

using Codes = std::vector<std::int32_t>;

// The source texts the executors stored, in order, once keep_stored_sources() has put the
// keeping operation in the place of the fake's own.
inline std::vector<std::string>& stored_sources() {
  static std::vector<std::string> sources;
  return sources;
}
inline void keep_stored_source(std::int32_t* status, const std::int32_t*, const std::int32_t* lengths,
                               const std::uint8_t* text, const std::uint8_t*) {
  std::string source;
  for (std::int32_t k = 0; text != nullptr && k < lengths[1]; ++k) source += static_cast<char>(text[3 * k + 2]);
  stored_sources().push_back(source);
  status[0] = 0;
}
inline void keep_stored_sources() {
  auto table = ddl::dictionary_operations();
  table.ddcod3 = keep_stored_source;
  ddl::install_operations(table);
  stored_sources().clear();
}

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
  // Compiles the statement through the driver in the given compile mode, with the object
  // whose references are recorded; the codes reported.
  Codes compile(std::string_view sql, std::int32_t mode, std::int32_t dictionary_object) {
    operations.clear();
    clear_reported();
    std::vector<std::uint8_t> text;  // three bytes a character, as dqsqm2 takes it
    for (char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size() / 3);
    std::array<std::int32_t, option::words> options{};
    options[option::mode] = mode;
    options[option::session] = session_;
    options[option::dictionary] = dictionary_object;
    std::array<std::int32_t, result::words> r{};
    dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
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
  // Runs a statement that succeeds with one call of the operation: that call, committed.
  ddl::testing::RecordedCall only_call(std::string_view sql, const std::string& operation) {
    EXPECT_EQ(run(sql), Codes{}) << sql;
    const auto calls = operations.calls_of(operation);
    EXPECT_EQ(calls.size(), 1u) << sql;
    const auto ends = operations.calls_of("ddetr3");
    EXPECT_TRUE(!ends.empty() && ends[0].status_in == 0) << sql << " is committed";
    return calls.empty() ? ddl::testing::RecordedCall{} : calls[0];
  }
  // A statement whose operation answers a refusal: the message codes, the items of its one
  // message (when one is expected) and nothing committed.
  struct Answer {
    const char* sql;
    const char* operation;
    std::int32_t status;
    Codes codes;
    std::string items;
  };
  void expect_answer(const Answer& k) {
    operations.script(k.operation, {k.status});
    EXPECT_EQ(run(k.sql), k.codes) << k.sql << " " << k.status;
    EXPECT_EQ(items(), std::vector<std::string>{k.items}) << k.sql << " " << k.status;
    EXPECT_TRUE(nothing_committed()) << k.sql;
  }
  ddl::testing::OperationsFake operations;
};

}  // namespace tavik::compiler::testing
