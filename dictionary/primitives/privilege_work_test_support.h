// The fixture of the privilege and ident primitives' tests: a dictionary work of the thread's
// session begun on a normal start, with the privilege tables described, and catalog rows
// written and read back as the session's next statement.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"

namespace tavik::testing {

class PrivilegeWorkTest : public DictionaryWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("TABLE_PRIVILEGES"), sysid_of("COLUMN_PRIVILEGES")};
  }
  void SetUp() override {
    DictionaryWorkTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(begin());
  }
  void put(std::string_view table, std::initializer_list<Named> columns) {
    next_statement();
    write(table, columns);
  }
  std::optional<std::vector<Value>> seen(std::string_view table, std::initializer_list<Named> key,
                                         std::initializer_list<Named> like) {
    next_statement();
    return read(table, key, like);
  }
};

}  // namespace tavik::testing
