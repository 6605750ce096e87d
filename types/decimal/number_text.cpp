// Text fields and binary numbers: the double and unsigned field conversions. Texts are
// read with the number scanner of runtime/text/number_field.h; doubles are written with
// the locale-independent <charconv> conversion, so no text depends on the process locale.
#include "types/decimal/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/text/number_field.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_form.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/numeric_status.h"

namespace tavik {
namespace {

// Reading text below the range, such as -1E100, produces this same double with status 1, so
// callers must look at the status to tell it from a missing value.
constexpr double double_marker = -std::numeric_limits<double>::max();
// The lower limit is its negation, -2147483647, which leaves -2147483648 free as the missing-value
// mark.
constexpr std::int32_t int_limit = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t field_clamped = 3;  // a double beyond +-9.4E+99 written clamped

// The length test comes before the cast, since a negative length would turn into a huge size_t.
void fill(std::uint8_t* field, std::int32_t length, std::uint8_t c) {
  if (length > 0) std::memset(field, c, static_cast<std::size_t>(length));
}

// Reads a double field: the scanner code, or scan_invalid for a bad length.
std::int32_t read_double(double* number, const std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                         std::int32_t* status) {
  std::int32_t ignored = 0;
  double d = 0.0;
  // The length is checked first, so the scanner is not called for an empty or negative field. Its
  // integer result is dropped; only the double and the code are used.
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

// The field holds optional blanks, a sign column, the digits with a point, and a four-character
// exponent. Length 12 gives 6 digits and no blanks (" 1.50000E+00"); length 25 gives the full 15
// digits and 4 blanks.
void mdrccf_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length, double number,
              std::int32_t* status) {
  constexpr double clamp = 9.4E+99;
  constexpr double tiny = 1E-99;
  constexpr std::int32_t min_field = 6;  // sign, digit, 'E', exponent sign, two digits
  std::uint8_t* field = buf + offset;
  // NaN must be caught here, because it compares false with both clamp limits and would go on to
  // be formatted.
  if (length < min_field || number == double_marker || std::isnan(number)) {
    fill(field, length, '\0');
    *status = field_missing;
    return;
  }
  *status = field_done;
  // Infinities land here too. The limit also keeps the exponent at two digits after rounding:
  // 9.4E+99 cut to one digit is 9E+99, whereas 9.5E+99 would carry to 1E+100.
  if (number > clamp || number < -clamp) {
    number = number > 0 ? clamp : -clamp;
    *status = field_clamped;
  } else if (number != 0 && std::fabs(number) < tiny) {
    // Smaller magnitudes would need a three-digit negative exponent; 1E-100 is written as zero.
    number = 0.0;
  }
  const int digits = std::max(std::min(length - min_field, 15), 1);
  const int blanks = std::max(length - min_field - digits, 0);
  // 16 significant digits, as "%.15E" prints them: d.ddddddddddddddde+xx.
  char text[32];
  // to_chars adds no terminating zero, so the end pointer bounds the exponent parse. Past the
  // sign, the first digit is at 0, the point at 1, fifteen digits at 2 to 16, 'e' at 17 and the
  // exponent sign at 18.
  const char* end = std::to_chars(text, text + sizeof text, number, std::chars_format::scientific, 15).ptr;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  char mantissa[16];
  mantissa[0] = p[0];
  std::memcpy(mantissa + 1, p + 2, 15);
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  std::from_chars(p + 18 + (p[18] == '+' ? 1 : 0), end, exponent);
  // Round to `digits` digits, halves up.
  if (digits < 16 && mantissa[digits] >= '5') {
    // Carries leftward through nines. With 0.95 in one digit, the 9 becomes 0 and i drops to -1.
    int i = digits - 1;
    while (i >= 0 && mantissa[i] == '9') mantissa[i--] = '0';
    if (i >= 0) {
      ++mantissa[i];
    } else {
      // The carry left the front and the other digits are already zero, so 0.95 becomes 1 with its
      // exponent raised from -1 to 0.
      mantissa[0] = '1';
      ++exponent;
    }
  }
  // A zero gets a blank sign column, so -0.0 prints like 0.0.
  bool all_zero = true;
  for (int i = 0; i < digits; ++i) all_zero &= mantissa[i] == '0';
  std::uint8_t* out = field;
  fill(out, blanks, ' ');
  out += blanks;
  *out++ = (negative && !all_zero) ? '-' : ' ';
  *out++ = static_cast<std::uint8_t>(mantissa[0]);
  // At length 7 there is room for one digit only; the spare column takes a bare point, as in "
  // 2.E+00".
  if (digits > 1 || length == min_field + 1) *out++ = '.';
  for (int i = 1; i < digits; ++i) *out++ = static_cast<std::uint8_t>(mantissa[i]);
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  // The clamp and the zeroing of tiny values keep this below 100, so two digits suffice.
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
  // The shift by one turns the invalid code into 0 and leaves the successful codes positive.
  return read_double(number, buf, *offset, *length, status) + 1;
}

void mdrcfi_c(double* number, std::int32_t integer, std::int32_t* status) {
  if (integer == missing_integer) {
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
  // This test must precede the range tests, since the marker also lies below -int_limit and would
  // be reported as out of range.
  if (d == double_marker || std::isnan(d)) {
    *integer = missing_integer;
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
    // A failure while writing the text replaces the status of the first conversion; 123 in three
    // columns gives asterisks and -2.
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
  // Lost digits and NULL still go on to the second conversion: "1.5" ends as 1 with status -1.
  // Other failures stop here with 0, as "1e50" does.
  if (parsed != num_lost && parsed != num_exact && parsed != num_null) {
    *integer = 0;
    *status = parsed;
    return;
  }
  // The second conversion reports separately, so that its exact result does not hide digits lost
  // while parsing.
  std::int32_t conv = num_exact;
  mdrcux(&conv, integer, v, unsigned_desc);
  *status = conv != num_exact ? conv : parsed;
}
