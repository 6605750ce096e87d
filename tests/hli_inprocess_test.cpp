// The host-language interface on the in-process road: CONNECT with login to a database home
// that takes logins, a refused login, named connections and SET CONNECTION, transaction ends,
// DISCONNECT, ENTER and LEAVE of another ident, and what stays of the password afterwards.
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
#include <utility>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/dispatcher.h"
#include "client/hli/inquiries.h"
#include "client/hli/level2_layout.h"
#include "client/hli/params.h"
#include "client/hli/sqlca.h"
#include "client/hli/state.h"
#include "client/hli/transactions.h"
#include "runtime/text/login_password.h"
#include "server/comm/client_calls.h"
#include "tests/engine_home_test_support.h"

namespace tavik::hli {
namespace {

constexpr std::int32_t normal_start = 0;

// Passes each text by address together with a 32-bit length, so no terminator is needed. The name
// defaults to an empty view, which hands over length 0; a connection made that way later shows up
// under its database name.
std::int32_t connect(std::string_view user, std::string_view password, std::string_view database,
                     std::string_view name = {}) {
  // Starts at -1 so that a call which never writes its status cannot pass for success.
  std::int32_t status = -1;
  const std::int32_t type = 0;
  const auto n = [](std::string_view t) { return static_cast<std::int32_t>(t.size()); };
  const std::int32_t user_length = n(user);
  const std::int32_t password_length = n(password);
  const std::int32_t database_length = n(database);
  const std::int32_t name_length = n(name);
  decon4(&status, &type, user.data(), &user_length, password.data(), &password_length, database.data(),
         &database_length, name.data(), &name_length);
  return status;
}

// The tests use kinds 1 and 4 without a name and kind 3 with the name of the connection to end.
std::int32_t disconnect(std::int32_t kind, std::string_view name = {}) {
  std::int32_t status = -1;
  const auto length = static_cast<std::int32_t>(name.size());
  dedis4(&status, &kind, name.data(), &length);
  return status;
}

// One word serves both ways: the mode goes in through status and the result comes back in the same
// place, so the mode is lost after the call.
std::int32_t end_transaction(std::int32_t mode) {
  // The entry must be a named object: it lives until the function returns, whereas an unnamed
  // temporary would end with its own statement, before deetr4 runs.
  const InterfaceEntry entry;
  std::int32_t status = mode;
  deetr4(&status);
  return status;
}

std::string current_name() {
  const InterfaceEntry entry;
  const std::int32_t* r = interface_record();
  std::string name(reinterpret_cast<const char*>(r + iface::connection_name), name_bytes);
  // The record holds the name blank-padded to name_bytes. For "sales" the last non-blank is at
  // index 4, so substr(0, 5) is returned; for an all-blank field the search yields npos, npos + 1
  // wraps to 0, and the result is empty.
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// True when the bytes hold the text anywhere.
bool holds(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> text) {
  // An empty text would count as found in any non-empty range, so callers must pass at least one
  // byte.
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// One statement of a precompiled program: its control record, SQLSTATE, statement area, the
// connect operands (user, password, database and connection name) and its SQLCA.
struct Statement {
  // Word 0 carries the statement code in, and word 1 holds the SQLCODE afterwards. The record is
  // reused by later runs of the same Statement.
  std::array<std::int32_t, 5> control{};
  std::array<char, 5> state{};
  std::array<std::int32_t, 4> area{};
  std::array<std::uint8_t, TAVIK_SQLCA_BYTES> sqlca{};
  // An empty string means that the statement leaves this operand out.
  std::string user, password, database, connection;

  // Runs the code and fills the SQLCA; returns the SQLCODE the SQLCA shows.
  std::int32_t run(std::int32_t code) {
    // Word 0 counts the operands, and each operand adds four words: kind, 1, length, 0. User
    // "ADAM" with password "secret" gives {2, 38, 1, 4, 0, 39, 1, 6, 0} and two addresses in the
    // same order.
    std::vector<std::int32_t> params{0};
    std::vector<void*> addresses;
    const auto add = [&](std::int32_t kind, std::string& text) {
      if (text.empty()) return;
      params.insert(params.end(), {kind, 1, static_cast<std::int32_t>(text.size()), 0});
      ++params[0];
      // The pointer refers to the member string itself, so the strings must not change until
      // dbapi4 has returned.
      addresses.push_back(text.data());
    };
    add(38, user);
    add(39, password);
    add(40, database);
    add(41, connection);
    // Only the code is set anew; the other control words keep what the previous run of this object
    // left there.
    control[0] = code;
    dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
    const std::array<std::int32_t, 5> program{1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
    // Takes the same control record, state and area that dbapi4 has just used, so it must follow
    // directly, before another statement runs on them.
    dbget4(control.data(), state.data(), area.data(), program.data(), sqlca.data());
    std::int32_t sqlcode = 0;
    // The SQLCA is a plain byte array, so the code is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&sqlcode, sqlca.data() + TAVIK_SQLCA_SQLCODE, 4);
    // The SQLCODE is reported twice, in the control record and in the SQLCA, and the two must
    // agree after every statement, successful or refused.
    EXPECT_EQ(sqlcode, control[1]) << code;
    return sqlcode;
  }
};

// The engine home is built once and shared by the whole suite, while the interface is started
// before each test and disconnected after it. Environment variables and the home therefore carry
// over from test to test, and connections must not.
class HliInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TAVIK_MODE", "single", 1);
    // A fatal failure inside a helper only leaves the helper; this wrapper makes the setup stop as
    // well, before the still empty home_ is used for the paths below.
    ASSERT_NO_FATAL_FAILURE(tavik::testing::login_engine_home(ENGINE_HOME_MAKER, library_, home_));
    hosts_ = home_ + "/sqlhosts";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the variable names it. It lists sales as the default database and maps it to the home
    // directory.
    std::ofstream(hosts_) << "DEFAULT:\nsales\nLOCAL:\nsales '" << home_ << "'\n";
    setenv("TAVIK_SQLHOSTS", hosts_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    // home_ is still empty when the setup failed early, and then there is nothing to remove.
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override { ckutl0_c(normal_start); }
  // The status is ignored because several tests have already disconnected. A test that starts a
  // transaction with destr4 has to end it first, since disconnect(4) is otherwise refused with
  // -14005.
  void TearDown() override { disconnect(4); }

  static inline void* library_ = nullptr;
  static inline std::string home_;
  static inline std::string hosts_;
};

// Runs first: no CONNECT was attempted yet in the process.
TEST_F(HliInProcess, FirstStatementConnectsImplicitlyOnlyOnce) {
  Statement s;
  // The default database refuses a login without a name: the implicit connect reports that
  // the program is not connected.
  EXPECT_EQ(s.run(62), -14002);
  s.user = "ADAM";
  s.password = "secret";
  // No database operand is set, so this explicit connect goes to the default database.
  EXPECT_EQ(s.run(51), 0);
  EXPECT_EQ(s.run(52), 0);
  // With the connection gone the statement reports not connected again; the earlier explicit
  // connect does not make it reconnect with ADAM's login.
  EXPECT_EQ(s.run(62), -14002);
}

TEST_F(HliInProcess, StatementsConnectEndTransactionsAndDisconnect) {
  Statement s;
  s.user = "ADAM";
  s.password = "secret";
  s.database = "sales";
  EXPECT_EQ(s.run(51), 0);
  EXPECT_EQ(std::string(s.state.data(), 5), "00000");
  EXPECT_EQ(s.run(62), 0);
  EXPECT_EQ(s.run(63), 0);
  EXPECT_EQ(s.run(66), 0);

  // One inquiry and its expected answer: length is the size of the caller's buffer, while
  // result_length is the length the call reports in status[2].
  struct Inquiry {
    std::int32_t item;
    std::int32_t length;
    std::int32_t status;
    std::string text;
    std::int32_t result_length;
  };
  // Item 2 is cut to the 6-byte buffer as "ADAM" and two blanks, yet reports its full length of
  // 128. Item 13 is refused with -19901 and length 0, so its buffer is not compared.
  for (const Inquiry& q : {Inquiry{2, 6, 0, "ADAM  ", 128}, Inquiry{4, 8, 0, "890109  ", 8},
                           Inquiry{13, 4, -19901, "", 0}}) {
    std::array<std::int32_t, 3> status{};
    // Filled with question marks so that the trailing blanks in the expected text must have been
    // written by the call.
    std::string buffer(static_cast<std::size_t>(q.length), '?');
    dbinq4(status.data(), &q.item, nullptr, buffer.data(), &q.length);
    EXPECT_EQ(status[0], q.status) << q.item;
    EXPECT_EQ(status[2], q.result_length) << q.item;
    if (q.status == 0) {
      EXPECT_EQ(buffer, q.text) << q.item;
    }
  }

  // Items 5 to 7 are deius3's session-state words, each against its expected value, whichever
  // way the interface asks for them.
  std::array<std::int32_t, 3> words{-1, -1, -1};
  std::array<char, name_bytes> user{};
  std::array<char, name_bytes> ident{};
  std::int32_t state_status = -1;
  deius3(&state_status, words.data(), user.data(), ident.data());
  ASSERT_EQ(state_status, 0);
  for (const std::int32_t item : {5, 6, 7}) {
    std::array<std::int32_t, 3> status{};
    std::int32_t word = -1;
    const std::int32_t length = 4;
    dbinq4(status.data(), &item, nullptr, reinterpret_cast<char*>(&word), &length);
    EXPECT_EQ(status[0], 0) << item;
    // dbinq4_check_c picks the expected value for the item out of the words deius3 returned, so no
    // fixed numbers are needed here.
    EXPECT_EQ(word, dbinq4_check_c(words.data(), item)) << item;
  }

  // A separate Statement keeps the refusal out of the control record that s goes on using.
  Statement refused;
  refused.user = "ADAM";
  refused.password = "wrong";
  refused.database = "sales";
  refused.connection = "other";
  EXPECT_EQ(refused.run(56), 90);  // the engine's login refusal
  {
    const InterfaceEntry entry;
    // The failing statement is recorded as 51 although it was run with code 56, the connect that
    // carries a connection name.
    EXPECT_EQ(interface_record()[iface::error_statement], 51);
  }
  EXPECT_EQ(decom3().state, interface_state::connected);
  EXPECT_EQ(s.run(62), 0) << "the first connection stays current";

  EXPECT_EQ(s.run(52), 0);
  EXPECT_EQ(s.run(62), -14002);
  // Without a connection the two codes answer differently: -14002 for a statement that needs one,
  // -14501 for a disconnect.
  EXPECT_EQ(s.run(52), -14501);
}

TEST_F(HliInProcess, TransactionSettingsAnswerTheSettingBefore) {
  ASSERT_EQ(connect("ADAM", "secret", "sales"), 0);
  // destt4 answers with the option that was in force before the call, not with a plain success
  // code.
  const auto set = [](std::int32_t option) {
    std::int32_t status = 0;
    destt4(&status, &option);
    return status;
  };
  set(4);
  EXPECT_EQ(set(3), 4) << "START IMPLICIT after EXPLICIT";
  EXPECT_EQ(set(3), 3) << "START IMPLICIT when it was implicit";
  {
    const InterfaceEntry entry;
    std::int32_t status = 0;
    // An open transaction blocks the disconnect below with -14005 and leaves the connection up;
    // once end_transaction(1) has run, the same disconnect succeeds.
    destr4(&status);
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(disconnect(4), -14005);
  EXPECT_EQ(decom3().state, interface_state::connected);
  EXPECT_EQ(end_transaction(1), 0);
  EXPECT_EQ(disconnect(4), 0);
}

TEST_F(HliInProcess, NamedConnectionsThroughStatements) {
  Statement one;
  one.user = "ADAM";
  one.password = "secret";
  one.database = "sales";
  one.connection = "one";
  ASSERT_EQ(one.run(56), 0);
  // Copying is harmless to the operands, because run collects the addresses afresh from its own
  // strings on each call.
  Statement two = one;
  two.user = "EVE";
  two.password = "apple";
  two.connection = "two";
  ASSERT_EQ(two.run(56), 0);
  const std::int32_t second = decom3().user_session;
  Statement set;
  set.connection = "one";
  EXPECT_EQ(set.run(73), 0);
  EXPECT_NE(decom3().user_session, second);
  EXPECT_EQ(current_name(), "one");
  set.connection = "nowhere";
  EXPECT_EQ(set.run(73), -18507);
  // The unknown name is still in set.connection and goes along as an operand; code 59 nevertheless
  // answers 0 and leaves the interface ready.
  EXPECT_EQ(set.run(59), 0);
  EXPECT_EQ(decom3().state, interface_state::ready);
}

// A Level-2 cursor's handle is valid only while its connection is current: CONNECT of
// another database clears the handles of the connection that was current, SET CONNECTION
// moves them back, and a refused CONNECT leaves them as they were. DISCONNECT frees them.
TEST_F(HliInProcess, Level2CursorHandlesFollowTheCurrentConnection) {
  namespace cur = level2::cursor;
  // A cursor record on the newest ident context of the current connection: its index.
  const auto add_cursor = [] {
    const InterfaceEntry entry;
    std::int32_t* context = record(current_connection_record()[conn::context_chain]);
    // The size is given in bytes, four for each word of the cursor record; 0 would mean that no
    // record was obtained.
    const std::int32_t k = allocate(4 * cur::words);
    EXPECT_NE(k, 0);
    // The new record is put at the head of the context's cursor chain: it first takes over the old
    // head as its link, then becomes the head. In the other order the older cursors would be lost.
    record(k)[cur::link] = context[ident::cursors];
    // The self word holds the record's own index, and it is the word that valid_record is told to
    // check.
    record(k)[cur::self] = k;
    context[ident::cursors] = k;
    return k;
  };
  const auto valid = [](std::int32_t k) {
    const InterfaceEntry entry;
    return valid_record(k, cur::self);
  };
  ASSERT_EQ(connect("ADAM", "secret", "sales", "one"), 0);
  const std::int32_t first = add_cursor();
  ASSERT_EQ(connect("EVE", "apple", "sales", "two"), 0);
  EXPECT_FALSE(valid(first));
  const std::int32_t second = add_cursor();
  std::int32_t status = -1;
  descn4_c(&status, "one", 3);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(valid(first));
  EXPECT_FALSE(valid(second));
  EXPECT_NE(connect("EVE", "pear", "sales", "three"), 0);
  EXPECT_TRUE(valid(first)) << "the refused connect gives the current connection its cursors back";
  descn4_c(&status, "two", 3);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(valid(second));
  EXPECT_FALSE(valid(first));
  EXPECT_EQ(disconnect(4), 0);
}

// A session that has nothing to do with XA starts the engine, ends its transaction and ends
// without an error event: the start's recovery of XA branches reads TRANSDB's heuristic
// outcomes without a complaint.
TEST_F(HliInProcess, SessionWithoutXaLogsNoError) {
  const tavik::testing::EngineEventLines events(library_);
  // Without this check an observer that is not attached could return no lines, and the search for
  // "error" at the end would pass without proving anything.
  ASSERT_TRUE(events.bound());
  ASSERT_EQ(connect("ADAM", "secret", "sales"), 0);
  EXPECT_EQ(end_transaction(0), 0);
  EXPECT_EQ(disconnect(4), 0);
  EXPECT_EQ(events.lines().find("error"), std::string::npos) << events.lines();
}

TEST_F(HliInProcess, ConnectCommitRollbackDisconnect) {
  ASSERT_EQ(connect("ADAM", "secret", "sales"), 0);
  EXPECT_EQ(decom3().state, interface_state::connected);
  EXPECT_NE(decom3().user_session, 0);
  // No connection name was given, so the connection goes by its database name. That is why the
  // second connect below collides with it and gets -18508, leaving the first one connected.
  EXPECT_EQ(current_name(), "sales");
  EXPECT_EQ(end_transaction(0), 0);
  EXPECT_EQ(end_transaction(1), 0);
  EXPECT_EQ(connect("ADAM", "secret", "sales"), -18508);
  EXPECT_EQ(decom3().state, interface_state::connected);
  EXPECT_EQ(disconnect(1), 0);
  EXPECT_EQ(decom3().state, interface_state::ready);
  EXPECT_EQ(end_transaction(0), -14002);
  EXPECT_EQ(disconnect(1), -14501);
}

TEST_F(HliInProcess, RefusedLoginKeepsThePreviousConnection) {
  ASSERT_EQ(connect("ADAM", "secret", "sales", "first"), 0);
  const std::int32_t session = decom3().user_session;
  const std::int32_t refused = connect("EVE", "pear", "sales", "second");
  EXPECT_NE(refused, 0);
  const InterfaceEntry entry;
  const std::int32_t* r = interface_record();
  EXPECT_EQ(r[iface::error_statement], statement_code::connect);
  // The status returned by the connect is the server's own error code, kept unchanged in the
  // interface record.
  EXPECT_EQ(r[iface::server_error], refused);
  EXPECT_EQ(decom3().state, interface_state::connected);
  EXPECT_EQ(decom3().user_session, session);
}

TEST_F(HliInProcess, NamedConnectionsAndSetConnection) {
  ASSERT_EQ(connect("ADAM", "secret", "sales", "one"), 0);
  const std::int32_t first = decom3().user_session;
  ASSERT_EQ(connect("EVE", "apple", "sales", "two"), 0);
  const std::int32_t second = decom3().user_session;
  EXPECT_NE(first, second);
  std::int32_t status = -1;
  descn4_c(&status, "one", 3);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(decom3().user_session, first);
  EXPECT_EQ(current_name(), "one");
  EXPECT_EQ(end_transaction(0), 0);
  descn4_c(&status, "three", 5);
  EXPECT_EQ(status, -18507);
  descn4_c(&status, "two", 3);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(decom3().user_session, second);
  // Ending the current connection by name leaves none current, so the state is ready although
  // "one" is still open; it has to be selected again before it can be used.
  EXPECT_EQ(disconnect(3, "two"), 0);
  EXPECT_EQ(decom3().state, interface_state::ready);
  descn4_c(&status, "one", 3);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(disconnect(4), 0);
  EXPECT_EQ(decom3().state, interface_state::ready);
}

TEST_F(HliInProcess, EnterAnotherIdentAndLeaveThroughStatements) {
  Statement login;
  login.user = "ADAM";
  login.password = "secret";
  ASSERT_EQ(login.run(51), 0);
  // The server context number identifies the ident in force, so comparing it shows whether an
  // enter or leave took effect.
  const std::int32_t own = current_context_record()[ident::server_context];

  Statement refused;
  refused.user = "EVE";
  refused.password = "wrong";
  EXPECT_EQ(refused.run(53), 90);  // the engine's login refusal
  EXPECT_EQ(current_context_record()[ident::server_context], own);

  // Item 2 names the program ident while one is entered, else the user; item 9 tells the
  // connection kind of the request layer.
  const auto ident_inquiry = [] {
    std::array<std::int32_t, 3> status{};
    std::string buffer(8, '?');
    const std::int32_t item = 2;
    const std::int32_t length = 8;
    dbinq4(status.data(), &item, nullptr, buffer.data(), &length);
    EXPECT_EQ(status[0], 0);
    // status[1] tells which kind of name was returned: 1 for the login user, 2 for an entered
    // ident.
    return std::make_pair(buffer, status[1]);
  };
  EXPECT_EQ(ident_inquiry(), std::make_pair(std::string("ADAM    "), 1));
  Statement enter;
  enter.user = "EVE";
  enter.password = "apple";
  EXPECT_EQ(enter.run(53), 0);
  EXPECT_NE(current_context_record()[ident::server_context], own);
  EXPECT_EQ(ident_inquiry(), std::make_pair(std::string("EVE     "), 2));
  {
    std::array<std::int32_t, 3> status{};
    std::int32_t word = -1;
    const std::int32_t item = 9;
    const std::int32_t length = 4;
    dbinq4(status.data(), &item, nullptr, reinterpret_cast<char*>(&word), &length);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(word, 1);
  }

  // With all strings empty, run passes an operand count of 0 and no addresses.
  Statement leave;
  EXPECT_EQ(leave.run(54), 0);
  EXPECT_EQ(current_context_record()[ident::server_context], own);
  EXPECT_EQ(ident_inquiry(), std::make_pair(std::string("ADAM    "), 1));
}

TEST_F(HliInProcess, EnterAfterLeaveRetainAnswersRetained) {
  ASSERT_EQ(connect("ADAM", "secret", "sales"), 0);
  const auto enter = [] {
    const InterfaceEntry entry;
    std::array<char, name_bytes> ident{};
    ident.fill(' ');
    std::memcpy(ident.data(), "EVE", 3);
    std::array<char, 18> word{};
    word.fill(' ');
    std::memcpy(word.data(), "apple", 5);
    // Word 0 returns the status. Word 1 goes in as 1 and comes back as the code that tells a
    // retained ident from a newly entered one.
    std::array<std::int32_t, 2> s{0, 1};
    deent4(s.data(), ident.data(), word.data());
    return s;
  };
  const auto leave = [](std::int32_t retain) {
    const InterfaceEntry entry;
    std::int32_t s = retain;
    delea4(&s);
    return s;
  };
  const std::int32_t own = current_context_record()[ident::server_context];
  const std::array<std::int32_t, 2> first = enter();
  ASSERT_EQ(first[0], 0);
  EXPECT_NE(first[1], hli_code::retained);
  const std::int32_t entered = current_context_record()[ident::server_context];
  // Leaving with 1 keeps the entered context on the server, so the next enter answers retained and
  // gets the same context number back. The closing leave(0) does not ask for that.
  ASSERT_EQ(leave(1), 0);
  EXPECT_EQ(current_context_record()[ident::server_context], own);
  const std::array<std::int32_t, 2> again = enter();
  EXPECT_EQ(again[0], 0);
  EXPECT_EQ(again[1], hli_code::retained);
  EXPECT_EQ(current_context_record()[ident::server_context], entered);
  EXPECT_EQ(leave(0), 0);
  EXPECT_EQ(current_context_record()[ident::server_context], own);
}

TEST_F(HliInProcess, NoBytesOfThePasswordOutliveConnectAndEnter) {
  constexpr std::string_view password = "secret";
  constexpr std::string_view ident_password = "apple";
  ASSERT_EQ(connect("ADAM", password, "sales"), 0);
  {
    const InterfaceEntry entry;
    std::array<char, 128> ident{};
    ident.fill(' ');
    std::memcpy(ident.data(), "EVE", 3);
    std::array<char, 18> word{};
    word.fill(' ');
    std::memcpy(word.data(), ident_password.data(), ident_password.size());
    std::array<std::int32_t, 2> s{0, 1};
    deent4(s.data(), ident.data(), word.data());
    EXPECT_EQ(s[0], 0);
  }
  const InterfaceEntry entry;
  // Rebuilds the scrambled form of the login password, blank-padded to 128 bytes and scrambled
  // with the user name, so that this form can be searched for as well as the clear one.
  std::string scrambled(128, ' ');
  std::memcpy(scrambled.data(), password.data(), password.size());
  auto* bytes = reinterpret_cast<std::uint8_t*>(scrambled.data());
  login::scramble_password({bytes, scrambled.size()}, {reinterpret_cast<const std::uint8_t*>("ADAM"), 4});
  const std::span<const std::uint8_t> clear(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
  // Only the bytes that stand for the password itself are searched for, 6 for "secret"; including
  // the scrambled padding would make a partial remnant go unnoticed.
  const std::span<const std::uint8_t> hidden(bytes, password.size());
  // The first word of the dynamic area gives its length in words, so four times that is the number
  // of bytes to search.
  const std::span<const std::uint8_t> area(reinterpret_cast<const std::uint8_t*>(dynde3()),
                                           static_cast<std::size_t>(4 * dynde3()[0]));
  const std::span<const std::uint8_t> common(reinterpret_cast<const std::uint8_t*>(&decom3()), sizeof(Decom3));
  const std::span<const std::uint8_t> enter_clear(reinterpret_cast<const std::uint8_t*>(ident_password.data()),
                                                  ident_password.size());
  for (const auto& text : {clear, hidden, enter_clear}) {
    EXPECT_FALSE(holds(area, text));
    EXPECT_FALSE(holds(common, text));
  }
}

}  // namespace
}  // namespace tavik::hli
