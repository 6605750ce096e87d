// Text fields and binary numbers: the number scanner and the integer, unsigned and double
// field conversions.
//
// The scanner decides whether a text is a number, its kind and its 32-bit integer part;
// the double of a valid text is its correctly rounded value, read with the
// locale-independent <charconv> conversions. Doubles are written with <charconv> too, so
// no text depends on the process locale.
#include "types/decimal/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_form.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/numeric_status.h"

namespace tavik {
namespace {

constexpr std::int32_t int_marker = std::numeric_limits<std::int32_t>::min();  // 0x80000000
constexpr double double_marker = -std::numeric_limits<double>::max();
constexpr double largest_double = std::numeric_limits<double>::max();
constexpr std::int32_t int_limit = std::numeric_limits<std::int32_t>::max();

// Status words of the field conversions.
constexpr std::int32_t field_done = 0;
constexpr std::int32_t field_missing = -1;  // invalid text, bad length or missing value
constexpr std::int32_t field_range = 2;     // out of the target's range
constexpr std::int32_t field_clamped = 3;   // a double beyond +-9.4E+99 written clamped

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

}  // namespace

std::int32_t mdr_num(const std::uint8_t* text, std::int32_t length, std::int32_t* integer, double* number) {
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

// Reads a double field: the scanner code, or scan_invalid for a bad length.
std::int32_t read_double(double* number, const std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                         std::int32_t* status) {
  std::int32_t ignored = 0;
  double d = 0.0;
  const std::int32_t code = length <= 0 ? scan_invalid : mdr_num(buf + offset, length, &ignored, &d);
  if (code == scan_invalid) {
    *number = double_marker;
    *status = field_missing;
  } else {
    *number = d;
    *status = code == scan_out_of_range ? 1 : field_done;
  }
  return code;
}

}  // namespace
}  // namespace tavik

using namespace tavik;

void mdrcci_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length, std::int32_t integer,
              std::int32_t* status) {
  std::uint8_t* field = buf + offset;
  if (length <= 0 || integer == int_marker) {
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
    *integer = int_marker;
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

void mdrccf_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length, double number,
              std::int32_t* status) {
  constexpr double clamp = 9.4E+99;
  constexpr double tiny = 1E-99;
  constexpr std::int32_t min_field = 6;  // sign, digit, 'E', exponent sign, two digits
  std::uint8_t* field = buf + offset;
  if (length < min_field || number == double_marker || std::isnan(number)) {
    fill(field, length, '\0');
    *status = field_missing;
    return;
  }
  *status = field_done;
  if (number > clamp || number < -clamp) {
    number = number > 0 ? clamp : -clamp;
    *status = field_clamped;
  } else if (number != 0 && std::fabs(number) < tiny) {
    number = 0.0;
  }
  const int digits = std::max(std::min(length - min_field, 15), 1);
  const int blanks = std::max(length - min_field - digits, 0);
  // 16 significant digits, as "%.15E" prints them: d.ddddddddddddddde+xx.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, number, std::chars_format::scientific, 15).ptr;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  char mantissa[16];
  mantissa[0] = p[0];
  std::memcpy(mantissa + 1, p + 2, 15);
  int exponent = 0;
  std::from_chars(p + 18 + (p[18] == '+' ? 1 : 0), end, exponent);
  // Round to `digits` digits, halves up.
  if (digits < 16 && mantissa[digits] >= '5') {
    int i = digits - 1;
    while (i >= 0 && mantissa[i] == '9') mantissa[i--] = '0';
    if (i >= 0) {
      ++mantissa[i];
    } else {
      mantissa[0] = '1';
      ++exponent;
    }
  }
  bool all_zero = true;
  for (int i = 0; i < digits; ++i) all_zero &= mantissa[i] == '0';
  std::uint8_t* out = field;
  fill(out, blanks, ' ');
  out += blanks;
  *out++ = (negative && !all_zero) ? '-' : ' ';
  *out++ = static_cast<std::uint8_t>(mantissa[0]);
  if (digits > 1 || length == min_field + 1) *out++ = '.';
  for (int i = 1; i < digits; ++i) *out++ = static_cast<std::uint8_t>(mantissa[i]);
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int mag = exponent < 0 ? -exponent : exponent;
  *out++ = static_cast<std::uint8_t>('0' + mag / 10);
  *out = static_cast<std::uint8_t>('0' + mag % 10);
}

void mdrccf(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length, const double* number,
            std::int32_t* status) {
  mdrccf_c(buf, *offset, *length, *number, status);
}

void mdrcfc_c(double* number, const std::uint8_t* buf, std::int32_t offset, std::int32_t length,
              std::int32_t* status) {
  read_double(number, buf, offset, length, status);
}

std::int32_t mdrcfc(double* number, const std::uint8_t* buf, const std::int32_t* offset,
                    const std::int32_t* length, std::int32_t* status) {
  return read_double(number, buf, *offset, *length, status) + 1;
}

void mdrcfi_c(double* number, std::int32_t integer, std::int32_t* status) {
  if (integer == int_marker) {
    *number = double_marker;
    *status = field_missing;
    return;
  }
  *number = integer;
  *status = field_done;
}

void mdrcfi(double* number, const std::int32_t* integer, std::int32_t* status) {
  mdrcfi_c(number, *integer, status);
}

void mdrcif(std::int32_t* integer, const double* number, std::int32_t* status) {
  const double d = *number;
  if (d == double_marker || std::isnan(d)) {
    *integer = int_marker;
    *status = field_missing;
  } else if (d >= int_limit) {
    *integer = int_limit;
    *status = field_range;
  } else if (d <= -int_limit) {
    *integer = -int_limit;
    *status = field_range;
  } else {
    *integer = static_cast<std::int32_t>(std::trunc(d < 0 ? d - 0.5 : d + 0.5));  // half away from zero
    *status = field_done;
  }
}

namespace {
// Unsigned integers pass through a decimal of precision 45, scale 0.
constexpr std::int32_t unsigned_desc[3] = {0, dec_max_precision, 0};
}  // namespace

void mdrccu_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, std::int32_t length,
              std::uint32_t integer) {
  std::uint8_t v[dec_max_bytes];
  std::int32_t conv = num_exact;
  mdrcxu_c(&conv, v, unsigned_desc, integer);
  if (conv == num_over_neg || conv == num_div_zero) {
    fill(buf + offset, length, '*');
    *status = conv;
  } else if (conv == num_lost || conv == num_exact || conv == num_null) {
    std::int32_t written = num_exact;
    mdrccx_c(&written, buf, offset, length, -2, v, unsigned_desc);
    *status = written != num_exact ? written : conv;
  } else {
    setnullc(buf, offset, length);
    *status = conv;
  }
}

void mdrcuc_c(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* text, std::int32_t start,
              std::int32_t length) {
  std::uint8_t v[dec_max_bytes];
  std::int32_t parsed = num_exact;
  mdrcxc_c(&parsed, v, unsigned_desc, text, start, length);
  if (parsed != num_lost && parsed != num_exact && parsed != num_null) {
    *integer = 0;
    *status = parsed;
    return;
  }
  std::int32_t conv = num_exact;
  mdrcux(&conv, integer, v, unsigned_desc);
  *status = conv != num_exact ? conv : parsed;
}
