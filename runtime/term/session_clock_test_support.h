// Test fixture of the statement clock: a session in a small SQL pool whose clock the
// tests set, shared by the tests of the clock and of its users.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/session_words.h"
#include "runtime/term/statement_clock.h"

namespace tavik::testing {

// A connection record at word index 10 whose user session is at index 40, in a pool that
// dbdyn2 points at while the test runs, and the connection as the thread's current one.
class SessionClock : public ::testing::Test {
 protected:
  static constexpr std::int32_t connection = 10;
  static constexpr std::int32_t user = 40;

  void SetUp() override {
    std::int32_t status[2] = {0, 0};
    mdrthi(status);  // once per process; later calls keep the first set-up
    saved_pool_ = dbdyn2;
    dbdyn2 = pool_.data();
    set_connection(connection);
    word(connection, session::connection_user) = user;
  }
  void TearDown() override {
    set_connection(0);
    dbdyn2 = saved_pool_;
  }

  std::int32_t& word(std::int32_t record, std::int32_t position) {
    return pool_[static_cast<std::size_t>(record - 1 + position)];
  }
  void set_connection(std::intptr_t value) {
    std::int32_t status[2] = {0, 0};
    mdrths_c(status, value, session::connection_thread_variable);
    ASSERT_EQ(status[0], 0);
  }
  void set_clock(std::int32_t step, const char* time) {
    word(user, session::user_simulation_mode) = step;
    std::memcpy(&word(user, session::user_simulation_time), time, 16);
  }
  std::string session_time() {
    return std::string(reinterpret_cast<const char*>(&word(user, session::user_simulation_time)), 16);
  }
  static std::string reading() {
    std::array<char, 16> out;
    out.fill('#');
    dgtdc0(out.data());
    return std::string(out.data(), 16);
  }

  std::vector<std::int32_t> pool_ = std::vector<std::int32_t>(100, 0);
  std::int32_t* saved_pool_ = nullptr;
};

}  // namespace tavik::testing
