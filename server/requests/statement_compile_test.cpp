/*
 * Compiles a malformed statement on a session of the shared pool and checks what a failed compile
 * leaves: the same negative status in the status block and the work area, no descriptor, and the
 * session's next diagnostics size in the options.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/front/driver/compile_records.h"
#include "exec/records/request_layout.h"
#include "server/requests/compile_unit.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::compile_unit {
namespace {

class StatementCompileTest : public tavik::testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
  }
  // Widens the text to three bytes a character, two zeros and then the code: "S" becomes 0, 0,
  // 0x53.
  static std::vector<std::uint8_t> text3(std::string_view sql) {
    std::vector<std::uint8_t> t;
    for (const char ch : sql) t.insert(t.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    return t;
  }
  std::int32_t usr_ = 0;
};

TEST_F(StatementCompileTest, FailedCompileIsTheResultAndLeavesTheDiagnosticsSize) {
  namespace opt = compiler::option;
  const auto text = text3("SELEC 1 FROM");
  std::int32_t status[3] = {0, usr_, 0};
  std::array<std::int32_t, compile_work::words> work{};
  // Nonzero on entry, so the zero descriptor checked below must have been written by the call.
  work.fill(-5);
  std::array<std::int32_t, opt::words> options{};
  options[opt::mode] = 1;
  options[opt::session] = usr_;
  std::int32_t start = 0;
  // The length is passed in characters, not bytes: 36 / 3 = 12.
  dqccp2_c(status, work.data(), text.data(), &start, static_cast<std::int32_t>(text.size() / 3), nullptr,
           options.data(), nullptr, nullptr);
  EXPECT_LT(status[0], 0);
  EXPECT_EQ(status[0], work[compile_work::status]);
  EXPECT_EQ(work[compile_work::descriptor], 0);
  EXPECT_EQ(word(usr_, exec::usr_block::next_diag_size), options[opt::value]);
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit
