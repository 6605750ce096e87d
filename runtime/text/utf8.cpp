// UTF-8: the codec of utf8.h, decoding a UTF-8 byte string into code points (the
// terminal reader's input) and deciding from the locale variables whether text files and
// terminal input default to UTF-8.
//
// Decoding never reads past the given length, and an incomplete sequence at the end is
// dropped.
#include "runtime/text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/text/encodings.h"

namespace {

// A malformed sequence, overlong forms included, is dropped whole and decoding goes on
// behind it.
constexpr tavik::utf8::Rules kDropMalformed = {.on_break = tavik::utf8::OnBreak::whole_sequence,
                                               .reject_overlong = true};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_separator(char c) { return c == '-' || c == '.' || c == '_' || c == ' ' || c == ':'; }

// The match of "utf", an optional separator, then "8" (letters in either case): the
// state is the number of pattern elements matched so far.
constexpr int kMatched = 5;

// The state after c, or -1 when c breaks the partial match.
int step(int state, char c) {
  switch (state) {
    case 0:
      return c == 'u' ? 1 : 0;
    case 1:
      return c == 't' ? 2 : -1;
    case 2:
      return c == 'f' ? 3 : -1;
    case 3:
      return c == '8' ? kMatched : is_separator(c) ? 4 : -1;
    default:
      return c == '8' ? kMatched : -1;
  }
}

bool names_utf8(const char* text) {
  int state = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = ascii_lower(*p);
    int next = step(state, c);
    if (next < 0) next = step(0, c);  // restart at the character that broke the match
    if (next == kMatched) return true;
    state = next;
  }
  return false;
}

}  // namespace

namespace tavik::utf8 {

std::size_t encode(std::uint32_t cp, std::span<std::uint8_t, max_bytes> out) {
  if (cp > kMaxCodePoint || is_surrogate(cp)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out[0] = static_cast<std::uint8_t>(cp);
    return 1;
  }
  const std::size_t more = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
  constexpr std::array<std::uint8_t, max_bytes> lead_marks = {0x00, 0xC0, 0xE0, 0xF0};
  out[0] = static_cast<std::uint8_t>(lead_marks[more] | cp >> (6 * more));
  for (std::size_t i = 1; i <= more; ++i) {
    out[i] = static_cast<std::uint8_t>(0x80 | ((cp >> (6 * (more - i))) & 0x3F));
  }
  return more + 1;
}

}  // namespace tavik::utf8

std::int32_t mdrmu8_c(std::uint32_t* dst, std::int32_t capacity, const std::uint8_t* src, std::int32_t len) {
  const std::span<const std::uint8_t> bytes(src, len > 0 ? static_cast<std::size_t>(len) : 0);
  const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
  std::size_t at = 0;
  auto next = [&](std::uint8_t& b) {
    if (at == bytes.size()) return false;
    b = bytes[at++];
    return true;
  };
  std::size_t found = 0;
  // An ASCII byte is its own code point: a line's leading run of them passes without the
  // decoder, and most lines are nothing else. Eight bytes at a time while they are all
  // ASCII and the room holds them, then byte by byte.
  constexpr std::uint64_t high_bits = 0x8080808080808080;
  constexpr std::size_t run = sizeof high_bits;
  while (at + run <= bytes.size() && found + run <= room) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, bytes.data() + at, run);
    if ((eight & high_bits) != 0) break;
    for (std::size_t i = 0; i < run; ++i) dst[found + i] = bytes[at + i];
    at += run;
    found += run;
  }
  for (; at < bytes.size() && bytes[at] < 0x80; ++at, ++found) {
    if (found < room) dst[found] = bytes[at];
  }
  for (;;) {
    const tavik::utf8::Decoded d = tavik::utf8::decode(next, kDropMalformed);
    if (d.kind == tavik::utf8::Decoded::invalid) continue;  // dropped, not counted
    if (d.kind != tavik::utf8::Decoded::character) break;
    if (found < room) dst[found] = d.cp;
    ++found;
  }
  return static_cast<std::int32_t>(found);
}

std::int32_t tavutf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = std::getenv(name)) return names_utf8(value) ? 1 : 0;
  }
  return 0;
}
