// Tests of dates shown through edit masks and of day numbers made from dates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "types/editmask/edit_mask_format.h"
#include "types/editmask/edit_mask_test_support.h"

namespace {

using tavik::testing::compile_mask;
using tavik::testing::format_into;
using tavik::testing::Shown;
using tavik::testing::valid_mask;

constexpr double kFirstJanuary2000 = 730486;

Shown show(const std::uint8_t* mask, std::int32_t width, double day, std::int32_t room = 40) {
  return format_into(room, [&](std::uint8_t* field, std::int32_t off, std::int32_t r, std::int32_t* result) {
    datms1_c(field, off, r, mask, 0, width, day, result);
  });
}

Shown show(std::string_view mask_text, std::int32_t width, double day, std::int32_t room = 40) {
  return show(valid_mask(mask_text).bytes.data(), width, day, room);
}

double day_of(std::int32_t y, std::int32_t m, std::int32_t d) {
  double day = -1;
  std::int32_t status = 9;
  jdtms1_c(&day, y, m, d, &status);
  EXPECT_EQ(status, 0) << y << "-" << m << "-" << d;
  return day;
}

TEST(EditMaskDate, Pictures) {
  struct Case {
    const char* mask;
    std::int32_t width;
    double day;
    Shown shown;
  } cases[] = {
      {"YY-MM-DD", 0, kFirstJanuary2000, {8, "00-01-01"}},
      {"DD.MM.YYYY", 0, kFirstJanuary2000 + 59, {10, "29.02.2000"}},
      {"YYYYMMDD", 0, kFirstJanuary2000 + 0.75, {8, "20000101"}},  // the fraction of a day is dropped
      {"MM/DD/YY", 10, kFirstJanuary2000 - 1, {10, "12/31/99  "}},  // left by default
      {"/>/F0/YYYY", 6, kFirstJanuary2000, {6, "002000"}},
      {"YYYY", 0, 1, {4, "0000"}},                                  // day 1: 1 January of year 0
      {"DD", 0, 1, {2, "01"}},
      {"*", 0, kFirstJanuary2000, {8, "20000101"}},
      {"*", 0, kFirstJanuary2000 - 365, {6, "990101"}},             // 1900 to 1999 as yymmdd
      {"*", 0, kFirstJanuary2000 - 1, {6, "991231"}},
      {"YYYY-MM-DD", 8, kFirstJanuary2000, {8, "********"}},        // longer than the width
      {"YYMMDD", 0, 0, {1, "*"}},                                   // no date below day 1
      {"YYMMDD", 0, -5, {1, "*"}},
      {"/E?/YYMMDD", 2, 1e12, {2, "??"}},
      {"YYMMDD", 0, std::nan(""), {1, "*"}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.mask, c.width, c.day), c.shown) << c.mask << " " << c.day;

  EXPECT_EQ(show("*", 0, day_of(1999, 1, 1)), (Shown{6, "990101"}));
  EXPECT_EQ(show("*", 0, day_of(1899, 12, 31)), (Shown{8, "18991231"}));
  EXPECT_EQ(show("*", 0, day_of(9999, 12, 31)), (Shown{8, "99991231"}));
  EXPECT_EQ(show("*", 0, day_of(9999, 12, 31) + 1), (Shown{1, "*"}));  // a five-digit year
}

TEST(EditMaskDate, BadMasks) {
  EXPECT_EQ(show("ZZ9", 0, kFirstJanuary2000).result, -1);
  EXPECT_EQ(show("XX", 0, kFirstJanuary2000).result, -1);
  // More than two month positions (the compiler refuses them; a patched mask has them).
  auto m = compile_mask("YYMMDD");
  ASSERT_EQ(m.status, 4);
  std::uint8_t* codes = m.bytes.data() + m.bytes[4];
  codes[4] = codes[5] = 'O';  // the day positions become month positions
  EXPECT_EQ(show(m.bytes.data(), 0, kFirstJanuary2000).result, -1);
}

TEST(EditMaskDate, DayNumbersOfDates) {
  struct Case {
    std::int32_t y, m, d;
    double day;
  } valid[] = {
      {2000, 1, 1, kFirstJanuary2000}, {0, 1, 1, 1},           {0, 2, 29, 60},
      {1, 1, 1, 367},                  {2000, 2, 29, 730545},  {1999, 12, 31, 730485},
  };
  for (const Case& c : valid) EXPECT_EQ(day_of(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;

  struct Bad {
    std::int32_t y, m, d;
  } invalid[] = {{1900, 2, 29}, {2000, 13, 1}, {2000, 0, 1}, {2000, 4, 31}, {2000, 1, 0}, {2001, 2, 29}};
  for (const Bad& c : invalid) {
    double day = 5;
    std::int32_t status = 0;
    jdtms1(&day, &c.y, &c.m, &c.d, &status);
    EXPECT_EQ(status, -1) << c.y << "-" << c.m << "-" << c.d;
  }

  // Every day of a leap year and the next converts back to its own date.
  for (double day = day_of(2024, 1, 1); day < day_of(2026, 1, 1); ++day) {
    const std::string text = show("YYYYMMDD", 0, day).text;
    const std::int32_t y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)),
                       d = std::stoi(text.substr(6, 2));
    ASSERT_EQ(day_of(y, m, d), day) << text;
  }
}

}  // namespace
