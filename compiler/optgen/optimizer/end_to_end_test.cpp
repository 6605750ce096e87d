// End to end: every statement of the parser's corpus compiled with the real optimizer.
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/parser/statement_corpus_test_support.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

namespace ct = tavik::compiler::testing;


class OptimizerCorpusTest : public ct::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    install(ct::corpus_catalog());
  }
};

// Whatever analysis says of a statement against this catalog, the optimizer adds no
// internal error or exceeded limit to it.
TEST_F(OptimizerCorpusTest, EveryStatementPassesTheOptimizer) {
  for (std::string_view sql : ct::statement_corpus) {
    const ct::Compiled r = compile(sql, {.mode = mode_host_rule_only});
    EXPECT_FALSE(r.internal_error) << sql;
  }
}

}  // namespace
}  // namespace tavik::compiler::optimizer
