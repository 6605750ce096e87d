// Control hash areas: free list, buckets, equal-key chains and the scan.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::kernel {
namespace {

// An area at word 10 with 5 buckets and six 4-word entries from word 20, all free.
class ControlHashTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t h = 10;
  static constexpr std::int32_t first = 20;
  static constexpr std::int32_t entry_words = 4;
  static constexpr std::int32_t count = 6;

  void SetUp() override {
    words_.assign(100, -7);  // garbage the formatting must clear
    dkshr1 = words_.data();
    dkhmi0_c(h, 8);
    for (std::int32_t i = count - 1; i >= 0; --i) {
      kw(at(i) + entry::key) = 0;
      dkhmp0_c(h, at(i));
    }
  }
  void TearDown() override { dkshr1 = nullptr; }
  static std::int32_t at(std::int32_t i) { return first + i * entry_words; }
  // Takes a free entry and hangs it under the key.
  static std::int32_t add(std::int32_t key) {
    const std::int32_t e = dkhma0_c(h);
    kw(e + entry::key) = key;
    kw(e + entry::same_key) = 0;
    dkhmp0_c(h, e);
    return e;
  }
  static std::set<std::int32_t> scanned() {
    std::set<std::int32_t> seen;
    std::array<std::int32_t, scan::words> s{};
    s[scan::area_start] = h;
    for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) seen.insert(s[scan::current]);
    return seen;
  }

  std::vector<std::int32_t> words_;
};

TEST_F(ControlHashTest, EntriesComeFromTheFreeListAndGoBack) {
  EXPECT_EQ(kw(h + hash::bucket_count), 5);
  EXPECT_EQ(dkhmu0_c(h), 0);
  const std::int32_t a = add(7);
  const std::int32_t b = add(12);  // same bucket as 7
  const std::int32_t c = add(-3);  // bucket |-3 mod 5| = 3
  EXPECT_EQ(a, at(0));
  EXPECT_EQ(dkhmu0_c(h), 3);
  EXPECT_EQ(dkhml0_c(h, 7), a);
  EXPECT_EQ(dkhml0_c(h, 12), b);
  EXPECT_EQ(dkhml0_c(h, -3), c);
  EXPECT_LT(dkhml0_c(h, 17), 1);

  dkhmr0_c(h, b);
  EXPECT_LT(dkhml0_c(h, 12), 1);
  EXPECT_EQ(dkhml0_c(h, 7), a);
  kw(b + entry::key) = 0;
  dkhmp0_c(h, b);
  EXPECT_EQ(dkhmu0_c(h), 2);
  EXPECT_EQ(dkhma0_c(h), b);
}

TEST_F(ControlHashTest, AnEmptyFreeListGivesNoEntry) {
  for (std::int32_t i = 0; i < count; ++i) EXPECT_GT(add(i + 1), 0);
  EXPECT_EQ(dkhma0_c(h), 0);
  EXPECT_EQ(dkhmu0_c(h), count);
  // Putting a free entry never counts below zero.
  dkhmi0_c(h, 8);
  kw(at(0) + entry::key) = 0;
  dkhmp0_c(h, at(0));
  EXPECT_EQ(dkhmu0_c(h), 0);
}

TEST_F(ControlHashTest, EqualKeysLeaveTheirSecondaryChainInOrder) {
  // head -> s1 -> s2 through word 2 (negated links, -1 ends); other is in the same bucket.
  const std::int32_t other = add(9);
  const std::int32_t head = add(4);
  const std::int32_t s1 = dkhma0_c(h);
  const std::int32_t s2 = dkhma0_c(h);
  for (std::int32_t e : {s1, s2}) kw(e + entry::key) = 4;
  kw(head + entry::same_key) = -s1;
  kw(s1 + entry::same_key) = -s2;
  kw(s2 + entry::same_key) = -1;

  dkhmc0_c(h, s1);  // inside the chain: head links to s2
  EXPECT_EQ(kw(head + entry::same_key), -s2);
  EXPECT_EQ(kw(s1 + entry::same_key), 0);

  dkhmc0_c(h, head);  // heads the bucket position: s2 takes it
  EXPECT_EQ(dkhml0_c(h, 4), s2);
  EXPECT_EQ(dkhml0_c(h, 9), other);
  EXPECT_EQ(kw(head + entry::same_key), 0);

  dkhmc0_c(h, s2);  // alone: plain unlink
  EXPECT_LT(dkhml0_c(h, 4), 1);
  EXPECT_EQ(dkhml0_c(h, 9), other);
}

TEST_F(ControlHashTest, ScanVisitsEveryKeyedEntryOnce) {
  EXPECT_TRUE(scanned().empty());
  std::set<std::int32_t> added;
  for (std::int32_t key : {1, 6, 11, 4, -2}) added.insert(add(key));
  EXPECT_EQ(scanned(), added);

  // After removing the current entry, a scan goes on from the same bucket.
  std::array<std::int32_t, scan::words> s{};
  s[scan::area_start] = h;
  std::set<std::int32_t> seen;
  for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) {
    seen.insert(s[scan::current]);
    dkhmr0_c(h, s[scan::current]);
    s[scan::current] = 0;
  }
  EXPECT_EQ(seen, added);
  EXPECT_TRUE(scanned().empty());
}

}  // namespace
}  // namespace tavik::kernel
