/*
 * Drives ddsds3 through a status record and checks two things after each request: the result code
 * it hands back, and the state left behind. That state is read from a system word and from one
 * databank's online value, which must agree. One test walks a chain of state changes, the other
 * provokes refusals from an online database.
 */
#include "dictionary/executors/database_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "dictionary/executors/databank_test_support.h"
#include "exec/records/request_layout.h"

namespace tavik::testing::database_state_test {
namespace {

using namespace databank_support;
namespace cs = dictionary::executors::copy_state;
namespace sdb = dictionary::executors::set_database;

constexpr std::int32_t logdb = 3;

class DatabaseState : public DatabankState {
 protected:
  // The same word carries the request in and the result out, so the requested state is gone once
  // ddsds3 returns.
  std::int32_t set_database(std::int32_t state) {
    next_statement();
    auto s = status();
    s[0] = state;
    ddsds3(s.data());
    return s[0];
  }
};

// The database goes OFFLINE and ONLINE, and RESET LOG brings it online; each refusal leaves
// the state as it was.
TEST_F(DatabaseState, OfflineOnlineAndResetLog) {
  struct Step {
    std::int32_t state;
    std::int32_t expected;
    bool offline_after;
  };
  // Order matters, as each step starts from the state the one before it left: RESET LOG gives 5
  // while online, then 0 once the next step has gone offline.
  const Step steps[] = {
      {cs::offline, 0, true},
      {cs::offline, sdb::already_offline, true},
      {cs::online, 0, false},
      {cs::online, sdb::already_online, false},
      {cs::reset_log, sdb::online, false},
      {cs::offline, 0, true},
      {cs::reset_log, 0, false},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(set_database(step.state), step.expected) << step.state;
    next_work();
    EXPECT_EQ(system_word(exec::sys::database_offline), step.offline_after ? 1 : 0) << step.state;
    EXPECT_EQ(online(logdb, 0), step.offline_after ? "NO" : "YES") << step.state;
  }
}

// OFFLINE is refused while another session is connected, and without the BACKUP privilege.
TEST_F(DatabaseState, OfflineRefusals) {
  const std::int32_t sessions = system_word(exec::sys::usecount);
  // Fakes a second session by overwriting the count itself; the saved value goes back before the
  // privilege case, which expects 2 rather than 6.
  system_word(exec::sys::usecount) = 2;
  EXPECT_EQ(set_database(cs::offline), sdb::others_connected);
  system_word(exec::sys::usecount) = sessions;
  next_work();
  EXPECT_EQ(system_word(exec::sys::database_offline), 0);
  as_ident("EVE");
  next_work();
  EXPECT_EQ(set_database(cs::offline), sdb::no_privilege);
  next_work();
  EXPECT_EQ(system_word(exec::sys::database_offline), 0);
  EXPECT_EQ(online(logdb, 0), "YES");
}

}  // namespace
}  // namespace tavik::testing::database_state_test
