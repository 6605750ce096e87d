// The client request layer on the in-process road: the location file names a database home
// that takes logins, the connect opens the in-process channel (the engine library loaded by
// its bare name) and starts the engine normally, and the engine answers the handshake,
// accepts the login and ends the session.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/request/connect.h"
#include "client/request/context.h"
#include "client/request/engine_stubs.h"
#include "client/request/request_block.h"
#include "client/request/scripted_channel_test_support.h"
#include "client/request/transport.h"
#include "runtime/platform/critical_section.h"
#include "runtime/text/login_password.h"
#include "server/comm/client_calls.h"
#include "server/comm/comm_kernel.h"
#include "tests/engine_home_test_support.h"

namespace tavik::client {
namespace {

// Takes one login session over the in-process road twice: once through entries that keep their
// request area in process-wide storage, once through entries that get a context and a block from
// the caller. Both tests connect, log in, end the session and disconnect in that order, and both
// expect the engine's Mapstate to be back at loaded. The suite first makes the home and names the
// location file in the environment, because the connects find the database through it.
constexpr std::int32_t normal_start = 0;

// The login record of code 86 as a word buffer: the connect record with the name and the
// password scrambled with it.
std::vector<std::int32_t> login_buffer(std::string_view name, std::string_view password) {
  // Nine header words come before the texts, and the texts are rounded up to whole words. ADAM and
  // secret make 10 bytes, so (10 + 3) / 4 = 3 text words and a record of 12 words, which is also
  // the value of b[0].
  constexpr std::int32_t header = 9;
  const auto texts = static_cast<std::int32_t>(name.size() + password.size());
  std::vector<std::int32_t> b(static_cast<std::size_t>(header + (texts + 3) / 4), 0);
  b[0] = static_cast<std::int32_t>(b.size());
  b[3] = 2;  // transaction start mode
  b[6] = static_cast<std::int32_t>(name.size());
  b[7] = static_cast<std::int32_t>(password.size());
  auto* text = reinterpret_cast<std::uint8_t*>(b.data() + header);
  std::memcpy(text, name.data(), name.size());
  std::memcpy(text + name.size(), password.data(), password.size());
  // Works in place on the copy in the record and takes the name from the record too, so both texts
  // must be copied before this call.
  login::scramble_password({text + name.size(), password.size()}, {text, name.size()});
  return b;
}

class ClientInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TAVIK_MODE", "single", 1);
    ASSERT_NO_FATAL_FAILURE(tavik::testing::login_engine_home(ENGINE_HOME_MAKER, library_, home_));
    hosts_ = home_ + "/sqlhosts";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before a connect reads it.
    std::ofstream(hosts_) << "LOCAL:\nsales '" << home_ << "'\n";
    setenv("TAVIK_SQLHOSTS", hosts_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    // The home stays empty when the setup failed before a folder was made; then there is nothing
    // to remove.
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override { ckutl0_c(normal_start); }

  static inline void* library_ = nullptr;
  static inline std::string home_;
  static inline std::string hosts_;
};

TEST_F(ClientInProcess, ProcessWidePath) {
  testing::ConnectionArea area;
  std::array<std::int32_t, connect_status::words> status{};
  std::array<char, name_bytes> name{'s', 'a', 'l', 'e', 's'};
  std::int32_t name_length = 5;
  std::array<char, name_bytes> connection{};
  std::int32_t connection_length = 0;
  std::array<char, target_bytes::service> service{};
  std::array<char, target_bytes::protocol> protocol{};
  dsneb4(status.data(), name.data(), &name_length, connection.data(), &connection_length, service.data(),
         protocol.data());
  ASSERT_EQ(status[connect_status::status], 0) << status[connect_status::os_word];
  EXPECT_EQ(status[connect_status::level], 36);
  EXPECT_EQ(std::string(protocol.data()), "single");
  EXPECT_EQ(process_buffer()[com5::swap], 0);
  EXPECT_EQ(server::comm::pctx().Mapstate, server::comm::map_state::first_request);

  auto login = login_buffer("ADAM", "secret");
  std::array<std::int32_t, 3> r{};
  dsbuc4(r.data(), login.data());
  EXPECT_EQ(r[0], 0);
  // The handshake of the login gives back the session's number behind the status; the end of the
  // session below needs it.
  const std::int32_t session = r[1];
  EXPECT_NE(session, 0);
  // No word of the request that carried the password outlives the exchange.
  const std::int32_t* block = request_area();
  // The request area holds five words and then the login record: 5 + 12 = 17 words here. The check
  // skips the five and the nine header words and covers words 14 to 16, where the name and the
  // scrambled password stood.
  const auto words = static_cast<std::ptrdiff_t>(5 + login.size());
  EXPECT_TRUE(std::all_of(block + 5 + 9, block + words, [](std::int32_t w) { return w == 0; }));

  std::array<std::int32_t, 2> end{0, session};
  dseus4(end.data());
  EXPECT_EQ(end[0], 0);
  std::int32_t pair[2] = {0, -1};
  dsnee4(pair);
  EXPECT_EQ(pair[0], 0);
  EXPECT_EQ(process_buffer()[com5::current], 0);
  EXPECT_EQ(server::comm::pctx().Mapstate, server::comm::map_state::loaded);
}

TEST_F(ClientInProcess, PerConnectionPath) {
  std::int32_t lock = 0;
  std::int32_t os = 0;
  mdrtsa(&lock, &os);
  std::array<std::int32_t, context::words> ctx{};
  // The limit is counted in 4-byte words, hence the division of the byte size.
  ctx[context::channel + server::comm::channel_record::maxrcv] = block_bytes / 4;
  ctx[context::cancel] = cancel_word::idle;
  ctx[context::lock] = lock;
  std::vector<std::int32_t> block(4096, 0);
  // Starts at a value other than success, so a connect that never writes its status fails the
  // assertion.
  std::int32_t status = -1;
  std::array<char, name_bytes> name{'s', 'a', 'l', 'e', 's'};
  std::int32_t name_length = 5;
  std::array<char, target_bytes::node> node{};
  std::array<char, target_bytes::service> service{};
  std::array<char, target_bytes::protocol> protocol{};
  dsneb5(ctx.data(), block.data(), &status, name.data(), &name_length, node.data(), service.data(), protocol.data());
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ctx[context::state], context_state::ready);
  EXPECT_EQ(ctx[context::level], 36);
  EXPECT_EQ(ctx[context::swap], 0);
  EXPECT_EQ(ctx[context::in_process], 1);

  auto login = login_buffer("ADAM", "secret");
  std::array<std::int32_t, 3> r{};
  dsbuc5(ctx.data(), block.data(), r.data(), login.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_NE(r[1], 0);
  const auto words = static_cast<std::ptrdiff_t>(5 + login.size());
  // The same wipe as on the process-wide road, here looked for in the caller's own block.
  EXPECT_TRUE(std::all_of(block.begin() + 5 + 9, block.begin() + words, [](std::int32_t w) { return w == 0; }));
  EXPECT_EQ(ctx[context::cancel], cancel_word::idle);

  std::array<std::int32_t, 2> end{0, r[1]};
  dseus5(ctx.data(), block.data(), end.data());
  EXPECT_EQ(end[0], 0);
  dsnee5(ctx.data(), block.data(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ctx[context::state], context_state::closed);
  EXPECT_EQ(server::comm::pctx().Mapstate, server::comm::map_state::loaded);
  // The lock belongs to the test, which put it into the context, so it goes last, after the
  // disconnect that still gets that context.
  mdrtsd_c(lock);
}

}  // namespace
}  // namespace tavik::client
