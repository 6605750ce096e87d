// The calendar: leap years under both rules, month lengths, and day numbers against a
// day-by-day count and back, under both epochs.
#include "runtime/term/calendar.h"

#include <gtest/gtest.h>

namespace {

using namespace tavik::calendar;

TEST(Calendar, LeapYearsAndMonthLengths) {
  const struct {
    std::int64_t year;
    bool gregorian, every_fourth;
  } cases[] = {
      {2000, true, true}, {2004, true, true}, {1900, false, true}, {2003, false, false}, {0, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(leap_year(c.year), c.gregorian) << c.year;
    EXPECT_EQ(leap_year(c.year, LeapRule::every_fourth_year), c.every_fourth) << c.year;
    EXPECT_EQ(days_in_month(c.year, 2), c.gregorian ? 29 : 28) << c.year;
    EXPECT_EQ(days_in_month(c.year, 2, LeapRule::every_fourth_year), c.every_fourth ? 29 : 28) << c.year;
  }
  EXPECT_EQ(days_in_month(2003, 4), 30);
  EXPECT_EQ(days_in_month(2003, 12), 31);
  EXPECT_TRUE(valid_month_day(2004, 2, 29));
  EXPECT_FALSE(valid_month_day(1900, 2, 29));
  EXPECT_FALSE(valid_month_day(2003, 13, 1));
  EXPECT_FALSE(valid_month_day(2003, 4, 31));
  EXPECT_FALSE(valid_month_day(2003, 4, 0));
}

// Every day from 0000-01-01 to 9999-12-31, counted day by day with the month lengths,
// has the next day number and converts back to itself.
TEST(Calendar, DayNumbersCountEveryDay) {
  std::int64_t n = day_number(0, 1, 1, epoch_year_zero);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(day_number(1, 1, 1, epoch_year_one), 0);
  for (std::int64_t y = 0; y <= 9999; ++y) {
    for (std::int64_t m = 1; m <= 12; ++m) {
      for (std::int64_t d = 1; d <= days_in_month(y, m); ++d, ++n) {
        ASSERT_EQ(day_number(y, m, d, epoch_year_zero), n) << y << '-' << m << '-' << d;
        ASSERT_EQ(day_number(y, m, d, epoch_year_one), n - 367) << y << '-' << m << '-' << d;
        const Date back = date_of(n, epoch_year_zero);
        ASSERT_TRUE(back.year == y && back.month == m && back.day == d) << n;
        const Date back_one = date_of(n - 367, epoch_year_one);
        ASSERT_TRUE(back_one.year == y && back_one.month == m && back_one.day == d) << n;
      }
    }
  }
}

}  // namespace
