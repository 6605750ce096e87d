// The administration entry against scripted engine answers: the recovery state of the newest
// connection, a held-back connect completed once the engine lets it in, the older protocol
// levels that cannot ask, and the operations that are unknown or not built.
#include "client/hli/utility_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"

namespace tavik::hli {
namespace {

using testing::ScriptedConnection;
using testing::scripted_session;

constexpr std::int32_t recovery_request = 75;

struct UtilityCall {
  std::int32_t status;
  std::array<std::int32_t, recovery::words> words;
};

UtilityCall operation(std::int32_t code) {
  UtilityCall call{code, {}};
  std::int32_t mode = 0;
  deutl4(&call.status, &mode, call.words.data());
  return call;
}

TEST(HliUtilityEntry, TheRecoveryStateComesFromTheNewestConnection) {
  ScriptedConnection c(30);
  record(interface_record()[iface::connection_chain])[conn::session] = scripted_session;
  c.reply(recovery_request, {0, 0}, {5, 2, 0, 7, 1, 0});
  const UtilityCall asked = operation(operation_recovery_state);
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.words, (std::array<std::int32_t, 6>{5, 2, 0, 7, 1, 0}));
  ASSERT_EQ(c.codes(), std::vector<std::int32_t>{recovery_request});
  EXPECT_EQ(c.sent(0)[2], 2);  // the header's mode
  EXPECT_EQ(c.sent(0)[3], scripted_session);

  // A server that does not know the request answers it with its own status.
  c.reply(recovery_request, {-18551, 0}, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(operation(operation_recovery_state).status, -18551);

  // An unusable format is no recovery information.
  c.reply(recovery_request, {0, 0}, {5, 3, 0, 0, 0, 0});
  const UtilityCall odd = operation(operation_recovery_state);
  EXPECT_EQ(odd.status, -18011);
  EXPECT_EQ(odd.words[recovery::state], 2);
}

TEST(HliUtilityEntry, AHeldBackConnectIsCompletedWhenTheEngineLetsItIn) {
  ScriptedConnection c(30);
  std::int32_t* r = interface_record();
  const std::int32_t newest = r[iface::connection_chain];
  record(newest)[conn::state] = conn_state::connecting;
  record(newest)[conn::session] = 99;
  r[iface::current_connection] = 0;
  r[iface::failed_connection] = newest;
  decom3().state = interface_state::connecting;
  c.reply(recovery_request, {0, 0}, {3, 2, 0, 4, 1, 0});
  EXPECT_EQ(operation(operation_recovery_state).status, 0);
  EXPECT_EQ(decom3().state, interface_state::connected);
  EXPECT_EQ(decom3().user_session, 99);
  EXPECT_EQ(r[iface::current_connection], newest);
  EXPECT_EQ(r[iface::failed_connection], 0);
  EXPECT_EQ(record(newest)[conn::state], conn_state::logged_in);
}

TEST(HliUtilityEntry, OldLevelsUnknownOperationsAndNoConnection) {
  {
    ScriptedConnection c(10);
    const UtilityCall old = operation(operation_recovery_state);
    EXPECT_EQ(old.status, 0);
    EXPECT_EQ(old.words[recovery::state], 1);
    EXPECT_TRUE(c.codes().empty());
    EXPECT_EQ(operation(30).status, -18011);
    EXPECT_EQ(operation(operation_relogin).status, -18009);  // the lock is free again after each
    EXPECT_EQ(operation(99).status, -18011);
  }
  ScriptedConnection c(30);
  decom3().state = interface_state::ready;
  const UtilityCall none = operation(operation_recovery_state);
  EXPECT_EQ(none.status, -14002);
  EXPECT_EQ(none.words[recovery::state], 2);
  decom3().state = interface_state::connected;
}

}  // namespace
}  // namespace tavik::hli
