// Number texts in fields: the scanner and the 32-bit integer fields.
//
// The scanner decides whether a text is a number, its kind and its 32-bit integer part;
// the double of a valid text is its correctly rounded value, read with the
// locale-independent <charconv> conversion, so no reading depends on the process locale.
#include "runtime/text/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tavik {
namespace {

constexpr double largest_double = std::numeric_limits<double>::max();
constexpr std::int32_t int_limit = std::numeric_limits<std::int32_t>::max();

// ---- Scanner tables ----

enum ScanClass : std::uint8_t { c_blank, c_digit, c_sign, c_point, c_exp, c_other };

constexpr ScanClass scan_class(std::uint8_t c) {
  if (c == ' ') return c_blank;
  if (c >= '0' && c <= '9') return c_digit;
  if (c == '+' || c == '-') return c_sign;
  if (c == '.') return c_point;
  if (c == 'E' || c == 'e') return c_exp;
  return c_other;  // NUL, tab and codes from 128 on included
}

constexpr std::int8_t x = -1;
// States: 0 start, 1 after the sign, 2 integer digits, 3 point, 4 fraction digits, 5 after
// the exponent letter, 6 after the exponent sign, 7 exponent digits, 8 blanks after an
// integer, 9 blanks after a decimal number. Columns: blank, digit, sign, point, exponent
// letter, other.
constexpr std::int8_t scan_next[10][6] = {
    {0, 2, 1, 3, x, x}, {x, 2, x, 3, x, x}, {8, 2, x, 3, 5, x}, {9, 4, x, x, 5, x}, {9, 4, x, x, 5, x},
    {x, 7, 6, x, x, x}, {x, 7, x, x, x, x}, {9, 7, x, x, x, x}, {8, x, x, x, x, x}, {9, x, x, x, x, x},
};
// End of text in each state: invalid, an integer text or a decimal text.
constexpr std::int8_t scan_end[10] = {x, x, scan_integer, scan_decimal, scan_decimal,
                                      x, x, scan_decimal, scan_integer, scan_decimal};

// Largest decimal exponent of a value the scanner reads, and of an explicit negative
// exponent below which a text reads as 0.
constexpr std::int64_t max_decimal_exponent = 99;
// The exponent stops growing here; a longer exponent is out of range either way.
constexpr std::int64_t exponent_cap = 1000000000;

// A text of blanks around at most nine digits, the common shape of a stored statistic: its
// value without the scanner's double arithmetic, which gives the same. False for any other
// text, which the scanner reads.
bool read_short_integer(const std::uint8_t* text, std::int32_t length, std::int32_t* integer,
                        double* number) {
  constexpr std::int32_t max_digits = 9;
  std::int32_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  const std::int32_t first = i;
  std::int32_t value = 0;
  for (; i < length && i - first < max_digits && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  if (i == first) return false;
  while (i < length && text[i] == ' ') ++i;
  if (i != length) return false;
  *integer = value;
  *number = value;
  return true;
}

}  // namespace

std::int32_t mdr_num(const std::uint8_t* text, std::int32_t length, std::int32_t* integer, double* number) {
  if (read_short_integer(text, length, integer, number)) return scan_integer;
  if (length == 1 && text[0] == '.') return scan_invalid;
  bool negative = false;
  bool exp_negative = false;
  bool int_overflow = false;
  double mantissa = 0.0;
  double fraction = 0.0;
  std::int64_t int_acc = 0;
  std::int64_t significant = 0;  // significant integer digits, less leading fraction zeros
  std::int64_t exponent = 0;
  std::int32_t first = -1;  // the number's first and last characters
  std::int32_t last = -1;
  int state = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t c = text[i];
    const int next = scan_next[state][scan_class(c)];
    if (next < 0) return scan_invalid;
    const int d = c - '0';
    switch (next) {
      case 1:
        negative = c == '-';
        break;
      case 2:
        mantissa = mantissa * 10 + d;
        if (mantissa <= int_limit) {
          int_acc = int_acc * 10 + d;
        } else {
          int_overflow = true;
        }
        if (mantissa > 0) ++significant;
        break;
      case 4:
        fraction = fraction * 10 + d;
        if (d == 0 && mantissa == 0 && fraction == 0) --significant;  // a leading fraction zero
        break;
      case 6:
        exp_negative = c == '-';
        break;
      case 7:
        exponent = std::min(exponent * 10 + d, exponent_cap);
        break;
      default:
        break;
    }
    if (next != 0 && next != 8 && next != 9) {
      if (first < 0) first = i;
      last = i;
    }
    state = next;
  }
  std::int32_t code = scan_end[state];
  if (code == scan_invalid) return scan_invalid;
  if (code == scan_integer && int_overflow) code = scan_big_integer;
  const auto signed_int = static_cast<std::int32_t>(negative ? -int_acc : int_acc);
  if ((mantissa == 0 && fraction == 0) || (exp_negative && exponent > max_decimal_exponent)) {
    *integer = 0;
    *number = 0.0;
    return code;
  }
  *integer = signed_int;
  if (significant + (exp_negative ? -exponent : exponent) - 1 > max_decimal_exponent) {
    *number = negative ? -largest_double : largest_double;
    return scan_out_of_range;
  }
  if (code == scan_integer) {
    // Digits that fit 32 bits are their double exactly: no conversion needed.
    *number = static_cast<double>(negative ? -int_acc : int_acc);
    return code;
  }
  const char* begin = reinterpret_cast<const char*>(text) + first;
  if (*begin == '+') ++begin;
  double d = 0.0;
  const auto r = std::from_chars(begin, reinterpret_cast<const char*>(text) + last + 1, d);
  *number = r.ec == std::errc() ? d : 0.0;  // out of range here can only be an underflow
  return code;
}

namespace {

void fill(std::uint8_t* field, std::int32_t length, std::uint8_t c) {
  if (length > 0) std::memset(field, c, static_cast<std::size_t>(length));
}

}  // namespace
}  // namespace tavik

using namespace tavik;

void mdrcci_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length, std::int32_t integer,
              std::int32_t* status) {
  std::uint8_t* field = buf + offset;
  if (length <= 0 || integer == missing_integer) {
    fill(field, length, '\0');
    *status = field_missing;
    return;
  }
  const bool negative = integer < 0;
  const std::uint32_t magnitude =
      negative ? 0U - static_cast<std::uint32_t>(integer) : static_cast<std::uint32_t>(integer);
  char digits[10];
  std::int32_t n = 0;
  for (std::uint32_t m = magnitude; n == 0 || m != 0; m /= 10)
    digits[9 - n++] = static_cast<char>('0' + m % 10);
  const std::int32_t width = n + (negative ? 1 : 0);
  if (width > length) {  // the largest number of the field's width
    fill(field, length, '9');
    if (negative) field[0] = length == 1 ? '0' : '-';
    *status = field_range;
    return;
  }
  fill(field, length - width, ' ');
  if (negative) field[length - width] = '-';
  std::memcpy(field + length - n, digits + 10 - n, static_cast<std::size_t>(n));
  *status = field_done;
}

void mdrcci(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length,
            const std::int32_t* integer, std::int32_t* status) {
  mdrcci_c(buf, *offset, *length, *integer, status);
}

void mdrcic_c(std::int32_t* integer, const std::uint8_t* buf, std::int32_t offset, std::int32_t length,
              std::int32_t* status) {
  std::int32_t i = 0;
  double d = 0.0;
  const std::int32_t code = length <= 0 ? scan_invalid : mdr_num(buf + offset, length, &i, &d);
  if (code == scan_invalid) {
    *integer = missing_integer;
    *status = field_missing;
    return;
  }
  if (code == scan_integer) {
    *integer = i;
    *status = field_done;
    return;
  }
  const double rounded = std::floor(d + 0.5);  // halves round up
  if (rounded > int_limit || rounded < -int_limit) {
    *integer = rounded > 0 ? int_limit : -int_limit;
    *status = field_range;
    return;
  }
  *integer = static_cast<std::int32_t>(rounded);
  *status = field_done;
}

void mdrcic(std::int32_t* integer, const std::uint8_t* buf, const std::int32_t* offset,
            const std::int32_t* length, std::int32_t* status) {
  mdrcic_c(integer, buf, *offset, *length, status);
}
