// The SQL tool's sign-on on the in-process road, on a database the database generator made:
// the session runs as the program runs it, through the real interface, request layer and
// engine, while the channel underneath rewrites the engine's answer to the recovery-state
// request into that of a server which does not know the request.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/request/channel_seam.h"
#include "client/request/request_block.h"
#include "client/tools/tool_services.h"
#include "server/comm/client_calls.h"
#include "runtime/term/term_test_support.h"
#include "tests/engine_home_test_support.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/session/session.h"

namespace {

constexpr std::string_view signon_database = "signon";
constexpr std::string_view signon_password = "Secret1";
constexpr std::int32_t signon_recovery_request = 75;
constexpr std::int32_t signon_unknown_request = -18551;

// The channel of the child that runs the session: every call goes to the communication
// module; the reply to a recovery-state request comes back with the status a server gives
// a request code it does not know.
struct SignOnChannel {
  tavik::client::ChannelCalls real{};
  bool recovery_pending = false;
  std::int32_t recovery_asked = 0;
  std::int32_t recovery_answered = 0;
};

SignOnChannel& signon_channel() {
  static SignOnChannel c;
  return c;
}

void signon_send(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length) {
  SignOnChannel& c = signon_channel();
  constexpr std::int32_t code_byte = 4 * tavik::client::request::code;
  if (offset == 0 && length >= code_byte + 4) {
    std::int32_t code = 0;
    std::memcpy(&code, buffer + code_byte, sizeof code);
    c.recovery_pending = code == signon_recovery_request;
    if (c.recovery_pending) ++c.recovery_asked;
  }
  c.real.send(record, buffer, offset, length);
}

void signon_receive(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                    std::int32_t timed) {
  SignOnChannel& c = signon_channel();
  c.real.receive(record, buffer, offset, maximum, timed);
  constexpr std::int32_t status_byte = 4 * tavik::client::request::status;
  namespace cr = tavik::server::comm::channel_record;
  if (c.recovery_pending && record[cr::result] == 0 && offset <= status_byte &&
      offset + record[cr::count] >= status_byte + 4) {
    std::memcpy(buffer + status_byte, &signon_unknown_request, sizeof signon_unknown_request);
    c.recovery_pending = false;
    ++c.recovery_answered;
  }
}

// The program's start, with the channel above in place.
std::string signon_session(const std::vector<std::string>& args) {
  SignOnChannel& c = signon_channel();
  c.real = tavik::client::real_channel();
  tavik::client::ChannelCalls calls = c.real;
  calls.send = signon_send;
  calls.receive = signon_receive;
  tavik::client::install_channel(calls);
  std::vector<char*> argv{const_cast<char*>("sqlrun")};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  tavik::sqlrun::run_program(static_cast<int>(argv.size()), argv.data());
  return "asked " + std::to_string(c.recovery_asked) + ", answered " + std::to_string(c.recovery_answered);
}

class SqlrunSignOnInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(
        tavik::testing::generated_database(SYSDBMAKE, signon_database, signon_password, library_, home_));
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override { ASSERT_FALSE(home_.empty()) << "no database"; }

  static inline void* library_ = nullptr;
  static inline std::string home_;
};

TEST_F(SqlrunSignOnInProcess, AServerThatDoesNotKnowTheRecoveryRequestLetsTheUserIn) {
  const std::vector<std::string> args{"-s", "-uSYSADM", "-p" + std::string(signon_password),
                                      std::string(signon_database)};
  const tavik::testing::ChildRun run = tavik::testing::run_on_pipes(
      [&args] { return signon_session(args); }, "select * from information_schema.ext_onerow;\n",
      std::chrono::seconds(120));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.result, "asked 1, answered 1") << run.output;
  EXPECT_NE(run.output.find("1 row found"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
}

}  // namespace
