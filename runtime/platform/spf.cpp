// Formatted printing (see spf.h for the accepted conversions).
#include "runtime/platform/spf.h"

#include <cstdarg>
#include <limits>

namespace tavik {
namespace {

// Largest minimum digit count; numbers are built in a 32-character digit buffer.
constexpr int max_min_digits = 30;

// Where formatted bytes go: a buffer with a limit (none for the unchecked C entry).
class Output {
 public:
  // The limit does not count the NUL: the buffer must hold limit + 1 bytes, because finish may
  // write at index limit.
  Output(char* buf, std::size_t limit) : buf_(buf), limit_(limit) {}

  // Bytes past the limit are dropped silently, so finish reports the length stored, not the length
  // the full text would have had.
  void put(char c) {
    if (used_ < limit_) buf_[used_++] = c;
  }
  // A zero or negative count writes nothing; the padding relies on this when a text is wider than
  // its field.
  void repeat(char c, int n) {
    for (int i = 0; i < n; ++i) put(c);
  }
  // Terminates the text and returns its length.
  std::size_t finish() {
    buf_[used_] = '\0';
    return used_;
  }

 private:
  char* buf_;
  std::size_t limit_;
  std::size_t used_ = 0;
};

// Source of the arguments of one formatting call, asked once per conversion.
class ArgSource {
 public:
  virtual ~ArgSource() = default;
  // The next argument, read as conversion `conv` expects it; false when there is none.
  virtual bool next(char conv, SpfArg& arg) = 0;
};

// Ignores the conversion letter, since an SpfArg knows its own kind and format checks it. The span
// is only a view, so the argument list must outlive the source.
class ListSource final : public ArgSource {
 public:
  explicit ListSource(std::span<const SpfArg> args) : args_(args) {}
  bool next(char, SpfArg& arg) override {
    if (next_ == args_.size()) return false;
    arg = args_[next_++];
    return true;
  }

 private:
  std::span<const SpfArg> args_;
  std::size_t next_ = 0;
};

// A va_list cannot tell where it ends, so next reports success without a check and the caller must
// pass an argument of the right type for each conversion. The list is held by reference; starting
// and ending it stays with the caller.
class VaSource final : public ArgSource {
 public:
  explicit VaSource(va_list& ap) : ap_(ap) {}
  bool next(char conv, SpfArg& arg) override {
    switch (conv) {
      case 'x':
      case 'X':
        arg = SpfArg(va_arg(ap_, unsigned int));
        break;
      case 's':
      case 'S':
        arg = SpfArg(va_arg(ap_, const char*));
        break;
      default:
        arg = SpfArg(va_arg(ap_, int));
        break;
    }
    return true;
  }

 private:
  va_list& ap_;
};

// The width is a minimum: 12345 under "%1d" is printed whole.
void put_padded(Output& out, const char* text, int len, int width) {
  out.repeat(' ', width - len);
  for (int i = 0; i < len; ++i) out.put(text[i]);
}

// Collects the digits lowest first and then reverses them. The 32 characters suffice because the
// minimum is capped at 30 digits plus a sign, and a 64-bit value has at most 20 decimal digits.
void put_number(Output& out, const SpfArg& arg, char conv, int width, int min_digits) {
  char digits[32];
  int n = 0;
  bool negative = false;
  std::uint64_t magnitude;
  unsigned base = 10;
  const char* alphabet = "0123456789abcdef";
  if (conv == 'x' || conv == 'X') {
    base = 16;
    magnitude = arg.unsigned_value();
    if (conv == 'X') alphabet = "0123456789ABCDEF";
  } else {
    std::int64_t v = arg.integer();
    negative = v < 0;
    // Negate in unsigned arithmetic so the most negative value keeps its magnitude.
    magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  }
  // Runs at least once, so that 0 prints as "0".
  do {
    digits[n++] = alphabet[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  while (n < min_digits) digits[n++] = '0';
  // The sign follows the zero fill and is not counted in it: -5 under "%05d" becomes "-00005", six
  // characters.
  if (negative) digits[n++] = '-';
  char text[32];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  put_padded(out, text, n, width);
}

// A null pointer prints as an empty string, still padded to the width.
void put_string(Output& out, const char* s, bool show_unprintable, int width) {
  if (s == nullptr) s = "";
  int len = 0;
  while (s[len] != '\0') ++len;
  out.repeat(' ', width - len);
  for (int i = 0; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    bool printable = (b >= 32 && b <= 126) || b >= 161 || b == '\n';
    out.put(show_unprintable && !printable ? '.' : s[i]);
  }
}

std::size_t format(Output& out, const char* fmt, ArgSource& args) {
  const char* p = fmt;
  while (*p != '\0') {
    if (*p != '%') {
      out.put(*p++);
      continue;
    }
    ++p;
    int width = 0;
    // Only a 0 directly after the '%' asks for zero fill. The loop then reads it as an ordinary
    // digit that adds nothing to the width.
    bool zero = *p == '0';
    while (*p >= '0' && *p <= '9') {
      // Once the width reaches 214748354, further digits are skipped but no longer added, which
      // keeps the product within int.
      if (width < std::numeric_limits<int>::max() / 10 - 10) width = width * 10 + (*p - '0');
      ++p;
    }
    // "%04d" asks for 4 digits. "%040d" gets 30 digits, and blanks fill the rest of the 40
    // columns.
    int min_digits = zero && width > 0 ? (width > max_min_digits ? max_min_digits : width) : 1;
    char conv = *p;
    if (conv == '\0') break;  // a format ending in '%' ends the output there
    ++p;
    SpfArg arg(0);
    switch (conv) {
      case '%':
        out.put('%');
        break;
      case 'd':
      case 'l':
      case 'P':
      case 'x':
      case 'X':
        // The argument is taken before its kind is checked, so a mismatch prints nothing but the
        // later conversions keep their own arguments.
        if (args.next(conv, arg) && !arg.is_string()) put_number(out, arg, conv, width, min_digits);
        break;
      case 'c':
        // The width is read but has no effect on a character.
        if (args.next(conv, arg) && !arg.is_string()) out.put(static_cast<char>(arg.integer()));
        break;
      case 's':
      case 'S':
        if (args.next(conv, arg) && arg.is_string()) put_string(out, arg.string(), conv == 'S', width);
        break;
      default:
        // An unknown conversion takes no argument, and its width digits are lost. In "%-4d" the
        // '-' is the unknown letter, and "4d" follows as plain text.
        out.put('%');
        out.put(conv);
        break;
    }
  }
  return out.finish();
}

}  // namespace

std::size_t spfn(std::span<char> buf, const char* format_text, std::initializer_list<SpfArg> args) {
  // An empty buffer has no room even for the NUL, and size() - 1 would wrap around to a huge
  // limit.
  if (buf.empty()) return 0;
  Output out(buf.data(), buf.size() - 1);
  ListSource source(std::span<const SpfArg>(args.begin(), args.size()));
  return format(out, format_text, source);
}

}  // namespace tavik

TAVIK_API std::int32_t spf(char* buffer, const char* format_text, ...) {
  va_list ap;
  va_start(ap, format_text);
  // In effect no limit: the caller must provide room for the whole text and its NUL.
  tavik::Output out(buffer, std::numeric_limits<std::size_t>::max());
  tavik::VaSource source(ap);
  auto n = tavik::format(out, format_text, source);
  // Must come after format, because source reads through ap until then.
  va_end(ap);
  return static_cast<std::int32_t>(n);
}
