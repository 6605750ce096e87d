// Record/playback (see test_monitor.h): the test monitor's terminal record `comtm0`, the
// keyboard and screen files, and the reads and writes that go through them.
#include "runtime/term/test_monitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "runtime/files/seqfile_channel.h"
#include "runtime/platform/identity.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/version_text.h"
#include "runtime/term/stop_message.h"
#include "runtime/term/terminal.h"

namespace tavik::term {
namespace {

// Passes terminal lines through a keyboard file and a screen file on their way to or from the
// rftmd0_c and wttmd0_c layer. The mode, taken once from the environment, decides between
// recording, playback and plain pass-through. bestm0 opens both files and then the terminal layer,
// and must run before lines can be recorded or played. Reads enter through rftmd1 and writes
// through wttmd1_c; both end in write_screen, which joins the prompt held in the shared
// TestMonitor with the text that completes it.
constexpr std::size_t max_prompt = 255;
constexpr std::int32_t keyboard_record = 80;
constexpr std::int32_t screen_record = 83;
constexpr std::int32_t open_read = 1;   // text lines, read
constexpr std::int32_t open_write = 2;  // text lines, written from the start
constexpr std::int32_t channel_end_of_file = 100;
constexpr std::int32_t end_of_keyboard_file = 1;
constexpr int private_mode = 0600;

// The test monitor's terminal record.
struct TestMonitor {
  bool silent = false;  // TAVIK_TM_SILENT: playback shows nothing
  bool step = false;    // TAVIK_TM_STEP: playback waits for Enter after each line
  std::array<std::int32_t, 3> keyboard{};
  std::array<std::int32_t, 3> screen{};
  std::int32_t mode = 0;  // 0 until parsed
  // At most max_prompt, because wttmd1_c clips to the room left; write_screen relies on that bound
  // when it subtracts this from the record size.
  std::size_t prompt_length = 0;
  std::array<char, max_prompt> prompt{};
  // Set only after both opens succeeded; until then writes to the files are skipped and playback
  // reads give read_error.
  bool files_opened = false;
};

TestMonitor& monitor() {
  static TestMonitor state;
  return state;
}

bool recording_or_playing(std::int32_t mode) { return mode == tm_record || mode == tm_playback; }

// A TAVIK_TM_ variable's value (its first 64 characters) without trailing blanks.
std::string_view env_value(std::string_view name, std::array<char, env_value_bytes>& value) {
  std::int32_t n = 0;
  mdrenv_c(value.data(), &n, name.data(), static_cast<std::int32_t>(name.size()));
  std::string_view v(value.data(), static_cast<std::size_t>(n));
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

// Blanks alone count as unset, while any other value, even 0, turns the flag on.
bool env_set(std::string_view name) {
  std::array<char, env_value_bytes> value{};
  return !env_value(name, value).empty();
}

// Makes sure a record file about to be written starts out readable by its owner only: a
// regular file of that name is replaced by a fresh one (so that nobody keeps it open from
// before), anything else is left to the open.
void prepare_private_file(std::string_view name) {
  std::array<char, path_capacity> path{};
  if (name.size() >= path.size()) return;
  std::memcpy(path.data(), name.data(), name.size());
  const std::int32_t search_list = 0;
  if (mdrpth(&search_list, path.data()) != 0) return;
  // O_EXCL fails with EEXIST when anything already has the name, a symbolic link included, so a
  // success means a fresh file.
  int fd = ::open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_mode);
  if (fd < 0 && errno == EEXIST) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link does not count as a regular file and is
    // not removed.
    if (::lstat(path.data(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.data()) == 0) {
      fd = ::open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_mode);
    } else {
      // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open of a FIFO without a
      // reader from hanging.
      fd = ::open(path.data(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
  }
  if (fd < 0) return;
  struct stat st {};
  // The umask may have cleared bits at creation, and an old file that could not be removed has its
  // own mode, so it is set here; devices keep theirs.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, private_mode);
  ::close(fd);
}

bool open_file(std::array<std::int32_t, 3>& control, std::int32_t code, std::int32_t length,
               std::string_view name) {
  if (code == open_write) prepare_private_file(name);
  std::array<char, path_capacity + 1> field{};
  std::memcpy(field.data(), name.data(), std::min(name.size(), static_cast<std::size_t>(path_capacity)));
  control = {code, 0, length};
  mdrsan(control.data(), field.data());
  return control[seq_code] == 0;
}

std::int32_t write_record(std::array<std::int32_t, 3>& control, std::string_view text) {
  control[seq_code] = 0;
  control[seq_length] = static_cast<std::int32_t>(text.size());
  mdrsaw(control.data(), reinterpret_cast<const std::uint8_t*>(text.data()));
  return control[seq_code];
}

// A screen-file record: the pending screen prompt and the text; the prompt is emptied.
void write_screen(TestMonitor& m, std::string_view text, std::string_view failure) {
  if (!m.files_opened) return;
  std::array<char, max_prompt + keyboard_record> record{};
  // The record holds 255 + 80 = 335 bytes: after a prompt of 10 characters, up to 325 of the text
  // fit and the rest is cut.
  std::size_t n = std::min(text.size(), record.size() - m.prompt_length);
  std::memcpy(record.data(), m.prompt.data(), m.prompt_length);
  // A silent line arrives as a default string_view with a null pointer, which memcpy must not be
  // given even for zero bytes.
  if (n > 0) std::memcpy(record.data() + m.prompt_length, text.data(), n);
  std::int32_t rc = write_record(m.screen, std::string_view(record.data(), m.prompt_length + n));
  m.prompt_length = 0;
  if (rc != 0) stop_with_code(failure, rc);
}

std::string_view trimmed(const char* buffer) {
  std::string_view line(buffer, terminal_line);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

void record_line(TestMonitor& m, const char* buffer, bool silent) {
  std::string_view line = trimmed(buffer);
  if (m.files_opened) {
    std::int32_t rc = write_record(m.keyboard, line);
    if (rc != 0) stop_with_code("RFTMD1: Error when writing on keyboard-file. RCODE = ", rc);
  }
  // Silent input still goes through as an empty text, so that the pending prompt is written and
  // cleared.
  write_screen(m, silent ? std::string_view() : line, "RFTMD1: Error when writing on screen-file. RCODE = ");
}

// Playback: the next keyboard-file record instead of the terminal.
std::int32_t play_line(TestMonitor& m, char* buffer, bool silent) {
  std::fill(buffer, buffer + terminal_line, ' ');
  if (!m.files_opened) return read_error;
  mdrsar(m.keyboard.data(), reinterpret_cast<std::uint8_t*>(buffer));
  const std::int32_t rc = m.keyboard[seq_code];
  std::int32_t status = read_ok;
  if (rc == read_cut) {
    status = read_cut;
  } else if (rc == channel_end_of_file) {
    // A last line without its line feed still counts; after it the file has ended.
    if (m.keyboard[seq_length] == 0) return end_of_keyboard_file;
  } else if (rc != 0) {
    report_code("RFTMD1: Error when reading from keyboard-file. RCODE = ", rc);
    return read_error;
  }
  std::string_view line = trimmed(buffer);
  write_screen(m, silent ? std::string_view() : line, "RFTMD1: Error when writing on screen-file. RCODE = ");
  std::string_view shown = silent ? std::string_view() : line;
  // Step is tested before silent, so with both flags set the line is still shown and waited on.
  if (m.step) {
    wttmd0_c(1, shown.data(), static_cast<std::int32_t>(shown.size()));
    std::array<char, terminal_line> answer{};
    std::int32_t answer_status = 0;
    rftmd0_c(answer.data(), &answer_status);
    // Without further input no Enter can come, so the process stops instead of running on
    // unattended.
    if (answer_status == read_end_of_input) stop_process();
  } else if (!m.silent) {
    wttmd0_c(0, shown.data(), static_cast<std::int32_t>(shown.size()));
  }
  return status;
}

}  // namespace

std::int32_t terminal_test_mode() {
  TestMonitor& m = monitor();
  // Zero means not yet parsed; once the mode is stored, later changes to the environment have no
  // effect.
  if (m.mode == 0) m.mode = test_monitor_mode_from_env();
  return m.mode;
}

}  // namespace tavik::term

TAVIK_API std::int32_t begtm0(std::int32_t* mode) {
  std::int32_t test = tavik::term::terminal_test_mode() == tavik::tm_normal ? 0 : 1;
  if (mode != nullptr) *mode = test;
  return test;
}

TAVIK_API void bestm0(std::int32_t* status) {
  using namespace tavik;
  using namespace tavik::term;
  TestMonitor& m = monitor();
  const std::int32_t mode = terminal_test_mode();
  // A second open must not reopen the files, since opening for writing starts them over; only
  // otfmd0_c runs again.
  if (recording_or_playing(mode) && !m.files_opened) {
    std::array<char, env_value_bytes> keyboard_value{}, screen_value{};
    std::string_view keyboard = env_value("TAVIK_TM_KEYBOARD", keyboard_value);
    std::string_view screen = env_value("TAVIK_TM_SCREEN", screen_value);
    if (keyboard.empty()) keyboard = "kboard.rec";
    if (screen.empty()) screen = mode == tm_record ? "screen.rec" : "screen.ply";
    if (!open_file(m.screen, open_write, screen_record, screen))
      stop_with("BESTM0: Error opening screen-file.");
    // Playback opens for reading, which bypasses prepare_private_file and so leaves the recording
    // as it is.
    if (!open_file(m.keyboard, mode == tm_playback ? open_read : open_write, keyboard_record, keyboard)) {
      stop_with("BESTM0: Error opening keyboard-file.");
    }
    m.silent = env_set("TAVIK_TM_SILENT");
    m.step = env_set("TAVIK_TM_STEP");
    m.files_opened = true;
  }
  otfmd0_c(status);
}

TAVIK_API void otfmd1(std::int32_t* status) {
  using namespace tavik::term;
  if (recording_or_playing(terminal_test_mode())) {
    bestm0(status);
  } else {
    otfmd0_c(status);
  }
}

TAVIK_API void rftmd1(char* buffer, std::int32_t* status) {
  using namespace tavik;
  using namespace tavik::term;
  TestMonitor& m = monitor();
  // Taken before the read, because *status is both request and result and is overwritten below.
  const bool silent = *status == silent_request;
  switch (terminal_test_mode()) {
    case tm_record:
      rftmd0_c(buffer, status);
      if (*status == read_ok || *status == read_cut) record_line(m, buffer, silent);
      break;
    case tm_playback:
      *status = play_line(m, buffer, silent);
      break;
    default:
      rftmd0_c(buffer, status);
      break;
  }
}

TAVIK_API void wttmd1_c(std::int32_t mode, const char* text, std::int32_t length) {
  using namespace tavik;
  using namespace tavik::term;
  TestMonitor& m = monitor();
  const std::int32_t tm = terminal_test_mode();
  if (recording_or_playing(tm)) {
    std::string_view s(text, static_cast<std::size_t>(std::max(length, 0)));
    if (mode == 1) {
      // Text past 255 characters is dropped: with 250 held, a prompt of 10 adds its first 5.
      std::size_t n = std::min(s.size(), max_prompt - m.prompt_length);
      if (n > 0) std::memcpy(m.prompt.data() + m.prompt_length, s.data(), n);
      m.prompt_length += n;
    } else {
      write_screen(m, s, "WTTMD1: Error when writing on screen file. RCODE = ");
    }
    if (tm == tm_playback && m.silent) return;
  }
  wttmd0_c(mode, text, length);
}

TAVIK_API void lftmd1_c(std::int32_t n) {
  using namespace tavik::term;
  if (!recording_or_playing(terminal_test_mode())) {
    lftmd0_c(n);
    return;
  }
  // Written one by one so that each blank line reaches the screen file; the first also completes a
  // pending prompt.
  for (std::int32_t i = 0; i < n; ++i) wttmd1_c(0, "", 0);
}

// files_opened stays set, so an open after this close goes on with the same files.
TAVIK_API void ctfmd1() { ctfmd0_c(); }
