// Fast path of the decimal arithmetic: sums, differences, products and quotients of
// well-formed operands of up to 15 digits in one word; sums, differences and products of
// operands of up to 45 digits in three words (decimal_fast.h says why it exists, when it
// falls back, and how its results match the general path's).
//
// Layout of an operand: its magnitude's digits d1 d2 ... from the top nibble of the first
// word on (for an even precision the spare nibble follows digit p and is taken as a digit,
// as the general path takes it), zero nibbles behind; its biased exponent F = e + 3072;
// all ones in `flip` when it is negative. Selections that depend on the values (which
// operand is larger, whether magnitudes are added or subtracted) are written as masks
// rather than branches, since they change from call to call; the branches left on the
// values serve rare cases only: an operand handed on, a result beyond the exponent range,
// equal magnitudes subtracted.
#include "types/decimal/decimal_fast.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>

#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_digits.h"
#include "types/decimal/decimal_form.h"
#include "types/decimal/numeric_status.h"

namespace tavik::fast {

namespace {

using digits::u32;
using digits::u64;
using u128 = unsigned __int128;

inline constexpr u64 nines = 0x9999999999999999ULL;
inline constexpr u64 sixes = 0x6666666666666666ULL;
using digits::nibble_low_bits;
inline constexpr u64 limb = digits::limb_base;  // 10^8

// Status of an operation that is left to the general path.
inline constexpr std::int32_t declined = INT32_MIN;

// Exponents of the fast path: -512..511, a window of 1024 biased exponents that starts on a
// multiple of 1024, so that one test of two offsets or-ed together checks both.
inline constexpr u64 exponent_window = dec_exponent_bias - 512;
inline constexpr int exponent_window_bits = 10;

inline u64 mask_of(bool c) { return u64{0} - static_cast<u64>(c); }

// Stored bytes behind byte 0 for a precision p: the exponent's low nibble, the digits and,
// for an even precision, the spare nibble.
inline int digit_bytes(int p) { return static_cast<int>(static_cast<unsigned>(p + 2) >> 1); }

using digits::above_nine;

// Returns false when the biased exponent f of a result is out of range, after making the
// result NULL (overflow) or zero (underflow) and setting the status: the general path's
// checks, in its order.
inline bool exponent_fits(std::uint8_t* v, int p, u64 f, u64 flip, bool report, std::int32_t& status) {
  constexpr u64 low = dec_exponent_bias + dec_min_exponent;
  if (f - low <= dec_max_exponent - dec_min_exponent) [[likely]]
    return true;
  if (f > dec_exponent_bias + dec_max_exponent) {
    setnull(v, p);
    status = num_overflow(flip != 0);
  } else {
    setzero(v, p);
    status = report ? num_lost : num_exact;
  }
  return false;
}

// Stored values are read and written from their first byte on, a word at a time (the last
// word may be partial). A value is often written just before it is read, by a copy or by
// the operation before; word accesses that start where the writer's did let the processor
// hand the written bytes straight to the reader instead of waiting for the cache.

// ---- One word: precisions up to 15 ----

// The top n nibbles of a word, n = 0..16.
inline constexpr std::array<u64, 17> top_nibbles = [] {
  std::array<u64, 17> t{};
  for (int n = 1; n <= 16; ++n) t[static_cast<std::size_t>(n)] = ~u64{0} << (64 - 4 * n);
  return t;
}();

struct Small {
  u64 m;
  u64 f;
  u64 flip;
};

inline Small load_small(const std::uint8_t* v, int p) {
  const int n = digit_bytes(p);  // 1..8, behind byte 0
  const u64 head = n >= 7 ? digits::load8(v) : digits::load_part(v, n + 1);
  const u64 tail = n == 8 ? v[8] : 0;
  Small x;
  x.flip = (head >> 56) < dec_sign_bit ? ~u64{0} : 0;
  const u64 w = (((head << 8) | tail) ^ x.flip) & top_nibbles[static_cast<std::size_t>(2 * n)];
  x.f = ((((head >> 56) ^ x.flip) & 0xFFU) << 4) | (w >> 60);
  x.m = w << 4;
  return x;
}

// Not 0 when one of two operands is not for the fast path: a nibble above 9 (adding 6 to
// it carries into the nibble before it), a first digit 0, or an exponent outside the
// window (NULL and zero among them).
inline u64 unusual(const Small& a, const Small& b) {
  const u64 carries = (((a.m >> 4) + sixes) ^ (a.m >> 4)) | (((b.m >> 4) + sixes) ^ (b.m >> 4));
  const u64 no_first_digit = (((a.m >> 60) - 1) | ((b.m >> 60) - 1)) >> 4;
  return (carries & nibble_low_bits) |
         (((a.f - exponent_window) | (b.f - exponent_window)) >> exponent_window_bits) | no_first_digit;
}

// Writes a result whose digits stand in nibbles 1..15 of d (nibble 0 clear) with the
// biased exponent f into the field of precision p, keeping the first p digits.
inline std::int32_t pack_small(std::uint8_t* v, int p, u64 d, u64 f, u64 flip, bool lost, bool report) {
  std::int32_t status = num_exact;
  if (!exponent_fits(v, p, f, flip, report, status)) return status;
  const u64 keep = top_nibbles[static_cast<std::size_t>(p + 1)];
  lost |= (d & ~keep) != 0;
  const u64 w = ((d & keep) | (f << 60)) ^ flip;  // the bytes behind byte 0
  const u64 head = ((((f >> 4) ^ flip) & 0xFFU) << 56) | (w >> 8);
  const int n = digit_bytes(p);
  if (n >= 7) {
    digits::store8(v, head);
    if (n == 8) v[8] = static_cast<std::uint8_t>(w);
  } else {
    digits::store_part(v, head, n + 1);
  }
  return -static_cast<std::int32_t>(lost & report);  // num_lost or num_exact
}

// a + b, or a - b.
//
// The digits are added in packed decimal within the window of max(p1, p2) digits (one more
// when magnitudes are subtracted), as the general path does. A sum is formed with its
// first digit in nibble 1, so that a carry lands in nibble 0; a difference with its first
// digit in nibble 0 and its guard digit in nibble 15. Neither leaves the word.
template <bool Subtract>
std::int32_t sum_small(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  const Small a = load_small(v1, p1);
  const Small b = load_small(v2, p2);
  if (unusual(a, b) != 0) return declined;
  const u64 b_flip = Subtract ? ~b.flip : b.flip;  // the second operand's sign as it is added
  const bool sub = a.flip != b_flip;               // magnitudes are subtracted
  const u64 sub_mask = mask_of(sub);
  const u64 sum = static_cast<u64>(!sub);
  // Magnitudes compare as (exponent, digits).
  const u64 a_larger = mask_of(((u128{a.f} << 64) | a.m) >= ((u128{b.f} << 64) | b.m));
  const u64 swap_m = (a.m ^ b.m) & ~a_larger;
  const u64 swap_f = (a.f ^ b.f) & ~a_larger;
  const u64 f = a.f ^ swap_f;  // the larger one's
  const u64 flip = a.flip ^ ((a.flip ^ b_flip) & ~a_larger);
  const u64 larger = (a.m ^ swap_m) >> (4 * sum);
  const u64 smaller = b.m ^ swap_m;
  // The smaller operand moves behind the larger one's digits; a digit beyond the window is
  // cut first. The shift goes in two halves so that 16 nibbles (every digit beyond the
  // window) is a defined shift.
  const unsigned half = 2 * static_cast<unsigned>(std::min<u64>(f - (b.f ^ swap_f) + sum, 16));
  const u64 s = (smaller >> half) >> half;
  const u64 out = (smaller << (32 - half)) << (32 - half);  // digits shifted out of the word
  const u64 window = top_nibbles[static_cast<std::size_t>(std::max(p1, p2) + 1)];
  const bool cut = ((s & ~window) | out) != 0;
  // Packed decimal a word at a time: every digit biased by 6, then the bias taken back
  // where a digit produced no carry. A difference adds the ten's complement
  // (~x + 1 + nines = nines - x, plus one carried in); its carry out of nibble 0 is dropped.
  const u64 addend = ((s & window) ^ sub_mask) + (sub_mask & (nines + 1));
  const u64 biased = larger + sixes;
  const u64 raw = biased + addend + (sub_mask & 1);
  // The low bit of each nibble: 1 when the nibble produced no carry (read from the carry
  // into the nibble before it); nibble 0 never carries out of a sum and always out of a
  // difference.
  const u64 no_carry = ((~(raw ^ biased ^ addend) >> 4) & 0x0111111111111111ULL) | (sum << 60);
  const u64 r = raw - no_carry * 6;
  if (r == 0) [[unlikely]] {  // equal magnitudes subtracted
    setzero(v1, p1);
    return num_exact;
  }
  // First digit to nibble 1.
  const int z = __builtin_clzll(r) >> 2;
  const u64 moved = r << (4 * z);
  return pack_small(v1, p1, moved >> 4, f + sum - static_cast<u64>(z), flip, cut | ((moved & 0x0F) != 0),
                    report);
}

// Sixteen digits of a value below 10^16 given as two limbs, first digit in the top nibble.
inline u64 limbs_to_bcd(u64 high, u64 low) {
  return (u64{digits::bin_to_bcd8(static_cast<u32>(high))} << 32) |
         digits::bin_to_bcd8(static_cast<u32>(low));
}

// a x b. With A = d1..d15 0 as an integer (10^15 <= A < 10^16), 0.A x 0.B = A B x 10^-32
// where A B has 32 - z digits, z = 0 or 1; it is formed exactly in base 10^8 limbs.
std::int32_t product_small(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  const Small a = load_small(v1, p1);
  const Small b = load_small(v2, p2);
  if (unusual(a, b) != 0) return declined;
  const u64 x = digits::bcd16_to_bin2(a.m);  // A's two limbs in the halves
  const u64 y = digits::bcd16_to_bin2(b.m);
  const u64 a1 = x >> 32;
  const u64 a0 = x & 0xFFFFFFFFU;
  const u64 b1 = y >> 32;
  const u64 b0 = y & 0xFFFFFFFFU;
  const u64 c0 = a0 * b0;
  const u64 c1 = a1 * b0 + a0 * b1 + c0 / limb;
  const u64 c2 = a1 * b1 + c1 / limb;
  const u64 l3 = c2 / limb;  // the product's limbs l3 l2 l1 l0
  const u64 l2 = c2 % limb;
  const u64 rest = (c1 % limb) | (c0 % limb);
  const u64 h = limbs_to_bcd(l3, l2);  // digits 1..16, the first one 0 when z = 1
  const int z = l3 < limb / 10 ? 1 : 0;
  const u64 d = h >> (4 - 4 * z);  // first digit to nibble 1
  const bool lost = (rest | (h & (z != 0 ? 0 : 0x0FU))) != 0;
  return pack_small(v1, p1, d, a.f + b.f - dec_exponent_bias - static_cast<u64>(z), a.flip ^ b.flip, lost,
                    report);
}

// a / b: the quotient q = A 10^16 / B (16 or 17 digits, 17 - z) cut to p1 digits, the
// remainder counted as lost digits; 0.A / 0.B = q x 10^-16.
std::int32_t quotient_small(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  const Small a = load_small(v1, p1);
  const Small b = load_small(v2, p2);
  if (unusual(a, b) != 0) return declined;
  const u64 x = digits::bcd16_to_bin2(a.m);
  const u64 y = digits::bcd16_to_bin2(b.m);
  const u64 dividend = (x >> 32) * limb + (x & 0xFFFFFFFFU);
  const u64 divisor = (y >> 32) * limb + (y & 0xFFFFFFFFU);
  const u128 n = u128{dividend} * (limb * limb);
  const auto q = static_cast<u64>(n / divisor);
  const bool remainder = static_cast<u64>(n - u128{q} * divisor) != 0;
  const u64 lead = q / (limb * limb);  // the first of 17 digits, 0 when q has 16
  const u64 rest = q % (limb * limb);
  const u64 h = limbs_to_bcd(rest / limb, rest % limb);
  const int z = lead == 0 ? 1 : 0;
  const u128 t = (u128{lead} << 124) | (u128{h} << 60);  // the 17 digits from the top
  const u128 moved = (t << (4 * z)) >> 4;                // first digit to nibble 1
  const bool lost = remainder || static_cast<u64>(moved) != 0;
  return pack_small(v1, p1, static_cast<u64>(moved >> 64),
                    a.f - b.f + dec_exponent_bias + 1 - static_cast<u64>(z), a.flip ^ b.flip, lost, report);
}

// ---- Three words: products of precisions up to 45 ----

inline constexpr int wide_words = 3;
using Words = std::array<u64, wide_words>;  // 48 nibbles, nibble 0 at the top of word 0

struct Wide {
  Words m;
  u64 f;
  u64 flip;
};

// The top n nibbles (0..48) of three words.
constexpr std::array<Words, 49> top_nibble_words = [] {
  std::array<Words, 49> t{};
  for (int n = 0; n <= 48; ++n) {
    for (int k = 0; k < wide_words; ++k) {
      const int bits = 4 * n - 64 * k;
      t[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)] = bits >= 64  ? ~u64{0}
                                                                    : bits <= 0 ? 0
                                                                                : ~u64{0} << (64 - bits);
    }
  }
  return t;
}();

// The len bytes of a stored value (2..24) as three words from the top, zero behind.
[[gnu::always_inline]] inline Words load_bytes(const std::uint8_t* v, int len) {
  Words w{};
  for (int k = 0; k < wide_words; ++k) {
    const int part = len - 8 * k;
    if (part > 0) w[static_cast<std::size_t>(k)] = digits::load_part(v + 8 * k, part);
  }
  return w;
}

// Writes the first len bytes (2..24) of three words.
[[gnu::always_inline]] inline void store_bytes(std::uint8_t* v, const Words& w, int len) {
  for (int k = 0; k < wide_words; ++k) {
    const int part = len - 8 * k;
    if (part > 0) digits::store_part(v + 8 * k, w[static_cast<std::size_t>(k)], part);
  }
}

[[gnu::always_inline]] inline Wide load_wide(const std::uint8_t* v, int p) {
  const int n = digit_bytes(p);
  const Words bytes = load_bytes(v, n + 1);
  const u64 b0 = bytes[0] >> 56;
  Wide x;
  x.flip = b0 < dec_sign_bit ? ~u64{0} : 0;
  // The digit bytes behind byte 0, from the top; load_part leaves zero bytes behind the
  // value, which the complement turns into ones: the mask takes them back.
  const Words& keep = top_nibble_words[static_cast<std::size_t>(2 * n)];
  const Words w = {(((bytes[0] << 8) | (bytes[1] >> 56)) ^ x.flip) & keep[0],
                   (((bytes[1] << 8) | (bytes[2] >> 56)) ^ x.flip) & keep[1],
                   ((bytes[2] << 8) ^ x.flip) & keep[2]};
  x.f = (((b0 ^ x.flip) & 0xFFU) << 4) | (w[0] >> 60);
  x.m = {(w[0] << 4) | (w[1] >> 60), (w[1] << 4) | (w[2] >> 60), w[2] << 4};
  return x;
}

// As unusual() for one word.
[[gnu::always_inline]] inline u64 unusual_wide(const Wide& a, const Wide& b) {
  u64 bad = 0;
  for (std::size_t i = 0; i < wide_words; ++i) bad |= above_nine(a.m[i]) | above_nine(b.m[i]);
  const u64 no_first_digit = (((a.m[0] >> 60) - 1) | ((b.m[0] >> 60) - 1)) >> 4;
  return (bad & nibble_low_bits) |
         (((a.f - exponent_window) | (b.f - exponent_window)) >> exponent_window_bits) | no_first_digit;
}

// As pack_small, for digits in nibbles 1..47.
[[gnu::always_inline]] inline std::int32_t pack_wide(std::uint8_t* v, int p, const Words& d, u64 f, u64 flip,
                                                     bool lost, bool report) {
  std::int32_t status = num_exact;
  if (!exponent_fits(v, p, f, flip, report, status)) return status;
  const Words& keep = top_nibble_words[static_cast<std::size_t>(p + 1)];
  Words out;
  u64 dropped = 0;
  for (std::size_t i = 0; i < wide_words; ++i) {
    dropped |= d[i] & ~keep[i];
    out[i] = (d[i] & keep[i]) ^ flip;
  }
  out[0] ^= f << 60;
  const u64 b0 = ((f >> 4) ^ flip) & 0xFFU;
  store_bytes(v, {(b0 << 56) | (out[0] >> 8), (out[0] << 56) | (out[1] >> 8), (out[1] << 56) | (out[2] >> 8)},
              digit_bytes(p) + 1);
  return -static_cast<std::int32_t>((lost | (dropped != 0)) & report);  // num_lost or num_exact
}

// x moved by n nibbles (0..48) toward later nibbles, or toward nibble 0; nibbles moved
// out of the three words are lost. The whole-word part of the move is two masked steps
// (by one word, by two), so that the distance costs no branch.
[[gnu::always_inline]] inline Words nibbles_right(const Words& x, unsigned n) {
  const unsigned bits = 4 * n;
  u64 y0 = x[0], y1 = x[1], y2 = x[2];
  const u64 one = mask_of((bits & 64) != 0);
  y2 ^= (y2 ^ y1) & one;
  y1 ^= (y1 ^ y0) & one;
  y0 &= ~one;
  const u64 two = mask_of((bits & 128) != 0);
  y2 ^= (y2 ^ y0) & two;
  y1 &= ~two;
  y0 &= ~two;
  const unsigned b = bits & 63;
  return {y0 >> b, (y1 >> b) | ((y0 << 1) << (63 - b)), (y2 >> b) | ((y1 << 1) << (63 - b))};
}

[[gnu::always_inline]] inline Words nibbles_left(const Words& x, unsigned n) {
  const unsigned bits = 4 * n;
  u64 y0 = x[0], y1 = x[1], y2 = x[2];
  const u64 one = mask_of((bits & 64) != 0);
  y0 ^= (y0 ^ y1) & one;
  y1 ^= (y1 ^ y2) & one;
  y2 &= ~one;
  const u64 two = mask_of((bits & 128) != 0);
  y0 ^= (y0 ^ y2) & two;
  y1 &= ~two;
  y2 &= ~two;
  const unsigned b = bits & 63;
  return {(y0 << b) | ((y1 >> 1) >> (63 - b)), (y1 << b) | ((y2 >> 1) >> (63 - b)), y2 << b};
}

// Index of the last nibble that is not 0 in a value that is not zero.
[[gnu::always_inline]] inline int last_nibble(const Words& x) {
  const int c2 = std::countr_zero(x[2]);
  const int c1 = std::countr_zero(x[1]);
  const int c0 = std::countr_zero(x[0]);
  const int trailing_bits = c2 < 64 ? c2 : c1 < 64 ? 64 + c1 : 128 + c0;
  return 47 - (trailing_bits >> 2);
}

[[gnu::always_inline]] inline int leading_zero_nibbles(const Words& x) {
  const int c0 = std::countl_zero(x[0]);
  const int c1 = std::countl_zero(x[1]);
  const int c2 = std::countl_zero(x[2]);
  return (c0 < 64 ? c0 : c1 < 64 ? 64 + c1 : 128 + c2) >> 2;
}

// a + b, or a - b, for precisions up to 45: sum_small's rules on three words. The window
// of max(p1, p2) digits (one more when magnitudes are subtracted) and the carry position
// take at most 47 of the 48 nibbles.
template <bool Subtract>
std::int32_t sum_wide(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  const Wide a = load_wide(v1, p1);
  const Wide b = load_wide(v2, p2);
  if (unusual_wide(a, b) != 0) return declined;
  const u64 b_flip = Subtract ? ~b.flip : b.flip;
  const bool sub = a.flip != b_flip;
  const u64 sub_mask = mask_of(sub);
  const int sum = sub ? 0 : 1;
  // Magnitudes compare as (exponent, digits): the borrow out of a - b.
  u64 borrow = 0;
  for (int k = wide_words - 1; k >= 0; --k) {
    const std::size_t i = static_cast<std::size_t>(k);
    borrow = static_cast<u64>((u128{a.m[i]} - b.m[i] - borrow) >> 64) & 1;
  }
  const u64 a_larger = mask_of(a.f - b.f - borrow < (u64{1} << 63));
  Words larger;
  Words smaller;
  for (std::size_t i = 0; i < wide_words; ++i) {
    const u64 swap = (a.m[i] ^ b.m[i]) & ~a_larger;
    larger[i] = a.m[i] ^ swap;
    smaller[i] = b.m[i] ^ swap;
  }
  const u64 f = a.f ^ ((a.f ^ b.f) & ~a_larger);
  const u64 flip = a.flip ^ ((a.flip ^ b_flip) & ~a_larger);
  const int max_p = std::max(p1, p2);
  // The smaller operand moves behind the larger one's digits and is cut to the window.
  const int shift = static_cast<int>(std::min<u64>(f - (a.f ^ b.f ^ f), 48));
  const bool cut = last_nibble(smaller) + shift + sum > max_p;
  const Words s = nibbles_right(smaller, static_cast<unsigned>(std::min(shift + sum, 48)));
  const Words& window = top_nibble_words[static_cast<std::size_t>(max_p + 1)];
  const Words l = nibbles_right(larger, static_cast<unsigned>(sum));
  // Packed decimal a word at a time; a difference adds the ten's complement of the smaller
  // operand with one carried in, and drops the carry out of nibble 0.
  Words r;
  unsigned carry = sub ? 1U : 0U;
  for (int k = wide_words - 1; k >= 0; --k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const u64 x = s[i] & window[i];
    const u64 addend = x ^ (sub_mask & (x ^ (nines - x)));
    r[i] = digits::bcd_add_word(l[i], addend, carry);
  }
  if ((r[0] | r[1] | r[2]) == 0) [[unlikely]] {  // equal magnitudes subtracted
    setzero(v1, p1);
    return num_exact;
  }
  // First digit to nibble 1.
  const int z = leading_zero_nibbles(r);
  const bool dropped = z == 0 && (r[2] & 0x0F) != 0;
  const Words moved =
      nibbles_right(nibbles_left(r, static_cast<unsigned>(std::max(z - 1, 0))), z == 0 ? 1 : 0);
  return pack_wide(v1, p1, moved, f + static_cast<u64>(sum) - static_cast<u64>(z), flip, cut | dropped,
                   report);
}

// a x b in base 10^8 limbs, eight digits each from d1 on (the spare nibble counted): with
// A the six limbs of a, 0.A x 0.B = P x 10^-96 for the twelve limbs of P, which has 96 - z
// digits, z = 0 or 1 (both factors are at least 0.1). Limbs behind a factor's precision
// are 0, so every column is summed over all its pairs, without loop bounds to mispredict.
// The limbs that hold digits 1 .. p1 + 1 become packed digits; the ones behind them are
// only tested.
std::int32_t product_wide(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  const Wide a = load_wide(v1, p1);
  const Wide b = load_wide(v2, p2);
  if (unusual_wide(a, b) != 0) return declined;
  constexpr int limbs = 2 * wide_words;
  u64 la[limbs];
  u64 lb[limbs];
  for (std::size_t i = 0; i < wide_words; ++i) {
    const u64 x = digits::bcd16_to_bin2(a.m[i]);
    const u64 y = digits::bcd16_to_bin2(b.m[i]);
    la[2 * i] = x >> 32;
    la[2 * i + 1] = x & 0xFFFFFFFFU;
    lb[2 * i] = y >> 32;
    lb[2 * i + 1] = y & 0xFFFFFFFFU;
  }
  constexpr int n = 2 * limbs;
  u64 acc[n];
  for (u64& column : acc) column = 0;
  for (int i = 0; i < limbs; ++i) {  // column sums stay below 6 x 10^16
    for (int j = 0; j < limbs; ++j) acc[i + j + 1] += la[i] * lb[j];
  }
  for (int k = n - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / limb;
    acc[k] %= limb;
  }
  const int converted = (p1 + 8) >> 3;
  u64 rest = 0;
  for (int k = converted; k < n; ++k) rest |= acc[k];
  Words d{};
  for (int k = 0; k < converted; ++k) {
    const u64 bcd = digits::bin_to_bcd8(static_cast<u32>(acc[k]));
    d[static_cast<std::size_t>(k / 2)] |= (k % 2 == 0) ? bcd << 32 : bcd;
  }
  const unsigned z = acc[0] < limb / 10 ? 1 : 0;
  const bool dropped = z == 0 && (d[2] & 0x0F) != 0;
  return pack_wide(v1, p1, nibbles_right(d, 1 - z), a.f + b.f - dec_exponent_bias - z, a.flip ^ b.flip,
                   rest != 0 || dropped, report);
}

// a + b of the wide path, the common case of a running sum taken in place first.
std::int32_t add_wide(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  if (add_in_place(v1, p1, v2, p2)) return num_exact;
  return sum_wide<false>(v1, p1, v2, p2, report);
}

// Runs an operation with mdrari_c's arguments, or hands the call to the general path.
template <std::int32_t (*Body)(std::uint8_t*, int, const std::uint8_t*, int, bool)>
void run(std::int32_t* status, std::uint8_t* first, const std::int32_t* first_desc,
         const std::uint8_t* second, const std::int32_t* second_desc, std::int32_t operation,
         std::int32_t loss_mode) {
  const std::int32_t result =
      Body(value_at(first, first_desc), first_desc[desc_precision], value_at(second, second_desc),
           second_desc[desc_precision], loss_mode == dec_loss_report);
  if (result == declined) [[unlikely]] {
    arith_general(status, first, first_desc, second, second_desc, operation, loss_mode);
    return;
  }
  *status = result;
}

// add_in_place on N words: both values as they are stored, from byte 0 on (the exponent
// field in nibbles 0..2, digit i in nibble i + 2), a negative value's bytes complemented
// back; nothing is moved into another layout and back.
template <int N>
bool add_stored(std::uint8_t* v1, int p1, int n1, const std::uint8_t* v2, int p2, int n2) {
  const u64 flip = mask_of(v1[0] < dec_sign_bit);
  const u64 b_flip = mask_of(v2[0] < dec_sign_bit);
  digits::Digits<N> a = digits::load_digits<N>(v1, n1, flip);
  digits::Digits<N> b = digits::load_digits<N>(v2, n2, b_flip);
  constexpr int field_bits = 4 * dec_exponent_nibbles;
  constexpr u64 digit_bits = ~u64{0} >> field_bits;
  const u64 fa = a.w[0] >> (64 - field_bits);
  const u64 fb = b.w[0] >> (64 - field_bits);
  // NULL and zero lie outside the window.
  if ((((fa - exponent_window) | (fb - exponent_window)) >> exponent_window_bits) != 0 || fa < fb)
    return false;
  a.w[0] &= digit_bits;
  b.w[0] &= digit_bits;
  // Well formed: no nibble above 9, a first digit, and nothing behind the last digit (the
  // spare nibble of an even precision is one the general path would take and then drop).
  const Words& a_digits = top_nibble_words[static_cast<std::size_t>(p1 + dec_exponent_nibbles)];
  const Words& b_digits = top_nibble_words[static_cast<std::size_t>(p2 + dec_exponent_nibbles)];
  u64 bad = 0;
  for (int k = 0; k < N; ++k) {
    const auto i = static_cast<std::size_t>(k);
    bad |= (above_nine(a.w[k]) | above_nine(b.w[k])) & nibble_low_bits;
    bad |= (a.w[k] & ~a_digits[i]) | (b.w[k] & ~b_digits[i]);
  }
  constexpr int first_digit_shift = 64 - field_bits - 4;
  if (bad != 0 || (a.w[0] >> first_digit_shift) == 0 || (b.w[0] >> first_digit_shift) == 0) return false;
  // b's digits under a's, every one of them within a's precision: the sum keeps a's exponent.
  const u64 shift = fa - fb;
  if (shift + static_cast<u64>(digits::last_digit(b)) >= static_cast<u64>(p1 + dec_exponent_nibbles))
    return false;
  digits::shift_right(b, static_cast<int>(4 * shift));
  // Magnitudes of one sign add, of two signs subtract. A carry past the first digit, or a
  // difference that loses its first digit or goes below zero (nines in nibbles 0..2), moves
  // the exponent or the sign: the general path's.
  digits::Digits<N> r = flip == b_flip ? digits::bcd_add(a, b) : digits::bcd_sub(a, b);
  const u64 head = r.w[0] >> first_digit_shift;
  if (head == 0 || head > 9) return false;
  r.w[0] |= fa << (64 - field_bits);
  for (int k = 0; k < N; ++k) r.w[k] ^= flip;
  digits::store_digits(v1, r, n1);
  return true;
}

// The digits a stored value's first word holds behind the exponent field: a value of more
// digits whose bytes behind that word are all zero digits adds within the word.
inline constexpr int first_word_bytes = 8;
inline constexpr int first_word_digits = 2 * first_word_bytes - dec_exponent_nibbles;

// True when the stored bytes of a value of n bytes behind its first word are zero digits
// (bytes 0x00, or 0xFF in a negative value's complemented form).
bool zero_behind_first_word(const std::uint8_t* v, int n) {
  const std::uint8_t zero = v[0] < dec_sign_bit ? 0xFF : 0x00;
  for (int i = first_word_bytes; i < n; ++i) {
    if (v[i] != zero) return false;
  }
  return true;
}

}  // namespace

bool add_in_place(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2) {
  if (static_cast<unsigned>(p1 - 1) >= wide_precision || static_cast<unsigned>(p2 - 1) >= wide_precision)
    return false;
  // As few words as the longer value's bytes take: a count or a sum of short integers
  // takes one or two.
  const int n1 = stored_length(p1);
  const int n2 = stored_length(p2);
  const int n = std::max(n1, n2);
  if (n <= first_word_bytes) return add_stored<1>(v1, p1, n1, v2, p2, n2);
  // A running sum of short values has its digits in its first word long before it reaches
  // its precision. When neither value has a digit behind that word, their sum is the sum of
  // the first words taken as values of the word's digits: the words behind add to zero with
  // no carry and keep their bytes, and the result keeps the first value's sign. A sum that
  // would not fit the word (a digit of the second value shifted past it, or a carry past
  // the first digit) is left to the whole width, which gives the same answer it always did.
  if (zero_behind_first_word(v1, n1) && zero_behind_first_word(v2, n2) &&
      add_stored<1>(v1, std::min(p1, first_word_digits), std::min(n1, first_word_bytes), v2,
                    std::min(p2, first_word_digits), std::min(n2, first_word_bytes))) {
    return true;
  }
  if (n <= 2 * first_word_bytes) return add_stored<2>(v1, p1, n1, v2, p2, n2);
  return add_stored<3>(v1, p1, n1, v2, p2, n2);
}

const std::array<Operation*, 4> small_operations = {run<sum_small<false>>, run<sum_small<true>>,
                                                    run<product_small>, run<quotient_small>};
// Quotients of more than 15 digits go to the general path.
const std::array<Operation*, 4> wide_operations = {run<add_wide>, run<sum_wide<true>>,
                                                   run<product_wide>, arith_general};

}  // namespace tavik::fast

// Only where mdrari_c's addition takes the wide path, which runs this step first: its
// result is then the one mdrari_c leaves, by the same code.
bool dec_add_in_place(std::uint8_t* a, std::int32_t pa, const std::uint8_t* b, std::int32_t pb) {
  const auto p1 = static_cast<std::uint32_t>(pa - 1);
  const auto p2 = static_cast<std::uint32_t>(pb - 1);
  if (p1 >= tavik::fast::wide_precision || p2 >= tavik::fast::wide_precision) return false;
  if (p1 < tavik::fast::small_precision && p2 < tavik::fast::small_precision) return false;
  return tavik::fast::add_in_place(a, pa, b, pb);
}
