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
  const auto table = [&](std::string name, const std::vector<std::string>& columns) {
    std::vector<ct::StatColumn> stats;
    for (const std::string& c : columns) stats.push_back({c, "0", "1000", 100});
    k.tables.push_back(ct::stat_table(std::move(name), ++id, -1, stats));
  };
  table("T", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "K"});
  table("U", {"K", "B", "C", "D"});
  table("V", {"K", "C"});
  table("W", {"K", "D"});
  table("T1", {"K", "A"});
  table("T2", {"K", "Z"});
  for (const char* name : {"P", "Q"}) table(name, {"K"});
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
