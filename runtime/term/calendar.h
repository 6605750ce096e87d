// The calendar of every date in the system: the proleptic Gregorian calendar, with years
// counted astronomically (year 0 is 1 BC, a leap year), day numbers and month lengths.
//
// Day numbers count days from an epoch, given as the Julian day number of its day 0; the
// conversions go through the Julian day number in integer arithmetic, exact for every
// date from year 0 on.
// The simulated clock of the test monitor keeps its own leap-year rule, every fourth
// year, so that recorded runs keep showing the dates they always showed.
#pragma once

#include <array>
#include <cstdint>

namespace tavik::calendar {

struct Date {
  std::int64_t year, month, day;
};

// The epochs in use: 0001-01-01 is day 0 of the datetime arithmetic; 0000-01-01 is day 1
// of the character-position routines and the edit masks.
inline constexpr std::int64_t epoch_year_one = 1721426;
inline constexpr std::int64_t epoch_year_zero = 1721059;

enum class LeapRule { gregorian, every_fourth_year };

constexpr bool leap_year(std::int64_t year, LeapRule rule = LeapRule::gregorian) {
  if (rule == LeapRule::every_fourth_year) return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of a month 1..12.
constexpr std::int64_t days_in_month(std::int64_t year, std::int64_t month,
                                     LeapRule rule = LeapRule::gregorian) {
  constexpr std::array<std::int64_t, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year, rule) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// A month 1..12 and a day of that month (any year).
constexpr bool valid_month_day(std::int64_t year, std::int64_t month, std::int64_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// The day number of a date (fields are not checked: a day past the month's end counts on
// into the next month).
constexpr std::int64_t day_number(std::int64_t year, std::int64_t month, std::int64_t day,
                                  std::int64_t epoch) {
  const std::int64_t a = (month - 14) / 12;
  const std::int64_t julian = 1461 * (year + 4800 + a) / 4 + 367 * (month - 2 - 12 * a) / 12 -
                              3 * ((year + 4900 + a) / 100) / 4 + day - 32075;
  return julian - epoch;
}

constexpr Date date_of(std::int64_t day_number, std::int64_t epoch) {
  std::int64_t l = day_number + epoch + 68569;
  const std::int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const std::int64_t i = 4000 * (l + 1) / 1461001;
  l -= 1461 * i / 4 - 31;
  const std::int64_t j = 80 * l / 2447;
  const std::int64_t d = l - 2447 * j / 80;
  l = j / 11;
  return {100 * (n - 49) + i + l, j + 2 - 12 * l, d};
}

static_assert(day_number(1, 1, 1, epoch_year_one) == 0 &&
              day_number(9999, 12, 31, epoch_year_one) == 3652058);
static_assert(day_number(0, 1, 1, epoch_year_zero) == 1 && date_of(60, epoch_year_zero).day == 29);

}  // namespace tavik::calendar
