// The line editor (see line_editor.h): the process's editor state, its start and end,
// and the terminal set-up around each read.
#include "runtime/term/line_editor.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <array>
#include <string_view>

#include "runtime/term/editor_state.h"

namespace tavik::term {
namespace {

// Keeps the process's one editor and puts the terminal into raw mode around a read. mdeeb0 comes
// first: it sets up history and width once, saves the terminal settings, binds the keys and sets
// started. mdeer0 and read_wide check the request and go through with_raw_terminal, which switches
// the settings, runs read_line and switches back. ed_read calls the same loop without touching the
// settings. mdeee0 puts the saved settings back, and sc_scan and sc_screen work on the read that
// current points to.
constexpr std::int32_t max_prompt = 255;
constexpr std::int32_t min_columns = 15;
constexpr std::int32_t default_columns = 80;
constexpr std::int32_t terminal_read_size = 70;

std::int32_t columns_from_env() {
  const char* value = std::getenv("COLUMNS");
  std::int32_t columns = default_columns;
  if (value != nullptr) {
    std::string_view text = value;
    std::int32_t n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text has to be a number: "40x" leaves the default of 80.
    if (error == std::errc() && end == text.data() + text.size()) columns = n;
    // On overflow from_chars leaves n unchanged, so the sign decides which limit applies.
    if (error == std::errc::result_out_of_range) columns = text.starts_with('-') ? min_columns : max_columns;
  }
  return std::clamp(columns, min_columns, max_columns);
}

int get_settings(termios& t) {
  int rc;
  do {
    rc = tcgetattr(1, &t);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int set_settings(int when, const termios& t) {
  int rc;
  do {
    rc = tcsetattr(1, when, &t);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

std::int32_t special_char(const termios& t, int index) {
  cc_t c = t.c_cc[index];
  // A disabled character becomes -1, which no key byte can equal.
  return c == _POSIX_VDISABLE ? -1 : c;
}

bool valid_request(std::int32_t prompt_length, std::int32_t capacity, std::int32_t most = line_capacity) {
  // This tests initialised; started is tested in with_raw_terminal, which ed_read does not pass
  // through.
  return editor().initialised && capacity >= 0 && capacity <= most && prompt_length >= 0 &&
         prompt_length <= max_prompt;
}

// An 8-bit read: the prompt's and the line's bytes are the characters.
std::int32_t read_bytes(const char* prompt, std::int32_t prompt_length, char* buffer, std::int32_t capacity,
                        std::int32_t mode) {
  std::array<std::uint32_t, max_prompt> shown{};
  // The cast prevents sign extension where char is signed: byte 0xE9 must become 233, not
  // 0xFFFFFFE9.
  for (std::int32_t i = 0; i < prompt_length; ++i) shown[static_cast<std::size_t>(i)] = static_cast<unsigned char>(prompt[i]);
  std::array<std::uint32_t, line_capacity> line{};
  const std::int32_t n = read_line(std::span(shown.data(), static_cast<std::size_t>(prompt_length)), line.data(),
                                   capacity, mode, false);
  // A negative n copies nothing and is passed on as the status. No terminating zero is written.
  for (std::int32_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(line[static_cast<std::size_t>(i)]);
  return n;
}

// Runs a read of mode 1 or 2 with the terminal in non-canonical mode without echo.
template <typename Read>
std::int32_t with_raw_terminal(std::int32_t mode, Read read) {
  Editor& ed = editor();
  if (!ed.started || (mode != mode_normal && mode != mode_silent)) return -1;
  termios before{};
  // With echo already off the read is refused. That also turns down a second read started inside a
  // running one, since ECHO is cleared then.
  if (get_settings(before) != 0 || (before.c_lflag & ECHO) == 0) return -1;
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // A read of the terminal waits for at least one byte, with no timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (set_settings(TCSADRAIN, raw) != 0) return -1;
  std::int32_t result = read();
  // This runs for negative results too, and TCSANOW keeps keys typed ahead for the next reader.
  set_settings(TCSANOW, before);
  return result;
}

}  // namespace

Editor& editor() {
  static Editor state;
  return state;
}

std::int32_t read_wide(std::span<const std::uint32_t> prompt, std::uint32_t* buffer, std::int32_t capacity,
                       std::int32_t mode, bool utf8, std::int32_t columns) {
  if (!valid_request(static_cast<std::int32_t>(prompt.size()), capacity, wide_line_capacity)) return -1;
  return with_raw_terminal(mode, [&] {
    Editor& ed = editor();
    const std::int32_t saved = ed.columns;
    // The width given applies to this read alone; zero or less keeps the editor's own. The upper
    // limit keeps the window within the display's arrays.
    if (columns > 0) ed.columns = std::clamp(columns, min_columns, max_columns);
    const std::int32_t n = read_line(prompt, buffer, capacity, mode, utf8);
    ed.columns = saved;
    return n;
  });
}

}  // namespace tavik::term

TAVIK_API std::int32_t mdeeb0() {
  using namespace tavik::term;
  Editor& ed = editor();
  // A later start skips this block, so history and width survive mdeee0, and changes to the
  // environment are not picked up.
  if (!ed.initialised) {
    ed.history.allocate(history_lines_from_env());
    ed.columns = columns_from_env();
    ed.keys.set_read_size(isatty(0) ? terminal_read_size : 1);
    ed.initialised = true;
  }
  termios t{};
  if (get_settings(t) != 0) return -1;
  ed.saved = t;
  TerminalKeys special{special_char(t, VEOF), special_char(t, VERASE), special_char(t, VKILL)};
  if (ed.recogniser.bind_defaults(special) != 0) return -1;
  ed.started = true;
  return 0;
}

TAVIK_API std::int32_t mdeer0(const char* prompt, std::int32_t prompt_length, char* buffer,
                              std::int32_t capacity, std::int32_t mode) {
  using namespace tavik::term;
  if (!valid_request(prompt_length, capacity)) return -1;
  return with_raw_terminal(mode, [&] { return read_bytes(prompt, prompt_length, buffer, capacity, mode); });
}

TAVIK_API void mdeee0() {
  using namespace tavik::term;
  Editor& ed = editor();
  if (!ed.started) return;
  // Pending output goes out while the editor's settings still apply.
  ed.out.flush();
  set_settings(TCSANOW, ed.saved);
  ed.started = false;
}

TAVIK_API std::int32_t ed_read(const char* prompt, std::int32_t prompt_length, char* buffer,
                               std::int32_t capacity, std::int32_t mode) {
  using namespace tavik::term;
  if (!valid_request(prompt_length, capacity) || mode < mode_normal || mode > mode_nested) return -1;
  return read_bytes(prompt, prompt_length, buffer, capacity, mode);
}

TAVIK_API std::int32_t sc_defkey(const std::uint8_t* keys, std::int32_t count, std::int32_t command,
                                 std::int32_t how) {
  return tavik::term::editor().recogniser.define(keys, count, command, how);
}

TAVIK_API std::int32_t sc_scan() {
  using namespace tavik::term;
  Editor& ed = editor();
  // The second argument is also true when no read is under way.
  return ed.recogniser.scan(ed.keys, ed.current == nullptr || ed.current->length == 0);
}

TAVIK_API void sc_screen() {
  using namespace tavik::term;
  Editor& ed = editor();
  // Silent input must not reach the screen through this call either.
  if (ed.current != nullptr && ed.current->mode != mode_silent) {
    ed.current->display.update(ed.current->text(), ed.current->cursor, ed.out);
  }
}
