// Binary integers to and from the stored decimal form, digit by digit on the bytes.
#include "types/decimal/direct_integer.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "types/decimal/decimal_form.h"
#include "types/decimal/numeric_status.h"

using namespace tavik;

namespace {

using u64 = std::uint64_t;

constexpr u64 u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr u64 u64_max = std::numeric_limits<u64>::max();
constexpr u64 i32_positive_max = 2147483647;
constexpr u64 i32_negative_max = 2147483648;
constexpr u64 i64_positive_max = 9223372036854775807ULL;
constexpr u64 i64_negative_max = 9223372036854775808ULL;
constexpr std::int32_t i32_error = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i64_error = std::numeric_limits<std::int64_t>::min();

bool is_error(std::int32_t status) { return status != num_exact && status != num_lost; }

// Writes magnitude (negated when `negative`) into the value the descriptor addresses.
void write_integer(std::int32_t* status, std::uint8_t* buf, const std::int32_t* desc, u64 magnitude,
                   bool negative) {
  const std::int32_t p = desc[desc_precision];
  const std::int32_t s = desc[desc_scale];
  std::uint8_t* v = value_at(buf, desc);
  if (!valid_precision(p)) {
    v[0] = dec_null_byte;  // the value's length is unknown: only its first byte is safe
    *status = num_bad_arg;
    return;
  }
  if (!valid_scale(s, p)) {
    setnull(v, p);
    *status = num_bad_arg;
    return;
  }
  if (magnitude == 0) {
    setzero(v, p);
    *status = num_exact;
    return;
  }
  std::uint8_t reversed[20];  // least significant digit first, two at a time while they last
  int n = 0;
  for (; magnitude >= 100; magnitude /= 100) {
    const auto pair = static_cast<std::uint8_t>(magnitude % 100);
    reversed[n++] = static_cast<std::uint8_t>(pair % 10);
    reversed[n++] = static_cast<std::uint8_t>(pair / 10);
  }
  for (; magnitude != 0; magnitude /= 10) reversed[n++] = static_cast<std::uint8_t>(magnitude % 10);
  const int length = stored_length(p);
  if (s >= 0 && n > p - s) {
    std::fill_n(v, length, dec_null_byte);
    *status = num_overflow(negative);
    return;
  }
  // A floating scale keeps the first p digits; the others are cut.
  const int keep = std::min(n, static_cast<int>(p));
  const bool lost = std::any_of(reversed, reversed + (n - keep), [](std::uint8_t d) { return d != 0; });
  const int field = n + dec_exponent_bias;
  std::fill_n(v, length, std::uint8_t{0});
  v[0] = static_cast<std::uint8_t>(field >> 4);
  v[1] = static_cast<std::uint8_t>((field & 0x0F) << 4);
  // Digit i sits in byte 1 + (i + 1) / 2, low nibble when i is even: digit 0 beside the
  // exponent, then whole bytes of two, then a last digit alone before the spare nibble.
  const std::uint8_t* d = reversed + (n - 1);  // digit i at d[-i]
  v[1] |= d[0];
  int at = 1;
  for (; at + 1 < keep; at += 2) v[1 + (at + 1) / 2] = static_cast<std::uint8_t>(d[-at] << 4 | d[-at - 1]);
  if (at < keep) v[1 + (at + 1) / 2] = static_cast<std::uint8_t>(d[-at] << 4);
  if (negative) {
    for (int i = 0; i < length; ++i) v[i] = static_cast<std::uint8_t>(~v[i]);
  }
  *status = lost ? num_lost : num_exact;
}

struct IntegerRead {
  std::int32_t status = num_exact;
  bool negative = false;
  u64 magnitude = 0;
};

// Digits of a limit that no magnitude of that many digits can pass.
constexpr int unchecked_digits(u64 limit) {
  int n = 0;
  for (; limit >= 10; limit /= 10) ++n;
  return n;
}

// Reads the integer part of a value within a magnitude limit. Digit 0 is the low nibble of
// byte 1; after it each byte holds two, high nibble first, so from digit 1 on the digits go a
// whole byte (two digits) at a time; the fraction's digits are checked a byte at a time.
template <u64 Limit>
IntegerRead read_integer(const std::uint8_t* buf, const std::int32_t* desc) {
  IntegerRead r;
  const std::int32_t p = desc[desc_precision];
  if (!valid_precision(p)) {
    r.status = num_bad_arg;
    return r;
  }
  const std::uint8_t* v = value_at(buf, desc);
  if (is_null(v)) {
    r.status = num_null;
    return r;
  }
  if (is_zero(v)) return r;
  r.negative = is_negative(v);
  const std::uint8_t flip = r.negative ? 0xFF : 0x00;
  const int e = (((v[0] ^ flip) << 4) | ((v[1] ^ flip) >> 4)) - dec_exponent_bias;
  const int integer_digits = std::clamp(e, 0, static_cast<int>(p));
  // The byte of digit i (i >= 1 odd: its high nibble and digit i + 1's low nibble).
  const auto byte_of = [&](int i) { return static_cast<std::uint8_t>(v[1 + (i + 1) / 2] ^ flip); };
  const auto digit = [&](int i) {
    const std::uint8_t b = byte_of(i);
    return static_cast<u64>(i % 2 == 0 ? b & 0x0F : b >> 4);
  };
  constexpr int unchecked = unchecked_digits(Limit);
  const int fast = std::min(integer_digits, unchecked);
  int i = 0;
  if (fast > 0) r.magnitude = digit(i++);
  for (; i + 1 < fast; i += 2) {
    const std::uint8_t b = byte_of(i);
    r.magnitude = r.magnitude * 100 + static_cast<u64>(b >> 4) * 10 + (b & 0x0F);
  }
  for (; i < fast; ++i) r.magnitude = r.magnitude * 10 + digit(i);
  bool overflow = false;
  for (; i < integer_digits && !overflow; ++i) {
    const u64 d = digit(i);
    overflow = r.magnitude > (Limit - d) / 10;
    r.magnitude = r.magnitude * 10 + d;
  }
  for (int k = p; k < e && !overflow; ++k) {  // digits beyond the precision are zeros
    overflow = r.magnitude > Limit / 10;
    r.magnitude *= 10;
  }
  if (overflow) {
    r.status = num_overflow(r.negative);
    r.magnitude = 0;
    return r;
  }
  // The fraction digits i..p-1: a digit that shares its byte with the last integer digit
  // alone, then whole bytes, then a last digit whose low nibble is the spare.
  std::uint8_t fraction = 0;
  if (i < p && i % 2 == 0) fraction = static_cast<std::uint8_t>(digit(i++));
  for (; i + 1 < p; i += 2) fraction |= byte_of(i);
  if (i < p) fraction |= static_cast<std::uint8_t>(digit(i));
  if (fraction != 0) r.status = num_lost;
  return r;
}

// A signed target: the magnitude within its bounds, negated for a negative value.
template <u64 Limit, typename T>
void read_signed(std::int32_t* status, T* integer, const std::uint8_t* value, const std::int32_t* desc,
                 u64 positive_max, u64 negative_max, T error) {
  IntegerRead r = read_integer<Limit>(value, desc);
  if (!is_error(r.status) && r.magnitude > (r.negative ? negative_max : positive_max)) {
    r.status = num_overflow(r.negative);
  }
  if (is_error(r.status)) {
    *integer = error;
  } else {
    using U = std::make_unsigned_t<T>;
    const auto m = static_cast<U>(r.magnitude);
    *integer = static_cast<T>(r.negative ? static_cast<U>(0 - m) : m);
  }
  *status = r.status;
}

// An unsigned target: every negative value, even one above -1, is out of range.
template <u64 Limit, typename T>
void read_unsigned(std::int32_t* status, T* integer, const std::uint8_t* value, const std::int32_t* desc) {
  IntegerRead r = read_integer<Limit>(value, desc);
  if (!is_error(r.status) && r.negative) r.status = num_over_neg;
  *integer = is_error(r.status) ? T{0} : static_cast<T>(r.magnitude);
  *status = r.status;
}

u64 magnitude_of(std::int64_t integer) {
  const auto bits = static_cast<u64>(integer);
  return integer < 0 ? 0 - bits : bits;
}

}  // namespace

void mdrcxi32(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
              const std::uint32_t* magnitude, const std::int32_t* negative) {
  write_integer(status, value, desc, *magnitude, *negative != 0);
}

void mdrcx32_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, std::int32_t integer) {
  write_integer(status, value, desc, magnitude_of(integer), integer < 0);
}

void mdrcx32(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
             const std::int32_t* integer) {
  mdrcx32_c(status, value, desc, *integer);
}

void mdrcxu32_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, std::uint32_t integer) {
  write_integer(status, value, desc, integer, false);
}

void mdrcxu32(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
              const std::uint32_t* integer) {
  mdrcxu32_c(status, value, desc, *integer);
}

void mdrcxi64(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, const std::uint32_t* low,
              const std::uint32_t* high, const std::int32_t* negative) {
  write_integer(status, value, desc, (u64{*high} << 32) | *low, *negative != 0);
}

void mdrcx64_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, std::int64_t integer) {
  write_integer(status, value, desc, magnitude_of(integer), integer < 0);
}

void mdrcx64(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
             const std::int64_t* integer) {
  mdrcx64_c(status, value, desc, *integer);
}

void mdrcxu64_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, std::uint64_t integer) {
  write_integer(status, value, desc, integer, false);
}

void mdrcxu64(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
              const std::uint64_t* integer) {
  mdrcxu64_c(status, value, desc, *integer);
}

std::int32_t mdrcix64(std::int32_t* status, std::uint64_t* magnitude, const std::uint8_t* value,
                      const std::int32_t* desc) {
  const IntegerRead r = read_integer<u64_max>(value, desc);
  *status = r.status;
  *magnitude = r.magnitude;
  if (is_error(r.status)) return -1;
  return r.negative ? 1 : 0;
}

void mdrc64x(std::int32_t* status, std::int64_t* integer, const std::uint8_t* value,
             const std::int32_t* desc) {
  read_signed<u64_max>(status, integer, value, desc, i64_positive_max, i64_negative_max, i64_error);
}

void mdrcu64x(std::int32_t* status, std::uint64_t* integer, const std::uint8_t* value,
              const std::int32_t* desc) {
  read_unsigned<u64_max>(status, integer, value, desc);
}

void mdrc32x(std::int32_t* status, std::int32_t* integer, const std::uint8_t* value,
             const std::int32_t* desc) {
  read_signed<u32_max>(status, integer, value, desc, i32_positive_max, i32_negative_max, i32_error);
}

void mdrcu32x(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* value,
              const std::int32_t* desc) {
  read_unsigned<u32_max>(status, integer, value, desc);
}
