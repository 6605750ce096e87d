#include "dictionary/executors/databank_restore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dictionary/executors/databank_test_support.h"

namespace tavik::testing::databank_restore_test {
namespace {

using namespace databank_support;
namespace rs = dictionary::executors::restore;

class DatabankRestore : public DatabankState {
 protected:
  std::int32_t restore(std::string_view databank, const std::string& incremental = "", std::string_view lower = "",
                       std::string_view upper = "") {
    next_statement();
    auto s = status();
    const std::string i = incremental.empty() ? incremental : path(incremental);
    const std::array<std::int32_t, 4> n{length_of(databank), length_of(i), length_of(lower), length_of(upper)};
    v82_ddres3(s.data(), bytes_of(databank), &n[0], bytes_of(i), &n[1], bytes_of(lower), &n[2], bytes_of(upper),
               &n[3]);
    return s[0];
  }
};

// The refusals come before the databank is touched.
TEST_F(DatabankRestore, Refusals) {
  struct Case {
    const char* what;
    const char* ident;
    const char* databank;
    std::string incremental;
    std::string_view lower, upper;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"no such databank", "ADAM", "NONE", "", "", "", rs::no_databank},
      {"neither owner nor BACKUP", "EVE", "D", "", "", "", rs::no_privilege},
      {"an incremental file and a bound", "ADAM", "D", "i.inc", "", "2026-01-01 00:00:00.00", rs::not_implemented},
  };
  for (const Case& c : cases) {
    as_ident(c.ident);
    next_work();
    EXPECT_EQ(restore(c.databank, c.incremental, c.lower, c.upper), c.expected) << c.what;
    next_work(true);
  }
}

// The bounds of a time-bounded restore as the digits of a backup mark: a missing bound, or a
// missing fraction digit, is the lowest or the highest digit.
TEST(RestoreBounds, Digits) {
  struct Case {
    std::string_view text;
    char fill;
    std::string_view digits;
  };
  const Case cases[] = {
      {"", '0', "0000000000000000"},
      {"", '9', "9999999999999999"},
      {"2026-03-04 05:06:07.12", '0', "2026030405060712"},
      {"2026-03-04 05:06:07.123456", '9', "2026030405060712"},
      {"2026-03-04 05:06:07.8", '0', "2026030405060780"},
      {"2026-03-04 05:06:07.8", '9', "2026030405060789"},
      {"2026-03-04 05:06:07", '9', "2026030405060799"},
  };
  for (const Case& c : cases) {
    const auto d = rs::bound_digits(c.text, c.fill);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), c.digits) << c.text;
  }
}

// A restore after a full backup, from the log, makes the databank's shadows again from its
// master, with or without bounds.
TEST_F(DatabankRestore, RestoreFromTheLogRebuildsTheShadows) {
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  next_work();
  end();
  ASSERT_EQ(backup("D", "full.bak"), 0);
  begin();
  // The databank in place already holds what the log brings.
  EXPECT_EQ(restore("D"), rs::wrong_sequence);
  next_work(true);
  struct Case {
    const char* what;
    std::string_view lower, upper;
  };
  const Case cases[] = {
      {"the whole log", "", ""},
      {"only an upper bound", "", "2999-12-31 23:59:59.99"},
  };
  for (const Case& c : cases) {
    std::filesystem::copy_file(path("full.bak"), path("d.dbf"), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(path("s1.shd"), 0);
    EXPECT_EQ(restore("D", "", c.lower, c.upper), 0) << c.what;
    next_work();
    EXPECT_EQ(std::filesystem::file_size(path("s1.shd")), std::filesystem::file_size(path("d.dbf"))) << c.what;
    EXPECT_EQ(online(d_, 0), "YES") << c.what;
    EXPECT_EQ(online(d_, 1), "YES") << c.what;
  }
}

// An incremental backup applies only to a databank older than the backup; after it the
// shadows are left as they are.
TEST_F(DatabankRestore, IncrementalRestore) {
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  next_work();
  end();
  ASSERT_EQ(backup("D", "full.bak"), 0);
  ASSERT_EQ(backup("D", "", "i.inc"), 0);
  begin();
  // The databank in place already holds what the incremental file brings.
  EXPECT_EQ(restore("D", "i.inc"), rs::wrong_sequence);
  next_work(true);
  std::filesystem::copy_file(path("full.bak"), path("d.dbf"), std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(path("s1.shd"), 0);
  EXPECT_EQ(restore("D", "i.inc"), 0);
  next_work();
  EXPECT_EQ(std::filesystem::file_size(path("s1.shd")), 0u);
}

// SYSDB is restored with the system to itself, which another connected session prevents;
// either way the exclusive mode is given back and a transaction is left for the statement's
// end. (Alone, the restore runs: the log holds nothing of SYSDB's here.)
TEST_F(DatabankRestore, TheSystemDatabankNeedsTheSystemToItself) {
  constexpr std::int32_t others_connected = -18244;
  std::int32_t& sessions = system_word(exec::sys::usecount);
  const std::int32_t kept = sessions;
  struct Case {
    const char* what;
    std::int32_t connected;
    std::int32_t expected;
  };
  for (const Case c : {Case{"another session connected", 2, others_connected}, Case{"alone", 1, 0}}) {
    sessions = c.connected;
    EXPECT_EQ(restore("SYSDB"), c.expected) << c.what;
    sessions = kept;
    EXPECT_EQ(system_word(exec::sys::system_exclusive), 0) << c.what;
    next_work(true);
  }
}

}  // namespace
}  // namespace tavik::testing::databank_restore_test
