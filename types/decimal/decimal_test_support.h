// Helpers shared by the decimal module's tests: values parsed from text, bytes as hex text,
// values written back as text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/decimal/decimal_text.h"

namespace dectest {

using Desc = std::array<std::int32_t, 3>;

inline Desc desc(std::int32_t p, std::int32_t s = -1) { return {0, p, s}; }

inline const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// A value of precision p in a buffer one byte longer than the largest stored size.
struct Value {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(25, 0xAA);
  std::int32_t status = 99;
  Desc d{};
  std::uint8_t* data() { return bytes.data(); }
  const std::int32_t* dp() const { return d.data(); }
};

inline Value parse(std::string_view text, std::int32_t p, std::int32_t s = -1) {
  Value v;
  v.d = desc(p, s);
  mdrcxc_c(&v.status, v.data(), v.dp(), bytes_of(text), 0, static_cast<std::int32_t>(text.size()));
  return v;
}

// As parse, with "." standing for NULL.
inline Value value(std::string_view text, std::int32_t p, std::int32_t s = -1) {
  Value v = parse(text, p, s);
  if (text == ".") std::fill_n(v.bytes.begin(), (p + 4) / 2, 0xFF);
  return v;
}

// "C0 31 23 45": the first n bytes.
inline std::string hex(const std::uint8_t* b, int n) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0x0F];
  }
  return out;
}

// The stored bytes (at most 24, the most a bad precision makes NULL).
inline std::string hex(const Value& v) { return hex(v.bytes.data(), std::min((v.d[1] + 4) / 2, 24)); }

// The value in exponent form with all its digits, blanks trimmed ("." for NULL).
inline std::string text(const Value& v) {
  std::string field(static_cast<std::size_t>(v.d[1] + 7), '?');
  std::int32_t st = 0;
  mdrccx_c(&st, reinterpret_cast<std::uint8_t*>(field.data()), 0, static_cast<std::int32_t>(field.size()), -1,
           v.bytes.data(), v.d.data());
  if (st == 1) return ".";
  const auto first = field.find_first_not_of(' ');
  return first == std::string::npos ? field : field.substr(first);
}

}  // namespace dectest
