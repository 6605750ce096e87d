// Test helpers of the escape-clause rewriter: translation of a text through the entry
// point with a heap-backed pool, in 8-bit or 3-byte national characters.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "runtime/parse/memory_pool.h"
#include "types/escape/translator.h"

namespace tavik::testing {

struct Translation {
  std::int32_t status;
  std::int32_t length;
  std::string text;  // what the output area holds (8-bit view)
};

// Mode word of a translation at a server version level.
constexpr std::int32_t translate_at(std::int32_t level) { return nas_mode_translate | level; }
// The engine's request layer translates at level 62.
inline constexpr std::int32_t engine_mode = 127;

inline tavik::MemRoutine heap_routine() {
  tavik::MemRoutine routine;
  routine.heap = allocator;
  return routine;
}

// 8-bit text in the 3-byte national form, and back (code points above 0xFF become '?').
inline std::string widen(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out.push_back('\0');
    out.push_back('\0');
    out.push_back(c);
  }
  return out;
}
inline std::string narrow(std::string_view wide) {
  std::string out;
  for (std::size_t i = 0; i + 2 < wide.size(); i += 3) {
    const bool latin = wide[i] == '\0' && wide[i + 1] == '\0';
    out.push_back(latin ? wide[i + 2] : '?');
  }
  return out;
}

// Translates input (given in the mode's character form) into an area of capacity
// characters, or only measures it when capacity is negative.
inline Translation run(std::string_view input, std::int32_t mode, std::int32_t capacity) {
  const std::int32_t width = (mode & nas_mode_utf24) != 0 ? 3 : 1;
  std::string area(static_cast<std::size_t>(capacity < 0 ? 0 : capacity * width), '\0');
  std::int32_t status[2] = {1, 1};
  std::int32_t length = -1;
  lrnas4_c(status, capacity < 0 ? nullptr : reinterpret_cast<std::uint8_t*>(area.data()), 0, capacity, &length,
           reinterpret_cast<const std::uint8_t*>(input.data()), 0,
           static_cast<std::int32_t>(input.size()) / width, mode, 0, nullptr, heap_routine());
  const std::int32_t shown = std::min<std::int32_t>(length, capacity < 0 ? 0 : capacity);
  area.resize(static_cast<std::size_t>(std::max(shown, 0) * width));
  return {status[0], length, width == 3 ? narrow(area) : area};
}

inline Translation translate(std::string_view input, std::int32_t mode = engine_mode,
                             std::int32_t capacity = 8192) {
  return run(input, mode, capacity);
}

}  // namespace tavik::testing

namespace tavik::testing {

// A translation at a server version level, what it ends with and what it writes (also
// when it ends with an error; null: not compared).
struct Case {
  std::int32_t level;
  const char* input;
  std::int32_t status;
  const char* output;
};

void check_forms(std::string_view input, std::int32_t mode, const Translation& eight_bit);

inline void check(const Case& c) {
  const Translation r = translate(c.input, translate_at(c.level));
  EXPECT_EQ(r.status, c.status) << c.input << " at level " << c.level;
  if (c.output != nullptr) {
    EXPECT_EQ(r.text, c.output) << c.input << " at level " << c.level;
    if (c.status == 0) {
      EXPECT_EQ(r.length, static_cast<std::int32_t>(r.text.size())) << c.input;
    }
  }
  check_forms(c.input, translate_at(c.level), r);
}

inline void check_all(std::initializer_list<Case> cases) {
  for (const Case& c : cases) check(c);
}

// The same input measured only, and in national characters, gives the same result.
inline void check_forms(std::string_view input, std::int32_t mode, const Translation& eight_bit) {
  const Translation measured = run(input, mode, -1);
  EXPECT_EQ(measured.status, eight_bit.status == nas_truncated ? 0 : eight_bit.status) << input << " measured";
  EXPECT_EQ(measured.length, eight_bit.length) << input << " measured";
  const Translation wide = run(widen(input), mode | nas_mode_utf24, 8192);
  EXPECT_EQ(wide.status, eight_bit.status) << input << " in national characters";
  EXPECT_EQ(wide.text, eight_bit.text) << input << " in national characters";
}

}  // namespace tavik::testing
