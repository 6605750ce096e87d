// Stored form and work form of internal decimal numbers (layout in decimal_form.h).
#include "types/decimal/decimal_form.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "types/decimal/decimal_digits.h"
#include "types/decimal/numeric_status.h"

namespace tavik {

void setnull(std::uint8_t* v, std::int32_t p) {
  const int n = p <= 0 ? 1 : std::min(stored_length(p), dec_max_bytes);
  std::memset(v, dec_null_byte, static_cast<std::size_t>(n));
}

namespace {

// digits_well_formed on the N words the bytes behind byte 0 take.
template <int N>
bool well_formed_words(const std::uint8_t* v, int n) {
  // The bytes behind byte 0 as packed nibbles, the exponent's low nibble on top.
  const digits::u64 flip = is_negative(v) ? ~digits::u64{0} : 0;
  digits::Digits<N> d = digits::load_digits<N>(v + 1, n, flip);
  if (((d.w[0] >> 56) & 0x0F) == 0) return false;  // first digit 0
  d.w[0] &= ~(digits::u64{0x0F} << 60);
  digits::u64 bad = 0;
  for (const digits::u64 w : d.w) bad |= digits::above_nine(w);
  return (bad & digits::nibble_low_bits) == 0;
}

}  // namespace

bool digits_well_formed(const std::uint8_t* v, std::int32_t p) {
  // A count or a short integer takes one word.
  const int n = stored_length(p) - 1;
  if (n <= 8) return well_formed_words<1>(v, n);
  if (n <= 16) return well_formed_words<2>(v, n);
  return well_formed_words<digits::max_words>(v, n);
}

void setzero(std::uint8_t* v, std::int32_t p) {
  v[0] = dec_zero_byte;
  std::memset(v + 1, 0, static_cast<std::size_t>(stored_length(p) - 1));
}

void WorkForm::reset(std::int32_t p, bool negative_value, std::int32_t e) {
  precision = p;
  sign = negative_value ? 0 : 1;
  even = (p % 2 == 0) ? 1 : 0;
  exponent = e;
  digits.fill('0');
}

bool WorkForm::all_zero() const { return !any_from(0); }

namespace {
// Eight '0' digits read as one word: a short value's work form is mostly these.
constexpr std::uint64_t eight_zero_digits = 0x3030303030303030;
}  // namespace

int WorkForm::significant() const {
  // Eight digits at a time from the end while they are all '0': a value assigned to a column
  // (a scale check) asks this of a work form whose digits after its first few are all '0'.
  int i = dec_work_digits;
  for (std::uint64_t w = 0; i >= static_cast<int>(sizeof w); i -= static_cast<int>(sizeof w)) {
    std::memcpy(&w, digits.data() + i - sizeof w, sizeof w);
    if (w != eight_zero_digits) break;
  }
  for (; i > 0; --i) {
    if (digits[static_cast<std::size_t>(i - 1)] != '0') return i;
  }
  return 0;
}

bool WorkForm::any_from(int k) const {
  // Eight digits at a time while they last: the digits after a short value are all '0' up to
  // the end of the work form, and a value printed or checked for loss has them read each time.
  std::size_t i = static_cast<std::size_t>(std::max(k, 0));
  for (std::uint64_t w = 0; i + sizeof w <= digits.size(); i += sizeof w) {
    std::memcpy(&w, digits.data() + i, sizeof w);
    if (w != eight_zero_digits) return true;
  }
  for (; i < digits.size(); ++i) {
    if (digits[i] != '0') return true;
  }
  return false;
}

bool WorkForm::clear_from(int k) {
  bool lost = false;
  for (int i = std::max(k, 0); i < dec_work_digits; ++i) {
    lost |= digits[i] != '0';
    digits[i] = '0';
  }
  return lost;
}

bool WorkForm::round_at(int k) {
  if (k < 0 || k >= dec_work_digits) return false;
  const bool up = digits[k] >= '5';
  clear_from(k);
  if (!up) return false;
  int i = k - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
  } else {  // carry out of the first digit (or k = 0): one unit of the next power of ten
    digits[0] = '1';
    ++exponent;
  }
  return true;
}

void movetowa(const std::uint8_t* v, std::int32_t p, WorkForm& wa) {
  wa.reset(p);
  if (is_zero(v)) return;
  const bool neg = is_negative(v);
  const std::uint8_t flip = neg ? 0xFF : 0x00;
  wa.sign = neg ? 0 : 1;
  const int b0 = v[0] ^ flip;
  const int b1 = v[1] ^ flip;
  wa.exponent = ((b0 << 4) | (b1 >> 4)) - dec_exponent_bias;
  wa.digits[0] = static_cast<char>('0' + (b1 & 0x0F));
  // p digits, and the spare nibble of an even precision: 2 * length - 3 nibbles.
  // The count is odd, so the digits after the first come in whole bytes, high nibble first.
  const int nibbles = 2 * stored_length(p) - 3;
  for (int i = 1, at = 2; i < nibbles; i += 2, ++at) {
    const int byte = v[at] ^ flip;
    wa.digits[i] = static_cast<char>('0' + (byte >> 4));
    wa.digits[i + 1] = static_cast<char>('0' + (byte & 0x0F));
  }
}

bool movefromwa(WorkForm& wa, std::uint8_t* v, bool& lost) {
  const int p = wa.precision;
  int lead = 0;
  while (lead < p && wa.digits[lead] == '0') ++lead;
  if (lead == p) {
    setzero(v, p);
    return true;
  }
  if (lead > 0) {  // keep the stored value normalised: d1 is never 0
    std::copy(wa.digits.begin() + lead, wa.digits.end(), wa.digits.begin());
    std::fill(wa.digits.end() - lead, wa.digits.end(), '0');
    wa.exponent -= lead;
  }
  if (wa.even != 0 && wa.digits[p] != '0') {
    wa.digits[p] = '0';
    lost = true;
  }
  if (wa.exponent < dec_min_encodable_exponent || wa.exponent > dec_max_encodable_exponent) {
    setnull(v, p);
    return false;
  }
  const int len = stored_length(p);
  const int f = wa.exponent + dec_exponent_bias;
  std::uint8_t out[dec_max_bytes] = {};
  out[0] = static_cast<std::uint8_t>(f >> 4);
  out[1] = static_cast<std::uint8_t>(((f & 0x0F) << 4) | (wa.digits[0] - '0'));
  // The bytes start zeroed, so the '0' digits after the last other one add nothing to them.
  int last = p;
  while (last > 1 && wa.digits[last - 1] == '0') --last;
  for (int i = 1; i < last; ++i) {
    const int d = wa.digits[i] - '0';
    std::uint8_t& byte = out[1 + (i + 1) / 2];
    byte = static_cast<std::uint8_t>(byte | ((i % 2 != 0) ? d << 4 : d));
  }
  const std::uint8_t flip = wa.negative() ? 0xFF : 0x00;
  for (int i = 0; i < len; ++i) v[i] = out[i] ^ flip;
  return true;
}

bool in_place_start(std::int32_t* status, std::uint8_t* v, std::int32_t p, bool args_ok) {
  if (!valid_precision(p) || !args_ok) {
    setnull(v, p);
    *status = num_bad_arg;
    return false;
  }
  if (is_null(v)) {
    *status = num_null;
    return false;
  }
  *status = num_exact;
  return !is_zero(v);
}

int digits_to_keep(std::int32_t p, std::int32_t s, std::int64_t e, bool& overflow) {
  if (s == -1) return p;
  if (s > p - e) {
    overflow = true;
    return p;
  }
  return static_cast<int>(s + e);
}

}  // namespace tavik
