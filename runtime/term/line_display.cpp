// The line editor's display (see line_display.h).
#include "runtime/term/line_display.h"

#include <algorithm>
#include <vector>

#include "runtime/term/char_class.h"

namespace tavik::term {
namespace {

// Draws a prompt and a scrolling window onto the edited line, sending the terminal just what has
// changed. A call of start prints the prompt, fixes the window width and blanks screen_, so it has
// to come before update. Then update expands the line, chooses the offset, builds the wanted
// window and compares it with screen_. Both screen_ and column_ have to match the terminal,
// because cursor movement to the right reprints characters from screen_.
constexpr std::int32_t tab_width = 8;
constexpr std::int32_t min_window = 15;

// Whether a character is shown as itself: in UTF-8 everything from U+00A0 is.
bool printable(std::uint32_t c, bool utf8) {
  if (c < 0x80 || !utf8) return c <= 0xFF && Isprint(static_cast<std::int32_t>(c)) != 0;
  return c >= 0xA0;
}

// The displayed form of a line: its columns and the column where each character starts.
struct Expanded {
  std::vector<std::uint32_t> text;
  std::vector<std::int32_t> start;
  std::int32_t width = 0;

  Expanded(std::span<const std::uint32_t> line, bool utf8) {
    text.reserve(line.size() + 8);
    start.reserve(line.size() + 1);
    for (const std::uint32_t c : line) {
      start.push_back(static_cast<std::int32_t>(text.size()));
      if (c == '\t') {
        // A tab already on a multiple of 8 still takes eight columns. The line "a\tb" gives the
        // starts 0, 1, 8 and the end entry 9.
        do {
          text.push_back(' ');
        } while (text.size() % tab_width != 0);
      } else if (!printable(c, utf8)) {
        text.push_back('^');
        // Flipping bit 64 turns 0x01 into "A" and 0x7F into "?".
        text.push_back((c ^ 64) & 0xFF);
      } else {
        text.push_back(c);
      }
    }
    width = static_cast<std::int32_t>(text.size());
    // The extra entry gives a cursor behind the last character its column.
    start.push_back(width);
  }
  std::uint32_t at(std::int32_t col) const { return col < width ? text[static_cast<std::size_t>(col)] : ' '; }
};

}  // namespace

void Display::start(std::span<const std::uint32_t> prompt, std::int32_t columns, Output& out) {
  // Just a view is kept: the prompt's characters must outlive later move_to and redraw calls.
  prompt_ = prompt;
  columns_ = columns;
  std::int32_t col = 0;
  bool one_line = true;
  for (const std::uint32_t c : prompt) {
    if (c == '\t') {
      col = (col / tab_width + 1) * tab_width;
      one_line = false;
    } else if (c == '\n' || c == '\r') {
      col = 0;
      one_line = false;
    } else {
      ++col;
      if (!printable(c, out.utf8())) one_line = false;
    }
    if (col >= columns) {  // the terminal wraps long prompts
      col -= columns;
      one_line = false;
    }
    out.put_char(c);
  }
  if (columns - col < min_window) {
    out.put("\r\n");
    width_ = columns - 2;
    one_line = false;
  } else {
    // For 80 columns and a prompt of 2 the window is 77 wide.
    width_ = columns - col - 1;
  }
  simple_prompt_ = one_line;
  offset_ = 0;
  column_ = 0;
  screen_.fill(' ');
}

void Display::put_screen(std::int32_t from, std::int32_t to, Output& out) const {
  // Only columns the screen copy holds can be redrawn.
  const std::int32_t first = std::max(from, 0);
  const std::int32_t end = std::min(to, max_columns);
  for (std::int32_t j = first; j < end; ++j) out.put_char(screen_[static_cast<std::size_t>(j)]);
}

void Display::move_to(std::int32_t target, Output& out) {
  if (target < column_) {
    const std::int32_t distance = column_ - target;
    // Reprinting costs the prompt plus target characters, backspacing costs the distance: with a
    // prompt of 2, going from column 40 to 3 sends 5 characters after the return instead of 37
    // backspaces.
    if (simple_prompt_ && static_cast<std::int32_t>(prompt_.size()) + target <= distance) {
      out.put('\r');
      for (const std::uint32_t c : prompt_) out.put_char(c);
      put_screen(0, target, out);
    } else {
      for (std::int32_t i = 0; i < distance; ++i) out.put('\b');
    }
  } else if (target > column_) {
    put_screen(column_, target, out);
  }
  column_ = target;
}

void Display::update(std::span<const std::uint32_t> line, std::int32_t cursor, Output& out) {
  const Expanded e(line, out.utf8());
  const std::int32_t at = e.start[static_cast<std::size_t>(cursor)];
  const std::int32_t text_columns = width_ - 1;
  // With a width of 37 and offset 0, a cursor at 50 gives 50 - 18 - 1 = 31 and so stands at window
  // column 19.
  if (at < offset_ || at >= offset_ + text_columns) offset_ = std::max(0, at - width_ / 2 - 1);

  std::array<std::uint32_t, max_columns> want{};
  for (std::int32_t j = 0; j < text_columns; ++j) want[static_cast<std::size_t>(j)] = e.at(offset_ + j);
  const bool left = offset_ > 0;
  const bool right = e.width > offset_ + text_columns;
  want[static_cast<std::size_t>(text_columns)] = left && right ? '*' : left ? '<' : right ? '>' : ' ';

  std::int32_t first = -1, last = -1;
  for (std::int32_t j = 0; j < width_; ++j) {
    if (want[static_cast<std::size_t>(j)] != screen_[static_cast<std::size_t>(j)]) {
      if (first < 0) first = j;
      last = j;
    }
  }
  if (first >= 0) {
    move_to(first, out);  // the columns before `first` have not changed
    // put_screen prints from screen_, so the new contents must be there first.
    std::copy_n(want.begin(), width_, screen_.begin());
    put_screen(first, last + 1, out);
    column_ = last + 1;
  }
  move_to(at - offset_, out);
}

void Display::redraw(std::span<const std::uint32_t> line, std::int32_t cursor, Output& out) {
  out.put("\n\r");
  start(prompt_, columns_, out);
  update(line, cursor, out);
}

void Display::show_at_cursor(char c, Output& out) {
  out.put(c);
  // Recording the character makes the next update see a difference and overwrite it.
  screen_[static_cast<std::size_t>(column_)] = static_cast<std::uint8_t>(c);
  ++column_;
}

void Display::show_whole(std::span<const std::uint32_t> line, Output& out) {
  const Expanded e(line, out.utf8());
  if (offset_ == 0 && e.width < width_) return;  // already in view
  move_to(0, out);
  for (const std::uint32_t c : e.text) out.put_char(c);
  // Blanks cover what is left of the old window. screen_ is not brought along, so start must run
  // before another update.
  for (std::int32_t col = e.width; col < width_; ++col) out.put(' ');
  column_ = std::max(e.width, width_);
}

}  // namespace tavik::term
