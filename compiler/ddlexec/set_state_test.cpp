// Tests of SET DATABASE, SET DATABANK and SET SHADOW on the recording fake of the
// dictionary operations.
#include "compiler/ddlexec/set_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
using Texts = std::vector<std::string>;
using Words = std::vector<std::int32_t>;

class SetStateTest : public tavik::compiler::testing::StatementTest {};

// The new state travels in the status word; shadows go state, each shadow, carry out.
TEST_F(SetStateTest, TheStateReachesTheCatalog) {
  EXPECT_EQ(only_call("SET DATABASE OFFLINE", "ddsds3").status_in, 3);
  const auto databank = only_call("SET DATABANK D ONLINE RESET LOG", "v82_ddsdb3");
  EXPECT_EQ(databank.status_in, 2);
  EXPECT_EQ(databank.texts, Texts{"D"});
  EXPECT_EQ(run("SET SHADOW S1, S2 ONLINE PRESERVE LOG"), Codes{});
  Words modes;
  Texts names;
  for (const auto& call : operations.calls_of("v82_ddssh3")) {
    modes.push_back(call.status_in);
    names.push_back(call.texts.at(0));
  }
  EXPECT_EQ(modes, (Words{1, 4, 4, 5}));
  EXPECT_EQ(names, (Texts{"", "S1", "S2", ""}));
  EXPECT_EQ(operations.calls_of("ddetr3").at(0).status_in, 0);
}

TEST_F(SetStateTest, CatalogAnswersBecomeMessages) {
  const Answer cases[] = {
      {"SET DATABASE OFFLINE", "ddsds3", 2, {-12506}, ""},
      {"SET DATABASE OFFLINE", "ddsds3", 3, {-12603}, ""},
      {"SET DATABASE ONLINE RESET LOG", "ddsds3", 5, {-12605}, ""},
      {"SET DATABASE OFFLINE", "ddsds3", 6, {-12616}, ""},
      {"SET DATABANK D OFFLINE", "v82_ddsdb3", 1, {-12523}, "J\tD"},
      {"SET DATABANK D OFFLINE", "v82_ddsdb3", 2, {-12506}, ""},
      {"SET DATABANK D OFFLINE", "v82_ddsdb3", 3, {-12606}, "J\tD"},
      {"SET DATABANK D OFFLINE", "v82_ddsdb3", 6, {-12617}, "J\tD"},
      {"SET DATABANK D OFFLINE", "v82_ddsdb3", 7, {-19255}, "N\tQRT: qrlilo\xFFN\t7"},
  };
  for (const auto& k : cases) expect_answer(k);
  const struct {
    std::int32_t status;
    std::int32_t code;
  } shadow_cases[] = {{3, -12609}, {4, -12610}, {5, -12611}, {6, -12612}, {7, -12613}};
  for (const auto& k : shadow_cases) {
    // The announcement of the state passes; the shadow is refused.
    operations.script("v82_ddssh3", {0, k.status});
    EXPECT_EQ(run("SET SHADOW H OFFLINE"), Codes{k.code}) << k.status;
    EXPECT_EQ(items(), Texts{"J\tH"}) << k.status;
    EXPECT_TRUE(nothing_committed()) << k.status;
  }
}

// Every refused shadow is reported; the change is then not carried out but rolled back.
TEST_F(SetStateTest, RefusedShadowsAreAllReportedAndNothingIsCarriedOut) {
  operations.script("v82_ddssh3", {0, 1, 0, 1});
  EXPECT_EQ(run("SET SHADOW A, B, C OFFLINE"), (Codes{-12563, -12563}));
  EXPECT_EQ(items(), (Texts{"J\tA", "J\tC"}));
  const auto calls = operations.calls_of("v82_ddssh3");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.back().status_in, 4) << "no closing call";
  EXPECT_TRUE(nothing_committed());
}

}  // namespace
