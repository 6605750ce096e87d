// Datetime literal parsing: the program interpreter over the regular form, the tokens and
// grammar of the auxiliary form, the literal conversions with the statement clock and the
// tools' clock, and digit strings (clock readings) to values.
#include "types/datetime/datetime_parse.h"

#include <algorithm>
#include <array>

#include "runtime/term/sim_clock.h"
#include "runtime/term/statement_clock.h"
#include "types/datetime/datetime_convert.h"
#include "types/datetime/datetime_form.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/numeric_status.h"

namespace tavik {
namespace {

constexpr bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Lower and upper case letters lie 32 apart in ASCII, so 'a' (97) becomes 'A' (65); other bytes
// pass through unchanged.
constexpr std::uint8_t upper(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c;
}

// Opcode 3 stops accumulating above this value, opcode 5 at or above its own limit; the
// digits are still taken, so an overlong field fails its range or precision check.
constexpr std::int32_t field_accumulate_limit = 999;
// One more digit on a value below 4e11 gives less than 4e12, which a double still holds exactly.
constexpr double count_accumulate_limit = 4e11;

// The text being read: position and characters left.
struct Cursor {
  // The tests look at `left` before the byte, so they never read past the end. take() makes no
  // such check, and callers use it only after at_digit().
  const std::uint8_t* p;
  std::int32_t left;

  bool at(std::uint8_t c) const { return left > 0 && *p == c; }
  bool at_digit() const { return left > 0 && is_digit(*p); }
  int take() {
    --left;
    return *p++ - '0';
  }
  bool take_char(std::uint8_t c) {
    if (!at(c)) return false;
    ++p;
    --left;
    return true;
  }
};

// Exactly n digits into x; false on a shortfall.
bool fixed_digits(Cursor& in, int n, std::int32_t& x) {
  // On a shortfall the digits already read stay consumed and x keeps their value: "20-" with n = 4
  // leaves x at 20. The interpreter gives up at that point, so nothing is put back.
  x = 0;
  for (int i = 0; i < n; ++i) {
    if (!in.at_digit()) return false;
    x = x * 10 + in.take();
  }
  return true;
}

// Opcode 12: optional "." and up to nine digits into nanoseconds. A precision below 0
// counts the digits (at most nine) and stores the count.
bool read_fraction(Cursor& in, std::int32_t& nanos, std::int32_t& precision) {
  // Counting takes as many digits as the text has, up to nine: ".120" gives 120000000 nanoseconds
  // and precision 3. With a given precision of 2, ".129" gives 120000000 and reports a cut. A
  // missing "." reads as a zero fraction.
  const bool counting = precision < 0;
  const int limit = counting ? 9 : std::min(precision, 9);
  std::int32_t value = 0;
  int taken = 0;
  bool cut = false;
  if (in.take_char('.')) {
    while (taken < limit && in.at_digit()) {
      value = value * 10 + in.take();
      ++taken;
    }
    // Only a digit dropped before the ninth place counts as a cut; a tenth digit and those after
    // it are below a nanosecond and go unreported. The remaining digits are consumed so that the
    // next opcode starts behind the number.
    cut = taken < 9 && in.at_digit();
    while (in.at_digit()) in.take();
  }
  static constexpr std::array<std::int32_t, 10> scale_up = {1000000000, 100000000, 10000000, 1000000, 100000,
                                                            10000,      1000,      100,      10,      1};
  // The value is scaled by the number of digits taken, so 12 from two digits becomes 12 *
  // 10000000. With no digits the factor 10^9 only multiplies 0, and the largest result, 999999999,
  // fits 32 bits.
  nanos = value * scale_up[static_cast<std::size_t>(taken)];
  if (counting) precision = taken;
  return cut;
}

}  // namespace

// Runs the type's program step by step over the text and puts what it reads into the slots. Only
// the syntax is judged here; ranges and precisions are left to the caller. The first syntax error
// ends the run, while a cut fraction is remembered and the run goes on. Slots filled before an
// error keep their values.
std::int32_t mdrtdc_parse(SyntaxProgram program, FieldSlots& slots, const std::uint8_t* text,
                          std::int32_t length) {
  Cursor in{text, std::max(length, 0)};
  std::int32_t result = dt_ok;
  for (std::size_t pc = 0; pc < program.size() && result != dt_syntax;) {
    const auto [op, a, b] = next_step(program, pc);
    bool ok = true;
    switch (op) {
      case op_digits4:
        ok = fixed_digits(in, 4, slots.word[a]);
        break;
      case op_digits2:
        ok = fixed_digits(in, 2, slots.word[a]);
        break;
      case op_digits_any: {
        std::int32_t x = 0;
        ok = in.at_digit();
        while (in.at_digit()) {
          // The digit is taken whether or not it is used: "12345" stops growing at 1234, because
          // that is above 999, and the 5 is dropped. One digit at least is required.
          const int d = in.take();
          if (x <= field_accumulate_limit) x = x * 10 + d;
        }
        slots.word[a] = x;
        break;
      }
      case op_count: {
        double x = 0;
        ok = in.at_digit();
        while (in.at_digit()) {
          const int d = in.take();
          if (x < count_accumulate_limit) x = x * 10 + d;
        }
        slots.count[a] = x;
        break;
      }
      case op_dot:
        ok = in.take_char('.');
        break;
      case op_colon:
        ok = in.take_char(':');
        break;
      case op_blank:
        ok = in.take_char(' ');
        break;
      case op_dash:
        ok = in.take_char('-');
        break;
      case op_blanks:
        // The caller decides through the slot whether blanks may be skipped here; with 0 they stay
        // in the text and the next opcode meets them.
        if (slots.word[a] != 0) {
          while (in.take_char(' ')) {
          }
        }
        break;
      case op_sign:
        // The slot is both switch and result: nonzero on entry permits a sign, and afterwards it
        // holds -1 or 1. No sign at all counts as plus.
        if (slots.word[a] != 0) {
          const bool minus = in.take_char('-');
          if (!minus) in.take_char('+');
          slots.word[a] = minus ? -1 : 1;
        }
        break;
      case op_end:
        // Text left over at the end is a syntax error and takes the place of an earlier cut
        // fraction; otherwise the cut is returned.
        if (in.left > 0) result = dt_syntax;
        return result;
      case op_fraction:
        if (read_fraction(in, slots.word[a], slots.word[b])) result = dt_fraction_cut;
        break;
      default:
        break;
    }
    if (!ok) result = dt_syntax;
  }
  return result;
}

void mdrtdc_regular(std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
                    std::int32_t offset, std::int32_t length, std::int32_t mode) {
  // A reference, so the class codes 6 and 7 and their negatives are replaced in the caller's own
  // descriptor, even if the call fails later.
  std::int32_t& cls = desc[dtd_class];
  if (cls == 6 || cls == -6) cls = cls_year_month;
  if (cls == 7 || cls == -7) cls = cls_day_time;
  if (cls < cls_date || cls > cls_day_time) {
    *status = dt_bad_arg;
    return;
  }
  std::int32_t t = 0;
  std::int32_t sign_factor = 1;
  std::int32_t blanks = 0;
  // Three kinds of mode select the type: 1..16 allow blanks where the program has a blanks step,
  // 33..48 do not, and -36..-48 read an interval and turn its sign round. Mode -36 with the text
  // "-5" thus gives plus 5 years, as the two signs multiply.
  if (valid_type_code(mode)) {
    t = mode;
    blanks = 1;
  } else if (mode > dt_alternate && mode <= dt_alternate + 16) {
    t = mode - dt_alternate;
  } else if (mode >= -(dt_alternate + 16) && mode <= -(dt_alternate + iv_year)) {
    t = -mode - dt_alternate;
    sign_factor = -1;
  } else {
    *status = dt_bad_mode;
    return;
  }
  if (dtcb4m[static_cast<std::size_t>(t)] != cls) {
    *status = dt_class_mismatch;
    return;
  }
  FieldSlots slots;
  slots.word[slot_sign] = 1;
  slots.word[slot_blanks] = blanks;
  // Clock types count the fraction digits they find (-1), intervals ending in seconds take as many
  // as the scale says, and the others have none.
  slots.word[slot_fraction_precision] = t <= dt_timestamp ? -1 : (ends_in_second(t) ? desc[dtd_scale] : 0);
  const std::int32_t parsed = mdrtdc_parse(syntax[static_cast<std::size_t>(t)], slots, text + offset, length);
  // A cut fraction is a positive status and passes here; the final status then comes from the
  // merge.
  if (parsed < 0) {
    *status = parsed;
    return;
  }
  const std::int32_t sign = slots.word[slot_sign] * sign_factor;
  const auto& w = slots.word;
  const std::int32_t p = desc[dtd_precision];

  if (t <= dt_timestamp) {
    // TIME has no date fields in its program, so their slots are still 0 and must not be checked
    // as a date. The checks come before the scale or the target is changed.
    std::int32_t check = t == dt_time ? dt_ok : validate_date(w[slot_year], w[slot_month], w[slot_day]);
    if (check == dt_ok && t != dt_date)
      check = validate_time(w[slot_hour], w[slot_minute], w[slot_second], w[slot_nanos]);
    if (check != dt_ok) {
      *status = check;
      return;
    }
    // The target takes the number of fraction digits in the text as its scale: "12:30:45.120" sets
    // 3.
    if (t != dt_date) desc[dtd_scale] = w[slot_fraction_precision];
    if (p < 1 || p > dec_max_precision) {
      *status = dt_bad_arg;
      return;
    }
    // The merge below may run at a smaller precision than p, for DATE at most 8, so the full
    // stored length for p is cleared first.
    std::fill_n(dt_value(target, desc), stored_length(p), std::uint8_t{0});
    static constexpr std::array<std::int32_t, 4> merge_precision = {0, 8, 15, 23};
    DtDesc merge_desc = {desc[0], std::min(p, merge_precision[static_cast<std::size_t>(t)]), desc[2],
                         desc[3]};
    const DatetimeFields f{w[slot_year],   w[slot_month],  w[slot_day],  w[slot_hour],
                           w[slot_minute], w[slot_second], w[slot_nanos]};
    *status = merge_fields(target, merge_desc.data(), t, f);
    return;
  }

  // Intervals: the leading field against its precision, the other fields against their ranges.
  const double lead = slots.count[static_cast<std::size_t>(leading_slot[static_cast<std::size_t>(t)])];
  const std::int32_t extra = to_internal_precision[static_cast<std::size_t>(t)];
  // What the total precision leaves after the fraction and the type's extra digits is the room for
  // the leading field. A value too large for it reports an overflow that depends on the sign.
  if (validate_precision(lead, p - w[slot_fraction_precision] - extra) == 0) {
    *status = dt_overflow(sign < 0);
    return;
  }
  // Slots the program does not name stay 0, so one sum and one check serve every qualifier.
  static constexpr std::array<double, 6> unit_of_leading = {12, 1, 86400, 3600, 60, 1};
  // The leading field is held in a count slot and so escapes these limits: "62:05" is valid for
  // MINUTE TO SECOND, but "1 24:00:00" fails on its hour.
  const bool fields_ok =
      w[slot_month] <= 11 && w[slot_hour] <= 23 && w[slot_minute] <= 59 && w[slot_second] <= 59;
  // For "1 02:03:04" the sum is 1 * 86400 + 3600 * 2 + 60 * 3 + 4 = 93784 seconds. Year-month
  // types have only the month slot to add, so their sum is in months.
  const double count =
      lead *
          unit_of_leading[static_cast<std::size_t>(leading_slot[static_cast<std::size_t>(t)] - slot_years)] +
      w[slot_month] + 3600.0 * w[slot_hour] + 60.0 * w[slot_minute] + w[slot_second];
  if (!fields_ok) {
    *status = dt_out_of_range;
    return;
  }
  std::int32_t nanos = 0;
  if (ends_in_second(t)) {
    // A scale below 0 asked for the digits to be counted, and the counted number replaces it here;
    // otherwise the scale stays as it was.
    desc[dtd_scale] = w[slot_fraction_precision];
    nanos = w[slot_nanos];
  }
  *status = merge_interval(target, desc, count * sign, static_cast<std::int64_t>(nanos) * sign);
}

std::int32_t mdrtdc_check_auxiliary(const std::uint8_t* text, std::int32_t offset, std::int32_t length) {
  std::int32_t i = 0;
  while (i < length && text[offset + i] == ' ') ++i;
  // Letters start just above 0x40 in ASCII, while digits, signs and apostrophes lie below it, so
  // the first character that is not blank tells a keyword from a plain value. An empty or blank
  // text gives 0.
  return (i < length && text[offset + i] > 0x40) ? 1 : 0;
}

// Reads one token at pos, so at least one character must remain. A success moves pos and remaining
// past the token and appends its words: three for a string, two or three for precisions, one for
// the rest. A failure changes none of them.
std::int32_t mdrtdc_get_lexical(const std::uint8_t* text, std::int32_t& pos, std::int32_t& remaining,
                                std::int32_t* tokens, std::int32_t& count) {
  const auto push = [&](std::int32_t word) { tokens[count++] = word; };
  const std::uint8_t c = text[pos];
  if (c == ' ') {
    // Blanks are taken one at a time, and the code tells whether another follows: two blanks give
    // tok_blank_run and then tok_blank. That lets the qualifier insist on exactly one blank.
    const std::int32_t code = (remaining > 1 && text[pos + 1] == ' ') ? tok_blank_run : tok_blank;
    ++pos;
    --remaining;
    push(code);
    return code;
  }
  if (c == '\'') {
    std::int32_t n = 1;
    while (n < remaining && text[pos + n] != '\'') ++n;
    // An unclosed string is returned as dt_syntax, not tok_error, because the caller fails the
    // whole text on the first and merely ends the list on the second.
    if (n >= remaining) return dt_syntax;
    push(tok_string);
    push(0);
    push(n - 1);
    pos += n + 1;
    remaining -= n + 1;
    return tok_string;
  }
  if (c == '(') {
    // "(" digits ")" or "(" digits "," digits ")"
    std::array<std::int32_t, 2> numbers{};
    int given = 0;
    std::int32_t i = 1;
    while (given < 2) {
      if (i >= remaining || !is_digit(text[pos + i])) return tok_error;
      std::int32_t x = 0;
      while (i < remaining && is_digit(text[pos + i])) {
        // Digits beyond the fifth are consumed without being added, so x stays below 100000 and
        // cannot overflow.
        if (x < 10000) x = x * 10 + (text[pos + i] - '0');
        ++i;
      }
      numbers[static_cast<std::size_t>(given++)] = x;
      if (i < remaining && text[pos + i] == ')') break;
      if (given == 2 || i >= remaining || text[pos + i] != ',') return tok_error;
      ++i;
    }
    if (i >= remaining || text[pos + i] != ')') return tok_error;
    pos += i + 1;
    remaining -= i + 1;
    const std::int32_t code = given == 1 ? tok_precision : tok_precision2;
    push(code);
    for (int k = 0; k < given; ++k) push(numbers[static_cast<std::size_t>(k)]);
    return code;
  }
  if (is_letter(c)) {
    struct Keyword {
      const char* text;
      std::int32_t code;
    };
    static constexpr std::array<Keyword, 11> keywords = {{{"DATE", tok_date},
                                                          {"TIME", tok_time},
                                                          {"TIMESTAMP", tok_timestamp},
                                                          {"INTERVAL", tok_interval},
                                                          {"YEAR", tok_year},
                                                          {"TO", tok_to},
                                                          {"MONTH", tok_month},
                                                          {"DAY", tok_day},
                                                          {"HOUR", tok_hour},
                                                          {"MINUTE", tok_minute},
                                                          {"SECOND", tok_second}}};
    // A keyword followed directly by a letter or digit is no keyword: compare whole words.
    std::int32_t n = 0;
    while (n < remaining && (is_letter(text[pos + n]) || is_digit(text[pos + n]))) ++n;
    for (const Keyword& k : keywords) {
      std::int32_t i = 0;
      while (i < n && k.text[i] != '\0' && upper(text[pos + i]) == static_cast<std::uint8_t>(k.text[i])) ++i;
      // Both the word and the keyword must end together, so TIMESTAMP does not match TIME although
      // its first four letters do. Matching ignores case.
      if (i == n && k.text[i] == '\0') {
        pos += n;
        remaining -= n;
        push(k.code);
        return k.code;
      }
    }
  }
  return tok_error;
}

// The limit is tested before each token, and a token can add three words, so the array must hold
// limit + 3 words: up to limit + 2 from the tokens and one for tok_end.
std::int32_t mdrtdc_lexicalize(const std::uint8_t* text, std::int32_t length, std::int32_t* tokens,
                               std::int32_t limit) {
  std::int32_t pos = 0;
  std::int32_t remaining = length;
  std::int32_t count = 0;
  while (remaining > 0 && count < limit) {
    const std::int32_t code = mdrtdc_get_lexical(text, pos, remaining, tokens, count);
    if (code == dt_syntax) return dt_syntax;
    if (code == tok_error) break;
  }
  tokens[count] = tok_end;
  return dt_ok;
}

// Checks the token list against the literal grammar and finds the type and its precisions. The
// outputs start as a failure, so each early return leaves dt_syntax and zeros behind.
void mdrtdc_analyze_lexicals(std::int32_t* status, const std::int32_t* tokens, std::int32_t* type,
                             std::int32_t* leading, std::int32_t* fraction) {
  *status = dt_syntax;
  *type = 0;
  *leading = 0;
  *fraction = 0;
  std::int32_t i = 0;
  const auto blanks = [&] {
    while (tokens[i] == tok_blank || tokens[i] == tok_blank_run) ++i;
  };
  const auto string_then_blanks = [&] {
    blanks();
    if (tokens[i] != tok_string) return false;
    // A string token takes three words: its code, a 0 and its length.
    i += 3;
    blanks();
    return true;
  };
  blanks();
  const std::int32_t keyword = tokens[i++];
  if (keyword == tok_date || keyword == tok_time || keyword == tok_timestamp) {
    if (!string_then_blanks() || tokens[i] != tok_end) return;
    *type = keyword == tok_date ? dt_date : (keyword == tok_time ? dt_time : dt_timestamp);
    *fraction = keyword == tok_timestamp ? 6 : 0;
    *status = dt_ok;
    return;
  }
  if (keyword != tok_interval || !string_then_blanks()) return;

  // Qualifier: the leading field with an optional precision, then " TO " and the end field.
  // Single-field codes by field token 8..14 (TO, 9, names no field).
  static constexpr std::array<std::int32_t, 7> single = {iv_year, 0,         iv_month, iv_day,
                                                         iv_hour, iv_minute, iv_second};
  const std::int32_t lead = tokens[i++];
  if (lead < tok_year || lead > tok_second || lead == tok_to) return;
  // These are the precisions of a qualifier that names none, the same ones the formatter leaves
  // out.
  std::int32_t l = 2;
  std::int32_t f = 6;
  bool two_numbers = false;
  if (tokens[i] == tok_precision) {
    l = tokens[i + 1];
    // Two numbers are accepted only after SECOND. After another field the token is not consumed,
    // and the check for tok_end below refuses it.
    i += 2;
  } else if (tokens[i] == tok_precision2 && lead == tok_second) {
    l = tokens[i + 1];
    f = tokens[i + 2];
    i += 3;
    two_numbers = true;
  }
  std::int32_t t = single[static_cast<std::size_t>(lead - tok_year)];
  // Each look ahead follows a token that has just matched, so the reading cannot run past tok_end.
  // TO needs exactly one blank on both sides, so "YEAR(4)TO MONTH" is refused.
  if (!two_numbers && tokens[i] == tok_blank && tokens[i + 1] == tok_to) {
    if (tokens[i + 2] != tok_blank) return;
    const std::int32_t end = tokens[i + 3];
    i += 4;
    if (end < tok_year || end > tok_second || end == tok_to) return;
    if (end == tok_second && tokens[i] == tok_precision) {
      f = tokens[i + 1];
      i += 2;
    }
    // A pair that is not in the list below leaves t at 0, which is no type code.
    t = 0;
    if (lead == tok_year && end == tok_month) t = iv_year_to_month;
    if (lead == tok_day && end == tok_hour) t = iv_day_to_hour;
    if (lead == tok_day && end == tok_minute) t = iv_day_to_minute;
    if (lead == tok_day && end == tok_second) t = iv_day_to_second;
    if (lead == tok_hour && end == tok_minute) t = iv_hour_to_minute;
    if (lead == tok_hour && end == tok_second) t = iv_hour_to_second;
    if (lead == tok_minute && end == tok_second) t = iv_minute_to_second;
  }
  blanks();
  if (tokens[i] != tok_end) return;
  *type = t;
  *leading = l;
  *fraction = ends_in_second(t) ? f : 0;
  *status = dt_ok;
}

void mdrtdc_determine_type(std::int32_t* status, std::int32_t* leading, std::int32_t* fraction,
                           const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                           std::int32_t* type) {
  std::array<std::int32_t, token_capacity> tokens{};
  *status = mdrtdc_lexicalize(text + offset, length, tokens.data(), token_limit);
  // On a failure here the type and precisions are not written and keep the caller's values.
  if (*status != dt_ok) return;
  mdrtdc_analyze_lexicals(status, tokens.data(), type, leading, fraction);
}

}  // namespace tavik

using namespace tavik;

namespace {

// Masks of the field copy that turns a literal of one clock class into the target's:
// kept from the clock reading, taken from the literal; indexed [target - 1][literal - 1].
struct FieldCopy {
  bool allowed;
  std::int32_t keep;
  std::int32_t take;
};
// A TIME literal for a TIMESTAMP target keeps the date of the clock reading and takes the time
// from the literal. DATE and TIME have no field in common, so neither converts to the other. The
// diagonal is not reached, since the copy runs only when the classes differ.
constexpr std::array<std::array<FieldCopy, 3>, 3> class_copies = {{
    {{{true, 0, 0}, {false, 0, 0}, {true, 0, dt_fields_date}}},                           // DATE
    {{{false, 0, 0}, {true, 0, 0}, {true, 0, dt_fields_time}}},                           // TIME
    {{{true, 0, dt_fields_date}, {true, dt_fields_date, dt_fields_time}, {true, 0, 0}}},  // TIMESTAMP
}};

// Fourteen digits for the date and time and two for hundredths of a second, as mdrdtc_c reads
// them.
constexpr std::int32_t clock_digits = 16;

}  // namespace

// Text that starts with a keyword is read in its own type first, then fitted to the target through
// a local value, so on this path the target is not written before the final move. Other text, or a
// mode outside the plain type codes, goes straight to mdrtdc_regular.
void mdrtdc_nopdt(std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
                  std::int32_t offset, std::int32_t length, std::int32_t mode, tavik_clock_routine clock) {
  if (!valid_type_code(mode) || mdrtdc_check_auxiliary(text, offset, length) == 0) {
    mdrtdc_regular(status, target, desc, text, offset, length, mode);
    return;
  }
  std::int32_t type = 0;
  std::int32_t leading = 0;
  std::int32_t fraction = 0;
  mdrtdc_determine_type(status, &leading, &fraction, text, offset, length, &type);
  if (*status != dt_ok) return;
  std::int32_t p = -1;
  std::int32_t s = -1;
  mdrdtx_c(status, type, &fraction, &leading, &p, &s);
  if (*status != dt_ok) return;
  const std::int32_t literal_class = mdrdtm_c(status, type);
  // The local buffer below has room for the largest precision only, so a larger one must be
  // refused before the value is read.
  if (p > dec_max_precision) *status = dt_bad_arg;
  if (*status != dt_ok) return;

  // The value between the first two apostrophes, in the literal's own type.
  std::int32_t open = 0;
  while (text[offset + open] != '\'') ++open;
  // Neither search has a bound of its own: both rely on the analysis above having found a closed
  // string within the length.
  std::int32_t close = open + 1;
  while (text[offset + close] != '\'') ++close;
  std::array<std::uint8_t, dec_max_bytes> local{};
  DtDesc local_desc = {0, p, s, literal_class};
  mdrtdc_regular(status, local.data(), local_desc.data(), text, offset + open + 1, close - open - 1, type);
  if (*status < 0) return;

  const std::int32_t target_class = desc[dtd_class];
  if (target_class != literal_class && is_clock_class(target_class) && is_clock_class(literal_class)) {
    const FieldCopy& copy =
        class_copies[static_cast<std::size_t>(target_class - 1)][static_cast<std::size_t>(literal_class - 1)];
    if (!copy.allowed) {
      *status = dt_class_mismatch;
      return;
    }
    // The local value is about to be overwritten by the clock reading, so the literal is set aside
    // as the source of the field copy.
    const std::array<std::uint8_t, dec_max_bytes> literal = local;
    const DtDesc literal_desc = local_desc;
    // From here the local value has the target's class, precision and scale, which the clock
    // reading is then stored in.
    local_desc = {0, desc[dtd_precision], desc[dtd_scale], target_class};
    char now[clock_digits];
    clock(now);
    mdrdtc_c(status, local.data(), local_desc.data(), reinterpret_cast<const std::uint8_t*>(now), 0,
             clock_digits);
    if (*status < 0) return;
    mdrdtt_c(status, local.data(), local_desc.data(), copy.keep, copy.take, literal.data(),
             literal_desc.data());
    if (*status < 0) return;
  }
  if (mode == dt_date) {
    if (local_desc[dtd_class] != cls_date) {
      *status = dt_class_mismatch;
      return;
    }
  } else {
    // Other modes go through a conversion to the target's precision and scale; DATE has neither to
    // adjust and needs only the class check.
    mdrtud_c(status, local.data(), local_desc.data(), desc[dtd_precision], desc[dtd_scale], mode);
    if (*status < 0) return;
  }
  mdrmvx(status, target, desc, local.data(), local_desc.data());
  // Digits lost in the move to the target are accepted, so num_lost does not reach the caller.
  if (*status == num_lost) *status = dt_ok;
}

// The same conversion as mdrtdc_c with another clock routine; the results can differ only where a
// literal of one clock class fills a target of another.
void dgtdc1_c(std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
              std::int32_t offset, std::int32_t length, std::int32_t mode) {
  mdrtdc_nopdt(status, target, desc, text, offset, length, mode, dgtdc0);
}

void mdrtdc_c(std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
              std::int32_t offset, std::int32_t length, std::int32_t mode) {
  mdrtdc_nopdt(status, target, desc, text, offset, length, mode, mdrpdt);
}

void mdrtdc(std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
            const std::int32_t* offset, const std::int32_t* length, const std::int32_t* mode) {
  mdrtdc_c(status, target, desc, text, *offset, *length, *mode);
}

// Needs at least fourteen characters, all of them digits, because each is turned into a number
// without a test. "2003111512304550" gives 2003-11-15 12:30:45 and 500000000 nanoseconds.
void mdrdtc_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* desc,
              const std::uint8_t* digits, std::int32_t offset, std::int32_t length) {
  const std::int32_t cls = desc[dtd_class];
  if (!is_clock_class(cls) || length < 14) {
    *status = dt_bad_arg;
    return;
  }
  const std::uint8_t* d = digits + offset;
  const auto number = [d](int at, int n) {
    std::int32_t x = 0;
    for (int i = 0; i < n; ++i) x = x * 10 + (d[at + i] - '0');
    return x;
  };
  DatetimeFields f{number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2), number(12, 2), 0};
  static constexpr std::array<std::int32_t, 9> place = {100000000, 10000000, 1000000, 100000, 10000,
                                                        1000,      100,      10,      1};
  // Digits from the fifteenth on are fraction places, the first worth 10^8 nanoseconds. Missing
  // places count as 0, and those after the ninth are ignored.
  for (int i = 0; i < 9 && 14 + i < length; ++i)
    f.nanos += (d[14 + i] - '0') * place[static_cast<std::size_t>(i)];
  // Only a negative status from the merge is handed on; a positive one becomes dt_ok.
  const std::int32_t merged = merge_fields(target, desc, cls, f);
  *status = merged < 0 ? merged : dt_ok;
}

void mdrdtc(std::int32_t* status, std::uint8_t* target, const std::int32_t* desc, const std::uint8_t* digits,
            const std::int32_t* offset, const std::int32_t* length) {
  mdrdtc_c(status, target, desc, digits, *offset, *length);
}
