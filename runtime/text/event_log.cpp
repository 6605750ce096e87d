// Event log and operator alerts (see event_log.h).
//
// Owns the process-wide sink and alert settings (plain words without a lock: the host
// sets them once at start) and the composition of events into lines. Events are logged
// from any thread: appends to the memory buffer take one lock, so that lines from
// different threads neither overwrite nor interleave with each other. Event text is
// built in one 500-byte buffer; names that reach an event come from users, so every
// write into it is bounded and a long event is cut rather than overrun.
#include "runtime/text/event_log.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/clock.h"
#include "runtime/platform/fatal.h"
#include "runtime/platform/spf.h"
#include "runtime/platform/status.h"

namespace tavik {
namespace {

constexpr std::int32_t line_width = 80;
constexpr std::int32_t sink_write_failed = -21202;

// Severity headers, by code 1..8; each begins with three blanks.
constexpr std::array<std::string_view, 9> severity_headers = {
    "   <Unknown type>", "   <Information>", "   <Warning>",  "   <Error>",  "   <Internal error>",
    "   <Fatal error>",  "   <Audit>",       "   <Trace>",    "   <Alert>",
};

// Sink and alert settings.
std::int32_t log_mode = 0;
std::int32_t* log_memory_buffer = nullptr;
LogLineRoutine log_routine = nullptr;
std::int32_t alert_mode = 0;
const char* alert_recipients = nullptr;
const char* alert_database = nullptr;

// Guards the used-length word and the text of every memory buffer.
std::mutex memory_sink_lock;

char printable(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 32 && b <= 126) || b >= 160 ? c : '^';
}

// The lines of one event, NUL-ended, in a bounded buffer.
class EventText {
 public:
  // Bytes written on the current line.
  std::int32_t column() const { return column_; }
  std::int32_t room() const { return line_width - column_; }

  void put(char c) {
    // One byte stays free for the NUL of the last line.
    if (used_ < event_text_size - 1) {
      text_[used_++] = c;
      ++column_;
    }
  }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  // put() always leaves a byte for this NUL; only an empty line can find no room.
  void end_line() {
    column_ = 0;
    if (used_ < event_text_size) {
      text_[used_++] = '\0';
      ++lines_;
    }
    if (used_ >= event_text_size - 1) full_ = true;
  }
  bool full() const { return full_; }

  // Ends the last line: its trailing blank (left by the last piece) becomes the NUL.
  void finish() {
    if (column_ == 0) return;
    if (text_[used_ - 1] == ' ') {
      --used_;
    }
    end_line();
  }

  const char* data() const { return text_.data(); }
  std::int32_t lines() const { return lines_; }

 private:
  std::array<char, event_text_size> text_{};
  std::int32_t used_ = 0;
  std::int32_t column_ = 0;
  std::int32_t lines_ = 0;
  bool full_ = false;
};

void put_header(EventText& event, std::int32_t severity) {
  char digits[16];
  pdtmd0(digits);
  char stamp[32];
  std::size_t n = spfn(stamp, "%c%c%c%c-%c%c-%c%c %c%c:%c%c:%c%c.%c%c", digits[0], digits[1], digits[2],
                       digits[3], digits[4], digits[5], digits[6], digits[7], digits[8], digits[9], digits[10],
                       digits[11], digits[12], digits[13], digits[14], digits[15]);
  event.put({stamp, n});
  bool known = severity >= 1 && severity < static_cast<std::int32_t>(severity_headers.size());
  event.put(severity_headers[known ? severity : 0]);
  event.end_line();
}

// A text piece: trailing blanks dropped, broken after the last blank that fits.
void put_text_piece(EventText& event, std::string_view slice) {
  while (!slice.empty() && slice.back() == ' ') slice.remove_suffix(1);
  while (static_cast<std::int32_t>(slice.size()) + 1 > event.room() && !event.full()) {
    auto room = static_cast<std::size_t>(event.room());
    std::size_t cut = room;
    if (auto blank = slice.substr(0, room).rfind(' '); blank != std::string_view::npos) cut = blank + 1;
    for (char c : slice.substr(0, cut)) event.put(printable(c));
    event.end_line();
    slice.remove_prefix(cut);
  }
  for (char c : slice) event.put(printable(c));
  event.put(' ');
}

// The decimal text of an event integer in a field of ten characters.
std::string_view integer_text(std::int32_t value, std::span<char> buffer) {
  if (value == static_cast<std::int32_t>(0x80000000)) return "<UNDEFINED>";
  std::size_t n = spfn(buffer, "%d", value);
  if (n > 10) return "<OVERFLOW>";
  return {buffer.data(), n};
}

void put_integer_group(EventText& event, std::span<const std::int32_t> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    char buffer[16];
    auto text = integer_text(values[i], buffer);
    if (static_cast<std::int32_t>(text.size()) + 2 > event.room() && event.column() > 0) event.end_line();
    event.put(text);
    if (i + 1 < values.size()) event.put(", ");
  }
  event.put(' ');
}

// Writes one line and a newline to descriptor 1, continuing after partial writes.
bool write_line_to_descriptor(const char* line, std::size_t length, std::int32_t* status) {
  std::string out(line, length);
  out.push_back('\n');
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(1, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      set_status(status, sink_write_failed, os_errno_word(os_op("write"), n < 0 ? errno : EIO));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes one line through the sink; false (with the status set) on failure.
bool write_log_line(const char* line, std::int32_t* status) {
  std::size_t length = std::strlen(line);
  if (length > static_cast<std::size_t>(line_width)) {
    set_status(status, -1);
    return false;
  }
  set_status(status, 0);
  switch (log_mode) {
    case 0:
      status[0] = mdrwfm_c(line, 0, static_cast<std::int32_t>(length));
      return status[0] == 0;
    case 1:
      if (log_memory_buffer != nullptr) mdrwol_ml(log_memory_buffer, line);
      return write_line_to_descriptor(line, length, status);
    case 2:
      return write_line_to_descriptor(line, length, status);
    case 3:
      if (log_routine != nullptr) log_routine(0, line, static_cast<std::int32_t>(length));
      return true;
    default:
      return true;
  }
}

// The alert's mail goes to the mail program without a shell: the message sits in a
// private temporary file, the recipients are separate arguments after "--".
bool send_alert_mail(std::string_view recipients, const std::string& message) {
  char path[] = "/tmp/alert.mail.XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  bool written = ::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size()) &&
                 lseek(fd, 0, SEEK_SET) == 0;
  bool sent = false;
  if (written) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < recipients.size()) {
      auto start = recipients.find_first_not_of(" \t", pos);
      if (start == std::string_view::npos) break;
      auto end = recipients.find_first_of(" \t", start);
      if (end == std::string_view::npos) end = recipients.size();
      words.emplace_back(recipients.substr(start, end - start));
      pos = end;
    }
    std::vector<char*> argv;
    std::string program = "mail", separator = "--";
    argv.push_back(program.data());
    argv.push_back(separator.data());
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      dup2(fd, 0);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int child_status = 0;
    if (child > 0) {
      while (waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
      }
      sent = WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0;
    }
  }
  close(fd);
  unlink(path);
  return sent;
}

}  // namespace
}  // namespace tavik

TAVIK_API std::int32_t dgevl1_c(std::int32_t, std::int32_t severity, const char* text,
                                const std::int32_t* integers, const std::int32_t* pieces, std::int32_t count) {
  using namespace tavik;
  EventText event;
  put_header(event, severity);
  for (std::int32_t i = 0; i < count && !event.full(); ++i) {
    std::int32_t p = pieces[i];
    if (p == 0) {
      event.end_line();
    } else if (p > 0) {
      put_text_piece(event, {text, static_cast<std::size_t>(p)});
      text += p;
    } else {
      auto n = static_cast<std::size_t>(-static_cast<std::int64_t>(p));
      put_integer_group(event, {integers, n});
      integers += n;
    }
  }
  event.finish();
  std::int32_t status[2];
  mdrwol_c(status, 0, event.data(), event.lines());
  if (severity == event_internal_error || severity == event_fatal_error || severity == event_alert) {
    std::int32_t alert_status[2];
    mdropr_c(alert_status, event.data(), event.lines());
  }
  if (severity == event_internal_error) {
    // The abort that follows would drop whatever the standard stream still buffers.
    std::fflush(stdout);
    mdrtcp_c(4);
  }
  if (severity == event_fatal_error) mdrtcp_c(3);
  return status[0];
}

TAVIK_API std::int32_t dgevl2_c(std::int32_t ignored, std::int32_t severity, const char* text,
                                const std::int32_t* integers, std::int32_t length) {
  return dgevl1_c(ignored, severity, text, integers, &length, 1);
}

TAVIK_API void dgass1_c(std::int32_t ignored, const char* text, std::int32_t length) {
  dgevl1_c(ignored, tavik::event_internal_error, text, nullptr, &length, 1);
  mdrtcp_c(4);  // not reached: the internal-error event stops the process
}

TAVIK_API void dgwol1_c(const char* text, std::int32_t n) {
  char line[tavik::line_width + 1];
  std::int32_t length = n < 0 ? 0 : (n > tavik::line_width ? tavik::line_width : n);
  for (std::int32_t i = 0; i < length; ++i) line[i] = tavik::printable(text[i]);
  line[length] = '\0';
  std::int32_t status[2];
  mdrwol_c(status, 0, line, -1);
}

TAVIK_API void mdrwol_c(std::int32_t* status, std::int32_t, const char* buffer, std::int32_t count) {
  tavik::set_status(status, 0);
  std::int32_t lines = count < 0 ? -count : count;
  const char* line = buffer;
  for (std::int32_t i = 0; i < lines; ++i) {
    if (!tavik::write_log_line(line, status)) return;
    line += std::strlen(line) + 1;
  }
  if (count > 0) tavik::write_log_line("", status);
}

TAVIK_API void mdrwol(std::int32_t* status, std::int32_t ignored, const char* buffer, const std::int32_t* count) {
  mdrwol_c(status, ignored, buffer, *count);
}

TAVIK_API void mdrwol0(std::int32_t mode, std::int32_t* memory_buffer) {
  tavik::log_mode = mode;
  if (mode == 1) tavik::log_memory_buffer = memory_buffer;
}

TAVIK_API void mdrwolr(LogLineRoutine routine) { tavik::log_routine = routine; }

TAVIK_API void mdrwol_ml(std::int32_t* memory_buffer, const char* line) {
  auto needed = static_cast<std::int32_t>(std::strlen(line)) + 1;
  std::lock_guard lock(tavik::memory_sink_lock);
  std::int32_t& used = memory_buffer[0];
  std::int32_t size = memory_buffer[1];
  char* text = reinterpret_cast<char*>(memory_buffer + 2);
  std::int32_t left = size - used;
  if (left <= 0) return;
  std::int32_t n = needed <= left ? needed : left;
  std::memcpy(text + used, line, static_cast<std::size_t>(n));
  used += n;
}

TAVIK_API std::int32_t mdrwfm_c(const char* buffer, std::int32_t offset, std::int32_t length) {
  if (length < 0) return -1;
  std::fwrite(buffer + offset, 1, static_cast<std::size_t>(length), stdout);
  std::fputc('\n', stdout);
  return 0;
}

TAVIK_API std::int32_t mdrwfm(const char* buffer, const std::int32_t* offset, const std::int32_t* length) {
  return mdrwfm_c(buffer, *offset, *length);
}

TAVIK_API void mdropr0(std::int32_t mode, const char* recipients, const char* database) {
  tavik::alert_mode = mode;
  if (mode == 1 || mode == 2) {
    tavik::alert_recipients = recipients;
    tavik::alert_database = database;
  }
}

TAVIK_API void mdropr_c(std::int32_t* status, const char* buffer, std::int32_t count) {
  using namespace tavik;
  set_status(status, 0);
  if (alert_mode != 1) return;
  if (count < 1 || count > 4) return set_status(status, -2);
  std::vector<std::string_view> lines;
  for (const char* line = buffer; static_cast<std::int32_t>(lines.size()) < count; line += lines.back().size() + 1) {
    lines.emplace_back(line);
  }
  openlog("Tavik database", LOG_PID, LOG_USER);
  for (auto line : lines) syslog(LOG_ALERT, "%.*s", static_cast<int>(line.size()), line.data());
  closelog();

  std::string_view recipients = alert_recipients != nullptr ? alert_recipients : "";
  recipients.remove_prefix(std::min(recipients.size(), recipients.find_first_not_of(" \t")));
  if (recipients.empty()) return;
  std::string message = "\a\r\nTavik database ";
  message += alert_database != nullptr ? alert_database : "";
  message += ":";
  for (auto line : lines) {
    message += "\r\n";
    message += line;
  }
  if (!send_alert_mail(recipients, message)) set_status(status, -9);
}

TAVIK_API void mdropr(std::int32_t* status, const char* buffer, const std::int32_t* count) {
  mdropr_c(status, buffer, *count);
}
