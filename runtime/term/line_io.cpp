// Line I/O (see line_io.h): opening and closing, reading a line from the current input
// with its echo and logging, writing and assembling lines, and the options.
#include "runtime/term/line_io.h"

#include <algorithm>
#include <cstring>

#include "runtime/files/seqfile_channel.h"
#include "runtime/term/line_io_messages.h"
#include "runtime/term/line_io_state.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_api.h"

namespace tavik::lineio {

namespace {

// Feeds a program its input lines from the terminal or from command files, and sends its output
// lines to the terminal and to log files. dgotf1 resets the shared state and opens the terminal;
// dgctf1 closes everything again. dgrwp1_c gets a line through read_next and passes it to
// log_input. dgwtt1_c writes a finished line to each enabled destination, and dgwtt2_c collects
// pieces in the state until such a line is complete. A channel of 0 in a control block means that
// no file is open there.
State dgcom1;

// Status of a no-terminal open, and the read results the layer gives itself.
constexpr std::int32_t no_terminal = -22;
constexpr std::int32_t pending_open_error = 1;
constexpr std::int32_t end_of_file = 100;  // sequential-file read
// The terminal layer's pending prompt holds no more than this; a longer prompt is cut.
constexpr std::int32_t prompt_capacity = 255;

std::string_view trimmed(const char* line, std::int32_t length) {
  std::string_view v(line, static_cast<std::size_t>(std::max(length, 0)));
  std::size_t end = v.find_last_not_of(' ');
  // Blanks at the front are kept; a line of nothing but blanks becomes empty.
  return end == std::string_view::npos ? std::string_view() : v.substr(0, end + 1);
}

// A prompt followed by a line, composed in a work area of its own.
class Composed {
 public:
  // The copy is unchecked: the prompt may have at most prompt_capacity characters and the line at
  // most line_length. dgrwp1_c cuts the prompt to fit.
  Composed(std::string_view prompt, std::string_view line) {
    char* end = std::copy(prompt.begin(), prompt.end(), area_.data());
    end = std::copy(line.begin(), line.end(), end);
    size_ = static_cast<std::size_t>(end - area_.data());
  }
  // The view points into this object. In calls such as tell(Composed(...).text()) the temporary
  // lives until the call has returned.
  std::string_view text() const { return {area_.data(), size_}; }

 private:
  std::array<char, prompt_capacity + line_length> area_;
  std::size_t size_ = 0;
};

void blank_line(char* buffer) { std::memset(buffer, ' ', line_length); }

// The next line of the current input; a command file that ends gives way to the input
// that opened it.
std::int32_t read_next(State& s, bool silent, std::string_view prompt, char* buffer) {
  // A pass either returns or falls back to an outer input and tries again, so several command
  // files ending together are passed over in one call.
  for (;;) {
    if (s.input[seq_channel] == 0) {
      // The prompt goes to the terminal layer just for a terminal read; for a command file it
      // appears in the echo below.
      if (!prompt.empty()) mdrwtt_c(1, prompt.data(), static_cast<std::int32_t>(prompt.size()));
      // The same variable carries the silent request in and the result out.
      std::int32_t status = silent ? term::silent_request : 0;
      mdrrft(buffer, &status);
      return status;
    }
    s.input[seq_code] = 0;
    mdrsar(s.input.data(), reinterpret_cast<std::uint8_t*>(buffer));
    std::int32_t code = s.input[seq_code];
    std::int32_t stored = s.input[seq_length];
    // A last line without a line feed still counts: the file ends on the next read.
    if (code == term::read_ok || code == term::read_cut || (code == end_of_file && stored > 0)) {
      // The caller gets a full line_length of characters: the part behind the stored text would
      // otherwise hold old contents.
      std::memset(buffer + stored, ' ', static_cast<std::size_t>(line_length - stored));
      // For silent input the echo shows the prompt alone.
      if (s.echo) tell(Composed(prompt, silent ? std::string_view() : trimmed(buffer, line_length)).text());
      return code == term::read_cut ? term::read_cut : term::read_ok;
    }
    // Other result codes, errors included, end this input just as an empty end of file does.
    resume_outer_input(s);
    if (s.stop_at_end && s.depth == 1) {
      blank_line(buffer);
      return term::read_end_of_input;
    }
  }
}

void log_input(State& s, std::int32_t status, bool silent, std::string_view prompt, const char* buffer) {
  std::string_view line = trimmed(buffer, line_length);
  Control& in = s.logs[input_log];
  if (in[seq_channel] != 0) {
    if (status == term::read_ok || status == term::read_cut) {
      // A silent line leaves a placeholder in the log, so the log shows that input was taken but
      // not what it was.
      if (!write_record(in, silent ? silent_line_placeholder : line)) tell(input_log_full);
    } else if (status < 0) {
      tell(input_log_skipped);
    } else if (!s.stop_at_end) {
      // A positive status other than the two read results closes the input log, unless stop_at_end
      // is set.
      close_file(in);
      tell(input_log_ended);
    }
  }
  Control& inout = s.logs[inout_log];
  if (inout[seq_channel] != 0 && status != pending_open_error) {
    // Unlike the input log, this one also gets a record when the status is negative. Prompt and
    // line are joined, with silent text left out.
    if (!write_record(inout, Composed(prompt, silent ? std::string_view() : line).text()))
      tell(inout_log_full);
  }
}

void append_one_shot(const State& s, std::string_view text) {
  Control file{};
  // The file is opened and closed for each line. If it cannot be opened, the line is dropped
  // without a message.
  if (open_file(file, 3, log_record_length, s.one_shot_name.data()) < 0) return;
  write_record(file, text);
  close_file(file);
}

}  // namespace

State& state() { return dgcom1; }

NameText name_text(const char* name) {
  NameText n{};
  // The name ends at the first blank or zero byte, or after name_length characters; the rest stays
  // zero.
  for (std::int32_t i = 0; i < name_length && name[i] != ' ' && name[i] != '\0'; ++i) n[i] = name[i];
  return n;
}

std::int32_t open_file(Control& file, std::int32_t code, std::int32_t record_length, const char* name) {
  // The whole block is overwritten, so a file still open in it must be closed before, or its
  // channel number is lost.
  file = {code, 0, record_length};
  NameText path = name_text(name);
  mdrsan(file.data(), path.data());
  std::int32_t result = file[seq_code];
  // A failed open has to leave channel 0, which the other routines take as closed.
  if (result < 0) file[seq_channel] = 0;
  return result;
}

void close_file(Control& file) {
  if (file[seq_channel] == 0) return;
  file[seq_code] = 0;
  mdrsac(file.data());
  // Clearing the block makes a second close_file do nothing.
  file = {};
}

bool write_record(Control& file, std::string_view text) {
  // The code is cleared first because the same field is read back as the result.
  file[seq_code] = 0;
  file[seq_length] = static_cast<std::int32_t>(text.size());
  mdrsaw(file.data(), reinterpret_cast<const std::uint8_t*>(text.data()));
  return file[seq_code] == 0;
}

void tell(std::string_view text) {
  // Messages ignore the terminal_output option and are not logged, so reporting a full log cannot
  // cause another log write.
  if (dgcom1.terminal_open) mdrwtt_c(0, text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace tavik::lineio

using namespace tavik::lineio;
using tavik::seq_channel;

TAVIK_API void dgotf1(std::int32_t* status) {
  State& s = state();
  // Files a previous run left open would otherwise hold their channels for good.
  close_command_files(s);
  for (Control& log : s.logs) close_file(log);
  s.logging = true;
  s.stop_at_end = false;
  s.open_error_pending = false;
  // The request must be read before mdrotf, which is given the same variable.
  bool with_terminal = *status != no_terminal;
  s.echo = s.terminal_output = s.terminal_open = with_terminal;
  if (with_terminal) {
    mdrotf(status);
  } else {
    *status = 0;
  }
}

TAVIK_API void dgctf1() {
  State& s = state();
  // Logs and command files are closed whether or not a terminal was opened.
  for (Control& log : s.logs) close_file(log);
  close_command_files(s);
  s.one_shot = false;
  if (s.terminal_open) {
    mdrctf();
    s.terminal_open = false;
  }
}

TAVIK_API void dgrwp1_c(std::int32_t* status, const char* prompt, std::int32_t prompt_length, char* buffer) {
  State& s = state();
  if (s.open_error_pending && s.stop_at_end) {
    // The error is reported once, with a blank line; the next call reads normally. This return
    // also bypasses the logs.
    s.open_error_pending = false;
    blank_line(buffer);
    *status = pending_open_error;
    return;
  }
  // The request must be saved now, as the result of the read replaces *status.
  bool silent = *status == tavik::term::silent_request;
  // A prompt of 300 characters is cut to 255, and a negative length counts as empty.
  std::string_view shown(prompt, static_cast<std::size_t>(std::clamp(prompt_length, 0, prompt_capacity)));
  *status = read_next(s, silent, shown, buffer);
  if (s.logging) log_input(s, *status, silent, shown, buffer);
}

TAVIK_API void dgrwp1(std::int32_t* status, const char* prompt, const std::int32_t* prompt_length,
                      char* buffer) {
  dgrwp1_c(status, prompt, *prompt_length, buffer);
}

TAVIK_API void dgwtt1_c(const char* text, std::int32_t length) {
  State& s = state();
  std::string_view line(text, static_cast<std::size_t>(std::max(length, 0)));
  if (s.terminal_output && s.terminal_open) mdrwtt_c(0, line.data(), static_cast<std::int32_t>(line.size()));
  // With logging off the one-shot file gets nothing either.
  if (!s.logging) return;
  bool failed = false;
  for (Log log : {output_log, inout_log}) {
    // A failure in the first log does not keep the line from the second, and two failures give one
    // message.
    if (s.logs[log][seq_channel] != 0 && !write_record(s.logs[log], line)) failed = true;
  }
  if (failed) tell(output_log_full);
  if (s.one_shot) append_one_shot(s, line);
}

TAVIK_API void dgwtt1(const char* text, const std::int32_t* length) { dgwtt1_c(text, *length); }

TAVIK_API void dgwtt2_c(std::int32_t more, const char* text, std::int32_t offset, std::int32_t length) {
  State& s = state();
  std::int32_t piece = std::clamp(length, 0, assembly_capacity);
  // A piece that no longer fits first sends out what has been collected as a line of its own, then
  // starts the next one. Pieces are not split; one longer than the whole area is cut to
  // assembly_capacity.
  if (s.assembled_length + piece > assembly_capacity) {
    dgwtt1_c(s.assembled.data(), s.assembled_length);
    s.assembled_length = 0;
  }
  if (piece > 0)
    std::memcpy(s.assembled.data() + s.assembled_length, text + offset, static_cast<std::size_t>(piece));
  s.assembled_length += piece;
  // The last piece may be empty: the line is written all the same, even with nothing collected.
  if (more == 0) {
    dgwtt1_c(s.assembled.data(), s.assembled_length);
    s.assembled_length = 0;
  }
}

TAVIK_API void dgwtt2(const std::int32_t* more, const char* text, const std::int32_t* offset,
                      const std::int32_t* length) {
  dgwtt2_c(*more, text, *offset, *length);
}

TAVIK_API void dgopt1_c(std::int32_t option, std::int32_t on) {
  State& s = state();
  switch (option) {
    case 1:
      // This affects the echo of lines from command files, not what the terminal layer shows while
      // typing.
      s.echo = on != 0;
      break;
    case 2:
      s.terminal_output = on != 0;
      break;
    case 3:
      s.stop_at_end = on != 0;
      break;
    // Unknown option numbers are ignored without a status.
    default:
      break;
  }
}

TAVIK_API void dgopt1(const std::int32_t* option, const std::int32_t* on) { dgopt1_c(*option, *on); }
