// Internal decimal numbers: set, move, fit check, truncate, round, ABS and negation, sign
// test, comparison and needed precision. Comparisons and moves work on the stored bytes;
// the others go through the work form.
#include "types/decimal/decimal_ops.h"

#include <algorithm>
#include <cstring>

#include "types/decimal/decimal_form.h"
#include "types/decimal/numeric_status.h"

using namespace tavik;

namespace {

// A stored value (not NULL, not zero) is well formed: exponent within the stored range,
// first digit 1..9, the other digits 0..9 and the spare nibble 0.
bool well_formed_nonzero(const std::uint8_t* v, std::int32_t p) {
  // A negative value is stored with every byte complemented, so XOR with 0xFF gives back the
  // nibbles of its positive twin: 3F ED is read as C0 12.
  const std::uint8_t flip = is_negative(v) ? 0xFF : 0x00;
  const int b0 = v[0] ^ flip;
  const int b1 = v[1] ^ flip;
  // The exponent field is twelve bits, byte 0 and the high nibble of byte 1; the low nibble of
  // byte 1 is already the first digit. C0 12 has the field 0xC01 and the digit 2.
  const int e = ((b0 << 4) | (b1 >> 4)) - dec_exponent_bias;
  if (e < dec_min_stored_exponent || e > dec_max_stored_exponent) return false;
  if (!digits_well_formed(v, p)) return false;
  const int len = stored_length(p);
  // An odd precision fills its last byte. An even one leaves the low nibble over, so C0 21 21 at
  // precision 2 (digits 1 and 2, spare 1) is refused.
  return p % 2 != 0 || ((v[len - 1] ^ flip) & 0x0F) == 0;
}

// Eight bytes at a time: a move from a long work precision checks up to 22 bytes.
bool all_bytes(const std::uint8_t* v, int from, int to, std::uint8_t byte) {
  // Multiplying by this repeats one byte in all eight places without a carry, and the result is
  // the same in either byte order.
  constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
  // An empty range (from >= to) gives true; a move to a longer target relies on this, as it leaves
  // no source byte behind.
  int i = from;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t eight = 0;
    // memcpy because v + i need not be aligned for a 64-bit load.
    std::memcpy(&eight, v + i, sizeof eight);
    if (eight != every_byte * byte) return false;
  }
  for (; i < to; ++i) {
    if (v[i] != byte) return false;
  }
  return true;
}

// Only for nonzero, non-NULL values: the zero pattern 80 00 would turn into 7F FF. The spare
// nibble flips too, so it stays the padding of the new sign.
void complement(std::uint8_t* v, std::int32_t p) {
  const int len = stored_length(p);
  for (int i = 0; i < len; ++i) v[i] = static_cast<std::uint8_t>(~v[i]);
}

bool valid_target(std::int32_t tp, std::int32_t ts) {
  return valid_precision(tp) && ts >= -1 && ts <= dec_max_precision && ts <= tp;
}

}  // namespace

void mdrszx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc) {
  const std::int32_t p = desc[desc_precision];
  std::uint8_t* v = value_at(value, desc);
  if (!valid_precision(p)) {
    setnull(v, p);
    *status = num_bad_arg;
    return;
  }
  setzero(v, p);
  *status = num_exact;
}

// The exponent and the first digits sit at the same place in every precision, so a move copies the
// common leading bytes and then adjusts the tail. Digits that do not fit are cut, never rounded:
// 12.34 moved to precision 3 gives 12.3 and num_lost.
void mdrmvx(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
            const std::uint8_t* source, const std::int32_t* source_desc) {
  const std::int32_t pt = target_desc[desc_precision];
  const std::int32_t ps = source_desc[desc_precision];
  std::uint8_t* t = value_at(target, target_desc);
  const std::uint8_t* s = value_at(source, source_desc);
  if (!valid_precision(pt) || !valid_precision(ps)) {
    setnull(t, pt);
    *status = num_bad_arg;
    return;
  }
  // Moving a NULL counts as exact; the target is set at its own precision because the two lengths
  // can differ.
  if (is_null(s)) {
    setnull(t, pt);
    *status = num_exact;
    return;
  }
  const int lt = stored_length(pt);
  const int ls = stored_length(ps);
  // A zero digit of a negative value is stored as nibble F, so the same pad byte serves to test
  // the digits left behind and to fill new ones.
  const std::uint8_t pad = is_negative(s) ? 0xFF : 0x00;
  // Digits lost: a source byte left behind, or the source nibble that becomes the spare.
  bool lost = !all_bytes(s, lt, ls, pad);
  // For 12.3 moved to precision 2 the lengths are equal and no byte is left behind, but the 3 sits
  // in the target's spare nibble and counts as lost.
  if (pt % 2 == 0 && lt - 1 < ls) lost |= (s[lt - 1] & 0x0F) != (pad & 0x0F);
  // The loss test and the pad must be worked out before this: with overlapping buffers, which
  // memmove allows, the copy may overwrite the source.
  std::memmove(t, s, static_cast<std::size_t>(std::min(lt, ls)));
  if (lt > ls) std::memset(t + ls, pad, static_cast<std::size_t>(lt - ls));
  // Clears the copied digit out of the spare nibble: 23 becomes 20, and its negative form DC
  // becomes DF.
  if (pt % 2 == 0) t[lt - 1] = static_cast<std::uint8_t>((t[lt - 1] & 0xF0) | (pad & 0x0F));
  *status = (lost && pt < ps) ? num_lost : num_exact;
}

// Reads the value without changing it. NULL and zero have byte patterns of their own and must be
// sorted out before the check for nonzero values; the work form is filled only from bytes that
// passed.
std::int32_t mdrpcx_c(const std::uint8_t* value, const std::int32_t* desc, std::int32_t target_precision,
                      std::int32_t target_scale) {
  const std::int32_t p = desc[desc_precision];
  if (!valid_precision(p) || !valid_target(target_precision, target_scale)) return num_bad_arg;
  const std::uint8_t* v = value_at(value, desc);
  const int len = stored_length(p);
  // The whole length must repeat the NULL byte: FF FF FE is malformed, not NULL.
  if (is_null(v)) return all_bytes(v, 0, len, dec_null_byte) ? num_null : num_malformed;
  if (is_zero(v)) return all_bytes(v, 1, len, 0x00) ? num_exact : num_malformed;
  if (!well_formed_nonzero(v, p)) return num_malformed;
  WorkForm wa;
  movetowa(v, p, wa);
  // A floating target limits only the number of digits, so the exponent is not compared with
  // anything.
  if (target_scale == -1) return wa.any_from(target_precision) ? num_lost : num_exact;
  // The exponent is the count of integer digits. 12.5 has 2, a target of precision 2 and scale 1
  // has room for 1, so this overflows, with a code that depends on the sign.
  if (wa.exponent > target_precision - target_scale) return num_overflow(wa.negative());
  // Index of the first digit past the kept decimals. 0.05 has exponent -1, so scale 1 gives index
  // 0 and the 5 is lost; max keeps still smaller values from giving a negative index.
  return wa.any_from(std::max(wa.exponent + target_scale, 0)) ? num_lost : num_exact;
}

void mdrtux_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
              std::int32_t target_precision, std::int32_t target_scale) {
  const std::int32_t p = desc[desc_precision];
  std::uint8_t* v = value_at(value, desc);
  if (!in_place_start(status, v, p, valid_target(target_precision, target_scale))) return;
  WorkForm wa;
  movetowa(v, p, wa);
  bool lost = false;
  if (target_scale == -1) {
    lost = wa.clear_from(target_precision);
  } else if (wa.exponent > target_precision - target_scale) {
    // An overflow gives NULL instead of dropping leading digits. The sign for the status comes
    // from the work form, since the stored one is gone now.
    setnull(v, p);
    *status = num_overflow(wa.negative());
    return;
  } else if (wa.significant() - wa.exponent > target_scale) {
    // 123.456 to scale 2 clears from digit 5 on and leaves 123.45; 0.0012 clears from digit 0 and
    // becomes zero.
    lost = wa.clear_from(std::max(wa.exponent + target_scale, 0));
  }
  // Digits kept as they were pack into the same bytes unless packing normalises them: a
  // first digit 0, a digit in an even precision's spare nibble, an exponent beyond the form.
  const bool packs_as_stored =
      wa.digits[0] != '0' && (wa.even == 0 || wa.digits[static_cast<std::size_t>(p)] == '0') &&
      wa.exponent >= dec_min_encodable_exponent && wa.exponent <= dec_max_encodable_exponent;
  if (!lost && packs_as_stored) {
    *status = num_exact;
    return;
  }
  // Packing can set lost as well: a digit 3 in the spare nibble of a stored 12 is dropped here and
  // turns the status into num_lost.
  movefromwa(wa, v, lost);
  *status = lost ? num_lost : num_exact;
}

void mdrtux(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc,
            const std::int32_t* target_precision, const std::int32_t* target_scale) {
  mdrtux_c(status, value, desc, *target_precision, *target_scale);
}

// Both kinds of count become one cut index into the digits, held in 64 bits so that adding the
// exponent to an extreme count cannot overflow.
void mdrtnx_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, std::int32_t mode,
              std::int32_t count) {
  const std::int32_t p = desc[desc_precision];
  std::uint8_t* v = value_at(value, desc);
  if (!in_place_start(status, v, p, mode >= 1 && mode <= 4)) return;
  WorkForm wa;
  movetowa(v, p, wa);
  // Cut position: count significant digits (modes 1, 2) or count decimal places (3, 4).
  const std::int64_t cut = (mode <= 2) ? std::int64_t{count} : std::int64_t{wa.exponent} + count;
  bool changed = false;
  std::int32_t result = num_exact;
  if (mode == 2 || mode == 4) {
    // A negative cut truncates everything (a negative count of mode 2 counts as 0).
    const int at = static_cast<int>(std::clamp<std::int64_t>(cut, 0, p));
    changed = wa.clear_from(at);
    if (changed) result = num_lost;
  } else if (cut < 0) {
    // The cut lies before the first digit, so the value is below a tenth of the rounding unit and
    // rounds to zero; the status stays num_exact.
    wa.clear_from(0);
    changed = true;
  } else if (cut < p) {
    changed = true;
    // Lost is reported only when the rounding goes up in magnitude: 123.456 to two places gives
    // 123.46 and num_lost, to none gives 123 and num_exact.
    if (wa.round_at(static_cast<int>(cut))) result = num_lost;
  }
  if (!changed) {
    *status = num_exact;
    return;
  }
  bool spare_lost = false;
  // A carry can raise the exponent (999.5 becomes 1000); if the result cannot be packed, the
  // overflow code replaces num_lost.
  if (!movefromwa(wa, v, spare_lost)) result = num_overflow(wa.negative());
  *status = result;
}

void mdrtnx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, const std::int32_t* mode,
            const std::int32_t* count) {
  mdrtnx_c(status, value, desc, *mode, *count);
}

namespace {

// ABS (negative values only) and negation (every nonzero value) complement every byte.
void change_sign(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, bool abs) {
  const std::int32_t p = desc[desc_precision];
  std::uint8_t* v = value_at(value, desc);
  // in_place_start must run first: it writes the status and returns false for NULL, zero and bad
  // arguments, whose bytes must not be flipped.
  if (in_place_start(status, v, p) && (!abs || is_negative(v))) complement(v, p);
}

}  // namespace

void mdrabx(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc) {
  change_sign(status, value, desc, true);
}

void mdrnex(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc) {
  change_sign(status, value, desc, false);
}

std::int32_t mdrtsx(const std::uint8_t* value, const std::int32_t* desc) {
  if (!valid_precision(desc[desc_precision])) return cmp_bad;
  const std::uint8_t* v = value_at(value, desc);
  // NULL and zero are answered before the sign is looked at, because is_negative alone cannot tell
  // them from a positive value.
  if (is_null(v)) return cmp_null;
  if (is_zero(v)) return cmp_equal;
  return is_negative(v) ? cmp_less : cmp_greater;
}

std::int32_t mdrcmx(const std::uint8_t* value1, const std::int32_t* desc1, const std::uint8_t* value2,
                    const std::int32_t* desc2) {
  const std::int32_t p1 = desc1[desc_precision];
  const std::int32_t p2 = desc2[desc_precision];
  if (!valid_precision(p1) || !valid_precision(p2)) return cmp_bad;
  return compare_stored(value_at(value1, desc1), p1, value_at(value2, desc2), p2);
}

// On a bad precision or a NULL the two outputs are left as they were, so a caller must look at the
// status before using them.
void mdrprx(std::int32_t* status, const std::uint8_t* value, const std::int32_t* desc,
            std::int32_t* out_precision, std::int32_t* out_scale) {
  const std::int32_t p = desc[desc_precision];
  if (!valid_precision(p)) {
    *status = num_bad_arg;
    return;
  }
  const std::uint8_t* v = value_at(value, desc);
  if (is_null(v)) {
    *status = num_null;
    return;
  }
  *status = num_exact;
  if (is_zero(v)) {
    *out_precision = 1;
    *out_scale = 0;
    return;
  }
  WorkForm wa;
  movetowa(v, p, wa);
  // The work form can also carry a digit from the spare nibble, at index p; the limit keeps it out
  // of the count.
  const int n = std::min(wa.significant(), static_cast<int>(p));
  const int e = wa.exponent;
  // With more integer digits than stored ones the result is floating: 1E50 gives 1 and -1.
  // Otherwise 120 (e 3, n 2) gives 3 and 0, 123.45 gives 5 and 2, and 0.00123 (e -2, n 3) gives 5
  // and 5. 1E-50 would need 50 places, over the limit, and is floating again.
  if (e > p) {
    *out_precision = n;
    *out_scale = -1;
  } else if (e >= 1) {
    *out_precision = std::max(e, n);
    *out_scale = std::max(n - e, 0);
  } else if (n - e > dec_max_precision) {
    *out_precision = n;
    *out_scale = -1;
  } else {
    *out_precision = n - e;
    *out_scale = n - e;
  }
}
