// SmallBuffer: the elements inside the object up to its bound and on the heap beyond, and a
// move that keeps them wherever they are.
#include "runtime/pool/small_buffer.h"

#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Words = tavik::SmallBuffer<std::int32_t, 8>;

std::vector<std::int32_t> elements(const Words& b) { return {b.data(), b.data() + b.size()}; }

TEST(SmallBuffer, AssignZeroFillsAndCopyTakesTheElementsInsideAndOnTheHeap) {
  for (const std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{40}}) {
    Words b;
    std::vector<std::int32_t> from(n);
    std::iota(from.begin(), from.end(), 1);
    b.copy(from.data(), n);
    EXPECT_EQ(elements(b), from) << n;
    // Assigned again after the copy: every element is zero, also those the copy set.
    std::int32_t* at = b.assign(n);
    EXPECT_EQ(at, b.data());
    EXPECT_EQ(elements(b), std::vector<std::int32_t>(n, 0)) << n;
  }
}

TEST(SmallBuffer, AMoveKeepsTheElementsAndLeavesTheSourceEmpty) {
  for (const std::size_t n : {std::size_t{5}, std::size_t{8}, std::size_t{20}}) {
    Words source;
    std::int32_t* at = source.assign(n);
    std::iota(at, at + n, 100);
    const std::vector<std::int32_t> expected = elements(source);
    Words moved(std::move(source));
    EXPECT_EQ(elements(moved), expected) << n;
    EXPECT_EQ(source.size(), 0U);  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    // The moved buffer's elements are its own: a write to the source does not reach them.
    source.assign(n)[0] = -1;
    EXPECT_EQ(moved.data()[0], 100) << n;
    // Moved again by assignment, over elements of either kind.
    for (const std::size_t held : {std::size_t{3}, std::size_t{30}}) {
      Words target;
      target.assign(held);
      target = std::move(moved);
      EXPECT_EQ(elements(target), expected) << n << " over " << held;
      EXPECT_EQ(moved.size(), 0U);  // NOLINT(bugprone-use-after-move)
      moved = std::move(target);
    }
  }
}

}  // namespace
