// The interpreter's trace hook: a run whose session has a trace block on goes through the
// tracer before each instruction; a run without one is not touched.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/da2/mae_test_support.h"
#include "exec/dt2/dump_layout.h"
#include "exec/dt2/tracer.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log_test_support.h"

namespace {

using namespace tavik::exec;

class TraceHook : public tavik::testing::LogCapture {};

TEST_F(TraceHook, TracedRunCountsAndPrints) {
  tavik::testing::MaeRun run;
  tavik::testing::Assembler program;
  program.add("SIC");
  program.add("SIC");
  program.add("END", {1});
  run.load(program);
  std::int32_t index = 0;
  dgspc2_c(dbdyn2, &index, 4 * trace::words);
  ASSERT_GT(index, 0);
  std::int32_t* block = dbdyn2 + (index - 1);

  run.run();  // no trace block: nothing
  EXPECT_TRUE(lines().empty());

  run.records().usr(usr::traceflags) = index;
  run.run();  // a block with every trace off: nothing
  EXPECT_TRUE(lines().empty());

  block[trace::s_trace] = 1;  // the switches refuse it; set here to see the hook count
  block[trace::print_next] = 1;
  run.run();
  EXPECT_EQ(block[opcode_of("SIC") + trace::count_offset], 2);
  EXPECT_EQ(block[op::end + trace::count_offset], 1);
  ASSERT_EQ(lines().size(), 1U);
  EXPECT_EQ(lines()[0].substr(0, 15), "   2: SIC    54");
  dgspc2_c(dbdyn2, &index, 0);
}

}  // namespace
