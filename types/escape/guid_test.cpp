// Tests of GUID literal cleaning.
#include <gtest/gtest.h>

#include <string>

#include "types/escape/translation_context.h"

namespace {

// Checks the cleaned text and the count that lrnascleanguid1_c returns. clean() lets it write from
// offset 1 into a string of '#' two characters longer than the capacity, so a write just before or
// past the area would change a '#'.
std::string clean(const std::string& input, std::int32_t capacity, std::int32_t* count) {
  std::string out(static_cast<std::size_t>(capacity) + 2, '#');
  lrnascleanguid1_c(reinterpret_cast<std::uint8_t*>(out.data()), 1, capacity, count,
                    reinterpret_cast<const std::uint8_t*>(input.data()), 0, static_cast<std::int32_t>(input.size()));
  return out;
}

TEST(GuidCleaning, FirstThreeFieldsBecomeLittleEndian) {
  std::int32_t count = 0;
  const std::string out = clean("'12345678-9ABC-DEF0-1234-56789ABCDEF0'", 40, &count);
  EXPECT_EQ(count, 34);
  EXPECT_EQ(out.substr(0, 35), "#'78563412BC9AF0DE123456789ABCDEF0'");
}

TEST(GuidCleaning, AShortTextIsReorderedWhereItHasThePositions) {
  std::int32_t count = 0;
  // Positions 0..10: the pairs 1-8 are reversed, 9-10 has no partner.
  EXPECT_EQ(clean("'1234-5678-9A", 20, &count).substr(1, 11), "'785634129A");
  EXPECT_EQ(count, 11);
  // With 7 characters the exchanges 1-7 and 2-8 are skipped, while 3-5 and 4-6 still turn 3456
  // into 5634.
  EXPECT_EQ(clean("'123456", 20, &count).substr(1, 7), "'125634");
}

TEST(GuidCleaning, TooLongForTheCapacityIsCountedAndNotReordered) {
  std::int32_t count = 0;
  const std::string out = clean("'1234-5678-9ABC'", 6, &count);
  // The count is the full need, 16 characters less 2 hyphens, though only 6 are stored.
  EXPECT_EQ(count, 14);
  EXPECT_EQ(out, "#'12345#");
}

}  // namespace
