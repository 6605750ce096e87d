// Datetime arithmetic: the kind routines of addition and difference by the datetime's and
// the interval's classes, clock-field normalisation, day numbers and ISO weeks.
#include "types/datetime/datetime_arith.h"

#include <array>

#include "runtime/term/calendar.h"
#include "types/datetime/datetime_form.h"

namespace tavik {
namespace {

constexpr std::int64_t seconds_per_day = 86400;

// Rounds towards minus infinity where C++ division rounds towards zero: -1 by 12 gives -1, not 0.
// Borrowing from the next larger unit depends on that.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A computed year narrowed for validate_date, which reports anything outside 1..9999.
std::int32_t clamp_year(std::int64_t year) {
  // Both limits lie outside the valid years, so a clamped year is still rejected. A plain cast
  // could wrap 4294969320 to 2024.
  return static_cast<std::int32_t>(year < 0 ? 0 : (year > 10000 ? 10000 : year));
}

// The date of a day number, or -2 / -3 outside 0001-01-01..9999-12-31.
std::int32_t date_of(std::int64_t n, DatetimeFields& f) {
  // The range is tested on the 64-bit number, before the narrowing for gdate; on failure f keeps
  // its old date.
  if (n < 0) return dt_below;
  if (n > last_day_number) return dt_above;
  gdate(f.year, f.month, f.day, static_cast<std::int32_t>(n));
  return dt_ok;
}

// Both operands of an addition: the datetime's fields and the interval's count.
struct Operands {
  DatetimeFields f;
  // Months or seconds, depending on the interval's class; the routine chosen from the table knows
  // which.
  double count = 0;
  std::int32_t nanos = 0;
};

std::int32_t read_operands(const std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                           const std::int32_t* iv_desc, Operands& o) {
  const std::int32_t status = extract_fields(dt, dt_desc, dt_desc[dtd_class], o.f);
  // The first failure wins: the interval is not read when the datetime is bad.
  return status != dt_ok ? status : extract_interval(&o.count, &o.nanos, iv, iv_desc);
}

using AddRoutine = std::int32_t (*)(std::uint8_t*, const std::int32_t*, const std::uint8_t*,
                                    const std::int32_t*, std::int32_t);

// DATE or TIMESTAMP with a year-month interval: the month moves, the day stays (a day the
// new month lacks is an error).
std::int32_t add_months(std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                        const std::int32_t* iv_desc, std::int32_t sign) {
  Operands o;
  std::int32_t status = read_operands(dt, dt_desc, iv, iv_desc, o);
  if (status != dt_ok) return status;
  // Counting months from 0 lets one floor division give both year and month. January minus two
  // months is -2, which gives the year before and -2 + 12 + 1 = 11, November.
  const std::int64_t months = o.f.month - 1 + sign * static_cast<std::int64_t>(o.count);
  const std::int64_t year = o.f.year + floor_div(months, 12);
  o.f.year = clamp_year(year);
  o.f.month = static_cast<std::int32_t>(months - 12 * floor_div(months, 12)) + 1;
  status = validate_date(o.f.year, o.f.month, o.f.day);
  // The datetime is written only here, so each failure above leaves the caller's value as it was.
  return status != dt_ok ? status : merge_fields(dt, dt_desc, dt_desc[dtd_class], o.f);
}

std::int32_t mdrdta_date_long(std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                              const std::int32_t* iv_desc, std::int32_t sign) {
  return add_months(dt, dt_desc, iv, iv_desc, sign);
}

std::int32_t mdrdta_timestamp_long(std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                                   const std::int32_t* iv_desc, std::int32_t sign) {
  return add_months(dt, dt_desc, iv, iv_desc, sign);
}

// A TIME has no months: unchanged.
std::int32_t mdrdta_time_long(std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                              const std::int32_t* iv_desc, std::int32_t) {
  Operands o;
  // Both operands are still read, so an invalid one is reported although nothing is added.
  return read_operands(dt, dt_desc, iv, iv_desc, o);
}

// Whole days of the interval; the seconds and fraction beyond them are ignored.
std::int32_t mdrdta_date_short(std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                               const std::int32_t* iv_desc, std::int32_t sign) {
  Operands o;
  std::int32_t status = read_operands(dt, dt_desc, iv, iv_desc, o);
  if (status != dt_ok) return status;
  // Division towards zero drops the part of a day for both signs: 90000 seconds count as 1 day and
  // -90000 as -1. The sign of the operation is applied afterwards.
  const auto days = static_cast<std::int64_t>(o.count) / seconds_per_day;
  status = date_of(jdate(o.f.year, o.f.month, o.f.day) + sign * days, o.f);
  if (status != dt_ok) return status;
  merge_fields(dt, dt_desc, cls_date, o.f);
  return dt_ok;
}

// Adds the seconds within a day (with the count's sign) and the fraction to the clock
// fields; returns the day carry.
std::int32_t shift_clock(Operands& o, std::int32_t sign, std::int64_t& days) {
  const auto seconds = static_cast<std::int64_t>(o.count);
  days = seconds / seconds_per_day;
  // The remainder has the sign of the count: -90000 seconds split into -1 day and -3600 seconds.
  const std::int64_t r = seconds - seconds_per_day * days;
  // The fields may leave their ranges here, even below zero, until make_legal_time brings them
  // back. With both fractions below one second, the nanosecond sum stays under 2,000,000,000 and
  // fits 32 bits.
  o.f.second += static_cast<std::int32_t>(sign * r);
  o.f.nanos += sign * o.nanos;
  return make_legal_time(o.f.hour, o.f.minute, o.f.second, o.f.nanos);
}

// The clock wraps around midnight.
std::int32_t mdrdta_time_short(std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                               const std::int32_t* iv_desc, std::int32_t sign) {
  Operands o;
  const std::int32_t status = read_operands(dt, dt_desc, iv, iv_desc, o);
  if (status != dt_ok) return status;
  std::int64_t days = 0;
  // Both the whole days and the returned carry are dropped, as a TIME has no date to take them.
  shift_clock(o, sign, days);
  return merge_fields(dt, dt_desc, cls_time, o.f);
}

std::int32_t mdrdta_timestamp_short(std::uint8_t* dt, const std::int32_t* dt_desc, const std::uint8_t* iv,
                                    const std::int32_t* iv_desc, std::int32_t sign) {
  Operands o;
  std::int32_t status = read_operands(dt, dt_desc, iv, iv_desc, o);
  if (status != dt_ok) return status;
  std::int64_t days = 0;
  const std::int32_t carry = shift_clock(o, sign, days);
  // The carry already includes the sign, the whole days do not. Adding 90000 seconds to 23:00
  // gives 1 whole day plus a carry of 1, so the date moves by 2 and the clock shows 00:00.
  const std::int64_t shift = sign * days + carry;
  if (shift != 0) {
    status = date_of(jdate(o.f.year, o.f.month, o.f.day) + shift, o.f);
    if (status != dt_ok) return status;
  }
  // Also covers the case where the day did not move and date_of was not called.
  status = validate_date(o.f.year, o.f.month, o.f.day);
  return status != dt_ok ? status : merge_fields(dt, dt_desc, cls_timestamp, o.f);
}

// Indexed [interval class - 4][datetime class - 1].
constexpr std::array<std::array<AddRoutine, 3>, 2> add_routines = {{
    {mdrdta_date_long, mdrdta_time_long, mdrdta_timestamp_long},
    {mdrdta_date_short, mdrdta_time_short, mdrdta_timestamp_short},
}};

// ---- Differences ----

using DiffRoutine = std::int32_t (*)(std::uint8_t*, const std::int32_t*, const DatetimeFields&,
                                     const DatetimeFields&);

// Counts calendar months from a to b without looking at the day, so 31 January to 1 February is
// one month. The result is negative when b is earlier.
std::int32_t month_difference(std::uint8_t* r, const std::int32_t* rd, const DatetimeFields& a,
                              const DatetimeFields& b) {
  const double months = 12.0 * (b.year - a.year) + (b.month - a.month);
  return merge_interval(r, rd, months, 0);
}

std::int32_t mdrdtd_date_long(std::uint8_t* r, const std::int32_t* rd, const DatetimeFields& a,
                              const DatetimeFields& b) {
  return month_difference(r, rd, a, b);
}

std::int32_t mdrdtd_timestamp_long(std::uint8_t* r, const std::int32_t* rd, const DatetimeFields& a,
                                   const DatetimeFields& b) {
  return month_difference(r, rd, a, b);
}

std::int32_t mdrdtd_time_long(std::uint8_t* r, const std::int32_t* rd, const DatetimeFields&,
                              const DatetimeFields&) {
  // A TIME has no month part, so the difference is zero whatever the operands are.
  return merge_interval(r, rd, 0, 0);
}

std::int64_t day_difference(const DatetimeFields& a, const DatetimeFields& b) {
  // Second minus first, like the other differences. The 64-bit result matters to the callers: the
  // full range of 3,652,058 days is 315,537,811,200 seconds.
  return static_cast<std::int64_t>(jdate(b.year, b.month, b.day)) - jdate(a.year, a.month, a.day);
}

// Seconds and nanoseconds carried with one sign.
std::int32_t merge_seconds(std::uint8_t* r, const std::int32_t* rd, std::int64_t seconds,
                           std::int64_t nanos) {
  // Moves one second into the fraction when the signs disagree: 5 s and -200,000,000 ns become 4 s
  // and 800,000,000 ns. With zero seconds the fraction keeps its own sign. The nanoseconds must be
  // below one second in size, since only one second is moved.
  if (nanos < 0 && seconds > 0) {
    --seconds;
    nanos += nanos_per_second;
  } else if (nanos > 0 && seconds < 0) {
    ++seconds;
    nanos -= nanos_per_second;
  }
  return merge_interval(r, rd, static_cast<double>(seconds), nanos);
}

std::int64_t clock_seconds_difference(const DatetimeFields& a, const DatetimeFields& b) {
  // The single terms may have different signs; only the sum counts. From 23:59:59 to 00:00:01 it
  // is -82800 - 3540 - 58 = -86398.
  return 3600 * (b.hour - a.hour) + 60 * (b.minute - a.minute) + (b.second - a.second);
}

std::int32_t mdrdtd_date_short(std::uint8_t* r, const std::int32_t* rd, const DatetimeFields& a,
                               const DatetimeFields& b) {
  return merge_seconds(r, rd, seconds_per_day * day_difference(a, b), 0);
}

std::int32_t mdrdtd_time_short(std::uint8_t* r, const std::int32_t* rd, const DatetimeFields& a,
                               const DatetimeFields& b) {
  // There is no wrap at midnight: a second time earlier than the first gives a negative interval.
  return merge_seconds(r, rd, clock_seconds_difference(a, b), b.nanos - a.nanos);
}

// The days and the clock difference are summed before the signs are brought together, so
// that a clock difference against the day difference borrows from it.
std::int32_t mdrdtd_timestamp_short(std::uint8_t* r, const std::int32_t* rd, const DatetimeFields& a,
                                    const DatetimeFields& b) {
  // From 23:59:59 to 00:00:01 on the next day the sum is 86400 - 86398 = 2 seconds.
  return merge_seconds(r, rd, seconds_per_day * day_difference(a, b) + clock_seconds_difference(a, b),
                       b.nanos - a.nanos);
}

// Indexed [result class - 4][operand class - 1].
constexpr std::array<std::array<DiffRoutine, 3>, 2> diff_routines = {{
    {mdrdtd_date_long, mdrdtd_time_long, mdrdtd_timestamp_long},
    {mdrdtd_date_short, mdrdtd_time_short, mdrdtd_timestamp_short},
}};

}  // namespace

// Day 0 is 0001-01-01, the lower limit that date_of tests. The date is not checked here; the
// arithmetic routines pass fields already extracted from a datetime.
std::int32_t jdate(std::int32_t year, std::int32_t month, std::int32_t day) {
  return static_cast<std::int32_t>(calendar::day_number(year, month, day, calendar::epoch_year_one));
}

// The inverse of jdate. The three references are only written, so their old contents do not
// matter.
void gdate(std::int32_t& year, std::int32_t& month, std::int32_t& day, std::int32_t day_number) {
  const calendar::Date d = calendar::date_of(day_number, calendar::epoch_year_one);
  year = static_cast<std::int32_t>(d.year);
  month = static_cast<std::int32_t>(d.month);
  day = static_cast<std::int32_t>(d.day);
}

// The Monday that starts ISO week 1, the week holding 4 January. Day 0 is a Monday, so rounding
// down to a multiple of 7 finds it: 4 January 2024 is day 738888, which gives 738885, 1 January.
std::int32_t firstday(std::int32_t year) { return 7 * (jdate(year, 1, 4) / 7); }

// Brings the fields into range from the smallest unit up and returns the days left over, negative
// when the clock ran below midnight. 00:00:00 with a second of -1 becomes 23:59:59 and returns -1.
std::int32_t make_legal_time(std::int32_t& hour, std::int32_t& minute, std::int32_t& second,
                             std::int32_t& nanos) {
  std::int64_t q = floor_div(nanos, nanos_per_second);
  nanos = static_cast<std::int32_t>(nanos - q * nanos_per_second);
  // The sums are 64 bits wide, so adding a carry to a large field cannot overflow.
  std::int64_t s = second + q;
  q = floor_div(s, 60);
  second = static_cast<std::int32_t>(s - 60 * q);
  std::int64_t m = minute + q;
  q = floor_div(m, 60);
  minute = static_cast<std::int32_t>(m - 60 * q);
  std::int64_t h = hour + q;
  q = floor_div(h, 24);
  hour = static_cast<std::int32_t>(h - 24 * q);
  return static_cast<std::int32_t>(q);
}

}  // namespace tavik

using namespace tavik;

// Adds to or subtracts from the datetime in place. The classes are tested first, then the
// operation, then nulls, so a wrong class is reported even when an operand is null.
void mdrdta_c(std::int32_t* status, std::uint8_t* datetime, const std::int32_t* datetime_desc,
              const std::uint8_t* interval, const std::int32_t* interval_desc, std::int32_t operation) {
  const std::int32_t dc = datetime_desc[dtd_class];
  const std::int32_t ic = interval_desc[dtd_class];
  // Besides rejecting wrong arguments, this keeps both indexes into add_routines within the table.
  if (!is_clock_class(dc) || (ic != cls_year_month && ic != cls_day_time)) {
    *status = dt_bad_arg;
    return;
  }
  if (operation != dt_add && operation != dt_subtract) {
    *status = dt_bad_mode;
    return;
  }
  if (dt_is_null(datetime, datetime_desc) || dt_is_null(interval, interval_desc)) {
    // A null operand makes the datetime itself null, and the status says so; no arithmetic is
    // done.
    dt_set_null(datetime, datetime_desc);
    *status = dt_null;
    return;
  }
  const AddRoutine routine =
      add_routines[static_cast<std::size_t>(ic - cls_year_month)][static_cast<std::size_t>(dc - 1)];
  *status = routine(datetime, datetime_desc, interval, interval_desc, operation == dt_add ? 1 : -1);
}

void mdrdta(std::int32_t* status, std::uint8_t* datetime, const std::int32_t* datetime_desc,
            const std::uint8_t* interval, const std::int32_t* interval_desc, const std::int32_t* operation) {
  // Takes the operation by pointer and reads it before anything is checked, so the pointer must be
  // valid.
  mdrdta_c(status, datetime, datetime_desc, interval, interval_desc, *operation);
}

// Stores second minus first, so the interval is positive when the second operand is later. The
// result's class decides between months and seconds.
void mdrdtd_c(std::int32_t* status, std::uint8_t* result, const std::int32_t* result_desc,
              const std::uint8_t* first, const std::int32_t* first_desc, const std::uint8_t* second,
              const std::int32_t* second_desc) {
  const std::int32_t rc = result_desc[dtd_class];
  const std::int32_t c1 = first_desc[dtd_class];
  const std::int32_t c2 = second_desc[dtd_class];
  if ((rc != cls_year_month && rc != cls_day_time) || !is_clock_class(c1) || !is_clock_class(c2)) {
    *status = dt_bad_arg;
    return;
  }
  // One routine handles both operands and is chosen by the first one's class, so the two have to
  // agree.
  if (c1 != c2) {
    *status = dt_class_mismatch;
    return;
  }
  if (dt_is_null(first, first_desc) || dt_is_null(second, second_desc)) {
    dt_set_null(result, result_desc);
    *status = dt_null;
    return;
  }
  DatetimeFields a;
  DatetimeFields b;
  *status = extract_fields(first, first_desc, c1, a);
  // The second operand is read only after the first succeeded; the result is not written if either
  // fails.
  if (*status == dt_ok) *status = extract_fields(second, second_desc, c2, b);
  if (*status != dt_ok) return;
  const DiffRoutine routine =
      diff_routines[static_cast<std::size_t>(rc - cls_year_month)][static_cast<std::size_t>(c1 - 1)];
  *status = routine(result, result_desc, a, b);
}

void mdrdtd(std::int32_t* status, std::uint8_t* result, const std::int32_t* result_desc,
            const std::uint8_t* first, const std::int32_t* first_desc, const std::uint8_t* second,
            const std::int32_t* second_desc) {
  mdrdtd_c(status, result, result_desc, first, first_desc, second, second_desc);
}

void mdrwkn_c(std::int32_t* status, std::int32_t* week, const std::uint8_t* value, const std::int32_t* desc,
              std::int32_t rule) {
  const std::int32_t cls = desc[dtd_class];
  if (cls != cls_date && cls != cls_timestamp) {
    *status = dt_bad_arg;
    return;
  }
  DatetimeFields f;
  *status = extract_fields(value, desc, cls, f);
  if (*status != dt_ok) return;
  // Tested after the value has been read, so an invalid datetime is reported before an unsupported
  // rule. Only rule 0 is accepted.
  if (rule != 0) {
    *status = dt_bad_mode;
    return;
  }
  const std::int32_t n = jdate(f.year, f.month, f.day);
  std::int32_t first = firstday(f.year);
  // The first days of January can belong to the last week of the year before. 1 January 2023 is
  // day 738520, one before that year's week 1, and counted from 738157 it falls in week 52. In
  // year 1 the first Monday is day 0, so year 0 is never needed.
  if (n < first) first = firstday(f.year - 1);
  std::int32_t w = (n - first) / 7 + 1;
  // The last days of December can already be in week 1 of the next year. 30 December 2024 is day
  // 739249 and counts as week 53, but week 1 of 2025 starts on that very day.
  if (w == 53 && n >= firstday(f.year + 1)) w = 1;
  *week = w;
}

void mdrwkn(std::int32_t* status, std::int32_t* week, const std::uint8_t* value, const std::int32_t* desc,
            const std::int32_t* rule) {
  mdrwkn_c(status, week, value, desc, *rule);
}

// Does no checking of its own and stores dt_ok for whatever it is given, so the caller has to pass
// a real date.
void mdr2jul_c(std::int32_t* status, std::int32_t* day_number, std::int32_t year, std::int32_t month,
               std::int32_t day) {
  *day_number = jdate(year, month, day);
  *status = dt_ok;
}

void mdr2jul(std::int32_t* status, std::int32_t* day_number, const std::int32_t* year,
             const std::int32_t* month, const std::int32_t* day) {
  mdr2jul_c(status, day_number, *year, *month, *day);
}

// Reports dt_ok without the range test that date_of makes, so the day number should already lie
// between 0 and last_day_number.
void mdr2greg_c(std::int32_t* status, std::int32_t* year, std::int32_t* month, std::int32_t* day,
                std::int32_t day_number) {
  gdate(*year, *month, *day, day_number);
  *status = dt_ok;
}

void mdr2greg(std::int32_t* status, std::int32_t* year, std::int32_t* month, std::int32_t* day,
              const std::int32_t* day_number) {
  mdr2greg_c(status, year, month, day, *day_number);
}
