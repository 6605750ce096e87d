/*
 * Exercises the save stack and the query-result stack by calling the qmq routines directly on a
 * local context array, with no SQL involved. The fixture begins a DELETE statement in that array,
 * and the tests then enter and leave levels, edit a saved context in place, and compare words and
 * flags through the layout constants. The last tests push both stacks to their limit and read them
 * when empty, checking the code and the text that the internal error reports.
 */
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace {

using tavik::compiler::analysis_stack_depth;
namespace a = tavik::compiler::analysis;
namespace ctx = a::ctx;
namespace flag = a::flag;
namespace err = tavik::compiler::err;
namespace stubs = tavik::compiler::stubs;
using tavik::compiler::testing::reported;

using Context = std::array<std::int32_t, a::words>;

class AnalysisContextTest : public tavik::compiler::testing::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    start();
    // Filled before qmqini so that a word it leaves alone still reads 77, while a word it resets
    // reads 0, -1 or its own value. Without this, an untouched word could not be told from a
    // cleared one.
    w.fill(77);
    qmqini(&c, 500, flag::delete_, w.data());
  }

  // The code of the unwind fn ends with; 0 when it returns.
  template <class Fn>
  std::int32_t error_of(const Fn& fn) {
    // An unwind that reported nothing gives -1, which keeps back() off an empty list and still
    // differs from the 0 of a normal return.
    if (!tavik::compiler::testing::unwinds(c, fn)) return 0;
    return reported().empty() ? -1 : reported().back().code;
  }
  bool flag_on(std::int32_t n) const { return qminev(w.data(), n) != 0; }

  Context w;
};

TEST_F(AnalysisContextTest, StartingAStatementKeepsOnlyTheGivenFlag) {
  EXPECT_EQ(w[ctx::level], -1);
  for (std::int32_t n = 0; n < flag::count; ++n) EXPECT_EQ(flag_on(n), n == flag::delete_) << n;
  EXPECT_EQ(w[ctx::nested_kind], a::context_kind::none);
  EXPECT_EQ(w[ctx::owner], 500);
  for (std::int32_t word : {ctx::distinct_count, ctx::select_count, ctx::from_list, ctx::grouped,
                            ctx::view_columns, ctx::join_conditions}) {
    EXPECT_EQ(w[static_cast<std::size_t>(word)], 0) << word;
  }
  // Word 21 (the FROM count) and word 26 (the column-privilege word) are the level's own.
  EXPECT_EQ(w[ctx::from_count], 77);
  EXPECT_EQ(w[ctx::column_privilege], 77);
  EXPECT_EQ(c.saved_context_top, -1);
}

TEST_F(AnalysisContextTest, EnteringALevelSavesTheContextAndLeavingBringsItBack) {
  qmqset(&c, 600, w.data());  // level 0: no subquery flag
  EXPECT_EQ(w[ctx::level], 0);
  EXPECT_FALSE(flag_on(flag::subquery));
  w[ctx::from_count] = 3;
  w[ctx::grouped] = 1;
  qmseev(w.data(), flag::condition);
  qmseev(w.data(), flag::select_list);
  // Taken after the last change at level 0, because qmqset copies the whole context before it
  // alters any word. The entry it saves must therefore equal this snapshot, flags included.
  const Context level0 = w;

  qmqset(&c, 700, w.data());
  EXPECT_EQ(w[ctx::level], 1);
  EXPECT_TRUE(flag_on(flag::subquery));
  EXPECT_TRUE(flag_on(flag::condition_subquery));
  EXPECT_FALSE(flag_on(flag::condition));
  EXPECT_FALSE(flag_on(flag::select_list));
  EXPECT_EQ(w[ctx::from_count], 3);  // words 21 and 22 stay
  EXPECT_EQ(w[ctx::grouped], 1);
  EXPECT_EQ(w[ctx::owner], 700);

  Context read{};
  // Level n is found at entry n + 1, since entry 0 holds the context of level -1. Level 0 thus
  // reads entry 1, and -5 is clamped to entry 0, whose owner is still 500.
  qmqget(&c, read.data(), 0);  // the context saved when level 1 was entered
  EXPECT_EQ(read, level0);
  qmqget(&c, read.data(), -5);  // levels below -1 read the first entry
  EXPECT_EQ(read[ctx::owner], 500);
  qmqget(&c, read.data(), 0);
  read[ctx::join_conditions] = 9;
  // Changes only the saved entry; the live context sees the 9 once qmqres copies that entry back.
  qmqput(&c, read.data(), 0);

  qmqres(&c, w.data());
  EXPECT_EQ(w[ctx::level], 0);
  EXPECT_EQ(w[ctx::join_conditions], 9);
  EXPECT_TRUE(flag_on(flag::condition));
}

TEST_F(AnalysisContextTest, SubqueriesOfHavingAndOfInsertGetTheirOwnFlags) {
  qmqini(&c, 500, flag::insert, w.data());
  qmqset(&c, 600, w.data());  // the INSERT's own level 0
  qmseev(w.data(), flag::having);
  // The HAVING flag moves to having_subquery whichever of the two query flags the new level
  // receives.
  qmqset(&c, 700, w.data());  // INSERT ... SELECT: the result query, not a subquery
  EXPECT_TRUE(flag_on(flag::result_query));
  EXPECT_FALSE(flag_on(flag::subquery));
  EXPECT_TRUE(flag_on(flag::having_subquery));
  EXPECT_FALSE(flag_on(flag::having));
  qmqset(&c, 800, w.data());  // level 2 is a subquery again
  EXPECT_TRUE(flag_on(flag::subquery));
  qmreev(w.data(), flag::subquery);
  EXPECT_FALSE(flag_on(flag::subquery));
}

TEST_F(AnalysisContextTest, ThirtyTwoLevelsPassAndTheThirtyThirdIsRefused) {
  for (std::int32_t i = 0; i < analysis_stack_depth; ++i) qmqset(&c, 600 + i, w.data());
  EXPECT_EQ(w[ctx::level], analysis_stack_depth - 1);
  // The full stack is detected before anything is saved or the level is raised.
  EXPECT_EQ(error_of([&] { qmqset(&c, 1, w.data()); }), err::too_many_subqueries);
  EXPECT_EQ(reported().back().text, "N\tQME: qmqset");
}

TEST_F(AnalysisContextTest, TheQueryResultStackHoldsThirtyTwoLists) {
  qmqri(&c);
  for (std::int32_t i = 1; i <= analysis_stack_depth; ++i) qmqrph(&c, 16 * i);
  EXPECT_EQ(error_of([&] { qmqrph(&c, 1); }), err::union_too_complicated);
  std::int32_t list = 0;
  // The refused push stored nothing, so the top is still the last accepted list.
  qmqrpp(&c, &list);
  EXPECT_EQ(list, 16 * analysis_stack_depth);
}

TEST_F(AnalysisContextTest, UnderflowsAreInternalErrors) {
  struct Case {
    const char* what;
    std::int32_t code;
    const char* tag;
  };
  const Case cases[] = {{"qmqres", err::query_stack_underflow, "N\tQME: qmqres"},
                        {"qmqrpp", err::query_result_underflow, "N\tQME: qmqrpp"},
                        {"qmqget", err::query_stack_underflow, "N\tQME: qmqget"},
                        {"qmqput", err::query_stack_underflow, "N\tQME: qmqput"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Empties the save stack again for each case; qmqri below does the same for the result stack.
    qmqini(&c, 500, flag::result_query, w.data());
    qmqri(&c);
    const std::string_view what = k.what;
    EXPECT_EQ(error_of([&] {
                std::int32_t list = 0;
                if (what == "qmqres") qmqres(&c, w.data());
                if (what == "qmqrpp") qmqrpp(&c, &list);
                // Level 0 maps to entry 1, above the empty stack's top of -1, so the lookup fails
                // before anything is copied.
                if (what == "qmqget") qmqget(&c, w.data(), 0);
                if (what == "qmqput") qmqput(&c, w.data(), 0);
              }),
              k.code);
    EXPECT_EQ(reported().back().text, k.tag);
    EXPECT_EQ(reported().back().severity, tavik::compiler::severity_internal);
  }
}

}  // namespace
