#include "psm/spsem3.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"

namespace tavik::psm {
namespace {

using SemanticDiagnostics = std::vector<std::pair<std::int32_t, std::string>>;

// Texts parsed and then checked by the semantic pass; the diagnostics in source order.
class SemanticPass : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  SemanticDiagnostics check(const std::string& text) {
    EXPECT_EQ(parse(text), 0) << text;
    EXPECT_TRUE(diagnostic_entries().empty()) << text << ": the parse reported";
    std::int32_t status = -5;
    spsem3_c(&status, &pool_, ccb_);
    EXPECT_EQ(status, 0) << text;
    return diagnostic_entries();
  }
  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
};

struct SemanticCase {
  std::string text;
  SemanticDiagnostics expected;
};

TEST_F(SemanticPass, ConditionsAndHandlers) {
  const std::vector<SemanticCase> cases = {
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '00000'; END", {{-12769, " "}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '4500'; END", {{-12708, "4500"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '45a00'; END", {{-12708, "45a00"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE ' 45000'; END", {}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '45000'; "
       "DECLARE d CONDITION FOR SQLSTATE '45000'; END",
       {{-12707, "'45000'"}}},
      {"CREATE PROCEDURE p() BEGIN BEGIN DECLARE c CONDITION FOR SQLSTATE '45000'; END; "
       "BEGIN DECLARE d CONDITION FOR SQLSTATE '45000'; END; END",
       {}},
      {"CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '45000', SQLSTATE '45000' BEGIN END; END",
       {{-12704, "45000"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '45000' BEGIN END; "
       "DECLARE EXIT HANDLER FOR SQLSTATE '45000' BEGIN END; END",
       {{-12711, "45000"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION, SQLSTATE '45000' BEGIN END; END",
       {{-12771, " "}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE UNDO HANDLER FOR SQLEXCEPTION BEGIN END; END", {{-12779, ""}}},
      {"CREATE PROCEDURE p() BEGIN ATOMIC DECLARE UNDO HANDLER FOR SQLEXCEPTION BEGIN END; END", {}},
  };
  for (const auto& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    EXPECT_EQ(check(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tavik::psm
