// Showing dates through edit masks, and the day number of a date.
//
// Day numbers count from day 1 = 1 January of year 0 (proleptic Gregorian, year 0 a leap
// year); a day number is the Julian day number of the integer conversion formulas
// (integer divisions truncated toward zero) minus 1721059. The date of a day number is
// taken from the character-position routine's yyyymmdd text, which also decides which
// day numbers can be shown at all.
#include <array>
#include <cmath>
#include <limits>

#include "runtime/term/calendar.h"
#include "types/cast/char_position.h"
#include "types/editmask/edit_mask_format.h"
#include "types/editmask/edit_mask_place.h"

namespace {

using namespace tavik::edit_mask;

constexpr std::int32_t kWrongType = -1;

// Digit offsets in the yyyymmdd text.
constexpr std::int32_t kYearDigits = 4;
constexpr std::int32_t kMonthAt = 4;
constexpr std::int32_t kDayAt = 6;

// Fills a date picture from right to left; the text's length, or -1 for too many year,
// month or day positions or a code that has no place in a date mask.
std::int32_t fill_date_picture(const MaskView& m, const std::array<std::uint8_t, 8>& ymd,
                               std::array<std::uint8_t, 256>& work) {
  Positions positions;
  const std::int32_t count = decode_positions(m, positions);
  if (count < 0) return kWrongType;
  std::int32_t years = 0, months = 0, days = 0;
  std::int32_t start = static_cast<std::int32_t>(work.size());
  for (std::int32_t k = count - 1; k >= 0; --k) {
    const Position p = positions[k];
    std::uint8_t c = p.character;
    if (p.code == kYear) {
      if (++years > kYearDigits) return kWrongType;
      c = ymd[static_cast<std::size_t>(kYearDigits - years)];
    } else if (p.code == kMonth) {
      if (++months > 2) return kWrongType;
      c = ymd[static_cast<std::size_t>(kMonthAt + 2 - months)];
    } else if (p.code == kDay) {
      if (++days > 2) return kWrongType;
      c = ymd[static_cast<std::size_t>(kDayAt + 2 - days)];
    } else if (p.code != kLiteral) {
      return kWrongType;
    }
    work[static_cast<std::size_t>(--start)] = c;
  }
  const std::int32_t n = static_cast<std::int32_t>(work.size()) - start;
  std::copy(work.begin() + start, work.end(), work.begin());
  return n;
}

}  // namespace

void datms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
              std::int32_t mask_off, std::int32_t width, double day_number, std::int32_t* result) {
  MaskView m;
  std::uint8_t* out = field + field_off;
  if (!unpack(mask + mask_off, m) || (m.type != free_format && m.type != date)) {
    *result = kWrongType;
    return;
  }
  // yyyymmdd of the day number; day numbers outside 32 bits (and NaN) have none.
  std::array<std::uint8_t, 8> ymd{};
  std::int32_t status[2] = {-1, -1};
  if (day_number >= 1 && day_number <= std::numeric_limits<std::int32_t>::max()) {
    ldcfj1_c(status, ymd.data(), 1, static_cast<std::int32_t>(ymd.size()), static_cast<std::int32_t>(day_number));
  }
  if (status[0] != 0) {
    *result = place_error(m, out, room, width);
    return;
  }
  std::array<std::uint8_t, 256> work{};
  std::span<const std::uint8_t> text;
  if (m.type == free_format) {
    const bool twentieth = ymd[0] == '1' && ymd[1] == '9';  // the years 1900 to 1999 show as yymmdd
    text = std::span<const std::uint8_t>(ymd).subspan(twentieth ? 2 : 0);
  } else {
    const std::int32_t n = fill_date_picture(m, ymd, work);
    if (n < 0) {
      *result = n;
      return;
    }
    text = std::span<const std::uint8_t>(work).first(static_cast<std::size_t>(n));
  }
  *result = place_text(m, out, room, width, text, left, Overlong::error_text);
}

void datms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room, const std::uint8_t* mask,
            const std::int32_t* mask_off, const std::int32_t* width, const double* day_number,
            std::int32_t* result) {
  datms1_c(field, *field_off, *room, mask, *mask_off, *width, *day_number, result);
}

void jdtms1_c(double* day_number, std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t* status) {
  const std::int64_t y = year, m = month, d = day;
  if (!tavik::calendar::valid_month_day(y, m, d)) {
    *status = -1;
    return;
  }
  *day_number = static_cast<double>(tavik::calendar::day_number(y, m, d, tavik::calendar::epoch_year_zero));
  *status = 0;
}

void jdtms1(double* day_number, const std::int32_t* year, const std::int32_t* month, const std::int32_t* day,
            std::int32_t* status) {
  jdtms1_c(day_number, *year, *month, *day, status);
}
