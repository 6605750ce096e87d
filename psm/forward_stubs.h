// Test hooks of the stored-routine compiler's passes: a test programs what a pass does
// through stub_state(); a hook, when set, runs in the pass's place, and the counters
// record the passes that ran. Hooks are plain function pointers, so that no frame with a
// destructor lies between the compile's trap and an allocation made in a hook.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"

namespace tavik::psm {

// What the stubs do while a test runs.
struct StubState {
  // Runs in place of the SQL front end's compile of an embedded statement (spcmp3.cpp),
  // after its rewrite, for the tests of the parse.
  void (*compile_sql)(std::int32_t* status, MemPool* pool, std::int32_t ccb) = nullptr;
  // Runs in place of the semantic pass (spsem3.cpp), for the driver's tests that plan
  // what the check answers.
  void (*check)(std::int32_t* status, MemPool* pool, std::int32_t ccb) = nullptr;
  // Runs in place of the registration (spsso3.cpp).
  void (*store)(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t handle) = nullptr;
  // Runs in place of the code generation pass (spcod3.cpp).
  void (*generate)(std::int32_t* status, MemPool* pool, std::int32_t ccb) = nullptr;
  // Runs in the routine frame in place of the node code generator (`which` 1) and the two
  // cursor set-ups (2 for a query cursor, 3 for a result-procedure cursor), for the
  // frame's tests, which plan what a body's nodes generate.
  void (*node_code)(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node,
                    std::int32_t which) = nullptr;
  // Calls of the passes, for the tests to read.
  std::int32_t checks = 0;
  std::int32_t stores = 0;
  std::int32_t generations = 0;
};
StubState& stub_state();

}  // namespace tavik::psm
