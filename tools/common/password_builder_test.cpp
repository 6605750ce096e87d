// The dictionary ident's run-time password: the value every tool must agree on.
#include "tools/common/password_builder.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace tavik::tools {
namespace {

std::string Built(std::int32_t start) {
  std::array<char, kPasswordLength> password{};
  BuildPassword(start, password);
  return {password.begin(), password.end()};
}

// The password of databases already made: a change here locks the tools out of them.
TEST(PasswordBuilder, DictionaryPasswordIsPinned) {
  EXPECT_EQ(Built(kDictionaryPasswordStart), "L6SIY9WGR2J_ZXD5HE");
}

TEST(PasswordBuilder, StepGrowsByTheStartIndex) {
  // Start 1 visits positions 1, 3, 6, 10, ...: each step one longer than the last.
  EXPECT_EQ(Built(1), "7KBPTNFIXHS3YE9DMJ");
  // Positions wrap around the table, so start indexes one table apart agree.
  EXPECT_EQ(Built(kDictionaryPasswordStart + 37), Built(kDictionaryPasswordStart));
  EXPECT_EQ(Built(-26), Built(kDictionaryPasswordStart));
}

}  // namespace
}  // namespace tavik::tools
