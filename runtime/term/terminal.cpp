// The terminal layer (see terminal.h): its state and the two ways of reading a line.
#include "runtime/term/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/term/line_editor.h"

namespace tavik::term {
namespace {

constexpr std::size_t max_prompt = 255;
constexpr std::int32_t editor_normal = 1;
constexpr std::int32_t editor_silent = 2;
constexpr std::int32_t editor_end_of_file = -2;

// The prompt array is not NUL-terminated; only its first prompt_length bytes count, and that
// length stays within 0 to max_prompt. The editor flag is set only by a successful open and
// cleared by the close.
struct Terminal {
  bool open = false;
  bool editor = false;  // lines are read through the line editor
  bool stdin_tty = false;
  std::array<char, max_prompt> prompt{};
  std::size_t prompt_length = 0;

  std::string_view pending() const { return {prompt.data(), prompt_length}; }
};

// The one instance is built at the first call and shared by all routines here without a lock.
Terminal& terminal() {
  static Terminal state;
  return state;
}

void write_out(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

// Copies the line into the caller's 80-byte buffer, blank-padded.
void deliver(char* buffer, std::string_view line) {
  // The line must have at most 80 characters, which both readers ensure by collecting into an
  // array of that size. No NUL is added: "bob" becomes 3 characters and 77 blanks.
  if (!line.empty()) std::memcpy(buffer, line.data(), line.size());
  std::fill(buffer + line.size(), buffer + terminal_line, ' ');
}

// A signal can interrupt the call, above all while TCSADRAIN waits for output, so EINTR means
// another try and not a failure.
int set_input(const termios& t, int when) {
  int rc;
  do {
    rc = tcsetattr(0, when, &t);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Reads up to a line feed or the end of input; characters beyond 80 are dropped.
std::int32_t read_stdin(Terminal& t, char* buffer, bool silent) {
  // stdin_tty is filled in by the open, so a read without one asks the system itself.
  const bool tty = t.open ? t.stdin_tty : isatty(0) != 0;
  write_out(t.pending());
  t.prompt_length = 0;
  termios saved{};
  if (tty) {
    if (tcgetattr(0, &saved) != 0) return read_error;
    termios line = saved;
    if (silent) {
      line.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    } else {
      line.c_lflag |= ECHO;
    }
    line.c_lflag |= ICANON;
    line.c_iflag |= ICRNL;
    if (set_input(line, TCSADRAIN) != 0) return read_error;
  }
  // A prompt without a line feed normally waits in the stdio buffer until here. The mode is
  // already set when it appears, so an answer to a silent prompt is typed with the echo off.
  std::fflush(stdout);
  std::array<char, terminal_line> text{};
  std::size_t n = 0;
  bool cut = false, any = false;
  int c;
  for (;;) {
    c = std::getc(stdin);
    // An interrupted read also looks like EOF. Clearing the error and going on keeps the
    // characters collected so far.
    if (c == EOF && std::ferror(stdin) && errno == EINTR) {
      std::clearerr(stdin);
      continue;
    }
    if (c == EOF || c == '\n') break;
    any = true;
    if (n < text.size()) {
      text[n++] = static_cast<char>(c);
    } else {
      // The excess is still consumed, so the next read starts at the next line: of 100 characters,
      // 80 are kept, 20 dropped and the status is -1.
      cut = true;
    }
  }
  if (c == EOF) std::clearerr(stdin);  // a terminal may deliver more after its end-of-file
  std::int32_t result = cut ? read_cut : read_ok;
  if (tty && set_input(saved, TCSANOW) != 0) result = read_error;
  std::string_view got(text.data(), n);
  deliver(buffer, got);
  // End of input is reported only when nothing preceded it. A last line without a line feed is
  // returned as a normal line, and the read after it gives 4.
  if (c == EOF && !any) return read_end_of_input;
  // Without a terminal nothing echoes the input, so the line is written back to complete the
  // output. A silent read writes only the line feed, which the switched-off echo did not show.
  if (!tty && !silent) write_out(got);
  if (!tty || silent) write_out("\n");
  return result;
}

std::int32_t read_editor(Terminal& t, char* buffer, bool silent) {
  std::array<char, terminal_line> text{};
  std::fflush(stdout);  // what was written through standard output comes first
  std::int32_t n = mdeer0(t.prompt.data(), static_cast<std::int32_t>(t.prompt_length), text.data(),
                          terminal_line, silent ? editor_silent : editor_normal);
  t.prompt_length = 0;
  // A negative n is a status, not a length, and delivers a blank line.
  deliver(buffer, std::string_view(text.data(), static_cast<std::size_t>(std::max(n, 0))));
  // The editor's -2 means end of file, while -2 in this layer's statuses is read_error, so it has
  // to be translated to 4 before the general test for negative values.
  if (n == editor_end_of_file) return read_end_of_input;
  return n < 0 ? read_error : read_ok;
}

}  // namespace
}  // namespace tavik::term

TAVIK_API void otfmd0_c(std::int32_t* status) {
  using namespace tavik::term;
  Terminal& t = terminal();
  if (fcntl(0, F_GETFD) == -1) {
    *status = -1;
    return;
  }
  t.stdin_tty = isatty(0) != 0;
  // The order matters: the editor is started only for a terminal with TAVIK_NOEDIT unset. Any
  // value of the variable counts, even an empty one, and an editor that does not start leaves
  // plain reads in use.
  t.editor = t.stdin_tty && std::getenv("TAVIK_NOEDIT") == nullptr && mdeeb0() == 0;
  t.prompt_length = 0;
  t.open = true;
  *status = 0;
}

TAVIK_API void otfmd0(std::int32_t* status) { otfmd0_c(status); }

TAVIK_API void rftmd0_c(char* buffer, std::int32_t* status) {
  using namespace tavik::term;
  Terminal& t = terminal();
  // The status word is both request and result, so the request is taken before the read overwrites
  // it.
  const bool silent = *status == silent_request;
  *status = t.open && t.editor ? read_editor(t, buffer, silent) : read_stdin(t, buffer, silent);
}

TAVIK_API void rftmd0(char* buffer, std::int32_t* status) { rftmd0_c(buffer, status); }

TAVIK_API void wttmd0_c(std::int32_t mode, const char* text, std::int32_t length) {
  using namespace tavik::term;
  Terminal& t = terminal();
  std::string_view s(text, static_cast<std::size_t>(std::max(length, 0)));
  if (mode == 1) {
    // What does not fit is dropped without notice: after 200 bytes, a second text of 200 adds 55.
    // The subtraction cannot wrap because prompt_length never exceeds max_prompt.
    std::size_t n = std::min(s.size(), max_prompt - t.prompt_length);
    if (n > 0) std::memcpy(t.prompt.data() + t.prompt_length, s.data(), n);
    t.prompt_length += n;
    return;
  }
  write_out(t.pending());
  t.prompt_length = 0;
  write_out(s);
  write_out("\n");
  const bool editor = t.open && t.editor;
  if (editor) write_out("\r");
  if (!editor && mode == 2) std::fflush(stdout);
}

TAVIK_API void wttmd0(const std::int32_t* mode, const char* text, const std::int32_t* length) {
  wttmd0_c(*mode, text, *length);
}

TAVIK_API void lftmd0_c(std::int32_t n) {
  if (n < 1) return;
  std::fputc('\r', stdout);
  for (std::int32_t i = 0; i < n; ++i) std::fputc('\n', stdout);
}

TAVIK_API void lftmd0(const std::int32_t* n) { lftmd0_c(*n); }

TAVIK_API void ctfmd0_c() {
  using namespace tavik::term;
  Terminal& t = terminal();
  // Clearing the flags below makes a second close do no more than flush.
  if (t.open && t.editor) mdeee0();
  std::fflush(stdout);
  t.open = false;
  t.editor = false;
}

TAVIK_API void ctfmd0() { ctfmd0_c(); }
