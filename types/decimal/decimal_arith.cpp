// Internal decimal arithmetic: add, subtract, multiply and divide on the stored digits, and
// CEILING and FLOOR.
//
// Addition and subtraction work on the packed BCD digits sixteen at a time
// (decimal_digits.h) inside a window of max(p1, p2) digits, one more when magnitudes are
// subtracted; what the smaller operand has beyond the window is cut before the operation.
// Multiplication and division convert the digits to base 10^8 limbs and compute the exact
// product and a quotient with enough digits; the result is then cut to the first operand's
// precision. All work areas are fixed-size locals: nothing allocates. mdrari_c runs the
// fast path for common operands first (decimal_fast.h); this is the general path.
#include "types/decimal/decimal_arith.h"

#include <algorithm>

#include "types/decimal/decimal_digits.h"
#include "types/decimal/decimal_fast.h"
#include "types/decimal/decimal_form.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/numeric_status.h"

using namespace tavik;
using namespace tavik::digits;

namespace {

// A nonzero operand: magnitude digits, exponent and sign.
template <int N>
struct Operand {
  Digits<N> d;
  int e = 0;
  bool neg = false;
};

// Unpacks an operand: a stored value of precision p that is neither NULL nor zero, whose
// bytes fit N words.
template <int N>
inline void unpack_operand(const std::uint8_t* v, int p, Operand<N>& op) {
  op.neg = v[0] < dec_sign_bit;
  const u64 flip = op.neg ? ~u64{0} : 0;
  op.d = load_digits<N>(v + 1, stored_length(p) - 1, flip);
  const unsigned b0 = (v[0] ^ static_cast<unsigned>(flip)) & 0xFFU;
  op.e = static_cast<int>((b0 << 4) | static_cast<unsigned>(op.d.w[0] >> 60)) - dec_exponent_bias;
  op.d.w[0] &= 0x0FFFFFFFFFFFFFFFULL;
}

// Packs a result (first digit at nibble 1) into the first operand's field of precision p:
// cuts it to the field, makes it NULL on overflow and zero on underflow. Returns the
// status.
template <int N>
inline std::int32_t pack_result(std::uint8_t* v, int p, Digits<N> d, int e, bool neg, bool lost,
                                bool report) {
  if (e > dec_max_exponent) {
    setnull(v, p);
    return num_overflow(neg);
  }
  if (e < dec_min_exponent) {
    setzero(v, p);
    return report ? num_lost : num_exact;
  }
  lost |= keep_nibbles(d, p + 1);  // for an even p this also clears the spare nibble
  const auto f = static_cast<unsigned>(e + dec_exponent_bias);
  d.w[0] |= static_cast<u64>(f & 0x0FU) << 60;
  const u64 flip = neg ? ~u64{0} : 0;
  for (u64& w : d.w) w ^= flip;
  v[0] = static_cast<std::uint8_t>((f >> 4) ^ static_cast<unsigned>(flip));
  store_digits(v + 1, d, stored_length(p) - 1);
  return (lost && report) ? num_lost : num_exact;
}

// Adds or subtracts magnitudes inside the window of max(p1, p2) digits (one more when
// magnitudes are subtracted), in N words: max(p1, p2) + 1 nibbles.
template <int N>
std::int32_t add_or_subtract(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool subtract,
                             bool report) {
  Operand<N> a;
  Operand<N> b;
  unpack_operand(v1, p1, a);
  unpack_operand(v2, p2, b);
  const bool b_neg = b.neg != subtract;  // the second operand's sign as it is added
  const bool magnitudes_subtracted = a.neg != b_neg;
  const int window = std::max(p1, p2) + (magnitudes_subtracted ? 1 : 0);
  const int order = a.e != b.e ? (a.e < b.e ? -1 : 1) : compare(a.d, b.d);
  if (magnitudes_subtracted && order == 0) {
    setzero(v1, p1);
    return num_exact;
  }
  const bool first_larger = order >= 0;
  Digits<N> larger = first_larger ? a.d : b.d;
  Digits<N> smaller = first_larger ? b.d : a.d;
  const bool neg = first_larger ? a.neg : b_neg;
  int e = first_larger ? a.e : b.e;
  const int shift = e - (first_larger ? b.e : a.e);
  if (shift >= window) return pack_result(v1, p1, larger, e, neg, true, report);  // wholly beyond
  bool lost = shift + last_digit(smaller) > window;  // the smaller one is cut to the window
  if (!magnitudes_subtracted) {
    shift_right(smaller, 4 * shift);
    keep_nibbles(smaller, window + 1);
    Digits<N> r = bcd_add(larger, smaller);
    if (top_nibble(r) != 0) {            // carry into the position before the first digit
      lost |= (r.w[N - 1] & 0x0F) != 0;  // a last digit leaving the words is beyond p1
      shift_right(r, 4);
      ++e;
    }
    return pack_result(v1, p1, r, e, neg, lost, report);
  }
  // Subtraction has no carry: the digits start at nibble 0, so that the guard digit
  // shares the words with them.
  shift_left(larger, 4);
  shift_left(smaller, 4);
  shift_right(smaller, 4 * shift);
  keep_nibbles(smaller, window);
  Digits<N> r = bcd_sub(larger, smaller);
  const int zeros = leading_zero_nibbles(r);
  e -= zeros;
  if (zeros == 0) {  // the first digit back to nibble 1; the last one leaves the words
    lost |= (r.w[N - 1] & 0x0F) != 0;
    shift_right(r, 4);
  } else if (zeros > 1) {
    shift_left(r, 4 * (zeros - 1));
  }
  return pack_result(v1, p1, r, e, neg, lost, report);
}

// Digit groups of a normalised magnitude as base 10^8 limbs, trailing zero limbs dropped.
template <int N>
int to_limbs(const Digits<N>& d, std::uint32_t* limbs) {
  Digits<N> t = d;
  shift_left(t, 4);  // first digit to nibble 0: each half word is one group
  const int n = (last_digit(d) + 7) >> 3;
  for (int i = 0; 2 * i < n; ++i) {
    const u64 pair = bcd16_to_bin2(t.w[i]);
    limbs[2 * i] = static_cast<std::uint32_t>(pair >> 32);
    limbs[2 * i + 1] = static_cast<std::uint32_t>(pair);
  }
  return n;
}

// The digits of an integer in base 10^8 limbs (most significant first, not all zero) with
// its first significant digit at nibble 1, as many as N words hold. Returns the integer's
// digit count; `sticky` is set when a digit beyond those kept is not 0.
template <int N>
int limbs_to_digits(const std::uint32_t* limbs, int n, Digits<N>& out, bool& sticky) {
  int k = 0;
  while (limbs[k] == 0) ++k;
  // A zero group in front, then enough groups for 16 N - 1 digits after up to 7 leading
  // zeros of the first one.
  std::uint32_t groups[2 * N + 2] = {};
  const int m = std::min(n - k, 2 * N + 1);
  for (int i = 0; i < m; ++i) groups[1 + i] = bin_to_bcd8(limbs[k + i]);
  for (int i = k + m; i < n; ++i) sticky |= limbs[i] != 0;
  u64 s[N + 1];
  for (int j = 0; j <= N; ++j) s[j] = (u64{groups[2 * j]} << 32) | groups[2 * j + 1];
  const int lead = std::countl_zero(groups[1]) >> 2;  // zero digits before the first one
  const int sh = 4 * (7 + lead);                      // first digit from nibble 8 + lead to 1
  for (int j = 0; j < N; ++j) out.w[j] = (s[j] << sh) | (s[j + 1] >> (64 - sh));
  sticky |= (s[N] << sh) != 0;
  return 8 * (n - k) - lead;
}

// Both operands of a multiplication or division as base 10^8 limbs, with their exponents
// and the sign of the result.
template <int N>
struct LimbOperands {
  std::uint32_t a[2 * N] = {};
  std::uint32_t b[2 * N] = {};
  int na;
  int nb;
  int ea;
  int eb;
  bool neg;

  LimbOperands(const std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2) {
    Operand<N> x;
    Operand<N> y;
    unpack_operand(v1, p1, x);
    unpack_operand(v2, p2, y);
    na = to_limbs(x.d, a);
    nb = to_limbs(y.d, b);
    ea = x.e;
    eb = y.e;
    neg = x.neg != y.neg;
  }
};

// Multiplies: the exact product, cut by the packing.
template <int N>
std::int32_t multiply(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  const LimbOperands<N> ops(v1, p1, v2, p2);
  const std::uint32_t* la = ops.a;
  const std::uint32_t* lb = ops.b;
  const int na = ops.na;
  const int nb = ops.nb;
  u64 acc[4 * N] = {};
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) acc[i + j + 1] += u64{la[i]} * lb[j];
  }
  std::uint32_t product[4 * N];
  for (int k = na + nb - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / limb_base;
    product[k] = static_cast<std::uint32_t>(acc[k] % limb_base);
  }
  product[0] = static_cast<std::uint32_t>(acc[0]);
  Digits<N> r;
  bool lost = false;
  const int nd = limbs_to_digits(product, na + nb, r, lost);
  // 0.A x 0.B = product x 10^(-8 (na + nb))
  const int e = ops.ea + ops.eb + nd - 8 * (na + nb);
  return pack_result(v1, p1, r, e, ops.neg, lost, report);
}

// window[0..n] -= k x v[0..n-1] (base 10^8). Returns false when that went below zero; the
// window then holds the difference plus 10^(8 (n + 1)).
bool subtract_multiple(std::uint32_t* window, const std::uint32_t* v, int n, u64 k) {
  u64 borrow = 0;
  for (int i = n - 1; i >= 0; --i) {
    const u64 prod = k * v[i] + borrow;
    const auto low = static_cast<std::uint32_t>(prod % limb_base);
    borrow = prod / limb_base;
    if (window[i + 1] < low) {
      window[i + 1] = static_cast<std::uint32_t>(window[i + 1] + limb_base - low);
      ++borrow;
    } else {
      window[i + 1] -= low;
    }
  }
  const bool below = borrow > window[0];
  window[0] = static_cast<std::uint32_t>(window[0] - borrow);
  return !below;
}

// window[0..n] += v[0..n-1]: undoes the overshoot of a subtraction that went below zero.
void add_back(std::uint32_t* window, const std::uint32_t* v, int n) {
  u64 carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const u64 x = u64{window[i + 1]} + v[i] + carry;
    carry = x >= limb_base ? 1 : 0;
    window[i + 1] = static_cast<std::uint32_t>(x - carry * limb_base);
  }
  window[0] = static_cast<std::uint32_t>(window[0] + carry);
}

// Multiplies limbs[0..n) by a small factor in place; limbs[0] takes the final carry.
void multiply_small(std::uint32_t* limbs, int n, u64 f) {
  u64 carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const u64 x = limbs[i] * f + carry;
    limbs[i] = static_cast<std::uint32_t>(x % limb_base);
    carry = x / limb_base;
  }
}

// Divides: the exact quotient to at least p1 digits, remainder noted.
template <int N>
std::int32_t divide(std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2, bool report) {
  LimbOperands<N> ops(v1, p1, v2, p2);
  const std::uint32_t* la = ops.a;
  std::uint32_t* v = ops.b;
  const int na = ops.na;
  const int nb = ops.nb;
  // Dividend 0.A scaled by t more limbs so that the quotient has at least p1 digits.
  const int t = std::max(0, (p1 + 7) / 8 + nb - na);
  constexpr int max_u = 1 + 6 * N;  // room, a dividend of 2 N limbs and t <= 4 N - 1
  std::uint32_t u[max_u] = {};
  const int un = 1 + na + t;  // u[0] is room for the normalisation's carry
  std::copy(la, la + na, u + 1);
  std::uint32_t q[max_u];
  int nq = 0;
  bool remainder = false;
  if (nb == 1) {  // short division
    u64 rem = 0;
    for (int i = 0; i < un; ++i) {
      const u64 cur = rem * limb_base + u[i];
      q[i] = static_cast<std::uint32_t>(cur / v[0]);
      rem = cur % v[0];
    }
    nq = un;
    remainder = rem != 0;
  } else {
    // Scale both so that the divisor's first limb is at least half the base: then the
    // estimate from the window's first two limbs and the divisor's first limb is never
    // too small and, checked against the next limbs of both, at most one too large.
    const u64 f = limb_base / (u64{v[0]} + 1);
    if (f > 1) {
      multiply_small(u, un, f);
      multiply_small(v, nb, f);
    }
    nq = un - nb;
    for (int j = 0; j < nq; ++j) {
      std::uint32_t* window = u + j;
      const u64 top = u64{window[0]} * limb_base + window[1];
      u64 qh = top / v[0];
      u64 rh = top % v[0];
      while (qh >= limb_base || qh * v[1] > rh * limb_base + window[2]) {
        --qh;
        rh += v[0];
        if (rh >= limb_base) break;
      }
      if (qh != 0 && !subtract_multiple(window, v, nb, qh)) {
        add_back(window, v, nb);
        --qh;
      }
      q[j] = static_cast<std::uint32_t>(qh);
    }
    for (int i = nq; i < un; ++i) remainder |= u[i] != 0;
  }
  Digits<N> r;
  bool lost = remainder;
  const int nd = limbs_to_digits(q, nq, r, lost);
  // 0.A / 0.B = Q x 10^(-8t) x 10^(8 (nb - na))
  const int e = ops.ea - ops.eb + nd - 8 * t + 8 * (nb - na);
  return pack_result(v1, p1, r, e, ops.neg, lost, report);
}

template <int N>
std::int32_t run_operation(std::int32_t operation, std::uint8_t* v1, int p1, const std::uint8_t* v2, int p2,
                           bool report) {
  switch (operation) {
    case dec_add:
      return add_or_subtract<N>(v1, p1, v2, p2, false, report);
    case dec_subtract:
      return add_or_subtract<N>(v1, p1, v2, p2, true, report);
    case dec_multiply:
      return multiply<N>(v1, p1, v2, p2, report);
    default:
      return divide<N>(v1, p1, v2, p2, report);
  }
}

}  // namespace

void mdrari_c(std::int32_t* status, std::uint8_t* first, const std::int32_t* first_desc,
              const std::uint8_t* second, const std::int32_t* second_desc, std::int32_t operation,
              std::int32_t loss_mode) {
  fast::arith(status, first, first_desc, second, second_desc, operation, loss_mode);
}

// Kept out of mdrari_c, which is only the fast path's dispatch.
[[gnu::noinline]] void tavik::arith_general(std::int32_t* status, std::uint8_t* first,
                                            const std::int32_t* first_desc, const std::uint8_t* second,
                                            const std::int32_t* second_desc, std::int32_t operation,
                                            std::int32_t loss_mode) {
  const std::int32_t p1 = first_desc[desc_precision];
  const std::int32_t p2 = second_desc[desc_precision];
  std::uint8_t* v1 = value_at(first, first_desc);
  const std::uint8_t* v2 = value_at(second, second_desc);
  if (!valid_precision(p1) || !valid_precision(p2)) {
    setnull(v1, p1);
    *status = num_bad_arg;
    return;
  }
  if (is_null(v1) || is_null(v2)) {
    setnull(v1, p1);
    *status = num_null;
    return;
  }
  if (operation < dec_add || operation > dec_divide || loss_mode < dec_loss_silent ||
      loss_mode > dec_loss_report) {
    setnull(v1, p1);
    *status = num_bad_arg;
    return;
  }
  // Damaged digits would make the limb arithmetic misbehave (a division could run on
  // without end): such an operand is refused.
  if ((!is_zero(v1) && !digits_well_formed(v1, p1)) || (!is_zero(v2) && !digits_well_formed(v2, p2))) {
    setnull(v1, p1);
    *status = num_malformed;
    return;
  }
  if (is_zero(v2)) {
    if (operation == dec_divide) {
      setnull(v1, p1);
      *status = num_div_zero;
      return;
    }
    if (operation == dec_multiply) setzero(v1, p1);
    *status = num_exact;
    return;
  }
  const bool report = loss_mode == dec_loss_report;
  if (is_zero(v1)) {
    if (operation >= dec_multiply) {
      setzero(v1, p1);
      *status = num_exact;
      return;
    }
    // 0 + b and 0 - b: the second operand (negated) packed into the first field
    Operand<max_words> b;
    unpack_operand(v2, p2, b);
    *status = pack_result(v1, p1, b.d, b.e, b.neg != (operation == dec_subtract), false, report);
    return;
  }
  // Words for max(p1, p2) digits and one more nibble (a carry or a guard digit).
  switch ((std::max(p1, p2) + 16) / 16) {
    case 1:
      *status = run_operation<1>(operation, v1, p1, v2, p2, report);
      break;
    case 2:
      *status = run_operation<2>(operation, v1, p1, v2, p2, report);
      break;
    default:
      *status = run_operation<3>(operation, v1, p1, v2, p2, report);
      break;
  }
}

namespace {

// CEILING (up) and FLOOR: truncate to scale 0, then step one unit away from zero on the
// value's side when fraction digits were dropped.
void ceiling_floor(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, bool ceiling) {
  const std::int32_t p = desc[desc_precision];
  std::uint8_t* v = value_at(value, desc);
  if (!in_place_start(status, v, p)) return;
  WorkForm wa;
  movetowa(v, p, wa);
  if (wa.exponent > p) {  // no fraction digits
    *status = num_exact;
    return;
  }
  std::int32_t st = num_exact;
  mdrtux_c(&st, value, desc, p, 0);
  if (st != num_exact && st != num_lost) {
    setnull(v, p);
    *status = st;
    return;
  }
  if (st == num_lost && wa.negative() != ceiling) {
    static constexpr std::uint8_t one_text[] = {'1', '.', '0'};
    const std::int32_t one_desc[3] = {0, 2, -1};
    std::uint8_t one[dec_max_bytes];
    std::int32_t parsed = num_exact;
    mdrcxc_c(&parsed, one, one_desc, one_text, 0, 3);
    mdrari_c(&st, value, desc, one, one_desc, ceiling ? dec_add : dec_subtract, dec_loss_report);
    if (st != num_exact && st != num_lost) {
      setnull(v, p);
      *status = st;
      return;
    }
  }
  *status = num_exact;
}

}  // namespace

void mdrcex(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc) {
  ceiling_floor(status, value, desc, true);
}

void mdrflx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc) {
  ceiling_floor(status, value, desc, false);
}

// One added in place to a positive number whose units digit lies within its digits, from the
// units up; false, and the value untouched, when the carry would pass its leading digit or
// the value is not such a number: the general addition takes it then.
bool dec_add_one_in_place(std::uint8_t* v, std::int32_t precision) {
  if (!valid_precision(precision) || is_null(v) || is_zero(v) || is_negative(v)) return false;
  const int e = ((v[0] << 4) | (v[1] >> 4)) - dec_exponent_bias;
  if (e < 1 || e > precision) return false;
  // Digit i sits in byte 1 + (i + 1) / 2, in the low nibble when i is even.
  const auto byte_of = [v](int i) -> std::uint8_t& { return v[1 + (i + 1) / 2]; };
  const auto digit = [&](int i) { return i % 2 == 0 ? byte_of(i) & 0x0F : byte_of(i) >> 4; };
  // Damaged digits are the general addition's to refuse, and so is a digit in the spare
  // nibble of an even precision, which it drops.
  if (!digits_well_formed(v, precision) || (precision % 2 == 0 && digit(precision) != 0)) return false;
  int i = e - 1;
  for (; i >= 0 && digit(i) == 9; --i) {
  }
  if (i < 0) return false;
  byte_of(i) = static_cast<std::uint8_t>(byte_of(i) + (i % 2 == 0 ? 0x01 : 0x10));
  for (int k = i + 1; k < e; ++k) byte_of(k) &= static_cast<std::uint8_t>(k % 2 == 0 ? 0xF0 : 0x0F);
  return true;
}
