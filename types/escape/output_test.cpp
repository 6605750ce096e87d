// Tests of the output side's exported routines: the spacing table, the scan-mode token
// copy and the narrowing move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "types/escape/translation_context.h"
#include "types/escape/translator.h"

namespace {

using namespace tavik;

// Token codes of the spacing classes (fixed codes of the rewriter's scanner).
constexpr std::int32_t lparen = 2;
constexpr std::int32_t rparen = 3;
constexpr std::int32_t minus = 8;
constexpr std::int32_t identifier = 27;
constexpr std::int32_t othertoken = 29;
constexpr std::int32_t q_identifier = 30;

// Each row holds a token code and the expected answers after spacing states 1 and 2. The answers
// differ for the opening parenthesis and the identifier alone, and then only in sign: 1 and -1, 2
// and -2.
TEST(EscapeOutput, SpacingTable) {
  struct Row {
    std::int32_t code;
    std::int32_t after_state1;
    std::int32_t after_state2;
  };
  const Row rows[] = {{minus, 1, 1}, {othertoken, 1, 1}, {lparen, 1, -1}, {rparen, 2, 2}, {identifier, 2, -2}};
  for (const Row& r : rows) {
    EXPECT_EQ(lrnasspctab2_c(1, r.code), r.after_state1) << r.code;
    EXPECT_EQ(lrnasspctab2_c(2, r.code), r.after_state2) << r.code;
  }
}

// State 2 makes the copy start with a blank. The six input characters lose the two blanks before
// the closing quote, so 1 + 4 characters are counted although the area takes only 4.
TEST(EscapeOutput, ScanModeCopyAppliesSpacingAndTheDelimitedIdentifierRule) {
  NasContext ctx{};
  ctx.spacing = 2;
  const std::string input = "\"ab  \"";
  std::uint8_t area[4];
  std::int32_t position = 0;
  std::int32_t count = 0;
  lrnasputt3_c(&ctx, q_identifier, area, &position, 4, &count,
               reinterpret_cast<const std::uint8_t*>(input.data()), 0, 6, 0);
  EXPECT_EQ(count, 5);     // a blank, then "ab"
  EXPECT_EQ(position, 4);  // cut at the capacity
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area), 4), " \"ab");
  EXPECT_EQ(ctx.spacing, 2);
}

TEST(EscapeOutput, NarrowingMove) {
  std::uint8_t buffer[8] = {};
  std::int32_t length = 0;
  // Three bytes per character, high byte first: 9 bytes narrow to 3 characters.
  const std::uint8_t wide[] = {0, 0, 'a', 0, 0, 0xE9, 0, 0, 'b'};
  EXPECT_EQ(lrnasmtt_c(&length, buffer, 1, 7, wide, 0, 9, 3), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(buffer + 1, "a\xE9" "b", 3), 0);
  // 0x4E2D does not fit in one byte, so the move must report a nonzero status.
  const std::uint8_t chinese[] = {0, 0x4E, 0x2D};
  EXPECT_NE(lrnasmtt_c(&length, buffer, 0, 8, chinese, 0, 3, 3), 0);
  const std::uint8_t text[] = "abcdef";
  // Five characters meet room for four: the text is cut and the status stays 0.
  EXPECT_EQ(lrnasmtt_c(&length, buffer, 0, 4, text, 1, 5, 1), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::memcmp(buffer, "bcde", 4), 0);
}

}  // namespace
