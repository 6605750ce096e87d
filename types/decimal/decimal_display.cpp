// Integers and decimal numbers for display and catalogs (see decimal_display.h).
#include "types/decimal/decimal_display.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_text.h"

namespace tavik {
namespace {

// Zero counts as one digit. The limit is 64-bit because for v = 1000000000 the tenth digit is
// counted at limit 10^9 and the loop then multiplies it to 10^10, which does not fit 32 bits.
std::int32_t decimal_digits(std::int32_t v) {
  if (v < 0) return 0;
  std::int32_t digits = 1;
  for (std::int64_t limit = 10; v >= limit && digits < 10; limit *= 10) ++digits;
  return digits;
}

// Drops the hundreds digit of the exponent at the end of an exponent-form text of n
// characters ("...E+0dd" becomes "...E+dd"); returns the new length.
std::size_t drop_exponent_hundreds(char* text, std::size_t n) {
  // The source and target overlap by one byte, hence memmove. The old last character stays behind
  // at text[n - 1], so callers must use only n - 1 characters.
  std::memmove(text + n - 3, text + n - 2, 2);
  return n - 1;
}

}  // namespace
}  // namespace tavik

using namespace tavik;

TAVIK_API std::int32_t dgvpr1_c(std::int32_t v) { return decimal_digits(v); }
TAVIK_API std::int32_t dgvbl1_c(std::int32_t v) { return stored_length(decimal_digits(v)); }

TAVIK_API std::int32_t dglpr1_c(std::int32_t high, std::int32_t low) {
  // An upper bound, not a count: high 1 and low 0 is 4294967296, ten digits, yet reports 19.
  if (high > 0) return 19;
  // A low word with its top bit set is read as unsigned, 2147483648 to 4294967295, so it has ten
  // digits.
  if (low < 0) return 10;
  return decimal_digits(low);
}
TAVIK_API std::int32_t dglbl1_c(std::int32_t high, std::int32_t low) {
  return stored_length(dglpr1_c(high, low));
}

TAVIK_API void ccxdl2_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                        std::int32_t scale_mode, const std::uint8_t* value, const std::int32_t* desc) {
  constexpr std::int32_t max_text = 52;
  if (scale_mode == 0) scale_mode = -2;
  const bool negative = is_negative(value_at(value, desc));
  // Outside the exponent form a negative value needs its sign position, so it is written straight
  // into the caller's column.
  if (scale_mode != -1 && negative) {
    mdrccx_c(status, buf, offset, length, scale_mode, value, desc);
    return;
  }
  std::int32_t w = std::min(length, max_text);
  if (w < 1) {
    mdrccx_c(status, buf, offset, length, scale_mode, value, desc);
    return;
  }
  char text[max_text + 1];
  auto* text_bytes = reinterpret_cast<std::uint8_t*>(text);
  // One position more than the column is written, and one is dropped afterwards: 123 in length 3
  // becomes " 123" in four positions, shown from text + 1.
  mdrccx_c(status, text_bytes, 0, w + 1, scale_mode, value, desc);
  const char* shown = text + 1;  // the sign position of a non-negative value is dropped
  if (scale_mode == -1) {
    std::size_t n = static_cast<std::size_t>(w) + 1;
    // With length 11, n is 12 and " 1.2300E+002" has its E at index 7, the sign at 8 and the
    // hundreds digit at 9. Text without an E there is shown unchanged, cut to w characters.
    if (n >= 5 && text[n - 5] == 'E') {
      char sign = text[n - 4];
      if (text[n - 3] != '0' && sign == '+') {
        std::memset(text, '*', n);
        *status = negative ? -3 : -2;
      } else if (text[n - 3] != '0') {
        // Too small for two exponent digits: the column shows zero in the exponent form.
        std::array<std::uint8_t, dec_max_bytes> zero{};
        zero[0] = dec_zero_byte;
        // Keeping the value's precision and scale gives the zero the same layout as its neighbours
        // in the column.
        std::int32_t zero_desc[3] = {0, desc[1], desc[2]};
        std::int32_t ignored = 0;
        mdrccx_c(&ignored, text_bytes, 0, w + 1, -1, zero.data(), zero_desc);
        drop_exponent_hundreds(text, n);
        *status = -1;
      } else {
        drop_exponent_hundreds(text, n);
      }
    }
    shown = text;
  }
  // Blanks arise only above 52 positions: length 56 gives w = 52 and four leading blanks.
  std::int32_t blanks = length - w;
  if (blanks > 0) std::memset(buf + offset, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(buf + offset + std::max(blanks, 0), shown, static_cast<std::size_t>(w));
}

// By-reference twins.
TAVIK_API std::int32_t dgvpr1(const std::int32_t* v) { return dgvpr1_c(*v); }
TAVIK_API std::int32_t dgvbl1(const std::int32_t* v) { return dgvbl1_c(*v); }
TAVIK_API std::int32_t dglpr1(const std::int32_t* high, const std::int32_t* low) {
  return dglpr1_c(*high, *low);
}
TAVIK_API std::int32_t dglbl1(const std::int32_t* high, const std::int32_t* low) {
  return dglbl1_c(*high, *low);
}
TAVIK_API void ccxdl2(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset,
                      const std::int32_t* length, const std::int32_t* scale_mode, const std::uint8_t* value,
                      const std::int32_t* desc) {
  ccxdl2_c(status, buf, *offset, *length, *scale_mode, value, desc);
}
