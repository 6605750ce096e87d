// The line editor's state, shared by its terminal handling (line_editor.cpp) and its
// editing loop (line_reader.cpp): one editor per process, and the read in progress.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <span>

#include "runtime/term/editor_keys.h"
#include "runtime/term/key_recogniser.h"
#include "runtime/term/line_display.h"
#include "runtime/term/line_history.h"

namespace tavik::term {

// Modes of a read.
inline constexpr std::int32_t mode_normal = 1;
inline constexpr std::int32_t mode_silent = 2;
inline constexpr std::int32_t mode_nested = 3;

// One read in progress.
struct LineRead {
  std::uint8_t* line = nullptr;
  std::int32_t capacity = 0;
  std::int32_t length = 0;
  std::int32_t cursor = 0;
  std::int32_t mark = 0;
  std::int32_t mode = mode_normal;
  std::int32_t count = 1;  // the repeat count that the next key gets
  Display display;

  std::span<const std::uint8_t> text() const { return {line, static_cast<std::size_t>(length)}; }
};

struct Editor {
  Output out;
  Keys keys{out};
  Recogniser recogniser{out};
  History history;
  bool initialised = false;
  bool started = false;
  std::int32_t position = 1;  // the history line shown
  std::array<std::uint8_t, line_capacity> search{};
  std::int32_t search_length = 0;
  bool search_backward = true;
  std::array<std::uint8_t, line_capacity> kill{};
  std::int32_t kill_length = 0;
  std::int32_t columns = 80;  // the screen width, from COLUMNS
  termios saved{};
  LineRead* current = nullptr;
};

Editor& editor();

// Runs the editing loop of one read whose request has been checked: the line's length,
// -2 for the end-of-file character on an empty line, -1 when the input ended.
std::int32_t read_line(const char* prompt, std::int32_t prompt_length, char* buffer, std::int32_t capacity,
                       std::int32_t mode);

}  // namespace tavik::term
