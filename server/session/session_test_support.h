// Test support of the session module: a booted SYSDB in a folder of its own (the database
// home) on which the tests begin and end the system through dsbss3 and dsess3.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/boot/boot_test_support.h"
#include "dictionary/images/internal_images.h"
#include "exec/da2/row_access_layer.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "server/session/system.h"
#include "services/engine/engine.h"

namespace tavik::testing {

inline constexpr std::string_view test_database = "SALES";

// A begin-system record for `mode` on the home and database name given.
inline std::vector<std::int32_t> begin_system_record(std::int32_t mode, std::string_view home,
                                                     std::string_view name = test_database) {
  std::vector<std::int32_t> r(4 + (home.size() + name.size() + 3) / 4, 0);
  r[server::session::begin_record::mode] = mode;
  r[server::session::begin_record::home_length] = static_cast<std::int32_t>(home.size());
  r[server::session::begin_record::name_length] = static_cast<std::int32_t>(name.size());
  auto* text = reinterpret_cast<char*>(r.data()) + server::session::begin_record::text_byte;
  std::memcpy(text, home.data(), home.size());
  std::memcpy(text + home.size(), name.data(), name.size());
  return r;
}

class SystemTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    if (HasFatalFailure()) return;
    std::int32_t threaded[2] = {1, 0};
    mdrthi(threaded);  // once per process; later calls keep the first set-up
    images::register_internal_images();
  }
  void TearDown() override {
    if (sql_pool_system_record(dbdyn2) != 0) {
      std::int32_t s[2] = {};
      dsess3(s);
    }
    exec::remove_row_access_layer();
    BootTest::TearDown();
  }
  // dsbss3 on the booted SYSDB: its status. A new SYSDB holds only what the generator's
  // start needs; the other starts end at the catalog rows the generator writes later.
  std::int32_t begin(std::int32_t mode = services::engine::start_mode::generator_new) {
    auto r = begin_system_record(mode, sysdb_->folder());
    dsbss3(r.data());
    return r[0];
  }
  static std::int32_t system() { return sql_pool_system_record(dbdyn2); }
  static std::int32_t& sys(std::int32_t k) { return dbdyn2[system() - 1 + k]; }
  static std::int32_t& word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }
  static std::int32_t thread_record() {
    std::int32_t s[2] = {};
    std::intptr_t thr = 0;
    mdrthg_c(s, &thr, 1);
    return static_cast<std::int32_t>(thr);
  }
};

}  // namespace tavik::testing
