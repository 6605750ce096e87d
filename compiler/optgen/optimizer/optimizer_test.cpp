/*
 * Runs whole statements through the compile driver and checks what the optimizer leaves behind. A
 * hook in the code generator's place runs after the optimizer and records whether the context
 * still points at access path records or index sets. A second test switches tracing on and off and
 * looks at the trace file, including the case where a symbolic link stands under its name.
 */
#include "compiler/optgen/optimizer/optimizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/optgen/optimizer/trace_test_support.h"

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

// qqopt sets all three pointers to null once it has freed their blocks, so one that is still set
// means that the records were not given back.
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
  // Tracing is switched off here too, so that a test that stops early does not leave it on for the
  // next one.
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
    // Cleared for each statement, so that the count of 1 below belongs to this statement alone.
    released() = {};
    const ct::Compiled r = run(sql);
    EXPECT_FALSE(r.internal_error) << sql;
    // Without this check a compile that stopped before the hook would pass, since records_left
    // starts as false.
    EXPECT_EQ(released().calls, 1) << sql;
    EXPECT_FALSE(released().records_left) << sql;
  }
}

// The trace file is written only while tracing, and never through a symbolic link put in its
// place: the link and the file it names stay as they were, and the compile goes on.
TEST_F(OptimizerDriverTest, TraceFileIsWrittenOnlyWhenTracingAndNeverThroughALink) {
  const testing::TraceDirectory directory;
  run("SELECT X FROM A");
  EXPECT_FALSE(testing::TraceDirectory::exists());
  set_trace(1);
  EXPECT_FALSE(run("SELECT X FROM A").internal_error);
  const std::string text = testing::TraceDirectory::text();
  EXPECT_EQ(text.rfind(" \n \n    The optimizer solutions :\n    =======================\n \n", 0), 0U) << text;
  EXPECT_NE(text.find("\n\n    =========================\n \n"), std::string::npos) << text;

  // The file from the traced run has to go first: creating the link fails while the name exists.
  std::filesystem::remove("SQLOPT.");
  { std::ofstream("elsewhere") << "kept"; }
  std::filesystem::create_symlink("elsewhere", "SQLOPT.");
  EXPECT_FALSE(run("SELECT X FROM A").internal_error);
  EXPECT_TRUE(std::filesystem::is_symlink("SQLOPT."));
  std::ifstream kept("elsewhere");
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "kept");
  set_trace(0);
}

}  // namespace
}  // namespace tavik::compiler::optimizer
