// Latin-1 character classes and case pairs.
#include "runtime/term/char_class.h"

#include <gtest/gtest.h>

namespace {

TEST(CharClass, ClassesAndCase) {
  // The rows sit on the edges of the ranges: 0xD7 and 0xF7 are signs between letters, 0xDF and
  // 0xFF are lower case yet map to themselves, and -1 and 256 lie just outside the table.
  const struct {
    std::int32_t c;
    int digit, alpha, print;
    std::int32_t upper, lower;
  } cases[] = {
      {'7', 1, 0, 1, '7', '7'},    {'a', 0, 1, 1, 'A', 'a'},    {'Z', 0, 1, 1, 'Z', 'z'},
      {' ', 0, 0, 1, ' ', ' '},    {0xA0, 0, 0, 1, 0xA0, 0xA0}, {'\t', 0, 0, 0, '\t', '\t'},
      {0x7F, 0, 0, 0, 0x7F, 0x7F}, {0x9F, 0, 0, 0, 0x9F, 0x9F}, {0xC0, 0, 1, 1, 0xC0, 0xE0},
      {0xE9, 0, 1, 1, 0xC9, 0xE9}, {0xD7, 0, 0, 1, 0xD7, 0xD7}, {0xF7, 0, 0, 1, 0xF7, 0xF7},
      {0xDF, 0, 1, 1, 0xDF, 0xDF}, {0xFF, 0, 1, 1, 0xFF, 0xFF}, {0xDE, 0, 1, 1, 0xDE, 0xFE},
      {-1, 0, 0, 0, -1, -1},       {256, 0, 0, 0, 256, 256},
  };
  for (const auto& c : cases) {
    // The predicates are compared for equality, so they must return exactly 0 or 1.
    EXPECT_EQ(Isdigit(c.c), c.digit) << c.c;
    EXPECT_EQ(Isalpha(c.c), c.alpha) << c.c;
    // The expected value is derived from the other two columns.
    EXPECT_EQ(Isalnum(c.c), c.digit | c.alpha) << c.c;
    EXPECT_EQ(Isprint(c.c), c.print) << c.c;
    EXPECT_EQ(Toupper(c.c), c.upper) << c.c;
    EXPECT_EQ(Tolower(c.c), c.lower) << c.c;
  }
}

}  // namespace
