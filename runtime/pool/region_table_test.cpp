// Region tables: open intervals, newest entry first, exhaustion and destruction.
#include "runtime/pool/region_table.h"

#include <vector>

#include <gtest/gtest.h>

#include "runtime/pool/space_test_support.h"

namespace {

using tavik::testing::WordSpace;
using Entry = std::vector<std::int32_t>;

// Entries are three words: a tag that tells them apart, then the lower and the upper bound at
// positions 1 and 2.
struct Regions {
  explicit Regions(const WordSpace& s) : w(s.w()) { lrregioninit2_c(status, w, &header, 3, 1, 2); }
  std::int32_t add(Entry e) {
    lrregionadd2_c(status, w, &header, e.data(), 1);
    return status[0];
  }
  // The entry holding v, or {-2}.
  Entry fetch(std::int32_t v) {
    Entry e(3, 0);
    lrregionfetch2_c(status, w, header, e.data(), 1, v);
    // A miss gives a one-word vector, which cannot equal a three-word entry.
    return status[0] == 0 ? e : Entry{status[0]};
  }
  std::int32_t* w;
  std::int32_t header = -1;
  std::int32_t status[2] = {99, 99};
};

TEST(RegionTable, FindsTheNewestEntryWhoseOpenIntervalHoldsTheValue) {
  WordSpace s(4096);
  Regions r(s);
  ASSERT_EQ(r.status[0], 0);
  EXPECT_EQ(r.fetch(15), (Entry{-2})) << "empty";
  r.add({1, 10, 20});
  r.add({2, 12, 18});
  r.add({3, -20, -10});
  const struct {
    std::int32_t value;
    // 10 and 20 are bounds and so outside. 15 lies in the first two intervals and the newer wins;
    // 11 and 19 miss 12 to 18 and fall through to the older one. -15 needs a signed comparison.
    Entry expected;
  } cases[] = {{10, {-2}}, {20, {-2}}, {15, {2, 12, 18}}, {11, {1, 10, 20}}, {19, {1, 10, 20}}, {-15, {3, -20, -10}}};
  for (const auto& c : cases) EXPECT_EQ(r.fetch(c.value), c.expected) << c.value;
}

TEST(RegionTable, ExhaustionAndDestruction) {
  WordSpace s = WordSpace::without_growth(1024);
  std::int32_t status[2] = {0, 0};
  std::int32_t header = -1;
  // With three words the last position is 2, so an upper position of 3 is refused.
  lrregioninit2_c(status, s.w(), &header, 3, 0, 3);
  EXPECT_EQ(status[0], -1) << "a bound outside the entry";
  EXPECT_EQ(header, 0);

  Regions r(s);
  // Entry k covers 10k to 10k + 10, so the intervals only touch and no value lies in two of them.
  std::int32_t added = 0;
  while (r.add({added, 10 * added, 10 * added + 10}) == 0) ++added;
  ASSERT_GT(added, 2);
  // 5 lies only in entry 0, the oldest, so the search has to pass every later record; the failed
  // add has not broken the chain.
  EXPECT_EQ(r.fetch(5), (Entry{0, 0, 10}));
  lrregiondestr2(r.status, s.w(), &r.header);
  EXPECT_EQ(r.header, 0);
  EXPECT_TRUE(s.all_free());
}

}  // namespace
