// Tests of the password transform and the connection check value. The expected values
// were computed independently of this code; they pin the stored format.
#include "runtime/text/password.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <string>

namespace {

using Block = std::array<std::uint8_t, 8>;

Block block_of(const std::string& hex) {
  Block b{};
  for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return b;
}

TEST(PasswordTransform, KnownBlocks) {
  struct Case {
    Block in;
    const char* out;
  } cases[] = {
      {Block{}, "93fd5966b8fee8d6"},
      {Block{'S', 'E', 'C', 'R', 'E', 'T', ' ', ' '}, "4001643aacc80a05"},
      {block_of("ffffffffffffffff"), "7d4b79de653f0087"},  // above the prime: reduced first
      {block_of("0100000000000000"), "e04e27652bfe8eee"},
  };
  for (Case& c : cases) {
    Block b = c.in;
    mdrepw(b.data());
    EXPECT_EQ(b, block_of(c.out)) << c.out;
  }
}

TEST(ConnectionCheck, KnownValuesAndCurrentTime) {
  const std::int32_t key = 12345, time_word = 5000000, all_ones = -1, zero = 0;
  std::int32_t check = 0;
  lrvac0(&key, &time_word, &check);
  EXPECT_EQ(check, -1884008094);
  lrvac0(&all_ones, &zero, &check);
  EXPECT_EQ(check, -1165950569);

  // The time word counts periods since 1970; a reading lies between two clock readings.
  const std::int64_t before = std::time(nullptr) / tavik::kTimeWordPeriodSeconds;
  std::int32_t now = 0;
  lrtime(&now);
  std::int32_t current = 0;
  tavvar(&key, &current);
  std::int32_t after = 0;
  lrtime(&after);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  if (now == after) {  // tavvar ran within the same period
    std::int32_t expected = 0;
    lrvac0(&key, &now, &expected);
    EXPECT_EQ(current, expected);
  }
}

}  // namespace
