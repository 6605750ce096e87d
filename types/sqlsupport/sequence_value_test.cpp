// Sequence advance: each scenario calls the routine repeatedly from a fresh state and
// compares the values produced, the point of exhaustion and the wrap counter.
#include "types/sqlsupport/sequence_value.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Drives the sequence routine through tables of expected results. One loop starts each scenario
// from a fresh state and feeds value, state and wrap counter back into every call, so a result
// depends on the calls before it. State -1 means not started, 0 running and 1 exhausted. The
// marker lies outside the 32-bit range, so it can't collide with a real sequence value.
constexpr std::int64_t done = INT64_MIN;  // marks the call after which the sequence is exhausted

struct Scenario {
  const char* name;
  std::int32_t start, increment, limit, no_repeat, steps;
  std::vector<std::int64_t> values;  // one per call; `done` when the call exhausts the sequence
  std::int32_t final_wraps;
};

// A wrap subtracts the size of the range instead of restarting at the first value: with start 1,
// increment 2 and limit 9, the step after 9 gives 11 - 9 = 2. Without repeats the sequence ends
// when a wrap lands on the start again, here 8 + 2 - 9 = 1, and that last wrap is counted too.
const Scenario scenarios[] = {
    {"ascending by one wraps forever", 1, 1, 3, 0, 1, {1, 2, 3, 1, 2}, 1},
    {"no-repeat exhausts at the second wrap", 1, 2, 9, 1, 1, {1, 3, 5, 7, 9, 2, 4, 6, 8, done}, 2},
    {"no-repeat exhausts when the range is a multiple", 1, 2, 4, 1, 1, {1, 3, done}, 1},
    {"no-repeat by one exhausts at its first wrap", 1, 1, 3, 1, 1, {1, 2, 3, done}, 1},
    {"descending wraps", 10, -3, 1, 0, 1, {10, 7, 4, 1, 8, 5}, 1},
    {"descending no-repeat", 10, -3, 1, 1, 1, {10, 7, 4, 1, 8, 5, 2, 9, 6, 3, done}, 3},
    {"batches by one", 1, 1, 100, 0, 10, {10, 20, 30}, 0},
    {"batches across the limit", 1, 2, 9, 0, 3, {5, 2, 8, 5}, 2},
    {"near the 32-bit maximum", 2147483640, 5, 2147483647, 0, 1, {2147483640, 2147483645, 2147483642}, 1},
    {"near the 32-bit minimum", -2147483640, -5, -2147483647 - 1, 0, 1, {-2147483640, -2147483645, -2147483641}, 1},
};

TEST(SequenceValue, Scenarios) {
  for (const Scenario& s : scenarios) {
    std::int32_t value = 0;
    std::int32_t state = -1;
    std::int32_t wraps = 0;
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      const std::int32_t before = value;
      // The first step of a fresh sequence yields the start itself, so a first batch of 10 by one
      // ends at 10, not 11.
      lrsequencevalue1_c(&value, s.no_repeat, &state, s.start, s.increment, s.limit, &wraps, s.steps);
      if (s.values[i] == done) {
        EXPECT_EQ(state, 1) << s.name << " call " << i;
        EXPECT_EQ(value, before) << s.name << ": an exhausting call keeps the value";
      } else {
        EXPECT_EQ(state, 0) << s.name << " call " << i;
        EXPECT_EQ(value, s.values[i]) << s.name << " call " << i;
      }
    }
    EXPECT_EQ(wraps, s.final_wraps) << s.name;
    if (state == 1) {  // an exhausted sequence is left alone
      const std::int32_t kept = value;
      // One step is used here whatever the scenario's batch size.
      lrsequencevalue1_c(&value, s.no_repeat, &state, s.start, s.increment, s.limit, &wraps, 1);
      EXPECT_EQ(value, kept) << s.name;
      EXPECT_EQ(state, 1) << s.name;
    }
  }
}

TEST(SequenceValue, NoStepsChangeNothing) {
  std::int32_t value = 5;
  std::int32_t state = -1;
  std::int32_t wraps = 0;
  const std::int32_t zero = 0, start = 1, increment = 1, limit = 9, no_repeat = 0;
  // Zero steps must leave the state at -1, so that a later call still begins at the start value.
  lrsequencevalue1(&value, &no_repeat, &state, &start, &increment, &limit, &wraps, &zero);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(state, -1);
}

}  // namespace
