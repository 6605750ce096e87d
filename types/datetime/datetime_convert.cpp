// Datetime conversions: field copies between the clock classes, qualifier and precision
// changes in place, numbers to intervals and fields to numbers.
#include "types/datetime/datetime_convert.h"

#include <algorithm>
#include <array>

#include "types/datetime/datetime_form.h"

using namespace tavik;

namespace {

// Resets every field outside the mask to its default.
void keep_only(DatetimeFields& f, std::int32_t mask) {
  // A fresh DatetimeFields supplies the defaults, so a dropped month or day becomes 1, still a
  // valid date, and not 0.
  const DatetimeFields defaults;
  if ((mask & dt_field_year) == 0) f.year = defaults.year;
  if ((mask & dt_field_month) == 0) f.month = defaults.month;
  if ((mask & dt_field_day) == 0) f.day = defaults.day;
  if ((mask & dt_field_hour) == 0) f.hour = defaults.hour;
  if ((mask & dt_field_minute) == 0) f.minute = defaults.minute;
  if ((mask & dt_field_second) == 0) f.second = defaults.second;
  if ((mask & dt_field_fraction) == 0) f.nanos = defaults.nanos;
}

// Sets the fields in the mask from the source.
void take_from(DatetimeFields& f, const DatetimeFields& source, std::int32_t mask) {
  // Fields outside the mask keep what f already holds, so calling this after keep_only lets the
  // source win where both masks name a field.
  if ((mask & dt_field_year) != 0) f.year = source.year;
  if ((mask & dt_field_month) != 0) f.month = source.month;
  if ((mask & dt_field_day) != 0) f.day = source.day;
  if ((mask & dt_field_hour) != 0) f.hour = source.hour;
  if ((mask & dt_field_minute) != 0) f.minute = source.minute;
  if ((mask & dt_field_second) != 0) f.second = source.second;
  if ((mask & dt_field_fraction) != 0) f.nanos = source.nanos;
}

// The exponent of a stored decimal value: its count of integer digits (0 for zero and for
// magnitudes from 0.1 below 1, negative below 0.1).
std::int32_t stored_exponent(const std::uint8_t* v) {
  // Zero has no digits to scale. Without this test its exponent bits would give 0 - 1024 = -1024.
  if (v[0] == 0x80 && (v[1] >> 4) == 0) return 0;
  // A first byte below 0x80 marks a negative value, whose bits are stored inverted; flipping them
  // back lets one formula read both signs.
  const std::uint8_t flip = v[0] < 0x80 ? 0xFF : 0x00;
  // The top 12 bits are the sign and an 11-bit exponent biased by 1024. Header 0xC01 gives 0x401 -
  // 1024 = 1, one integer digit.
  const int header = ((v[0] ^ flip) << 4) | ((v[1] ^ flip) >> 4);
  return (header & 0x7FF) - 1024;
}

// The count cut to the last field of the type (truncation toward zero).
double cut_to_last_field(std::int32_t code, double c) {
  // Counts are months for the year and month types and seconds for the others. Integer division
  // drops the lower fields: as HOUR, 5400 s becomes 3600 and -5400 s becomes -3600. Types ending
  // in MONTH or SECOND pass unchanged.
  const auto n = static_cast<std::int64_t>(c);
  switch (code) {
    case iv_year:
      return static_cast<double>(12 * (n / 12));
    case iv_day:
      return static_cast<double>(86400 * (n / 86400));
    case iv_hour:
    case iv_day_to_hour:
      return static_cast<double>(3600 * (n / 3600));
    case iv_minute:
    case iv_day_to_minute:
    case iv_hour_to_minute:
      return static_cast<double>(60 * (n / 60));
    default:
      return c;
  }
}

// The leading field's value of a count of the type, as a double.
double leading_value(std::int32_t code, double c) {
  // The quotient keeps its fraction: 129600 s under DAY TO SECOND gives 1.5. It serves only to
  // check the digits of the leading field.
  switch (code) {
    case iv_year:
    case iv_year_to_month:
      return c / 12;
    case iv_day:
    case iv_day_to_hour:
    case iv_day_to_minute:
    case iv_day_to_second:
      return c / 86400;
    case iv_hour:
    case iv_hour_to_minute:
    case iv_hour_to_second:
      return c / 3600;
    case iv_minute:
    case iv_minute_to_second:
      return c / 60;
    default:
      return c;  // MONTH, SECOND
  }
}

// Units of a single-field interval type 4..9 in months or seconds.
constexpr std::array<double, 10> single_field_units = {0, 0, 0, 0, 12, 1, 86400, 3600, 60, 1};

}  // namespace

// Builds the target in a local set of fields and writes it once at the end, so a failed read of
// source or target leaves the target as it was. With keep = dt_fields_date (112) and take =
// dt_fields_time (15), a TIMESTAMP 2003-01-15 10:00:00 and a TIME 12:30:00 give 2003-01-15
// 12:30:00.
void mdrdtt_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc, std::int32_t keep,
              std::int32_t take, const std::uint8_t* source, const std::int32_t* source_desc) {
  const std::int32_t tc = target_desc[dtd_class];
  const std::int32_t sc = source_desc[dtd_class];
  if (!is_clock_class(tc) || !is_clock_class(sc)) {
    *status = dt_bad_arg;
    return;
  }
  if (dt_is_null(source, source_desc)) {
    dt_set_null(target, target_desc);
    *status = dt_null;
    return;
  }
  DatetimeFields from;
  *status = extract_fields(source, source_desc, sc, from);
  if (*status != dt_ok) return;
  DatetimeFields f;
  // With a keep mask of 0 the old target is never read, so it need not hold a value yet; f then
  // starts from the defaults.
  if (keep != 0) {
    *status = extract_fields(target, target_desc, tc, f);
    if (*status != dt_ok) return;
    keep_only(f, keep);
  }
  take_from(f, from, take);
  *status = merge_fields(target, target_desc, tc, f);
}

void mdrdtt(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
            const std::int32_t* keep, const std::int32_t* take, const std::uint8_t* source,
            const std::int32_t* source_desc) {
  mdrdtt_c(status, target, target_desc, *keep, *take, source, source_desc);
}

void mdrtud_c(std::int32_t* status, std::uint8_t* value, std::int32_t* desc, std::int32_t precision,
              std::int32_t scale, std::int32_t code) {
  // Also keeps the code within the tables indexed below. DATE is refused because it has no
  // precision to change.
  if (code < dt_time || code > iv_minute_to_second) {
    *status = dt_bad_arg;
    return;
  }
  const std::int32_t cls = dtcb4m[static_cast<std::size_t>(code)];
  if (cls != desc[dtd_class]) {
    *status = dt_class_mismatch;
    return;
  }
  if (dt_is_null(value, desc)) {
    *status = dt_null;
    return;
  }
  // Saved because the descriptor is overwritten below while the old precision is still the upper
  // limit.
  const std::int32_t old_p = desc[dtd_precision];
  if (is_clock_class(cls)) {
    DatetimeFields f;
    *status = extract_fields(value, desc, cls, f);
    if (*status != dt_ok) return;
    // The descriptor takes the new precision only once the value is written in it.
    DtDesc cut = {desc[dtd_base], std::min(old_p, precision), desc[dtd_scale], cls};
    *status = merge_fields(value, cut.data(), cls, f);
    // Tests for a nonnegative status, not for dt_ok alone, so a status that only reports a cut
    // also updates the descriptor. The precision can shrink but never grow.
    if (*status >= 0) desc[dtd_precision] = cut[dtd_precision];
    return;
  }
  const std::int32_t extra = to_internal_precision[static_cast<std::size_t>(code)];
  // An interval's precision covers the leading field, the fixed digits of the fields after it and,
  // for types ending in SECOND, the fraction. Taking the last two away leaves the digits allowed
  // in the leading field.
  const std::int32_t leading = precision - extra - (ends_in_second(code) ? scale : 0);
  double count = 0;
  std::int32_t nanos = 0;
  *status = extract_interval(&count, &nanos, value, desc);
  if (*status != dt_ok) return;
  count = cut_to_last_field(code, count);
  // Runs before the descriptor or the value changes, so an overflow leaves both as they were. The
  // sign of the count picks the direction reported.
  if (validate_precision(leading_value(code, count), std::min(leading, 13)) == 0) {
    *status = dt_overflow(!(count > 0));
    return;
  }
  const std::int32_t e = stored_exponent(dt_value(value, desc));
  // Fraction digits the old precision can still hold at this magnitude: precision 10 with 3
  // integer digits leaves 7.
  const std::int32_t k = old_p - e;
  if (k > scale) {
    desc[dtd_scale] = scale;
    // With old precision 10, e = 3 and a requested precision 4 and scale 2, this gives min(10,
    // max(4, 5)) = 5, enough for all integer digits plus the new scale.
    desc[dtd_precision] = std::min(old_p, std::max(precision, scale + e));
  } else {
    // The value is too large for the requested scale within the old precision, so the scale drops
    // to what fits: old precision 10 and e = 8 leave 2 digits even if 4 were asked for.
    desc[dtd_scale] = k;
    desc[dtd_precision] = std::min(precision, old_p);
  }
  *status = merge_interval(value, desc, count, nanos);
}

void mdrtud(std::int32_t* status, std::uint8_t* value, std::int32_t* desc, const std::int32_t* precision,
            const std::int32_t* scale, const std::int32_t* code) {
  mdrtud_c(status, value, desc, *precision, *scale, *code);
}

void mdrtdn_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
              const std::uint8_t* source, const std::int32_t* source_desc, std::int32_t code) {
  // Only single-field types: a number has no meaning as YEAR TO MONTH (code 10).
  if (code < iv_year || code > iv_second) {
    *status = dt_bad_mode;
    return;
  }
  // The range check above has to come first, since the code indexes this table and the two further
  // down.
  if (target_desc[dtd_class] != dtcb4m[static_cast<std::size_t>(code)]) {
    *status = dt_class_mismatch;
    return;
  }
  if (dt_is_null(source, source_desc)) {
    dt_set_null(target, target_desc);
    *status = dt_null;
    return;
  }
  double integer = 0;
  std::int32_t nanos = 0;
  *status = extract_numeric(&integer, &nanos, source, source_desc);
  if (*status != dt_ok) return;
  // The same split as in mdrtud_c, but the leading digits come from the target's own descriptor,
  // and only SECOND has fraction digits to subtract.
  const std::int32_t leading = target_desc[dtd_precision] -
                               to_internal_precision[static_cast<std::size_t>(code)] -
                               (code == iv_second ? target_desc[dtd_scale] : 0);
  // Checks the number in its own unit, before scaling: 100 hours needs three leading digits,
  // however many its 360000 seconds take.
  if (validate_precision(integer, leading) == 0) {
    *status = dt_overflow(integer < 0);
    return;
  }
  *status = merge_interval(target, target_desc, integer * single_field_units[static_cast<std::size_t>(code)],
                           code == iv_second ? nanos : 0);
}

void mdrtdn(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
            const std::uint8_t* source, const std::int32_t* source_desc, const std::int32_t* code) {
  mdrtdn_c(status, target, target_desc, source, source_desc, *code);
}

void mdrtnd_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
              const std::uint8_t* source, const std::int32_t* source_desc, std::int32_t field,
              std::int32_t code) {
  // Both codes are used as indexes further down, so they are checked before anything else.
  if (field < dt_extract_year || field > dt_extract_nanosecond || !valid_type_code(code)) {
    *status = dt_bad_mode;
    return;
  }
  const std::int32_t sc = source_desc[dtd_class];
  if (sc < cls_date || sc > cls_day_time) {
    *status = dt_bad_arg;
    return;
  }
  // An interval is read by its qualifier, which must suit its class; a DATE, TIME or
  // TIMESTAMP needs no qualifier but cannot be read as an interval either.
  if ((is_interval_code(code) || !is_clock_class(sc)) && dtcb4m[static_cast<std::size_t>(code)] != sc) {
    *status = dt_class_mismatch;
    return;
  }
  if (dt_is_null(source, source_desc)) {
    dt_set_null(target, target_desc);
    *status = dt_null;
    return;
  }
  // Year, month, day, hour, minute, second and nanoseconds, with the value's sign.
  std::array<double, 6> fields{};
  std::int32_t nanos = 0;
  if (is_clock_class(sc)) {
    // Starts from zeros, not the defaults, so a date field that extract_fields leaves alone reads
    // as 0 and not as 1.
    DatetimeFields f{0, 0, 0, 0, 0, 0, 0};
    *status = extract_fields(source, source_desc, sc, f);
    if (*status != dt_ok) return;
    fields = {static_cast<double>(f.year), static_cast<double>(f.month),  static_cast<double>(f.day),
              static_cast<double>(f.hour), static_cast<double>(f.minute), static_cast<double>(f.second)};
    nanos = f.nanos;
  } else {
    double count = 0;
    *status = extract_interval(&count, &nanos, source, source_desc);
    if (*status != dt_ok) return;
    // The qualifier decides how the count is spread: 129600 s is 36 hours as HOUR but 1 day and 12
    // hours as DAY TO HOUR.
    const IntervalFields v = split_interval(code, static_cast<std::int64_t>(count), nanos);
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = static_cast<double>(v.field[i]);
    nanos = v.nanos;
  }
  // For 5.25 seconds, dt_extract_second gives 5.25 (5 plus 250000000 ns) and dt_extract_nanosecond
  // the whole number 250000000. Field codes 1 to 6 map to indexes 0 to 5, so code 7 must be
  // handled apart from the array.
  if (field == dt_extract_nanosecond) {
    *status = merge_interval(target, target_desc, nanos, 0);
  } else {
    *status = merge_interval(target, target_desc, fields[static_cast<std::size_t>(field - 1)],
                             field == dt_extract_second ? nanos : 0);
  }
}

void mdrtnd(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
            const std::uint8_t* source, const std::int32_t* source_desc, const std::int32_t* field,
            const std::int32_t* code) {
  mdrtnd_c(status, target, target_desc, source, source_desc, *field, *code);
}
