// Test scaffolding for the edit-mask tests: compiling a mask text into a buffer and
// formatting into a field guarded on both sides, so that writes outside it show up.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "types/editmask/edit_mask_compile.h"

namespace tavik::testing {

inline const std::uint8_t* bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

struct CompiledMask {
  std::array<std::uint8_t, 400> bytes{};
  std::int32_t status = 0;
  std::int32_t used = 0;
};

inline CompiledMask compile_mask(std::string_view text, std::int32_t size = 400) {
  CompiledMask m;
  setms1_c(m.bytes.data(), 0, size, bytes(text), 0, static_cast<std::int32_t>(text.size()), &m.used, &m.status);
  return m;
}

// A mask the test expects to compile.
inline CompiledMask valid_mask(std::string_view text) {
  CompiledMask m = compile_mask(text);
  EXPECT_GT(m.status, 0) << text;
  return m;
}

// What a formatting routine wrote: the result and the first `result` characters.
struct Shown {
  std::int32_t result;
  std::string text;
  bool operator==(const Shown&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << s.result << " \"" << s.text << '"';
}

// Calls format(field, offset, room) on a field of `room` positions at offset 2 of a
// buffer filled with '~'; fails the test when anything outside the written part changed.
template <class Format>
Shown format_into(std::int32_t room, Format format) {
  constexpr std::int32_t kOffset = 2;
  std::array<std::uint8_t, 300> buffer;
  buffer.fill('~');
  std::int32_t result = -99;
  format(buffer.data(), kOffset, room, &result);
  const std::int32_t written = result > 0 ? result : 0;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const bool inside = i >= kOffset && i < static_cast<std::size_t>(kOffset + written);
    if (!inside) {
      EXPECT_EQ(buffer[i], '~') << "written outside the field at " << i;
    }
  }
  return {result, std::string(reinterpret_cast<const char*>(buffer.data()) + kOffset,
                              static_cast<std::size_t>(written))};
}

}  // namespace tavik::testing
