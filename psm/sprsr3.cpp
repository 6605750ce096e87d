/*
 * Rewrites the text of an embedded statement or condition so that it can be compiled apart from
 * its routine: references to parameters and variables become typed casts of a ? marker, the INTO
 * clause becomes blanks, and conditions get a one-row prefix. sprsr3_c walks the statement's
 * reference chain twice, first to estimate the size and decide whether a rewrite is needed, then
 * to build the text in a per-thread buffer, which it copies into a new pool record. spcty3_c
 * supplies type lengths and collations to both walks and stores a computed collation length in the
 * collation attribute for later calls.
 */
#include "psm/sprsr3.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "runtime/text/encodings.h"
#include "runtime/text/number_field.h"

namespace tavik::psm {

namespace {

namespace rsr_e = embedded;

constexpr std::int32_t rsr_national = 3;       // bytes of a character of the routine text
constexpr std::int32_t rsr_mode_kind = 5;      // parameter-mode attribute
constexpr std::int32_t rsr_mode_used = 4;      // its word set when a statement reads the parameter
constexpr std::int32_t rsr_wrap_reserve = 60;  // room for the one-row prefix of a condition
// Equals the nine characters of rsr_cast plus a closing parenthesis: an INT variable needs 3 + 10
// = 13 characters, the length of cast(?as INT).
constexpr std::int32_t rsr_reference_slack = 10;
constexpr std::int32_t rsr_default_type_length = 3;  // "INT"

constexpr std::string_view rsr_cast = "cast(?as ";
constexpr std::string_view rsr_collate = "collate ";

// Lengths of the type texts by type code, for sizing; -1 for a type without a text form.
constexpr std::int32_t rsr_type_length(std::int32_t code) {
  // The cast's own closing parenthesis is not counted, since the slack covers it: DEC with its
  // five-character field is 10. A change to a template in rsr_type_text belongs here too, or the
  // estimates drift from the texts.
  switch (code) {
    case 1: return 11;  case 2: return 10;  case 3: return 7;   case 4: return 9;   case 5: return 14;
    case 6: return 8;   case 7: return 3;   case 8: return 4;   case 9: return 5;   case 10: return 16;
    case 11: return 14; case 12: return 4;  case 13: return 8;  case 14: return 13; case 15: return 17;
    case 16: return 18; case 17: return 16; case 18: return 17; case 19: return 19; case 20: return 24;
    case 21: return 25; case 22: return 23; case 23: return 25; case 24: return 29; case 25: return 26;
    case 26: return 30; case 27: return 32; case 28: return 6;  case 29: return 13; case 30: return 16;
    case 34: return 12; case 35: return 28;
    default: return -1;
  }
}

// These types take a collate clause inside the cast, so their templates stop before the cast's
// closing parenthesis and rsr_write_cast adds it.
constexpr bool rsr_is_character(std::int32_t code) { return code == 1 || code == 5 || code == 34 || code == 35; }

// A rewritten text in the routine text's 3-byte form, built as the front end reads it: every
// character of it is 8-bit, a character of the routine above 255 becoming the replacement
// character, as a move of the text through 8 bits would leave it. Built in this form at once,
// the text is not narrowed first and widened again after.
class RsrText {
 public:
  // Empties the text but keeps the allocation, which is what makes reuse between statements cheap.
  void clear() { bytes_.clear(); }
  void reserve(std::int32_t characters) {
    // The argument counts characters and may be negative, as it comes from an estimate; negative
    // values reserve nothing.
    bytes_.reserve(static_cast<std::size_t>(rsr_national) *
                   static_cast<std::size_t>(std::max(characters, 0)));
  }
  // The characters of the routine text from `from` up to `to`.
  void copy(const std::uint8_t* text, std::int32_t from, std::int32_t to) {
    // An empty or reversed range adds nothing, so callers may ask for the gap between two adjacent
    // references without a test.
    if (to <= from) return;
    // Copied whole, then the rare character above 255 replaced.
    const auto bytes = static_cast<std::size_t>(rsr_national) * static_cast<std::size_t>(to - from);
    std::uint8_t* const target = grow(to - from);
    std::memcpy(target, text + static_cast<std::ptrdiff_t>(rsr_national) * from, bytes);
    std::uint8_t* c = target;
    std::uint8_t* const end = target + bytes;
    constexpr std::size_t four = 4 * rsr_national;
    // Twelve bytes are checked at once and skipped when all four characters are 8-bit. Ten
    // characters make two such groups, and the remaining two go through the loop below.
    for (; static_cast<std::size_t>(end - c) >= four; c += four) {
      if (four_nchars_below_256(c)) continue;
      for (std::uint8_t* k = c; k != c + four; k += rsr_national) narrow_in_place(k);
    }
    for (; c != end; c += rsr_national) narrow_in_place(c);
  }
  // 8-bit characters of the rewrite's own.
  void append(std::string_view characters) {
    std::uint8_t* target = grow(static_cast<std::int32_t>(characters.size()));
    for (const char c : characters) {
      // The high-order byte comes first, so an 8-bit character is two zero bytes and then its
      // value.
      target[0] = 0;
      target[1] = 0;
      target[2] = static_cast<std::uint8_t>(c);
      target += rsr_national;
    }
  }
  void append(char c) { append(std::string_view(&c, 1)); }
  void append_blanks(std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) append(' ');
  }
  RsrText& operator+=(std::string_view characters) {
    append(characters);
    return *this;
  }
  RsrText& operator+=(char c) {
    append(c);
    return *this;
  }
  // Exact because text is added in whole characters, three bytes each.
  std::int32_t characters() const { return static_cast<std::int32_t>(bytes_.size() / rsr_national); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t capacity() const { return bytes_.capacity(); }
  // Swapping with an empty vector gives the memory back; clear() would keep it.
  void release() { std::vector<std::uint8_t>().swap(bytes_); }

 private:
  // A 3-byte character made the 8-bit character narrowed_char gives for it.
  static void narrow_in_place(std::uint8_t* c) {
    if ((c[0] | c[1]) == 0) return;
    // The low byte is computed while the two high bytes still hold the character; zeroing them
    // first would turn every wide character into an 8-bit one by cutting it off.
    c[2] = narrowed_char(c);
    c[0] = 0;
    c[1] = 0;
  }
  std::uint8_t* grow(std::int32_t characters) {
    const std::size_t at = bytes_.size();
    // Resizing may move the buffer, so the returned pointer holds only until the next call of
    // grow.
    bytes_.resize(at + static_cast<std::size_t>(rsr_national) * static_cast<std::size_t>(characters));
    return bytes_.data() + at;
  }
  std::vector<std::uint8_t> bytes_;
};

// The rewritten text of one statement, built in one buffer per thread that keeps its room
// from one statement to the next: nothing the rewrite calls while it builds rewrites again.
thread_local RsrText rsr_text;
// Measured in bytes: room for 65536 characters.
constexpr std::size_t rsr_kept_room = static_cast<std::size_t>(rsr_national) * 65536;

// A type text under construction: a template whose blanks receive right-aligned numbers.
struct RsrTypeText {
  std::string text;
  // The offset counts from 0 and the field must already be blank in the template; the text keeps
  // its length.
  void number(std::size_t at, std::int32_t width, std::int32_t value) {
    std::int32_t status = 0;
    mdrcci_c(reinterpret_cast<std::uint8_t*>(text.data()), static_cast<std::int32_t>(at), width, value, &status);
  }
  void comma_and(std::size_t at, std::int32_t f) {
    // Without a scale the three characters stay blank. DEC with precision 10 and scale 2 becomes
    // DEC(10, 2)), and with scale 0 the part after 10 is three blanks.
    if (f <= 0) return;
    text[at] = ',';
    number(at + 1, 2, f);
  }
};

// The type text of code with precision p and scale f; false when the code has none. The
// character types leave out the cast's closing parenthesis, which follows their collate
// clause.
bool rsr_type_text(std::int32_t code, std::int32_t p, std::int32_t f, RsrText* out) {
  RsrTypeText t;
  switch (code) {
    case 1: t.text = "CHAR(     )"; t.number(5, 5, p); break;
    case 34: t.text = "NCHAR(     )"; t.number(6, 5, p); break;
    case 5: t.text = "VARCHAR(     )"; t.number(8, 5, p); break;
    case 35: t.text = "NATIONAL CHAR VARYING(     )"; t.number(22, 5, p); break;
    case 2: t.text = "DEC(     ))"; t.number(4, 2, p); t.comma_and(6, f); break;
    case 3: t.text = "INT(  ))"; t.number(4, 2, p); break;
    case 4: t.text = "FLOAT(  ))"; t.number(6, 2, p); break;
    case 6: t.text = "SMALLINT)"; break;
    case 7: t.text = "INT)"; break;
    case 8: t.text = "REAL)"; break;
    case 9: t.text = "FLOAT)"; break;
    case 10: t.text = "DOUBLE PRECISION)"; break;
    case 11: t.text = "NUMERIC(     ))"; t.number(8, 2, p); t.comma_and(10, f); break;
    case 12: t.text = "DATE)"; break;
    case 13:
      // Both forms have the same length, blanks standing in for the parentheses, so the one length
      // in rsr_type_length fits either.
      if (f < 1) {
        t.text = "TIME    )";
      } else {
        t.text = "TIME(  ))";
        t.number(5, 2, f);
      }
      break;
    case 14: t.text = "TIMESTAMP(  ))"; t.number(10, 2, f); break;
    case 15: t.text = "INTERVAL YEAR(  ))"; t.number(14, 2, p - 2); break;
    case 16: t.text = "INTERVAL MONTH(  ))"; t.number(15, 2, p); break;
    case 17: t.text = "INTERVAL DAY(  ))"; t.number(13, 2, p - 5); break;
    case 18: t.text = "INTERVAL HOUR(  ))"; t.number(14, 2, p - 4); break;
    case 19: t.text = "INTERVAL MINUTE(  ))"; t.number(16, 2, p - 2); break;
    case 20: t.text = "INTERVAL SECOND(     ))"; t.number(16, 2, p - f); t.comma_and(18, f); break;
    case 21: t.text = "INTERVAL YEAR(  )TO MONTH)"; t.number(14, 2, p - 2); break;
    case 22: t.text = "INTERVAL DAY(  )TO HOUR)"; t.number(13, 2, p - 5); break;
    case 23: t.text = "INTERVAL DAY(  )TO MINUTE)"; t.number(13, 2, p - 5); break;
    case 24:
      t.text = f < 1 ? "INTERVAL DAY(  )TO SECOND    )" : "INTERVAL DAY(  )TO SECOND(  ))";
      // The stored precision spans the whole interval, so the scale and a fixed share for the
      // lower fields are taken off to get the leading field. With p = 10 and f = 3 this writes 10
      // - 3 - 5 = 2, giving INTERVAL DAY( 2)TO SECOND( 3)).
      t.number(13, 2, p - f - 5);
      if (f > 0) t.number(26, 2, f);
      break;
    case 25: t.text = "INTERVAL HOUR(  )TO MINUTE)"; t.number(14, 2, p - 4); break;
    case 26:
      t.text = f < 1 ? "INTERVAL HOUR(  )TO SECOND    )" : "INTERVAL HOUR(  )TO SECOND(  ))";
      t.number(14, 2, p - f - 4);
      if (f > 0) t.number(27, 2, f);
      break;
    case 27:
      t.text = f < 1 ? "INTERVAL MINUTE(  )TO SECOND    )" : "INTERVAL MINUTE(  )TO SECOND(  ))";
      t.number(16, 2, p - f - 2);
      if (f > 0) t.number(29, 2, f);
      break;
    case 28: t.text = "BIGINT)"; break;
    case 29: t.text = "BINARY(     ))"; t.number(7, 5, p); break;
    case 30: t.text = "VARBINARY(     ))"; t.number(10, 5, p); break;
    // Leaves before the append, so an unknown code adds no type text.
    default: return false;
  }
  *out += t.text;
  return true;
}

std::string_view rsr_name(MemPool* pool, std::int32_t symbol) {
  // The view points into the pool and copies nothing; a negative length counts as an empty name.
  return {reinterpret_cast<const char*>(address(pool, symbol, symbol::name)),
          static_cast<std::size_t>(std::max(rd(pool, symbol, symbol::name_length), 0))};
}

// The name in double quotes, every double quote inside doubled.
void rsr_quoted(RsrText* out, std::string_view name) {
  *out += '"';
  // A name a"b comes out as "a""b", six characters for three.
  for (char c : name) {
    *out += c;
    if (c == '"') *out += '"';
  }
  *out += '"';
}

// Character `k` of the routine text narrowed to one byte.
std::uint8_t rsr_narrow(const std::uint8_t* text, std::int32_t k) {
  return narrowed_char(text + static_cast<std::ptrdiff_t>(rsr_national) * k);
}

bool rsr_is_variable(MemPool* pool, std::int32_t reference) {
  // The kind is tested first because the role and symbol words are read as those of a reference.
  if (rd(pool, reference, attribute::kind) != attribute::reference) return false;
  if (rd(pool, reference, attribute::role) != reference_value) return false;
  const std::int32_t type = rd(pool, rd(pool, reference, attribute::symbol), symbol::type);
  return type == symbol_type::parameter || type == symbol_type::variable;
}

// The cast of one variable reference; false for a type without a text form.
bool rsr_write_cast(MemPool* pool, const std::uint8_t* text, std::int32_t symbol, RsrText* out) {
  *out += rsr_cast;
  std::int32_t adt = 0;
  spgsa3_c(pool, symbol, attribute::data_type, &adt);
  // A symbol without a data type attribute is cast as INT, in step with the default length
  // spcty3_c reports for it.
  if (adt == 0) {
    *out += "INT)";
    return true;
  }
  const std::int32_t code = rd(pool, adt, attribute::type_code);
  // On failure the opening of the cast is already in the output; the caller reports the error and
  // ends with a failing status.
  if (!rsr_type_text(code, rd(pool, adt, attribute::type_length), rd(pool, adt, attribute::type_scale), out)) {
    return false;
  }
  if (!rsr_is_character(code)) return true;
  std::int32_t known = 0;
  std::int32_t length = 0;
  std::int32_t collation = 0;
  std::int32_t schema = 0;
  spcty3_c(pool, symbol, &known, &length, &collation, &schema);
  const std::int32_t collation_symbol = rd(pool, collation, attribute::symbol);
  if (collation != 0 && rd(pool, collation_symbol, symbol::identifier) != 0) {
    *out += rsr_collate;
    // A collation written in the routine is copied as spelled, with value as its length. Otherwise
    // source is below 1 and the name is put together from the symbols, quoted and qualified by the
    // schema if there is one.
    if (rd(pool, collation, attribute::source) >= 1) {
      const std::int32_t at = rd(pool, collation, attribute::source);
      out->copy(text, at, at + rd(pool, collation, attribute::value));
    } else {
      if (schema != 0) {
        rsr_quoted(out, rsr_name(pool, rd(pool, schema, attribute::symbol)));
        *out += '.';
      }
      rsr_quoted(out, rsr_name(pool, collation_symbol));
    }
  }
  *out += ')';
  return true;
}

}  // namespace

// Sizes the type text of a symbol and finds its collation. Without a data type it returns early
// with known 0 and the length of INT; otherwise known is -1. For character types with a named
// collation the length also covers the collate clause.
void spcty3_c(MemPool* pool, std::int32_t symbol, std::int32_t* known, std::int32_t* length, std::int32_t* collation,
              std::int32_t* schema) {
  *collation = 0;
  *schema = 0;
  std::int32_t adt = 0;
  spgsa3_c(pool, symbol, attribute::data_type, &adt);
  if (adt == 0) {
    *known = 0;
    *length = rsr_default_type_length;
    return;
  }
  *known = -1;
  // An unknown code gives a length of -1, not an error; the type is rejected later, when the cast
  // is written.
  const std::int32_t code = rd(pool, adt, attribute::type_code);
  *length = rsr_type_length(code);
  spsymboltype3_c(pool, rd(pool, symbol, symbol::attributes), symbol_type::collation, collation);
  if (*collation == 0) return;
  const std::int32_t collation_symbol = rd(pool, *collation, attribute::symbol);
  // The schema is looked for on the collation's own symbol, not on the variable.
  spsymboltype3_c(pool, rd(pool, collation_symbol, symbol::attributes), symbol_type::module_schema, schema);
  if (!rsr_is_character(code) || rd(pool, collation_symbol, symbol::identifier) == 0) return;
  // 0 means that the length is not known yet. A computed one is stored below, so later references
  // with this collation skip the work.
  if (rd(pool, *collation, attribute::value) == 0) {
    const auto quotes = [](std::string_view name) {
      return static_cast<std::int32_t>(std::count(name.begin(), name.end(), '"'));
    };
    const std::string_view name = rsr_name(pool, collation_symbol);
    // An upper bound, since each inner quote counts twice: a"b gives 3 + 2 + 2 = 7 where
    // rsr_quoted writes 6. With a schema the fixed part is 6, for four quotes and a dot.
    std::int32_t n = static_cast<std::int32_t>(name.size()) + 2 + 2 * quotes(name);
    if (*schema != 0) {
      const std::string_view qualifier = rsr_name(pool, rd(pool, *schema, attribute::symbol));
      n = static_cast<std::int32_t>(name.size() + qualifier.size()) + 2 * (quotes(name) + quotes(qualifier)) + 6;
    }
    wr(pool, *collation, attribute::value, n);
  }
  *length += static_cast<std::int32_t>(rsr_collate.size()) + rd(pool, *collation, attribute::value);
}

void sprsr3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t statement,
              const std::uint8_t* text) {
  // Without a statement record there is nowhere to put a result, so this is an internal error and
  // nothing is written but the status.
  if (statement == 0) {
    internal_error("ADS mismatch SPRSR3");
    *status = status_internal;
    return;
  }
  *status = 0;
  // Reads and writes go straight to the statement record, so a later at() sees what set() stored;
  // the order of the updates below matters.
  const auto at = [&](std::int32_t k) { return rd(pool, statement, k); };
  const auto set = [&](std::int32_t k, std::int32_t v) { wr(pool, statement, k, v); };
  set(rsr_e::compiled, 1);
  set(rsr_e::into_start, rd(pool, ccb, ccb::into_offset));
  set(rsr_e::prefix, 0);
  const std::int32_t kind = at(rsr_e::condition_kind);

  // A search condition takes in the parentheses that enclose it and the blanks and
  // closing parentheses after it.
  if (kind != rsr_e::statement_kind && kind != rsr_e::exists_kind) {
    // Walks left over blanks to each enclosing parenthesis; begin moves only when one is found, so
    // blanks before the outermost ( stay out. In "IF ( x > 1 ) THEN" with the condition at 5,
    // begin ends at 3. The new length is worked out before start is overwritten, which keeps the
    // old end in place.
    std::int32_t begin = at(rsr_e::condition_start);
    for (;;) {
      std::int32_t k = begin;
      while (k > 0 && rsr_narrow(text, k - 1) == ' ') --k;
      if (k > 0 && rsr_narrow(text, k - 1) == '(') {
        begin = k - 1;
        continue;
      }
      break;
    }
    set(rsr_e::length, at(rsr_e::start) + at(rsr_e::length) - begin);
    set(rsr_e::start, begin);
    // Now to the right: in the same example the end moves from 10 over the blank, the ) and the
    // next blank to 13, where THEN begins, and the length becomes 10.
    std::int32_t end = at(rsr_e::start) + at(rsr_e::length);
    for (std::uint8_t c = rsr_narrow(text, end); c == ' ' || c == ')'; c = rsr_narrow(text, ++end)) {
    }
    set(rsr_e::length, end - at(rsr_e::start));
  }

  const std::int32_t into = at(rsr_e::into_start);
  std::int32_t estimate = (kind != rsr_e::statement_kind ? rsr_wrap_reserve : 0) + at(rsr_e::length);
  std::int32_t blanks = 0;
  // A condition is always rewritten because of its prefix; a statement only if it has a variable
  // reference or an INTO clause to blank.
  bool rewrite = kind != rsr_e::statement_kind;
  for (std::int32_t r = rd(pool, statement, attribute::next); r != 0; r = rd(pool, r, attribute::next)) {
    if (rsr_is_variable(pool, r)) {
      std::int32_t known = 0;
      std::int32_t length = 0;
      std::int32_t collation = 0;
      std::int32_t schema = 0;
      spcty3_c(pool, rd(pool, r, attribute::symbol), &known, &length, &collation, &schema);
      // The cast replaces the name, so the name's length comes off: a one-letter INT variable adds
      // 3 + 10 - 1 = 12.
      estimate += length + rsr_reference_slack - rd(pool, r, attribute::value);
      rewrite = true;
    } else if (rd(pool, r, attribute::kind) == attribute::reference &&
               rd(pool, r, attribute::role) == reference_into && into > 0) {
      // Each INTO target overwrites the span, so the last one in the chain decides where it ends.
      // In "SELECT a INTO x FROM t" INTO is at 9 and x at 14, giving 14 + 1 - 9 = 6 blanks.
      blanks = rd(pool, r, attribute::source) + rd(pool, r, attribute::value) - into;
      rewrite = true;
    }
  }
  set(rsr_e::into_blanks, blanks);

  // Read again from the record, as a condition may have been widened above.
  const std::int32_t start = at(rsr_e::start);
  const std::int32_t end = start + at(rsr_e::length);
  RsrText& out = rsr_text;
  out.clear();
  if (rewrite) {
    out.reserve(estimate);
    if (kind != rsr_e::statement_kind) {
      out += onerow_prefix;
      if (kind == rsr_e::exists_kind) out += exists_prefix;
      set(rsr_e::prefix, out.characters());
    }
    // s is the first source character not yet carried over; what lies before it has been copied,
    // blanked or replaced by a cast.
    std::int32_t s = start;
    // Replaces the INTO clause by as many blanks, so it adds no shift of its own to the text
    // behind it. Setting blanks to 0 makes it run once; the count was stored in the record
    // beforehand.
    const auto blank_into = [&] {
      out.copy(text, s, into);
      out.append_blanks(blanks);
      s = into + blanks;
      blanks = 0;
    };
    // The chain has to be in text order, because each step copies the gap between s and the next
    // reference.
    for (std::int32_t r = rd(pool, statement, attribute::next); r != 0; r = rd(pool, r, attribute::next)) {
      if (!rsr_is_variable(pool, r)) continue;
      const std::int32_t position = rd(pool, r, attribute::source);
      // An INTO clause ahead of this variable goes first, or the copy below would carry it over
      // unchanged.
      if (into < position && blanks > 0) blank_into();
      out.copy(text, s, position);
      s = position + rd(pool, r, attribute::value);
      const std::int32_t variable = rd(pool, r, attribute::symbol);
      if (!rsr_write_cast(pool, text, variable, &out)) {
        // The position is set before the report is made. The loop then goes on, so further
        // variables with such types are reported in the same pass.
        wr(pool, ccb, ccb::error_position, position);
        spbed3_c(pool, ccb, status_row_parameter, reinterpret_cast<const std::uint8_t*>(""), 0, 0, 1);
        *status = -1;
      }
      if (rd(pool, variable, symbol::type) == symbol_type::parameter) {
        std::int32_t mode = 0;
        spgsa3_c(pool, variable, rsr_mode_kind, &mode);
        // Marks the parameter as read by a statement; a parameter without a mode attribute is
        // skipped.
        if (mode != 0) wr(pool, mode, rsr_mode_used, 1);
      }
    }
    // Catches an INTO clause behind the last variable, or in a statement that has no variables.
    if (blanks > 0) blank_into();
    out.copy(text, s, end);
  }

  const std::int32_t characters = rewrite ? out.characters() : end - start;
  // The larger of estimate and real count is taken, so an estimate that came out too low cannot
  // make the record too small; the 1 covers an empty text.
  const std::int32_t block = new_record(pool, 4 * std::max({estimate, characters, 1}));
  if (block == 0) {
    *status = status_out_of_memory;
    return;
  }
  set(rsr_e::text_block, block);
  set(rsr_e::text_length, characters);
  auto* target = reinterpret_cast<std::uint8_t*>(address(pool, block, 0));
  if (rewrite) {
    std::memcpy(target, out.data(),
                static_cast<std::size_t>(rsr_national) * static_cast<std::size_t>(characters));
    // A thread keeps the room of ordinary statements only.
    if (out.capacity() > rsr_kept_room) out.release();
  } else {
    // Without a rewrite the characters are copied as they stand, so those above 255 survive here,
    // while a rewritten text has them narrowed.
    std::memcpy(target, text + static_cast<std::ptrdiff_t>(rsr_national) * start,
                static_cast<std::size_t>(rsr_national) * static_cast<std::size_t>(characters));
  }
}

}  // namespace tavik::psm
