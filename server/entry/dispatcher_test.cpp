#include "server/entry/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "server/entry/request_codes.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::entry {
namespace {

using services::stmtpool::w;
namespace chaw = exec::cha;
namespace usrw = exec::usr_block;

// A channel with sessions in a pool of its own, and request blocks to send on it.
class DispatcherTest : public testing::ProcessPoolTest {
 protected:
  void SetUp() override {
    ProcessPoolTest::SetUp();
    std::int32_t threaded[2] = {1, 0};
    mdrthi(threaded);  // once per process; later calls keep the first set-up
    channel_ = record(chaw::words);
    other_channel_ = record(chaw::words);
  }
  static std::int32_t record(std::int32_t words) {
    const std::int32_t p = services::stmtpool::allocate_bytes(4 * words);
    EXPECT_NE(p, 0);
    return p;
  }
  // A new session at the head of the channel's chain.
  static std::int32_t add_session(std::int32_t channel) {
    const std::int32_t u = record(usrw::words);
    w(u, usrw::next) = w(channel, chaw::usr);
    w(channel, chaw::usr) = u;
    w(u, usrw::total_error_count) = 5;
    return u;
  }
  // Sends a block of code c naming `session` in the code's session word.
  std::int32_t send(std::int32_t c, std::int32_t session = 0, std::int32_t request_number = 31) {
    block_.fill(0);
    block_[block::code] = c;
    block_[block::statement] = 1000 + c;
    if (const RequestCode* r = request_code(c); r != nullptr && r->session >= 0) block_[r->session] = session;
    std::int32_t reply = static_cast<std::int32_t>(sizeof(block_));
    dsgmd4_c(channel_, request_number, block_.data(), &reply);
    return reply;
  }
  std::int32_t cha(std::int32_t k) const { return w(channel_, k); }

  std::int32_t channel_ = 0;
  std::int32_t other_channel_ = 0;
  std::array<std::int32_t, 64> block_{};
};

void answer_zero(std::int32_t* b, const Request&) { b[block::status] = 0; }

TEST_F(DispatcherTest, SessionOfTheChannel) {
  const std::int32_t first = add_session(channel_);
  const std::int32_t second = add_session(channel_);
  const std::int32_t foreign = add_session(other_channel_);
  const HandlerOverride end_transaction(47, answer_zero);

  EXPECT_EQ(send(47, first), 12);
  EXPECT_EQ(block_[block::status], 0);
  EXPECT_EQ(w(first, usrw::total_error_count), 0);
  EXPECT_EQ(w(first, usrw::dia_added_flag), 2);
  EXPECT_EQ(w(second, usrw::total_error_count), 5);

  // The diagnostics request keeps the count it is about to report.
  send(100, second);
  EXPECT_EQ(w(second, usrw::total_error_count), 5);
  EXPECT_EQ(w(second, usrw::dia_added_flag), 2);

  // A session word beyond the bytes received names no session.
  {
    std::array<std::int32_t, 3> short_block{3, 47, 0};
    std::int32_t reply = 12;
    dsgmd4_c(channel_, 1, short_block.data(), &reply);
    EXPECT_EQ(short_block[block::status], code::invalid_session);
  }
  const std::int32_t calls = cha(chaw::pmd_calls);
  w(channel_, chaw::reqno_cancel) = 31;
  for (const std::int32_t session : {foreign, 0, -1, first + 1}) {
    SCOPED_TRACE(session);
    EXPECT_EQ(send(47, session), 12);
    EXPECT_EQ(block_[block::length], 12);
    EXPECT_EQ(block_[block::status], code::invalid_session);
    EXPECT_EQ(cha(chaw::pmd_calls), calls);
    EXPECT_EQ(cha(chaw::reqno_cancel), 0);
  }
  EXPECT_EQ(w(foreign, usrw::total_error_count), 5);
}

TEST_F(DispatcherTest, UnknownCodesAfterTheBookkeeping) {
  for (const std::int32_t c : {0, 120, 94, -5, -32}) {
    SCOPED_TRACE(c);
    const std::int32_t calls = cha(chaw::pmd_calls);
    EXPECT_EQ(send(c), 12);
    EXPECT_EQ(block_[block::status], code::unknown_request);
    EXPECT_EQ(cha(chaw::pmd_calls), calls + 1);
    EXPECT_EQ(cha(chaw::last_func + (calls + 1) % 4), c);
    EXPECT_EQ(cha(chaw::reqno), 0);
  }
}

TEST_F(DispatcherTest, NoOperationCodes) {
  for (const std::int32_t c : {35, 36}) {
    SCOPED_TRACE(c);
    std::array<std::int32_t, 8> b{3, c, -7, 0, 0, 0, 0, 0};
    std::int32_t reply = 0;
    dsgmd4_c(channel_, 1, b.data(), &reply);
    EXPECT_EQ(reply, 12);
    EXPECT_EQ(b[block::status], 0);
  }
}

TEST_F(DispatcherTest, RefusedLoginOnlyDisconnects) {
  const std::int32_t u = add_session(channel_);
  w(u, usrw::id) = -1;
  const HandlerOverride end_transaction(47, answer_zero);
  static std::int32_t disconnects = 0;
  const HandlerOverride disconnect(88, [](std::int32_t* b, const Request&) {
    ++disconnects;
    b[block::status] = 0;
  });
  struct Case {
    std::int32_t code, status;
  };
  for (const Case k : {Case{47, -14002}, Case{119, -14002}, Case{88, 0}}) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(send(k.code, u), 12);
    EXPECT_EQ(block_[block::status], k.status);
  }
  EXPECT_EQ(disconnects, 1);
}

TEST_F(DispatcherTest, HandlerNotBuiltYet) {
  EXPECT_EQ(send(91), 12);
  EXPECT_EQ(block_[block::status], code::not_implemented);
  EXPECT_EQ(cha(chaw::last_rc + 1), code::not_implemented);
  EXPECT_EQ(cha(chaw::last_func + 1), 91);
  EXPECT_EQ(cha(chaw::last_stm + 1), 1091);
}

TEST_F(DispatcherTest, DeprecatedCodeIsLoggedAndAnsweredEmpty) {
  w(channel_, chaw::reqno_cancel) = 7;
  w(channel_, chaw::interrupt_reqno) = 7;
  block_[block::status] = -1;
  EXPECT_EQ(send(80), 12);
  EXPECT_EQ(block_[block::status], 0);
  EXPECT_EQ(cha(chaw::reqno), 0);
  EXPECT_EQ(cha(chaw::reqno_cancel), 0);
  EXPECT_EQ(cha(chaw::interrupt_reqno), 0);
  const auto text = text_lines();
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.front().find("DSPMD4 encountered the use of a deprecated function code: 80"), std::string::npos);
}

TEST_F(DispatcherTest, ChannelIndexInTheStatusWord) {
  static std::int32_t seen = 0;
  const HandlerOverride connect(95, [](std::int32_t* b, const Request&) {
    seen = b[block::status];
    b[block::status] = 0;
    b[8] = 10;
  });
  block_[block::status] = 12345;
  EXPECT_EQ(send(95), 4 * 18);
  EXPECT_EQ(seen, channel_);
  std::int32_t s[2] = {};
  std::intptr_t served = 0;
  mdrthg_c(s, &served, 2);
  EXPECT_EQ(served, channel_);
}

TEST_F(DispatcherTest, ByteReversedSessionOfALevel2Open) {
  const std::int32_t u = add_session(channel_);
  static std::int32_t seen = 0;
  const HandlerOverride open(18, [](std::int32_t* b, const Request&) {
    seen = b[block::status];
    b[block::status] = 0;
  });
  const auto reversed = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(u)));
  EXPECT_EQ(send(18, reversed), 40);
  EXPECT_EQ(seen, u);
}

// A fetch whose handler yields twice before it produces 40 words.
std::int32_t fetch_rounds = 0;
void fetch_yielding_twice(std::int32_t* b, const Request&) {
  ++fetch_rounds;
  b[block::status] = fetch_rounds < 3 ? code::call_again : 0;
  b[8] = fetch_rounds < 3 ? 7 : 40;
}

TEST_F(DispatcherTest, CallAgainUntilTheHandlerFinishes) {
  const std::int32_t u = add_session(channel_);
  const HandlerOverride fetch(38, fetch_yielding_twice);
  fetch_rounds = 0;
  w(channel_, chaw::last_rc + 1) = -1;
  w(channel_, chaw::last_rc + 2) = -1;
  w(channel_, chaw::interrupt_reqno) = 31;
  EXPECT_EQ(send(38, u), 192);
  EXPECT_EQ(block_[block::length], 192);
  EXPECT_EQ(fetch_rounds, 3);
  EXPECT_EQ(cha(chaw::pmd_calls), 3);
  EXPECT_EQ(cha(chaw::last_rc + 1), -1);
  EXPECT_EQ(cha(chaw::last_rc + 2), -1);
  EXPECT_EQ(cha(chaw::last_rc + 3), 0);
  EXPECT_EQ(cha(chaw::reqno), 0);
  EXPECT_EQ(cha(chaw::interrupt_reqno), 0);

  // One pass of a yielding round: the request stays open and word 0 is not written.
  fetch_rounds = 0;
  block_[block::length] = 77;
  std::int32_t status[2] = {};
  std::int32_t reply = static_cast<std::int32_t>(sizeof(block_));
  dspmd4_c(status, channel_, 55, block_.data(), &reply);
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(block_[block::length], 77);
  EXPECT_EQ(cha(chaw::reqno), 55);
}

// A message needs no session; an empty reply area is answered as a cut text.
TEST_F(DispatcherTest, MessageRequestNamesNoSession) {
  EXPECT_EQ(send(53), 4 * (7 + 9));
  EXPECT_EQ(block_[block::status], 1);
  EXPECT_EQ(block_[8], 8);
  EXPECT_EQ(block_[12], 0);
}

// The information and statistics requests name no session in their rules, yet word 3
// must be one of this channel's: another channel's session and its error vector stay out
// of reach. Statistics may also ask as the system itself.
TEST_F(DispatcherTest, InformationRequestsOnlyForTheChannelsSessions) {
  const std::int32_t own = add_session(channel_);
  const std::int32_t foreign = add_session(other_channel_);
  const auto ask = [&](std::int32_t c, std::int32_t session) {
    block_.fill(0);
    block_[block::code] = c;
    block_[block::status] = 1;
    block_[block::session] = session;
    std::int32_t reply = static_cast<std::int32_t>(sizeof(block_));
    dsgmd4_c(channel_, 31, block_.data(), &reply);
    return reply;
  };
  for (const std::int32_t c : {70, 71}) {
    const HandlerOverride handler(c, answer_zero);
    EXPECT_EQ(ask(c, foreign), 12) << c;
    EXPECT_EQ(block_[block::status], code::invalid_session) << c;
    ask(c, own);
    EXPECT_EQ(block_[block::status], 0) << c;
    ask(c, 0);
    EXPECT_EQ(block_[block::status], c == 71 ? 0 : code::invalid_session) << c;
  }
}

// A ping whose payload claims more words than arrived is refused before its last word is
// read.
TEST_F(DispatcherTest, PingPayloadMustHaveArrived) {
  const std::int32_t own = add_session(channel_);
  block_.fill(0);
  block_[block::code] = 56;
  block_[block::session] = own;
  block_[5] = 200;
  std::int32_t reply = static_cast<std::int32_t>(sizeof(block_));
  dsgmd4_c(channel_, 31, block_.data(), &reply);
  EXPECT_EQ(block_[block::status], -16183);
  EXPECT_EQ(reply, 4 * 5);
}

// The debugger's and the branch requests read their payloads by the lengths they carry: a
// payload announcing more words than arrived is refused before the handler reads it.
TEST_F(DispatcherTest, DebuggerAndBranchPayloadsMustHaveArrived) {
  const std::int32_t u = add_session(channel_);
  EXPECT_EQ(send(97, u), 4 * 7) << "the statement word announces 1097 payload words";
  EXPECT_EQ(block_[block::status], -19078);
  EXPECT_EQ(block_[4], 3);
  block_.fill(0);
  block_[block::code] = 114;
  block_[block::session] = u;
  block_[6] = 60;
  std::int32_t reply = static_cast<std::int32_t>(sizeof(block_));
  dsgmd4_c(channel_, 31, block_.data(), &reply);
  EXPECT_EQ(block_[block::status], -19085);
  EXPECT_EQ(block_[4], -5) << "XAER_INVAL";
  EXPECT_EQ(reply, 4 * 6);
}

TEST_F(DispatcherTest, RingsHoldTheLastFourRequests) {
  const std::int32_t u = add_session(channel_);
  const HandlerOverride end_transaction(47, answer_zero);
  for (std::int32_t k = 1; k <= 5; ++k) {
    send(k % 2 == 0 ? 47 : 91, u);
    const std::int32_t slot = k % 4;
    EXPECT_EQ(cha(chaw::last_func + slot), k % 2 == 0 ? 47 : 91);
    EXPECT_EQ(cha(chaw::last_rc + slot), k % 2 == 0 ? 0 : code::not_implemented);
  }
}

TEST_F(DispatcherTest, LobGetCutsTheLastWord) {
  const std::int32_t u = add_session(channel_);
  const HandlerOverride get(116, [](std::int32_t* b, const Request&) {
    b[block::status] = 0;
    b[5] = 300;
    b[14] = 1001;
  });
  EXPECT_EQ(send(116, u), 4 * 305 - 3);
}

// A row payload is checked against the words that arrived before its handler reads it:
// a block cut inside the payload's header, and one whose used part did not arrive, are
// refused; a whole one reaches the handler (which finds no system here).
TEST_F(DispatcherTest, RowPayloadMustHaveArrived) {
  const std::int32_t u = add_session(channel_);
  const struct {
    std::int32_t received_words, used, status, reply_bytes;
  } cases[] = {
      {10, 3, -19085, 44},
      {12, 20, -19053, 44},
      {12, 4, -19040, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.used);
    block_.fill(0);
    block_[block::code] = 38;
    block_[block::session] = u;
    block_[block::statement] = 77;
    block_[8] = c.used;
    block_[10] = 40;
    std::int32_t reply = 4 * c.received_words;
    dsgmd4_c(channel_, 1, block_.data(), &reply);
    EXPECT_EQ(block_[block::status], c.status);
    if (c.status == -19053) {
      EXPECT_EQ(block_[10], 20) << "the words needed";
    }
    EXPECT_EQ(reply, c.reply_bytes);
  }
}

// A LOB piece's header must have arrived, and a put's bytes with it, before its handler
// reads them; a whole block reaches the handler (which finds no system here). A refused get
// delivers no bytes, so nothing of its header is cut.
TEST_F(DispatcherTest, LobPieceMustHaveArrived) {
  const std::int32_t u = add_session(channel_);
  const struct {
    std::int32_t code, received_words, length, status, reply_bytes;
  } cases[] = {
      {115, 10, 0, -19085, 4 * (5 + 5)},        // the header cut
      {115, 19 + 24, 100, -19085, 4 * (5 + 14)},  // 25 words of bytes announced, 24 arrived
      {115, 19 + 25, 100, -19040, 4 * (5 + 14)},
      {116, 18, 10, -19085, 4 * (5 + 13)},
      {116, 19, 10, -19040, 4 * (5 + 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received_words);
    block_.fill(0);
    block_[block::code] = c.code;
    block_[block::session] = u;
    block_[block::statement] = 77;
    block_[7] = 40;  // the payload's capacity
    block_[14] = c.length;
    std::int32_t reply = 4 * c.received_words;
    dsgmd4_c(channel_, 1, block_.data(), &reply);
    EXPECT_EQ(block_[block::status], c.status);
    EXPECT_EQ(reply, c.reply_bytes);
  }
}

// The older compile requests read their text record by its own length word, so a record
// that did not arrive whole is refused before the handler; code 67 reaches its switches.
TEST_F(DispatcherTest, OlderCompileTextMustHaveArrivedAndTraceSwitches) {
  const std::int32_t u = add_session(channel_);
  const struct {
    std::int32_t code, text_at, received_words;
  } cut[] = {{69, 11, 11}, {69, 11, 14}, {66, 9, 9}, {66, 9, 12}};
  for (const auto& c : cut) {
    SCOPED_TRACE(c.code);
    block_.fill(0);
    block_[block::code] = c.code;
    block_[block::session] = u;
    block_[c.text_at] = 6;  // a six-word record, cut short
    std::int32_t reply = 4 * c.received_words;
    dsgmd4_c(channel_, 1, block_.data(), &reply);
    EXPECT_EQ(block_[block::status], -19085);
  }

  const struct {
    std::int32_t which, status, dump;
  } switches[] = {{12, 0, 1}, {14, -2, 1}, {13, 0, 2}};
  for (const auto& c : switches) {
    block_.fill(0);
    block_[block::code] = 67;
    block_[block::status] = c.which;
    block_[block::session] = u;
    block_[block::statement] = 1;
    std::int32_t reply = 4 * 5;
    dsgmd4_c(channel_, 1, block_.data(), &reply);
    EXPECT_EQ(block_[block::status], c.status) << c.which;
    EXPECT_EQ(w(u, usrw::psm_dump_flag), c.dump) << c.which;
  }
}

// While the engine stops or restarts its work (SYSTEM_STATUS 4) requests are answered
// without running, except the ends of sessions and the message request.
TEST_F(DispatcherTest, NothingRunsWhileTheEngineStops) {
  const std::int32_t u = add_session(channel_);
  const std::int32_t system = record(exec::sys::words);
  set_sql_pool_system_record(dbdyn2, system);
  w(system, exec::sys::system_status) = 4;
  static std::int32_t ran = 0;
  ran = 0;
  const auto count = [](std::int32_t* b, const Request&) {
    ++ran;
    b[block::status] = 0;
  };
  const HandlerOverride end_transaction(47, count);
  const HandlerOverride disconnect(88, count);
  const HandlerOverride old_disconnect(48, count);
  struct Case {
    std::int32_t code, status, ran;
  };
  for (const Case k : {Case{47, -21118, 0}, Case{88, 0, 1}, Case{48, 0, 2}}) {
    SCOPED_TRACE(k.code);
    send(k.code, u);
    EXPECT_EQ(block_[block::status], k.status);
    EXPECT_EQ(ran, k.ran);
  }
  w(system, exec::sys::system_status) = 0;
  send(47, u);
  EXPECT_EQ(ran, 3);
  set_sql_pool_system_record(dbdyn2, 0);
}

// Requests that change files or the catalog below SQL, restart the engine or read logged
// changes run only for a session of a privileged ident; which one decides the catalog, so
// an ident without a running engine to ask is refused. Other modes of 63 and 109 pass.
TEST_F(DispatcherTest, UnsafeRequestsOnlyForPrivilegedSessions) {
  const std::int32_t u = add_session(channel_);
  w(u, usrw::id) = 501;
  struct Case {
    std::int32_t code, mode;
    bool refused;
  };
  const Case cases[] = {{42, 0, true},  {63, 2, true},  {63, 4, false}, {102, 3, true},  {104, 0, true},
                        {106, 1, true}, {107, 0, true}, {108, 0, true}, {109, 5, true}, {109, 4, false},
                        {111, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    std::array<std::int32_t, 200> b{};
    b[block::code] = k.code;
    b[block::status] = k.mode;
    b[block::session] = u;
    b[8] = 2;  // code 108's area: its length word and the mark's place
    b[9] = 1;
    std::fill(&b[37], &b[69], 0x41414141);  // code 104's password
    std::int32_t reply = static_cast<std::int32_t>(sizeof(b));
    dsgmd4_c(channel_, 1, b.data(), &reply);
    if (k.refused) {
      EXPECT_EQ(b[block::status], -19078);
      EXPECT_EQ(w(u, usrw::rvec_rcode), -19078);
    } else {
      EXPECT_NE(b[block::status], -19078);
    }
    if (k.code == 104) {
      EXPECT_TRUE(std::all_of(&b[37], &b[69], [](std::int32_t x) { return x == 0; })) << "the password is cleared";
    }
    w(u, usrw::rvec_rcode) = 0;
  }
}

}  // namespace
}  // namespace tavik::server::entry
