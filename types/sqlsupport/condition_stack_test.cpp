// Condition stack: the word layout of pushed entries, pop and poll of the top entry,
// the top-down search, and the empty stack that every accessor leaves alone.
#include "types/sqlsupport/condition_stack.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs the stack routines on a plain vector of words and checks both the returned values and the
// raw words. The fixture fills the vector with 77 and empties the stack before each test, so a
// write outside the expected words shows up as a changed 77.
constexpr std::int32_t area = 4;  // record index: the count sits at word 3
constexpr std::int32_t capacity = 3;

struct StackFixture : ::testing::Test {
  // 4 + 16 + 2 = 22 words. The full stack takes words 3 to 18, which leaves three guard words on
  // each side.
  std::vector<std::int32_t> words = std::vector<std::int32_t>(area + lrcsssize1_c(capacity) + 2, 77);
  // 99 is not a result code, so a routine that fails to set the status is noticed.
  std::int32_t status = 99;

  void SetUp() override {
    const std::int32_t index = area;
    lrcssinit1(&status, words.data(), &index);
    ASSERT_EQ(status, 0);
  }
  void push(std::int32_t id, std::int32_t item, std::int32_t state, std::int32_t atomic, std::int32_t sqlcid) {
    lrcsspush1_c(&status, words.data(), area, id, item, state, atomic, sqlcid);
    ASSERT_EQ(status, 0);
  }
  // Fits the four routines that read one word of the top entry. The status is left for the test to
  // check, and -99 comes back if nothing was written.
  std::int32_t poll(void (*routine)(std::int32_t*, std::int32_t*, const std::int32_t*, std::int32_t*)) {
    std::int32_t out = -99;
    routine(&status, words.data(), &area, &out);
    return out;
  }
};

TEST_F(StackFixture, PushPopAndPollTheTop) {
  EXPECT_EQ(lrcsssize1_c(capacity), 16);
  push(1, 10, 100, 0, 1000);
  push(2, 20, 200, 1, 2000);
  push(3, 30, 300, 0, 3000);
  EXPECT_EQ(words[area + 5], 2) << "entry 1 starts five words after the area's index";
  // Word 18 is the last word of entry 2: 4 + 5 * 2 + 4.
  EXPECT_EQ(words[area + 14], 3000);
  EXPECT_EQ(words[area + 15], 77) << "nothing past the three entries";

  std::int32_t out[5] = {};
  lrcsspop1(&status, words.data(), &area, &out[0], &out[1], &out[2], &out[3], &out[4]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ((std::vector<std::int32_t>(out, out + 5)), (std::vector<std::int32_t>{3, 30, 300, 0, 3000}));
  // Word 3 holds the count, down from 3 to 2 after the pop.
  EXPECT_EQ(words[area - 1], 2);
  EXPECT_EQ(poll(lrcsspollcid1), 2);
  EXPECT_EQ(poll(lrcsspollcip1), 20);
  EXPECT_EQ(poll(lrcsspollsqlsta1), 200);
  EXPECT_EQ(poll(lrcsspollatomic1), 1);

  lrcsspokecip1_c(&status, words.data(), area, 21);
  lrcsspokesqlsta1_c(&status, words.data(), area, 201);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(poll(lrcsspollcip1), 21);
  EXPECT_EQ(poll(lrcsspollsqlsta1), 201);
  EXPECT_EQ(words[area + 1], 10) << "the bottom entry is untouched";
}

TEST_F(StackFixture, SearchFindsTheTopmostMatch) {
  push(7, 0, 100, 0, 1);
  push(8, 0, 200, 0, 2);
  push(7, 0, 300, 0, 3);
  std::int32_t state = 0, sqlcid = 0;
  lrcsspollsqlcid1_c(&status, words.data(), area, 7, &state, &sqlcid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(state, 300);
  EXPECT_EQ(sqlcid, 3);
  lrcsspollsqlcid1_c(&status, words.data(), area, 9, &state, &sqlcid);
  EXPECT_EQ(status, -2);
  // A search without a match keeps the values of the earlier one.
  EXPECT_EQ(state, 300);
}

TEST_F(StackFixture, EmptyStackIsLeftAlone) {
  // After SetUp the count word is 0 and the other words are still 77.
  const std::vector<std::int32_t> before = words;
  std::int32_t out = -99;
  // The calls can share one output because none may write it. The search asks for id 77, the fill
  // value, so it would find a match if it ignored the count.
  const std::function<void()> calls[] = {
      [&] { lrcsspop1(&status, words.data(), &area, &out, &out, &out, &out, &out); },
      [&] { lrcsspollcid1(&status, words.data(), &area, &out); },
      [&] { lrcsspollcip1(&status, words.data(), &area, &out); },
      [&] { lrcsspollsqlsta1(&status, words.data(), &area, &out); },
      [&] { lrcsspollatomic1(&status, words.data(), &area, &out); },
      [&] { lrcsspokecip1_c(&status, words.data(), area, 5); },
      [&] { lrcsspokesqlsta1_c(&status, words.data(), area, 5); },
      [&] { lrcsspollsqlcid1_c(&status, words.data(), area, 77, &out, &out); },
  };
  for (const auto& call : calls) {
    // Reset each time, so that the -1 must come from this call and not the one before.
    status = 99;
    call();
    EXPECT_EQ(status, -1);
  }
  EXPECT_EQ(out, -99);
  EXPECT_EQ(words, before);
}

}  // namespace
