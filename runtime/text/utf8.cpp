// UTF-8 input and the locale test: decoding a UTF-8 byte string into code points (the
// terminal reader's input) and deciding from the locale variables whether text files and
// terminal input default to UTF-8.
//
// Decoding never reads past the given length: a sequence is examined only when all of
// its bytes are present, and an incomplete sequence at the end is dropped.
#include "runtime/text/encodings.h"

#include <array>
#include <cstddef>
#include <cstdlib>

namespace {

// Continuation bytes announced by the high four bits of a lead byte; 4 marks the
// continuation bytes 0x80..0xBF, which never begin a sequence.
constexpr std::array<int, 16> kContinuations = {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 1, 1, 2, 3};
// Per continuation count: the bit that must be clear in the lead byte (its value bits lie
// below it) and the smallest value that is not overlong.
constexpr std::array<std::uint8_t, 4> kLeadMask = {0x80, 0x20, 0x10, 0x08};
constexpr std::array<std::uint32_t, 4> kMinValue = {0, 0x80, 0x800, 0x10000};

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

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

std::int32_t mdrmu8_c(std::uint32_t* dst, std::int32_t capacity, const std::uint8_t* src, std::int32_t len) {
  std::size_t n = len > 0 ? static_cast<std::size_t>(len) : 0;
  std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
  std::size_t found = 0;
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t lead = src[i];
    int k = kContinuations[lead >> 4];
    // A byte that cannot begin a sequence is skipped alone, so that the bytes after it
    // are still decoded.
    if (k == 4 || (lead & kLeadMask[k]) != 0) {
      ++i;
      continue;
    }
    if (n - i < static_cast<std::size_t>(k) + 1) break;
    std::uint32_t value = lead & (kLeadMask[k] - 1u);
    bool valid = true;
    for (int j = 1; j <= k; ++j) {
      std::uint8_t b = src[i + j];
      if (!is_continuation(b)) valid = false;
      value = value << 6 | (b & 0x3Fu);
    }
    i += k + 1;
    if (!valid || value < kMinValue[k]) continue;  // dropped, not counted
    if (found < room) dst[found] = value;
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
