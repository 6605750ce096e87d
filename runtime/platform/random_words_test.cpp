// Tests of the random-number generators and the word routines.
#include "runtime/platform/random_words.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "runtime/platform/word_space.h"

namespace {

// Checks the generators against recurrences worked out in the tests and the word routines against
// fixed values. The engine tests set the process-wide state first, so they do not depend on what
// ran before. The subtractive tests get a fresh space from their fixture and look straight into
// the record to compare index and table with the numbers handed out. The flag and first-call tests
// need their flags unasked at the start, because that state lasts as long as the process.
TEST(EngineGenerator, SeedWordsAndStates) {
  EXPECT_EQ(tavik::engine_seed_word(0, 0), 4321);
  EXPECT_EQ(tavik::engine_seed_word(0, 5917), 5917);
  EXPECT_EQ(tavik::engine_seed_word(2, 5917), 245);
  // 123 * (2^31 - 1) - 1 is 2^31 - 124 modulo 2^32, which is INT_MAX - 123.
  EXPECT_EQ(tavik::engine_seed_word(INT_MAX, 0), INT_MAX - 123);  // wraps around
  // The first five words leave remainders 0, 3, 0, 9 and 6, so all of them need the step off a
  // multiple of 3; INT_MIN tests the magnitude that 32 bits cannot hold.
  for (std::int32_t word : {0, 3, 531441, 2 * 531441 + 9, -6, INT_MIN, INT_MAX}) {
    tavik::set_engine_generator_state(word);
    std::int32_t state = tavik::engine_generator_state();
    EXPECT_GT(state, 0) << word;
    EXPECT_LT(state, 531441) << word;
    EXPECT_NE(state % 3, 0) << word;
  }
}

TEST(EngineGenerator, NumbersFollowTheSequenceBelowOne) {
  tavik::set_engine_generator_state(531440);  // the largest state
  std::int64_t expected = 531440;
  for (int i = 0; i < 2000; ++i) {
    float value = -1;
    mdrran(&value);
    // Computed in 64 bits, apart from the routine's own 32-bit arithmetic.
    expected = (expected * 2188 + 177149) % 531441;
    ASSERT_EQ(tavik::engine_generator_state(), expected);
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
  }
}

// Sets up a new 2000-word space before each test. The vector is not resized afterwards, so
// pointers into it stay valid throughout a test.
class SubtractiveGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    std::int32_t size = static_cast<std::int32_t>(space_.size());
    lrspc2_c(space_.data(), &size, -1);
  }
  // Record numbers count words from 1, so record 1 starts at the first word of the space.
  std::int32_t* table(std::int32_t record) { return space_.data() + record - 1; }
  std::vector<std::int32_t> space_ = std::vector<std::int32_t>(2000);
};

TEST_F(SubtractiveGenerator, HandsOutTheTableThenRefills) {
  std::int32_t record = 0;
  const std::int32_t seed = 4711;
  lrrandinit2(&record, space_.data(), &seed);
  ASSERT_NE(record, 0);
  const std::int32_t* a = table(record);
  EXPECT_EQ(a[0], 1);
  // A copy, because a itself points at the live record, which the draws and the refill change.
  const std::vector<std::int32_t> first(a, a + 56);
  for (int i = 1; i <= 55; ++i) EXPECT_EQ(lrrand2_c(space_.data(), record), first[i]) << i;
  EXPECT_EQ(a[0], 56);
  const std::int32_t next = lrrand2(space_.data(), &record);
  // The 56th draw refills first, so it returns the old a[1] minus the old a[32], brought back into
  // range when negative.
  std::int64_t refilled = std::int64_t{first[1]} - first[32];
  EXPECT_EQ(next, refilled < 0 ? refilled + 2147483647 : refilled);
  EXPECT_EQ(a[0], 2);

  // Seeding again restarts the same stream.
  lrrandseed2_c(space_.data(), record, seed);
  // The comparison covers the index as well, which stood at 2 before the reseeding.
  EXPECT_EQ(std::vector<std::int32_t>(a, a + 56), first);
  lrrandgenerate2(space_.data(), &record);
  // An explicit refill of the restarted table gives the same first element as the automatic one
  // did above.
  EXPECT_EQ(a[1], next);

  lrrandclose2(space_.data(), &record);
  EXPECT_EQ(record, 0);
  lrrandclose2(space_.data(), &record);  // closing twice does nothing
}

TEST_F(SubtractiveGenerator, EveryNumberInRangeForAnySeed) {
  // The extremes test the reduction of the seed: -1 and INT_MIN both become 2147483646, and
  // INT_MAX becomes 0.
  for (std::int32_t seed : {0, 1, -1, INT_MIN, INT_MAX}) {
    std::int32_t record = 0;
    lrrandinit2_c(&record, space_.data(), seed);
    ASSERT_NE(record, 0);
    // 200 draws pass through three refills, at draws 56, 111 and 166.
    for (int i = 0; i < 200; ++i) {
      std::int32_t n = lrrand2_c(space_.data(), record);
      ASSERT_GE(n, 0) << seed;
      ASSERT_LE(n, 2147483646) << seed;
    }
    lrrandclose2(space_.data(), &record);
  }
}

TEST(OneTimeFlags, FirstTimeThenAlways) {
  EXPECT_EQ(lrtfc0_c(0), -1);
  EXPECT_EQ(lrtfc0_c(256), -1);
  EXPECT_EQ(lrtfc0_c(-3), -1);
  // 31 and 32 lie on either side of a word boundary of the bit map, and 255 is the last valid
  // flag. The second request goes through the by-reference twin, which must see the same bit.
  for (std::int32_t flag : {7, 31, 32, 255}) {
    EXPECT_EQ(lrtfc0_c(flag), 0) << flag;
    EXPECT_EQ(lrtfc0(&flag), 1) << flag;
  }
  EXPECT_EQ(lrtfc0_c(8), 0);  // a neighbour is a flag of its own

  EXPECT_EQ(mdrtfc_c(0), -1);
  EXPECT_EQ(mdrtfc_c(-512), 0);
  EXPECT_EQ(mdrtfc_c(-512), 1);
}

TEST(WordRoutines, BytesComplementAndAdd) {
  EXPECT_EQ(mdrmrb_c(0x11223344), 0x44332211);
  // The top bit is set, so a signed right shift would spoil the result.
  EXPECT_EQ(static_cast<std::uint32_t>(mdrmrb_c(static_cast<std::int32_t>(0x80FF0001u))), 0x0100FF80u);
  std::int32_t words[3] = {0x11223344, 0x01020304, 7};
  // Only two of the three words are passed; the 7 must survive.
  mdrswb_c(words, 2);
  EXPECT_EQ(words[0], 0x44332211);
  EXPECT_EQ(words[1], 0x04030201);
  EXPECT_EQ(words[2], 7);
  mdrswb_c(words, 0);
  mdrswb_c(words, -1);
  EXPECT_EQ(words[0], 0x44332211);

  EXPECT_EQ(icomp_c(0), -1);
  EXPECT_EQ(icomp_c(0x0F0F0F0F), static_cast<std::int32_t>(0xF0F0F0F0u));
  std::int32_t word = INT_MAX;
  const std::int32_t one = 1;
  mdradl(&word, &one);
  EXPECT_EQ(word, INT_MIN);
}

TEST(WordRoutines, WrapAroundComparison) {
  // 1073741825 is 2^30 + 1, the first value beyond the quarter mark, so the cases around it pin
  // down the strict comparison.
  struct Case {
    std::int32_t a, b, result;
  } cases[] = {
      {5, 7, -1},
      {7, 5, 1},
      {5, 5, 0},
      {INT_MAX - 1, INT_MIN + 1, -1},  // the second has wrapped: it is larger
      {INT_MIN + 1, INT_MAX - 1, 1},
      {1073741825, -1073741825, -1},
      {1073741824, -1073741825, 1},  // not beyond the quarter marks: plain order
      {-5, 3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(mdrcmp(&c.a, &c.b), c.result) << c.a << " " << c.b;
}

}  // namespace
