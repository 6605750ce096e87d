// Internal decimal numbers to and from binary integers, 128-bit magnitudes and doubles,
// all through the work form. Doubles travel as text in the exponent form, written and read
// with the locale-independent conversions of <charconv>.
#include "types/decimal/decimal_binary.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "types/decimal/decimal_form.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/numeric_status.h"

using namespace tavik;

namespace {

using u128 = unsigned __int128;

constexpr std::int32_t int_marker = std::numeric_limits<std::int32_t>::min();  // 0x80000000
constexpr double double_marker = -std::numeric_limits<double>::max();
constexpr int max_128_digits = 39;

// Bound texts, compared with a value's integer digits when their count equals the
// bound's length. For the 32-bit signed target they are the first magnitudes that do not
// fit; for the others the largest that fit.
struct Bound {
  std::string_view positive;
  std::string_view negative;
  bool equal_overflows;
};
constexpr Bound bound_int32{"2147483648", "2147483649", true};
constexpr Bound bound_uint32{"4294967295", "4294967295", false};
constexpr Bound bound_int64{"9223372036854775807", "9223372036854775808", false};
constexpr Bound bound_uint64{"18446744073709551615", "18446744073709551615", false};
constexpr Bound bound_128{"340282366920938463463374607431768211455",
                          "340282366920938463463374607431768211455", false};

// Digits of a magnitude, most significant first, without leading zeros ("" for zero).
int magnitude_digits(u128 v, char* out) {
  char tmp[40];
  int n = 0;
  while (v != 0) {
    tmp[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  std::reverse_copy(tmp, tmp + n, out);
  return n;
}

// Stores a nonzero magnitude's digits with exponent e into the value (binary to decimal).
void store_magnitude(std::int32_t* status, std::uint8_t* v, std::int32_t p, std::int32_t s, u128 magnitude,
                     int scale, bool negative) {
  char digits[40];
  const int n = magnitude_digits(magnitude, digits);
  const int e = n - scale;
  WorkForm wa;
  wa.reset(p, negative, e);
  std::copy(digits, digits + n, wa.digits.begin());
  bool overflow = false;
  const int keep = digits_to_keep(p, s, e, overflow);
  if (keep <= 0) {  // the whole value lies below the target's last decimal
    setzero(v, p);
    *status = num_lost;
    return;
  }
  bool lost = wa.clear_from(keep);
  movefromwa(wa, v, lost);
  *status = overflow ? num_overflow(negative) : lost ? num_lost : num_exact;
}

// Integers of up to nine digits, the lengths, positions and counts the statement executor
// converts for every row, go straight between binary and the stored form; the work form
// serves every other value. The results are those of the general path, byte for byte.
constexpr int small_digits = 9;

// Stores a magnitude below 10^9 into precision p with a scale of -1 or 0; false (nothing
// written) when the general path must decide.
bool store_small(std::uint8_t* v, std::int32_t p, std::int32_t s, std::uint32_t magnitude, bool negative) {
  if (magnitude == 0 || magnitude >= 1'000'000'000U || (s != -1 && s != 0)) return false;
  char digits[small_digits];
  const int n = magnitude_digits(magnitude, digits);
  if (n > p) return false;
  std::memset(v, 0, static_cast<std::size_t>(stored_length(p)));
  set_exponent_field(v, n + dec_exponent_bias);
  for (int i = 0; i < n; ++i) set_digit(v, i + 1, digits[i] - '0');
  if (negative) complement(v, p);
  return true;
}

// Reads a well-formed integer of up to nine digits without fraction digits; false when the
// general path must decide (NULL, zero, fractions, malformed or larger values).
bool read_small(const std::uint8_t* v, std::int32_t p, std::int32_t* integer) {
  if (is_null(v) || is_zero(v)) return false;
  const int e = exponent_field(v) - dec_exponent_bias;
  if (e < 1 || e > small_digits || e > p || digit_at(v, 1) == 0) return false;
  std::int32_t n = 0;
  for (int i = 1; i <= e; ++i) {
    const int d = digit_at(v, i);
    if (d > 9) return false;
    n = n * 10 + d;
  }
  const int last = p % 2 == 0 ? p + 1 : p;  // an even precision ends in a spare position
  for (int i = e + 1; i <= last; ++i) {
    if (digit_at(v, i) != 0) return false;
  }
  *integer = is_negative(v) ? -n : n;
  return true;
}

// The frame of every binary-to-decimal conversion: validation, zero, then the digits.
void from_binary(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, u128 magnitude,
                 bool negative, int scale = 0) {
  const std::int32_t p = desc[desc_precision];
  const std::int32_t s = desc[desc_scale];
  std::uint8_t* v = value_at(value, desc);
  if (!valid_precision(p) || !valid_scale(s, p)) {
    setnull(v, p);
    *status = num_bad_arg;
    return;
  }
  if (magnitude == 0) {
    setzero(v, p);
    *status = num_exact;
    return;
  }
  store_magnitude(status, v, p, s, magnitude, scale, negative);
}

// A value read for a conversion to an integer: its integer part and whether it had more.
struct IntegerPart {
  std::int32_t status = num_exact;  // nonzero: the conversion stops with this code
  bool negative = false;
  u128 magnitude = 0;
  bool lost = false;
};

// Reads the integer part of value x 10^scale (truncated toward zero) within a bound of
// `bound_digits` digits; `unsigned_target` refuses negative values.
IntegerPart integer_part(const std::uint8_t* value, const std::int32_t* desc, const Bound& bound, int scale,
                         bool unsigned_target) {
  IntegerPart r;
  const std::int32_t p = desc[desc_precision];
  if (!valid_precision(p)) {
    r.status = num_bad_arg;
    return r;
  }
  const std::uint8_t* v = value_at(value, desc);
  if (is_null(v)) {
    r.status = num_null;
    return r;
  }
  if (is_zero(v)) return r;
  WorkForm wa;
  movetowa(v, p, wa);
  r.negative = wa.negative();
  if (unsigned_target && r.negative) {
    r.status = num_over_neg;
    return r;
  }
  const std::string_view limit = r.negative ? bound.negative : bound.positive;
  const auto len = static_cast<int>(limit.size());
  auto exceeds = [&](int count) {
    if (count != len) return count > len;
    const int c = std::string_view(wa.digits.data(), static_cast<std::size_t>(len)).compare(limit);
    return c > 0 || (c == 0 && bound.equal_overflows);
  };
  if (exceeds(wa.exponent)) {  // the range test looks at the unscaled value
    r.status = num_overflow(r.negative);
    return r;
  }
  const int count = wa.exponent + scale;  // integer digits of value x 10^scale
  if (count <= 0) {
    r.lost = true;
    return r;
  }
  if (count > wa.exponent && exceeds(count)) {
    r.status = num_overflow(r.negative);
    return r;
  }
  for (int i = 0; i < count; ++i) r.magnitude = r.magnitude * 10 + static_cast<unsigned>(wa.digits[i] - '0');
  r.lost = wa.any_from(count);
  return r;
}

std::int32_t part_status(const IntegerPart& r) { return r.lost ? num_lost : num_exact; }

u128 signed_value(const IntegerPart& r) { return r.negative ? u128{0} - r.magnitude : r.magnitude; }

u128 from_words(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
  return (u128{w0} << 96) | (u128{w1} << 64) | (u128{w2} << 32) | u128{w3};
}

}  // namespace

// ---- 32-bit integers ----

void mdrcxi_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, std::int32_t integer) {
  const auto bits = static_cast<std::uint32_t>(integer);
  const std::uint32_t magnitude = integer < 0 ? 0U - bits : bits;
  const std::int32_t p = desc[desc_precision];
  if (valid_precision(p) && store_small(value_at(value, desc), p, desc[desc_scale], magnitude, integer < 0)) {
    *status = num_exact;
    return;
  }
  from_binary(status, value, desc, magnitude, integer < 0);
}

void mdrcxi(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
            const std::int32_t* integer) {
  mdrcxi_c(status, value, desc, *integer);
}

void mdrcix(std::int32_t* status, std::int32_t* integer, const std::uint8_t* value,
            const std::int32_t* desc) {
  const std::int32_t p = desc[desc_precision];
  if (valid_precision(p) && read_small(value_at(value, desc), p, integer)) {
    *status = num_exact;
    return;
  }
  const IntegerPart r = integer_part(value, desc, bound_int32, 0, false);
  if (r.status != num_exact) {
    *integer = int_marker;
    *status = r.status;
    return;
  }
  *integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(signed_value(r)));
  *status = part_status(r);
}

void mdrcxu_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, std::uint32_t integer) {
  from_binary(status, value, desc, integer, false);
}

void mdrcxu(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
            const std::uint32_t* integer) {
  mdrcxu_c(status, value, desc, *integer);
}

void mdrcux(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* value,
            const std::int32_t* desc) {
  const IntegerPart r = integer_part(value, desc, bound_uint32, 0, true);
  if (r.status != num_exact) {
    *integer = static_cast<std::uint32_t>(int_marker);
    *status = r.status;
    return;
  }
  *integer = static_cast<std::uint32_t>(r.magnitude);
  *status = part_status(r);
}

// ---- 64-bit integers ----

void mdrsbiginttointernal_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                            const std::int32_t* high, const std::int32_t* low) {
  const std::uint64_t bits =
      (std::uint64_t{static_cast<std::uint32_t>(*high)} << 32) | static_cast<std::uint32_t>(*low);
  const bool negative = *high < 0;
  from_binary(status, value, desc, negative ? 0 - bits : bits, negative);
}

void mdrsbiginttointernal(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                          const std::int32_t* high, const std::int32_t* low) {
  mdrsbiginttointernal_c(status, value, desc, high, low);
}

void mdrinternaltosbigint(std::int32_t* status, std::int32_t* high, std::int32_t* low,
                          const std::uint8_t* value, const std::int32_t* desc) {
  const IntegerPart r = integer_part(value, desc, bound_int64, 0, false);
  *status = r.status;
  if (r.status != num_exact) return;
  const auto bits = static_cast<std::uint64_t>(signed_value(r));
  *high = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
  *low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  *status = part_status(r);
}

void mdrubiginttointernal_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                            std::uint32_t high, std::uint32_t low) {
  from_binary(status, value, desc, (u128{high} << 32) | low, false);
}

void mdrubiginttointernal(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                          const std::uint32_t* high, const std::uint32_t* low) {
  mdrubiginttointernal_c(status, value, desc, *high, *low);
}

void mdrinternaltoubigint(std::int32_t* status, std::uint32_t* high, std::uint32_t* low,
                          const std::uint8_t* value, const std::int32_t* desc) {
  const IntegerPart r = integer_part(value, desc, bound_uint64, 0, true);
  *status = r.status;
  if (r.status != num_exact) return;
  *high = static_cast<std::uint32_t>(r.magnitude >> 32);
  *low = static_cast<std::uint32_t>(r.magnitude);
  *status = part_status(r);
}

void bigint_to_str(std::uint8_t* buf, std::int32_t* length, std::uint32_t high, std::uint32_t low) {
  char digits[40];
  const int n = magnitude_digits((u128{high} << 32) | low, digits);
  std::memcpy(buf, digits, static_cast<std::size_t>(n));
  *length = n;
}

// ---- The numeric structure and 128-bit magnitudes ----

void mdrnumerictointernal_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                            std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                            std::uint8_t sign, std::uint8_t scale) {
  const std::int32_t p = desc[desc_precision];
  if (valid_precision(p) && valid_scale(desc[desc_scale], p) && sign > 1) {
    *status = num_bad_arg;  // a bad sign byte writes nothing
    return;
  }
  from_binary(status, value, desc, from_words(w0, w1, w2, w3), sign == 0, scale);
}

void mdrnumerictointernal(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
                          const std::uint32_t* w0, const std::uint32_t* w1, const std::uint32_t* w2,
                          const std::uint32_t* w3, const std::uint8_t* sign, const std::uint8_t* scale) {
  mdrnumerictointernal_c(status, value, desc, *w0, *w1, *w2, *w3, *sign, *scale);
}

void mdrinternaltonumeric(std::int32_t* status, std::uint32_t* w0, std::uint32_t* w1, std::uint32_t* w2,
                          std::uint32_t* w3, std::uint8_t* sign, const std::int8_t* scale,
                          const std::uint8_t* value, const std::int32_t* desc) {
  const IntegerPart r = integer_part(value, desc, bound_128, *scale, false);
  *status = r.status;
  if (r.status != num_exact) return;
  *w0 = static_cast<std::uint32_t>(r.magnitude >> 96);
  *w1 = static_cast<std::uint32_t>(r.magnitude >> 64);
  *w2 = static_cast<std::uint32_t>(r.magnitude >> 32);
  *w3 = static_cast<std::uint32_t>(r.magnitude);
  *sign = r.negative ? 0 : 1;
  *status = part_status(r);
}

void mdrcc128b_c(std::int32_t* status, std::int32_t* length, std::uint8_t* buf, std::int32_t offset,
                 std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
  char digits[40];
  int n = magnitude_digits(from_words(w0, w1, w2, w3), digits);
  if (n == 0) digits[n++] = '0';
  std::memcpy(buf + offset, digits, static_cast<std::size_t>(n));
  *length = n;
  *status = num_exact;
}

void mdrcc128b(std::int32_t* status, std::int32_t* length, std::uint8_t* buf, const std::int32_t* offset,
               const std::uint32_t* w0, const std::uint32_t* w1, const std::uint32_t* w2,
               const std::uint32_t* w3) {
  mdrcc128b_c(status, length, buf, *offset, *w0, *w1, *w2, *w3);
}

void mdrc128bc_c(std::int32_t* status, std::uint32_t* w0, std::uint32_t* w1, std::uint32_t* w2,
                 std::uint32_t* w3, const std::uint8_t* text, std::int32_t start, std::int32_t length) {
  if (length > max_128_digits + 1) {
    *status = num_lost;
    return;
  }
  // The characters are taken as digits unchecked; a value beyond 128 bits is refused
  // instead of wrapping.
  constexpr u128 max = ~u128{0};
  u128 v = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    const unsigned d = static_cast<std::uint8_t>(text[start + i] - '0');
    if (v > (max - d) / 10) {
      *status = num_over_pos;
      return;
    }
    v = v * 10 + d;
  }
  *w0 = static_cast<std::uint32_t>(v >> 96);
  *w1 = static_cast<std::uint32_t>(v >> 64);
  *w2 = static_cast<std::uint32_t>(v >> 32);
  *w3 = static_cast<std::uint32_t>(v);
  *status = num_exact;
}

void mdrc128bc(std::int32_t* status, std::uint32_t* w0, std::uint32_t* w1, std::uint32_t* w2,
               std::uint32_t* w3, const std::uint8_t* text, std::int32_t start, const std::int32_t* length) {
  mdrc128bc_c(status, w0, w1, w2, w3, text, start, *length);
}

// ---- Doubles ----

void mdrcxf(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, double number) {
  // 16 significant digits in exponent form, as "%.15E" gives them, but with '.' whatever
  // the locale; infinities and NaN come out as letters, which the parser refuses (NULL).
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, number, std::chars_format::scientific, 15);
  cxc(status, value, desc, reinterpret_cast<const std::uint8_t*>(text), 0,
      static_cast<std::int32_t>(r.ptr - text), true);
  if (*status == num_lost) *status = num_exact;
}

void mdrcfx(std::int32_t* status, double* number, const std::uint8_t* value, const std::int32_t* desc) {
  const std::int32_t p = desc[desc_precision];
  // All p digits in the exponent form: sign, d.ddd, E, exponent sign, three digits.
  char text[dec_max_precision + 7];
  const std::int32_t length = valid_precision(p) ? p + 7 : 1;
  std::int32_t st = num_exact;
  mdrccx_c(&st, reinterpret_cast<std::uint8_t*>(text), 0, length, -1, value, desc);
  if (st != num_exact && st != num_lost) {
    *number = double_marker;
    *status = st;
    return;
  }
  const char* first = text;
  while (*first == ' ') ++first;
  double d = 0.0;
  const auto r = std::from_chars(first, text + length, d);
  if (r.ec == std::errc::result_out_of_range) {
    WorkForm wa;
    movetowa(value_at(value, desc), p, wa);
    if (wa.exponent > 0) {  // too large for a double
      *number = double_marker;
      *status = num_overflow(wa.negative());
      return;
    }
    d = 0.0;  // too small: underflow gives zero
  }
  *number = d;
  *status = num_exact;
}
