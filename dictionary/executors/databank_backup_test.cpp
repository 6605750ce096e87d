#include "dictionary/executors/databank_backup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dictionary/executors/databank_test_support.h"
#include "dictionary/executors/online_backup.h"

namespace tavik::testing::databank_backup_test {
namespace {

using namespace databank_support;
namespace bk = dictionary::executors::backup;

// CREATE BACKUP outside the dictionary work, which it brackets itself, on D of ADAM's.
class DatabankBackup : public DatabankState {
 protected:
  void SetUp() override {
    DatabankState::SetUp();
    if (HasFatalFailure()) return;
    end();
  }
};

// The refusals come before anything is changed: no file is made.
TEST_F(DatabankBackup, Refusals) {
  begin();
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  end();
  struct Case {
    const char* what;
    const char* databank;
    std::string file, incremental;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"neither file", "D", "", "", bk::no_privilege},
      {"the same file twice", "D", "b.bak", "b.bak", bk::same_file},
      {"no such databank", "NONE", "b.bak", "", bk::no_databank},
      {"the file of the databank's shadow", "D", "s1.shd", "", bk::file_in_use},
      {"LOGDB", "LOGDB", "b.bak", "", bk::not_supported},
      {"SYSDB without an online shadow", "SYSDB", "b.bak", "", bk::sysdb_needs_shadow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backup(c.databank, c.file, c.incremental), c.expected) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path("b.bak"))) << c.what;
  }
}

// A full backup of a databank without a shadow copies its master; an incremental one makes
// the file of its log records; SYSDB may have an incremental backup alone.
TEST_F(DatabankBackup, FullAndIncrementalBackups) {
  struct Case {
    const char* databank;
    std::string file, incremental;
  };
  for (const Case& c : {Case{"D", "full.bak", ""}, Case{"D", "", "incr.bak"},
                        Case{"D", "both.bak", "both.inc"}, Case{"SYSDB", "", "sys.inc"}}) {
    EXPECT_EQ(backup(c.databank, c.file, c.incremental), 0) << c.databank << " " << c.file << c.incremental;
    for (const std::string& f : {c.file, c.incremental}) {
      if (!f.empty()) {
        EXPECT_TRUE(std::filesystem::exists(path(f))) << f;
      }
    }
  }
  EXPECT_EQ(std::filesystem::file_size(path("full.bak")), std::filesystem::file_size(path("d.dbf")));
  begin();
  EXPECT_EQ(online(d_, 0), "YES");
  end();
}

// With online shadows the backup is taken from the last of them, which is online afterwards.
TEST_F(DatabankBackup, FullBackupFromAShadow) {
  begin();
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  next_work();
  ASSERT_EQ(create_shadow("S2", "D", "s2.shd"), 0);
  end();
  EXPECT_EQ(backup("D", "full.bak"), 0);
  EXPECT_EQ(std::filesystem::file_size(path("full.bak")), std::filesystem::file_size(path("s2.shd")));
  begin();
  EXPECT_EQ(online(d_, 1), "YES");
  EXPECT_EQ(online(d_, 2), "YES");
  end();
}

// Inside an online backup an incremental file is refused; a backup file names the databank
// for the online backup.
TEST_F(DatabankBackup, InsideAnOnlineBackup) {
  std::array<std::int32_t, 2> s{0, usr_};
  ddsba3(s.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(backup("D", "", "incr.bak"), bk::incremental_in_backup);
  EXPECT_EQ(backup("D", "full.bak", "incr.bak"), bk::incremental_in_backup);
  EXPECT_FALSE(std::filesystem::exists(path("incr.bak")));
  s = {dictionary::executors::online_backup::abandon, usr_};
  ddeba3(s.data());
  EXPECT_EQ(s[0], 0);
}

}  // namespace
}  // namespace tavik::testing::databank_backup_test
