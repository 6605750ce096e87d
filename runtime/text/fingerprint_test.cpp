// The fingerprint of byte strings: a function of a string's bytes and length alone, to which
// every byte counts, whatever the length (the last bytes are read in a different way from the
// whole words before them).
#include "runtime/text/fingerprint.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::uint64_t fingerprint_of(std::span<const std::uint8_t> bytes) {
  tavik::Fingerprint f;
  f.absorb(bytes);
  return f.finish();
}

// The same bytes at two places, with other bytes around them each time, give one fingerprint;
// changing any one of them, or taking one byte more or less, gives another.
TEST(Fingerprint, EveryByteOfAStringAndNothingAroundItCounts) {
  std::mt19937_64 rng(7);
  constexpr std::size_t guard = 8;
  for (std::size_t n = 0; n <= 40; ++n) {
    std::vector<std::uint8_t> first(n + 2 * guard);
    std::vector<std::uint8_t> second(n + 2 * guard);
    for (std::uint8_t& b : first) b = static_cast<std::uint8_t>(rng());
    for (std::uint8_t& b : second) b = static_cast<std::uint8_t>(~rng());
    std::copy_n(first.begin() + guard, n, second.begin() + guard);
    const std::span<const std::uint8_t> a(first.data() + guard, n);
    const std::span<const std::uint8_t> b(second.data() + guard, n);
    const std::uint64_t print = fingerprint_of(a);
    ASSERT_EQ(fingerprint_of(b), print) << "length " << n;
    ASSERT_NE(fingerprint_of(std::span<const std::uint8_t>(first.data() + guard, n + 1)), print) << n;
    if (n > 0) {
      ASSERT_NE(fingerprint_of(a.first(n - 1)), print) << "length " << n;
    }
    for (std::size_t i = 0; i < n; ++i) {
      second[guard + i] ^= 0x01;
      ASSERT_NE(fingerprint_of(b), print) << "length " << n << ", byte " << i;
      second[guard + i] ^= 0x81;
      ASSERT_NE(fingerprint_of(b), print) << "length " << n << ", byte " << i;
      second[guard + i] ^= 0x80;
    }
  }
}

}  // namespace
