// Character string functions: SUBSTRING, the overlay, REPEAT, RIGHT and CHAR_LENGTH for
// CHAR and NCHAR values alike, and the CHAR-only ASCII, CHAR, SOUNDEX, hexadecimal text,
// byte transformations and the kernel's character conversions.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "exec/da2/mae_codes.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_values.h"
#include "exec/records/statement_area_layout.h"
#include "kernel/dkdbfs/character_keys.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "runtime/text/sqlstate_soundex.h"
#include "runtime/text/text_append.h"
#include "types/cast/hex_literal.h"
#include "types/collation/nchar_functions.h"
#include "types/decimal/decimal_display.h"
#include "types/decimal/decimal_ops.h"

namespace tavik::exec::str {
namespace {

// The bytes of `count` characters from character `first` (1-based) of a value.
std::span<const std::uint8_t> characters(const Call& c, const Value& v, std::int32_t first, std::int32_t count,
                                         std::int32_t unit) {
  // No characters: the position may lie anywhere past the value and is not formed.
  if (count <= 0) return {};
  // The span points into the data area and holds no copy, so it must be used up before the result
  // is written over it.
  return {c.bytes() + character_at(v, first, unit), static_cast<std::size_t>(count * unit)};
}

// The count of REPEAT and RIGHT: the NCHAR handlers convert it before they look at the
// source. Nothing when the result is NULL or an error was recorded.
std::optional<std::int32_t> count_operand(const Call& c, const Value& result, const Value& source, std::int32_t unit) {
  // The order decides between NULL and an error. For CHAR a NULL source ends the work before the
  // count is converted; for NCHAR a count that does not convert is reported even when the source
  // is NULL.
  const bool count_first = unit == nchar_unit;
  if (!count_first && c.is_null(source)) {
    c.null_result(result, unit);
    return std::nullopt;
  }
  if (c.is_null(c.operand(7))) {
    c.null_result(result, unit);
    return std::nullopt;
  }
  const auto count = c.integer(7);
  if (!count) return std::nullopt;
  // A negative count gives NULL and no error, while 0 goes on and gives the empty string. The
  // source is tested again here because the NCHAR path has not looked at it yet.
  if (*count < 0 || c.is_null(source)) {
    c.null_result(result, unit);
    return std::nullopt;
  }
  return count;
}

// The hexadecimal digits THC reads: upper case only.
constexpr std::string_view hex_digits = "0123456789ABCDEF";

// COC and COV: the kernel's conversion of the source (indicator byte included) into the
// result. `source_length` and `result_length` count characters. False after an error.
bool kernel_conversion(const Call& c, std::int32_t result_at, std::int32_t result_length, std::int32_t source_at,
                       std::int32_t source_length, bool* source_null) {
  using kernel::key_kind::soundex;
  using kernel::key_kind::soundex_null_bytes;
  const std::int32_t code = c.operand(1);
  std::uint8_t* bytes = c.bytes();
  std::int32_t cache = 0;
  std::int32_t record[2] = {0, -1};  // a status record
  // An alias of the record's first word: what the kernel routine records there is read through
  // `status` after the call.
  std::int32_t& status = record[0];
  std::int32_t key_length = 0;
  *source_null = c.is_null(source_at);
  // The sign of the code picks the form of the key and not the conversion, so both signs of
  // SOUNDEX take this path.
  if (std::abs(code) == soundex) {
    // The code is written with a terminating zero byte: built aside, then copied.
    std::array<std::uint8_t, soundex_null_bytes + 1> key{};
    // For a NULL source the routine fills the key from byte 0. For a present one it writes from
    // byte 1, and the indicator is set by hand afterwards.
    if (*source_null) {
      dkcoc1_c(record, code, &cache, key.data(), 0, &key_length, source_length + 1, bytes, source_at,
               soundex_null_bytes);
    } else {
      dkcoc1_c(record, code, &cache, key.data(), 1, &key_length, source_length + 1, bytes, source_at,
               source_length + 1);
      // A negative code asks for the complemented form, so the indicator is complemented as well.
      key[0] = code < 0 ? static_cast<std::uint8_t>(~indicator_present) : indicator_present;
    }
    if (status < 0) {
      c.fail(status);
      return false;
    }
    // Both sides of the minimum include the indicator byte. With a `result_length` of 0 just that
    // one byte is copied and nothing is filled.
    const std::int32_t n = std::min(soundex_null_bytes, result_length + 1);
    std::memcpy(bytes + result_at, key.data(), static_cast<std::size_t>(n));
    if (result_length + 1 > n) std::memset(bytes + result_at + n, blank, static_cast<std::size_t>(result_length + 1 - n));
    return true;
  }
  // The other conversions write straight into the result, indicator byte included; hence the +1 on
  // both lengths.
  dkcoc1_c(record, code, &cache, bytes, result_at, &key_length, source_length + 1, bytes, source_at,
           result_length + 1);
  if (status < 0) {
    c.fail(status);
    return false;
  }
  // `key_length` counts the indicator byte too: with a `key_length` of 5 and a `result_length` of
  // 6, two blanks are added. The result of a NULL source is left as the routine wrote it.
  if (!*source_null && key_length < result_length + 1) {
    std::memset(bytes + result_at + key_length, blank, static_cast<std::size_t>(result_length + 1 - key_length));
  }
  return true;
}

}  // namespace

// `from` is a byte offset in the data area, `count` a number of characters. The CHAR branch does
// not compare `count` with the room in the result, so a caller has to do that first, as substring
// and right do. The NCHAR branch hands the maximum to mdrmnn_c and turns its status into an error.
// After false the error is recorded and the caller must return without advancing the program.
bool move_characters(const Call& c, const Value& to, std::int32_t from, std::int32_t count, std::int32_t unit) {
  if (unit == char_unit) {
    // Source and result may overlap (a value trimmed or cut in place).
    if (count > 0) std::memmove(c.bytes() + to.offset + 1, c.bytes() + from, static_cast<std::size_t>(count));
    // Blanks fill the rest of the result up to its maximum, so nothing of an earlier, longer value
    // stays behind.
    c.pad(to, std::max(count, 0), unit);
    return true;
  }
  const std::int32_t status = mdrmnn_c(c.bytes(), to.offset + 1, to.maximum(), c.bytes(), from, count);
  if (status == 0) return true;
  // Status -2 is reported as an assignment error, any other failure as bad_decimal.
  c.fail(status == -2 ? err_assignment : err::bad_decimal);
  return false;
}

// Stores a text assembled outside the data area and sets the length field. The text must fit the
// result, which overlay and repeat check beforehand, and must not lie inside it, since it is
// copied with memcpy.
void place_result(const Call& c, const Value& result, std::span<const std::uint8_t> text, std::int32_t unit,
                  bool limit_after) {
  const auto count = static_cast<std::int32_t>(text.size()) / unit;
  if (!text.empty()) std::memcpy(c.bytes() + result.offset + 1, text.data(), text.size());
  c.pad(result, count, unit);
  std::int32_t length = count;
  if (unit == nchar_unit) {
    // The pieces came from NCHAR values; a code point that is none stops the assignment.
    if (!move_characters(c, result, result.offset + 1, count, unit)) return;
    // Normalizing can change the number of characters, so the length field is set from its answer
    // and not from `count`.
    const auto normalized = normalize(c, result, count);
    if (!normalized) return;
    length = *normalized;
  }
  // The limit is in bytes and is tested on the final length. The product is taken in 64 bits so
  // that it cannot overflow.
  if (limit_after && static_cast<std::int64_t>(length) * unit > longest_result) return c.fail(err_too_long);
  // The program moves on only when the length could be stored; on the error paths next() is not
  // reached.
  if (c.finish(result, length)) c.next();
}

// Works on the half-open range of positions from `s` to `end`, 1-based, and then cuts it to the
// source. The operands are result 1 to 3, source 4 to 6, start 7 and 8, length 9 and 10, where -1
// at operand 9 means that no length was given.
void substring(const Call& c, std::int32_t unit) {
  const Value result = c.value(1), source = c.value(4);
  const bool has_length = c.operand(9) != -1;
  // NULL is tested for all operands before any is converted, so a NULL start wins over a negative
  // length.
  if (c.is_null(source) || c.is_null(c.operand(7)) || (has_length && c.is_null(c.operand(9)))) {
    return c.null_result(result, unit);
  }
  const auto n = c.length(source);
  if (!n) return;
  const auto start = c.integer(7);
  if (!start) return;
  // 64 bits, because start plus length can pass the largest 32-bit integer.
  const std::int64_t s = *start;
  std::int64_t end = std::max<std::int64_t>(*n + 1, s);
  if (has_length) {
    const auto length = c.integer(9);
    if (!length) return;
    // Tested before the range, so a negative length is an error even when the start lies past the
    // end of the source.
    if (*length < 0) return c.fail(err_negative_length);
    end = s + *length;
  }
  // Nothing of the range lies in the source. For "abc" from -1 with length 1, `end` is 0, and the
  // result is the empty string, not NULL.
  if (s > *n || end < 1) {
    c.pad(result, 0, unit);
    if (c.finish(result, 0)) c.next();
    return;
  }
  const std::int64_t first = std::max<std::int64_t>(s, 1);
  // "abc" from 2 with length 10 has `end` 12, past position 4, so 3 - (2 - 1) = 2 characters
  // remain: "bc". From 0 with length 2, `end` is 2 and `first` is 1, which leaves "a": positions
  // before the value use up part of the length.
  const auto count = static_cast<std::int32_t>(end > *n + 1 ? *n - (first - 1) : end - first);
  if (count > result.maximum()) return c.fail(err::string_truncated);
  if (!move_characters(c, result, character_at(source, static_cast<std::int32_t>(first), unit), count, unit)) return;
  if (c.finish(result, count)) c.next();
}

// Joins the source before the stretch, the insertion and the source after the stretch. The
// operands are those of substring, with a length that must be present, followed by the insertion
// at 11 to 13.
void overlay(const Call& c, std::int32_t unit) {
  const Value result = c.value(1), source = c.value(4), insertion = c.value(11);
  if (c.is_null(source) || c.is_null(c.operand(7)) || c.is_null(c.operand(9)) || c.is_null(insertion)) {
    return c.null_result(result, unit);
  }
  const auto n = c.length(source);
  if (!n) return;
  const auto start = c.integer(7);
  if (!start) return;
  const auto length = c.integer(9);
  if (!length) return;
  const auto inserted = c.length(insertion);
  if (!inserted) return;
  std::int64_t s = *start, l = *length;
  // For start 4 and length -2, `s` becomes 3 and `l` becomes 2: characters 3 and 4 are replaced.
  // The start has to be moved before the sign of `l` is turned.
  if (l < 0) {  // the stretch ends at the start position
    s += l + 1;
    l = -l;
  }
  // A start past the end keeps the whole source, so the insertion is appended; a start of 1 or
  // less keeps nothing in front.
  const auto head = static_cast<std::int32_t>(std::clamp<std::int64_t>(s - 1, 0, *n));
  // "abcdef" with start 2 and length 3 has its tail from position 5, which is 6 - 4 = 2
  // characters. The clamp to n + 1 gives an empty tail when the stretch runs past the end, and the
  // 64-bit sum keeps a huge length from wrapping to a negative position.
  const std::int64_t tail_from = std::clamp<std::int64_t>(s + l, 1, *n + 1);
  const auto tail = static_cast<std::int32_t>(*n - (tail_from - 1));
  // Assembled aside: the result may be the source itself.
  std::vector<std::uint8_t> text;
  for (const auto piece : {characters(c, source, 1, head, unit), characters(c, insertion, 1, *inserted, unit),
                           characters(c, source, static_cast<std::int32_t>(tail_from), tail, unit)}) {
    text.insert(text.end(), piece.begin(), piece.end());
    // Checked after each piece, so assembling stops as soon as the text outgrows the result and
    // before the data area is touched.
    if (static_cast<std::int64_t>(text.size()) > static_cast<std::int64_t>(result.maximum()) * unit) {
      return c.fail(err::bad_decimal);
    }
  }
  place_result(c, result, text, unit, true);
}

void repeat(const Call& c, std::int32_t unit) {
  const Value result = c.value(1), source = c.value(4);
  const auto count = count_operand(c, result, source, unit);
  if (!count) return;
  const auto n = c.length(source);
  if (!n) return;
  // The 64-bit product is compared before anything is allocated, so the maximum of the result also
  // bounds the buffer below. "ab" 11 times is 22 characters and fails for a result of 20.
  if (static_cast<std::int64_t>(*count) * *n > result.maximum()) return c.fail(err::string_truncated);
  const auto piece = characters(c, source, 1, *n, unit);
  std::vector<std::uint8_t> text;
  // An empty source gives the empty string whatever the count: no step per copy.
  const std::int32_t copies = *n == 0 ? 0 : *count;
  text.reserve(piece.size() * static_cast<std::size_t>(copies));
  for (std::int32_t k = 0; k < copies; ++k) text.insert(text.end(), piece.begin(), piece.end());
  // Only CHAR results go through the byte limit here, whereas overlay applies it to both units.
  place_result(c, result, text, unit, unit == char_unit);
}

void right(const Call& c, std::int32_t unit) {
  const Value result = c.value(1), source = c.value(4);
  const auto count = count_operand(c, result, source, unit);
  if (!count) return;
  const auto n = c.length(source);
  if (!n) return;
  // A count above the length takes the whole source. For "abcde" and 2, the copy below starts at
  // position 5 - 2 + 1 = 4 and gives "de".
  const std::int32_t k = std::min(*count, *n);
  // The code generator sizes the result for the source; a result that cannot hold the
  // characters stops the program instead of being written past.
  if (k > result.maximum()) return c.fail(err::string_truncated);
  if (!move_characters(c, result, character_at(source, *n - k + 1, unit), k, unit)) return;
  if (c.finish(result, k)) c.next();
}

// Takes no unit because lengths count characters for CHAR and NCHAR alike. A source without a
// length field has its maximum as its length, trailing blanks included.
void char_length(const Call& c) {
  const std::int32_t at = c.operand(1), precision = c.operand(2);
  const Value source = c.value(3);
  if (c.is_null(source)) return c.null_number(at, precision);
  if (source.length_field() == -1) {
    if (c.set_integer(at, precision, source.maximum())) c.next();
    return;
  }
  const std::int32_t target[3] = {at, precision, 0};
  // The length field is itself a decimal number, so it is moved into the result as one. Its
  // precision is not an operand and is derived from the maximum of the source.
  const std::int32_t field[3] = {source.length_field(), dgvpr1_c(source.maximum()), 0};
  std::int32_t status = 0;
  mdrmvx(&status, c.bytes(), target, c.bytes(), field);
  // The negative status is added to the base of the decimal band, which keeps the cause readable
  // in the code.
  if (status < 0) return c.fail(err::decimal_band + status);
  c.next();
}

}  // namespace tavik::exec::str

using namespace tavik::exec;
using namespace tavik::exec::str;

// The entry points wrap their raw pointers in a Call and choose the unit; the shared functions
// above do the work and advance the program.
TAVIK_API void dasus2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  substring(Call(instruction, data_area, pc), char_unit);
}

TAVIK_API void dapst2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  overlay(Call(instruction, data_area, pc), char_unit);
}

TAVIK_API void darep2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  repeat(Call(instruction, data_area, pc), char_unit);
}

TAVIK_API void datal2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  right(Call(instruction, data_area, pc), char_unit);
}

TAVIK_API void dachl2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  char_length(Call(instruction, data_area, pc));
}

TAVIK_API void daasc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  // Without a source there is nothing left to do here; an empty string, for one, has already made
  // the result NULL.
  const auto source = first_character_source(c);
  if (!source) return;
  if (c.set_integer(c.operand(1), c.operand(2), c.bytes()[source->offset + 1])) c.next();
}

TAVIK_API void dachr2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value result = c.value(1);
  const auto code = character_code(c, char_unit);
  if (!code) return;
  // One unsigned test: negative codes lie above 255 too.
  if (static_cast<std::uint32_t>(*code) > 255U) return c.null_result(result, char_unit);
  // Tested after the range, so an unusable code gives NULL even where the result has no room.
  // Without the test a result of no characters would be written one byte past its end.
  if (result.maximum() < 1) return c.fail(err::string_truncated);
  c.bytes()[result.offset + 1] = static_cast<std::uint8_t>(*code);
  c.pad(result, 1, char_unit);
  if (c.finish(result, 1)) c.next();
}

TAVIK_API void dasnx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value result = c.value(1), source = c.value(4);
  // Here a NULL length field counts as a NULL source as well, and it is tested before the length
  // is read.
  const bool field_null = source.length_field() != -1 && c.is_null(source.length_field());
  if (c.is_null(source) || field_null) return c.null_result(result, char_unit);
  const auto n = c.length(source);
  if (!n) return;
  constexpr std::int32_t code_length = 6;
  std::array<std::uint8_t, code_length + 1> code{};  // and the routine's terminating zero byte
  mcsnx2_c(code.data(), 0, c.bytes(), source.offset + 1, *n);
  // The six characters are blank-filled or cut to the result's maximum, and the length below
  // follows: 6 for a result of 20, 4 for a result of 4.
  mdrmvc_c(c.bytes(), result.offset + 1, result.maximum(), code.data(), 0, code_length, &blank);
  if (c.finish(result, std::min(code_length, result.maximum()))) c.next();
}

TAVIK_API void datch2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  // Operand 1 is the fill flag, so the result starts at operand 2 and the source at 5. The same
  // holds for dathc2.
  const Value result = c.value(2), source = c.value(5);
  if (c.is_null(source)) return c.null_result(result, char_unit);
  const auto n = c.length(source);
  if (!n) return;
  // Two digits for each byte: three bytes need a result of at least six characters. Doubled in 64
  // bits to avoid an overflow.
  const std::int64_t digits = 2 * static_cast<std::int64_t>(*n);
  if (digits > result.maximum()) return c.fail(err::string_truncated);
  std::uint8_t* text = c.bytes() + result.offset + 1;
  // The fill covers the whole maximum and must come first, since the digits then overwrite its
  // front.
  if (c.operand(1) == 1) std::memset(text, '0', static_cast<std::size_t>(result.maximum()));
  std::int32_t written = 0;
  lrchc1_c(text, &written, static_cast<std::int32_t>(digits), c.bytes(), source.offset + 1, *n);
  if (c.finish(result, static_cast<std::int32_t>(digits))) c.next();
}

TAVIK_API void dathc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value result = c.value(2), source = c.value(5);
  if (c.is_null(source)) return c.null_result(result, char_unit);
  const auto n = c.length(source);
  if (!n) return;
  // Two digits make one byte, so an odd number of digits is refused, as is a text with more bytes
  // than the result can hold. "0AF" fails, "0AFF" gives two bytes.
  if (*n > 2 * static_cast<std::int64_t>(result.maximum()) || *n % 2 != 0) return c.fail(err::string_truncated);
  const std::string_view text(reinterpret_cast<const char*>(c.bytes() + source.offset + 1), static_cast<std::size_t>(*n));
  if (text.find_first_not_of(hex_digits) != std::string_view::npos) return c.fail(err::string_truncated);
  if (c.operand(1) == 1) std::memset(c.bytes() + result.offset + 1, zero_byte, static_cast<std::size_t>(result.maximum()));
  std::int32_t status = 0;
  lrcch1_c(&status, c.bytes(), result.offset + 1, *n / 2, c.bytes(), source.offset + 1, *n);
  if (status != 0) return c.fail(err::string_truncated);
  if (c.finish(result, *n / 2)) c.next();
}

// Changes bytes in place: operand 2 is the offset of the text itself, not of an indicator byte,
// and neither an indicator nor a length field is read or set.
TAVIK_API void datrl2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const std::int32_t at = c.operand(2), n = c.operand(3);
  constexpr std::uint8_t all_bits = 0xFF;
  switch (c.operand(1)) {
    case 1: mdrxor_c(c.bytes(), at, n, &all_bits, 0); break;  // the form of descending keys
    case 2: dgupp1_c(c.bytes(), at, n); break;
    case 3: dglow1_c(c.bytes(), at, n); break;
    case 4:
    case 5: {
      std::int32_t length = n;
      // Functions 4 and 5 share the call and differ in the mode passed, 1 or 2.
      const std::int32_t status = ncharfold_c(c.bytes(), at, n, &length, c.operand(1) == 4 ? 1 : 2);
      if (status < 0) return c.fail(err::nchar_band + status);
      break;
    }
    default: return c.fail(err_bad_function);
  }
  c.next();
}

TAVIK_API void dacoc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  bool source_null = false;
  // The lengths are operands: a negative one is no characters, as the program check sized it.
  const std::int32_t result_length = std::max(c.operand(4), 0), source_length = std::max(c.operand(6), 0);
  // Operands 3 and 5 are plain offsets with lengths beside them; no length field is set, unlike in
  // dacov2.
  if (kernel_conversion(c, c.operand(3), result_length, c.operand(5), source_length, &source_null)) c.next();
}

TAVIK_API void dacov2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value result = c.value(3), source = c.value(6);
  // Stays 0 for a NULL source, whose length field is not read. The conversion still runs, because
  // it writes the NULL form of the result.
  std::int32_t n = 0;
  if (!c.is_null(source)) {
    const auto length = c.length(source);
    if (!length) return;
    n = *length;
  }
  bool source_null = false;
  if (!kernel_conversion(c, result.offset, result.maximum(), source.offset, n, &source_null)) return;
  if (source_null) {
    // The conversion has dealt with the value itself, so the length field is all that is left to
    // mark.
    if (result.length_field() != -1) c.bytes()[result.length_field()] = indicator_null;
    return c.next();
  }
  // The result holds what the conversion kept of the source: its length, or the code.
  const bool soundex = std::abs(c.operand(1)) == tavik::kernel::key_kind::soundex;
  constexpr std::int32_t code_length = 6;
  // The conversion sets no length field, so it is set here: 3 for "abc" in upper case, 6 for a
  // SOUNDEX code, and never more than the maximum.
  if (c.set_length(result, std::min(soundex ? code_length : n, result.maximum()))) c.next();
}
