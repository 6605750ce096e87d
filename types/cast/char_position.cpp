// Character-position routines on bytes and numbers: single bytes, 32-bit integers and
// doubles in text fields, comparing, searching, moving and translating inside fields,
// and the named translation tables.
#include "types/cast/char_position.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "runtime/text/bytes.h"
#include "runtime/text/number_field.h"
#include "types/cast/char_field.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_text.h"

namespace tavik::cast {

// memmove allows the text to overlap the field. In a 5-byte field "abc" gives n = 3 and two
// blanks; in a 2-byte field only "ab" is stored. The cut is not reported, so a caller that must
// refuse long text has to compare the sizes first.
void put_padded(std::span<std::uint8_t> out, std::span<const std::uint8_t> text) {
  const std::size_t n = std::min(out.size(), text.size());
  std::memmove(out.data(), text.data(), n);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{' '});
}

}  // namespace tavik::cast

namespace {

using namespace tavik::cast;
using tavik::set_status;

// Position in the buffer of the byte at index i of a field that starts at `from`.
constexpr std::int32_t position_of(std::int32_t from, std::size_t i) {
  // Index 0 is position `from` itself, so index 2 of a field starting at 5 is position 7.
  return from + static_cast<std::int32_t>(i);
}

// Marks a number that does not fit, so that the field never shows part of its digits as if they
// were the value.
void fill_stars(std::span<std::uint8_t> f) { std::fill(f.begin(), f.end(), std::uint8_t{'*'}); }

// A 16-digit floating decimal: the intermediate form of the double routines.
constexpr std::int32_t kDoubleDigits = 16;
// Serves both as the scale word of the decimal descriptor and as the scale passed to mdrccx_c for
// the text.
constexpr std::int32_t kFloatingScale = -1;
// Exponent form: sign, point, "E", exponent sign and three exponent digits, and one digit.
constexpr std::int32_t kMinDoubleField = 8;

// The view shares the caller's bytes and is valid only as long as they are.
std::string_view as_view(std::span<const std::uint8_t> f) {
  return {reinterpret_cast<const char*>(f.data()), f.size()};
}

// First (forward) or last position whose byte matches (equal == true) or differs.
std::int32_t scan(std::span<const std::uint8_t> f, std::int32_t from, std::int32_t to, std::int32_t byte,
                  bool equal, bool forward) {
  // Only the low eight bits of the searched value count. Comparing the match with `equal` lets one
  // predicate serve both the find and the skip routines.
  const auto hit = [&](std::uint8_t b) { return (b == static_cast<std::uint8_t>(byte)) == equal; };
  if (forward) {
    const auto it = std::find_if(f.begin(), f.end(), hit);
    if (it != f.end()) return position_of(from, static_cast<std::size_t>(it - f.begin()));
  } else {
    const auto it = std::find_if(f.rbegin(), f.rend(), hit);
    // A reverse iterator counts from the end: in a field of 5 bytes a hit at distance 1 is index 5
    // - 1 - 1 = 3.
    if (it != f.rend()) return position_of(from, f.size() - 1 - static_cast<std::size_t>(it - f.rbegin()));
  }
  // One past the field means no hit. An empty field ends here as well, so callers compare the
  // result with `to` and not with a status.
  return to + 1;
}

// Gives the position where the text starts, also when searching backward: for "bc" in "abcabc" at
// positions 1 to 6 the forward result is 2 and the backward one 5.
std::int32_t find_text(std::int32_t* status, const std::uint8_t* buf1, std::int32_t from1, std::int32_t to1,
                       const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2, bool forward) {
  set_status(status, pos_ok);
  const std::string_view hay = as_view(field(buf1, from1, to1));
  const std::string_view needle = as_view(field(buf2, from2, to2));
  // Without this test an empty search text would count as found, since string_view matches it
  // anywhere.
  if (hay.empty() || needle.empty()) return to1 + 1;
  const std::size_t at = forward ? hay.find(needle) : hay.rfind(needle);
  return at == std::string_view::npos ? to1 + 1 : position_of(from1, at);
}

std::array<std::uint8_t, 256> identity_table() {
  std::array<std::uint8_t, 256> t{};
  // The counter is an int because a uint8_t would wrap before reaching 256 and the loop would not
  // end.
  for (int k = 0; k < 256; ++k) t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
  return t;
}

}  // namespace

TAVIK_API void lcbfi1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t position, std::int32_t byte) {
  // Position 1 is the first byte. The length of the buffer is not known here, so keeping the
  // position inside it is up to the caller.
  if (position < 1) return set_status(status, pos_empty);
  buf[position - 1] = static_cast<std::uint8_t>(byte);
  set_status(status, pos_ok);
}

TAVIK_API std::int32_t lcifb1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t position) {
  if (position < 1) {
    set_status(status, pos_empty);
    // Zero is also a valid byte value, so only the status separates it from a refused position.
    return 0;
  }
  set_status(status, pos_ok);
  return buf[position - 1];
}

TAVIK_API void lccfi1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to,
                        std::int32_t value) {
  const auto f = field(buf, from, to);
  if (f.empty()) return set_status(status, pos_empty);
  // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars cannot run out of
  // room. It adds no terminator, hence the length from the end pointer.
  char text[12];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  const auto len = static_cast<std::size_t>(end - text);
  if (len > f.size()) {
    fill_stars(f);
    return set_status(status, value >= 0 ? pos_over_pos : pos_over_neg);
  }
  // The number is right-aligned: -42 in a field of 5 becomes two blanks and "-42". The size test
  // above keeps this subtraction from going negative.
  std::fill(f.begin(), f.end() - static_cast<std::ptrdiff_t>(len), std::uint8_t{' '});
  std::memcpy(f.data() + (f.size() - len), text, len);
  set_status(status, pos_ok);
}

TAVIK_API void lccff1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to, double value) {
  const auto f = field(buf, from, to);
  if (f.empty()) return set_status(status, pos_empty);
  // Narrower fields cannot hold every exponent form, so they are refused even for a value such as
  // 1.0 whose digits might fit.
  if (f.size() < kMinDoubleField) {
    fill_stars(f);
    return set_status(status, value >= 0.0 ? pos_over_pos : pos_over_neg);
  }
  std::uint8_t number[tavik::stored_length(kDoubleDigits)];
  const std::int32_t desc[3] = {0, kDoubleDigits, kFloatingScale};
  std::int32_t s = 0;
  // The double goes through a 16-digit decimal, and the text is then made from that decimal.
  mdrcxf(&s, number, desc, value);
  if (s != 0) return set_status(status, pos_empty);
  // The decimal routines take a 0-based offset and a length, hence from - 1 and the size of the
  // field.
  mdrccx_c(&s, buf, from - 1, static_cast<std::int32_t>(f.size()), kFloatingScale, number, desc);
  // Digits beyond the field's width are dropped, as any text form of a double does.
  if (s == 0 || s == -1) return set_status(status, pos_ok);
  // The two overflow statuses have the same numbers on both sides and pass through; the rest
  // become pos_empty.
  set_status(status, s == pos_over_pos || s == pos_over_neg ? s : pos_empty);
}

TAVIK_API std::int32_t lcifc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from,
                                std::int32_t to) {
  const auto f = field(buf, from, to);
  if (f.empty()) {
    set_status(status, pos_empty);
    return 0;
  }
  std::int32_t value = 0;
  std::int32_t s = 0;
  // The reader gets a 0-based offset. What it leaves in value is returned with error statuses too,
  // so callers must look at the status before using the result.
  mdrcic_c(&value, buf, from - 1, static_cast<std::int32_t>(f.size()), &s);
  if (s == 0) {
    set_status(status, pos_ok);
  } else if (s == 2) {  // out of range: the reader's clamped value tells the side
    set_status(status, value < 0 ? pos_over_neg : pos_over_pos);
  } else {
    set_status(status, pos_invalid);
  }
  return value;
}

TAVIK_API void lcffc1_c(std::int32_t* status, double* value, const std::uint8_t* buf, std::int32_t from,
                        std::int32_t to) {
  const auto f = field(buf, from, to);
  if (f.empty()) return set_status(status, pos_empty);
  // Sized by stored_length for the same 16 digits that the descriptor names; the two must change
  // together.
  std::uint8_t number[tavik::stored_length(kDoubleDigits)];
  const std::int32_t desc[3] = {0, kDoubleDigits, kFloatingScale};
  std::int32_t s = 0;
  mdrcxc_c(&s, number, desc, buf, from - 1, static_cast<std::int32_t>(f.size()));
  // A -1 from the parser is tolerated, yet it has the same number as pos_invalid. That is why the
  // codes are sorted out one by one: 1 becomes pos_invalid, -2 to -4 pass through unchanged, and
  // the remaining errors turn into pos_empty.
  if (s == 1) return set_status(status, pos_invalid);
  if (s <= -2 && s >= -4) return set_status(status, s);
  if (s != 0 && s != -1) return set_status(status, pos_empty);
  double d = 0.0;
  mdrcfx(&s, &d, number, desc);
  // The step from decimal to double can still overflow, and its two overflow codes match the ones
  // used here. The caller's value is stored only after this step has succeeded and stays as it was
  // on every error.
  if (s == pos_over_pos || s == pos_over_neg) return set_status(status, s);
  if (s != 0) return set_status(status, pos_empty);
  *value = d;
  set_status(status, pos_ok);
}

TAVIK_API std::int32_t lsccs1_c(std::int32_t* status, const std::uint8_t* buf1, std::int32_t from1,
                                std::int32_t to1, const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2) {
  set_status(status, pos_ok);
  // Bytes compare as unsigned, and no padding is assumed: if one field is the beginning of the
  // other, the shorter one is less, so "ab" sorts before "ab ". Two empty fields are equal. The
  // result is reduced to -1, 0 or 1 because compare promises only the sign.
  const int c = as_view(field(buf1, from1, to1)).compare(as_view(field(buf2, from2, to2)));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TAVIK_API std::int32_t lsffc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte) {
  set_status(status, pos_ok);
  // In "abca" at positions 1 to 4, searching 'a' gives 1; a byte that does not occur gives 5.
  return scan(field(buf, from, to), from, to, byte, true, true);
}

TAVIK_API std::int32_t lsflc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte) {
  set_status(status, pos_ok);
  // Same search from the end: 'a' in "abca" at positions 1 to 4 gives 4.
  return scan(field(buf, from, to), from, to, byte, true, false);
}

TAVIK_API std::int32_t lsffs1_c(std::int32_t* status, const std::uint8_t* buf1, std::int32_t from1,
                                std::int32_t to1, const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2) {
  return find_text(status, buf1, from1, to1, buf2, from2, to2, true);
}

TAVIK_API std::int32_t lsfls1_c(std::int32_t* status, const std::uint8_t* buf1, std::int32_t from1,
                                std::int32_t to1, const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2) {
  return find_text(status, buf1, from1, to1, buf2, from2, to2, false);
}

TAVIK_API std::int32_t lsslc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte) {
  set_status(status, pos_ok);
  // Skips leading copies of the byte. With blanks, "  ab " at positions 1 to 5 gives 3, and a
  // field of blanks alone gives 6.
  return scan(field(buf, from, to), from, to, byte, false, true);
}

TAVIK_API std::int32_t lsstc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from, std::int32_t to,
                                std::int32_t byte) {
  set_status(status, pos_ok);
  // Finds where the content ends before trailing copies of the byte: "  ab " with blanks gives 4.
  return scan(field(buf, from, to), from, to, byte, false, false);
}

TAVIK_API void lsmcs1_c(std::int32_t* status, std::uint8_t* buf1, std::int32_t from1, std::int32_t to1,
                        const std::uint8_t* buf2, std::int32_t from2, std::int32_t to2, std::int32_t fill) {
  set_status(status, pos_ok);
  const auto target = field(buf1, from1, to1);
  const auto source = field(buf2, from2, to2);
  const std::size_t n = std::min(target.size(), source.size());
  // Source and target may be parts of the same buffer, which memmove permits. An empty source
  // makes n = 0, so the whole target gets the fill byte; a longer source is cut without a status.
  std::memmove(target.data(), source.data(), n);
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(n), target.end(), static_cast<std::uint8_t>(fill));
}

TAVIK_API void lstcs1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to,
                        const std::uint8_t* table) {
  set_status(status, pos_ok);
  const auto f = field(buf, from, to);
  // The field is translated in place. An empty field is skipped, since its from may be below 1 and
  // would give a negative offset.
  if (!f.empty()) mdrtrc_c(buf, from - 1, static_cast<std::int32_t>(f.size()), table);
}

TAVIK_API void lstti1(std::int32_t* status, std::uint8_t* table, const char* name) {
  // The names the tables are known by; a table's number is its place in the list.
  constexpr std::string_view names = "\\NO\\LO\\UP\\PR\\RV";
  // The backslash in front ties the match to the start of a name. Both characters of name are
  // read, and case matters: "lo" is unknown.
  const char key[4] = {'\\', name[0], name[1], '\0'};
  const std::size_t at = names.find(std::string_view(key, 3));
  // An unknown name returns before the caller's table is touched.
  if (at == std::string_view::npos || at % 3 != 0) return set_status(status, pos_bad_name);
  std::array<std::uint8_t, 256> t = identity_table();
  // Each name takes three characters in the list, so "UP" is found at 6 and becomes case 2.
  // Reordering the list means renumbering the cases.
  switch (at / 3) {
    case 1:  // LO
      // Just the 26 ASCII letters change; the other bytes keep their identity entries.
      for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 'a');
      break;
    case 2:  // UP
      for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 'A');
      break;
    case 3:  // PR
      for (int k = 0; k < 256; ++k) {
        // Bytes outside 32 to 126 become '~', which gives one visible character per byte and keeps
        // positions aligned.
        if (k < 32 || k > 126) t[static_cast<std::size_t>(k)] = '~';
      }
      break;
    case 4:  // RV
      // Reverses the order of the bytes 1 to 255: 1 becomes 255 and 255 becomes 1. The modulo
      // keeps 0 at 0, where 256 would not fit a byte.
      for (int k = 0; k < 256; ++k) t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((256 - k) % 256);
      break;
    default:  // NO
      break;
  }
  // Copies 256 bytes, so the caller's table must have that much room.
  std::memcpy(table, t.data(), t.size());
  set_status(status, pos_ok);
}

// --- By-reference twins ----------------------------------------------------------------------

TAVIK_API void lcbfi1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* position,
                      const std::int32_t* byte) {
  // The twins read their arguments through the pointers without a test, so each pointer must be
  // valid; checks and statuses come from the by-value routine.
  lcbfi1_c(status, buf, *position, *byte);
}
TAVIK_API std::int32_t lcifb1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* position) {
  return lcifb1_c(status, buf, *position);
}
TAVIK_API void lccfi1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const std::int32_t* value) {
  lccfi1_c(status, buf, *from, *to, *value);
}
TAVIK_API void lccff1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const double* value) {
  lccff1_c(status, buf, *from, *to, *value);
}
TAVIK_API std::int32_t lcifc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to) {
  return lcifc1_c(status, buf, *from, *to);
}
TAVIK_API void lcffc1(std::int32_t* status, double* value, const std::uint8_t* buf, const std::int32_t* from,
                      const std::int32_t* to) {
  // Here value is an output and is passed on as a pointer, while from and to are read.
  lcffc1_c(status, value, buf, *from, *to);
}
TAVIK_API std::int32_t lsccs1(std::int32_t* status, const std::uint8_t* buf1, const std::int32_t* from1,
                              const std::int32_t* to1, const std::uint8_t* buf2, const std::int32_t* from2,
                              const std::int32_t* to2) {
  return lsccs1_c(status, buf1, *from1, *to1, buf2, *from2, *to2);
}
TAVIK_API std::int32_t lsffc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte) {
  return lsffc1_c(status, buf, *from, *to, *byte);
}
TAVIK_API std::int32_t lsflc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte) {
  return lsflc1_c(status, buf, *from, *to, *byte);
}
TAVIK_API std::int32_t lsffs1(std::int32_t* status, const std::uint8_t* buf1, const std::int32_t* from1,
                              const std::int32_t* to1, const std::uint8_t* buf2, const std::int32_t* from2,
                              const std::int32_t* to2) {
  return lsffs1_c(status, buf1, *from1, *to1, buf2, *from2, *to2);
}
TAVIK_API std::int32_t lsfls1(std::int32_t* status, const std::uint8_t* buf1, const std::int32_t* from1,
                              const std::int32_t* to1, const std::uint8_t* buf2, const std::int32_t* from2,
                              const std::int32_t* to2) {
  return lsfls1_c(status, buf1, *from1, *to1, buf2, *from2, *to2);
}
TAVIK_API std::int32_t lsslc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte) {
  return lsslc1_c(status, buf, *from, *to, *byte);
}
TAVIK_API std::int32_t lsstc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to, const std::int32_t* byte) {
  return lsstc1_c(status, buf, *from, *to, *byte);
}
TAVIK_API void lsmcs1(std::int32_t* status, std::uint8_t* buf1, const std::int32_t* from1, const std::int32_t* to1,
                      const std::uint8_t* buf2, const std::int32_t* from2, const std::int32_t* to2,
                      const std::int32_t* fill) {
  lsmcs1_c(status, buf1, *from1, *to1, buf2, *from2, *to2, *fill);
}
TAVIK_API void lstcs1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const std::uint8_t* table) {
  // The table stays a pointer, as it is an array and not a single number; one filled by lstti1 can
  // be passed directly.
  lstcs1_c(status, buf, *from, *to, table);
}
