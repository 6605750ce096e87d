// A double written right-aligned in free form: fixed notation when it fits the field,
// else exponent notation with as many mantissa digits as fit.
//
// The digits (15 significant, trailing zeros dropped) and the decimal exponent come from
// the 30-character exponent form of the number-text routines. Fixed notation keeps at
// least one digit behind the point; a value below 1 is shown fixed only when all of its
// digits fit, a larger one when its integer digits and one fraction digit do.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "types/decimal/number_text.h"
#include "types/editmask/edit_mask_format.h"

namespace {

constexpr std::int32_t kFormWidth = 30;  // blanks(9) sign d . 14 digits E sign dd
constexpr std::int32_t kSignAt = 9;
constexpr std::int32_t kMantissaDigits = 15;
constexpr std::int32_t kExponentAt = 27;

struct FreeForm {
  std::array<std::uint8_t, kMantissaDigits> digit{};
  std::int32_t count = 0;  // significant digits, at least 1
  std::int32_t exponent = 0;
  bool negative = false;
};

bool free_form_of(double value, FreeForm& f) {
  std::array<std::uint8_t, kFormWidth> form{};
  std::int32_t status = 0;
  mdrccf_c(form.data(), 0, kFormWidth, value, &status);
  if (status < 0) return false;
  f.negative = form[kSignAt] == '-';
  f.digit[0] = form[kSignAt + 1];
  std::copy_n(form.begin() + kSignAt + 3, kMantissaDigits - 1, f.digit.begin() + 1);
  f.count = kMantissaDigits;
  while (f.count > 1 && f.digit[static_cast<std::size_t>(f.count - 1)] == '0') --f.count;
  f.exponent = (form[kExponentAt + 1] - '0') * 10 + (form[kExponentAt + 2] - '0');
  if (form[kExponentAt] == '-') f.exponent = -f.exponent;
  return true;
}

// The text of f in at most `room` characters (the sign not included); its length, or 0
// when not even the shortest exponent notation fits.
std::int32_t free_form_text(const FreeForm& f, std::int32_t room, std::array<std::uint8_t, 160>& text) {
  std::int32_t n = 0;
  auto put = [&](std::uint8_t c) { text[static_cast<std::size_t>(n++)] = c; };
  auto digit = [&](std::int32_t i) { return i < f.count ? f.digit[static_cast<std::size_t>(i)] : '0'; };
  const std::int32_t x = f.exponent;
  if (x < 0 && 1 - x + f.count <= room) {  // "0." then -x-1 zeros and the digits
    put('0');
    put('.');
    for (std::int32_t k = 0; k < -x - 1; ++k) put('0');
    for (std::int32_t i = 0; i < f.count; ++i) put(digit(i));
    return n;
  }
  if (x >= 0 && x + 3 <= room) {  // integer digits, the point, fraction digits as room allows
    for (std::int32_t i = 0; i <= x; ++i) put(digit(i));
    put('.');
    put(digit(x + 1));
    for (std::int32_t i = x + 2; i < f.count && n < room; ++i) put(digit(i));
    return n;
  }
  const std::int32_t magnitude = std::abs(x);
  const std::int32_t tail = 1 + (x < 0 ? 1 : 0) + (magnitude > 9 ? 2 : 1);  // E, sign, digits
  const std::int32_t mantissa_room = room - tail;
  if (mantissa_room < 1) return 0;
  put(digit(0));
  if (f.count > 1 && mantissa_room >= 3) {
    put('.');
    for (std::int32_t i = 1; i < f.count && n < mantissa_room; ++i) put(digit(i));
  }
  put('E');
  if (x < 0) put('-');
  if (magnitude > 9) put(static_cast<std::uint8_t>('0' + magnitude / 10));
  put(static_cast<std::uint8_t>('0' + magnitude % 10));
  return n;
}

}  // namespace

void mirccf_c(std::uint8_t* field, std::int32_t field_off, std::int32_t width, double value, std::int32_t* status) {
  if (width < 0) {
    *status = -2;
    return;
  }
  std::uint8_t* out = field + field_off;
  FreeForm f;
  std::array<std::uint8_t, 160> text{};
  const bool known = free_form_of(value, f);
  const std::int32_t room = width - (f.negative ? 1 : 0);
  const std::int32_t n = known ? free_form_text(f, room, text) : 0;
  if (n == 0) {
    std::fill(out, out + width, '*');
    *status = 1;
    return;
  }
  std::fill(out, out + width, ' ');
  std::copy(text.begin(), text.begin() + n, out + width - n);
  if (f.negative) out[width - n - 1] = '-';
  *status = 0;
}

void mirccf(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* width, const double* value,
            std::int32_t* status) {
  mirccf_c(field, *field_off, *width, *value, status);
}
