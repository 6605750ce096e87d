// Internal decimal numbers: the stored form. This is the one description of it; every
// module that reads or writes stored decimal bytes itself (rather than through the
// exported routines) does it with what this header offers.
//
// Stored form (a stored format: it sits in records and index keys and travels to clients;
// it must not change). A value of precision p (1..45) takes (p+4)/2 bytes and stands for
// 0.d1 d2 ... dp x 10^e with d1 != 0:
//   byte 0 and the high nibble of byte 1: the exponent field F = e + 3072 (12 bits);
//   the low nibble of byte 1: d1; every further byte: two digits, high nibble first;
//   for an even p the last low nibble is a spare position that always holds 0.
//   Zero is 0x80 followed by 0x00 bytes, NULL is 0xFF in every byte, and a negative value
//   is the bitwise complement of every byte of its magnitude's form.
// An unsigned byte comparison of two values of one precision gives their numeric order
// (NULL above every value); indexes and sort keys rely on it.
#pragma once

#include <cstdint>

#include "types/decimal/numeric_status.h"

namespace tavik {

// Stored-form constants (part of the stored format).
inline constexpr std::int32_t dec_max_precision = 45;
inline constexpr std::int32_t dec_max_bytes = 24;        // (45 + 4) / 2
inline constexpr std::int32_t dec_exponent_bias = 3072;  // F = e + 3072
inline constexpr std::uint8_t dec_null_byte = 0xFF;
inline constexpr std::uint8_t dec_zero_byte = 0x80;
inline constexpr std::uint8_t dec_sign_bit = 0x80;  // set in byte 0 of zero and positive values
// Exponents of well-formed stored values, and the wider range the conversions and the
// arithmetic accept for results (smaller results become zero, larger ones overflow).
inline constexpr std::int32_t dec_min_stored_exponent = -999;
inline constexpr std::int32_t dec_max_stored_exponent = 999;
inline constexpr std::int32_t dec_min_exponent = -998;
inline constexpr std::int32_t dec_max_exponent = 1000;
// Exponents that still encode with byte 0 in 0x81..0xFE (so never as zero or NULL).
inline constexpr std::int32_t dec_min_encodable_exponent = 0x810 - dec_exponent_bias;
inline constexpr std::int32_t dec_max_encodable_exponent = 0xFEF - dec_exponent_bias;

// Descriptor words: base (added to the value's address), precision, scale (-1 floating).
inline constexpr int desc_base = 0;
inline constexpr int desc_precision = 1;
inline constexpr int desc_scale = 2;

constexpr bool valid_precision(std::int32_t p) { return p >= 1 && p <= dec_max_precision; }
constexpr bool valid_scale(std::int32_t s, std::int32_t p) { return s >= -1 && s <= p; }
constexpr int stored_length(std::int32_t p) { return (p + 4) / 2; }

// The value a descriptor addresses in a buffer.
inline std::uint8_t* value_at(std::uint8_t* buf, const std::int32_t* desc) { return buf + desc[desc_base]; }
inline const std::uint8_t* value_at(const std::uint8_t* buf, const std::int32_t* desc) {
  return buf + desc[desc_base];
}

constexpr bool is_null(const std::uint8_t* v) { return v[0] == dec_null_byte; }
constexpr bool is_zero(const std::uint8_t* v) { return v[0] == dec_zero_byte; }
constexpr bool is_negative(const std::uint8_t* v) { return v[0] < dec_sign_bit; }

// The compare class of two values of valid precisions pa and pb: mdrcmx's answer, inline for
// the compares made row by row. Values of one sign order as their stored bytes over the
// shorter length (values of different signs already differ in the first byte); where those
// agree, the longer value's further bytes against the pad byte of its sign decide.
inline std::int32_t compare_stored(const std::uint8_t* a, std::int32_t pa, const std::uint8_t* b,
                                   std::int32_t pb) {
  if (is_null(a) || is_null(b)) return cmp_null;
  const int la = stored_length(pa);
  const int lb = stored_length(pb);
  const int common = la < lb ? la : lb;
  // A byte loop: the values are short and mostly differ within their first bytes.
  for (int i = 0; i < common; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? cmp_greater : cmp_less;
  }
  const bool a_longer = la > lb;
  const std::uint8_t* longer = a_longer ? a : b;
  const int end = a_longer ? la : lb;
  const std::uint8_t pad = is_negative(longer) ? 0xFF : 0x00;
  for (int i = common; i < end; ++i) {
    if (longer[i] != pad) return !is_negative(longer) == a_longer ? cmp_greater : cmp_less;
  }
  return cmp_equal;
}

// The exponent field F of zero, and the nibbles the exponent field takes before d1.
inline constexpr int dec_zero_exponent_field = dec_zero_byte << 4;
inline constexpr int dec_exponent_nibbles = 3;

// The exponent field F of a value that is not NULL, read through the complement of a
// negative value.
constexpr int exponent_field(const std::uint8_t* v) {
  const int head = (v[0] << 4) | (v[1] >> 4);
  return (is_negative(v) ? ~head : head) & 0xFFF;
}

// Digit i (1 for d1; p + 1 is the spare position of an even precision) of a value that is
// not NULL, read through the complement of a negative value.
constexpr int digit_at(const std::uint8_t* v, int i) {
  const int byte = v[1 + i / 2] ^ (is_negative(v) ? 0xFF : 0x00);
  return i % 2 != 0 ? byte & 0x0F : byte >> 4;
}

// Writing a magnitude: the exponent field, then the digits (into bytes that start out 0),
// then the complement of all (p+4)/2 bytes for a negative value.
constexpr void set_exponent_field(std::uint8_t* v, int field) {
  v[0] = static_cast<std::uint8_t>(field >> 4);
  v[1] = static_cast<std::uint8_t>(((field & 0x0F) << 4) | (v[1] & 0x0F));
}
constexpr void set_digit(std::uint8_t* v, int i, int digit) {
  std::uint8_t& byte = v[1 + i / 2];
  byte = static_cast<std::uint8_t>(i % 2 != 0 ? (byte & 0xF0) | digit : (byte & 0x0F) | (digit << 4));
}
constexpr void complement(std::uint8_t* v, std::int32_t p) {
  for (int i = 0; i < stored_length(p); ++i) v[i] = static_cast<std::uint8_t>(~v[i]);
}

// A value of precision p read as a count, for the counts stored row by row (the length of a
// varying value): the count when the value is in the plain form of one, zero or positive with
// its e (1..p) integer digits followed by zero digits, p at most 9; -1 for every other form
// (NULL, negative, a fraction, a larger precision), which the general readers judge. Where it
// answers, mdrc32x answers the same with status 0.
constexpr std::int32_t plain_count(const std::uint8_t* v, std::int32_t p) {
  if (p < 1 || p > 9) return -1;
  if (is_zero(v)) return 0;
  if (is_null(v) || is_negative(v)) return -1;
  const int e = exponent_field(v) - dec_exponent_bias;
  if (e < 1 || e > p) return -1;
  std::int32_t n = 0;
  for (int i = 1; i <= e; ++i) n = n * 10 + digit_at(v, i);
  for (int i = e + 1; i <= p; ++i) {
    if (digit_at(v, i) != 0) return -1;
  }
  return n;
}

}  // namespace tavik

namespace tavik::digits {

// Eight digits packed as the stored form packs them (first digit in the top nibble) to
// their value, and a value below 10^8 to eight packed digits.
inline std::uint32_t bcd8_to_bin(std::uint32_t x) {
  x = ((x >> 4) & 0x0F0F0F0FU) * 10 + (x & 0x0F0F0F0FU);
  x = ((x >> 8) & 0x00FF00FFU) * 100 + (x & 0x00FF00FFU);
  return (x >> 16) * 10000 + (x & 0xFFFFU);
}

inline std::uint32_t bin_to_bcd8(std::uint32_t v) {
  std::uint64_t x = (std::uint64_t{v / 10000} << 32) | (v % 10000);           // two lanes of 4 digits
  const std::uint64_t hundreds = ((x * 5243) >> 19) & 0x0000007F0000007FULL;  // lane / 100
  x = (hundreds << 16) | (x - hundreds * 100);                                // four lanes of 2 digits
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;       // lane / 10
  x = (tens << 8) | (x - tens * 10);                                          // eight lanes of 1 digit
  x = ((x >> 4) | x) & 0x00FF00FF00FF00FFULL;
  x = ((x >> 8) | x) & 0x0000FFFF0000FFFFULL;
  return static_cast<std::uint32_t>((x >> 16) | x);
}

}  // namespace tavik::digits
