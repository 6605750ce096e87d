// Formatted printing: the platform layer's own small formatter.
//
// It accepts only %d %l %P (signed decimal), %x %X (hexadecimal), %c, %s, %S (string with
// unprintable bytes shown as '.') and %%, each with an optional width; a width written
// with a leading 0 is also the minimum digit count of a number, not counting the sign.
// "%l" is a conversion of its own, not a length modifier: "%ld" prints the number and a
// 'd'. Existing format strings of the logs, dumps and listings depend on these rules.
//
// C++ callers use spfn with a buffer span: the text is cut to the buffer and always
// NUL-terminated. The exported C routine `spf` keeps the old contract of an unchecked
// buffer and reads its arguments by the type each conversion expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

#include "runtime/platform/api.h"

namespace tavik {

// One argument of a formatting call: an integer or a NUL-terminated string.
class SpfArg {
 public:
  template <typename T>
    requires std::is_integral_v<T>
  constexpr SpfArg(T value)  // NOLINT: implicit, so call sites read like printf
      : int_(static_cast<std::int64_t>(value)), wide_(sizeof(T) > 4) {}
  constexpr SpfArg(const char* text) : str_(text), is_str_(true) {}  // NOLINT
  constexpr SpfArg(char* text) : str_(text), is_str_(true) {}        // NOLINT

  constexpr bool is_string() const { return is_str_; }
  constexpr std::int64_t integer() const { return int_; }
  constexpr const char* string() const { return str_; }
  // The value as an unsigned word of its own width, for hexadecimal output.
  constexpr std::uint64_t unsigned_value() const {
    return wide_ ? static_cast<std::uint64_t>(int_)
                 : static_cast<std::uint32_t>(static_cast<std::int32_t>(int_));
  }

 private:
  std::int64_t int_ = 0;
  const char* str_ = nullptr;
  bool wide_ = false;
  bool is_str_ = false;
};

// Formats into buf, cut to buf.size() - 1 bytes and NUL-terminated (when buf is not
// empty). Returns the number of bytes written before the NUL. A conversion without an
// argument left, or a string conversion given an integer, prints nothing.
std::size_t spfn(std::span<char> buf, const char* format, std::initializer_list<SpfArg> args);

template <typename... Args>
std::size_t spfn(std::span<char> buf, const char* format, const Args&... args) {
  return spfn(buf, format, std::initializer_list<SpfArg>{SpfArg(args)...});
}

}  // namespace tavik

// spf(buffer, format, ...): writes the text and a NUL into an unchecked buffer; returns
// the number of bytes before the NUL. %d %l %P and %c read an int, %x %X an unsigned int,
// %s %S a const char*.
TAVIK_API std::int32_t spf(char* buffer, const char* format, ...);
