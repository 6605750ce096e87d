// The in-process road as a client takes it: this program links only the communication
// layer and the runtime, loads the engine library by its bare name (the loader finds it
// through this program's run path) and talks to the engine through the client connection
// calls, on a SYSDB that the library's own boot created in a temporary home.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/login_password.h"
#include "server/comm/client_calls.h"
#include "server/comm/comm_kernel.h"
#include "tests/engine_home_test_support.h"

namespace tavik::server::comm {
namespace {

namespace cr = channel_record;

std::int32_t big_endian(std::int32_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  const auto u = static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

constexpr std::int32_t handshake_words = 10;
constexpr std::int32_t level = 36;
constexpr std::int32_t generator_new_start = -242;

// A handshake as a client sends it: ten header words big-endian, then the name.
std::vector<std::int32_t> handshake(std::string_view name) {
  const auto n = static_cast<std::int32_t>(name.size());
  std::vector<std::int32_t> block(static_cast<std::size_t>(handshake_words + (n + 3) / 4), 0);
  const std::int32_t header[handshake_words] = {10 + (n + 3) / 4, -32, 0, 8, level, 921, 0, 300000, 0, n};
  for (std::int32_t k = 0; k < handshake_words; ++k) block[static_cast<std::size_t>(k)] = big_endian(header[k]);
  std::memcpy(block.data() + handshake_words, name.data(), name.size());
  return block;
}

// A connect request (code 95) as the client library builds it: the connect record from word
// 8, the password scrambled with the name.
std::vector<std::int32_t> connect_block(std::string_view name, std::string_view password) {
  constexpr std::int32_t at = 8;
  constexpr std::int32_t record_header = 9;
  const auto texts = static_cast<std::int32_t>(name.size() + password.size());
  std::vector<std::int32_t> b(static_cast<std::size_t>(at + record_header + (texts + 3) / 4), 0);
  b[0] = static_cast<std::int32_t>(b.size());
  b[1] = 95;
  std::int32_t* r = &b[at];
  r[0] = record_header + (texts + 3) / 4;
  r[3] = 2;  // transaction start mode
  r[6] = static_cast<std::int32_t>(name.size());
  r[7] = static_cast<std::int32_t>(password.size());
  auto* text = reinterpret_cast<std::uint8_t*>(r + record_header);
  std::memcpy(text, name.data(), name.size());
  std::memcpy(text + name.size(), password.data(), password.size());
  login::scramble_password({text + name.size(), password.size()}, {text, name.size()});
  return b;
}

// The engine library of this build, and a SYSDB that its boot made in a folder of its own.
class InProcessRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(tavik::testing::boot_engine_home(library_, home_)); }
  static void TearDownTestSuite() {
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override { ckutl0_c(generator_new_start); }

  // Opens the in-process channel: the record.
  std::array<std::int32_t, cr::words> open(std::string name = "sales") {
    std::array<std::int32_t, cr::words> record{};
    std::string protocol = "single";
    std::string interface;
    dsnco0(record.data(), name.data(), home_.c_str(), "", protocol.data(), interface.data());
    return record;
  }
  // One request block there and its reply back: the reply's bytes, or -1 after a failure
  // of the channel (its status in the record).
  std::int32_t exchange(std::array<std::int32_t, cr::words>& record, std::vector<std::int32_t>& block,
                        std::int32_t bytes) {
    auto* b = reinterpret_cast<std::uint8_t*>(block.data());
    dsncs0_c(record.data(), b, 0, bytes);
    if (record[cr::result] != 0) return -1;
    EXPECT_EQ(record[cr::count], bytes);
    dsncr0_c(record.data(), b, 0, static_cast<std::int32_t>(4 * block.size()), 0);
    return record[cr::result] == 0 ? record[cr::count] : -1;
  }
  std::int32_t shake(std::array<std::int32_t, cr::words>& record, std::string_view name = "sales") {
    auto block = handshake(name);
    block.resize(block.size() + 4);
    return exchange(record, block, 4 * handshake_words + static_cast<std::int32_t>(name.size()));
  }
  static inline void* library_ = nullptr;
  static inline std::string home_;
};

TEST_F(InProcessRoad, LoadedByItsBareName) {
  // The run path finds the library; the kernel was never told of a folder.
  Dl_info info{};
  ASSERT_NE(dladdr(dlsym(library_, "dsini4_c"), &info), 0);
  EXPECT_EQ(std::filesystem::path(info.dli_fname).filename(), engine_library);
}

// Each round opens the channel, starts the engine with the handshake, sends a connect, a
// COMMIT and a disconnect, and closes. A freshly booted SYSDB holds no ident yet, and the
// generator's start leaves the catalog's statements closed: the engine answers the login
// with its refusal and a session, which the COMMIT finds not connected and the disconnect
// ends.
TEST_F(InProcessRoad, HandshakeStartsTheEngineAndRequestsTravelAsBlocks) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto record = open();
    ASSERT_EQ(record[cr::result], 0);
    EXPECT_EQ(record[cr::chid], 1);
    EXPECT_EQ(pctx().Mapstate, map_state::opened);
    void* const loaded = pctx().image_handle;

    auto answer = handshake("sales");
    answer.resize(answer.size() + 4);
    ASSERT_EQ(exchange(record, answer, 45), 45) << record[cr::result];
    const std::int32_t header[handshake_words] = {45, -32, 0, 8, level, 921, 0, 16000, 0, 5};
    for (std::int32_t k = 0; k < handshake_words; ++k) EXPECT_EQ(big_endian(answer[static_cast<std::size_t>(k)]), header[k]) << k;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(answer.data() + handshake_words), 5), "SALES");
    EXPECT_EQ(pctx().Mapstate, map_state::first_request);

    auto connect = connect_block("SYSADM", "secret");
    ASSERT_EQ(exchange(record, connect, static_cast<std::int32_t>(4 * connect.size())), 32);
    const std::int32_t session = connect[3];
    EXPECT_NE(session, 0);
    EXPECT_EQ((std::vector<std::int32_t>(connect.begin(), connect.begin() + 8)),
              (std::vector<std::int32_t>{32, 95, -19009, session, 0, 0, 0, 0}));
    // The password is gone from the block the reply came back in.
    const auto* text = reinterpret_cast<const std::uint8_t*>(&connect[8 + 9]);
    EXPECT_TRUE(std::all_of(text + 6, text + 12, [](std::uint8_t c) { return c == 0; }));
    EXPECT_EQ(pctx().Mapstate, 2);

    std::vector<std::int32_t> commit{5, 47, 0, session, 0};
    ASSERT_EQ(exchange(record, commit, 20), 12);
    EXPECT_EQ((std::vector<std::int32_t>(commit.begin(), commit.begin() + 4)),
              (std::vector<std::int32_t>{12, 47, -14002, session}));
    std::vector<std::int32_t> bye{5, 88, 0, session, 0};
    ASSERT_EQ(exchange(record, bye, 20), 12);
    EXPECT_EQ((std::vector<std::int32_t>(bye.begin(), bye.begin() + 4)), (std::vector<std::int32_t>{12, 88, 0, 0}));
    EXPECT_EQ(pctx().Mapstate, 4);

    dsncc0(record.data());
    EXPECT_EQ(record[cr::result], 0);
    EXPECT_EQ(pctx().Mapstate, map_state::loaded);
    EXPECT_EQ(pctx().image_handle, loaded);
    EXPECT_EQ(pctx().chtab[1].type, channel_type::free);
    EXPECT_EQ(dsncd0(record.data()), 0);
  }
}

TEST_F(InProcessRoad, OneChannelAtATime) {
  auto first = open();
  ASSERT_EQ(first[cr::result], 0);
  const std::int32_t allocs = pctx().chid_allocs;
  auto second = open();
  EXPECT_EQ(second[cr::result], code::too_many_local);
  EXPECT_EQ(second[cr::chid], 0);
  EXPECT_EQ(pctx().Mapstate, map_state::opened);
  EXPECT_EQ(pctx().chid_allocs, allocs);
  // The first channel still works; cancelling on it has nothing to interrupt.
  EXPECT_EQ(shake(first), 45);
  dsncq0_c(first.data(), -184);
  EXPECT_EQ(first[cr::result], 0);
  dsncc0(first.data());
  EXPECT_EQ(first[cr::result], 0);

  // Closing a channel that never exchanged a block stops an engine that has nothing to end.
  auto idle = open();
  ASSERT_EQ(idle[cr::result], 0);
  dsncc0(idle.data());
  EXPECT_EQ(idle[cr::result], 0);
  EXPECT_EQ(pctx().Mapstate, map_state::loaded);
}

TEST_F(InProcessRoad, NamesTooLongForTheChannelAreRefusedBeforeAnything) {
  struct Case {
    const char* what;
    std::string name, location;
  };
  const Case cases[] = {
      {"name of 100 bytes", std::string(100, 'n'), home_},
      {"location of 260 bytes", "sales", std::string(260, 'l')},
  };
  const auto refused_leaving = [&](std::int32_t state) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      const std::int32_t allocs = pctx().chid_allocs;
      std::array<std::int32_t, cr::words> record{};
      std::string name = k.name;
      std::string protocol = "SINGLE";
      std::string interface;
      dsnco0(record.data(), name.data(), k.location.c_str(), "", protocol.data(), interface.data());
      EXPECT_EQ(record[cr::result], code::illegal_protocol);
      EXPECT_EQ(pctx().chid_allocs, allocs);
      EXPECT_EQ(pctx().Mapstate, state);
    }
  };
  // The road as this test finds it: the library not loaded yet when the test runs alone.
  {
    SCOPED_TRACE("first use");
    refused_leaving(pctx().Mapstate);
  }
  // Then taken and left once: loaded, with no channel open.
  auto taken = open();
  ASSERT_EQ(taken[cr::result], 0);
  dsncc0(taken.data());
  ASSERT_EQ(pctx().Mapstate, map_state::loaded);
  refused_leaving(map_state::loaded);
  auto record = open(std::string(99, 's'));
  EXPECT_EQ(record[cr::result], 0);
  dsncc0(record.data());
}

TEST_F(InProcessRoad, HandshakeForAnotherDatabaseClosesTheRoad) {
  auto record = open();
  ASSERT_EQ(record[cr::result], 0);
  auto answer = handshake("other");
  answer.resize(answer.size() + 4);
  ASSERT_EQ(exchange(record, answer, 45), 45);
  EXPECT_EQ(big_endian(answer[2]), -18501);
  EXPECT_EQ(pctx().Mapstate, map_state::loaded);
  EXPECT_EQ(dsncd0(record.data()), 0);

  std::vector<std::int32_t> commit{5, 47, 0, 0, 0};
  EXPECT_EQ(exchange(record, commit, 20), -1);
  EXPECT_EQ(record[cr::result], code::channel_closed);
  EXPECT_EQ(record[cr::os_word], os_word::read_not_started);
  EXPECT_EQ(dsncd0(record.data()), 1);
  dsncc0(record.data());
  EXPECT_EQ(record[cr::result], 0);
}

TEST_F(InProcessRoad, RefusedStartIsRepeatedByTheNextExchange) {
  const std::string defs = home_ + "/singledefs";
  std::ofstream(defs) << "TABLES 100\n";
  auto record = open();
  ASSERT_EQ(record[cr::result], 0);
  EXPECT_EQ(shake(record), -1);
  EXPECT_EQ(record[cr::result], -21106);
  EXPECT_EQ(record[cr::os_word], -1);
  EXPECT_EQ(pctx().Mapstate, map_state::opened);

  std::ofstream(defs) << "TABLES 800\n";
  EXPECT_EQ(shake(record), 45);
  EXPECT_EQ(pctx().Mapstate, map_state::first_request);
  std::filesystem::remove(defs);
  dsncc0(record.data());
  EXPECT_EQ(record[cr::result], 0);
}

TEST_F(InProcessRoad, RequestNumberWrapsPastZero) {
  auto record = open();
  ASSERT_EQ(shake(record), 45);
  pctx().Mapstate = map_state::last_request;
  std::vector<std::int32_t> commit{5, 47, 0, 0, 0};
  ASSERT_EQ(exchange(record, commit, 20), 12);
  EXPECT_EQ(pctx().Mapstate, map_state::wrapped_request);
  ASSERT_EQ(exchange(record, commit, 20), 12);
  EXPECT_EQ(pctx().Mapstate, map_state::wrapped_request + 1);
  dsncc0(record.data());
}

// A request may arrive as consecutive writes from one buffer, or as one write from two
// buffers: the engine reads the whole of it. Each transfer puts its whole outcome into the
// record: result, OS word and count.
TEST_F(InProcessRoad, RequestsInPiecesReachTheEngineWhole) {
  auto record = open();
  ASSERT_EQ(shake(record), 45);
  const auto outcome = [&record](std::int32_t count) {
    EXPECT_EQ(record[cr::result], 0);
    EXPECT_EQ(record[cr::os_word], -1);
    EXPECT_EQ(record[cr::count], count);
    record[cr::result] = record[cr::os_word] = record[cr::count] = 7;
  };
  record[cr::os_word] = 7;
  auto connect = connect_block("SYSADM", "secret");
  const auto bytes = static_cast<std::int32_t>(4 * connect.size());
  auto* b = reinterpret_cast<std::uint8_t*>(connect.data());
  dsncs0_c(record.data(), b, 0, 40);
  outcome(40);
  dsncs0_c(record.data(), b, 40, bytes - 40);
  outcome(bytes - 40);
  dsncr0_c(record.data(), b, 0, bytes, 0);
  outcome(32);
  const std::int32_t session = connect[3];
  EXPECT_EQ((std::vector<std::int32_t>(connect.begin(), connect.begin() + 4)),
            (std::vector<std::int32_t>{32, 95, -19009, session}));

  // The disconnect's last two words from a second buffer (here the rest of the same block).
  std::vector<std::int32_t> bye{5, 88, 0, session, 0};
  b = reinterpret_cast<std::uint8_t*>(bye.data());
  dsncs2_c(record.data(), b, 0, 12, b, 12, 8);
  outcome(20);
  dsncr0_c(record.data(), b, 0, 20, 0);
  outcome(12);
  EXPECT_EQ((std::vector<std::int32_t>(bye.begin(), bye.begin() + 4)),
            (std::vector<std::int32_t>{12, 88, 0, 0}));
  EXPECT_EQ(dsncd0(record.data()), 0);
  dsncc0(record.data());
}

// A channel that the kernel closed without giving its number back keeps its type: its
// transfers are refused by the closed mark, and its receive runs nothing on the engine that
// a later channel started.
TEST_F(InProcessRoad, TransfersOnAChannelClosedButKeptAreRefused) {
  auto kept = open();
  ASSERT_EQ(shake(kept), 45);
  std::int32_t s[2] = {0, -1};
  CKClose0(s, kept[cr::chid]);
  ASSERT_EQ(s[0], 0);
  auto running = open();
  ASSERT_EQ(running[cr::result], 0);
  ASSERT_NE(running[cr::chid], kept[cr::chid]);
  ASSERT_EQ(shake(running), 45);
  const std::int32_t next_request = pctx().Mapstate;

  std::vector<std::int32_t> commit{5, 47, 0, 0, 0};
  auto* b = reinterpret_cast<std::uint8_t*>(commit.data());
  dsncs0_c(kept.data(), b, 0, 20);
  EXPECT_EQ(kept[cr::result], code::channel_closed);
  EXPECT_EQ(kept[cr::os_word], os_word::write_bad_channel);
  dsncr0_c(kept.data(), b, 0, 20, 0);
  EXPECT_EQ(kept[cr::result], code::channel_closed);
  EXPECT_EQ(kept[cr::os_word], os_word::read_bad_channel);
  EXPECT_EQ(dsncd0(kept.data()), 1);
  EXPECT_EQ(pctx().Mapstate, next_request);
  EXPECT_EQ(commit[1], 47);

  dsncc0(running.data());
  EXPECT_EQ(running[cr::result], 0);
  dsncc0(kept.data());
  EXPECT_EQ(kept[cr::result], 0);
}

// The client calls find the channel's entry with their own slot; the kernel's checks of the
// entry still refuse a transfer on a channel closed by the caller, and one on a number the
// tables do not hold.
TEST_F(InProcessRoad, TransfersAfterCloseOrOnNoChannelAreRefused) {
  auto record = open();
  ASSERT_EQ(shake(record), 45);
  dsncc0(record.data());
  ASSERT_EQ(record[cr::result], 0);
  struct Case {
    const char* what;
    std::int32_t chid;
    bool send;
    std::int32_t result, os;
    std::int32_t broken;
  };
  const std::int32_t closed = record[cr::chid];
  const Case cases[] = {
      {"send on the closed channel", closed, true, code::channel_closed, os_word::write_bad_channel, 1},
      {"receive on the closed channel", closed, false, code::channel_closed, os_word::read_bad_channel, 1},
      {"send on number 0", 0, true, code::illegal_channel, -1, 0},
      {"receive on number 0", 0, false, code::illegal_channel, -1, 0},
      {"send on a negative number", -1, true, code::illegal_channel, -1, 0},
      {"receive above every channel limit", most_client_channels + 1, false, code::illegal_channel, -1, 0},
  };
  std::vector<std::int32_t> commit{5, 47, 0, 0, 0};
  auto* b = reinterpret_cast<std::uint8_t*>(commit.data());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto r = record;
    r[cr::chid] = k.chid;
    k.send ? dsncs0_c(r.data(), b, 0, 20) : dsncr0_c(r.data(), b, 0, 20, 0);
    EXPECT_EQ(r[cr::result], k.result);
    EXPECT_EQ(r[cr::os_word], k.os);
    EXPECT_EQ(dsncd0(r.data()), k.broken);
  }
  EXPECT_EQ(pctx().Mapstate, map_state::loaded);
}

// The same road to a whole database that the database generator made: SYSADM's login is
// taken, the COMMIT of the empty transaction answers 0 and the disconnect ends the session.
class InProcessLogin : public InProcessRoad {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(tavik::testing::generated_database(SYSDBMAKE, "sales", "Secret1", library_, home_));
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override {
    ASSERT_FALSE(home_.empty()) << "no database";
    ckutl0_c(0);
  }
};

TEST_F(InProcessLogin, SysadmLogsInCommitsAndLeaves) {
  auto record = open();
  ASSERT_EQ(record[cr::result], 0);
  ASSERT_EQ(shake(record), 45);
  auto connect = connect_block("SYSADM", "Secret1");
  ASSERT_EQ(exchange(record, connect, static_cast<std::int32_t>(4 * connect.size())), 32);
  const std::int32_t session = connect[3];
  EXPECT_NE(session, 0);
  EXPECT_EQ((std::vector<std::int32_t>(connect.begin(), connect.begin() + 4)),
            (std::vector<std::int32_t>{32, 95, 0, session}));
  std::vector<std::int32_t> commit{5, 47, 0, session, 0};
  ASSERT_EQ(exchange(record, commit, 20), 12);
  EXPECT_EQ((std::vector<std::int32_t>(commit.begin(), commit.begin() + 4)),
            (std::vector<std::int32_t>{12, 47, 0, session}));
  std::vector<std::int32_t> bye{5, 88, 0, session, 0};
  ASSERT_EQ(exchange(record, bye, 20), 12);
  EXPECT_EQ((std::vector<std::int32_t>(bye.begin(), bye.begin() + 4)), (std::vector<std::int32_t>{12, 88, 0, 0}));
  dsncc0(record.data());
  EXPECT_EQ(record[cr::result], 0);
}

}  // namespace
}  // namespace tavik::server::comm
