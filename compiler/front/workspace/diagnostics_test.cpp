// Tests of compiler diagnostics: the reported condition, the highest severity, parameter
// lists, and the exits (what they report, the rollback of open dictionary work, the unwind
// code).
#include "compiler/front/workspace/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::unwinds;
using tavik::compiler::testing::reported;
using tavik::compiler::testing::clear_reported;
using tavik::compiler::testing::Condition;

class DiagnosticsTest : public tavik::compiler::testing::CompilerTest {
 protected:
  std::vector<Condition> conditions() const { return reported(); }
};

TEST_F(DiagnosticsTest, ReportCarriesSessionPositionCodeSeverityAndText) {
  start();
  const std::int32_t node[] = {0, 42, 9};
  report(c, node, "QME", -12345, severity_error, "A\tT1");
  report(c, nullptr, "QSA", -12346, severity_error);
  // The conditions stand in the diagnostics area of the context's session.
  const auto all = reported(c.session_index);
  ASSERT_EQ(all.size(), 2u);
  const auto& first = all[0];
  EXPECT_EQ(first.position, 42);
  EXPECT_EQ(first.code, -12345);
  EXPECT_EQ(first.severity, severity_error);
  EXPECT_EQ(first.text, "A\tT1");
  EXPECT_EQ(all[1].position, 0);  // no node
  EXPECT_EQ(all[1].text, "");
  EXPECT_EQ(c.highest_severity, severity_error);
}

// The highest severity only grows.
TEST_F(DiagnosticsTest, HighestSeverityOnlyGrows) {
  const struct {
    std::vector<std::int32_t> reported;
    std::int32_t highest;
  } cases[] = {{{1}, 1}, {{2, 1}, 2}, {{3, 2, 1}, 3}, {{1, 4, 3}, 4}, {{2, 2}, 2}};
  for (const auto& k : cases) {
    start();
    for (std::int32_t s : k.reported) report(c, nullptr, "QCO", -1, s);
    EXPECT_EQ(c.highest_severity, k.highest);
    MemDestroy(&c.pool);
  }
}

TEST_F(DiagnosticsTest, ParameterListsJoinItemsWithTabAndSeparator) {
  ParameterList list;
  EXPECT_EQ(list.view(), "");
  list.add('A', "T1");
  EXPECT_EQ(list.view(), "A\tT1");
  list.add('E', "C1");
  list.add('N', "");
  EXPECT_EQ(list.view(), std::string("A\tT1\xFF" "E\tC1\xFF" "N\t"));
  EXPECT_EQ(list.data()[list.length()], '\0');

  ParameterList full;
  full.add('N', std::string(5000, 'x'));  // cut to the room, still terminated
  EXPECT_EQ(full.length(), ParameterList::capacity - 1);
  EXPECT_EQ(full.data()[full.length()], '\0');
}

// Each exit: what it reports, whether it rolls back open dictionary work (once), and the
// unwind code left for the driver.
TEST_F(DiagnosticsTest, ExitsReportRollBackAndUnwind) {
  enum Exit { abort_exit, internal, internal_untagged, limit, return_rollback, return_keep };
  const struct {
    Exit exit;
    bool reports;
    std::int32_t severity;
    const char* text;
    std::int32_t unwind_code;
    bool rolls_back;
  } cases[] = {
      {abort_exit, true, severity_internal, "", -14012, true},
      {internal, true, severity_internal, "N\tQST: qqwsal", -1, true},
      {internal_untagged, true, severity_internal, "", -1, true},
      {limit, true, severity_fatal, "", -1, true},
      {return_rollback, false, 0, "", -33, true},
      {return_keep, false, 0, "", -33, false},
  };
  for (const auto& k : cases) {
    for (const std::int32_t open : {0, 1}) {
      stubs::reset_stubs();
      tavik::compiler::ddl::testing::OperationsFake dictionary;
      clear_reported();
      start();
      c.dictionary_work_open = open;
      const bool unwound = unwinds(c, [&] {
        switch (k.exit) {
          case abort_exit: qqlabt(&c, -14012);
          case internal: internal_error(c, "QST: qqwsal", err::closed_area);
          case internal_untagged: internal_error(c, "", err::closed_area);
          case limit: limit_exceeded(c, err::traversal_stack_full);
          case return_rollback: qqretm(&c, 1, -33);
          case return_keep: qqretm(&c, 0, -33);
        }
      });
      SCOPED_TRACE(::testing::Message() << "exit " << k.exit << " open " << open);
      EXPECT_TRUE(unwound);
      EXPECT_EQ(c.unwind_code, k.unwind_code);
      ASSERT_EQ(conditions().size(), k.reports ? 1u : 0u);
      if (k.reports) {
        EXPECT_EQ(conditions()[0].severity, k.severity);
        EXPECT_EQ(conditions()[0].text, k.text);
        EXPECT_EQ(conditions()[0].position, 0);
        EXPECT_EQ(c.highest_severity, k.severity);
      }
      const bool rolled_back = open == 1 && k.rolls_back;
      // The rollback reaches the dictionary as the end of its work with status 1.
      const auto ends = dictionary.calls_of("ddetr3");
      ASSERT_EQ(ends.size(), rolled_back ? 1u : 0u);
      if (rolled_back) {
        EXPECT_EQ(ends[0].status_in, 1);
      }
      EXPECT_EQ(c.dictionary_work_open, rolled_back ? 0 : open);
      MemDestroy(&c.pool);
    }
  }
}

}  // namespace
