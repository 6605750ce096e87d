// Test support of the engine services' tests: a small SQL pool installed as the process's
// pool with a system record, sessions with their first level and a connection, and the
// event log's lines. For the tests of services/messages, services/moves and
// services/sessions, whose routines need no kernel.
#pragma once

#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::testing {

class ServicesTest : public LogCapture {
 protected:
  void SetUp() override {
    LogCapture::SetUp();
    saved_ = dbdyn2;
    dbdyn2 = pool_.p();
    system_ = alloc(exec::sys::words);
    set_sql_pool_system_record(pool_.p(), system_);
    sys(exec::sys::s) = 1;
  }
  void TearDown() override {
    set_sql_pool_system_record(pool_.p(), 0);
    dbdyn2 = saved_;
    LogCapture::TearDown();
  }

  static std::int32_t alloc(std::int32_t words) {
    std::int32_t p = 0;
    dgspc2_c(dbdyn2, &p, 4 * words);
    return p;
  }
  static std::int32_t& word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }
  std::int32_t& sys(std::int32_t k) const { return word(system_, k); }
  // Records allocated and not freed since the pool was made.
  std::int64_t records_in_use() const { return dgsta2_c(pool_.p(), 48) - dgsta2_c(pool_.p(), 49); }

  // A connected session (ident `ident`) with its first level and a connection record.
  std::int32_t new_session(std::int32_t ident = 1) {
    const std::int32_t u = alloc(exec::usr_block::words);
    word(u, exec::usr_block::id) = ident;
    word(u, exec::usr_block::usr) = u;
    word(u, exec::usr_block::lvl) = alloc(exec::lvl::words);
    word(word(u, exec::usr_block::lvl), exec::lvl::usr) = u;
    word(u, exec::usr_block::cha) = alloc(exec::cha::words);
    return u;
  }

  std::int32_t system_ = 0;

 private:
  Pool pool_{1 << 18};
  std::int32_t* saved_ = nullptr;
};

}  // namespace tavik::testing
