// Datetime formatting: field slots filled from a stored value, the syntax programs run in
// writing mode, the keyword and qualifier of the auxiliary form, and display widths.
#include "types/datetime/datetime_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "types/datetime/datetime_form.h"

namespace tavik {
namespace {

// Writes characters while the room lasts; `ok` turns false at the first that does not fit.
struct Writer {
  // Both members refer to the caller's variables, so several writers over the same pair share one
  // position, and the caller can work out the length from how far out has moved.
  std::uint8_t*& out;
  std::int32_t& room;

  bool put(char c) {
    if (room < 1) return false;
    *out++ = static_cast<std::uint8_t>(c);
    --room;
    return true;
  }
  // The whole text, or nothing when the room is short.
  bool put_all(std::string_view text, std::int32_t demand) {
    // Callers pass a demand of at least the text's length, which is why the results of the single
    // puts below need no check.
    if (room < demand) return false;
    for (char c : text) put(c);
    return true;
  }
};

// Decimal digits of a count without leading zeros ("0" for zero) into buf; returns the length.
int count_digits(double value, char* buf) {
  // The clamp keeps the conversion defined and the result within 19 digits, which fits the
  // 20-character buffers here and in the caller. A negative count becomes 0.
  auto u = static_cast<std::uint64_t>(std::clamp(value, 0.0, 1e18));
  char tmp[20];
  int n = 0;
  // The test comes last so that zero still yields one digit. Digits arrive lowest first and are
  // reversed below.
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

// Fills the slots from a value whose class suits type t; 0 or -5.
std::int32_t fill_slots(const std::uint8_t* value, const std::int32_t* desc, std::int32_t t,
                        FieldSlots& slots) {
  auto& w = slots.word;
  w[slot_sign] = 1;
  const std::int32_t cls = desc[dtd_class];
  if (is_clock_class(cls)) {
    DatetimeFields f;
    const std::int32_t status = extract_fields(value, desc, cls, f);
    if (status != dt_ok) return status;
    w[slot_year] = f.year;
    w[slot_month] = f.month;
    w[slot_day] = f.day;
    w[slot_hour] = f.hour;
    w[slot_minute] = f.minute;
    w[slot_second] = f.second;
    w[slot_nanos] = f.nanos;
    // A DATE has no fraction, so its precision is set to 0 whatever scale the descriptor carries.
    w[slot_fraction_precision] = cls == cls_date ? 0 : desc[dtd_scale];
    return dt_ok;
  }
  double count = 0;
  std::int32_t nanos = 0;
  const std::int32_t status = extract_interval(&count, &nanos, value, desc);
  if (status != dt_ok) return status;
  // Both parts must be tested: -0.05 is read as count 0 with -50000000 nanoseconds, and its sign
  // would be lost if count alone decided.
  if (count < 0 || nanos < 0) {
    w[slot_sign] = -1;
    count = -count;
    nanos = -nanos;
  }
  // The leading field and the further fields of the qualifier, all taken positive.
  const IntervalFields v = split_interval(t, static_cast<std::int64_t>(count), nanos);
  // The leading field goes into count, because op_count prints it with as many digits as it has,
  // while the word slots are printed two digits at a time. Subtracting slot_years turns the slot
  // number into an index of v.field, so the two numberings must keep the same order.
  const int lead = leading_slot[static_cast<std::size_t>(t)];
  slots.count[static_cast<std::size_t>(lead)] =
      static_cast<double>(v.field[static_cast<std::size_t>(lead - slot_years)]);
  w[slot_month] = static_cast<std::int32_t>(v.field[if_month]);
  w[slot_hour] = static_cast<std::int32_t>(v.field[if_hour]);
  w[slot_minute] = static_cast<std::int32_t>(v.field[if_minute]);
  w[slot_second] = static_cast<std::int32_t>(v.field[if_second]);
  w[slot_nanos] = v.nanos;
  w[slot_fraction_precision] = cls == cls_year_month ? 0 : desc[dtd_scale];
  return dt_ok;
}

// Qualifier keywords by interval field.
constexpr std::array<std::string_view, 6> field_names = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
// Lies outside field_names, so an end field must be compared with it before it is used as an
// index.
constexpr int no_field = -1;
struct Qualifier {
  int lead;
  int end;
};
// By type code (entries below 4 unused).
constexpr std::array<Qualifier, 17> qualifiers = {{{no_field, no_field},
                                                   {no_field, no_field},
                                                   {no_field, no_field},
                                                   {no_field, no_field},
                                                   {if_year, no_field},
                                                   {if_month, no_field},
                                                   {if_day, no_field},
                                                   {if_hour, no_field},
                                                   {if_minute, no_field},
                                                   {if_second, no_field},
                                                   {if_year, if_month},
                                                   {if_day, if_hour},
                                                   {if_day, if_minute},
                                                   {if_day, if_second},
                                                   {if_hour, if_minute},
                                                   {if_hour, if_second},
                                                   {if_minute, if_second}}};

// "(n)" or "(n,m)" with one digit below 10, else two.
struct Text {
  // add does not check bounds. The longest qualifier, MINUTE(nn)TO SECOND(nn), takes 23
  // characters; longer texts need this size looked at again.
  std::array<char, 48> buf{};
  int n = 0;
  void add(std::string_view s) {
    for (char c : s) buf[static_cast<std::size_t>(n++)] = c;
  }
  void add_number(std::int32_t x) {
    // The remainder limits the output to two digits, which the buffer size and the widths in
    // mdrdtw_c count on.
    const auto u = static_cast<std::uint32_t>(x) % 100;
    if (u >= 10) buf[static_cast<std::size_t>(n++)] = static_cast<char>('0' + u / 10);
    buf[static_cast<std::size_t>(n++)] = static_cast<char>('0' + u % 10);
  }
  void add_precision(std::int32_t a) {
    add("(");
    add_number(a);
    add(")");
  }
  std::string_view view() const { return {buf.data(), static_cast<std::size_t>(n)}; }
};

// Writes the text after the closing apostrophe, leaving out the default precisions, 2 for the
// leading field and 6 for the fraction. The type must be an interval code, since the entries for
// other codes hold no_field and cannot index field_names.
std::int32_t write_qualifier(std::int32_t type, std::int32_t leading, std::int32_t fraction, Writer& w) {
  const Qualifier q = qualifiers[static_cast<std::size_t>(type)];
  const std::string_view lead = field_names[static_cast<std::size_t>(q.lead)];
  if (q.end == no_field) {
    // The keyword goes out by itself, so it stays in the buffer when the precision after it no
    // longer fits. The two-field form below is written whole or not at all.
    if (!w.put_all(lead, static_cast<std::int32_t>(lead.size()))) return dt_no_room;
    Text prec;
    // A fraction other than 6 forces both numbers, even a default leading one: SECOND(2,3). With
    // fraction 6 a leading 4 gives SECOND(4), and 2 gives nothing more.
    if (q.lead == if_second && fraction != 6) {
      prec.add("(");
      prec.add_number(leading);
      prec.add(",");
      prec.add_number(fraction);
      prec.add(")");
    } else if (leading != 2) {
      prec.add_precision(leading);
    }
    return w.put_all(prec.view(), prec.n) ? dt_ok : dt_no_room;
  }
  Text all;
  all.add(lead);
  // The parenthesis takes the place of the blank: DAY TO SECOND, but DAY(4)TO SECOND.
  if (leading == 2) {
    all.add(" ");
  } else {
    all.add_precision(leading);
  }
  all.add("TO ");
  all.add(field_names[static_cast<std::size_t>(q.end)]);
  if (q.end == if_second && fraction != 6) all.add_precision(fraction);
  // A parenthesised leading precision demands one character more than it writes.
  return w.put_all(all.view(), all.n + (leading != 2 ? 1 : 0)) ? dt_ok : dt_no_room;
}

}  // namespace

// Runs the program step by step until op_end or its last step. When room runs out, what was
// written stays, and out and room show how far it got. The status separates losing a field,
// dt_no_room, from losing fraction digits, dt_fraction_cut.
std::int32_t mdrtcd_generate(SyntaxProgram program, const FieldSlots& slots, std::uint8_t*& out,
                             std::int32_t& room) {
  Writer w{out, room};
  const auto two_digits = [&](std::int32_t x) {
    const auto u = static_cast<std::uint32_t>(x) % 100;
    return w.put(static_cast<char>('0' + u / 10)) && w.put(static_cast<char>('0' + u % 10));
  };
  for (std::size_t pc = 0; pc < program.size();) {
    // next_step moves pc on past the step and its operands; the loop header does not advance it.
    const auto [op, a, b] = next_step(program, pc);
    bool ok = true;
    switch (op) {
      case op_digits4: {
        // Checking for all four places first means a year is never split, and the results of the
        // two calls below can be ignored.
        if (room < 4) return dt_no_room;
        const auto u = static_cast<std::uint32_t>(slots.word[a]) % 10000;
        two_digits(static_cast<std::int32_t>(u / 100));
        two_digits(static_cast<std::int32_t>(u % 100));
        break;
      }
      case op_digits2:
      case op_digits_any:
        ok = two_digits(slots.word[a]);
        break;
      case op_count: {
        char digits[20];
        const int n = count_digits(slots.count[a], digits);
        for (int i = 0; i < n && ok; ++i) ok = w.put(digits[i]);
        break;
      }
      case op_dot:
        ok = w.put('.');
        break;
      case op_colon:
        ok = w.put(':');
        break;
      case op_blank:
        ok = w.put(' ');
        break;
      case op_dash:
        ok = w.put('-');
        break;
      case op_sign:
        // A positive value writes no sign and no blank in its place.
        if (slots.word[a] == -1) ok = w.put('-');
        break;
      case op_end:
        return dt_ok;
      case op_fraction: {
        // Nanoseconds offer nine digits at most. With precision 0 the dot is left out too.
        const std::int32_t f = std::min(slots.word[b], 9);
        if (f < 1) break;
        if (!w.put('.')) return dt_fraction_cut;
        auto u = static_cast<std::uint32_t>(slots.word[a]);
        char digits[9];
        // Filling all nine places keeps the leading zeros: 50000000 becomes 050000000, and
        // precision 2 then prints .05. Further digits are cut, not rounded.
        for (int i = 8; i >= 0; --i) {
          digits[i] = static_cast<char>('0' + u % 10);
          u /= 10;
        }
        for (int i = 0; i < f; ++i) {
          if (!w.put(digits[i])) return dt_fraction_cut;
        }
        break;
      }
      default:
        break;
    }
    if (!ok) return dt_no_room;
  }
  return dt_ok;
}

// Builds a literal such as INTERVAL'...'DAY TO SECOND around the output of mdrtcd_generate, which
// works on the same out and room, so w carries on right after it.
std::int32_t mdrtcd_generate_auxiliary(std::int32_t type, std::int32_t leading, std::int32_t fraction,
                                       SyntaxProgram program, const FieldSlots& slots, std::uint8_t*& out,
                                       std::int32_t& room) {
  Writer w{out, room};
  const std::string_view opening = type == dt_date        ? "DATE'"
                                   : type == dt_time      ? "TIME'"
                                   : type == dt_timestamp ? "TIMESTAMP'"
                                                          : "INTERVAL'";
  if (!w.put_all(opening, static_cast<std::int32_t>(opening.size()))) return dt_no_room;
  // A value cut short inside the quotes must not pass for a whole literal.
  if (mdrtcd_generate(program, slots, out, room) == dt_no_room) return dt_no_room;
  // A cut fraction also ends here with dt_no_room: it arises when room is used up, so the
  // apostrophe cannot fit either.
  if (!w.put('\'')) return dt_no_room;
  if (!is_interval_code(type)) return dt_ok;
  return write_qualifier(type, leading, fraction, w);
}

}  // namespace tavik

using namespace tavik;

void mdrtcd2_c(std::int32_t* status, std::int32_t* length, std::uint8_t* out, std::int32_t offset,
               std::int32_t room, const std::uint8_t* value, const std::int32_t* desc, std::int32_t mode) {
  *length = 0;
  // Modes above dt_alternate select the literal form of the type code that remains after
  // subtracting it.
  const bool auxiliary = mode > dt_alternate && mode <= dt_alternate + 16;
  const std::int32_t t = auxiliary ? mode - dt_alternate : mode;
  if (!valid_type_code(t)) {
    *status = dt_bad_mode;
    return;
  }
  const std::int32_t cls = desc[dtd_class];
  // Range, class and null are checked in this order, so a null value under the wrong class reports
  // dt_class_mismatch.
  if (cls < cls_date || cls > cls_day_time) {
    *status = dt_bad_arg;
    return;
  }
  // The descriptor's class must be exactly that of the type code; nothing is converted between
  // classes.
  if (dtcb4m[static_cast<std::size_t>(t)] != cls) {
    *status = dt_class_mismatch;
    return;
  }
  if (dt_is_null(value, desc)) {
    *status = dt_null;
    return;
  }
  FieldSlots slots;
  *status = fill_slots(value, desc, t, slots);
  if (*status != dt_ok) return;
  // The length is measured from here even when generation fails, so a short buffer reports the
  // characters that did get written. Earlier returns leave it at 0.
  std::uint8_t* const start = out + offset;
  std::uint8_t* pos = start;
  const SyntaxProgram program = syntax[static_cast<std::size_t>(t)];
  if (auxiliary) {
    const bool has_fraction = cls != cls_date && cls != cls_year_month;
    const std::int32_t f = has_fraction ? desc[dtd_scale] : 0;
    // Precision is made of the leading digits, the digits the type adds itself and the scale. For
    // day to second at precision 13 and scale 6, 13 - 6 - 5 = 2. Clock types do not use the
    // result.
    const std::int32_t leading =
        desc[dtd_precision] - desc[dtd_scale] - to_internal_precision[static_cast<std::size_t>(t)];
    *status = mdrtcd_generate_auxiliary(t, leading, f, program, slots, pos, room);
  } else {
    *status = mdrtcd_generate(program, slots, pos, room);
  }
  *length = static_cast<std::int32_t>(pos - start);
}

// Fixed-width variant of mdrtcd2_c: field_length is both the room and the width to fill with
// blanks.
void mdrtcd_c(std::int32_t* status, std::uint8_t* out, std::int32_t offset, std::int32_t field_length,
              const std::uint8_t* value, const std::int32_t* desc, std::int32_t mode) {
  std::int32_t written = 0;
  mdrtcd2_c(status, &written, out, offset, field_length, value, desc, mode);
  // With a negative status the rest of the field is left as it was, though characters written
  // before the failure remain in it.
  if (*status >= 0 && written < field_length) {
    std::fill(out + offset + written, out + offset + field_length, std::uint8_t{' '});
  }
}

void mdrtcd(std::int32_t* status, std::uint8_t* out, const std::int32_t* offset,
            const std::int32_t* field_length, const std::uint8_t* value, const std::int32_t* desc,
            const std::int32_t* mode) {
  mdrtcd_c(status, out, *offset, *field_length, value, desc, *mode);
}

// Gives the room that the longest text of a type needs, so it has to stay in step with the
// generators above. Day to second as a literal with leading 4 and fraction 3: 4 + 10 + 3 + 1 = 18,
// plus 23, plus 3 for each of the two precisions, makes 47.
std::int32_t mdrdtw_c(std::int32_t* status, std::int32_t code, std::int32_t leading, std::int32_t fraction) {
  // Keyword, apostrophes and qualifier with default precisions, by type code.
  static constexpr std::array<std::int32_t, 17> qualwidth = {0,  6,  6,  11, 14, 15, 13, 14, 16,
                                                             16, 23, 21, 23, 23, 24, 24, 26};
  *status = dt_ok;
  const bool auxiliary = code > dt_alternate && code <= dt_alternate + 16;
  const std::int32_t c = auxiliary ? code - dt_alternate : code;
  if (!valid_type_code(c)) {
    *status = dt_bad_arg;
    return 0;
  }
  const std::int32_t l = leading;
  const std::int32_t f = fraction;
  // The dot takes a place just when there are fraction digits, as in op_fraction.
  const std::int32_t dot = f > 0 ? 1 : 0;
  std::int32_t width = 0;
  switch (c) {
    case dt_date:
      width = 10;
      break;
    case dt_time:
      width = 8 + f + dot;
      break;
    case dt_timestamp:
      width = 19 + f + dot;
      break;
    case iv_second:
      // Interval widths include one place for a minus sign, even though positive values do not
      // write it.
      width = l + 1 + f + dot;
      break;
    case iv_year_to_month:
    case iv_day_to_hour:
    case iv_hour_to_minute:
      width = l + 4;
      break;
    case iv_day_to_minute:
      width = l + 7;
      break;
    case iv_day_to_second:
      width = l + 10 + f + dot;
      break;
    case iv_hour_to_second:
      width = l + 7 + f + dot;
      break;
    case iv_minute_to_second:
      width = l + 4 + f + dot;
      break;
    default:
      width = l + 1;
      break;  // YEAR, MONTH, DAY, HOUR, MINUTE
  }
  if (!auxiliary) return width;
  width += qualwidth[static_cast<std::size_t>(c)];
  // For two-field qualifiers (4) replaces a blank and so adds two characters; the third covers the
  // extra one that write_qualifier demands. With two digits it is one more.
  if (is_interval_code(c) && l != 2) width += l >= 10 ? 4 : 3;
  // With leading 2 the whole (2,3) is new, five characters. Otherwise the parentheses and leading
  // digit were added above, and the comma and fraction digit remain.
  if (c == iv_second && f != 6) width += l == 2 ? 5 : 2;
  if ((c == iv_day_to_second || c == iv_hour_to_second || c == iv_minute_to_second) && f != 6) width += 3;
  return width;
}

std::int32_t mdrdtw(std::int32_t* status, const std::int32_t* code, const std::int32_t* leading,
                    const std::int32_t* fraction) {
  return mdrdtw_c(status, *code, *leading, *fraction);
}
