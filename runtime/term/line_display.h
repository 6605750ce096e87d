// The line editor's single-line display: the prompt, then a window onto the line being
// edited that scrolls horizontally to keep the cursor visible.
//
// The line is shown with tabs expanded to the next multiple of 8 and control characters
// as a caret followed by the character with bit 64 flipped; every other character takes
// one column. The last window column holds
// a marker: blank when the whole line is visible, "<" or ">" when text is hidden on the
// left or right, "*" when on both sides. Updates rewrite only the columns that differ
// from the copy of what is on the screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "runtime/platform/api.h"
#include "runtime/term/editor_keys.h"

namespace tavik::term {

// Widest screen the editor handles.
inline constexpr std::int32_t max_columns = 264;

class Display {
 public:
  // Lays out and writes the prompt; the window is the rest of its last line less one
  // column, or a line of its own (columns - 2 wide) when fewer than 15 columns remain.
  void start(std::span<const std::uint32_t> prompt, std::int32_t columns, Output& out);
  // Brings the screen up to date with the line and its cursor.
  void update(std::span<const std::uint32_t> line, std::int32_t cursor, Output& out);
  // Starts a new screen line and draws prompt and line again.
  void redraw(std::span<const std::uint32_t> line, std::int32_t cursor, Output& out);
  // Writes a character at the cursor's place, to be replaced by the next update.
  void show_at_cursor(char c, Output& out);
  // Shows the whole line when part of it is hidden (for the end of a read).
  void show_whole(std::span<const std::uint32_t> line, Output& out);

 private:
  void move_to(std::int32_t column, Output& out);
  void put_screen(std::int32_t from, std::int32_t to, Output& out) const;

  std::span<const std::uint32_t> prompt_;
  std::int32_t columns_ = 80;
  bool simple_prompt_ = false;  // one line of printable characters, the window behind it
  std::int32_t width_ = 0;      // window columns, the marker column included
  std::int32_t offset_ = 0;     // first column of the displayed line in the window
  std::int32_t column_ = 0;     // terminal cursor, relative to the window
  std::array<std::uint32_t, max_columns> screen_{};
};

}  // namespace tavik::term

// Brings the display of the line being read up to date (nothing outside a read).
TAVIK_API void sc_screen();
