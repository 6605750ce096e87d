// Tests of the engine generator's seeding.
#include "runtime/term/engine_seed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/random_words.h"
#include "runtime/term/term_test_support.h"

namespace {

std::int32_t state_after_seed(std::int32_t seed) {
  mdrrst(&seed);
  return tavik::engine_generator_state();
}

TEST(EngineSeed, OneSeedOneStateAndNeverAMultipleOfThree) {
  for (std::int32_t seed : {1, 2, 4711, -1, INT32_MAX, INT32_MIN}) {
    std::int32_t state = state_after_seed(seed);
    EXPECT_EQ(state_after_seed(seed), state) << seed;
    EXPECT_GT(state, 0) << seed;
    EXPECT_LT(state, 531441) << seed;
    EXPECT_NE(state % 3, 0) << seed;
  }
  EXPECT_NE(state_after_seed(1), state_after_seed(2));

  // From the clock, in a child: the clock record is set up once per process, and the
  // simulated clock's tests need it unread.
  tavik::testing::ChildRun run =
      tavik::testing::run_on_pipes([] { return std::to_string(state_after_seed(0)); }, "");
  const std::int32_t clock_state = std::stoi(run.result);
  EXPECT_GT(clock_state, 0);
  EXPECT_LT(clock_state, 531441);
  EXPECT_NE(clock_state % 3, 0);
}

TEST(EngineSeed, SeededSequencesRepeat) {
  auto draw = [](std::int32_t seed) {
    mdrrst(&seed);
    float values[3];
    for (float& v : values) mdrran(&v);
    return std::vector<float>(values, values + 3);
  };
  EXPECT_EQ(draw(99), draw(99));
}

}  // namespace
