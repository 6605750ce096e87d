// Packed decimal fields to and from internal decimal numbers, through the work form.
//
// Packed layout (an exchanged format): (q + 2) / 2 bytes of nibbles, an even q's pad nibble
// 0 first, the q digits, the sign nibble last.
#include "types/decimal/decimal_packed.h"

#include <algorithm>

#include "types/decimal/decimal_form.h"
#include "types/decimal/numeric_status.h"

using namespace tavik;

namespace {

constexpr int sign_positive = 0xC;
// On input only C and D are accepted as a sign; another nibble, such as F, gives num_bad_packed.
constexpr int sign_negative = 0xD;

// Nibble view of one packed field.
class PackedField {
 public:
  // The pad makes the nibble count even: q 3 is 1 2 3 C in two bytes, q 4 is 0 1 2 3 4 C in three.
  // The view keeps the pointer, so the bytes must outlive it.
  PackedField(const std::uint8_t* bytes, std::int32_t q) : bytes_(bytes), q_(q), pad_(q % 2 == 0 ? 1 : 0) {}
  int length() const { return (q_ + 2) / 2; }
  int nibble(int i) const { return (i % 2 == 0) ? bytes_[i / 2] >> 4 : bytes_[i / 2] & 0x0F; }
  int digit(int i) const { return nibble(pad_ + i); }
  // An odd q has no pad nibble; returning 0 lets the caller check both cases alike.
  int pad() const { return pad_ != 0 ? nibble(0) : 0; }
  int sign() const { return nibble(pad_ + q_); }

 private:
  const std::uint8_t* bytes_;
  std::int32_t q_;
  int pad_;
};

// Writes q digits (digit(i) gives digit i) and a sign nibble into a packed field.
template <typename DigitOf>
void write_packed(std::uint8_t* out, std::int32_t q, int sign, DigitOf digit_of) {
  const int pad = q % 2 == 0 ? 1 : 0;
  const int len = (q + 2) / 2;
  // put only ORs nibbles in, so the bytes must be cleared first.
  std::fill(out, out + len, std::uint8_t{0});
  auto put = [&](int i, int nib) {
    out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | ((i % 2 == 0) ? nib << 4 : nib));
  };
  for (int i = 0; i < q; ++i) put(pad + i, digit_of(i));
  put(pad + q, sign);
}

// Packed fields have no NULL of their own. For q 3 this writes 99 9D, the same bytes as -999, so
// only the status tells the two apart.
void write_packed_null(std::uint8_t* out, std::int32_t q) {
  write_packed(out, q, sign_negative, [](int) { return 9; });
}

void write_packed_zero(std::uint8_t* out, std::int32_t q) {
  write_packed(out, q, sign_positive, [](int) { return 0; });
}

}  // namespace

void mdrcxp_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, const std::uint8_t* packed,
              std::int32_t packed_offset, std::int32_t packed_precision, std::int32_t packed_scale) {
  const std::int32_t p = desc[desc_precision];
  const std::int32_t s = desc[desc_scale];
  const std::int32_t q = packed_precision;
  const std::int32_t t = packed_scale;
  std::uint8_t* v = value_at(value, desc);
  if (!valid_precision(p) || !valid_scale(s, p) || !valid_precision(q) || t < 0 || t > q) {
    setnull(v, p);
    *status = num_bad_arg;
    return;
  }
  const PackedField field(packed + packed_offset, q);
  bool digits_ok = field.pad() == 0 && (field.sign() == sign_positive || field.sign() == sign_negative);
  // Stops at the first digit above 9, and reads no digit if the pad or sign has already failed.
  for (int i = 0; i < q && digits_ok; ++i) digits_ok = field.digit(i) <= 9;
  if (!digits_ok) {
    setnull(v, p);
    *status = num_bad_packed;
    return;
  }
  int zeros = 0;
  while (zeros < q && field.digit(zeros) == 0) ++zeros;
  // The sign is not looked at here, so a packed zero with sign D becomes the plain zero.
  if (zeros == q) {
    setzero(v, p);
    *status = num_exact;
    return;
  }
  const bool negative = field.sign() == sign_negative;
  // Integer digits less leading zeros: 00123 with q 5 and t 2 is 1.23, so e is 3 - 2 = 1. For
  // smaller values it goes to zero or below.
  const int e = (q - t) - zeros;
  WorkForm wa;
  wa.reset(p, negative, e);
  bool lost = false;
  for (int i = zeros; i < q; ++i) {
    const int d = field.digit(i);
    if (i - zeros < p) {
      wa.digits[i - zeros] = static_cast<char>('0' + d);
    } else if (d != 0) {
      // Digits past the internal precision are dropped without rounding; dropped zeros lose
      // nothing.
      lost = true;
    }
  }
  bool overflow = false;
  const int keep = digits_to_keep(p, s, e, overflow);
  // No digit is left to keep, so a proper zero is written instead of packing an empty number.
  if (keep <= 0) {
    setzero(v, p);
    *status = num_lost;
    return;
  }
  // |= always runs clear_from; a short-circuit || would leave the digits in place once lost is
  // true.
  lost |= wa.clear_from(keep);
  // Packing may still set lost, so the status is chosen afterwards, with overflow ahead of lost.
  movefromwa(wa, v, lost);
  *status = overflow ? num_overflow(negative) : lost ? num_lost : num_exact;
}

void mdrcpx_c(std::int32_t* status, std::uint8_t* packed, std::int32_t packed_offset,
              std::int32_t packed_precision, std::int32_t packed_scale, const std::uint8_t* value,
              const std::int32_t* desc) {
  const std::int32_t q = packed_precision;
  const std::int32_t t = packed_scale;
  std::uint8_t* out = packed + packed_offset;
  // A bad scale or a bad internal precision leaves the packed field untouched; a bad packed
  // precision fills it with the NULL pattern, its length clamped to 1..45 digits.
  if (t < 0 || t > q) {
    *status = num_bad_arg;
    return;
  }
  if (!valid_precision(q)) {
    write_packed_null(out, std::clamp(q, 1, dec_max_precision));
    *status = num_bad_arg;
    return;
  }
  const std::int32_t p = desc[desc_precision];
  if (!valid_precision(p)) {
    *status = num_bad_arg;
    return;
  }
  const std::uint8_t* v = value_at(value, desc);
  if (is_null(v)) {
    write_packed_null(out, q);
    *status = num_null;
    return;
  }
  if (is_zero(v)) {
    write_packed_zero(out, q);
    *status = num_exact;
    return;
  }
  WorkForm wa;
  movetowa(v, p, wa);
  const int integer_and_fraction = wa.exponent + t;  // digits the packed field takes
  // 1234 into q 5 and t 2 would take 4 + 2 = 6 digits, so it overflows.
  if (integer_and_fraction > q) {
    write_packed_null(out, q);
    *status = num_overflow(wa.negative());
    return;
  }
  // The value is smaller than the last packed place, as 0.001 with t 2; being nonzero, it has
  // surely lost digits.
  if (integer_and_fraction < 1) {
    write_packed_zero(out, q);
    *status = num_lost;
    return;
  }
  // Zeros that right-align the number: 12.5 into q 5 and t 2 takes 4 digits, so lead is 1 and the
  // digits are 0 1 2 5 0.
  const int lead = q - integer_and_fraction;
  const int taken = std::min<int>(p, integer_and_fraction);
  // Positions before the lead or past the stored digits are filled with 0, and digits beyond the
  // field are cut, not rounded.
  write_packed(out, q, wa.negative() ? sign_negative : sign_positive, [&](int i) {
    const int k = i - lead;
    return (k >= 0 && k < taken) ? wa.digits[k] - '0' : 0;
  });
  *status = wa.any_from(integer_and_fraction) ? num_lost : num_exact;
}
