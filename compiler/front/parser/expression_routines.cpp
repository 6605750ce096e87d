// The LIKE-prefix analysis, national literals and LOB lengths of the expression actions.
#include "compiler/front/parser/expression_routines.h"

#include <array>
#include <cstring>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "types/collation/nchar_functions.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::parser::like_bound_bytes;
using tavik::compiler::parser::national_literal_chars;

constexpr std::int32_t illegal_unicode = -10352;  // "Character string literal contains illegal UNICODE character"
constexpr std::int32_t string_too_long = -12121;  // "String literal too long"
constexpr std::int32_t nchar_bytes = 3;           // one national character, a big-endian code point

// The bytes of a literal node's value; false when the node is not a literal.
struct LiteralValue {
  std::int32_t type = 0;
  const std::uint8_t* bytes = nullptr;
  // Counted in bytes, so a national literal of two characters has length 6.
  std::int32_t length = 0;
};

// The view points into the work space and copies nothing. Node 0 is refused before any word of it
// is read, as is a literal without a value. The fields of out count only when the result is true.
bool literal_value(CompileContext& c, std::int32_t node, LiteralValue& out) {
  if (node == 0 || get_word(c, node, expr::kind) != expr::kind_code::literal) return false;
  const std::int32_t value = get_word(c, node, expr::literal::value);
  if (value == 0) return false;
  out.type = get_word(c, node, expr::type_class);
  out.length = get_word(c, value, data_value::length);
  out.bytes = qqwsad(&c, value) + data_value::first_byte;
  return out.length >= 0;
}

// The bytes 00 00 25 give 0x25, the value of '%', so the pattern scan can test both kinds of
// literal against the same character constants.
std::uint32_t code_point(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

void put_length(std::uint8_t* buffer, std::int32_t length) { std::memcpy(buffer, &length, sizeof length); }

// The pattern scan's states.
enum class Scan : std::uint8_t { copying, after_escape, after_percent, after_underscore };

}  // namespace

namespace tavik::compiler::parser {

std::int32_t like_prefix(CompileContext& c, std::int32_t pattern, std::int32_t escape,
                         std::uint8_t* prefix_bytes, bool& national, std::int32_t* position) {
  constexpr std::int32_t no_range = -1;
  LiteralValue e;
  bool has_escape = false;
  std::uint32_t escape_char = 0;
  if (escape != 0) {
    if (!literal_value(c, escape, e)) return no_range;
    // The escape must be exactly one character. Either form becomes a number, so a one-byte escape
    // 0x5C also matches the national character 00 00 5C.
    if (e.type == ctype::character && e.length == 1) {
      escape_char = e.bytes[0];
    } else if (e.type == ctype::nchar && e.length == nchar_bytes) {
      escape_char = code_point(e.bytes);
    } else {
      return no_range;
    }
    has_escape = true;
  }
  LiteralValue p;
  if (!literal_value(c, pattern, p) || (p.type != ctype::character && p.type != ctype::nchar))
    return no_range;
  // Set before the scan, so it may be written even when the result is -1; qfopli reads it only
  // after a prefix was found.
  national = p.type == ctype::nchar;
  // A national escape above U+00FF cannot occur in a character pattern: it is dropped.
  if (has_escape && !national && escape_char > 0xFF) has_escape = false;
  const std::int32_t width = national ? nchar_bytes : 1;

  std::int32_t prefix = 0;  // bytes of the prefix
  std::uint32_t last = 0;   // its last character
  bool accepted = true;
  Scan state = Scan::copying;
  // Steps by whole characters; bytes left over at the end that do not fill one are ignored.
  for (std::int32_t i = 0; i + width <= p.length; i += width) {
    ++position[1];
    const std::uint8_t* at = p.bytes + i;
    const std::uint32_t ch = national ? code_point(at) : *at;
    const bool is_escape = has_escape && ch == escape_char;
    switch (state) {
      case Scan::copying:
        // The escape is tested before the wildcards, so an escape that is itself '%' or '_' acts
        // as the escape.
        if (is_escape) {
          state = Scan::after_escape;
          continue;
        }
        if (ch == '%') {
          state = Scan::after_percent;
          continue;
        }
        if (ch == '_') {
          // The pattern is lost as a range, but the scan goes on so that position[1] still counts
          // the characters behind the underscore.
          accepted = false;
          state = Scan::after_underscore;
          continue;
        }
        break;
      case Scan::after_escape:
        // Only the escape itself, '%' or '_' may follow an escape; that character then joins the
        // prefix as an ordinary one.
        if (!is_escape && ch != '%' && ch != '_') return no_range;
        state = Scan::copying;
        break;
      case Scan::after_percent:
        if (ch == '%' && !is_escape) continue;
        // Something other than a percent sign follows one, so no pure prefix remains. The flag is
        // never set back, even if an escape returns the scan to copying.
        accepted = false;
        if (is_escape) state = Scan::after_escape;
        continue;
      case Scan::after_underscore:
        if (is_escape) state = Scan::after_escape;
        continue;
    }
    // The character belongs to the prefix, which must fit a bound.
    if (prefix + width > like_bound_bytes) return no_range;
    std::memcpy(prefix_bytes + prefix, at, static_cast<std::size_t>(width));
    prefix += width;
    last = ch;
  }
  // The pattern must end in an unescaped percent sign. 'abc%%' gives 3, '%' gives 0, and 'a!%b%'
  // with escape '!' gives the 3 bytes a%b. 'abc', 'a%b' and 'ab %' give -1, the last because its
  // prefix ends in a blank.
  if (!accepted || state != Scan::after_percent || (prefix > 0 && last == ' ')) return no_range;
  return prefix;
}

}  // namespace tavik::compiler::parser

// The prefix is written straight into lower behind its 4-byte length, so lower may be partly
// filled even when the result is 0. An empty prefix is accepted, since only a negative result
// means no range.
std::int32_t qfopli(CompileContext* context, std::int32_t pattern, std::int32_t escape, std::uint8_t* lower,
                    std::uint8_t* upper, std::int32_t* position) {
  bool national = false;
  const std::int32_t prefix =
      tavik::compiler::parser::like_prefix(*context, pattern, escape, lower + 4, national, position);
  if (prefix < 0) return 0;
  std::memcpy(upper + 4, lower + 4, static_cast<std::size_t>(prefix));
  // Both lengths state the full 15,000 bytes whatever the prefix length, because the rest of each
  // buffer is filled below.
  put_length(lower, like_bound_bytes);
  put_length(upper, like_bound_bytes);
  const auto rest = static_cast<std::size_t>(like_bound_bytes - prefix);
  std::memset(lower + 4 + prefix, 0, rest);
  std::memset(upper + 4 + prefix, national ? 0xFF : 0, rest);
  return 1;
}

// A node is made even after an error: the diagnostic is reported and the literal becomes empty, so
// the caller still receives a counted string.
std::int32_t qfcdtn(CompileContext* context, const std::uint8_t* text, std::int32_t offset, std::int32_t length) {
  CompileContext& c = *context;
  // One character of room beyond the limit shows a result that is too long.
  constexpr std::int32_t capacity = national_literal_chars + 1;
  std::array<std::uint8_t, capacity * nchar_bytes> scratch;
  // The incoming length is in bytes, while the limits and the normalisation work in characters.
  const std::int32_t chars = length / nchar_bytes;
  std::int32_t result = -1;
  std::int32_t code = 0;
  // Must come before the copy, which would otherwise run past scratch: it holds 5,001 characters,
  // or 15,003 bytes.
  if (chars > national_literal_chars) {
    code = string_too_long;
  } else {
    std::memcpy(scratch.data(), text + offset, static_cast<std::size_t>(chars * nchar_bytes));
    // Normalises in place and yields the new character count, which can differ from the old one
    // and is therefore checked against the limit again.
    result = normalizeToNFC(scratch.data(), capacity, chars);
    if (result == -1) {
      code = illegal_unicode;
    } else if (result < 0 || result > national_literal_chars) {
      code = string_too_long;
    }
  }
  if (code != 0) {
    report(c, nullptr, "QSA", code, severity_error);
    // Clears a negative or oversized count, from which the allocation and the copy below take
    // their sizes.
    result = 0;
  }
  const std::int32_t bytes = result * nchar_bytes;
  // Room for the length, the characters and a closing zero byte that the stored length does not
  // count.
  const std::int32_t node = qqwsal(context, data_value::first_byte + bytes + 1);
  std::uint8_t* out = qqwsad(context, node);
  std::memcpy(out + data_value::length, &bytes, sizeof bytes);
  std::memcpy(out + data_value::first_byte, scratch.data(), static_cast<std::size_t>(bytes));
  out[data_value::first_byte + bytes] = 0;
  return node;
}

// high and low are written only on success. The text '2' with unit 3 gives 2,147,483,648: high is
// 0 and low holds the bits 0x80000000, which read as a negative number.
std::int32_t qfcosb(std::int32_t* high, std::int32_t* low, const std::uint8_t* text, std::int32_t offset,
                    std::int32_t length, std::int32_t unit) {
  static constexpr std::int64_t factors[] = {1, 1024, 1'048'576, 1'073'741'824};
  // Also keeps the index into factors within its four entries and refuses an empty number.
  if (unit < 0 || unit > 3 || length < 1) return 1;
  // Leading zeros are no digits of the number, so they never count against its 19 digits;
  // more digits than that overflow the 64-bit value anyway.
  std::int64_t n = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t d = text[offset + i];
    if (d < '0' || d > '9') return 1;
    if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, d - '0', &n)) return 1;
  }
  std::int64_t product = 0;
  // The number may fit while its product does not: with unit 3, 8589934591 is accepted, but
  // 8589934592 would give 2 to the power 63 and is refused.
  if (__builtin_mul_overflow(n, factors[unit], &product)) return 1;
  *high = static_cast<std::int32_t>(static_cast<std::uint64_t>(product) >> 32);
  *low = static_cast<std::int32_t>(static_cast<std::uint32_t>(product));
  return 0;
}
