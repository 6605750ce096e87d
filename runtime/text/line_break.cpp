// Line breaking (see line_break.h).
//
// `remaining` counts the rest of the text from the current line start as the layout
// sees it: a continuation line counts its separator too, so it is broken earlier than
// the first line. The window searched for a blank, however, never reaches past the
// text: bytes beyond it are not the caller's text.
#include "runtime/text/line_break.h"

#include <algorithm>
#include <cstring>

#include "runtime/text/bytes.h"

namespace {

// Replaces `count` bytes at `at` of the text by the separator, moving the rest.
void put_separator(char* text, std::int32_t length, std::int32_t at, std::int32_t count, const char* separator,
                   std::int32_t separator_length) {
  std::memmove(text + at + separator_length, text + at + count, static_cast<std::size_t>(length - at - count));
  std::memcpy(text + at, separator, static_cast<std::size_t>(separator_length));
}

}  // namespace

TAVIK_API std::int32_t dgbrl1_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t capacity,
                                std::int32_t* lines, std::int32_t width, const char* separator,
                                std::int32_t separator_length) {
  std::int32_t total = *length;
  if (total < 1) return *lines = 0;
  *lines = 1;
  if (width < 1 || separator_length < 0) return *lines;

  char* text = buffer + offset;
  const std::int32_t s = separator_length;
  std::int64_t remaining = total;
  std::int32_t start = 0;  // of the current line, from the text's start
  // Wide sums: a separator length near the word limit must not overflow the test.
  while (remaining >= width && std::int64_t{total} + s - 1 <= capacity) {
    std::int32_t available = total - start;
    std::int32_t window = std::min(width, available);
    const std::uint8_t blank = ' ';
    std::int32_t k = 0;  // 1-based position of the last blank in the window
    mdrstc_c(reinterpret_cast<const std::uint8_t*>(text), start, -window, &blank, &k);
    if (k > 0) {
      put_separator(text, total, start + k - 1, 1, separator, s);
      total += s - 1;
      remaining = remaining - k + s;
      start += k + s - 1;
    } else if (available > width && std::int64_t{total} + s <= capacity) {
      put_separator(text, total, start + width, 0, separator, s);
      total += s;
      remaining = remaining - width + s;
      start += width + s;
    } else {
      break;
    }
    ++*lines;
  }
  *length = total;
  return *lines;
}

TAVIK_API std::int32_t dgbrl1(char* buffer, const std::int32_t* offset, std::int32_t* length,
                              const std::int32_t* capacity, std::int32_t* lines, const std::int32_t* width,
                              const char* separator, const std::int32_t* separator_length) {
  return dgbrl1_c(buffer, *offset, length, *capacity, lines, *width, separator, *separator_length);
}
