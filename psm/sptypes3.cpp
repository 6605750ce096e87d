/*
 * Converts, measures and walks data types, and turns literal text into stored bytes. Two tables
 * built at compile time carry type codes between the front end and the compiler, and spdtt3_c
 * picks one by direction. spgsd2 computes a byte size from a type attribute, and spgsd3_c first
 * finds that attribute for a symbol. sptraversetype3_c walks nested rows one item per call,
 * keeping its place in a stack of pool records that the caller holds between calls. The literal
 * and comparison routines share small helpers that read characters of one or three bytes.
 */
#include "psm/sptypes3.h"

#include <algorithm>
#include <array>
#include <limits>

#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "types/decimal/decimal_display.h"

namespace tavik::psm {

namespace {

namespace ht = host_type;
namespace pt = psm_type;

// Word offset within a data type attribute, tested by spgsd3_c before it looks at the type code.
constexpr std::int32_t types_usage = 4;
constexpr std::int32_t types_usage_stored = 7;  // a value stored in the routine's frame
// Fixed sizes that ignore the declared length: 26 for a stored value, 23 for the day-time and
// year-month result types.
constexpr std::int32_t types_stored_bytes = 26;
constexpr std::int32_t types_provisional_bytes = 23;

// The front end's code of each compiler code (0: none). Part of the compiled statement
// descriptors' format.
constexpr std::array<std::int32_t, pt::last + 1> types_to_front = [] {
  // Entries start at 0, so a code not assigned below reads as having no counterpart. The table is
  // evaluated at compile time, where an index past its end is an error.
  std::array<std::int32_t, pt::last + 1> t{};
  t[pt::character] = ht::character;
  t[pt::decimal] = ht::decimal;
  t[pt::integer_p] = ht::integer_p;
  t[pt::float_p] = ht::float_p;
  t[pt::varchar] = ht::varchar;
  t[pt::smallint] = ht::smallint;
  t[pt::integer] = ht::integer;
  t[dict_type::real] = ht::real;
  t[dict_type::float_] = ht::float_;
  t[dict_type::double_precision] = ht::double_precision;
  t[pt::numeric] = ht::numeric;
  // Codes from date to the last interval have the same number on both sides.
  for (std::int32_t c = pt::date; c <= pt::interval_minute_to_second; ++c) t[c] = c;
  t[pt::bigint] = ht::bigint;
  t[pt::binary] = ht::binary;
  t[pt::varbinary] = ht::varbinary;
  t[dict_type::blob] = ht::blob;
  t[dict_type::clob] = ht::clob;
  t[dict_type::nclob] = ht::nclob;
  t[pt::nchar] = ht::nchar;
  t[pt::nvarchar] = ht::nvarchar;
  // A row has no value type of its own in the front end.
  t[pt::row] = ht::unsupported;
  return t;
}();

// The compiler code of each front-end code (0: none).
constexpr std::array<std::int32_t, ht::nclob + 1> types_from_front = [] {
  std::array<std::int32_t, ht::nclob + 1> t{};
  t[ht::character] = pt::character;
  t[ht::decimal] = pt::decimal;
  t[ht::integer_p] = pt::integer_p;
  t[ht::float_p] = pt::float_p;
  // spgsd2 raises an internal error for underived, so such a type needs a real code before its
  // size is asked for.
  t[ht::like_pattern] = pt::underived;
  t[ht::integer] = pt::integer;
  t[ht::smallint] = pt::smallint;
  t[ht::float_] = dict_type::float_;
  t[ht::real] = dict_type::real;
  t[ht::double_precision] = dict_type::double_precision;
  t[ht::varchar] = pt::varchar;
  for (std::int32_t c = ht::date; c <= ht::interval_last; ++c) t[c] = c;
  // Several front-end codes share one compiler code, so a round trip loses the variant: integer_2
  // becomes integer and comes back as the plain front-end integer.
  t[ht::integer_p_2] = pt::integer_p;
  t[ht::integer_2] = pt::integer;
  t[ht::smallint_2] = pt::smallint;
  t[ht::numeric] = pt::numeric;
  t[ht::bigint] = pt::bigint;
  t[ht::bigint_2] = pt::bigint;
  t[ht::binary] = pt::binary;
  t[ht::varbinary] = pt::varbinary;
  t[ht::blob] = dict_type::blob;
  t[ht::clob] = dict_type::clob;
  t[ht::nchar] = pt::nchar;
  t[ht::nvarchar] = pt::nvarchar;
  t[ht::nclob] = dict_type::nclob;
  return t;
}();

// What an interval type adds to its declared leading precision in +7: a fixed amount, and
// whether the fractional-seconds precision (+8) is added as well.
struct TypesIntervalRaise {
  std::int32_t fixed;
  bool with_fraction;
};
// The fixed part follows the leading field: 2 for year or minute, 5 for day, 4 for hour, 0 for
// second. The fraction counts just for types that end in seconds. Other codes add nothing.
constexpr TypesIntervalRaise types_interval_raise(std::int32_t code) {
  switch (code) {
    case pt::interval_year:
    case pt::interval_minute:
    case pt::interval_year_to_month:
      return {2, false};
    case pt::interval_day:
    case pt::interval_day_to_hour:
    case pt::interval_day_to_minute:
      return {5, false};
    case pt::interval_hour:
    case pt::interval_hour_to_minute:
      return {4, false};
    case pt::interval_second:
      return {0, true};
    case pt::interval_day_to_second:
      return {5, true};
    case pt::interval_hour_to_second:
      return {4, true};
    case pt::interval_minute_to_second:
      return {2, true};
    default:
      return {0, false};
  }
}

// Character i of a text of the width (1 byte, or 3 bytes most significant first).
std::int32_t types_char(const std::uint8_t* text, std::int32_t i, std::int32_t width) {
  if (width == 3) return (text[3 * i] << 16) | (text[3 * i + 1] << 8) | text[3 * i + 2];
  return text[i];
}

void types_put_national(std::uint8_t* target, std::int32_t i, std::int32_t code) {
  target[3 * i] = static_cast<std::uint8_t>(code >> 16);
  target[3 * i + 1] = static_cast<std::uint8_t>(code >> 8);
  target[3 * i + 2] = static_cast<std::uint8_t>(code);
}

// Takes upper-case digits only and gives -1 for anything else; spconvunicode3_c folds lower case
// before calling.
std::int32_t types_hex_digit(std::int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The symbol-reference attribute after `after` on its chain (kind 2), or 0.
std::int32_t types_next_reference(MemPool* pool, std::int32_t from) {
  for (std::int32_t a = from; a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) == attribute::reference) return a;
  }
  return 0;
}

namespace tf {  // frame of the row walk
// Link to the frame of the enclosing row; the innermost row is at the head of the stack.
constexpr std::int32_t next = 0;
constexpr std::int32_t depth = 1;
// Number of fields already returned from this row, which is also the number of the latest one.
constexpr std::int32_t count = 2;
constexpr std::int32_t row = 3;
// Reference of the field returned last, from which the search for the next one resumes.
constexpr std::int32_t last = 4;
// Non-zero when each field's own source position replaces the caller's.
constexpr std::int32_t report = 5;
constexpr std::int32_t words = 6;
}  // namespace tf

// The field reference that follows in frame f, or 0.
std::int32_t types_frame_next(MemPool* pool, std::int32_t f) {
  if (rd(pool, f, tf::count) == 0) {
    return types_next_reference(pool, rd(pool, rd(pool, f, tf::row), attribute::type_fields));
  }
  return types_next_reference(pool, rd(pool, rd(pool, f, tf::last), attribute::next));
}

// The count is not written here, so the walk relies on a new record starting zeroed. On failure
// the stack stays as it was.
std::int32_t types_push_frame(MemPool* pool, std::int32_t* frames, std::int32_t row, std::int32_t depth,
                              std::int32_t report) {
  const std::int32_t f = new_record(pool, 4 * tf::words);
  if (f == 0) return status_out_of_memory;
  wr(pool, f, tf::next, *frames);
  wr(pool, f, tf::depth, depth);
  wr(pool, f, tf::row, row);
  wr(pool, f, tf::report, report);
  *frames = f;
  return 0;
}

}  // namespace

// Direction 1 goes from front-end to compiler code, 2 the other way. An out-of-range code is an
// internal error only in direction 1, and in both directions a code without a counterpart gives 0.
std::int32_t spdtt3_c(std::int32_t code, std::int32_t direction) {
  if (direction == 1) {
    if (code >= 1 && code <= ht::nclob) return types_from_front[code];
    internal_error("Invalid datatype to SPDTT3", code);
    return 0;
  }
  if (direction == 2) {
    // The code comes from the compiler's own attributes; anything out of range has no
    // front-end counterpart.
    return code >= 1 && code <= pt::last ? types_to_front[code] : 0;
  }
  internal_error("Invalid indata to SPDTT3", direction);
  return 0;
}

// Computes the bytes a value needs from the type code and length. For length 10, character takes
// 11, nchar 31 (three bytes a character plus one) and decimal 7 (10 / 2 + 2). The sums run in 64
// bits so that a huge length saturates rather than overflows.
std::int32_t spgsd2(const std::int32_t* attribute) {
  const std::int32_t n = attribute[attribute::type_length];
  const std::int32_t numeric = n / 2 + 2;
  // A length written beyond the largest one is refused later; its size only saturates.
  const auto size = [](std::int64_t bytes) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
  };
  switch (attribute[attribute::type_code]) {
    case pt::character:
    case pt::binary:
      return size(std::int64_t{n} + 1);
    case pt::varchar:
    case pt::varbinary:
      return size(std::int64_t{dgvbl1_c(n)} + n + 1);
    case pt::nchar:
      return size(3 * std::int64_t{n} + 1);
    case pt::nvarchar:
      return size(std::int64_t{dgvbl1_c(n)} + 3 * std::int64_t{n} + 1);
    case pt::day_time_result:
    case pt::year_month_result:
      return types_provisional_bytes;
    case pt::row:
    case pt::block:
      // For a row or block the length word already holds the byte size.
      return n;
    case pt::underived:
      internal_error("Internal Error: SPGSD2: Unknown data type");
      return 0;
    default: {
      const std::int32_t code = attribute[attribute::type_code];
      if ((code >= pt::decimal && code <= pt::float_p) || (code >= pt::smallint && code <= pt::bigint)) {
        return numeric;
      }
      return 0;
    }
  }
}

// A symbol without a data type has size 0. The stored usage is tested first, because it overrides
// whatever the type code would give.
std::int32_t spgsd3_c(MemPool* pool, std::int32_t symbol) {
  std::int32_t type = 0;
  spgsa3_c(pool, symbol, attribute::data_type, &type);
  if (type == 0) return 0;
  if (rd(pool, type, types_usage) == types_usage_stored) return types_stored_bytes;
  return spgsd2(address(pool, type, 0));
}

// Adds to the length in place, so it must run once per attribute; a second call would add the
// raise again. A day-to-second interval with leading precision 2 and fraction 6 becomes 2 + 5 + 6
// = 13.
void spcvt3_c(MemPool* pool, std::int32_t attribute) {
  const TypesIntervalRaise raise = types_interval_raise(rd(pool, attribute, attribute::type_code));
  const std::int32_t fraction = raise.with_fraction ? rd(pool, attribute, attribute::type_scale) : 0;
  wr(pool, attribute, attribute::type_length, rd(pool, attribute, attribute::type_length) + raise.fixed + fraction);
}

// Start with no frames and current 0, then pass the same variables back each time. For a row of a
// and b, where b is a row of c, the calls return the outer row (depth 0), a (depth 1, field 1), b
// (1, 2) and c (2, 1). Status 100 comes with c because nothing follows it; a further call sets
// current to 0. A caller that stops early must call with status 1 to release the frames.
void sptraversetype3_c(std::int32_t* status, MemPool* pool, std::int32_t, std::int32_t type, std::int32_t* frames,
                       std::int32_t* depth, std::int32_t* field_number, std::int32_t* current,
                       std::int32_t* field_symbol, std::int32_t* position) {
  if (*status == 1) {
    while (*frames != 0) *frames = free_record(pool, *frames);
    *current = 0;
    *status = 0;
    return;
  }
  *status = 0;
  if (*frames == 0) {
    if (*current != 0) {  // the only item, a type that is not a row, was returned
      *current = 0;
      return;
    }
    *current = type;
    *depth = 0;
    *field_number = 0;
    // The row itself is returned first, and its frame makes the next call begin with its fields. A
    // position of 0 from the caller asks for the fields' own positions.
    if (rd(pool, type, attribute::type_code) == pt::row) {
      *status = types_push_frame(pool, frames, type, 1, *position == 0 ? 1 : 0);
    }
    return;
  }
  for (;;) {
    const std::int32_t frame = *frames;
    const std::int32_t reference = types_frame_next(pool, frame);
    if (reference == 0) {
      *frames = free_record(pool, frame);
      // An exhausted row is popped and the loop goes on in the enclosing one; once no frame is
      // left, the walk is over.
      if (*frames == 0) {
        *current = 0;
        return;
      }
      continue;
    }
    wr(pool, frame, tf::count, rd(pool, frame, tf::count) + 1);
    wr(pool, frame, tf::last, reference);
    // A position given by the caller is kept unless this frame reports its own.
    if (rd(pool, frame, tf::report) != 0 || *position == 0) *position = rd(pool, reference, attribute::source);
    *field_symbol = rd(pool, reference, attribute::symbol);
    spgsa3_c(pool, *field_symbol, attribute::data_type, current);
    *depth = rd(pool, frame, tf::depth);
    *field_number = rd(pool, frame, tf::count);
    if (rd(pool, *current, attribute::type_code) == pt::row) {
      // If this push fails, the enclosing frames stay on the stack and still need the call with
      // status 1.
      const std::int32_t report = *position == 0 || rd(pool, *field_symbol, symbol::type) == 15 ? 1 : 0;
      *status = types_push_frame(pool, frames, *current, *depth + 1, report);
      return;
    }
    std::int32_t more = 0;
    // Every enclosing row is checked, since the last field of an inner row may still be followed
    // by fields further out.
    for (std::int32_t f = *frames; f != 0 && more == 0; f = rd(pool, f, tf::next)) more = types_frame_next(pool, f);
    if (more == 0) *status = 100;
    return;
  }
}

// Gives the number of characters a quoted literal stands for, without converting it. Text that
// does not open with the expected quote keeps its full length. 'it''s' has 7 characters and two
// inner quotes, so 7 - 1 - 2 = 4.
std::int32_t sptle3_c(std::int32_t kind, const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                      std::int32_t width) {
  const std::int32_t quote = kind == 1 || kind == 4 ? '"' : '\'';
  const bool escapes = kind == 3 || kind == 4;
  if (length < 1 || types_char(text, offset, width) != quote) return length;
  std::int32_t quotes = 0;
  std::int32_t escaped = 0;
  for (std::int32_t i = 1; i < length - 1; ++i) {
    const std::int32_t c = types_char(text, offset + i, width);
    if (c == quote) {
      ++quotes;
    } else if (escapes && c == '\\') {
      const std::int32_t next = i + 1 < length ? types_char(text, offset + i + 1, width) : 0;
      if (next == '\\') {
        escaped += 1;
        i += 1;
      } else if (next == '+') {
        // Each escape yields one character, so the surplus is counted: 1 of 2 for a doubled
        // backslash, 7 of 8 for the six-digit form and 4 of 5 for the four-digit form. The index
        // skips the same amount.
        escaped += 7;
        i += 7;
      } else {
        escaped += 4;
        i += 4;
      }
    }
  }
  return length - quotes / 2 - (escaped + 2);
}

// Expects the text without its outer quotes and writes three bytes per character, target_offset
// being in characters too. The result is the number of characters written, -1 when capacity runs
// out or -2 for a bad escape; characters written before a failure stay in the target. Here quote
// kind 2 means the double quote, unlike the kinds of sptle3_c.
void spconvunicode3_c(std::int32_t* result, const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                      std::uint8_t* target, std::int32_t target_offset, std::int32_t capacity,
                      std::int32_t quote_kind, std::int32_t width) {
  const std::int32_t quote = quote_kind == 2 ? '"' : '\'';
  std::int32_t produced = 0;
  const auto put = [&](std::int32_t code) {
    if (produced >= capacity) return false;
    types_put_national(target, target_offset + produced++, code);
    return true;
  };
  for (std::int32_t i = 0; i < length; ++i) {
    std::int32_t c = types_char(text, offset + i, width);
    if (c == quote) {
      // The first of a doubled pair: the second is the character itself.
      if (++i >= length) break;
      c = types_char(text, offset + i, width);
    } else if (c == '\\') {
      if (i + 1 < length && types_char(text, offset + i + 1, width) == '\\') {
        ++i;
      } else {
        const bool six = i + 1 < length && types_char(text, offset + i + 1, width) == '+';
        const std::int32_t digits = six ? 6 : 4;
        const std::int32_t first = i + (six ? 2 : 1);
        // Checked before any digit is read, so an escape cut off by the end of the text never
        // reads past it.
        if (first + digits > length) {
          *result = -2;
          return;
        }
        c = 0;
        for (std::int32_t k = 0; k < digits; ++k) {
          std::int32_t d = types_char(text, offset + first + k, width);
          if (d >= 'a' && d <= 'z') d -= 'a' - 'A';
          const std::int32_t v = types_hex_digit(d);
          if (v < 0) {
            *result = -2;
            return;
          }
          c = c * 16 + v;
        }
        // Stops on the last digit, as the loop's own increment moves past it. For \00E9 the four
        // digits give 233.
        i = first + digits - 1;
      }
    }
    if (!put(c)) {
      *result = -1;
      return;
    }
  }
  *result = produced;
}

// The text includes its quotes, so an even length means whole pairs of digits. '0A1F' with quotes
// is 6 long and gives 2 bytes, stored after a leading zero byte as 0, 10, 31, which needs a target
// of 3. Status is -1 for malformed text and -5 for a short target.
void spcch3_c(std::int32_t* status, std::uint8_t* target, std::int32_t target_offset, std::int32_t target_length,
              const std::uint8_t* text, std::int32_t text_offset, std::int32_t text_length) {
  *status = 0;
  if (text_length < 2 || text_length % 2 != 0) {
    *status = -1;
    return;
  }
  // All digits are checked before anything is written, so a refused literal leaves the target
  // untouched.
  for (std::int32_t i = 1; i < text_length - 1; ++i) {
    if (types_hex_digit(text[text_offset + i]) < 0) {
      *status = -1;
      return;
    }
  }
  const std::int32_t bytes = (text_length - 2) / 2;
  // A target length of 0 or less asks for the check alone.
  if (target_length <= 0) return;
  if (target_length < bytes + 1) {
    *status = -5;
    return;
  }
  target[target_offset] = 0;
  for (std::int32_t k = 0; k < bytes; ++k) {
    const std::int32_t high = types_hex_digit(text[text_offset + 1 + 2 * k]);
    const std::int32_t low = types_hex_digit(text[text_offset + 2 + 2 * k]);
    target[target_offset + 1 + k] = static_cast<std::uint8_t>(high * 16 + low);
  }
}

// Compares one-byte text with three-byte text character by character and stops at the first
// difference, so the result is positive when the national text is greater. A count of 0 compares
// equal.
void spcomparemixed2_c(const std::uint8_t* bytes, std::int32_t byte_offset, const std::uint8_t* national,
                       std::int32_t national_offset, std::int32_t count, std::int32_t* result) {
  constexpr std::int32_t types_last_code_point = 0x10FFFF;
  constexpr std::int32_t types_bad_code_point = -2;
  *result = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t code = types_char(national, national_offset + i, 3);
    // Surrogates and values past the last code point are no characters, so they are refused before
    // being compared.
    if (code > types_last_code_point || (code >= 0xD800 && code <= 0xDFFF)) {
      *result = types_bad_code_point;
      return;
    }
    *result = code - bytes[byte_offset + i];
    if (*result != 0) return;
  }
}

}  // namespace tavik::psm
