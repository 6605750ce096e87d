// The line editor's state, shared by its terminal handling (line_editor.cpp) and its
// editing loop (line_reader.cpp): one editor per process, and the read in progress.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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
  std::uint32_t* line = nullptr;
  std::int32_t capacity = 0;
  std::int32_t length = 0;
  std::int32_t cursor = 0;
  std::int32_t mark = 0;
  std::int32_t mode = mode_normal;
  std::int32_t count = 1;  // the repeat count that the next key gets
  bool utf8 = false;       // keys arrive as UTF-8 and the display writes UTF-8
  Display display;

  std::span<const std::uint32_t> text() const { return {line, static_cast<std::size_t>(length)}; }
};

struct Editor {
  Output out;
  Keys keys{out};
  Recogniser recogniser{out};
  History history;
  bool initialised = false;
  bool started = false;
  std::int32_t position = 1;  // the history line shown
  std::vector<std::uint32_t> search;
  bool search_backward = true;
  std::vector<std::uint32_t> kill;
  std::int32_t columns = 80;  // the screen width, from COLUMNS
  termios saved{};
  LineRead* current = nullptr;
};

Editor& editor();

// Runs the editing loop of one read whose request has been checked: the line's length,
// -2 for the end-of-file character on an empty line, -1 when the input ended. Characters
// are code points; with utf8 the keys are decoded from UTF-8 and the display writes it.
std::int32_t read_line(std::span<const std::uint32_t> prompt, std::uint32_t* buffer, std::int32_t capacity,
                       std::int32_t mode, bool utf8);

// A read of code points for the wide terminal lines: checks the request, sets the
// terminal up as mdeer0 does and reads at most `capacity` (up to 32,000) characters with
// a window of `columns` (0: the editor's own width). Results as mdeer0.
std::int32_t read_wide(std::span<const std::uint32_t> prompt, std::uint32_t* buffer, std::int32_t capacity,
                       std::int32_t mode, bool utf8, std::int32_t columns);

}  // namespace tavik::term
