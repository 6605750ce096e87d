// Helpers shared by the datetime tests: values built from their regular text, stored
// bytes as hex text, values written back as text, and a fixed clock.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_format.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_test_support.h"

namespace dttest {

using dectest::bytes_of;

// A value in a buffer longer than any stored form, its spare bytes 0xAA.
struct Value {
  std::array<std::uint8_t, 32> bytes{};
  tavik::DtDesc d{};
  std::int32_t status = 99;

  Value() { bytes.fill(0xAA); }
  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  std::int32_t* dp() { return d.data(); }
  const std::int32_t* dp() const { return d.data(); }
  int length() const { return std::clamp((d[1] + 4) / 2, 1, 24); }
};

// The descriptor of type code 1..16 with leading precision L and fraction precision f.
inline tavik::DtDesc desc(std::int32_t code, std::int32_t leading = 2, std::int32_t fraction = 0) {
  std::int32_t status = 0;
  std::int32_t p = -1;
  std::int32_t s = -1;
  mdrdtx_c(&status, code, &fraction, &leading, &p, &s);
  return {0, p, s, tavik::dtcb4m[static_cast<std::size_t>(code)]};
}

// "C0 82 00": the first n bytes.
using dectest::hex;
inline std::string hex(const Value& v) { return hex(v.data(), v.length()); }

// Bytes from "C0 82 00" into the value's buffer.
inline void set_hex(Value& v, std::string_view h) {
  for (std::size_t i = 0; 3 * i < h.size(); ++i) {
    v.bytes[i] = static_cast<std::uint8_t>(std::stoi(std::string(h.substr(3 * i, 2)), nullptr, 16));
  }
}

// 2003-11-15 10:20:30.45 as the clock reading of every test.
inline void fixed_clock(char* digits) { std::memcpy(digits, "2003111510203045", 16); }

// Parses text with the mode (a type code by default) into a value of the descriptor.
inline Value parse(std::string_view text, const tavik::DtDesc& d, std::int32_t mode) {
  Value v;
  v.d = d;
  mdrtdc_nopdt(&v.status, v.data(), v.dp(), bytes_of(text), 0, static_cast<std::int32_t>(text.size()), mode,
               fixed_clock);
  return v;
}
inline Value parse(std::string_view text, std::int32_t code, std::int32_t leading = 2,
                   std::int32_t fraction = 0) {
  return parse(text, desc(code, leading, fraction), code);
}

// The value written with the mode into a room of 64; the status goes to *status.
inline std::string format(const Value& v, std::int32_t mode, std::int32_t* status = nullptr,
                          std::int32_t room = 64) {
  std::array<std::uint8_t, 96> out{};
  std::int32_t length = -1;
  std::int32_t st = 99;
  mdrtcd2_c(&st, &length, out.data(), 0, room, v.data(), v.dp(), mode);
  if (status != nullptr) *status = st;
  return {reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(std::max(length, 0))};
}

}  // namespace dttest
