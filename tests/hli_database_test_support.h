// Test support of the in-process programs of the host-language interface that run on a whole
// database: the database generator makes one database per suite in a home of the suite's
// own, and each test runs on a connection of SYSADM that its end rolls back and closes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "client/hli/connections.h"
#include "client/hli/dispatcher.h"
#include "client/hli/transactions.h"
#include "tests/engine_home_test_support.h"

namespace tavik::testing {

inline constexpr std::string_view hli_database_name = "sales";
inline constexpr std::string_view hli_sysadm_password = "Secret1";

// Connects SYSADM to the suite's database as the default connection; the connect's status.
// Transaction-start type 1 begins a transaction with the first statement that needs one;
// 0 leaves the starts to the program.
inline std::int32_t connect_sysadm(std::int32_t start_type = 1) {
  std::int32_t status = -1;
  const std::int32_t user_length = 6;
  const auto password_length = static_cast<std::int32_t>(hli_sysadm_password.size());
  const auto database_length = static_cast<std::int32_t>(hli_database_name.size());
  const std::int32_t name_length = 0;
  decon4(&status, &start_type, "SYSADM", &user_length, hli_sysadm_password.data(), &password_length,
         hli_database_name.data(), &database_length, "", &name_length);
  return status;
}

// Closes every connection of the interface; the status.
inline std::int32_t disconnect_all() {
  std::int32_t status = -1;
  const std::int32_t all = 4;
  const std::int32_t none = 0;
  dedis4(&status, &all, "", &none);
  return status;
}

// EXECUTE IMMEDIATE of `text` through the program's entry on the current connection: the status.
inline std::int32_t execute_immediate(std::string text) {
  std::array<std::int32_t, 5> control{8, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{};
  std::array<char, 6> state{};
  const std::array<std::int32_t, 5> params{1, 6, 1, static_cast<std::int32_t>(text.size()), 0};
  std::array<void*, 1> addresses{text.data()};
  dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
  return control[1];
}

class HliDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TAVIK_MODE", "single", 1);
    ASSERT_NO_FATAL_FAILURE(generated_database(SYSDBMAKE, hli_database_name, hli_sysadm_password, library_, home_));
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override {
    ASSERT_FALSE(home_.empty()) << "no database";
    ckutl0_c(0);
    ASSERT_EQ(connect_sysadm(), 0);
  }
  void TearDown() override {
    // A test may leave a transaction open; the disconnect refuses to end it.
    std::int32_t rollback = 1;
    deetr4(&rollback);
    disconnect_all();
  }

  static inline void* library_ = nullptr;
  static inline std::string home_;
};

}  // namespace tavik::testing
