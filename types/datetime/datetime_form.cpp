// The datetime stored form (layout in datetime_form.h): reading and writing the digit
// string of DATE, TIME and TIMESTAMP, the signed counts of intervals, the range checks and
// the precision derivation.
#include "types/datetime/datetime_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/term/calendar.h"
#include "types/decimal/decimal_stored.h"

namespace tavik {
namespace {

// Digit layout of the clock classes (DATE, TIME, TIMESTAMP; index class - 1).
struct ClockLayout {
  int integer_digits;  // digits before the fraction: YYYYMMDD, HHMMSS, YYYYMMDDHHMMSS
  int all_digits;      // with the nine fraction digits (DATE has none)
  // Equal to integer_digits in each row: fraction digits may be cut, the fields before them may
  // not.
  int min_precision;
  int max_precision;
};
constexpr std::array<ClockLayout, 3> clock_layouts = {{{8, 8, 8, 8}, {6, 15, 6, 15}, {14, 23, 14, 23}}};

// Exponent fields: the decimal one, e + 3072; a TIME below one second takes one lower.
constexpr int time_fraction_bias = dec_exponent_bias - 1;
// Eight zeros before the first significant digit are the most that nine fraction digits allow, so
// the lowest header of a non-zero TIME is 0xBFF - 8 = 0xBF7.
constexpr int time_min_exponent = -8;  // TIME 00:00:00.000000001

// The digit string of a clock value as BCD in a 128-bit word: digit position k (0-based)
// is the k-th nibble from the top. The stored form is the 12-bit header followed by the
// digits from the first significant one, so both directions are shifts and byte moves.
using u128 = unsigned __int128;

constexpr u128 nibble_ones() {
  u128 x = 0;
  for (int i = 0; i < 32; ++i) x = (x << 4) | 1;
  return x;
}
// The lowest bit of each of the 32 nibbles; read_clock uses it to test all digits in one step.
constexpr u128 ones = nibble_ones();

// Digit positions from k on (k = 0..32).
constexpr u128 positions_from(int k) { return k >= 32 ? 0 : ~u128{0} >> (4 * k); }

// Dividing the number of zero bits by 4 rounds down to whole digits, so a top digit of 2 (0010)
// counts as no leading zero. x must not be 0, for which the builtin is undefined; write_clock
// handles an all-zero value before it calls this.
int leading_zero_nibbles(u128 x) {
  const auto hi = static_cast<std::uint64_t>(x >> 64);
  const auto lo = static_cast<std::uint64_t>(x);
  return (hi != 0 ? __builtin_clzll(hi) : 64 + __builtin_clzll(lo)) / 4;
}

// n (1..8) digits from position `at` as BCD in the low bits.
std::uint32_t bcd_at(u128 bcd, int at, int n) {
  // The mask is built in 128 bits because n = 8 needs a shift by 32, which a 32-bit word does not
  // allow.
  return static_cast<std::uint32_t>(bcd >> (128 - 4 * (at + n))) &
         static_cast<std::uint32_t>((u128{1} << (4 * n)) - 1);
}

// The first n (1..16) bytes of a value as the top of a word, and back; byte by byte, as the
// value may end anywhere.
u128 load_bytes(const std::uint8_t* v, int n) {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  for (int i = 0; i < n && i < 8; ++i) hi |= std::uint64_t{v[i]} << (56 - 8 * i);
  for (int i = 8; i < n; ++i) lo |= std::uint64_t{v[i]} << (120 - 8 * i);
  return (u128{hi} << 64) | lo;
}

// Exactly n bytes are written and the rest of x is dropped without notice; write_clock clears the
// digits from p on beforehand.
void store_bytes(std::uint8_t* v, int n, u128 x) {
  const auto hi = static_cast<std::uint64_t>(x >> 64);
  const auto lo = static_cast<std::uint64_t>(x);
  for (int i = 0; i < n && i < 8; ++i) v[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
  for (int i = 8; i < n; ++i) v[i] = static_cast<std::uint8_t>(lo >> (120 - 8 * i));
}

// Undoes write_clock: digit k of bcd ends up at field position k, however many leading zeros the
// stored form left out. bcd may be set even when dt_bad_arg is returned, so it counts only on
// dt_ok.
std::int32_t read_clock(const std::uint8_t* v, std::int32_t p, std::int32_t cls, u128& bcd) {
  const ClockLayout& lay = clock_layouts[static_cast<std::size_t>(cls - 1)];
  if (p < lay.min_precision || p > lay.max_precision || is_negative(v)) return dt_bad_arg;
  const int field = exponent_field(v);
  int e = field - dec_exponent_bias;
  if (cls == cls_time) {
    // Zero is the decimal zero; below one second the field is one lower than the decimal one.
    if (field == dec_zero_exponent_field) {
      // Taken at face value, the zero header would give an exponent far below the minimum and
      // midnight would be refused.
      e = 0;
    } else if (field < dec_exponent_bias) {
      // For instance 0xBFE gives e = -1, one zero before the first digit, as in 00:00:00.05.
      e = field - time_fraction_bias;
      if (e < time_min_exponent) return dt_bad_arg;
    } else if (e > lay.integer_digits) {
      return dt_bad_arg;
    }
  } else if (e < lay.integer_digits - 3 || e > lay.integer_digits) {  // years 1..9999
    // Year 1 begins 0001 and loses three leading zeros, hence the lower bounds 8 - 3 = 5 for DATE
    // and 14 - 3 = 11 for TIMESTAMP.
    return dt_bad_arg;
  }
  const u128 in = load_bytes(v, stored_length(p));
  // The left shift drops the 12 header bits, the right shift puts the leading zeros back: 08:15:00
  // has e = 5 and moves right by 6 - 5 = 1 digit. The mask then clears whatever follows digit p,
  // such as the spare nibble of a DATE, whose 3 + 8 nibbles do not fill its 6 bytes.
  bcd = ((in << (4 * dec_exponent_nibbles)) >> (4 * (lay.integer_digits - e))) & ~positions_from(p);
  // A nibble exceeds 9 when bit 3 is set together with bit 2 or bit 1. The shifts carry bits
  // across nibbles, so the mask keeps just the lowest bit of each.
  const u128 above_nine = (bcd >> 3) & ((bcd >> 2) | (bcd >> 1)) & ones;
  return above_nine == 0 ? dt_ok : dt_bad_arg;
}

std::int32_t write_clock(std::uint8_t* v, std::int32_t p, std::int32_t cls, u128 bcd) {
  const ClockLayout& lay = clock_layouts[static_cast<std::size_t>(cls - 1)];
  if (p < lay.min_precision || p > lay.max_precision) return dt_bad_arg;
  // Only non-zero digits count as lost: 12:30:45.500 cut to one fraction digit is still dt_ok.
  const bool lost = (bcd & positions_from(p)) != 0;
  bcd &= ~positions_from(p);
  const std::int32_t status = lost ? dt_fraction_cut : dt_ok;
  const int len = stored_length(p);
  // Midnight, or a TIME whose non-zero digits were all cut just now: there is no significant digit
  // to count from, so it takes the decimal zero.
  if (bcd == 0) {
    v[0] = dec_zero_byte;
    std::memset(v + 1, 0, static_cast<std::size_t>(len - 1));
    return status;
  }
  // 00:00:00.5 has six leading zeros, so e = 0 and the header is 0xC00; 00:00:00.05 has seven, so
  // e = -1 and the header is 0xBFF - 1 = 0xBFE.
  const int lead = leading_zero_nibbles(bcd);
  const int e = lay.integer_digits - lead;
  const int field = e >= 0 ? dec_exponent_bias + e : time_fraction_bias + e;
  const int header_bits = 4 * dec_exponent_nibbles;
  // The left shift removes the leading zeros and the right shift makes room for the header. At
  // most 23 digits and 3 header nibbles are in use, so no digit falls off the end.
  const u128 out =
      (u128{static_cast<std::uint32_t>(field)} << (128 - header_bits)) | ((bcd << (4 * lead)) >> header_bits);
  store_bytes(v, len, out);
  return status;
}

// Signed count reading shared by intervals and exact numbers: sign, exponent, then the
// digits into an integer part (at most 12 digits) and nine fraction positions.
std::int32_t read_count(double* count, std::int32_t* nanos, const std::uint8_t* v, std::int32_t p,
                        bool numeric) {
  // At most 12 digits reach this sum, so its conversion to double below is exact.
  std::uint64_t integer = 0;
  std::int64_t fraction = 0;
  const bool negative = is_negative(v);
  if (negative || exponent_field(v) != dec_zero_exponent_field) {
    const int e = exponent_field(v) - dec_exponent_bias;
    // An exact number may be smaller than a nanosecond: with e at -9 or less no digit is visited
    // below and it reads as 0.
    const int min_e = numeric ? dec_min_stored_exponent : (negative ? -8 : -9);
    if (e > 12 || e < min_e) return dt_bad_arg;
    // Digits from the first: integer digits while k <= 0, then fraction positions k = 1..9.
    const int nibbles = std::min(2 * stored_length(p) - 3, e + 9);
    static constexpr std::array<std::int32_t, 10> place = {0,     100000000, 10000000, 1000000, 100000,
                                                           10000, 1000,      100,      10,      1};
    bool bad = false;
    const auto add = [&](int i, int digit) {
      bad |= digit > 9;
      // With e = 2 the digits 9 0 2 5 get k = -1, 0, 1, 2, which makes integer 90 and fraction 2 *
      // 10^8 + 5 * 10^7 = 250000000.
      const int k = i - e + 1;
      if (k <= 0) {
        integer = integer * 10 + static_cast<std::uint64_t>(digit);
      } else {
        fraction += static_cast<std::int64_t>(digit) * place[static_cast<std::size_t>(k)];
      }
    };
    for (int i = 0; i < nibbles; ++i) add(i, digit_at(v, i + 1));
    if (bad) return dt_bad_arg;
  }
  double c = static_cast<double>(integer);
  // Both parts take the sign, so -2.7 reads as -2 and -700000000.
  if (negative) {
    c = -c;
    fraction = -fraction;
  }
  if (count != nullptr) *count = c;
  if (nanos != nullptr) *nanos = static_cast<std::int32_t>(fraction);
  return dt_ok;
}

}  // namespace

std::int32_t extract_fields(const std::uint8_t* buf, const std::int32_t* desc, std::int32_t cls,
                            DatetimeFields& f) {
  if (!is_clock_class(cls)) return dt_bad_arg;
  u128 bcd = 0;
  // f is filled only once the form has been accepted, so a failed read leaves the caller's fields
  // as they were.
  const std::int32_t status = read_clock(dt_value(buf, desc), desc[dtd_precision], cls, bcd);
  if (status != dt_ok) return status;
  int at = 0;
  if (cls != cls_time) {
    // 20031115 splits into 20031115 / 10000 = 2003, 200311 % 100 = 11 and 20031115 % 100 = 15; the
    // six time digits below split the same way.
    const std::uint32_t date = digits::bcd8_to_bin(bcd_at(bcd, 0, 8));
    f.year = static_cast<std::int32_t>(date / 10000);
    f.month = static_cast<std::int32_t>(date / 100 % 100);
    f.day = static_cast<std::int32_t>(date % 100);
    at = 8;
  }
  if (cls != cls_date) {
    const std::uint32_t time = digits::bcd8_to_bin(bcd_at(bcd, at, 6));
    f.hour = static_cast<std::int32_t>(time / 10000);
    f.minute = static_cast<std::int32_t>(time / 100 % 100);
    f.second = static_cast<std::int32_t>(time % 100);
    // The converter takes eight digits, so the ninth is added apart. read_clock has cleared the
    // positions beyond the precision, so .25 reads as 25000000 * 10 + 0 = 250000000.
    f.nanos =
        static_cast<std::int32_t>(digits::bcd8_to_bin(bcd_at(bcd, at + 6, 8)) * 10 + bcd_at(bcd, at + 14, 1));
  }
  return dt_ok;
}

std::int32_t merge_fields(std::uint8_t* buf, const std::int32_t* desc, std::int32_t cls,
                          const DatetimeFields& f) {
  if (!is_clock_class(cls)) return dt_bad_arg;
  // Each field spelled by its low digits (no range check).
  const auto low = [](std::int32_t x, std::uint32_t modulus) {
    // The cast and the modulus keep each field to its own width, so a bad one cannot spill into
    // its neighbour. It is not reported either: -1 in a two-digit field becomes 4294967295 % 100 =
    // 95, so ranges have to be checked before the call.
    return static_cast<std::uint32_t>(x) % modulus;
  };
  u128 bcd = 0;
  int digit_count = 0;
  if (cls != cls_time) {
    bcd = digits::bin_to_bcd8(low(f.year, 10000) * 10000 + low(f.month, 100) * 100 + low(f.day, 100));
    digit_count = 8;
  }
  if (cls != cls_date) {
    const std::uint32_t time =
        digits::bin_to_bcd8(low(f.hour, 100) * 10000 + low(f.minute, 100) * 100 + low(f.second, 100));
    const std::uint32_t nanos = low(f.nanos, 1000000000);
    bcd = (bcd << 24) | (time & 0xFFFFFF);
    // Nine nanosecond digits take 36 bits: eight from the converter, moved up one nibble, and the
    // ninth below them.
    bcd = (bcd << 36) | (u128{digits::bin_to_bcd8(nanos / 10)} << 4) | (nanos % 10);
    digit_count += 15;
  }
  // write_clock expects the first digit in the top nibble, so 8, 15 or 23 digits move up by 96, 68
  // or 36 bits.
  return write_clock(dt_value(buf, desc), desc[dtd_precision], cls, bcd << (128 - 4 * digit_count));
}

namespace {

// The fields of a value of class 1..3 into the caller's words (0 or -5; nothing set on -5).
std::int32_t extract_clock(std::int32_t cls, std::int32_t& year, std::int32_t& month, std::int32_t& day,
                           std::int32_t& hour, std::int32_t& minute, std::int32_t& second,
                           std::int32_t& nanos, const std::uint8_t* buf, const std::int32_t* desc) {
  // Reading into a local keeps the caller's words intact on an error; fields the class lacks come
  // out as the defaults of DatetimeFields.
  DatetimeFields f;
  const std::int32_t status = extract_fields(buf, desc, cls, f);
  if (status == dt_ok) {
    year = f.year;
    month = f.month;
    day = f.day;
    hour = f.hour;
    minute = f.minute;
    second = f.second;
    nanos = f.nanos;
  }
  return status;
}

}  // namespace

std::int32_t extract_from_date(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                               const std::uint8_t* buf, const std::int32_t* desc) {
  std::int32_t unused[4];
  return extract_clock(cls_date, year, month, day, unused[0], unused[1], unused[2], unused[3], buf, desc);
}

std::int32_t extract_from_time(std::int32_t& hour, std::int32_t& minute, std::int32_t& second,
                               std::int32_t& nanos, const std::uint8_t* buf, const std::int32_t* desc) {
  std::int32_t unused[3];
  return extract_clock(cls_time, unused[0], unused[1], unused[2], hour, minute, second, nanos, buf, desc);
}

std::int32_t extract_from_timestamp(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                                    std::int32_t& hour, std::int32_t& minute, std::int32_t& second,
                                    std::int32_t& nanos, const std::uint8_t* buf, const std::int32_t* desc) {
  return extract_clock(cls_timestamp, year, month, day, hour, minute, second, nanos, buf, desc);
}

std::int32_t merge_into_date(std::uint8_t* buf, const std::int32_t* desc, std::int32_t year,
                             std::int32_t month, std::int32_t day) {
  return merge_fields(buf, desc, cls_date, {year, month, day});
}

std::int32_t merge_into_time(std::uint8_t* buf, const std::int32_t* desc, std::int32_t hour,
                             std::int32_t minute, std::int32_t second, std::int32_t nanos) {
  // The three ones stand in the date fields, which merge_fields does not read for cls_time.
  return merge_fields(buf, desc, cls_time, {1, 1, 1, hour, minute, second, nanos});
}

std::int32_t merge_into_timestamp(std::uint8_t* buf, const std::int32_t* desc, std::int32_t year,
                                  std::int32_t month, std::int32_t day, std::int32_t hour,
                                  std::int32_t minute, std::int32_t second, std::int32_t nanos) {
  return merge_fields(buf, desc, cls_timestamp, {year, month, day, hour, minute, second, nanos});
}

std::int32_t extract_interval(double* count, std::int32_t* nanos, const std::uint8_t* buf,
                              const std::int32_t* desc) {
  const std::int32_t p = desc[dtd_precision];
  // Tighter than the bound in merge_interval, which accepts precisions up to dec_max_precision.
  if (p < 0 || p > 26) return dt_bad_arg;
  return read_count(count, nanos, dt_value(buf, desc), p, false);
}

std::int32_t extract_numeric(double* count, std::int32_t* nanos, const std::uint8_t* buf,
                             const std::int32_t* desc) {
  const std::int32_t p = desc[dtd_precision];
  if (!valid_precision(p)) return dt_bad_arg;
  // The last argument changes only the lower exponent bound; more than 12 integer digits are
  // refused here too.
  return read_count(count, nanos, dt_value(buf, desc), p, true);
}

std::int32_t merge_interval(std::uint8_t* buf, const std::int32_t* desc, double count, std::int64_t nanos) {
  const std::int32_t p = desc[dtd_precision];
  const std::int32_t s = desc[dtd_scale];
  if (p < 0 || p > dec_max_precision) return dt_bad_arg;
  // NaN has to be caught before the sign test, which would convert it to an integer.
  if (std::isnan(count)) return dt_above;
  // A fraction in count is dropped; the fraction comes from nanos alone. The shortcut for the sign
  // below holds while nanos stays within 3 * 10^9 either way.
  double c = std::trunc(count);
  // The sign of c + nanos / 10^9; only a count below 3 can be outweighed by the nanoseconds.
  const bool negative =
      std::fabs(c) >= 3 ? c < 0 : static_cast<std::int64_t>(c) * nanos_per_second + nanos < 0;
  // From here on c and nanos describe the magnitude; the sign comes back in the last step.
  if (negative) {
    c = -c;
    nanos = -nanos;
  }
  std::int64_t carry = nanos / nanos_per_second;
  nanos -= carry * nanos_per_second;
  // The two parts may differ in sign: 1 and -200000000 give carry 0, so one second is borrowed,
  // leaving 0 and 800000000.
  if (nanos < 0) {
    nanos += nanos_per_second;
    --carry;
  }
  c += static_cast<double>(carry);

  // Integer digits, then nine fraction digits.
  char digits[dec_max_precision + 1 + 9];
  int ni = 0;
  // Infinity stops here as well, so to_chars below produces at most 45 digits and the buffer
  // suffices.
  if (!(c < 1e45)) return dt_overflow(negative);
  // Below 10^18 the count fits 64 bits; its digits come out last first and are reversed through
  // tmp. A count of 0 yields no digit at all, so ni stays 0.
  if (c < 1e18) {
    auto u = static_cast<std::uint64_t>(c);
    char tmp[20];
    int n = 0;
    while (u != 0) {
      tmp[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    }
    while (n > 0) digits[ni++] = tmp[--n];
  } else {
    ni = static_cast<int>(
        std::to_chars(digits, digits + dec_max_precision + 1, c, std::chars_format::fixed, 0).ptr - digits);
  }
  auto ns = static_cast<std::uint32_t>(nanos);
  for (int k = 8; k >= 0; --k) {
    digits[ni + k] = static_cast<char>('0' + ns % 10);
    ns /= 10;
  }
  int first = 0;  // first significant digit
  // Zeros after the point matter only when there are no integer digits: 0.05 gives 050000000, so
  // first = 1 and e = -1.
  if (ni == 0) {
    while (first < 9 && digits[first] == '0') ++first;
  }
  const int e = ni > 0 ? ni : (first == 9 ? 0 : -first);
  // Precision 8 with scale 1 has room for 7 integer digits. The test comes before the first write
  // to buf, so an overflow leaves the old value in place.
  if (e > p - std::max(s, 0)) return dt_overflow(negative);

  // Fraction positions kept: up to the scale (all nine for a floating scale) and while the
  // digits from the first significant one number at most p.
  int keep = s < 0 ? 9 : std::min(s, 9);
  // Zeros before the first significant digit are not stored and use up no precision, hence p +
  // first. For 12.345678 with precision 4 and scale 2, keep is 2 and the value becomes 12.34 with
  // a warning.
  keep = std::min(keep, ni > 0 ? p - ni : p + first);
  bool lost = false;
  for (int k = std::max(keep, 0); k < 9; ++k) lost |= digits[ni + k] != '0';
  const std::int32_t status = lost ? dt_fraction_cut : dt_ok;
  const int end = ni + std::max(keep, 0);  // digits[first, end) are written

  std::uint8_t* v = dt_value(buf, desc);
  const int len = stored_length(p);
  std::memset(v, 0, static_cast<std::size_t>(len));
  // Zero, or a fraction cut away entirely: 0.004 at scale 2 has first = 2 and end = 2. It is
  // stored without a sign even when negative is set.
  if (first >= end) {
    v[0] = dec_zero_byte;
    return status;
  }
  set_exponent_field(v, dec_exponent_bias + e);
  for (int j = first; j < end; ++j) set_digit(v, j - first + 1, digits[j] - '0');
  // Works on the finished positive form, so header and digits have to be in place first.
  if (negative) complement(v, p);
  return status;
}

// code indexes dtcb4m unchecked and must be 4..16; fields the type does not name stay 0.
IntervalFields split_interval(std::int32_t code, std::int64_t count, std::int32_t nanos) {
  IntervalFields v;
  auto& f = v.field;
  if (dtcb4m[static_cast<std::size_t>(code)] == cls_year_month) {
    // For YEAR TO MONTH, -23 months give -23 / 12 = -1 year and -23 + 12 = -11 months. For MONTH
    // the year stays 0, so the next line yields the whole count.
    if (code != iv_month) f[if_year] = count / 12;
    if (code != iv_year) f[if_month] = count - 12 * f[if_year];
    return v;
  }
  const std::int64_t d = count / 86400;
  const std::int64_t r = count - 86400 * d;
  switch (code) {
    case iv_day:
      f[if_day] = d;
      break;
    case iv_hour:
      f[if_hour] = count / 3600;
      break;
    case iv_minute:
      f[if_minute] = count / 60;
      break;
    case iv_second:
      f[if_second] = count;
      break;
    case iv_day_to_hour:
    case iv_day_to_minute:
    case iv_day_to_second:
      // -1 02:03:04 is -93784 seconds: d = -1 and r = -7384, then -2 hours, -184 / 60 = -3 minutes
      // and -4 seconds.
      f[if_day] = d;
      f[if_hour] = r / 3600;
      if (code != iv_day_to_hour) f[if_minute] = r % 3600 / 60;
      if (code == iv_day_to_second) f[if_second] = r % 60;
      break;
    case iv_hour_to_minute:
    case iv_hour_to_second:
      // Hours are not reduced by whole days: 91800 seconds is 25:30.
      f[if_hour] = count / 3600;
      f[if_minute] = (count - 3600 * f[if_hour]) / 60;
      if (code == iv_hour_to_second) f[if_second] = count % 60;
      break;
    default:  // MINUTE TO SECOND
      f[if_minute] = count / 60;
      f[if_second] = count - 60 * f[if_minute];
      break;
  }
  // For the other types nanos is ignored and the result keeps 0.
  if (ends_in_second(code)) v.nanos = nanos;
  return v;
}

std::int32_t validate_date(std::int32_t year, std::int32_t month, std::int32_t day) {
  // A bad year reports its direction, a bad month or day just dt_out_of_range.
  if (year < 1) return dt_below;
  if (year > 9999) return dt_above;
  return calendar::valid_month_day(year, month, day) ? dt_ok : dt_out_of_range;
}

std::int32_t validate_time(std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t nanos) {
  // The unsigned casts turn a negative field into a huge number, so one comparison tests both
  // bounds.
  const bool ok = static_cast<std::uint32_t>(hour) < 24 && static_cast<std::uint32_t>(minute) < 60 &&
                  static_cast<std::uint32_t>(second) < 60 && static_cast<std::uint32_t>(nanos) < 1000000000U;
  return ok ? dt_ok : dt_out_of_range;
}

std::int32_t validate_precision(double value, std::int32_t leading) {
  // Entry L is 10^L; entry 0 admits only zero.
  static constexpr std::array<double, 14> maxvalues = {0.0, 1e1, 1e2, 1e3,  1e4,  1e5,  1e6,
                                                       1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};
  const std::int32_t l = (leading < 0 || leading > 13) ? 13 : leading;
  // With leading 2 the limit is 10^2: 99 fits, 100 does not. Zero is tested apart because no
  // magnitude lies below the 0.0 of entry 0.
  return (value == 0 || std::fabs(value) < maxvalues[static_cast<std::size_t>(l)]) ? 1 : 0;
}

}  // namespace tavik

using namespace tavik;

std::int32_t mdrdtm_c(std::int32_t* status, std::int32_t code) {
  // Codes 33..48 fold onto 1..16; 32 itself is not folded and fails the check below.
  const std::int32_t c = (code > dt_alternate && code <= dt_alternate + 16) ? code - dt_alternate : code;
  if (!valid_type_code(c)) {
    *status = dt_bad_arg;
    return 0;
  }
  *status = dt_ok;
  return dtcb4m[static_cast<std::size_t>(c)];
}

std::int32_t mdrdtm(std::int32_t* status, const std::int32_t* code) { return mdrdtm_c(status, *code); }

void mdrdtx_c(std::int32_t* status, std::int32_t code, std::int32_t* fraction, std::int32_t* leading,
              std::int32_t* precision, std::int32_t* scale) {
  *status = dt_bad_arg;
  // The preset dt_bad_arg stands unless one of the two pairs below is wholly -1; an invalid code
  // leaves all four words alone.
  if (!valid_type_code(code)) return;
  const std::int32_t extra = to_internal_precision[static_cast<std::size_t>(code)];
  // DAY TO SECOND with leading 2 and fraction 1 gets scale 1 and precision 2 + 5 + 1 = 8; TIME
  // with fraction 6 gets 12.
  if (*precision == -1 && *scale == -1) {
    *scale = (code == dt_time || code == dt_timestamp || ends_in_second(code)) ? *fraction : 0;
    switch (code) {
      case dt_date:
        *precision = 8;
        break;
      case dt_time:
        *precision = *scale + 6;
        break;
      case dt_timestamp:
        *precision = *scale + 14;
        break;
      default:
        *precision = *leading + extra + *scale;
        break;
    }
    *status = dt_ok;
  }
  // The inverse: precision 8 and scale 1 of DAY TO SECOND give back leading 8 - 5 - 1 = 2.
  if (*fraction == -1 && *leading == -1) {
    *fraction = *scale;
    *leading = code <= dt_timestamp ? 0 : *precision - extra - *scale;
    *status = dt_ok;
  }
}

void mdrdtx(std::int32_t* status, const std::int32_t* code, std::int32_t* fraction, std::int32_t* leading,
            std::int32_t* precision, std::int32_t* scale) {
  mdrdtx_c(status, *code, fraction, leading, precision, scale);
}

void mdrdtvalidate_c(std::int32_t* status, const std::uint8_t* value, const std::int32_t* desc,
                     std::int32_t code) {
  // The checks go from code to class, NULL, form and ranges, and the first that fails decides the
  // status.
  if (code < dt_date || code > dt_timestamp) {
    *status = dt_bad_arg;
    return;
  }
  if (desc[dtd_class] != dtcb4m[static_cast<std::size_t>(code)]) {
    *status = dt_class_mismatch;
    return;
  }
  // Has to precede extract_fields, which makes no test for NULL.
  if (dt_is_null(value, desc)) {
    *status = dt_null;
    return;
  }
  DatetimeFields f;
  // code can serve as the class, since dtcb4m maps each of 1..3 to itself.
  const std::int32_t read = extract_fields(value, desc, code, f);
  if (read != dt_ok) {
    *status = read;
    return;
  }
  // 20030229 is well formed and gets this far, but has no place in the calendar. Whatever
  // validate_date reports, below and above included, ends up as dt_out_of_range.
  const bool date_ok = code == dt_time || validate_date(f.year, f.month, f.day) == dt_ok;
  const bool time_ok = code == dt_date || validate_time(f.hour, f.minute, f.second, f.nanos) == dt_ok;
  *status = (date_ok && time_ok) ? dt_ok : dt_out_of_range;
}

void mdrdtvalidate(std::int32_t* status, const std::uint8_t* value, const std::int32_t* desc,
                   const std::int32_t* code) {
  mdrdtvalidate_c(status, value, desc, *code);
}
