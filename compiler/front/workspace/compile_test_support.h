// Test scaffolding of the front end's tests: an SQL pool as the process's pool with a system
// record, the shared pool's SQL list and one session whose diagnostics area the tests read,
// the event log captured, the forward stubs reset, a compile context set up as the driver
// leaves it at the start of an attempt, and a runner that catches unwinds of the phase trap.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/session_test_support.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/event_log_test_support.h"

namespace tavik::compiler::testing {

inline void space_routine(std::int32_t* base, std::int32_t* index, std::int32_t bytes) {
  dgspa2_c(base, index, bytes);
}

// --- Compile contexts ------------------------------------------------------------------------

// 8-bit statement text in the 3-byte character form the driver takes.
inline std::vector<std::uint8_t> text3_of(std::string_view sql) {
  std::vector<std::uint8_t> text;
  text.reserve(3 * sql.size());
  for (char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  return text;
}

// Runs fn under the context's phase trap; true when it unwound.
template <class Fn>
[[gnu::noinline]] bool unwinds(CompileContext& c, const Fn& fn) {
  if (setjmp(c.phase_trap) != 0) return true;
  fn();
  return false;
}

class CompilerTest : public tavik::testing::LogCapture {
 protected:
  void SetUp() override {
    LogCapture::SetUp();
    dbdyn2 = sql_.p();
    session_ = install_session();
    stubs::reset_stubs();
  }
  void TearDown() override {
    if (started_) MemDestroy(&c.pool);
    dbdyn2 = sql_.p();
    remove_session();
    dbdyn2 = nullptr;
    stubs::reset_stubs();
    LogCapture::TearDown();
  }

  // A context with its memory pool and a workspace of `bytes`, no area open.
  void start(std::int32_t bytes = initial_workspace_bytes) {
    c.pool.routine.space = space_routine;
    c.pool.space_base = dbdyn2;
    c.pool.first_block = nullptr;
    c.pool.stats = nullptr;
    c.pool.min_extension = 16'384;
    c.planned_size = bytes;
    c.highest_severity = 0;
    c.restart_requested = 0;
    c.dictionary_work_open = 0;
    c.unwind_code = -1;
    c.session_index = session_;
    c.driver_position = {0, 0};
    c.traversal_depth = 0;
    started_ = true;
    qqwsin(&c);
  }

  // Runs the call; when it leaves through the phase trap, returns the code of the last
  // condition reported, else 0.
  template <class Call>
  std::int32_t exit_code(const Call& call) {
    if (!unwinds(c, call)) return 0;
    const std::vector<Condition> conditions = reported();
    return conditions.empty() ? 0 : conditions.back().code;
  }

  tavik::testing::Pool sql_{1 << 20};
  // A DDL statement compiled here runs its executor over recorded operations, never over
  // a catalog; a test that wants the answers scripts its own fake.
  tavik::compiler::ddl::testing::OperationsFake catalog_operations_;
  std::int32_t session_ = 0;
  std::unique_ptr<CompileContext> context_ = std::make_unique<CompileContext>();
  CompileContext& c = *context_;
  bool started_ = false;
};

}  // namespace tavik::compiler::testing
