// Reserved ranges: the default reservation works (also under the sanitizers, which
// reserve much address space themselves), areas follow each other, freed areas are
// reused and merged, and a used-up range refuses cleanly.
#include "runtime/platform/word_reservation.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

using namespace tavik;

std::int64_t words_between(const std::int32_t* base, const std::int32_t* area) {
  return (reinterpret_cast<std::intptr_t>(area) - reinterpret_cast<std::intptr_t>(base)) / 4;
}

TEST(WordReservation, LargeAreasStayWithinReachOfTheBase) {
  ReservedWordArray array(reserve_word_array(1000));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array.get()[999], 0);
  // Two areas of 400 MB each, committed but never touched.
  const std::int64_t words = 100'000'000;
  std::int32_t* a = take_area(array.get(), words);
  std::int32_t* b = take_area(array.get(), words);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(words_between(array.get(), a), 1000);
  EXPECT_EQ(words_between(a, b), words);
  b[words - 1] = 1;
  give_area(array.get(), a, words);
  give_area(array.get(), b, words);
}

TEST(WordReservation, FreedAreasAreReusedAndMerged) {
  ReservedWordArray array(reserve_word_array(16, 1 << 20));
  std::int32_t* const base = array.get();
  std::int32_t* a = take_area(base, 100);
  std::int32_t* b = take_area(base, 200);
  std::int32_t* c = take_area(base, 300);
  EXPECT_EQ(words_between(base, a), 16);
  EXPECT_EQ(b, a + 100);
  EXPECT_EQ(c, b + 200);
  give_area(base, b, 200);
  EXPECT_EQ(take_area(base, 150), b);  // first fit
  give_area(base, b, 150);
  give_area(base, a, 100);
  EXPECT_EQ(take_area(base, 300), a);  // the two holes merged
  c[299] = 1;
}

TEST(WordReservation, UsedUpRangeRefuses) {
  ReservedWordArray array(reserve_word_array(16, 64 << 10, 4096));
  std::int32_t* const base = array.get();
  const std::int64_t below = 1024;
  const std::int64_t above = (64 << 10) / 4 - below - 16;
  std::int32_t* low = take_area(base, below);
  EXPECT_EQ(words_between(base, low), -below);
  errno = 0;
  EXPECT_EQ(take_area(base, above + 1), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  std::int32_t* high = take_area(base, above);
  ASSERT_NE(high, nullptr);
  high[above - 1] = 1;
  EXPECT_EQ(take_area(base, 1), nullptr);
}

TEST(WordReservation, RefusesWhatCannotBeReached) {
  EXPECT_EQ(reserve_word_array(0), nullptr);
  EXPECT_EQ(reserve_word_array(1000, 1 << 20, std::size_t{8} << 30), nullptr);
  ReservedWordArray array(reserve_word_array(16));
  EXPECT_EQ(take_area(array.get(), std::int64_t{1} << 31), nullptr);
}

}  // namespace
