// Wide characters of 1 to 4 bytes in host order (little-endian): skip, search and fill in
// fields of such characters, and conversions between them and 8-bit text, plain or with
// backslash escapes.
//
// A character of width w is the w-byte unsigned integer at its position; a width above 4
// reads as -1 and writes nothing, and a width below 1 has no characters at all, so no
// routine here loops without progress. Only whole characters inside the given lengths
// are read or written.
#include "runtime/text/encodings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "runtime/platform/status.h"

namespace {

constexpr int kMaxWidth = 4;

std::size_t count_of(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// |n| without overflow for the most negative n.
std::size_t magnitude(std::int32_t n) {
  return n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
}

std::int32_t read_wide(const std::uint8_t* p, std::int32_t width) {
  if (width > kMaxWidth) return -1;
  return static_cast<std::int32_t>(tavik::load_unit(p, width, tavik::host_order));
}

void write_wide(std::uint8_t* p, std::int32_t width, std::uint32_t value) {
  if (width <= kMaxWidth) tavik::store_unit(p, width, value, tavik::host_order);
}

// Skip or search in the field buf + off of |n| bytes; backwards the walk starts at the
// field's last whole character.
std::int32_t walk_field(const std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                        std::int32_t width, WideCondition condition) {
  if (width < 1 || n == 0) return 0;
  if (n > 0) return walk_wchars(buf + off, n, value, width, condition);
  std::size_t bytes = magnitude(n);
  auto w = static_cast<std::size_t>(width);
  if (bytes < w) return 0;
  return walk_wchars(buf + off + bytes - w, n, value, width, condition);
}

// The 8-bit copy of width 1: min(destination, source) bytes.
std::size_t copy_bytes(std::uint8_t* dst, std::size_t dst_len, const std::uint8_t* src, std::size_t src_len) {
  std::size_t n = std::min(dst_len, src_len);
  if (n > 0) std::memmove(dst, src, n);
  return n;
}

// Escaped text: "\x" and 2w upper-case hex digits, most significant first.
void escape_into(std::uint8_t* dst, std::size_t room, std::size_t& used, std::uint32_t value,
                 std::int32_t width) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto put = [&](std::uint8_t b) {
    if (used < room) dst[used++] = b;
  };
  put('\\');
  put('x');
  for (std::int64_t shift = 4 * (2 * static_cast<std::int64_t>(width) - 1); shift >= 0 && used < room;
       shift -= 4) {
    put(static_cast<std::uint8_t>(kHex[shift >= 32 ? 0 : (value >> shift) & 0xF]));
  }
}

int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reader of 8-bit text with escapes: each call yields one character.
class EscapedText {
 public:
  EscapedText(const std::uint8_t* text, std::size_t len, std::int32_t width)
      : p_(text), len_(len), hex_digits_x_(2 * static_cast<std::size_t>(width)) {}

  bool done() const { return i_ >= len_; }

  // The next character; false on a malformed escape.
  bool next(std::uint32_t& value) {
    std::uint8_t c = p_[i_++];
    if (c == '"' && i_ < len_ && p_[i_] == '"') {
      ++i_;
      value = '"';
      return true;
    }
    if (c != '\\' || i_ >= len_) {
      value = c;
      return true;
    }
    switch (p_[i_]) {
      case '\\':
        ++i_;
        value = '\\';
        return true;
      case '"':
        ++i_;
        value = '"';
        return true;
      case 'n':
        ++i_;
        value = '\n';
        return true;
      case 'r':
        ++i_;
        value = '\r';
        return true;
      case 'U':
        ++i_;
        return hex(8, false, value);
      case 'u':
        ++i_;
        return hex(4, false, value);
      case 'x': {
        ++i_;
        bool braced = i_ < len_ && p_[i_] == '{';
        if (braced) ++i_;
        return hex(hex_digits_x_, braced, value);
      }
      default:
        value = '\\';  // stands for itself; the next character is read normally
        return true;
    }
  }

 private:
  // Up to `count` hex digits; a braced escape may end early at its closing brace.
  bool hex(std::size_t count, bool braced, std::uint32_t& value) {
    value = 0;
    std::size_t digits = 0;
    for (; digits < count && i_ < len_; ++digits, ++i_) {
      int d = hex_digit(p_[i_]);
      if (d < 0) break;
      value = value << 4 | static_cast<std::uint32_t>(d);
    }
    bool closing = braced && i_ < len_ && p_[i_] == '}';
    if (closing) ++i_;
    return digits == count || i_ >= len_ || closing;
  }

  const std::uint8_t* p_;
  std::size_t len_;
  std::size_t hex_digits_x_;
  std::size_t i_ = 0;
};

}  // namespace

std::int32_t walk_wchars(const std::uint8_t* start, std::int32_t n, std::int32_t value, std::int32_t width,
                         WideCondition condition) {
  if (n == 0 || width < 1) return 0;
  std::size_t bytes = magnitude(n);
  auto w = static_cast<std::size_t>(width);
  std::size_t chars = bytes / w;
  for (std::size_t k = 0; k < chars; ++k) {
    // Forwards the k-th character lies at k*w; backwards `start` is the last character of
    // the field, so the k-th one visited lies k*w before it.
    const std::uint8_t* p = n > 0 ? start + k * w : start - k * w;
    if (condition(read_wide(p, width), value) != 0) {
      std::size_t end = n > 0 ? (k + 1) * w : bytes - k * w;
      return static_cast<std::int32_t>(end);
    }
  }
  return 0;
}

std::int32_t skw_condition(std::int32_t character, std::int32_t value) { return character != value; }

std::int32_t stw_condition(std::int32_t character, std::int32_t value) { return character == value; }

std::int32_t mdrskcw_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                       std::int32_t width, std::int32_t* result) {
  return *result = walk_field(buf, off, n, value, width, skw_condition);
}

std::int32_t mdrskcw(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                     const std::int32_t* value, const std::int32_t* width, std::int32_t* result) {
  return mdrskcw_c(buf, *off, *n, *value, *width, result);
}

std::int32_t mdrstcw_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                       std::int32_t width, std::int32_t* result) {
  return *result = walk_field(buf, off, n, value, width, stw_condition);
}

std::int32_t mdrstcw(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                     const std::int32_t* value, const std::int32_t* width, std::int32_t* result) {
  return mdrstcw_c(buf, *off, *n, *value, *width, result);
}

void mdrmvfw_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value, std::int32_t width) {
  if (n < 1 || width < 1) return;
  auto w = static_cast<std::size_t>(width);
  for (std::size_t k = 0, chars = count_of(n) / w; k < chars; ++k) {
    write_wide(buf + off + k * w, width, static_cast<std::uint32_t>(value));
  }
}

void mdrmvfw(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n, const std::int32_t* value,
             const std::int32_t* width) {
  mdrmvfw_c(buf, *off, *n, *value, *width);
}

void mdrucslatin1_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                    const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len, std::int32_t width) {
  std::size_t room = count_of(dst_len);
  std::size_t chars = width < 1 ? 0 : count_of(src_len) / static_cast<std::size_t>(width);
  if (width == 1) {
    copy_bytes(dst + dst_off, room, src + src_off, count_of(src_len));
  } else {
    for (std::size_t k = 0; k < chars && k < room; ++k) {
      auto c = static_cast<std::uint32_t>(read_wide(src + src_off + k * width, width));
      if (c > 0xFF) return tavik::set_status(status, -1);
      dst[dst_off + k] = static_cast<std::uint8_t>(c);
    }
  }
  tavik::set_status(status, 0);
}

void mdrlatin1ucs_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                    const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len, std::int32_t width) {
  std::size_t slots = width < 1 ? 0 : count_of(dst_len) / static_cast<std::size_t>(width);
  if (width == 1) {
    copy_bytes(dst + dst_off, count_of(dst_len), src + src_off, count_of(src_len));
  } else {
    for (std::size_t k = 0, n = std::min(slots, count_of(src_len)); k < n; ++k) {
      write_wide(dst + dst_off + k * width, width, src[src_off + k]);
    }
  }
  tavik::set_status(status, 0);
}

void mdrucslatin1i_c(std::int32_t* status, std::int32_t* count, std::uint8_t* dst, std::int32_t dst_off,
                     std::int32_t dst_len, const std::uint8_t* src, std::int32_t src_off,
                     std::int32_t src_len, std::int32_t width) {
  std::size_t room = count_of(dst_len);
  std::size_t used = 0;
  if (width == 1) {
    used = copy_bytes(dst + dst_off, room, src + src_off, count_of(src_len));
  } else if (width > 1) {
    std::size_t chars = count_of(src_len) / static_cast<std::size_t>(width);
    for (std::size_t k = 0; k < chars && used < room; ++k) {
      auto c = static_cast<std::uint32_t>(read_wide(src + src_off + k * width, width));
      if (c <= 0xFF) {
        dst[dst_off + used++] = static_cast<std::uint8_t>(c);
      } else {
        escape_into(dst + dst_off, room, used, c, width);
      }
    }
  }
  *count = static_cast<std::int32_t>(used);
  tavik::set_status(status, 0);
}

void mdrlatin1ucsi_c(std::int32_t* status, std::int32_t* count, std::uint8_t* dst, std::int32_t dst_off,
                     std::int32_t dst_len, const std::uint8_t* src, std::int32_t src_off,
                     std::int32_t src_len, std::int32_t width) {
  std::size_t slots = width < 1 ? 0 : count_of(dst_len) / static_cast<std::size_t>(width);
  EscapedText text(src + src_off, count_of(src_len), width);
  std::size_t written = 0;
  std::int32_t code = 0;
  while (written < slots && !text.done()) {
    std::uint32_t value = 0;
    if (!text.next(value)) {
      code = -1;
      break;
    }
    write_wide(dst + dst_off + written * width, width, value);
    ++written;
  }
  *count = static_cast<std::int32_t>(written);
  tavik::set_status(status, code);
}
