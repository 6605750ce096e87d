// Tests of the statement workspace: bump allocation and its alignment, the room check and
// the restart with a doubled size, bottom and top areas, the area errors, and lists.
#include "compiler/front/workspace/workspace.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/front/workspace/diagnostics.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::unwinds;
using tavik::compiler::testing::reported;
using tavik::compiler::testing::Condition;

class WorkspaceTest : public tavik::compiler::testing::CompilerTest {
 protected:
  // The last condition reported, or a blank one.
  Condition last_condition() const {
    const auto& all = reported();
    return all.empty() ? Condition{} : all.back();
  }
};

TEST_F(WorkspaceTest, AllocationsFollowTheUsedCount) {
  start();
  ASSERT_EQ(qqwsop(&c), 1);
  EXPECT_EQ(qqwsal(&c, 1), 16);   // right after the header
  EXPECT_EQ(qqwsal(&c, 1), 20);   // 4-byte granular
  EXPECT_EQ(qqdbal(&c, 8), 24);   // used count 24 is already on 8
  EXPECT_EQ(qqwsal(&c, 4), 32);
  EXPECT_EQ(qqdbal(&c, 8), 40);   // 36 padded to 40
  EXPECT_EQ(area_word(c, 1, ws::header_used), 48);
  EXPECT_EQ(c.last_bottom_used, 48);
  set_word(c, 16, 0, 12345);
  EXPECT_EQ(get_word(c, 16, 0), 12345);
  EXPECT_EQ(qqwsad(&c, 16), c.workspace_base + 16);
}

// The room check: area offset + used + n - 1 must stay below the limit; reaching it
// restarts with the doubled size through the phase trap, unwind code -1.
TEST_F(WorkspaceTest, AllocationReachingTheLimitRestartsWithTheDoubledSize) {
  const struct {
    std::int32_t n;
    bool restarts;
  } cases[] = {{982, false}, {983, false}, {984, true}, {5000, true}};
  for (const auto& k : cases) {
    start(1000);
    qqwsop(&c);
    const bool unwound = unwinds(c, [&] { qqwsal(&c, k.n); });
    EXPECT_EQ(unwound, k.restarts) << k.n;
    EXPECT_EQ(c.restart_requested, k.restarts ? 1 : 0) << k.n;
    EXPECT_EQ(c.planned_size, k.restarts ? 2000 : 1000) << k.n;
    EXPECT_EQ(c.unwind_code, -1);
    MemDestroy(&c.pool);
  }
  EXPECT_TRUE(reported().empty());  // a restart reports nothing
}

// The doubled size and the raw block of the next attempt (size + 12 bytes) must both stay
// within 32 bits; the largest size that still doubles is (2^31 - 1 - 12) / 2. The call that
// cannot double says why in the diagnostics.
TEST_F(WorkspaceTest, DoublingThatWouldLeave32BitsEndsWithPoolExhausted) {
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const struct {
    std::int32_t planned;
    bool restarts;
  } cases[] = {{1'073'741'817, true}, {1'073'741'818, false}, {max / 2, false}, {max / 2 + 1, false}};
  for (const auto& k : cases) {
    start(1000);
    qqwsop(&c);
    c.planned_size = k.planned;
    EXPECT_TRUE(unwinds(c, [&] { qqwsal(&c, 2000); })) << k.planned;
    EXPECT_EQ(c.unwind_code, k.restarts ? -1 : err::pool_exhausted) << k.planned;
    EXPECT_EQ(c.restart_requested, k.restarts ? 1 : 0) << k.planned;
    std::vector<std::int32_t> codes;
    for (const Condition& r : reported()) codes.push_back(r.code);
    EXPECT_EQ(codes, k.restarts ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{err::pool_exhausted})
        << k.planned;
    tavik::compiler::testing::clear_reported();
    if (k.restarts) {
      EXPECT_LE(std::int64_t{c.planned_size} + ws::area_overhead, max) << k.planned;
    }
    MemDestroy(&c.pool);
  }
}

TEST_F(WorkspaceTest, BottomAreasFollowEachOtherOnEightByteBoundaries) {
  start();
  EXPECT_EQ(qqwsop(&c), 1);
  EXPECT_EQ(qqwsop(&c), 25);  // 1 + 16 rounded up to 24, plus 1
  EXPECT_EQ(area_word(c, 1, ws::header_next), 25);
  qqwsal(&c, 6);              // used 24
  EXPECT_EQ(qqwsop(&c), 57);  // 25 + 24 rounded up to 56, plus 1
  EXPECT_EQ(c.first_area, 1);
  EXPECT_EQ(c.current_area, 57);
  EXPECT_EQ(c.last_bottom_area, 57);
  EXPECT_EQ(area_word(c, 57, ws::header_next), 0);
  EXPECT_EQ(area_word(c, 57, ws::header_used), 16);
}

// An allocation in a named area leaves the current area as it is, and refuses an area that
// another follows just as qqwsal does.
TEST_F(WorkspaceTest, AllocationInANamedAreaLeavesTheCurrentArea) {
  start();
  const std::int32_t first = qqwsop(&c);
  const std::int32_t second = qqwsop(&c);
  qqwswb(&c, first);
  EXPECT_EQ(allocate_in_area(c, second, 8), ws::header_bytes);
  EXPECT_EQ(allocate_in_area(c, second, 4), ws::header_bytes + 8);
  EXPECT_EQ(qqwsrb(&c), first);
  EXPECT_EQ(area_word(c, second, ws::header_used), ws::header_bytes + 12);
  EXPECT_TRUE(unwinds(c, [&] { allocate_in_area(c, first, 8); }));
  EXPECT_EQ(last_condition().code, err::closed_area);
  EXPECT_EQ(last_condition().text, "N\tQST: qqwsal");
}

TEST_F(WorkspaceTest, AllocationInAClosedAreaIsAnInternalError) {
  start();
  const std::int32_t first = qqwsop(&c);
  qqwsop(&c);
  qqwswb(&c, first);
  using Allocator = std::int32_t (*)(CompileContext*, std::int32_t);
  const struct {
    Allocator routine;
    const char* tag;
  } cases[] = {{qqwsal, "N\tQST: qqwsal"}, {qqdbal, "N\tQST: qqdbal"}};
  for (const auto& [routine, tag] : cases) {
    EXPECT_TRUE(unwinds(c, [&] { routine(&c, 8); }));
    const auto reported = last_condition();
    EXPECT_EQ(reported.code, err::closed_area);
    EXPECT_EQ(reported.severity, severity_internal);
    EXPECT_EQ(reported.text, tag);
    EXPECT_EQ(c.unwind_code, -1);
  }
}

TEST_F(WorkspaceTest, TopAreasStackFromTheHighEndLastInFirstOut) {
  start(1000);
  const std::int32_t bottom = qqwsop(&c);
  const std::int32_t t1 = qqwsoc(&c, 100);
  EXPECT_EQ(t1, 889);  // (1000 - 112) rounded down to 8, plus 1
  EXPECT_EQ(c.workspace_limit, 888);
  EXPECT_EQ(area_word(c, t1, ws::header_next), bottom);
  EXPECT_EQ(area_word(c, t1, ws::header_used), 100);
  const std::int32_t t2 = qqwsoc(&c, 50);
  EXPECT_EQ(t2, 825);  // (888 - 62) rounded down to 824, plus 1
  EXPECT_EQ(c.first_area, t2);
  EXPECT_EQ(c.current_area, t2);

  qqwswb(&c, bottom);
  qqwscc(&c, t1);  // not the first area: nothing happens
  EXPECT_EQ(c.first_area, t2);
  qqwscc(&c, t2);
  EXPECT_EQ(c.first_area, t1);
  EXPECT_EQ(c.workspace_limit, 886);  // 824 + 62: the rounding is not given back
  EXPECT_EQ(c.current_area, bottom);
  qqwscc(&c, t1);
  EXPECT_EQ(c.first_area, bottom);
  EXPECT_EQ(c.workspace_limit, 998);
  EXPECT_EQ(c.current_area, bottom);
  qqwscc(&c, bottom);  // first of the chain, but a bottom area: nothing happens
  EXPECT_EQ(c.first_area, bottom);
  EXPECT_EQ(c.workspace_limit, 998);
  EXPECT_EQ(qqwsal(&c, 8), 16);  // the bottom area is still open
}

// A top area must fit between the end of the last bottom area and the lowest top area,
// also once its start is rounded down to 8.
TEST_F(WorkspaceTest, TopAreaThatDoesNotFitAboveTheBottomAreasRestarts) {
  const struct {
    std::int32_t n;
    std::int32_t area;  // 0: restarts
  } cases[] = {{1000 - 120 - 12, 121}, {1000 - 117 - 12, 0}, {1000 - 117 - 11, 0}};
  for (const auto& k : cases) {
    start(1000);
    qqwsop(&c);
    qqwsal(&c, 100);  // the bottom area ends before offset 117
    std::int32_t area = 0;
    EXPECT_EQ(unwinds(c, [&] { area = qqwsoc(&c, k.n); }), k.area == 0) << k.n;
    EXPECT_EQ(area, k.area) << k.n;
    EXPECT_EQ(c.planned_size, k.area == 0 ? 2000 : 1000) << k.n;
    MemDestroy(&c.pool);
  }
}

TEST_F(WorkspaceTest, SwitchingToAnUnknownAreaOrWithoutAreasIsAnInternalError) {
  start();
  EXPECT_TRUE(unwinds(c, [&] { qqwswb(&c, 1); }));
  EXPECT_EQ(last_condition().code, err::no_area);
  EXPECT_EQ(last_condition().text, "N\tQST: qqwswb");
  qqwsop(&c);
  EXPECT_TRUE(unwinds(c, [&] { qqwswb(&c, 25); }));
  EXPECT_EQ(last_condition().code, err::invalid_base);
  EXPECT_FALSE(unwinds(c, [&] { qqwswb(&c, 0); }));  // 0 keeps the current area
  EXPECT_EQ(qqwsrb(&c), 1);
}

TEST_F(WorkspaceTest, StringsCopyOutOfTheCurrentArea) {
  start();
  qqwsop(&c);
  const std::int32_t at = qqwsal(&c, 6);
  std::memcpy(qqwsad(&c, at), "TABLE", 6);
  char out[8];
  qqrstr(&c, out, sizeof out, at);
  EXPECT_STREQ(out, "TABLE");
  qqrstr(&c, out, 4, at);  // cut to the destination
  EXPECT_STREQ(out, "TAB");
  qqrstr(&c, out, sizeof out, 0);
  EXPECT_STREQ(out, "");
}

TEST_F(WorkspaceTest, ListOperations) {
  start();
  qqwsop(&c);
  // Built by prepending, then reversed into source order: 100, 200, 300.
  std::int32_t list = 0;
  for (std::int32_t element : {300, 200, 100}) list = new_cell(c, element, list);
  std::vector<std::int32_t> cells;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) cells.push_back(cell);
  const std::int32_t reversed = qqrevl(&c, list);
  EXPECT_EQ(reversed, cells.back());
  EXPECT_EQ(qqrevl(&c, reversed), list);  // and back
  EXPECT_EQ(qqrevl(&c, 0), 0);

  EXPECT_EQ(qqlcnt(&c, list), 3);
  EXPECT_EQ(qqlcnt(&c, 0), 0);
  const struct {
    std::int32_t n, element, next;
  } nth[] = {{1, 100, cells[1]}, {2, 200, cells[2]}, {3, 300, 0}, {4, 0, 0}, {0, 0, 0}};
  for (const auto& k : nth) {
    std::int32_t element = -1, next = -1;
    qqglea(&c, list, k.n, &element, &next);
    EXPECT_EQ(element, k.element) << k.n;
    EXPECT_EQ(next, k.next) << k.n;
  }
  EXPECT_EQ(qqglen(&c, list, 200), 2);
  EXPECT_EQ(qqglen(&c, list, 999), 0);
  EXPECT_EQ(qqglen(&c, 0, 100), 0);

  const std::int32_t other = new_cell(c, 400, 0);
  EXPECT_EQ(qqlapp(&c, 0, 0), 0);
  EXPECT_EQ(qqlapp(&c, 0, other), other);
  EXPECT_EQ(qqlapp(&c, other, 0), other);
  EXPECT_EQ(qqlapp(&c, list, other), list);
  EXPECT_EQ(qqlcnt(&c, list), 4);
  EXPECT_EQ(qqglen(&c, list, 400), 4);
}

}  // namespace
