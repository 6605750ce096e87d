// Digit kernels of the decimal arithmetic (inside this module): the magnitude of a stored
// value as a stream of packed BCD nibbles in 64-bit words, BCD addition and subtraction a
// word at a time, shifts, and conversion between 8-digit BCD groups and base 10^8 limbs.
//
// Digits<N>: 16 N nibbles in N words, most significant first. Nibble 0 (the top of w[0])
// is a carry position and digit i (1-based) of 0.d1 d2 ... sits at nibble i. This is the
// stored form read from byte 1 on with the exponent's low nibble masked, so loading and
// storing a value is a byte copy. N is 1 to 3 (47 digit positions); the arithmetic picks
// the smallest N its digits need. Everything is fixed-size and allocation-free.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "types/decimal/decimal_stored.h"

namespace tavik::digits {

using u64 = std::uint64_t;
using u32 = std::uint32_t;

inline constexpr int max_words = 3;  // 48 nibbles: the carry position and 47 digit positions

// ---- Big-endian partial loads and stores of 0..8 bytes ----

inline u64 load8(const std::uint8_t* p) {
  u64 x;
  std::memcpy(&x, p, 8);
  return __builtin_bswap64(x);
}
inline u64 load4(const std::uint8_t* p) {
  u32 x;
  std::memcpy(&x, p, 4);
  return __builtin_bswap32(x);
}
inline void store8(std::uint8_t* p, u64 x) {
  x = __builtin_bswap64(x);
  std::memcpy(p, &x, 8);
}
inline void store4(std::uint8_t* p, u64 x) {
  const u32 y = __builtin_bswap32(static_cast<u32>(x));
  std::memcpy(p, &y, 4);
}

// n bytes (1..8; more counts as 8) into the top of a word.
inline u64 load_part(const std::uint8_t* p, int n) {
  if (n >= 8) return load8(p);
  if (n >= 4) return (load4(p) << 32) | (load4(p + n - 4) << (64 - 8 * n));
  const int m = n / 2;
  return (u64{p[0]} << 56) | (u64{p[m]} << (56 - 8 * m)) | (u64{p[n - 1]} << (56 - 8 * (n - 1)));
}

// The top n bytes (1..8; more counts as 8) of a word.
inline void store_part(std::uint8_t* p, u64 x, int n) {
  if (n >= 8) {
    store8(p, x);
  } else if (n >= 4) {
    store4(p, x >> 32);
    store4(p + n - 4, x >> (64 - 8 * n));
  } else {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(x >> (56 - 8 * i));
  }
}

// Mask of the top n bits of a word (any n).
inline u64 top_bits(int n) { return n >= 64 ? ~u64{0} : n <= 0 ? 0 : ~u64{0} << (64 - n); }

// ---- Digit streams of N words (16 nibbles each) ----

template <int N>
struct Digits {
  u64 w[N] = {};
};

// Loads a stored magnitude: the n bytes from byte 1 on (n <= 8 N), complemented when
// `flip` is all ones, with the exponent's low nibble (nibble 0) left in place.
template <int N>
inline Digits<N> load_digits(const std::uint8_t* q, int n, u64 flip) {
  Digits<N> d;
  for (int k = 0; k < N; ++k) {
    const int nk = n - 8 * k;
    if (nk > 0) d.w[k] = (load_part(q + 8 * k, nk) ^ flip) & top_bits(8 * nk);
  }
  return d;
}

// Stores the first n bytes (n <= 8 N) of a digit stream.
template <int N>
inline void store_digits(std::uint8_t* q, const Digits<N>& d, int n) {
  for (int k = 0; k < N; ++k) {
    const int nk = n - 8 * k;
    if (nk > 0) store_part(q + 8 * k, d.w[k], nk);
  }
}

// Keeps nibbles 0..n-1; true when a removed nibble was not 0.
template <int N>
inline bool keep_nibbles(Digits<N>& d, int n) {
  u64 removed = 0;
  for (int k = 0; k < N; ++k) {
    const u64 m = top_bits(4 * n - 64 * k);
    removed |= d.w[k] & ~m;
    d.w[k] &= m;
  }
  return removed != 0;
}

template <int N>
inline int top_nibble(const Digits<N>& d) {
  return static_cast<int>(d.w[0] >> 60);
}

// Leading zero nibbles (16 N for zero).
template <int N>
inline int leading_zero_nibbles(const Digits<N>& d) {
  for (int k = 0; k < N; ++k) {
    if (d.w[k] != 0) return 16 * k + (std::countl_zero(d.w[k]) >> 2);
  }
  return 16 * N;
}

// Index of the last nibble that is not 0 (-1 for zero); for a normalised magnitude it is
// the number of significant digits.
template <int N>
inline int last_digit(const Digits<N>& d) {
  for (int k = N - 1; k >= 0; --k) {
    if (d.w[k] != 0) return 16 * k + 15 - (std::countr_zero(d.w[k]) >> 2);
  }
  return -1;
}

// Shifts toward later nibbles by `bits` (0 .. 64 N - 1); nibbles shifted out are lost.
template <int N>
inline void shift_right(Digits<N>& d, int bits) {
  if constexpr (N == 1) {
    d.w[0] >>= bits;
  } else {
    const int ws = bits >> 6;
    const int bs = bits & 63;
    for (int i = N - 1; i >= 0; --i) {
      const int src = i - ws;
      u64 x = src >= 0 ? d.w[src] >> bs : 0;
      if (bs != 0 && src >= 1) x |= d.w[src - 1] << (64 - bs);
      d.w[i] = x;
    }
  }
}

// Shifts toward nibble 0 by `bits` (0 .. 64 N - 1).
template <int N>
inline void shift_left(Digits<N>& d, int bits) {
  if constexpr (N == 1) {
    d.w[0] <<= bits;
  } else {
    const int ws = bits >> 6;
    const int bs = bits & 63;
    for (int i = 0; i < N; ++i) {
      const int src = i + ws;
      u64 x = src < N ? d.w[src] << bs : 0;
      if (bs != 0 && src + 1 < N) x |= d.w[src + 1] >> (64 - bs);
      d.w[i] = x;
    }
  }
}

// Bit 0 of each nibble set when the nibble is above 9 (its bit 3 and bit 2 or 1); the
// other bits are noise.
inline u64 above_nine(u64 x) { return (x >> 3) & ((x >> 2) | (x >> 1)); }
inline constexpr u64 nibble_low_bits = 0x1111111111111111ULL;

template <int N>
inline int compare(const Digits<N>& a, const Digits<N>& b) {
  for (int k = 0; k < N; ++k) {
    if (a.w[k] != b.w[k]) return a.w[k] < b.w[k] ? -1 : 1;
  }
  return 0;
}

// ---- BCD addition a word at a time ----

// a + b + carry over 16 BCD digits; carry receives the carry out of the top digit.
inline u64 bcd_add_word(u64 a, u64 b, unsigned& carry) {
  const u64 t1 = a + 0x6666666666666666ULL;  // every digit biased by 6: no carries yet
  const unsigned __int128 s = static_cast<unsigned __int128>(t1) + b + carry;
  const u64 t2 = static_cast<u64>(s);
  const unsigned out = static_cast<unsigned>(s >> 64);
  const u64 carries_in = t2 ^ t1 ^ b;  // bit 4k: carry out of the digit below it
  // Digits that produced no carry still hold their bias of 6: take it back.
  u64 no_carry = (~carries_in >> 4) & 0x0111111111111111ULL;
  no_carry |= static_cast<u64>(out ^ 1U) << 60;
  carry = out;
  return t2 - no_carry * 6;
}

template <int N>
inline Digits<N> bcd_add(const Digits<N>& a, const Digits<N>& b) {
  Digits<N> r;
  unsigned carry = 0;
  for (int k = N - 1; k >= 0; --k) r.w[k] = bcd_add_word(a.w[k], b.w[k], carry);
  return r;
}

// a - b for a >= b: a plus the ten's complement of b, the final carry dropped.
template <int N>
inline Digits<N> bcd_sub(const Digits<N>& a, const Digits<N>& b) {
  Digits<N> r;
  unsigned carry = 1;
  for (int k = N - 1; k >= 0; --k) r.w[k] = bcd_add_word(a.w[k], 0x9999999999999999ULL - b.w[k], carry);
  return r;
}

// ---- 8-digit BCD groups and base 10^8 limbs ----

inline constexpr u64 limb_base = 100000000;

// bcd8_to_bin and bin_to_bcd8 (eight digits and their value) are in decimal_stored.h.

// Sixteen BCD digits to two limbs: the first eight digits' value in the high half, the
// last eight's in the low half.
inline u64 bcd16_to_bin2(u64 x) {
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) * 10 + (x & 0x0F0F0F0F0F0F0F0FULL);
  x = ((x >> 8) & 0x00FF00FF00FF00FFULL) * 100 + (x & 0x00FF00FF00FF00FFULL);
  return ((x >> 16) & 0x0000FFFF0000FFFFULL) * 10000 + (x & 0x0000FFFF0000FFFFULL);
}

}  // namespace tavik::digits
