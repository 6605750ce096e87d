// Date-time digits against the C library's own local time, and the elapsed-time count.
#include "runtime/platform/clock.h"

#include <time.h>

#include <array>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/processes.h"

namespace {

// CCYYMMDDHHMMSS of the local time now.
std::string local_seconds() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::array<char, 16> text{};
  strftime(text.data(), text.size(), "%Y%m%d%H%M%S", &local);
  return text.data();
}

TEST(DateTimeDigits, AreTheLocalTimeWithHundredthsLast) {
  // The 17th character is a sentinel: it stays '#' only if exactly 16 digits are written, with no
  // terminator.
  std::array<char, 17> digits;
  digits.fill('#');
  // The second may turn over during the call, so readings on both sides bracket the stamp.
  // Fixed-width digits, largest unit first, sort as text in time order.
  std::string before = local_seconds();
  pdtmd0(digits.data());
  std::string after = local_seconds();
  EXPECT_EQ(digits[16], '#');
  std::string stamp(digits.data(), 16);
  for (char c : stamp) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << stamp;
  EXPECT_LE(before, stamp.substr(0, 14));
  EXPECT_GE(after, stamp.substr(0, 14));
}

TEST(ElapsedTime, StartsAtZeroAndCountsHundredths) {
  std::int32_t first = -1, later = -1;
  // The count starts at the process's first call, so an earlier call in the same process would
  // break the check for 0.
  mdrrts(&first);
  EXPECT_EQ(first, 0);
  mdrslt_c(50);
  mdrrts(&later);
  EXPECT_GE(later, 5);
}

}  // namespace
