// Hexadecimal text and bytes, the catalog's literal texts, and the length number of a
// variable-length value in a network buffer.
//
// Characters of width 2 and 3 are narrowed to 8 bits through the encoding moves before
// they are read as digits, so that a failing move reports its own status (minus 10).
#include "types/cast/hex_literal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/text/encodings.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_display.h"

namespace {

constexpr std::array<std::uint8_t, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

constexpr std::int32_t hex_value(std::uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<std::int32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::int32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::int32_t>(c - 'a' + 10);
  return -1;
}

constexpr std::uint32_t kBlank = 0x20;
constexpr std::uint32_t kQuote = 0x27;

// Result of the narrowing moves for an unknown character format.
constexpr std::int32_t kBadFormatMove = -4;

// The character of width w (1..4) at p: format 3 is stored most significant byte first,
// the wider host forms in host order.
std::uint32_t char_at(const std::uint8_t* p, std::int32_t width) {
  return tavik::load_unit(p, width, width == 3 ? tavik::ByteOrder::big : tavik::host_order);
}

// Two characters of the given width made 8-bit; the status of the move (0 done).
std::int32_t narrow_pair(std::uint8_t pair[2], const std::uint8_t* src, std::int32_t width) {
  switch (width) {
    case 1:
      pair[0] = src[0];
      pair[1] = src[1];
      return 0;
    case 3:
      return mdrmtn_c(pair, 0, 2, 1, src, 0, 6);
    default:
      return mdrmct_c(pair, 0, 2, src, 0, 2 * width, width);
  }
}

// Pairs of hexadecimal characters to bytes; *produced receives the bytes stored.
std::int32_t hex_to_bytes(std::uint8_t* dst, std::int32_t dst_len, const std::uint8_t* src, std::int32_t src_len,
                          std::int32_t width, std::int32_t* produced) {
  *produced = 0;
  const std::int64_t step = 2 * static_cast<std::int64_t>(width);
  for (std::int64_t pos = 0; pos < src_len; pos += step) {
    if (src_len - pos < step) return -2;
    std::uint8_t pair[2];
    if (std::int32_t moved = narrow_pair(pair, src + pos, width); moved != 0) return moved - 10;
    std::int32_t high = hex_value(pair[0]);
    std::int32_t low = hex_value(pair[1]);
    if (high < 0 || low < 0) return -1;
    if (*produced >= dst_len) return -3;
    dst[(*produced)++] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return 0;
}

// The shape of a hexadecimal literal: where its digits lie, or -1 for any other shape.
struct DigitSpan {
  std::int32_t status;
  std::int32_t begin;  // byte offsets within the source
  std::int32_t end;
};

DigitSpan find_hex_digits(const std::uint8_t* src, std::int32_t len, std::int32_t width) {
  auto is = [&](std::int32_t at, std::uint32_t c) { return char_at(src + at, width) == c; };
  std::int32_t end = len;  // trailing blanks cut, whole characters only
  while (end >= width && end % width == 0 && is(end - width, kBlank)) end -= width;
  if (end >= width && hex_value(char_at(src, width)) >= 0) return {0, 0, end};

  if (end % width != 0) return {-1, 0, 0};
  std::int32_t at = 0;
  while (at < end && is(at, kBlank)) at += width;
  if (end - at < 3 * width) return {-1, 0, 0};  // X, quote and the closing quote at least
  std::uint32_t x = char_at(src + at, width);
  if ((x != 'X' && x != 'x') || !is(at + width, kQuote) || !is(end - width, kQuote)) return {-1, 0, 0};
  return {0, at + 2 * width, end - width};
}

// --- Literal texts -----------------------------------------------------------------------

// Special values of column defaults and the codes that replace the text's length. The
// codes are stored in the catalog and read by the compilers: part of a stored format.
struct SpecialLiteral {
  std::string_view word;
  std::int32_t length;  // exact text length; 0: any text that starts with the word
  std::int32_t code;
};
constexpr SpecialLiteral kSpecialLiterals[] = {
    {"NULL", 4, -1},
    {"USER", 4, -2},
    {"CURRENT_DATE", 12, -3},
    {"LOCALTIME", 12, -4},  // the timed values carry a precision such as "(3)"
    {"CURRENT_TIME", 15, -4},
    {"LOCALTIMESTAMP", 17, -5},
    {"CURRENT_TIMESTAMP", 20, -5},
    {"CURRENT_USER", 12, -6},
    {"SESSION_USER", 12, -7},
    {"SYSTEM_USER", 11, -8},
    {"NEXT_VALUE", 0, -9},
    {"CURRENT_VALUE", 0, -10},
};

template <class Ch>
bool starts_with(const Ch* text, std::int32_t len, std::string_view word) {
  if (len < static_cast<std::int32_t>(word.size())) return false;
  return std::equal(word.begin(), word.end(), text,
                    [](char w, Ch c) { return static_cast<std::uint32_t>(c) == static_cast<unsigned char>(w); });
}

// Moves text[begin, end) to the start, a doubled quote becoming one; returns the count.
template <class Ch>
std::int32_t unquote(Ch* text, std::int32_t begin, std::int32_t end) {
  std::int32_t out = 0;
  for (std::int32_t i = begin; i < end; ++i) {
    text[out++] = text[i];
    if (text[i] == kQuote && i + 1 < end && text[i + 1] == kQuote) ++i;
  }
  return out;
}

// X'..': the digit pairs between the quotes to bytes at the start; returns the count. A
// character that is no digit counts as 0.
template <class Ch>
std::int32_t unhex(Ch* text, std::int32_t begin, std::int32_t end) {
  auto digit = [&](std::int32_t i) { return std::max(hex_value(static_cast<std::uint32_t>(text[i])), 0); };
  std::int32_t out = 0;
  std::int32_t i = begin;
  for (; i + 1 < end; i += 2) text[out++] = static_cast<Ch>(digit(i) << 4 | digit(i + 1));
  if (i < end) text[out++] = static_cast<Ch>(digit(i) << 4);
  return out;
}

template <class Ch>
void classify_literal(Ch* text, std::int32_t* length, bool national) {
  const std::int32_t len = *length;
  if (len < 1 || text == nullptr) return;
  const std::uint32_t first = static_cast<std::uint32_t>(text[0]);
  if (first == kQuote) {
    *length = unquote(text, 1, len - 1);
    return;
  }
  if (national && first == 'N' && len >= 2 && text[1] == kQuote) {
    *length = unquote(text, 2, len - 1);
    return;
  }
  if (first < 'A' || first > 'Z') return;
  if (first == 'X') {
    *length = unhex(text, 2, len - 1);
    return;
  }
  for (const SpecialLiteral& special : kSpecialLiterals) {
    if ((special.length == 0 || special.length == len) && starts_with(text, len, special.word)) {
      *length = special.code;
      return;
    }
  }
  // A typed literal: its first quoted part.
  const Ch* quote = std::find(text, text + len, static_cast<Ch>(kQuote));
  if (quote == text + len) {
    *length = 0;
    return;
  }
  std::int32_t begin = static_cast<std::int32_t>(quote - text) + 1;
  std::int32_t end = static_cast<std::int32_t>(std::find(text + begin, text + len, static_cast<Ch>(kQuote)) - text);
  std::copy(text + begin, text + end, text);
  *length = end - begin;
}

// --- Network buffers -----------------------------------------------------------------------

// Descriptor of the length number: an internal decimal of scale 0 with as many digits as
// the maximum length has.
std::array<std::int32_t, 3> length_number_descriptor(std::int32_t value_off, std::int32_t max_len,
                                                     std::int32_t code) {
  return {value_off + lrnetgetvarcharoffset1_c(code, max_len), dgvpr1_c(max_len), 0};
}

}  // namespace

TAVIK_API void lrchc1_c(std::uint8_t* dst, std::int32_t* pos, std::int32_t room, const std::uint8_t* src,
                        std::int32_t src_off, std::int32_t count) {
  for (std::int32_t i = 0; i < count && room > 0; ++i, room -= 2) {
    const std::uint8_t byte = src[src_off + i];
    dst[(*pos)++] = kHexDigits[byte >> 4];
    if (room == 1) return;
    dst[(*pos)++] = kHexDigits[byte & 0x0F];
  }
}

TAVIK_API void lrcch0_c(std::int32_t* value, std::uint8_t character) { *value = hex_value(character); }

TAVIK_API void lrcch2_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                        const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len, std::int32_t width) {
  std::int32_t produced = 0;
  *status = hex_to_bytes(dst + dst_off, dst_len, src + src_off, src_len, width, &produced);
}

TAVIK_API void lrcch1_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                        const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len) {
  lrcch2_c(status, dst, dst_off, dst_len, src, src_off, src_len, 1);
}

TAVIK_API void lrcch3_c(std::int32_t* status, std::int32_t* count, std::int32_t dst_off, std::uint8_t* dst,
                        std::int32_t dst_len, const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len,
                        std::int32_t width) {
  *count = 0;
  if (width < 1 || width > 4) {
    *status = kBadFormatMove - 10;
    return;
  }
  const DigitSpan digits = find_hex_digits(src + src_off, std::max(src_len, 0), width);
  *status = digits.status;
  if (digits.status != 0) return;
  std::int32_t produced = 0;
  *status = hex_to_bytes(dst + dst_off, dst_len, src + src_off + digits.begin, digits.end - digits.begin, width,
                         &produced);
  if (*status != 0) return;
  *count = produced;
  std::fill(dst + dst_off + produced, dst + dst_off + std::max(dst_len, produced), std::uint8_t{0});
}

TAVIK_API void lrlit0(std::uint8_t* text, std::int32_t* length) { classify_literal(text, length, false); }

TAVIK_API void lrlitu(std::uint32_t* text, std::int32_t* length) { classify_literal(text, length, true); }

TAVIK_API std::int32_t lrnetgetvarcharoffset1_c(std::int32_t code, std::int32_t max_len) {
  const std::int64_t unit = code == tavik::host_type::nvarchar ? 3 : 1;
  return static_cast<std::int32_t>(unit * max_len + 1);
}

TAVIK_API void lrnetsetvarcharlength1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t value_off,
                                        std::int32_t max_len, std::int32_t code, std::int32_t length) {
  const auto desc = length_number_descriptor(value_off, max_len, code);
  mdrcxi_c(status, buf, desc.data(), std::min(length, max_len));
}

TAVIK_API void lrnetgetvarcharlength1_c(std::int32_t* status, std::int32_t* length, const std::uint8_t* buf,
                                        std::int32_t value_off, std::int32_t max_len, std::int32_t code) {
  const auto desc = length_number_descriptor(value_off, max_len, code);
  mdrcix(status, length, buf, desc.data());
}

// --- By-reference twins ----------------------------------------------------------------------

TAVIK_API void lrchc1(std::uint8_t* dst, std::int32_t* pos, const std::int32_t* room, const std::uint8_t* src,
                      const std::int32_t* src_off, const std::int32_t* count) {
  lrchc1_c(dst, pos, *room, src, *src_off, *count);
}

TAVIK_API void lrcch0(std::int32_t* value, const std::uint8_t* character) { lrcch0_c(value, *character); }

TAVIK_API void lrcch2(std::int32_t* status, std::uint8_t* dst, const std::int32_t* dst_off,
                      const std::int32_t* dst_len, const std::uint8_t* src, const std::int32_t* src_off,
                      const std::int32_t* src_len, const std::int32_t* width) {
  lrcch2_c(status, dst, *dst_off, *dst_len, src, *src_off, *src_len, *width);
}

TAVIK_API void lrcch1(std::int32_t* status, std::uint8_t* dst, const std::int32_t* dst_off,
                      const std::int32_t* dst_len, const std::uint8_t* src, const std::int32_t* src_off,
                      const std::int32_t* src_len) {
  lrcch1_c(status, dst, *dst_off, *dst_len, src, *src_off, *src_len);
}

TAVIK_API void lrcch3(std::int32_t* status, std::int32_t* count, const std::int32_t* dst_off, std::uint8_t* dst,
                      const std::int32_t* dst_len, const std::uint8_t* src, const std::int32_t* src_off,
                      const std::int32_t* src_len, const std::int32_t* width) {
  lrcch3_c(status, count, *dst_off, dst, *dst_len, src, *src_off, *src_len, *width);
}

TAVIK_API std::int32_t lrnetgetvarcharoffset1(const std::int32_t* code, const std::int32_t* max_len) {
  return lrnetgetvarcharoffset1_c(*code, *max_len);
}

TAVIK_API void lrnetsetvarcharlength1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* value_off,
                                      const std::int32_t* max_len, const std::int32_t* code,
                                      const std::int32_t* length) {
  lrnetsetvarcharlength1_c(status, buf, *value_off, *max_len, *code, *length);
}

TAVIK_API void lrnetgetvarcharlength1(std::int32_t* status, std::int32_t* length, const std::uint8_t* buf,
                                      const std::int32_t* value_off, const std::int32_t* max_len,
                                      const std::int32_t* code) {
  lrnetgetvarcharlength1_c(status, length, buf, *value_off, *max_len, *code);
}
