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

// A restore from the log makes the databank's shadows again from its master.
TEST_F(DatabankRestore, RestoreFromTheLogRebuildsTheShadows) {
  ASSERT_EQ(create_shadow("S1", "D", "s1.shd"), 0);
  next_work();
  std::filesystem::resize_file(path("s1.shd"), 0);
  EXPECT_EQ(restore("D"), 0);
  next_work();
  EXPECT_EQ(std::filesystem::file_size(path("s1.shd")), std::filesystem::file_size(path("d.dbf")));
  EXPECT_EQ(online(d_, 0), "YES");
}

}  // namespace
}  // namespace tavik::testing::databank_restore_test
