// Reserved ranges: the default reservation works (also under the sanitizers, which
// reserve much address space themselves), areas follow each other, freed areas are
// reused and merged, large freed areas go back to the system in bounded sweeps, and a
// used-up range refuses cleanly.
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

// A large area returned and taken again keeps its pages, however often; once the large
// areas still free pass the bound, their pages go back to the system and read as
// zeros, while an area in use in between keeps its contents.
TEST(WordReservation, LargeFreedAreasGoBackInBoundedSweeps) {
  ReservedWordArray array(reserve_word_array(16, std::size_t{256} << 20));
  std::int32_t* const base = array.get();
  const std::int64_t large_words = (std::int64_t{256} << 10) / 4;
  const std::int64_t half = large_words / 2;
  std::int32_t* a = take_area(base, large_words);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(take_area(base, 1), a + large_words);  // keeps a's hole apart from the rest
  a[half + half / 2] = 7;
  // Returned and taken again many times over (far more than the bound in all): still
  // the same pages, as the memory kept in hand is one area.
  for (int round = 0; round < 200; ++round) {
    give_area(base, a, large_words);
    ASSERT_EQ(take_area(base, large_words), a);
  }
  EXPECT_EQ(a[half + half / 2], 7);

  give_area(base, a, large_words);
  std::int32_t* kept = take_area(base, half);  // the front half, in use during the sweep
  ASSERT_EQ(kept, a);
  kept[half / 2] = 9;
  const std::int64_t over_bound_words = (std::int64_t{32} << 20) / 4;
  std::int32_t* big = take_area(base, over_bound_words);
  ASSERT_NE(big, nullptr);
  big[over_bound_words / 2] = 1;
  give_area(base, big, over_bound_words);

  EXPECT_EQ(kept[half / 2], 9);
  ASSERT_EQ(take_area(base, half), a + half);
  EXPECT_EQ(a[half + half / 2], 0);
  ASSERT_EQ(take_area(base, over_bound_words), big);
  EXPECT_EQ(big[over_bound_words / 2], 0);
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
