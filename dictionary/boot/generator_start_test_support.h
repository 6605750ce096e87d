// Test support: the engine's generator start (-242) on a SYSDB booted by BootedSysdb
// (boot_test_support.h), in the begin-system order the request layer will run, and the
// matching stop. Needs the module services_engine.
//
// `start_generator()` runs dsics2, dsini2 in mode -242, gives the calling thread a thread
// record as thread variable 1, opens SYSDB with its six bootstrap tables (dsosy2) and runs
// dsbeg2_c: 0 or the first failing status. `stop_engine()` ends the engine (dsend2_c) and
// frees what only SYS still names; harmless when no engine runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "dictionary/boot/boot_test_support.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/engine/engine.h"
#include "services/engine/engine_support.h"
#include "types/sqlsupport/error_translation.h"
#include "types/sqlsupport/info_area.h"

namespace tavik::testing {

// A thread record for the calling thread, chained into SYS and set as thread variable 1.
inline std::int32_t attach_engine_thread() {
  namespace en = services::engine;
  namespace ex = exec;
  const std::int32_t system = en::system_record();
  const std::int32_t thr = en::allocate(ex::thr::words);
  if (thr == 0) return 0;
  const std::int32_t usr = thr + ex::thr::usr_start;
  en::pw(usr, ex::usr_block::usr) = usr;
  en::pw(usr, ex::usr_block::lvl) = thr + ex::thr::lvl_start;
  en::pw(thr + ex::thr::lvl_start, ex::lvl::usr) = usr;
  en::pw(thr, ex::thr::next) = en::pw(system, ex::sys::thr);
  en::pw(system, ex::sys::thr) = thr;
  ++en::pw(system, ex::sys::thr_count);
  std::int32_t s[2] = {};
  mdrths_c(s, thr, 1);
  return thr;
}

inline std::int32_t start_generator() {
  namespace en = services::engine;
  std::int32_t s[2] = {};
  dsics2(s);
  if (s[0] != 0) return s[0];
  s[0] = en::start_mode::generator_new;
  dsini2(s);
  if (s[0] != 0) return s[0];
  if (attach_engine_thread() == 0) return -11002;
  s[0] = 0;
  dsosy2(s);
  if (s[0] != 0) return s[0];
  dsbeg2_c(s, en::start_mode::generator_new);
  return s[0];
}

inline void stop_engine() {
  namespace en = services::engine;
  namespace ex = exec;
  const std::int32_t system = en::system_record();
  if (system == 0) return;
  en::pw(system, ex::sys::system_status) = en::system_status::ending;
  std::int32_t s[2] = {};
  dsend2_c(s, 0);
  EXPECT_EQ(s[0], 0);
  lrkillerrtable2(s, dbdyn2, &en::pw(system, ex::sys::error_translation_table));
  lrsiiakill2(s, dbdyn2, &en::pw(system, ex::sys::siia));
  for (std::int32_t t = en::pw(system, ex::sys::thr); t != 0;) {
    const std::int32_t next = en::pw(t, ex::thr::next);
    en::free_record(t);
    t = next;
  }
  mdrths_c(s, 0, 1);
  en::free_record(system);
  set_sql_pool_system_record(dbdyn2, 0);
}

// A booted SYSDB with the engine started on it in mode -242; stopped before the boot's end.
class GeneratorStartTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(start_generator(), 0);
  }
  void TearDown() override {
    stop_engine();
    BootTest::TearDown();
  }
};

}  // namespace tavik::testing
