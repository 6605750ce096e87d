// Showing numbers through edit masks: numeric pictures, free format and exponent
// notation.
//
// A numeric picture is filled from right to left: the "9" positions (always the rightmost
// digit positions) print a digit each; further left, digit positions print the value's
// digits while it has significant ones there. Where the walk passes the leading digit, a
// floating negative sign (when the picture has no sign position) and the prefix text go
// in, the sign taking the room of as many unused digit positions as it has characters.
// From there on, unused digit positions and literals outside quoted runs print only the
// substitute character. A value that does not fit shows the error text under the O
// switch, else exponent notation.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "types/decimal/number_text.h"
#include "types/editmask/edit_mask_format.h"
#include "types/editmask/edit_mask_place.h"

namespace {

using namespace tavik::edit_mask;

constexpr std::int32_t kWrongType = -1;
constexpr std::int32_t kOverflow = -2;
constexpr std::int32_t kBadArrangement = -8;
constexpr std::int32_t kNoFit = 1;  // internal: show the error text or exponent notation

// The significant digits of a value of 0 or more: digit[0].digit[1]... times 10^exponent,
// 16 digits as the "%.15E" form prints them.
struct Digits {
  char digit[16] = {};
  std::int32_t exponent = 0;

  // The digit of weight 10^w; 0 beyond the 16 significant digits and above the leading one.
  char at(std::int32_t w) const {
    const std::int32_t i = exponent - w;
    return i >= 0 && i < 16 ? digit[i] : '0';
  }
};

Digits digits_of(double magnitude) {
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 15).ptr;
  Digits d;
  d.digit[0] = text[0];
  std::memcpy(d.digit + 1, text + 2, 15);
  const char* e = text + 18;  // behind "d.ddddddddddddddde"
  std::from_chars(e + (*e == '+' ? 1 : 0), end, d.exponent);
  return d;
}

// Rounds to d decimals where that stays within 32-bit scaled values.
double round_to(double value, std::int32_t d) {
  if (d < 0 || d > 14) return value;
  const double scale = std::pow(10.0, d);
  if (!(std::fabs(value) < 2147483647.0 / scale)) return value;
  return value >= 0 ? std::floor(value * scale + 0.5) / scale : std::ceil(value * scale - 0.5) / scale;
}

// The formatted text, built from its right end towards the left.
class Backwards {
 public:
  bool prepend(std::span<const std::uint8_t> text) {
    if (static_cast<std::int32_t>(text.size()) > start_ - kFirst) return false;
    start_ -= static_cast<std::int32_t>(text.size());
    std::copy(text.begin(), text.end(), buf_.begin() + start_);
    return true;
  }
  bool prepend(std::uint8_t c) { return prepend(std::span<const std::uint8_t>(&c, 1)); }
  std::span<const std::uint8_t> text() const { return std::span(buf_).subspan(static_cast<std::size_t>(start_)); }

 private:
  static constexpr std::int32_t kSize = 256;
  static constexpr std::int32_t kFirst = kSize - kMaxFormatted;
  std::array<std::uint8_t, kSize> buf_{};
  std::int32_t start_ = kSize;
};

// Fills a numeric picture; 0, kNoFit or a negative result.
std::int32_t fill_picture(const MaskView& m, double value, Backwards& out) {
  Positions positions;
  const std::int32_t count = decode_positions(m, positions);
  if (count < 0) return kWrongType;

  const bool negative = value < 0;
  const std::int32_t d = m.decimals;
  Digits digits;
  std::int32_t significant = 0;  // digit positions the value's digits need
  if (value != 0) {
    digits = digits_of(std::fabs(value));
    if (digits.exponent < -d) return kNoFit;  // below one unit of the last decimal
    if (std::max(digits.exponent + 1, 0) > m.digits - d) return kNoFit;
    // A value below 1 still shows its units digit where the picture has one, so that the
    // literal before the decimals is not taken for a suppressed one.
    significant = std::min(std::max(digits.exponent, 0) + d + 1, m.digits);
  }
  const std::int32_t used = std::max(significant, m.nines);
  const std::int32_t unused = std::max(m.digits - used, 0);
  const auto sign_text = m.text(negative ? Text::negative : Text::positive);
  const bool floating_sign = negative && !m.sign_position;
  if (floating_sign && static_cast<std::int32_t>(sign_text.size()) > unused) return kNoFit;

  std::int32_t j = 0;             // digit positions walked
  bool passed = false;            // the walk has passed the leading digit
  std::int32_t taken = 0;         // unused digit positions still taken by the floating sign
  bool quoted = false;
  bool room = true;
  auto pass = [&] {
    if (passed) return;
    passed = true;
    room = room && out.prepend(m.text(Text::prefix));
    if (floating_sign) {
      room = room && out.prepend(sign_text);
      taken = static_cast<std::int32_t>(sign_text.size());
    }
  };
  auto suppressed = [&] {
    if (m.substitute != 0) room = room && out.prepend(m.substitute);
  };
  for (std::int32_t k = count - 1; k >= 0 && room; --k) {
    const Position p = positions[k];
    if (p.code == kQuote) {
      quoted = !quoted;
    } else if (p.code == kLiteral) {
      if (quoted || j < used) {
        room = out.prepend(p.character);
      } else {
        pass();
        suppressed();
      }
    } else if (p.code == kDigitZ || p.code == kDigit0 || p.code == kDigit9) {
      if (j < used) {
        room = out.prepend(value == 0 ? '0' : digits.at(j - d));
      } else {
        pass();
        if (taken > 0) {
          --taken;
        } else {
          suppressed();
        }
      }
      ++j;
    } else if (p.code == kMinus || p.code == kPlus || p.code == kEitherSign) {
      if (j >= used) pass();
      const bool shows = p.code == kEitherSign || (p.code == kMinus) == negative;
      if (shows) room = room && out.prepend(sign_text);
    } else {
      return kWrongType;
    }
  }
  if (room) pass();
  if (!room) return kOverflow;
  return j < used ? kBadArrangement : 0;
}

// Free format: fixed notation for exponents -5..5 (at most 6 significant digits and 5
// decimals, no trailing zeros), else 8 characters of exponent notation.
bool free_format_text(double value, std::array<std::uint8_t, 256>& work, std::span<const std::uint8_t>& text) {
  const Digits digits = digits_of(std::fabs(value));
  if (value != 0 && (digits.exponent < -5 || digits.exponent > 5)) {
    std::int32_t status = 0;
    mdrccf_c(work.data(), 0, 8, value, &status);
    text = std::span<const std::uint8_t>(work).first(8);
    return status >= 0;
  }
  // Built left to right in the work buffer.
  std::int32_t n = 0;
  if (value < 0) work[n++] = '-';
  if (value == 0 || digits.exponent < 0) {
    work[n++] = '0';
  } else {
    for (std::int32_t w = digits.exponent; w >= 0; --w) work[n++] = static_cast<std::uint8_t>(digits.at(w));
  }
  const std::int32_t point = n;
  work[n++] = '.';
  for (std::int32_t w = -1; w >= -5 && value != 0 && digits.exponent - w <= 5; --w) {
    work[n++] = static_cast<std::uint8_t>(digits.at(w));
  }
  while (n > point + 1 && work[n - 1] == '0') --n;
  if (n == point + 1) n = point;
  text = std::span<const std::uint8_t>(work).first(static_cast<std::size_t>(n));
  return true;
}

}  // namespace

void numms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
              std::int32_t mask_off, std::int32_t width, double value, std::int32_t* result) {
  MaskView m;
  std::uint8_t* out = field + field_off;
  if (!unpack(mask + mask_off, m) || (m.type != numeric && m.type != free_format && m.type != exponent)) {
    *result = kWrongType;
    return;
  }
  auto place = [&](std::span<const std::uint8_t> text) {
    return place_text(m, out, room, width, text, right, Overlong::error_text);
  };
  if (m.type != exponent) value = round_to(value, m.decimals);
  if (m.has_zero_text && value == 0) {
    *result = place(m.text(Text::zero));
    return;
  }
  std::array<std::uint8_t, 256> work{};
  // Exponent notation in n characters; false when the conversion fails.
  auto exponent_text = [&](std::int32_t n, std::span<const std::uint8_t>& text) {
    n = std::min(n, kMaxFormatted);
    std::int32_t status = 0;
    mdrccf_c(work.data(), 0, n, value, &status);
    text = std::span<const std::uint8_t>(work).first(static_cast<std::size_t>(std::max(n, 0)));
    return status >= 0;
  };

  std::span<const std::uint8_t> text;
  bool shown = std::isfinite(value);
  Backwards built;
  if (!shown) {
    // a failing digit conversion: the error text
  } else if (m.type == exponent) {
    shown = exponent_text(m.digits, text);
  } else if (m.type == free_format) {
    shown = free_format_text(value, work, text);
  } else {
    const std::int32_t s = fill_picture(m, value, built);
    if (s < 0) {
      *result = s;
      return;
    }
    if (s == kNoFit) {
      shown = !m.overflow && exponent_text(std::max(width, 8), text);
    } else {
      text = built.text();
    }
  }
  *result = shown ? place(text) : place_error(m, out, room, width);
}

void numms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room, const std::uint8_t* mask,
            const std::int32_t* mask_off, const std::int32_t* width, const double* value, std::int32_t* result) {
  numms1_c(field, *field_off, *room, mask, *mask_off, *width, *value, result);
}
