// Test support of the engine's start and stop as the request layer orders them: a thread
// record for the calling thread, and the end-system order that frees what only SYS still
// names.
//
// `attach_engine_thread()` chains a new thread record into SYS and makes it thread
// variable 1 (0 when the pool has no room). `stop_engine()` ends the engine (dsend2_c)
// and frees the thread records, the error translation table, the SIIA and SYS itself;
// harmless when no engine runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/engine/engine.h"
#include "services/engine/engine_support.h"
#include "types/sqlsupport/error_translation.h"
#include "types/sqlsupport/info_area.h"

namespace tavik::testing {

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

}  // namespace tavik::testing
