// Tests of doubles written right-aligned in free form.
#include <gtest/gtest.h>

#include <string>

#include "types/editmask/edit_mask_format.h"

namespace {

struct Written {
  std::int32_t status;
  std::string text;
  bool operator==(const Written&) const = default;
};
// Lets a failed comparison print the status and the quoted text, so that leading blanks can be
// seen.
std::ostream& operator<<(std::ostream& os, const Written& w) { return os << w.status << " \"" << w.text << '"'; }

// The field starts at offset 1, leaving a '~' on each side to reveal writes outside it. The
// 40-byte buffer therefore limits width to 38.
Written write(std::int32_t width, double value) {
  std::string buffer(40, '~');
  // mirccf_c sets only -2, 0 or 1, so a remaining 9 would show that it never stored a status.
  std::int32_t status = 9;
  mirccf_c(reinterpret_cast<std::uint8_t*>(buffer.data()), 1, width, value, &status);
  EXPECT_EQ(buffer[0], '~');
  EXPECT_EQ(buffer[static_cast<std::size_t>(1 + std::max(width, 0))], '~');
  return {status, buffer.substr(1, static_cast<std::size_t>(std::max(width, 0)))};
}

// Digits are dropped, not rounded. One third needs 17 characters in fixed notation, so width 20
// shows it that way; at width 10, "E-1" takes 3 and leaves 7 for "3.33333". For 12345 at width 4
// only 2 characters remain for the mantissa, too few for a point and a digit, hence "1E4".
TEST(FreeFormDouble, FixedAndExponentNotation) {
  struct Case {
    std::int32_t width;
    double value;
    Written written;
  } cases[] = {
      {10, 1.5, {0, "       1.5"}},
      {10, 0.0, {0, "       0.0"}},
      {10, 1.0, {0, "       1.0"}},
      {10, -2.25, {0, "     -2.25"}},
      {10, 100.0, {0, "     100.0"}},
      {10, -0.5, {0, "      -0.5"}},
      {12, 0.000123, {0, "    0.000123"}},
      {5, 123.456, {0, "123.4"}},                // fraction digits as room allows
      {20, 1.0 / 3, {0, "   0.333333333333333"}},
      {10, 1.0 / 3, {0, "3.33333E-1"}},          // below 1: fixed only when all digits fit
      {4, 12345.0, {0, " 1E4"}},
      {6, 12345.0, {0, "1.23E4"}},
      {10, 1e-20, {0, "     1E-20"}},
      {8, -1.5e-20, {0, "-1.5E-20"}},
      {12, 1e25, {0, "        1E25"}},
      {2, 12345.0, {1, "**"}},                   // not even exponent notation fits
      {0, 1.0, {1, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(write(c.width, c.value), c.written) << c.width << " " << c.value;
}

// Goes through the by-reference mirccf, which forwards to mirccf_c. The width is checked before
// anything is written, so the field keeps its '~'.
TEST(FreeFormDouble, NegativeWidth) {
  std::uint8_t field[4] = {'~', '~', '~', '~'};
  std::int32_t status = 0, off = 0, width = -1;
  double value = 1;
  mirccf(field, &off, &width, &value, &status);
  EXPECT_EQ(status, -2);
  EXPECT_EQ(field[0], '~');
}

}  // namespace
