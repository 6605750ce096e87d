// Text-buffer append routines and small conversions (see text_append.h).
#include "runtime/text/text_append.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "runtime/text/number_field.h"

namespace tavik {
namespace {

// Turns character counts into bytes: the character at position 2 starts at byte 6.
constexpr std::int32_t nchar_size = 3;

// Fixed Latin-1 case tables: identifiers are folded the same way whatever a session did
// to the process case tables.
constexpr CaseTable lower = latin1_case_table(LetterCase::lower);
constexpr CaseTable upper = latin1_case_table(LetterCase::upper);

// Zero or negative when pos is at or past the end. The callers take the minimum with their count
// and return on anything not positive.
std::int32_t room_of(std::int32_t pos, std::int32_t len) { return len - pos; }

// The decimal text of an integer in `width` positions (mdrcci_c); the digits without the
// leading blanks when it fits, empty when it does not.
std::string_view integer_text(std::int32_t value, std::int32_t width, std::array<std::uint8_t, 12>& field) {
  std::int32_t status = 0;
  // width must be 1 to 12, since field has 12 bytes and the view below covers width of them.
  mdrcci_c(field.data(), 0, width, value, &status);
  if (status != 0) return {};
  std::string_view text(reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(width));
  // For -42 in 12 positions, nine blanks are cut and "-42" is left. This relies on a successful
  // conversion leaving at least one character that is not blank. The view points into field and is
  // valid only as long as the caller's array.
  text.remove_prefix(text.find_first_not_of(' '));
  return text;
}

// Does no bounds check: the caller must know that the text fits. Because of memcpy, the text must
// not overlap the target.
void append(std::uint8_t* buf, std::int32_t* pos, std::string_view text) {
  std::memcpy(buf + *pos, text.data(), text.size());
  *pos += static_cast<std::int32_t>(text.size());
}

void append_stars(std::uint8_t* buf, std::int32_t* pos, std::int32_t n) {
  std::memset(buf + *pos, '*', static_cast<std::size_t>(n));
  *pos += n;
}

// Replaces byte for byte in place, so the length of the text cannot change. A length of zero or
// less does nothing.
void translate(std::uint8_t* buf, std::int32_t offset, std::int32_t length, const CaseTable& table) {
  for (std::int32_t i = 0; i < length; ++i) buf[offset + i] = table[buf[offset + i]];
}

}  // namespace
}  // namespace tavik

using namespace tavik;

TAVIK_API void dgapc1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, const std::uint8_t* src,
                        std::int32_t offset, std::int32_t n) {
  // With *pos 2, len 5 and n 6 the room is 3, so three bytes are copied. A full buffer or a count
  // below 1 returns with *pos unchanged, which also keeps a negative k from turning into a huge
  // size in memcpy.
  std::int32_t k = std::min(n, room_of(*pos, len));
  if (k <= 0) return;
  std::memcpy(buf + *pos, src + offset, static_cast<std::size_t>(k));
  *pos += k;
}

TAVIK_API void dgcci1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t value) {
  std::array<std::uint8_t, 12> field;
  auto text = integer_text(value, 12, field);
  // An empty text means the conversion failed. Otherwise up to 11 characters are written, as for
  // -2147483647, so the caller must have that much space at *pos.
  append(buf, pos, text.empty() ? "***" : text);
}

TAVIK_API void dgapi1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, std::int32_t value) {
  // The cap of 12 is the size of field below. For 123456 with room for 4, the width is 4, the
  // conversion fails and four stars fill the room.
  std::int32_t width = std::min(room_of(*pos, len), 12);
  if (width <= 0) return;
  std::array<std::uint8_t, 12> field;
  auto text = integer_text(value, width, field);
  if (text.empty()) {
    append_stars(buf, pos, width);
  } else {
    append(buf, pos, text);
  }
}

TAVIK_API void dgapj1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, std::int32_t width,
                        std::int32_t value) {
  std::int32_t field = std::min(width, room_of(*pos, len));
  if (field <= 0) return;
  std::int32_t status = 0;
  // Converts straight into the caller's buffer, so the leading blanks stay as part of the field.
  // On failure the stars overwrite the same positions, and *pos advances by field either way.
  mdrcci_c(buf, *pos, field, value, &status);
  if (status != 0) {
    append_stars(buf, pos, field);
  } else {
    *pos += field;
  }
}

TAVIK_API void dgtapc1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, std::int32_t mode,
                         const std::uint8_t* src, std::int32_t offset, std::int32_t n) {
  // k counts characters in both modes, and so does the advance of *pos: a character takes one byte
  // in mode 1 and three otherwise. The caller must therefore keep to one mode within a buffer.
  std::int32_t k = std::min(n, room_of(*pos, len));
  if (k <= 0) return;
  if (mode == 1) {
    std::memcpy(buf + *pos, src + offset, static_cast<std::size_t>(k));
  } else {
    // The product is formed in ptrdiff_t, so a large character position does not overflow 32 bits.
    // Position 1 starts at byte 3, where 'A' is stored as 00 00 41.
    std::uint8_t* out = buf + static_cast<std::ptrdiff_t>(*pos) * nchar_size;
    for (std::int32_t i = 0; i < k; ++i) store_unit(out + i * nchar_size, nchar_size, src[offset + i], ByteOrder::big);
  }
  *pos += k;
}

TAVIK_API void dgnapn1_c(std::uint8_t* buf, std::int32_t* pos, std::int32_t len, const std::uint8_t* src,
                         std::int32_t offset, std::int32_t n) {
  std::int32_t k = std::min(n, room_of(*pos, len));
  if (k <= 0) return;
  // Both positions are scaled from characters to bytes: offset 1 reads from source byte 3. The
  // ranges must not overlap.
  std::memcpy(buf + static_cast<std::ptrdiff_t>(*pos) * nchar_size, src + static_cast<std::ptrdiff_t>(offset) * nchar_size,
              static_cast<std::size_t>(k) * nchar_size);
  *pos += k;
}

TAVIK_API void dgnfill1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t n, const std::uint8_t* character,
                          std::int32_t format) {
  // An unknown format leaves the buffer untouched, without any sign to the caller.
  if (format < 1 || format > 4) return;
  // The storage form is big-endian; the 16- and 32-bit formats are in host order.
  ByteOrder order = format == 3 ? ByteOrder::big : host_order;
  // The format number is also the number of bytes read. In format 2 on a little-endian host, the
  // bytes AC 20 give 0x20AC, which is then stored as 00 20 AC.
  std::uint32_t code_point = load_unit(character, format, order);
  // offset counts bytes while n counts characters. No buffer length is passed, so 3n bytes must be
  // available from offset on.
  for (std::int32_t i = 0; i < n; ++i) store_unit(buf + offset + i * nchar_size, nchar_size, code_point, ByteOrder::big);
}

TAVIK_API void dgmncb1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t n) {
  // From the last character backwards, so no byte is overwritten before it is read.
  for (std::int32_t i = n - 1; i >= 0; --i) {
    // Copied out first because the three bytes stored for character 0 cover its own source byte.
    std::uint8_t c = buf[offset + i];
    store_unit(buf + offset + i * nchar_size, nchar_size, c, ByteOrder::big);
  }
}

TAVIK_API void dgnsmc1_c(const std::uint8_t* buf, std::int32_t offset, std::int32_t length,
                         const std::uint8_t* pattern, std::int32_t pattern_offset, std::int32_t pattern_length,
                         std::int32_t* result) {
  *result = 0;
  // An empty pattern must be stopped here, since std::search would report it as found at the
  // start.
  if (length < 1 || pattern_length < 1 || pattern_length > length) return;
  const std::uint8_t* text = buf + offset;
  const std::uint8_t* pat = pattern + pattern_offset;
  auto text_bytes = static_cast<std::size_t>(length) * nchar_size;
  auto pattern_bytes = static_cast<std::size_t>(pattern_length) * nchar_size;
  for (std::size_t start = 0; start + pattern_bytes <= text_bytes;) {
    // The search works on bytes and may hit inside a character. The pattern 00 00 41 is found in
    // 00 00 00 41 00 00 at byte 1; that hit is passed over, the search resumes at byte 2, finds
    // nothing more and the result stays 0.
    const std::uint8_t* hit = std::search(text + start, text + text_bytes, pat, pat + pattern_bytes);
    if (hit == text + text_bytes) return;
    auto at = static_cast<std::size_t>(hit - text);
    // Only a hit at a multiple of 3 is a real character match: byte 3 becomes position 2.
    if (at % nchar_size == 0) {
      *result = static_cast<std::int32_t>(at / nchar_size) + 1;
      return;
    }
    // Advances by one byte, not by a whole character or pattern, because the next true match may
    // begin inside the bytes of the rejected one.
    start = at + 1;  // a match across a character boundary does not count
  }
}

TAVIK_API void dgskc1_c(const std::uint8_t* buf, std::int32_t offset, std::int32_t n, const std::uint8_t* character,
                        std::int32_t* result) {
  std::int32_t position = 0;
  // position is 1-based, with 0 for none. Skipping blanks in "  X" gives 3, returned as 2; five
  // blanks give 0, returned as n, here 5.
  mdrskc_c(buf, offset, n, character, &position);
  *result = position == 0 ? n : position - 1;
}

TAVIK_API void dgstc1_c(const std::uint8_t* buf, std::int32_t offset, std::int32_t n, const std::uint8_t* character,
                        std::int32_t* result) {
  std::int32_t position = 0;
  // The same conversion as in dgskc1_c: finding 'X' in "abXc" gives 3, returned as 2. A result
  // equal to n means that the character is absent.
  mdrstc_c(buf, offset, n, character, &position);
  *result = position == 0 ? n : position - 1;
}

TAVIK_API void dglow1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length) {
  translate(buf, offset, length, lower);
}
// Shares the code and table of dglow1_c, so the two names cannot drift apart.
TAVIK_API void dglos1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length) { dglow1_c(buf, offset, length); }
TAVIK_API void dgupp1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length) {
  translate(buf, offset, length, upper);
}
TAVIK_API void dgups1_c(std::uint8_t* buf, std::int32_t offset, std::int32_t length) { dgupp1_c(buf, offset, length); }
TAVIK_API void dgefi1_c(std::uint8_t*, std::int32_t, std::int32_t) {}
TAVIK_API void dgife1_c(std::uint8_t*, std::int32_t, std::int32_t) {}

// By-reference twins.
TAVIK_API void dgapc1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::uint8_t* src,
                      const std::int32_t* offset, const std::int32_t* n) {
  // The inputs are read through their pointers before the call, so none of these may be null. pos
  // is handed on as a pointer because the routine advances it in the caller's variable.
  dgapc1_c(buf, pos, *len, src, *offset, *n);
}
TAVIK_API void dgcci1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* value) { dgcci1_c(buf, pos, *value); }
TAVIK_API void dgapi1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::int32_t* value) {
  dgapi1_c(buf, pos, *len, *value);
}
TAVIK_API void dgapj1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::int32_t* width,
                      const std::int32_t* value) {
  dgapj1_c(buf, pos, *len, *width, *value);
}
TAVIK_API void dgtapc1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::int32_t* mode,
                       const std::uint8_t* src, const std::int32_t* offset, const std::int32_t* n) {
  dgtapc1_c(buf, pos, *len, *mode, src, *offset, *n);
}
TAVIK_API void dgnapn1(std::uint8_t* buf, std::int32_t* pos, const std::int32_t* len, const std::uint8_t* src,
                       const std::int32_t* offset, const std::int32_t* n) {
  dgnapn1_c(buf, pos, *len, src, *offset, *n);
}
TAVIK_API void dgnfill1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n,
                        const std::uint8_t* character, const std::int32_t* format) {
  dgnfill1_c(buf, *offset, *n, character, *format);
}
TAVIK_API void dgmncb1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n) {
  dgmncb1_c(buf, *offset, *n);
}
TAVIK_API void dgnsmc1(const std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length,
                       const std::uint8_t* pattern, const std::int32_t* pattern_offset,
                       const std::int32_t* pattern_length, std::int32_t* result) {
  // result is passed through as a pointer, so the routine stores the position directly in the
  // caller's variable.
  dgnsmc1_c(buf, *offset, *length, pattern, *pattern_offset, *pattern_length, result);
}
TAVIK_API void dgskc1(const std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n,
                      const std::uint8_t* character, std::int32_t* result) {
  dgskc1_c(buf, *offset, *n, character, result);
}
TAVIK_API void dgstc1(const std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* n,
                      const std::uint8_t* character, std::int32_t* result) {
  dgstc1_c(buf, *offset, *n, character, result);
}
TAVIK_API void dglow1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length) {
  dglow1_c(buf, *offset, *length);
}
TAVIK_API void dglos1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length) {
  dglos1_c(buf, *offset, *length);
}
TAVIK_API void dgupp1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length) {
  dgupp1_c(buf, *offset, *length);
}
TAVIK_API void dgups1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length) {
  dgups1_c(buf, *offset, *length);
}
TAVIK_API void dgefi1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length) {
  // Although the buffer stays as it is, offset and length are still read and must point to valid
  // integers.
  dgefi1_c(buf, *offset, *length);
}
TAVIK_API void dgife1(std::uint8_t* buf, const std::int32_t* offset, const std::int32_t* length) {
  dgife1_c(buf, *offset, *length);
}
