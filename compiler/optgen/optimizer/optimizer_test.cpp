#include "compiler/optgen/optimizer/optimizer.h"

#include <gtest/gtest.h>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/optgen/optimizer/optimizer_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

namespace ct = tavik::compiler::testing;

struct Released {
  std::int32_t calls = 0;
  bool records_left = false;
};
Released& released() {
  static Released r;
  return r;
}

void note_released(CompileContext& c) {
  ++released().calls;
  released().records_left = c.access_paths != nullptr || c.index_sets != nullptr || c.access_path_block != nullptr;
}

class OptimizerDriverTest : public ct::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    install(ct::binding_catalog());
    released() = {};
    tavik::compiler::stubs::stub_state().code_generator = note_released;
  }
  void TearDown() override {
    set_trace(0);
    OptimizerTest::TearDown();
  }
  static void set_trace(std::int32_t value) {
    std::int32_t status = 0;
    const std::int32_t option = 5;
    dqsdf2(&status, &option, &value);
  }
};

TEST_F(OptimizerDriverTest, EveryStatementKindPassesAndGivesItsRecordsBack) {
  for (std::string_view sql : {
           "SELECT X, C FROM A WHERE X > 1",
           "SELECT A.X FROM A JOIN B ON A.X = B.X WHERE A.C = 2 ORDER BY 1",
           "SELECT X FROM A UNION SELECT Z FROM B",
           "INSERT INTO A (X, C) VALUES (1, 2)",
           "UPDATE A SET C = 1 WHERE X = 2",
           "DELETE FROM A WHERE X IN (SELECT Z FROM B)",
       }) {
    released() = {};
    const ct::Compiled r = run(sql);
    EXPECT_FALSE(r.internal_error) << sql;
    EXPECT_EQ(released().calls, 1) << sql;
    EXPECT_FALSE(released().records_left) << sql;
  }
}

TEST_F(OptimizerDriverTest, TraceFileIsOpenedOnlyWhenTracing) {
  run("SELECT X FROM A");
  EXPECT_EQ(stubs::stub_state().trace_opens, 0);
  EXPECT_EQ(stubs::stub_state().trace_closes, 0);
  set_trace(1);
  run("SELECT X FROM A");
  EXPECT_EQ(stubs::stub_state().trace_opens, 1);
  EXPECT_EQ(stubs::stub_state().trace_closes, 1);
}

}  // namespace
}  // namespace tavik::compiler::optimizer
