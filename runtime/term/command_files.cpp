// Files of the line I/O layer (dglog1): the logs, the one-shot output file and command
// files, which nest: opening one suspends the current input, and its end resumes it.
// Open failures are reported on the terminal and, with the stop option, by status 1 on
// the next read.
#include <algorithm>
#include <cstring>

#include "runtime/files/seqfile_channel.h"
#include "runtime/term/line_io.h"
#include "runtime/term/line_io_messages.h"
#include "runtime/term/line_io_state.h"
#include "runtime/term/terminal_api.h"
#include "runtime/text/number_field.h"

namespace tavik::lineio {

namespace {

// Open codes of the channel layer: text lines for reading or writing.
constexpr std::int32_t open_read = 1;
constexpr std::int32_t open_write = 2;
// The open result a command file beyond the nesting limit is refused with.
constexpr std::int32_t too_many_files = -5;
// The longest file name an open error message shows.
constexpr std::size_t shown_name = 63;

void report_open_error(State& s, std::int32_t code, const char* name) {
  if (s.stop_at_end) s.open_error_pending = true;
  std::array<char, 160> message;
  tell(open_error_text(code, name, message));
}

void open_command_file(State& s, const char* name) {
  if (s.depth >= max_depth) {
    report_open_error(s, too_many_files, name);
    return;
  }
  Control file{};
  std::int32_t result = open_file(file, open_read, line_length, name);
  if (result < 0) {
    report_open_error(s, result, name);
    return;
  }
  s.suspended[static_cast<std::size_t>(s.depth - 1)] = s.input[seq_channel];
  ++s.depth;
  s.input = file;
}

void open_log(State& s, Log log, const char* name) {
  close_file(s.logs[log]);
  std::int32_t result = open_file(s.logs[log], open_write, log_record_length, name);
  if (result < 0) report_open_error(s, result, name);
}

}  // namespace

void resume_outer_input(State& s) {
  close_file(s.input);
  if (s.depth <= 1) return;
  --s.depth;
  s.input = {0, s.suspended[static_cast<std::size_t>(s.depth - 1)], 0};
}

void close_command_files(State& s) {
  while (s.input[seq_channel] != 0) resume_outer_input(s);
  s.depth = 1;
}

std::string_view open_error_text(std::int32_t code, const char* name, std::span<char> out) {
  NameText path = name_text(name);
  std::string_view file(path.data(), std::min(std::strlen(path.data()), shown_name));
  char* end = std::copy(open_error_head.begin(), open_error_head.end(), out.data());
  end = std::copy(file.begin(), file.end(), end);
  if (code <= -1 && code >= -10) {
    std::string_view reason = open_error_reasons[-code - 1];
    end = std::copy(reason.begin(), reason.end(), end);
  } else {
    end = std::copy(open_error_unexpected.begin(), open_error_unexpected.end(), end);
    std::int32_t status = 0;
    mdrcci_c(reinterpret_cast<std::uint8_t*>(end), 0, open_error_code_width, code, &status);
    end += open_error_code_width;
  }
  return {out.data(), static_cast<std::size_t>(end - out.data())};
}

}  // namespace tavik::lineio

using namespace tavik::lineio;

TAVIK_API void dglog1_c(std::int32_t operation, const char* name) {
  State& s = state();
  switch (operation) {
    case 1:
    case 2:
    case 3:
      open_log(s, static_cast<Log>(operation - 1), name);
      break;
    case -1:
    case -2:
    case -3:
      close_file(s.logs[static_cast<std::size_t>(-operation - 1)]);
      break;
    case 4:
      open_command_file(s, name);
      break;
    case 5: {
      NameText n = name_text(name);
      std::copy_n(n.begin(), name_length, s.one_shot_name.begin());
      s.one_shot = true;
      break;
    }
    case -5:
      s.one_shot = false;
      break;
    case 6:
    case -6:
      s.logging = operation > 0;
      break;
    default:
      break;
  }
}

TAVIK_API void dglog1(const std::int32_t* operation, const char* name) { dglog1_c(*operation, name); }
