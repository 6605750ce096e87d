// The fixture of the executors' tests: the dictionary work of the thread's session begun as
// an ident the test names, new object ids taken from the internal id sequence, and the
// catalog rows the executors' refusals depend on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/primitives/privilege_work_test_support.h"

namespace tavik::testing {

class ExecutorWorkTest : public PrivilegeWorkTest {
 protected:
  // Begins a dictionary work as `ident`.
  void work_as(std::string_view ident) {
    as_ident(ident);
    begin();
  }
  // Ends the dictionary work, rolled back when `failed`.
  void end_work(bool failed) {
    std::array<std::int32_t, 2> s{failed ? 1 : 0, usr_};
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0);
  }
  // Takes the next new object id, which tells how many ids were taken before it.
  std::int32_t next_id() {
    auto s = status();
    std::int32_t id = 0;
    ddsid1_c(s.data(), 1, &id);
    EXPECT_EQ(s[0], 0);
    return id;
  }
  // A usage privilege granted by the system, not grantable.
  void usage_row(std::int32_t object, std::string_view privilege, std::string_view grantee) {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                             {"OBJECT_PRIVILEGE", std::string(privilege)},
                             {"GRANTEE", std::string(grantee)},
                             {"GRANTOR", "_SYSTEM"},
                             {"IS_GRANTABLE", "NO"}});
  }
  // OBJECT_TYPE, OBJECT_SCHEMA and OBJECT_NAME of an object.
  std::optional<std::vector<Value>> object(std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}},
                {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}, {"OBJECT_NAME", ""}});
  }
};

}  // namespace tavik::testing
