// Internal decimal numbers as text: the field writer and the text parser.
//
// The parser is a finite automaton over character classes; it stores at most a few digits
// more than the precision in the work form and never allocates.
#include "types/decimal/decimal_text.h"

#include <algorithm>
#include <cstring>

#include "types/decimal/decimal_form.h"
#include "types/decimal/numeric_status.h"

namespace tavik {
namespace {

// ---- Text input ----

enum CharClass : std::uint8_t { k_zero, k_digit, k_plus, k_minus, k_point, k_exp, k_blank, k_other };

constexpr CharClass classify(std::uint8_t c) {
  if (c == '0') return k_zero;
  if (c >= '1' && c <= '9') return k_digit;
  if (c == '+') return k_plus;
  if (c == '-') return k_minus;
  if (c == '.') return k_point;
  if (c == 'E' || c == 'e') return k_exp;
  if (c == ' ' || c == '\0') return k_blank;
  return k_other;
}

enum Action : std::uint8_t {
  act_none,
  act_neg,   // the number is negative
  act_int,   // significant integer digit: point position + 1, digit stored
  act_frac,  // significant fraction digit: fraction count + 1, digit stored
  act_fz,    // leading fraction zero: point position - 1, fraction count + 1
  act_exp,   // exponent digit
  act_eneg,  // the exponent is negative
};

struct Step {
  std::uint8_t next;  // 0: the text is invalid
  Action action;
};

constexpr Step bad{0, act_none};
constexpr Step go(std::uint8_t next, Action a = act_none) { return Step{next, a}; }

// States 1..11: start, after sign, leading zeros, point without digit, fraction zeros,
// integer digits, fraction digits, after 'E', exponent sign, exponent digits, trailing
// blanks. Columns: '0', '1'..'9', '+', '-', '.', 'E', blank or NUL, other.
constexpr Step parse_table[12][8] = {
    {bad, bad, bad, bad, bad, bad, bad, bad},
    {go(3), go(6, act_int), go(2), go(2, act_neg), go(4), bad, go(1), bad},
    {go(3), go(6, act_int), bad, bad, go(4), bad, bad, bad},
    {go(3), go(6, act_int), bad, bad, go(5), go(8), go(11), bad},
    {go(5, act_fz), go(7, act_frac), bad, bad, bad, bad, bad, bad},
    {go(5, act_fz), go(7, act_frac), bad, bad, bad, go(8), go(11), bad},
    {go(6, act_int), go(6, act_int), bad, bad, go(7), go(8), go(11), bad},
    {go(7, act_frac), go(7, act_frac), bad, bad, bad, go(8), go(11), bad},
    {go(10, act_exp), go(10, act_exp), go(9), go(9, act_eneg), bad, bad, bad, bad},
    {go(10, act_exp), go(10, act_exp), bad, bad, bad, bad, bad, bad},
    {go(10, act_exp), go(10, act_exp), bad, bad, bad, bad, go(11), bad},
    {bad, bad, bad, bad, bad, bad, go(11), bad},
};

constexpr bool accepted(int state) {
  return state == 3 || state == 5 || state == 6 || state == 7 || state == 10 || state == 11;
}

// The exponent stops accumulating at this value (0xCCCCCCC); a further digit overflows it.
constexpr std::int64_t exponent_limit = 214748364;

// What the automaton read from one text.
struct Parsed {
  bool valid = false;
  bool negative = false;
  bool lost = false;
  int stored = 0;             // digits stored in the work form
  std::int64_t point = 0;     // point position relative to the first stored digit
  std::int64_t fraction = 0;  // fraction digits written, leading and trailing zeros included
  std::int64_t exponent = 0;  // explicit exponent, signed
  bool exponent_overflow = false;
};

// A significant digit: stored while the work form has room, else lost unless it is '0'.
void take_digit(Parsed& r, WorkForm& wa, std::uint8_t c, int limit) {
  if (r.stored < limit) {
    wa.digits[r.stored++] = static_cast<char>(c);
  } else if (c != '0') {
    r.lost = true;
  }
}

// The states whose digits keep the state and are significant: integer and fraction digits.
constexpr int state_integer_digits = 6;
constexpr int state_fraction_digits = 7;

Parsed scan(const std::uint8_t* text, std::int32_t length, int limit, WorkForm& wa) {
  Parsed r;
  bool exp_negative = false;
  int state = 1;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t c = text[i];
    const Step step = parse_table[state][classify(c)];
    if (step.next == 0) return r;
    switch (step.action) {
      case act_none:
        break;
      case act_neg:
        r.negative = true;
        break;
      case act_int:
      case act_frac:
        if (step.action == act_int) {
          ++r.point;
        } else {
          ++r.fraction;
        }
        take_digit(r, wa, c, limit);
        break;
      case act_fz:
        --r.point;
        ++r.fraction;
        break;
      case act_exp:
        if (r.exponent < exponent_limit) {
          r.exponent = r.exponent * 10 + (c - '0');
        } else {
          r.exponent_overflow = true;
        }
        break;
      case act_eneg:
        exp_negative = true;
        break;
    }
    state = step.next;
    // The rest of a run of digits takes the table's step of a digit in these states (the
    // same state, the same action) without a look at the table for each.
    if (state == state_integer_digits || state == state_fraction_digits) {
      std::int64_t& count = state == state_integer_digits ? r.point : r.fraction;
      while (i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '9') {
        ++i;
        ++count;
        take_digit(r, wa, text[i], limit);
      }
    }
  }
  r.valid = accepted(state);
  if (exp_negative) r.exponent = -r.exponent;
  return r;
}

// ---- Text output ----

// Layout of one value in the field: digit positions, how many of them are leading zeros,
// and after how many of them the point stands (-1: no point).
struct Layout {
  int reserved = 0;
  int digits = 0;
  int zeros = 0;
  int point_after = -1;
};

Layout choose_layout(std::int32_t mode, std::int32_t e, std::int32_t p, std::int32_t length) {
  Layout l;
  if (mode == -2) {  // integer form: sign, max(e, 1) digits
    l.reserved = 1;
    l.digits = std::max(e, 1);
    l.zeros = e >= 1 ? 0 : 1;
  } else if (mode == -1) {  // exponent form: sign, point, 'E', exponent sign, three digits
    l.reserved = 7;
    l.digits = std::min(length - 7, p);
    l.point_after = 1;
  } else if (e >= 1) {  // fixed form with e integer digits
    l.reserved = 2;
    l.digits = mode + e;
    l.point_after = e;
  } else if (length > mode + 2) {  // '0', the point, -e leading fraction zeros
    l.reserved = 2;
    l.digits = mode + 1;
    l.zeros = std::min(1 - e, l.digits);
    l.point_after = 1;
  } else {  // starts at the point
    l.reserved = 2;
    l.digits = mode;
    l.zeros = std::min(-e, l.digits);
    l.point_after = 0;
  }
  return l;
}

void fill(std::uint8_t* field, std::int32_t length, std::uint8_t c) {
  std::memset(field, c, static_cast<std::size_t>(length));
}

}  // namespace

void setnullc(std::uint8_t* buf, std::int32_t offset, std::int32_t length) {
  if (length >= 1) fill(buf + offset, length, '.');
}

void cxc(std::int32_t* status, std::uint8_t* buf, const std::int32_t* desc, const std::uint8_t* text,
         std::int32_t start, std::int32_t length, bool rounding) {
  const std::int32_t p = desc[desc_precision];
  const std::int32_t s = desc[desc_scale];
  std::uint8_t* v = value_at(buf, desc);
  if (!valid_precision(p) || !valid_scale(s, p) || length < 1 || length > dec_max_text) {
    setnull(v, p);
    *status = num_bad_arg;
    return;
  }
  WorkForm wa;
  wa.reset(p);
  const int limit = rounding ? std::min<std::int32_t>({length, p + 1, dec_work_digits}) : p;
  Parsed r = scan(text + start, length, limit, wa);
  if (!r.valid) {
    setnull(v, p);
    *status = num_null;
    return;
  }
  bool lost = r.lost;
  if (s != -1 && r.fraction - r.exponent > s) lost = true;
  if (r.exponent_overflow && r.exponent < 0) lost = true;
  wa.sign = r.negative ? 0 : 1;

  if (r.stored == 0) {  // no significant digit
    setzero(v, p);
    *status = lost ? num_lost : num_exact;
    return;
  }
  std::int64_t e = r.point + r.exponent;
  if (e > dec_max_exponent) {
    setnull(v, p);
    *status = num_overflow(r.negative);
    return;
  }
  if (e < dec_min_exponent) {
    setzero(v, p);
    *status = num_lost;
    return;
  }
  wa.exponent = static_cast<std::int32_t>(e);
  bool overflow = false;
  const int keep = digits_to_keep(p, s, e, overflow);
  if (keep < 0) {
    wa.clear_from(0);
    lost = true;
  } else if (keep < dec_max_precision && keep < r.stored) {
    // A cut at 45 or beyond, or at or past the last stored digit (every digit after it is '0'),
    // cuts nothing.
    if (!rounding) {
      lost |= wa.clear_from(keep);
    } else if (wa.round_at(keep)) {
      lost = true;
      if (wa.exponent != e) {  // the carry raised the exponent
        if (wa.exponent > dec_max_exponent) {
          setnull(v, p);
          *status = num_overflow(r.negative);
          return;
        }
        if (s != -1 && s > p - wa.exponent) overflow = true;
      }
    } else if (keep == 0) {
      lost = true;  // rounded down to zero
    }
  }
  movefromwa(wa, v, lost);
  *status = overflow ? num_overflow(r.negative) : lost ? num_lost : num_exact;
}

}  // namespace tavik

using namespace tavik;

void mdrccx_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, std::int32_t length,
              std::int32_t scale_mode, const std::uint8_t* value, const std::int32_t* desc) {
  const std::int32_t p = desc[desc_precision];
  if (!valid_precision(p) || length < 1 || length > dec_max_text || scale_mode < -2 ||
      scale_mode > dec_max_precision) {
    setnullc(buf, offset, length);
    *status = num_bad_arg;
    return;
  }
  const std::uint8_t* v = value_at(value, desc);
  if (is_null(v)) {
    setnullc(buf, offset, length);
    *status = num_null;
    return;
  }
  WorkForm wa;
  movetowa(v, p, wa);
  std::uint8_t* field = buf + offset;
  const Layout l = choose_layout(scale_mode, wa.exponent, p, length);
  const int blanks = length - l.reserved - l.digits;
  if (blanks < 0 || l.digits <= 0) {
    fill(field, length, '*');
    *status = num_overflow(wa.negative());
    return;
  }
  fill(field, blanks, ' ');
  std::uint8_t* out = field + blanks;
  std::uint8_t* sign = out++;
  *sign = wa.negative() ? '-' : ' ';
  const int shown = l.digits - l.zeros;  // value digits printed
  for (int k = 0; k < l.digits; ++k) {
    if (k == l.point_after) *out++ = '.';
    const int idx = k - l.zeros;
    *out++ = (idx < 0 || idx >= p) ? '0' : static_cast<std::uint8_t>(wa.digits[idx]);
  }
  if (l.point_after == l.digits) *out++ = '.';
  if (scale_mode == -1) {
    const bool zero = wa.all_zero();
    const int x = zero ? 0 : wa.exponent - 1;
    const int mag = (x < 0 ? -x : x) % 1000;
    *out++ = 'E';
    *out++ = x < 0 ? '-' : '+';
    *out++ = static_cast<std::uint8_t>('0' + mag / 100);
    *out++ = static_cast<std::uint8_t>('0' + mag / 10 % 10);
    *out++ = static_cast<std::uint8_t>('0' + mag % 10);
  }
  *status = num_exact;
  if (!wa.all_zero() && wa.any_from(std::max(shown, 0))) {
    *status = num_lost;
    if (shown <= 0) *sign = ' ';  // a value shown as zero never shows a minus sign
  }
}

void mdrccx(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length,
            const std::int32_t* scale_mode, const std::uint8_t* value, const std::int32_t* desc) {
  mdrccx_c(status, buf, *offset, *length, *scale_mode, value, desc);
}

void mdrcxc_c(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, const std::uint8_t* text,
              std::int32_t start, std::int32_t length) {
  cxc(status, value, desc, text, start, length, false);
}

void mdrcxc(std::int32_t* status, std::uint8_t* value, const std::int32_t* desc, const std::uint8_t* text,
            const std::int32_t* start, const std::int32_t* length) {
  mdrcxc_c(status, value, desc, text, *start, *length);
}
