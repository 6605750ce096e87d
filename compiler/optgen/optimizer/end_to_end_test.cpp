// End to end: every statement of the parser's corpus compiled with the real optimizer.
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/parser/statement_corpus_test_support.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

namespace ct = tavik::compiler::testing;

// The tables the corpus names, in APP; every column an INTEGER ranging 0..1000.
fake::Catalog corpus_tables() {
  fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  std::int32_t id = 1500;
  for (const ct::CorpusTable& corpus : ct::corpus_tables()) {
    std::vector<ct::StatColumn> stats;
    for (std::string_view c : corpus.columns) stats.push_back({std::string(c), "0", "1000", 100});
    k.tables.push_back(ct::stat_table(std::string(corpus.name), ++id, -1, stats));
  }
  return k;
}

class OptimizerCorpusTest : public ct::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    install(corpus_tables());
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
