#include "dictionary/executors/databank_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/executors/databank_test_support.h"
#include "dictionary/executors/executor_frame.h"
#include "exec/records/request_layout.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/sequential_records_test_support.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::testing::databank_state_test {
namespace {

using namespace databank_support;
namespace cs = dictionary::executors::copy_state;
namespace step = dictionary::executors::shadow_step;
namespace sdb = dictionary::executors::set_databank;
namespace ssh = dictionary::executors::set_shadow;

constexpr std::int32_t sysdb = 1;

// The refusals of SET DATABANK change nothing.
TEST_F(DatabankState, SetDatabankRefusals) {
  databank(offline_id, "OFFDB", "TRANS", "NO");
  next_work();
  struct Case {
    const char* what;
    const char* ident;
    std::int32_t state;
    const char* name;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"no such databank", "ADAM", cs::offline, "NONE", sdb::no_databank},
      {"a system databank", "ADAM", cs::offline, "LOGDB", sdb::no_privilege},
      {"neither owner nor BACKUP", "EVE", cs::offline, "D", sdb::no_privilege},
      {"ONLINE and online", "ADAM", cs::online, "D", sdb::already_online},
      {"RESET LOG and online", "ADAM", cs::reset_log, "D", sdb::online},
      {"OFFLINE and offline", "ADAM", cs::offline, "OFFDB", sdb::already_offline},
      {"no state", "ADAM", 4, "D", ex::code::invalid_parameter},
  };
  for (const Case& c : cases) {
    as_ident(c.ident);
    next_work();
    EXPECT_EQ(set_databank(c.state, c.name), c.expected) << c.what;
    next_work();
  }
  EXPECT_EQ(online(d_, 0), "YES");
  EXPECT_EQ(online(offline_id, 0), "NO");
}

// A user databank goes OFFLINE and ONLINE again, its catalog row following; the owner needs
// no BACKUP privilege.
TEST_F(DatabankState, SetDatabankOfflineAndOnline) {
  grant("EVE", "DATABANK");
  next_work();
  as_ident("ADAM");
  ASSERT_EQ(set_databank(cs::offline, "D"), 0);
  next_work(true);  // what the statement committed stays
  EXPECT_EQ(online(d_, 0), "NO");
  EXPECT_EQ(set_databank(cs::offline, "D"), sdb::already_offline);
  next_work();
  EXPECT_EQ(set_databank(cs::online, "D"), 0);
  next_work(true);
  EXPECT_EQ(online(d_, 0), "YES");
  EXPECT_EQ(ex::work_area_of(usr_)[wa::copy_list], 0) << "the copy list is freed";
}

// SYSDB OFFLINE sets the system's flag; the second OFFLINE is refused and changes nothing;
// ONLINE clears the flag again.
TEST_F(DatabankState, SysdbOfflineTwice) {
  ASSERT_TRUE(databank_id("SYSDB"));
  ASSERT_EQ(set_databank(cs::offline, "SYSDB"), 0);
  next_work();
  EXPECT_EQ(system_word(exec::sys::sysdb_offline), 1);
  EXPECT_EQ(online(sysdb, 0), "NO");
  EXPECT_EQ(set_databank(cs::offline, "SYSDB"), sdb::already_offline);
  next_work();
  EXPECT_EQ(system_word(exec::sys::sysdb_offline), 1);
  EXPECT_EQ(set_databank(cs::online, "SYSDB"), 0);
  next_work();
  EXPECT_EQ(system_word(exec::sys::sysdb_offline), 0);
  EXPECT_EQ(online(sysdb, 0), "YES");
}

// The shadows named in one SET SHADOW: one a databank, each once; the states they must be in.
TEST_F(DatabankState, SetShadowRefusals) {
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  next_work();
  ASSERT_EQ(create_shadow("S2", "D", "s2.shd"), 0);
  next_work();
  databank(offline_id, "OFFDB", "TRANS", "NO");
  shadow(offline_id, 1, "OFFDB", "OFFS", "TRANS", "NO");
  next_work();
  struct Case {
    const char* what;
    std::int32_t state;
    std::vector<std::string_view> names;
    std::vector<std::int32_t> expected;  // the result of each name
  };
  const Case cases[] = {
      {"one shadow twice", cs::offline, {"S1", "S1"}, {0, ssh::given_twice}},
      {"two shadows of one databank", cs::offline, {"S1", "S2"}, {0, ssh::same_databank}},
      {"no such shadow", cs::offline, {"NONE"}, {ssh::no_shadow}},
      {"a master's name", cs::offline, {"D"}, {ssh::no_shadow}},
      {"ONLINE and online", cs::online, {"S2"}, {ssh::already_online}},
      {"RESET LOG and online", cs::reset_log, {"S2"}, {ssh::online}},
      {"OFFLINE of an offline shadow", cs::offline, {"OFFS"}, {ex::databank_code::offline_databank}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_shadow(c.state), 0) << c.what;
    std::vector<std::int32_t> results;
    for (const std::string_view name : c.names) results.push_back(set_shadow(step::add, name));
    EXPECT_EQ(results, c.expected) << c.what;
    next_work(true);  // the refused statement is not carried out
    EXPECT_EQ(ex::work_area_of(usr_)[wa::copy_list], 0) << c.what;
  }
  EXPECT_EQ(online(d_, 1), "YES");
  EXPECT_EQ(online(d_, 2), "YES");
}

// A shadow goes OFFLINE, is refused a second OFFLINE, and comes ONLINE again from its master.
TEST_F(DatabankState, SetShadowOfflineAndOnline) {
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  next_work();
  ASSERT_EQ(create_shadow("S2", "D", "s2.shd"), 0);
  next_work();
  EXPECT_EQ(set_shadows(cs::offline, {"S1"}), (std::vector<std::int32_t>{0, 0, 0}));
  next_work(true);
  EXPECT_EQ(online(d_, 1), "NO");
  EXPECT_EQ(online(d_, 2), "YES");
  EXPECT_EQ(set_shadows(cs::offline, {"S1"}), (std::vector<std::int32_t>{0, ssh::already_offline, 0}));
  next_work();
  EXPECT_EQ(set_shadows(cs::online, {"S1"}), (std::vector<std::int32_t>{0, 0, 0}));
  next_work(true);
  EXPECT_EQ(online(d_, 1), "YES");
}

// RESET LOG of an offline databank, and of an offline shadow, writes the backup mark, drops
// the log up to it and leaves the copy online.
TEST_F(DatabankState, ResetLogBringsTheCopyOnline) {
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  next_work();
  ASSERT_EQ(set_shadows(cs::offline, {"S1"}), (std::vector<std::int32_t>{0, 0, 0}));
  next_work();
  EXPECT_EQ(set_shadows(cs::reset_log, {"S1"}), (std::vector<std::int32_t>{0, 0, 0}));
  next_work(true);
  EXPECT_EQ(online(d_, 1), "YES");

  ASSERT_EQ(set_databank(cs::offline, "D"), 0);
  next_work();
  EXPECT_EQ(set_databank(cs::reset_log, "D"), 0);
  next_work(true);
  EXPECT_EQ(online(d_, 0), "YES");
  EXPECT_EQ(set_databank(cs::reset_log, "D"), sdb::online);
}

// RESET LOG drops the databank's log records up to its new mark: those of SYSDB here, the
// one databank of the fixture whose changes are logged.
TEST_F(DatabankState, ResetLogDropsTheLogUpToTheMark) {
  namespace df = services::dbfiles;
  namespace lr = df::log_record;
  const auto sysdb_records = [] {
    std::size_t n = 0;
    for (const auto& r : sequential_records(df::logdb, df::log_tname, df::sequential_open_type)) {
      if (r[lr::code] != df::operation::end && r[lr::lid] == sysdb) ++n;
    }
    return n;
  };
  next_work();  // the fixture's catalog rows, committed and logged
  ASSERT_EQ(set_databank(cs::offline, "SYSDB"), 0);
  next_work();
  ASSERT_GT(sysdb_records(), 0u);
  EXPECT_EQ(set_databank(cs::reset_log, "SYSDB"), 0);
  next_work();
  EXPECT_EQ(sysdb_records(), 0u);
  EXPECT_EQ(online(sysdb, 0), "YES");
}

}  // namespace
}  // namespace tavik::testing::databank_state_test
