/*
 * Exercises the server's session entry points as a client would: the cases build raw word blocks,
 * pass them to the dispatcher on an in-process channel, and check both the reply in the same block
 * and the control records in the pool. The fixture starts the system on a known catalog and begins
 * one channel; its builders lay out and scramble requests, and its senders pick the answer words
 * out of the reply. A block is input and output at once, so it is built anew for another request.
 * Sessions hang on their channel and levels on their session, so later steps of a case often
 * depend on earlier logins.
 */
#include "server/session/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <optional>
#include <string>
#include <string_view>
#include <mutex>
#include <thread>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool_layout.h"
#include "runtime/text/event_log.h"
#include "runtime/text/login_password.h"
#include "runtime/text/stored_password.h"
#include "server/entry/dispatcher.h"

namespace tavik::testing {
namespace {

namespace ss = server::session;
namespace ch = exec::cha;
namespace ub = exec::usr_block;

// A normal start on a catalog with the idents ADAM ("secret") and EVE ("apple"), EVE a
// member of the administrators' group; a channel of the in-process caller.
class ConnectTest : public ThreadImages {
 protected:
  // The order matters: the threading mode is set before the base fixture comes up, the password
  // cost before the catalog is built and the system started, and the channel is begun last, on the
  // running system.
  void SetUp() override {
    // Thread variables of their own for every thread, as in a server (once per process;
    // later calls keep the first set-up).
    std::int32_t threaded[2] = {1, 0};
    mdrthi(threaded);
    ThreadImages::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this test the
    // rest would go on with a fixture that was never finished.
    if (HasFatalFailure()) return;
    // Read before set_cost changes it, because TearDown puts this value back for tests that run
    // later in the same process.
    saved_cost_ = passwords::cost();
    ASSERT_TRUE(passwords::set_cost(password_form::min_cost));
    ASSERT_NO_FATAL_FAILURE(login_catalog());
    ASSERT_EQ(start(en::start_mode::normal), 0);
    std::int32_t s[2] = {};
    // The last two arguments are the channel number and the protocol version, which the recycling
    // test further down reads back from the channel record.
    dsbch3_c(s, &channel_, -666, 36);
    ASSERT_EQ(s[0], 0);
  }
  void TearDown() override {
    passwords::set_cost(saved_cost_);
    ThreadImages::TearDown();
  }

  // The words 2, 3 and 4 of an answered block, and the reply's length in bytes as the dispatcher
  // set it.
  struct Reply {
    std::int32_t status;
    std::int32_t session;
    std::int32_t level;
    std::int32_t bytes;
  };

  // A connect request of `code` as a client library builds it: the password scrambled
  // with the name.
  std::vector<std::int32_t> connect_block(std::string_view name, std::string_view password, std::int32_t code = 95,
                                          std::int32_t start_mode = 2) {
    // Code 95 carries its record after eight words, which is also the length of its 32-byte reply.
    // The other code sent through here, 86, has it after five, again the length of its reply (20
    // bytes).
    const std::int32_t at = code == 95 ? 8 : 5;
    const auto texts = static_cast<std::int32_t>(name.size() + password.size());
    // Texts are rounded up to whole words. "ADAM" and "secret" are 10 bytes, so 3 words; with the
    // 8 leading words and the 9 fixed record words the block has 20 words, and the record length
    // is 12.
    std::vector<std::int32_t> b(static_cast<std::size_t>(at + 9 + (texts + 3) / 4), 0);
    b[0] = static_cast<std::int32_t>(b.size());
    b[1] = code;
    std::int32_t* r = &b[at];
    r[ss::connect_record::length] = 9 + (texts + 3) / 4;
    r[ss::connect_record::transaction_start] = start_mode;
    r[ss::connect_record::name_length] = static_cast<std::int32_t>(name.size());
    r[ss::connect_record::password_length] = static_cast<std::int32_t>(password.size());
    auto* text = reinterpret_cast<std::uint8_t*>(r + ss::connect_record::text);
    std::memcpy(text, name.data(), name.size());
    std::memcpy(text + name.size(), password.data(), password.size());
    // Scrambled in place after the copy, with the name exactly as long as it was typed. The server
    // has to use the same name bytes to undo it, so padding the name here would make a right
    // password fail.
    login::scramble_password({text + name.size(), password.size()}, {text, name.size()});
    return b;
  }
  // Sends a block on the fixture's channel and reads the answer from the same block. It reads up
  // to word 4, so the block must have at least five words; shorter requests call dsgmd4_c
  // themselves.
  Reply send(std::vector<std::int32_t>& b) {
    // In and out: the request's size goes in and the reply's size comes back, which is why the
    // tests can compare it afterwards.
    std::int32_t bytes = static_cast<std::int32_t>(4 * b.size());
    dsgmd4_c(channel_, ++request_, b.data(), &bytes);
    return {b[2], b[3], b[4], bytes};
  }
  Reply connect(std::string_view name, std::string_view password, std::int32_t code = 95) {
    auto b = connect_block(name, password, code);
    return send(b);
  }
  // Ends one session with request 88 and returns the status word. The session must belong to the
  // fixture's channel; one of another channel is refused with -19041.
  std::int32_t disconnect(std::int32_t session) {
    std::vector<std::int32_t> b{5, 88, 0, session, 0};
    std::int32_t bytes = 20;
    dsgmd4_c(channel_, ++request_, b.data(), &bytes);
    return b[2];
  }
  // A request of the older forms (40 connect, 45 ENTER): 18-byte name and password
  // fields at words 5 and 10, the password scrambled with the name.
  static std::vector<std::int32_t> fixed_fields_block(std::int32_t code, std::int32_t session, std::string name,
                                                      std::string password) {
    // Five leading words and two fields of five words each. An 18-byte field fills four and a half
    // words, so the last two bytes of both fields stay zero.
    std::vector<std::int32_t> b(15, 0);
    b[0] = 15;
    b[1] = code;
    b[3] = session;
    name.resize(18, ' ');
    password.resize(18, ' ');
    // Both fields are scrambled at their full 18 bytes, blanks included, so the padding above has
    // to come first. This differs from connect_block, which uses the bare lengths.
    login::scramble_password({reinterpret_cast<std::uint8_t*>(password.data()), 18},
                             {reinterpret_cast<const std::uint8_t*>(name.data()), 18});
    std::memcpy(&b[5], name.data(), 18);
    std::memcpy(&b[10], password.data(), 18);
    return b;
  }
  // An ENTER request (99) as a client library builds it; `soft` is word 2.
  static std::vector<std::int32_t> enter_block(std::int32_t session, std::string_view name, std::string_view password,
                                               std::int32_t soft = 0) {
    namespace ep = ss::enter_payload;
    const auto texts = static_cast<std::int32_t>(name.size() + password.size());
    // The payload length counts its own fixed words but not the five words of the request in
    // front. For "EVE" and "apple" the 8 bytes of text add 2 words.
    const std::int32_t payload_words = ep::text + (texts + 3) / 4;
    std::vector<std::int32_t> b(static_cast<std::size_t>(5 + payload_words), 0);
    b[0] = static_cast<std::int32_t>(b.size());
    b[1] = 99;
    b[2] = soft;
    b[3] = session;
    std::int32_t* p = &b[5];
    p[ep::length] = payload_words;
    // Counted in words from the start of the payload, not of the block; it names the place where
    // the two texts are copied below.
    p[ep::text_start] = ep::text;
    p[ep::name_length] = static_cast<std::int32_t>(name.size());
    p[ep::password_length] = static_cast<std::int32_t>(password.size());
    auto* text = reinterpret_cast<std::uint8_t*>(p + ep::text);
    std::memcpy(text, name.data(), name.size());
    std::memcpy(text + name.size(), password.data(), password.size());
    login::scramble_password({text + name.size(), password.size()}, {text, name.size()});
    return b;
  }
  Reply enter(std::int32_t session, std::string_view name, std::string_view password, std::int32_t soft = 0) {
    auto b = enter_block(session, name, password, soft);
    return send(b);
  }
  // Looks up the system record on each call, so it stays right after a restart gives the system a
  // new record. It returns a reference, which lets tests set a state field as well as read it.
  static std::int32_t& sys(std::int32_t k) { return pw(en::system_record(), k); }
  // The name in the session record is blank-padded to a fixed width with no terminator, so the
  // length has to be given, and expected values go through padded().
  static std::string name_of(std::int32_t session) {
    return std::string(reinterpret_cast<const char*>(&pw(session, ub::name)), exec::name_bytes);
  }
  static std::string padded(std::string_view s) {
    std::string p(s);
    p.resize(exec::name_bytes, ' ');
    return p;
  }

  int saved_cost_ = 0;
  std::int32_t channel_ = 0;
  // Raised before each request on channel_, so the first one has number 1. Requests on other
  // channels are numbered apart from it.
  std::int32_t request_ = 0;
};

// Checks the links in both directions: channel to session, session to channel and level, level
// back to session. ADAM is ident 501 in this catalog and EVE 502.
TEST_F(ConnectTest, AcceptedLoginMakesTheSessionAndItsLevel) {
  auto b = connect_block("ADAM", "secret");
  const Reply r = send(b);
  ASSERT_EQ(r.status, 0);
  // Eight words: the reply stops just before the connect record, so whatever is left of the record
  // in the block has to be cleared separately, as the last check here shows.
  EXPECT_EQ(r.bytes, 32);
  ASSERT_NE(r.session, 0);
  ASSERT_NE(r.level, 0);
  EXPECT_EQ(pw(channel_, ch::usr), r.session);
  EXPECT_EQ(pw(r.session, ub::id), 501);
  EXPECT_EQ(pw(r.session, ub::userid), 501);
  EXPECT_EQ(pw(r.session, ub::lvl), r.level);
  EXPECT_EQ(pw(r.session, ub::cha), channel_);
  EXPECT_EQ(pw(r.session, ub::transaction_start), 2);
  // The request built above sets nothing for autocommit or isolation level, so 88 and 8 are the
  // values a new session starts with.
  EXPECT_EQ(pw(r.session, ub::transaction_autocommit), 88);
  EXPECT_EQ(pw(r.session, ub::session_isolation_level), 8);
  EXPECT_EQ(pw(r.session, ub::current_user_length), 4);
  EXPECT_EQ(name_of(r.session), padded("ADAM"));
  EXPECT_EQ(pw(r.level, exec::lvl::id), 501);
  EXPECT_EQ(pw(r.level, exec::lvl::usr), r.session);
  EXPECT_EQ(sys(exec::sys::usecount), 1);
  EXPECT_EQ(sys(exec::sys::st_logins), 1);
  // The scrambled password is gone from the block the reply went back in.
  const auto* text = reinterpret_cast<const std::uint8_t*>(&b[8 + 9]);
  EXPECT_TRUE(std::all_of(text + 4, text + 10, [](std::uint8_t c) { return c == 0; }));
}

// A refused login still gets a session record, marked by id -1 and a placeholder name and without
// a level. The cases are independent of one another because each session is ended before the next
// case.
TEST_F(ConnectTest, RefusedLogins) {
  struct Case {
    const char* what;
    std::string name, password;
    std::int32_t status;
    std::int32_t rejected;  // ST_REJECTED_LOGINS grows
  };
  const Case cases[] = {
      {"wrong password", "ADAM", "Secret", 90, 1},
      {"unknown ident", "ZED", "secret", 90, 1},
      {"a group logs in with no password", "_SYSTEM_ADM", "", 90, 1},
      {"19 significant characters", "ADAM", "secretsecretsecret1", 90, 1},
      {"trailing blanks do not count", "ADAM", "secret" + std::string(20, ' '), 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::int32_t rejected = sys(exec::sys::st_rejected_logins);
    const Reply r = connect(k.name, k.password);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(sys(exec::sys::st_rejected_logins), rejected + k.rejected);
    // Holds for refused logins too; without a session number the disconnect below would have
    // nothing to name.
    ASSERT_NE(r.session, 0);
    if (k.status != 0) {
      // The refused session stays on the channel until the client ends it.
      EXPECT_EQ(pw(r.session, ub::id), -1);
      EXPECT_EQ(pw(r.session, ub::rvec_rcode), k.status);
      EXPECT_EQ(name_of(r.session), padded("..not connected.."));
      EXPECT_EQ(r.level, 0);
    }
    // Only an accepted login was counted as a user, so ending a refused session must leave the
    // count alone. Lowering it there would count users out that never came in.
    const std::int32_t used = sys(exec::sys::usecount);
    EXPECT_EQ(disconnect(r.session), 0);
    EXPECT_EQ(sys(exec::sys::usecount), k.status == 0 ? used - 1 : used);
  }
  EXPECT_EQ(pw(channel_, ch::usr), 0);
}

// A password with 19 significant characters is refused before the ident lookup runs. The proof is
// indirect: a marker put in the lookup statement's record must still be there after the refused
// login.
TEST_F(ConnectTest, OverlongPasswordNeverReachesTheCatalog) {
  const std::int32_t ident = pw(thr_, exec::thr::stm_mos_ident);
  constexpr std::int32_t untouched = 777;
  // Any value the statement would not leave there itself will do as a marker.
  pw(ident, exec::stm::pc) = untouched;
  EXPECT_EQ(connect("ADAM", "secretsecretsecret1").status, 90);
  EXPECT_EQ(pw(ident, exec::stm::pc), untouched);
}

// The session of a refused login answers an ordinary request, here code 47, with not_connected,
// while code 88 still works so that the client can get rid of it.
TEST_F(ConnectTest, AFailedLoginCanOnlyDisconnect) {
  const Reply r = connect("ADAM", "wrong");
  ASSERT_EQ(r.status, 90);
  std::vector<std::int32_t> b{5, 47, 0, r.session, 0};
  std::int32_t bytes = 20;
  dsgmd4_c(channel_, ++request_, b.data(), &bytes);
  EXPECT_EQ(b[2], ss::code::not_connected);
  EXPECT_EQ(disconnect(r.session), 0);
}

// Sets one state field at a time and logs in several times under it. The order of the logins
// counts: with the database offline the first EVE gets in with 0, and the second is refused with
// -18240 because the first is still there.
TEST_F(ConnectTest, SystemStateRefusals) {
  struct Case {
    const char* what;
    std::int32_t field;
    std::vector<std::pair<std::string, std::int32_t>> logins;  // ident and its answer, in order
  };
  const Case cases[] = {
      {"database offline: an administrator alone", exec::sys::database_offline,
       {{"EVE", 0}, {"EVE", -18240}, {"ADAM", -18239}}},
      {"system databank offline", exec::sys::sysdb_offline, {{"EVE", 0}, {"EVE", -18242}, {"ADAM", -18241}}},
      {"exclusive mode", exec::sys::system_exclusive, {{"EVE", -18245}, {"ADAM", -18245}}},
      {"logins disabled", exec::sys::login_mode, {{"EVE", -18902}, {"ADAM", -18902}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    sys(k.field) = 1;
    // Kept until the end of the case instead of being ended one by one; otherwise the second EVE
    // would find no other administrator connected.
    std::vector<std::int32_t> sessions;
    for (const auto& [name, status] : k.logins) {
      const Reply r = connect(name, name == "EVE" ? "apple" : "secret");
      EXPECT_EQ(r.status, status) << name;
      sessions.push_back(r.session);
    }
    // Put back before the sessions are ended, so that neither the disconnects nor the next case
    // run under this state.
    sys(k.field) = 0;
    for (const std::int32_t s : sessions) EXPECT_EQ(disconnect(s), 0);
    EXPECT_EQ(sys(exec::sys::usecount), 0);
  }
}

TEST_F(ConnectTest, OlderConnectForms) {
  // Code 86: start mode 2 of the older clients is mode 3.
  auto b86 = connect_block("ADAM", "secret", 86, 2);
  const Reply r86 = send(b86);
  ASSERT_EQ(r86.status, 0);
  EXPECT_EQ(r86.bytes, 20);
  EXPECT_EQ(pw(r86.session, ub::transaction_start), 3);
  // Code 40: 18-byte name and password fields.
  std::vector<std::int32_t> b40 = fixed_fields_block(40, 0, "EVE", "apple");
  const Reply r40 = send(b40);
  EXPECT_EQ(r40.status, 0);
  // Ten words, up to the end of the name field; the password field starts at word 10, beyond the
  // reply.
  EXPECT_EQ(r40.bytes, 40);
  EXPECT_EQ(pw(r40.session, ub::id), 502);
  EXPECT_EQ(pw(r40.session, ub::transaction_start), 3);
}

// The words are offsets in the connect record, which starts at block word 8. A password length of
// 400 with the 4-byte name claims 404 bytes, or 101 words, where the record has only 3 words of
// text.
TEST_F(ConnectTest, MalformedConnectRecords) {
  struct Case {
    const char* what;
    std::int32_t word, value;
  };
  const Case cases[] = {
      {"negative name length", 6, -1},
      {"texts beyond the record", 7, 400},
      {"unknown clock mode", 5, 3},
      {"start mode 4", 3, 4},
      {"record longer than the block", 0, 1000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto b = connect_block("ADAM", "secret");
    // Word 0 stands for the case that changes two words at once; the other cases overwrite the
    // single word they name.
    if (k.word == 0) {
      b[8] = k.value;
      b[8 + 7] = 4 * 1000;  // a password that would reach far past the block
    } else {
      b[8 + k.word] = k.value;
    }
    const Reply r = send(b);
    EXPECT_EQ(r.status, -19078);
    // Unlike a wrong password, a malformed record makes no session at all, so there is nothing to
    // disconnect and the channel's session list stays empty.
    EXPECT_EQ(r.session, 0);
    EXPECT_EQ(pw(channel_, ch::usr), 0);
  }
}

TEST_F(ConnectTest, GeneratorConnectsDirectly) {
  // The database generator's own connect record: 128-byte name field, 18-byte password
  // field, a simulated clock; no request block around it.
  std::vector<std::int32_t> record(50, 0);
  // Nine fixed words and 128 + 18 + 16 = 162 bytes of text, which round up to 41 words: 50 in all.
  record[0] = 50;
  record[1] = 9;
  record[3] = 3;
  record[5] = login::clock_mode_1;
  record[6] = 128;
  record[7] = 18;
  constexpr std::string_view clock = "1990122415000000";
  record[8] = static_cast<std::int32_t>(clock.size());
  auto* text = reinterpret_cast<std::uint8_t*>(&record[9]);
  // Blanks go in first because both fields are scrambled and read at full width; the names and the
  // clock are then laid over them.
  std::memset(text, ' ', 128 + 18);
  std::memcpy(text, "ADAM", 4);
  std::memcpy(text + 128, "secret", 6);
  // The clock is not part of the scrambled field and follows it in plain text, so only the 18
  // password bytes change here.
  login::scramble_password({text + 128, 18}, {text, 128});
  std::memcpy(text + 128 + 18, clock.data(), clock.size());
  std::int32_t s[2] = {};
  std::int32_t generator_channel = 0;
  dsbch3_c(s, &generator_channel, -666, 20);
  ASSERT_EQ(s[0], 0);
  // The channel goes in as word 0, which comes back as the status; word 1 comes back as the new
  // session.
  std::array<std::int32_t, 3> status{generator_channel, 0, 0};
  std::array<std::int32_t, 3> reserved{};
  dsbvc3(status.data(), reserved.data(), record.data());
  ASSERT_EQ(status[0], 0);
  const std::int32_t session = status[1];
  EXPECT_EQ(pw(session, ub::simulation_mode), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pw(session, ub::simulation_time)), 16), clock);
  EXPECT_EQ(record[0], 0);
  // The session is not ended by itself: ending the channel takes it along, as the user count of 0
  // then shows.
  dsech3_c(generator_channel);
  EXPECT_EQ(sys(exec::sys::usecount), 0);
}

// After a connect or an ENTER, accepted or refused, neither the password nor its scrambled form is
// left in the SQL pool, the event log or the request block.
TEST_F(ConnectTest, NoCopyOfThePasswordStays) {
  std::vector<std::string> log;
  // The log hook is a lambda without captures, which cannot see a local variable. A static pointer
  // gives it the way to this run's vector.
  static std::vector<std::string>* lines = nullptr;
  lines = &log;
  mdrwolr([](std::int32_t, const char* line, std::int32_t length) { lines->emplace_back(line, length); });
  mdrwol0(3, nullptr);
  constexpr std::string_view password = "apple";
  // The same name and length as in the requests below, so this is byte for byte the form that
  // travels in their blocks.
  std::string scrambled(password);
  login::scramble_password({reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size()},
                           {reinterpret_cast<const std::uint8_t*>("EVE"), 3});
  std::vector<std::vector<std::int32_t>> blocks;
  // One accepted and one refused login. The blocks are kept as they stand after the reply, since
  // the reply is written over the request.
  for (const char* typed : {"apple", "apricot"}) {
    auto b = connect_block("EVE", typed);
    send(b);
    blocks.push_back(b);
  }
  // ENTER checks the password as the connect does.
  const Reply adam = connect("ADAM", "secret");
  ASSERT_EQ(adam.status, 0);
  // The right password comes last, so that the status of the last block shows an ENTER that really
  // succeeded and the search below covers that path too.
  for (const char* typed : {"apricot", "apple"}) {
    auto b = enter_block(adam.session, "EVE", typed);
    send(b);
    blocks.push_back(b);
  }
  EXPECT_EQ(blocks.back()[2], 0);
  // The log is switched off and the hook taken out before the lines are searched, so no more lines
  // are added while they are being read.
  mdrwol0(0, nullptr);
  mdrwolr(nullptr);
  // Compares byte by byte from any position, so a copy that does not start on a word boundary is
  // found as well.
  const auto contains = [](const std::uint8_t* first, std::size_t n, std::string_view what) {
    return std::search(first, first + n, what.begin(), what.end()) != first + n;
  };
  const std::int32_t lower = dbdyn2[sql_pool::at_lower];
  const std::int32_t upper = dbdyn2[sql_pool::at_upper];
  const auto* pool = reinterpret_cast<const std::uint8_t*>(dbdyn2 + lower);
  // Both bounds are word indexes that belong to the pool, hence the + 1, and a word has 4 bytes.
  const auto pool_bytes = static_cast<std::size_t>(4 * (upper - lower + 1));
  for (const std::string_view what : {password, std::string_view(scrambled)}) {
    EXPECT_FALSE(contains(pool, pool_bytes, what));
    for (const auto& b : blocks) {
      EXPECT_FALSE(contains(reinterpret_cast<const std::uint8_t*>(b.data()), 4 * b.size(), what));
    }
    for (const auto& line : log) EXPECT_EQ(line.find(what), std::string::npos) << line;
  }
}

// ENTER on one session of ADAM, step by step: EVE is a member of the administrators'
// group, whose level she enters without a password.
TEST_F(ConnectTest, EnterMakesAnotherIdentTheCurrentLevel) {
  const Reply adam = connect("ADAM", "secret");
  ASSERT_EQ(adam.status, 0);
  const std::int32_t u = adam.session;
  // The steps build on one another and must stay in this order. The group _SYSTEM_ADM is refused
  // with 90 while ADAM is current and entered with 0 once EVE, its member, is.
  struct Step {
    const char* what;
    std::string name, password;
    std::int32_t soft;
    std::int32_t status;
    const char* current;  // the current user afterwards
  };
  const Step steps[] = {
      {"a wrong password", "EVE", "pear", 0, 90, "ADAM"},
      {"an unknown ident", "ZED", "apple", 0, 90, "ADAM"},
      {"a group is no password's match", "_SYSTEM_ADM", "", 0, 90, "ADAM"},
      {"the session's own level is active", "ADAM", "secret", 0, -14022, "ADAM"},
      {"the right password", "EVE", "apple", 0, 0, "EVE"},
      {"a granted group needs no password", "_SYSTEM_ADM", "", 0, 0, "_SYSTEM_ADM"},
      {"an active level is not entered again", "EVE", "apple", 1, -14022, "_SYSTEM_ADM"},
  };
  // The levels entered so far, oldest first: ADAM's from the connect, then EVE's, then the
  // group's. The last entry is the one a newly entered level must link to.
  std::vector<std::int32_t> levels{adam.level};
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    const Reply r = enter(u, k.name, k.password, k.soft);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.bytes, 20);
    EXPECT_EQ(pw(u, ub::rvec_rcode), k.status);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pw(u, ub::current_user)), exec::name_bytes), padded(k.current));
    EXPECT_EQ(pw(u, ub::current_user_length), static_cast<std::int32_t>(std::strlen(k.current)));
    if (k.status == 0) {
      EXPECT_EQ(pw(u, ub::lvl), r.level);
      // Levels form a stack through next: the new one is on top and points to the one that was
      // current before.
      EXPECT_EQ(pw(r.level, exec::lvl::next), levels.back());
      EXPECT_EQ(pw(r.level, exec::lvl::usr), u);
      EXPECT_EQ(pw(u, ub::progid), pw(r.level, exec::lvl::id));
      const auto* path = reinterpret_cast<const std::uint8_t*>(&pw(r.level, exec::lvl::path));
      // The path of an entered level is a zero byte, the blank-padded name of its ident and a
      // closing 255 in its last byte.
      EXPECT_EQ(path[0], 0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(path + 1), exec::name_bytes), padded(k.current));
      EXPECT_EQ(path[exec::lvl::path_bytes - 1], 255);
      levels.push_back(r.level);
    }
  }
  EXPECT_EQ(pw(levels[1], exec::lvl::id), 502);

  // A left level kept for reuse is taken up again only by a soft ENTER (91).
  std::vector<std::int32_t> leave{5, 51, 1, u, 0};
  Reply left = send(leave);
  ASSERT_EQ(left.status, 0);
  EXPECT_EQ(pw(u, ub::lvl), levels[1]);
  // A plain ENTER finds the kept level and is refused as if it were still active; it neither
  // reuses the level nor makes a second one.
  EXPECT_EQ(enter(u, "_SYSTEM_ADM", "", 0).status, -14022);
  const Reply soft = enter(u, "_SYSTEM_ADM", "", 1);
  EXPECT_EQ(soft.status, 91);
  // The same record as before, not a new one, linked once more above EVE's level.
  EXPECT_EQ(soft.level, levels[2]);
  EXPECT_EQ(pw(u, ub::lvl), levels[2]);
  EXPECT_EQ(pw(levels[2], exec::lvl::usr), u);
  EXPECT_EQ(pw(levels[2], exec::lvl::next), levels[1]);
  EXPECT_EQ(pw(u, ub::rvec_rcode), 91);
  EXPECT_EQ(pw(u, ub::progid), 2);
  EXPECT_EQ(disconnect(u), 0);
}

// Refused requests must leave the session where it was: its level is still the one the connect
// made after each malformed payload.
TEST_F(ConnectTest, EnterRefusals) {
  const Reply adam = connect("ADAM", "secret");
  ASSERT_EQ(adam.status, 0);
  // Inside a transaction.
  std::vector<std::int32_t> begin{5, 39, 0, adam.session, 0};
  ASSERT_EQ(send(begin).status, 0);
  EXPECT_EQ(enter(adam.session, "EVE", "apple").status, -14021);
  // The transaction has to be ended first; otherwise the payload cases below would run into the
  // transaction check that has just been shown.
  std::vector<std::int32_t> rollback{5, 47, 1, adam.session, 0};
  ASSERT_EQ(send(rollback).status, 0);
  // Payloads whose texts the request does not hold.
  struct Case {
    const char* what;
    std::int32_t word, value;
  };
  const Case cases[] = {
      {"negative name length", 3, -1},
      {"texts beyond the payload", 4, 400},
      {"a name longer than a name", 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Word 0 marks the case that needs a block of its own: a name of 129 bytes is one more than a
    // name can hold, though the payload's lengths agree. The others spoil one word of a good
    // payload.
    auto b = k.word == 0 ? enter_block(adam.session, std::string(129, 'A'), "x") : enter_block(adam.session, "EVE", "apple");
    if (k.word != 0) b[5 + k.word] = k.value;
    EXPECT_EQ(send(b).status, -19078);
    EXPECT_EQ(pw(adam.session, ub::lvl), adam.level);
  }
  // The payload claims 12 words, but the block of 7 has only 2 left after its first five.
  std::vector<std::int32_t> short_block{7, 99, 0, adam.session, 0, 12, 5};
  EXPECT_EQ(send(short_block).status, -19078);
}

// Code 45: 18-byte name and password fields, through ENTER.
TEST_F(ConnectTest, EnterWithFixedFields) {
  const Reply adam = connect("ADAM", "secret");
  ASSERT_EQ(adam.status, 0);
  std::vector<std::int32_t> b = fixed_fields_block(45, adam.session, "EVE", "apple");
  const Reply r = send(b);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.bytes, 40);
  EXPECT_EQ(pw(adam.session, ub::lvl), r.level);
  EXPECT_EQ(pw(adam.session, ub::progid), 502);
  // The reply ends before word 10, so the cleared password field can be checked in the part of the
  // block the reply did not reach.
  const auto* sent = reinterpret_cast<const std::uint8_t*>(&b[10]);
  EXPECT_TRUE(std::all_of(sent, sent + 18, [](std::uint8_t c) { return c == 0; }));
}

// New sessions go to the head of the channel's list, so before the disconnect it runs third,
// second, first. Ending the middle one must join third to first and leave the end of the list at
// 0.
TEST_F(ConnectTest, DisconnectKeepsTheOtherSessionsInOrder) {
  const Reply first = connect("ADAM", "secret");
  const Reply second = connect("EVE", "apple");
  const Reply third = connect("ADAM", "secret");
  // The statuses are joined with OR, so the result is 0 only if all three logins were accepted.
  ASSERT_EQ(first.status | second.status | third.status, 0);
  EXPECT_EQ(sys(exec::sys::usecount), 3);
  EXPECT_EQ(disconnect(second.session), 0);
  EXPECT_EQ(pw(channel_, ch::usr), third.session);
  EXPECT_EQ(pw(third.session, ub::next), first.session);
  EXPECT_EQ(pw(first.session, ub::next), 0);
  EXPECT_EQ(sys(exec::sys::usecount), 2);
  // A session of another channel is not this channel's to end.
  std::int32_t s[2] = {};
  std::int32_t other = 0;
  dsbch3_c(s, &other, 5, 36);
  std::vector<std::int32_t> b{5, 88, 0, first.session, 0};
  std::int32_t bytes = 20;
  dsgmd4_c(other, 1, b.data(), &bytes);
  EXPECT_EQ(b[2], -19041);
  dsech3_c(other);
}

// The channel goes with one accepted and one refused session on it. Both have to disappear with
// it, in a single cleanup, and the channel's record becomes the head of the free list.
TEST_F(ConnectTest, EndingAChannelEndsItsSessionsAndRecyclesItsRecord) {
  ASSERT_EQ(connect("ADAM", "secret").status, 0);
  ASSERT_EQ(connect("EVE", "wrong").status, 90);
  const std::int32_t cleanups = sys(exec::sys::st_cleanups);
  const std::int32_t channels = sys(exec::sys::cha_count);
  dsech3_c(channel_);
  EXPECT_EQ(sys(exec::sys::st_cleanups), cleanups + 1);
  EXPECT_EQ(sys(exec::sys::cha_count), channels - 1);
  EXPECT_EQ(sys(exec::sys::usecount), 0);
  EXPECT_EQ(sys(exec::sys::free_cha), channel_);
  // Ending it again changes nothing.
  dsech3_c(channel_);
  EXPECT_EQ(sys(exec::sys::cha_count), channels - 1);
  std::int32_t s[2] = {};
  std::int32_t again = 0;
  // The free list is used before new storage is taken: the same record comes back with the new
  // number and version and without its old sessions, and the list is empty again.
  dsbch3_c(s, &again, 9, 24);
  EXPECT_EQ(again, channel_);
  EXPECT_EQ(pw(again, ch::channelno), 9);
  EXPECT_EQ(pw(again, ch::protocol_version), 24);
  EXPECT_EQ(pw(again, ch::usr), 0);
  EXPECT_EQ(sys(exec::sys::free_cha), 0);
}

// A reset puts new options into a living session. The login itself, with its ident and level, must
// come through unchanged.
TEST_F(ConnectTest, ResetTakesTheOptions) {
  const Reply r = connect("ADAM", "secret");
  ASSERT_EQ(r.status, 0);
  // Set by hand so that the reset has something to clear; a new session might already hold 0 here.
  pw(r.session, ub::total_error_count) = 4;
  // Options [2, 78] and [3, 2]: record words 0 the length, 1 the end of the options, 3 the
  // length of one option.
  std::vector<std::int32_t> b{12, 117, 0, r.session, 8, 8, 0, 2, 2, 78, 3, 2};
  std::int32_t bytes = 48;
  dsgmd4_c(channel_, ++request_, b.data(), &bytes);
  EXPECT_EQ(b[2], 0);
  // Four words: the reply ends with the session number, before the option record.
  EXPECT_EQ(bytes, 16);
  EXPECT_EQ(pw(r.session, ub::transaction_autocommit), 78);
  EXPECT_EQ(pw(r.session, ub::transaction_start), 2);
  EXPECT_EQ(pw(r.session, ub::total_error_count), 0);
  EXPECT_EQ(pw(r.session, ub::lvl), r.level);
  EXPECT_EQ(pw(r.level, exec::lvl::id), 501);
  EXPECT_EQ(pw(r.session, ub::id), 501);
  // A malformed record: an option shorter than two words.
  std::vector<std::int32_t> bad{12, 117, 0, r.session, 8, 8, 0, 1, 2, 78, 3, 2};
  bytes = 48;
  dsgmd4_c(channel_, ++request_, bad.data(), &bytes);
  EXPECT_EQ(bad[2], -19078);
}

// The mode belongs to the session that took it. If the disconnect left it set, logins would go on
// being refused with -18245.
TEST_F(ConnectTest, ExclusiveModeEndsWithTheSession) {
  const Reply r = connect("EVE", "apple");
  ASSERT_EQ(r.status, 0);
  std::vector<std::int32_t> take{5, 62, 1, r.session, 0};
  std::int32_t bytes = 20;
  dsgmd4_c(channel_, ++request_, take.data(), &bytes);
  ASSERT_EQ(take[2], 0);
  EXPECT_NE(sys(exec::sys::system_exclusive), 0);
  EXPECT_EQ(disconnect(r.session), 0);
  EXPECT_EQ(sys(exec::sys::system_exclusive), 0);
}

// The request has three words and names no session, so the right to end the system is judged by
// who is logged in on the channel. It is refused while only ADAM is there and granted once EVE has
// joined.
TEST_F(ConnectTest, EndSystemOnlyForAnAdministratorsChannel) {
  const Reply adam = connect("ADAM", "secret");
  ASSERT_EQ(adam.status, 0);
  std::vector<std::int32_t> end{3, 90, 0};
  std::int32_t bytes = 12;
  dsgmd4_c(channel_, ++request_, end.data(), &bytes);
  EXPECT_EQ(end[2], -19078);
  EXPECT_NE(en::system_record(), 0);
  const Reply eve = connect("EVE", "apple");
  ASSERT_EQ(eve.status, 0);
  // The first answer was written over the block and the byte count, so both are set up again.
  end = {3, 90, 0};
  bytes = 12;
  dsgmd4_c(channel_, ++request_, end.data(), &bytes);
  EXPECT_EQ(end[2], 0);
  EXPECT_EQ(en::system_record(), 0);
}

// Code 104 restarts the database work and logs its caller in again, for an administrator
// only; the password does not stay in the block either way.
TEST_F(ConnectTest, RestartTheWorkAndLogInAgain) {
  // Five leading words, the name in words 5 to 36 and the password in words 37 to 68: two fields
  // of 32 words, or 128 bytes, make 69.
  const auto restart_block = [](std::int32_t session, std::string name, std::string password) {
    std::vector<std::int32_t> b(69, 0);
    b[0] = 69;
    b[1] = 104;
    b[3] = session;
    // The whole blank-padded field is scrambled with the name.
    password.resize(exec::name_bytes, ' ');
    login::scramble_password({reinterpret_cast<std::uint8_t*>(password.data()), password.size()},
                             {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    // Padded only now, because the scrambling above must see the name at its bare length.
    name.resize(exec::name_bytes, ' ');
    std::memcpy(&b[5], name.data(), exec::name_bytes);
    std::memcpy(&b[37], password.data(), exec::name_bytes);
    return b;
  };
  // The password field runs from word 37 to the end of the block, so this covers all of it.
  const auto cleared = [](const std::vector<std::int32_t>& b) {
    return std::all_of(b.begin() + 37, b.end(), [](std::int32_t x) { return x == 0; });
  };
  const Reply adam = connect("ADAM", "secret");
  ASSERT_EQ(adam.status, 0);
  auto refused = restart_block(adam.session, "ADAM", "secret");
  EXPECT_EQ(send(refused).status, -19078);
  EXPECT_TRUE(cleared(refused));
  EXPECT_EQ(sys(exec::sys::system_status), 0);

  const Reply eve = connect("EVE", "apple");
  ASSERT_EQ(eve.status, 0);
  // The restart ends the session that asks for it as well. From here on only the session in the
  // reply may be used, not the numbers from the two earlier connects.
  auto restart = restart_block(eve.session, "EVE", "apple");
  const Reply again = send(restart);

  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(cleared(restart));
  EXPECT_EQ(sys(exec::sys::system_status), 0);
  EXPECT_EQ(sys(exec::sys::gbs_action), 1);
  ASSERT_NE(again.session, 0);
  EXPECT_EQ(name_of(again.session), padded("EVE"));
  // The end of the database work took the channel's other sessions with it.
  EXPECT_EQ(pw(channel_, exec::cha::usr), again.session);
  EXPECT_EQ(pw(again.session, ub::next), 0);
  EXPECT_EQ(disconnect(again.session), 0);

  // A wrong password restarts the work and refuses the login.
  const Reply eve2 = connect("EVE", "apple");
  ASSERT_EQ(eve2.status, 0);
  // The restart comes before the password check, so the work is up again, with status 0, even
  // though the caller is not logged in.
  auto wrong = restart_block(eve2.session, "EVE", "pear");
  EXPECT_EQ(send(wrong).status, ss::code::login_failure);
  EXPECT_TRUE(cleared(wrong));
  EXPECT_EQ(sys(exec::sys::system_status), 0);
}

// A whole round on the booted SYSDB: begin system, a channel, connect, reset and
// disconnect through the dispatcher, end the channel and the system; the pool is back at
// its level before the start.
TEST_F(ConnectTest, EndToEnd) {
  // The fixture's system is stopped and the row access layer removed before the pool is measured,
  // so that the figure does not include storage the test will not give back.
  stop_engine();
  exec::remove_row_access_layer();
  const std::int64_t before = dgsta2_c(dbdyn2, 31);
  auto record = begin_system_record(en::start_mode::normal, sysdb_->folder());
  dsbss3(record.data());
  ASSERT_EQ(record[0], 0);
  std::int32_t s[2] = {};
  std::int32_t channel = 0;
  dsbch3_c(s, &channel, -666, 36);
  ASSERT_EQ(s[0], 0);
  // connect and disconnect send on channel_, which still holds the channel of the stopped system;
  // without this they would use a record that is gone.
  channel_ = channel;
  const Reply r = connect("ADAM", "secret");
  ASSERT_EQ(r.status, 0);
  // A record of four words whose options end at word 4, so it carries none: the shortest form of
  // the reset.
  std::vector<std::int32_t> reset{8, 117, 0, r.session, 4, 4, 0, 2};
  std::int32_t bytes = 32;
  dsgmd4_c(channel, ++request_, reset.data(), &bytes);
  EXPECT_EQ(reset[2], 0);
  EXPECT_EQ(disconnect(r.session), 0);
  dsech3_c(channel);
  dsess3(s);
  EXPECT_EQ(s[0], 0);
  // Has to go before the second measurement, just as it did before the first; otherwise the two
  // figures could not be compared.
  exec::remove_row_access_layer();
  EXPECT_EQ(dgsta2_c(dbdyn2, 31), before);
}

// Threads with channels of their own. The in-process kernel serves one request at a time,
// so the requests take turns; the channels begin and end concurrently.
TEST_F(ConnectTest, ThreadsConnectAndDisconnect) {
  constexpr int threads = 8;
  constexpr int rounds = 200;
  std::atomic<int> failures{0};
  std::mutex engine;
  // The in-process pool has one lock slot; every thread that may contend takes its own.
  constexpr std::int32_t slots = threads + 1;
  // Static, so the memory lives on after the test returns. The + 1 makes up for the division
  // rounding down: a size of 100 with 16-byte elements gives 6 + 1 = 7 elements, or 112 bytes.
  static std::vector<std::max_align_t> lock_area(static_cast<std::size_t>(enqdeq_size(slots)) / sizeof(std::max_align_t) +
                                                 1);
  ASSERT_EQ(enqdeq_init(lock_area.data(), slots, nullptr, nullptr, 0), 0);
  const std::int32_t channels = sys(exec::sys::cha_count);
  // Every channel is begun before any ends, so that each thread has a record of its own: a
  // late thread could otherwise take the record an early one has already given back.
  std::latch begun(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Workers take the slots 2 to 9, which leaves slot 1 of the nine free of them.
      if (enqdeq_attach(nullptr, 2 + t) != 0) {
        ++failures;
        // A worker that gives up must still count itself off, or the others would wait at the
        // latch for ever. The same holds for the failure below.
        begun.count_down();
        return;
      }
      std::int32_t s[2] = {};
      std::int32_t thr = 0;
      {
        const std::lock_guard turn(engine);
        dsbth3(s, &thr);
      }
      if (s[0] != 0) {
        ++failures;
        begun.count_down();
        return;
      }
      std::int32_t channel = 0;
      // Called without the mutex on purpose of the test: channels are begun side by side, and
      // again ended side by side after the rounds.
      dsbch3_c(s, &channel, 100 + t, 36);
      begun.arrive_and_wait();
      std::int32_t request = 0;
      for (int k = 0; k < rounds; ++k) {
        auto b = connect_block(k % 2 == 0 ? "ADAM" : "EVE", k % 2 == 0 ? "secret" : "apple");
        std::vector<std::int32_t> end{5, 88, 0, 0, 0};
        {
          // Connect and disconnect share one turn, so no other worker's request comes between them
          // and at most one worker has a session at a time.
          const std::lock_guard turn(engine);
          std::int32_t bytes = static_cast<std::int32_t>(4 * b.size());
          dsgmd4_c(channel, ++request, b.data(), &bytes);
          // The session number comes from the connect reply, so the disconnect can only be
          // completed after the first call.
          end[3] = b[3];
          bytes = 20;
          dsgmd4_c(channel, ++request, end.data(), &bytes);
        }
        if (b[2] != 0 || end[2] != 0) ++failures;
      }
      dsech3_c(channel);
      // Ending the thread takes the mutex like beginning it did; it is held until the worker
      // returns.
      const std::lock_guard turn(engine);
      dseth3(s);
      if (s[0] != 0) ++failures;
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sys(exec::sys::usecount), 0);
  EXPECT_EQ(sys(exec::sys::cha_count), channels);
  std::int32_t free_channels = 0;
  // Counts the records given back. All eight channels were open together, so the list must hold
  // eight; fewer would mean a record was lost when they were ended concurrently.
  for (std::int32_t c = sys(exec::sys::free_cha); c != 0; c = pw(c, ch::next)) ++free_channels;
  EXPECT_EQ(free_channels, threads);
  // The workers' thread records are gone and the one of the test's own thread is left.
  EXPECT_EQ(sys(exec::sys::thr_count), 1);
}

}  // namespace
}  // namespace tavik::testing
