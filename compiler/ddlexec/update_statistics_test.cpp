// Tests of UPDATE STATISTICS on the recording fake of the dictionary operations.
#include "compiler/ddlexec/update_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
using Texts = std::vector<std::string>;

class UpdateStatisticsTest : public tavik::compiler::testing::StatementTest {};

// Each call starts with the scope in its status word and names a table, an ident or nothing.
TEST_F(UpdateStatisticsTest, OneCallPerTableOrIdentOrOneForTheDatabase) {
  const struct {
    const char* sql;
    std::int32_t scope;
    std::vector<Texts> names;
  } cases[] = {
      {"UPDATE STATISTICS FOR TABLE S.T, U", 0, {{"S", "T"}, {"", "U"}}},
      {"DELETE STATISTICS FOR IDENT A, B", 1, {{"A", ""}, {"B", ""}}},
      {"UPDATE STATISTICS", 0, {{"", ""}}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(run(k.sql), Codes{}) << k.sql;
    const auto calls = operations.calls_of("v82_ddust3");
    std::vector<Texts> names;
    for (const auto& call : calls) {
      EXPECT_EQ(call.status_in, k.scope) << k.sql;
      names.push_back(call.texts);
    }
    EXPECT_EQ(names, k.names) << k.sql;
    EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0) << k.sql;
  }
}

TEST_F(UpdateStatisticsTest, CatalogAnswersBecomeMessages) {
  const Answer cases[] = {
      {"UPDATE STATISTICS FOR TABLE S.T", "v82_ddust3", 1, {-12501}, "A\tS.T"},
      {"UPDATE STATISTICS FOR TABLE V", "v82_ddust3", 3, {-12614}, "A\tV"},
      {"UPDATE STATISTICS FOR TABLE T", "v82_ddust3", 2, {-12506}, ""},
      {"UPDATE STATISTICS FOR IDENT A", "v82_ddust3", 1, {-12564}, "I\tA"},
      {"UPDATE STATISTICS", "v82_ddust3", 2, {-12506}, ""},
      {"UPDATE STATISTICS", "v82_ddust3", 3, {-19255}, "N\tQRT: qrlilo\xFFN\t3"},
  };
  for (const auto& k : cases) expect_answer(k);
}

// The first refused table ends the statement: later tables are not measured.
TEST_F(UpdateStatisticsTest, TheFirstRefusalEndsTheStatement) {
  operations.script("v82_ddust3", {0, 3, 0});
  EXPECT_EQ(run("UPDATE STATISTICS FOR TABLE T1, V, T2"), Codes{-12614});
  EXPECT_EQ(operations.calls_of("v82_ddust3").size(), 2u);
  EXPECT_TRUE(nothing_committed());
}

}  // namespace
