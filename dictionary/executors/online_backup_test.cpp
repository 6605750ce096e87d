#include "dictionary/executors/online_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/databank_test_support.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/dbfiles_support.h"
#include "services/dbfiles/sequential_records_test_support.h"
#include "services/stmtobj/statement_objects.h"

namespace tavik::testing::online_backup_test {
namespace {

using namespace databank_support;
namespace ob = dictionary::executors::online_backup;

constexpr std::int32_t backup_scope = 4;

// The online backup of the session outside its dictionary work, on databank D of ADAM's.
// The session keeps a work area without a transaction, as the one it would make itself:
// freeing an area also ends the transaction of the thread's own session, which these tests
// use.
class OnlineBackup : public DatabankState {
 protected:
  void SetUp() override {
    DatabankState::SetUp();
    if (HasFatalFailure()) return;
    end();
    std::array<std::int32_t, 2> s{0, usr_};
    ddbdd3(s.data());
    ASSERT_EQ(s[0], 0);
  }
  void TearDown() override {
    std::array<std::int32_t, 2> s{0, usr_};
    ddedd3(s.data());
    DatabankState::TearDown();
  }
  std::int32_t start_backup() {
    std::array<std::int32_t, 2> s{0, usr_};
    ddsba3(s.data());
    return s[0];
  }
  std::int32_t name(std::string_view databank, const std::string& file) {
    std::array<std::int32_t, 2> s{ob::from_statement, usr_};
    const std::string full = path(file);
    ddcob3_c(s.data(), bytes_of(databank), length_of(databank), bytes_of(full), length_of(full));
    return s[0];
  }
  std::int32_t end_backup(std::int32_t mode) {
    std::array<std::int32_t, 2> s{mode, usr_};
    ddeba3(s.data());
    return s[0];
  }
  std::int32_t entries() const { return usr_word(ub::backup_bfc); }
  std::int32_t scope() const { return dstpscope2_c(usr_); }
  // The backup number that LOGDB's registry holds for the databank, open or not; nullopt
  // while it holds none.
  static std::optional<std::int32_t> registered(std::int32_t lid) {
    namespace df = services::dbfiles;
    const std::int32_t log = df::open_dcb(df::logdb);
    EXPECT_NE(log, 0);
    if (log == 0) return std::nullopt;
    std::int32_t value = 0;
    const std::int32_t answer =
        df::header_operation(df::header_registry_of, df::pool_word(log, exec::dcb::did), lid, &value);
    EXPECT_GE(answer, 0);
    return answer == 0 ? std::optional<std::int32_t>(value) : std::nullopt;
  }

  static SequentialRecords live_log() {
    namespace df = services::dbfiles;
    return sequential_records(df::logdb, df::log_tname, df::sequential_open_type);
  }
  // The log records that the backup file holds, read from the file opened as a databank of
  // its own, as RESTORE opens a backup; nullopt when the backup is no copy of LOGDB.
  std::optional<SequentialRecords> log_in_backup(const std::string& file) {
    namespace ds = dictionary::executors::databank_steps;
    namespace df = services::dbfiles;
    constexpr std::int32_t existing_file = 2;
    constexpr std::int32_t plain_file = 1;
    const std::string full = path(file);
    const std::int32_t length = length_of(full);
    const std::optional<ds::FileName> name = ds::FileName::of(bytes_of(full), &length);
    EXPECT_TRUE(name);
    if (!name) return std::nullopt;
    ds::FileRecord record(usr_, -1, -1, plain_file, 0, ex::Name::of("backupdb"), ex::Name{}, *name);
    const std::int32_t opened = record.request(existing_file);
    EXPECT_EQ(opened, 0) << file;
    if (opened != 0) return std::nullopt;
    const std::int32_t lid = record.lid();
    df::BackupLog log;
    EXPECT_EQ(df::backup_log(df::pool_word(df::open_dcb(lid), exec::dcb::did), lid, &log), 0) << file;
    std::optional<SequentialRecords> records;
    if (log.whole_log) records = sequential_records(lid, log.tname, log.type);
    namespace cb = services::databanks::close_block;
    std::array<std::int32_t, cb::words> close{1, lid, cb::release_one};
    dscdb2(close.data());
    EXPECT_EQ(close[cb::mode], 0) << file;
    return records;
  }
};

// The records of `before` that `after` does not hold (as many times as `before` does).
SequentialRecords missing_from(SequentialRecords before, SequentialRecords after) {
  std::ranges::sort(before);
  std::ranges::sort(after);
  SequentialRecords out;
  std::ranges::set_difference(before, after, std::back_inserter(out));
  return out;
}
// The change records of databank `lid` in the log (end records name no databank).
SequentialRecords records_of(std::int32_t lid, const SequentialRecords& log) {
  namespace lr = services::dbfiles::log_record;
  SequentialRecords out;
  std::ranges::copy_if(log, std::back_inserter(out), [&](const std::vector<std::int32_t>& r) {
    return r[lr::code] != services::dbfiles::operation::end && r[lr::lid] == lid;
  });
  return out;
}

// The backup transaction is required for naming and ending, and is begun once.
TEST_F(OnlineBackup, NamingAndEndingNeedStartBackup) {
  EXPECT_EQ(name("D", "d.bak"), ob::not_started);
  EXPECT_FALSE(std::filesystem::exists(path("d.bak")));
  EXPECT_EQ(end_backup(ob::complete), ob::not_started);
  ASSERT_EQ(start_backup(), 0);
  EXPECT_EQ(scope(), backup_scope);
  EXPECT_EQ(start_backup(), ob::started);
  EXPECT_EQ(end_backup(ob::abandon), 0);
  EXPECT_EQ(scope(), 0);
}

// The refusals of naming leave the backup transaction and the earlier entries as they were.
TEST_F(OnlineBackup, NamingRefusalsKeepTheBackup) {
  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("D", "d.bak"), 0);
  const std::int32_t first = entries();
  // The area takes the session's ident when it is made: this one is told.
  as_ident("EVE");
  ex::set_name(ex::work_area_of(usr_), wa::ident_name, wa::ident_name_length, ex::Name::of("EVE"));
  struct Case {
    const char* what;
    const char* databank;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"no such databank", "NONE", ob::no_databank},
                        Case{"neither owner nor BACKUP", "D", ob::no_privilege}}) {
    EXPECT_EQ(name(c.databank, "x.bak"), c.expected) << c.what;
    EXPECT_EQ(scope(), backup_scope) << c.what;
    EXPECT_EQ(entries(), first) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(path("x.bak")));
  EXPECT_EQ(end_backup(ob::abandon), 0);
}

// Abandoning, and completing an empty backup, give every entry back and end the backup
// transaction; an abandoned backup's file is deleted, and the databank can be named again.
TEST_F(OnlineBackup, AbandonReleasesEverything) {
  for (const std::int32_t mode : {ob::abandon, ob::complete}) {
    ASSERT_EQ(start_backup(), 0) << mode;
    if (mode == ob::abandon) {
      ASSERT_EQ(name("D", "d.bak"), 0);
      EXPECT_TRUE(std::filesystem::exists(path("d.bak")));
    }
    EXPECT_EQ(end_backup(mode), 0) << mode;
    EXPECT_EQ(entries(), 0) << mode;
    EXPECT_EQ(scope(), 0) << mode;
  }
  EXPECT_FALSE(std::filesystem::exists(path("d.bak")));
  ASSERT_EQ(start_backup(), 0);
  EXPECT_EQ(name("D", "d2.bak"), 0) << "the exclusive-access word was given back";
  EXPECT_EQ(end_backup(ob::abandon), 0);
}

// A completed backup makes the backup copies and gives the entries back.
TEST_F(OnlineBackup, CompletedBackupCopiesTheDatabank) {
  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("D", "d.bak"), 0);
  EXPECT_EQ(end_backup(ob::complete), 0);
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(scope(), 0);
  ASSERT_TRUE(std::filesystem::exists(path("d.bak")));
  EXPECT_GT(std::filesystem::file_size(path("d.bak")), 0u);
}

// A backup of LOGDB together with a user databank is abandoned, and then completed: both
// backup files are made, and LOGDB, which every session uses, keeps its block when its
// backup copy is closed.
TEST_F(OnlineBackup, LogdbWithAUserDatabank) {
  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("LOGDB", "logdb.bak"), 0);
  ASSERT_EQ(name("D", "d.bak"), 0);
  EXPECT_EQ(end_backup(ob::abandon), 0);
  EXPECT_EQ(entries(), 0);
  EXPECT_NE(services::dbfiles::open_dcb(services::dbfiles::logdb), 0);
  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("LOGDB", "logdb.bak"), 0);
  ASSERT_EQ(name("D", "d.bak"), 0);
  EXPECT_EQ(end_backup(ob::complete), 0);
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(scope(), 0);
  for (const char* file : {"logdb.bak", "d.bak"}) {
    ASSERT_TRUE(std::filesystem::exists(path(file))) << file;
    EXPECT_GT(std::filesystem::file_size(path(file)), 0u) << file;
  }
  EXPECT_NE(services::dbfiles::open_dcb(services::dbfiles::logdb), 0);
}

// Backing LOGDB up with a user databank marks the whole system once, in SYSDB's registry
// record: every settled record, the user databank's among them, goes on to the new log
// generation. A backup of the user databank alone gives its record a mark of its own and
// leaves the system's as it was. The registry is read through LOGDB, which answers for a
// databank whether it is open or not.
TEST_F(OnlineBackup, WithLogdbTheMarkIsSystemWide) {
  namespace df = services::dbfiles;
  const std::optional<std::int32_t> system_before = registered(df::sysdb);
  const std::optional<std::int32_t> d_before = registered(d_);
  ASSERT_TRUE(d_before);
  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("LOGDB", "logdb.bak"), 0);
  ASSERT_EQ(name("D", "d.bak"), 0);
  ASSERT_EQ(end_backup(ob::complete), 0);
  const std::optional<std::int32_t> system_marked = registered(df::sysdb);
  ASSERT_TRUE(system_marked);
  EXPECT_NE(system_marked, system_before);
  const std::optional<std::int32_t> d_generation = registered(d_);
  EXPECT_EQ(d_generation, *d_before + 1);

  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("D", "d2.bak"), 0);
  ASSERT_EQ(end_backup(ob::complete), 0);
  EXPECT_EQ(registered(df::sysdb), system_marked);
  ASSERT_TRUE(d_generation);
  EXPECT_EQ(registered(d_), *d_generation + 1) << "the databank's own backup mark";
}

// With LOGDB among its databanks a completed backup drops no log record: ending LOGDB's copy
// moves the log into the backup, and every record the log held before is there, or still in
// the log.
TEST_F(OnlineBackup, WithLogdbNoLogRecordIsDropped) {
  const SequentialRecords before = live_log();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("LOGDB", "logdb.bak"), 0);
  ASSERT_EQ(name("D", "d.bak"), 0);
  ASSERT_EQ(end_backup(ob::complete), 0);
  const std::optional<SequentialRecords> in_backup = log_in_backup("logdb.bak");
  ASSERT_TRUE(in_backup);
  SequentialRecords kept = live_log();
  kept.insert(kept.end(), in_backup->begin(), in_backup->end());
  EXPECT_EQ(missing_from(before, kept).size(), 0u) << "of " << before.size();
  EXPECT_FALSE(log_in_backup("d.bak")) << "a user databank's backup holds no log";
}

// Without LOGDB a completed backup drops the log records of the databanks it names up to
// their new mark, and its backup holds no log; SYSDB, which every session uses, can be named.
TEST_F(OnlineBackup, WithoutLogdbTheNamedDatabanksLogIsDropped) {
  namespace df = services::dbfiles;
  ASSERT_FALSE(records_of(df::sysdb, live_log()).empty());
  ASSERT_EQ(start_backup(), 0);
  ASSERT_EQ(name("SYSDB", "sysdb.bak"), 0);
  ASSERT_EQ(end_backup(ob::complete), 0);
  EXPECT_TRUE(records_of(df::sysdb, live_log()).empty());
  EXPECT_FALSE(log_in_backup("sysdb.bak"));
}

// Each completed backup of LOGDB gives its copy back: the next one makes a file of its own,
// and both can be opened while the engine runs.
TEST_F(OnlineBackup, EachLogdbBackupHasAFileOfItsOwn) {
  for (const char* file : {"l1.bak", "l2.bak"}) {
    ASSERT_EQ(start_backup(), 0) << file;
    ASSERT_EQ(name("LOGDB", file), 0) << file;
    EXPECT_EQ(end_backup(ob::complete), 0) << file;
    EXPECT_TRUE(std::filesystem::exists(path(file))) << file;
  }
  for (const char* file : {"l1.bak", "l2.bak"}) EXPECT_TRUE(log_in_backup(file)) << file;
}

}  // namespace
}  // namespace tavik::testing::online_backup_test
