// The year-zero day numbering of the character-position routines and the edit masks:
// day 1 is 1 January of year 0 (a leap year), proleptic Gregorian. Day numbers go
// through the Julian day number (Fliegel-Van Flandern); day d is Julian day d + 1721059.
#pragma once

#include <array>
#include <cstdint>

namespace tavik::year_zero {

inline constexpr std::int64_t julian_of_day_zero = 1721059;

struct Date {
  std::int64_t year, month, day;
};

constexpr bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr std::int64_t days_in_month(std::int64_t y, std::int64_t m) {
  constexpr std::array<std::int64_t, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

constexpr bool valid(std::int64_t y, std::int64_t m, std::int64_t d) {
  return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

// Day number of a valid date.
constexpr std::int64_t day_number(std::int64_t y, std::int64_t m, std::int64_t d) {
  const std::int64_t a = (m - 14) / 12;
  const std::int64_t julian =
      1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 - 3 * ((y + 4900 + a) / 100) / 4 + d - 32075;
  return julian - julian_of_day_zero;
}

constexpr Date date_of(std::int64_t day) {
  std::int64_t l = day + julian_of_day_zero + 68569;
  const std::int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const std::int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const std::int64_t j = 80 * l / 2447;
  const std::int64_t d = l - 2447 * j / 80;
  l = j / 11;
  return {100 * (n - 49) + i + l, j + 2 - 12 * l, d};
}

static_assert(day_number(0, 1, 1) == 1 && date_of(1).year == 0 && date_of(60).day == 29);

}  // namespace tavik::year_zero
