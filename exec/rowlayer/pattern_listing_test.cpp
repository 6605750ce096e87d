/*
 * Runs single pattern operations through dtptr2_c and compares the captured log line with the full
 * expected text. One test walks a table of kinds, operations and operand words, including codes
 * without a text of their own; the other overfills the 80-character line.
 */
#include "exec/rowlayer/pattern_listing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "runtime/text/event_log_test_support.h"

namespace {

using PatternListing = tavik::testing::LogCapture;

struct Case {
  std::int32_t operation;
  std::int32_t kind;
  std::array<std::int32_t, 3> operands;
  std::int32_t end;
  std::string line;
};

TEST_F(PatternListing, LinesByKindAndOperation) {
  const std::string pattern = "abc%def_gh";
  const auto* text = reinterpret_cast<const std::uint8_t*>(pattern.data());
  const Case cases[] = {
      {11, 1, {0, 0, 0}, 0, "LIKE     E_H"},
      {1, 2, {0, 5, 0}, 5, "NOT LIKE R_H"},
      {1, 1, {0, 2, 0}, 4, "LIKE     R_H at '%de'"},  // from 0 + 2 + 1 for 4 - 2 + 1
      {4, 3, {0, 0, 0}, 0, "*** Unknown MOP 4"},
      {6, 1, {1, 0, 4}, 0, "LIKE     V_L 'b' to 'd'"},
      {6, 2, {0, 2, 7}, 0, "NOT LIKE V_L 'abc' to '_gh'"},
      {-7, 1, {0, 0, 0}, 0, "LIKE     -7"},
  };
  for (const Case& c : cases) {
    // The capture is shared by all cases of the loop, so the previous line has to go before the
    // count of one means anything.
    lines().clear();
    EXPECT_EQ(dtptr2_c(c.operation, text, c.kind, c.operands.data(), c.end), 0);
    ASSERT_EQ(lines().size(), 1U) << c.line;
    EXPECT_EQ(lines()[0], c.line);
  }
}

TEST_F(PatternListing, LongTextIsCutAtEightyAndLosesItsClosingQuote) {
  const std::string pattern(200, 'x');
  // Operand 99 asks for 100 characters; \"LIKE     V_L '\" already fills 14, so 66 remain.
  const std::array<std::int32_t, 3> operands{0, 99, 100};
  dtptr2_c(6, reinterpret_cast<const std::uint8_t*>(pattern.data()), 1, operands.data(), 0);
  ASSERT_EQ(lines().size(), 1U);
  EXPECT_EQ(lines()[0], "LIKE     V_L '" + std::string(80 - 14, 'x'));
}

}  // namespace
