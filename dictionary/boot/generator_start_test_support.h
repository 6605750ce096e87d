// Test support: the engine's generator start (-242) on a SYSDB booted by BootedSysdb
// (boot_test_support.h), in the begin-system order the request layer will run, and the
// matching stop. Needs the module services_engine.
//
// `start_generator()` runs dsics2, dsini2 in mode -242, gives the calling thread a thread
// record as thread variable 1, opens SYSDB with its six bootstrap tables (dsosy2) and runs
// dsbeg2_c: 0 or the first failing status; `stop_engine()` (engine_test_support.h) is the
// matching stop. `open_thread_statements()` then loads the thread's eight statements and
// opens TABLEX, through which the definitions of the other catalog tables are read (the
// images must be registered).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "dictionary/boot/boot_test_support.h"
#include "exec/records/request_layout.h"
#include "services/engine/engine.h"
#include "services/engine/engine_support.h"
#include "services/engine/engine_test_support.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::testing {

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

inline std::int32_t open_thread_statements() {
  namespace en = services::engine;
  const std::int32_t thr = en::thread_record();
  const std::int32_t usr = thr + exec::thr::usr_start;
  std::int32_t load[2] = {0, usr};
  dsimp2_c(load, thr);
  if (load[0] != 0) return load[0];
  constexpr std::int32_t no_bookkeeping = -1;  // the open mode of the dictionary's statements
  std::int32_t open[3] = {no_bookkeeping, usr, en::pw(thr, exec::thr::stm_mos_tablex)};
  dsost3(open);
  return open[0];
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
