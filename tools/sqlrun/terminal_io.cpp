// Terminal and log I/O (see terminal_io.h).
#include "tools/sqlrun/terminal_io.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "runtime/files/seqfile_text.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_api.h"
#include "runtime/text/encodings.h"
#include "runtime/text/number_field.h"
#include "runtime/text/wide_search.h"
#include "tools/sqlrun/control_block.h"

namespace tavik::sqlrun {
namespace {

// Shown in place of control characters in every mode, and also in place of characters above 126 in
// ASCII mode. Latin-1 mode uses the substitute below for characters above 255.
constexpr std::uint32_t caret = '^';
constexpr std::uint32_t latin1_substitute = 191;
constexpr std::uint32_t form_feed = 12;
constexpr std::uint32_t blank_char = ' ';
constexpr std::uint32_t first_printable = 32;
constexpr std::uint32_t first_c1_control = 127;  // DEL, then the C1 controls
constexpr std::uint32_t last_c1_control = 159;
constexpr std::uint32_t highest_ascii = 126;
constexpr std::uint32_t highest_latin1 = 255;
constexpr std::int32_t integer_digits = 10;

// The terminal used while no other port is installed. It passes text on to the runtime's terminal
// calls and expects it to be translated already, except in write_printable.
class ProcessTerminal final : public TerminalPort {
 public:
  void prompt(std::span<const std::uint32_t> text) override {
    // Input from a pipe or a file is not answered by a person: its prompts would only run
    // together in front of the output.
    static const bool batch_input = xtilr0_c() != 0;
    // The test is held in a static, so it is made once, at the first prompt, and stays the same
    // for the rest of the process.
    if (batch_input) return;
    mdrwttu_c(1, text.data(), static_cast<std::int32_t>(text.size()));
  }
  std::int32_t read(std::uint32_t* buffer, std::int32_t capacity, bool silent) override {
    // The status works in both directions: it carries the request for silent input into the call
    // and brings back the line length or a negative code.
    std::int32_t status = silent ? term::silent_request : 0;
    mdrrftu_c(&status, buffer, capacity);
    return status;
  }
  void write(std::span<const std::uint32_t> text) override {
    mdrwttu_c(0, text.data(), static_cast<std::int32_t>(text.size()));
  }
  // Replaces the base version, which checks the text and then calls write(). A result of false
  // makes write_terminal fall back to a translated copy.
  bool write_printable(std::span<const std::uint32_t> text) override {
    return term::write_printable_line(text);
  }
};

// Returns a reference, so that use_terminal can assign the pointer and terminal() can read it from
// the same place. Null means the process terminal.
TerminalPort*& installed_terminal() {
  static TerminalPort* port = nullptr;
  return port;
}

TerminalPort& terminal() {
  static ProcessTerminal process;
  TerminalPort* port = installed_terminal();
  return port != nullptr ? *port : process;
}

// A negative length gives an empty span instead of wrapping to a huge size.
std::span<const std::uint32_t> text_of(const std::uint32_t* text, std::int32_t length) {
  return {text, static_cast<std::size_t>(std::max(length, 0))};
}

// The translation mode of a log: its encoding code in use.
std::int32_t log_mode(const TextBlock& block) { return block[text_encoding] % text_with_bom; }

// Writes one record (at most 1,000 characters), translated for the log unless it is
// raw; 0, or the error with `os_error` set.
std::int32_t write_record(TextBlock& block, std::span<const std::uint32_t> text, bool raw = false) {
  // Static, so every log shares this buffer and a call overwrites the record of the one before.
  // The function must not be entered twice at the same time.
  static std::array<std::uint32_t, line_size> record;
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), line_size));
  // Printable ASCII, which every mode shows as it is (most lines of a listing), goes out
  // without a translated copy.
  if (raw || term::printable_ascii(text.first(static_cast<std::size_t>(n)))) {
    // A raw record skips translation because that would turn a control character such as the form
    // feed (12) into a caret.
    std::copy_n(text.begin(), n, record.begin());
  } else {
    translatemb2_c(record.data(), text.data(), n, log_mode(block));
  }
  // The block carries both the request and the result, so status and length are set anew before
  // each write. The length is in characters.
  block[text_status] = 0;
  block[text_length] = n;
  mdrsawu(block.data(), reinterpret_cast<const std::int32_t*>(record.data()));
  // A negative status is the failure case. Zero and positive values both count as written.
  if (block[text_status] >= 0) return 0;
  iomb2.os_error = block[text_os_error];
  return block[text_status];
}

// An empty line goes into a log as a record of one blank. A count of zero or less writes nothing,
// and the first failure ends the loop.
std::int32_t write_blank_records(TextBlock& block, std::int32_t count) {
  constexpr std::array<std::uint32_t, 1> one_blank{blank_char};
  for (std::int32_t i = 0; i < count; ++i) {
    if (std::int32_t rc = write_record(block, one_blank); rc != 0) return rc;
  }
  return 0;
}

void write_terminal(std::span<const std::uint32_t> text) {
  static std::array<std::uint32_t, work32_size> shown;
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), work32_size));
  // Printable text goes out without a copy. Anything else is translated into the static buffer
  // first, so control characters reach the screen as carets.
  if (terminal().write_printable(text.first(static_cast<std::size_t>(n)))) return;
  translatemb2_c(shown.data(), text.data(), n, translate_terminal);
  terminal().write({shown.data(), static_cast<std::size_t>(n)});
}

bool echo_break(std::uint32_t c) {
  return c == ' ' || c == ',' || c == ')' || c == '+' || c == '-' || c == '/' || c == '*';
}

// Echo of a READ file line: the prompt, then the line in pieces that fit the line width
// (what is laid out in `line` never exceeds its 1,000 characters).
void echo_file_line(std::span<const std::uint32_t> prompt, std::span<const std::uint32_t> text) {
  // The echo is laid out in the control block's line buffer, so a line width of 5000 is treated as
  // 1,000 here.
  const std::size_t width = static_cast<std::size_t>(std::clamp(iomb2.linewidth, 1, line_size));
  // At least one character of room is left even when the prompt fills the line. With no room the
  // position would not advance and the loop would not end.
  const std::size_t room = width > prompt.size() ? width - prompt.size() : 1;
  std::span<std::uint32_t> out{iomb2.line.data(), line_size};
  std::size_t pos = 0;
  bool first = true;
  // The body runs at least once, so an empty file line still shows its prompt.
  do {
    std::size_t piece = text.size() - pos;
    if (piece > room) {
      piece = room;
      // Looks backwards for the last break character that fits and keeps it at the end of the
      // piece. With room for 10, "select a, b from t" splits into "select a, " and "b from t".
      // Without a break character the piece is cut at the full room.
      for (std::size_t k = room; k > 0; --k) {
        if (echo_break(text[pos + k - 1])) {
          piece = k;
          break;
        }
      }
    }
    // Later pieces start in the first column without the prompt, though they are still limited to
    // the same room.
    std::size_t n = 0;
    if (first) {
      n = std::min(prompt.size(), out.size());
      std::copy_n(prompt.begin(), n, out.begin());
    }
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(pos), piece, out.begin() + static_cast<std::ptrdiff_t>(n));
    write_terminal(out.first(n + piece));
    pos += piece;
    first = false;
  } while (pos < text.size());
  // The line buffer belongs to the control block, so it is left blank and no echoed text stays
  // behind in it.
  std::fill(out.begin(), out.end(), blank_char);
}

// Closes the file of the current level and returns to the level below. The level must be above 1,
// since level 1 has no file.
void close_current_file() {
  TextBlock& file = read_file(iomb2, iomb2.input_level);
  mdrsacu(file.data());
  // Without this reset, the next line of the outer file would be taken for the rest of a line in
  // the file just closed.
  iomb2.read_continues = 0;
  --iomb2.input_level;
}

// Reads the next line of the current READ file into `work32`: 0 and its length, or the
// reader's status after the file was closed.
std::int32_t read_file_line(std::int32_t mode, std::int32_t& length) {
  TextBlock& file = read_file(iomb2, iomb2.input_level);
  auto* chars = reinterpret_cast<std::int32_t*>(iomb2.work32.data());
  mdrsaru_c(file.data(), chars, work32_size);
  const std::int32_t rc = file[text_status];
  length = file[text_length];
  // A line with an invalid character is still delivered as a normal line.
  if (rc == 0 || rc == text_invalid_char) return 0;
  if (rc == text_line_continues) {
    // A command line goes on in the next read; the rest of an answer is dropped, so that
    // it does not come back as lines of its own.
    if (mode == read_mode_line) {
      // Tells the next rprumb2_c call that it receives the rest of this line and not a new one.
      iomb2.read_continues = 1;
      return 0;
    }
    static std::array<std::int32_t, work32_size> rest;
    std::int32_t more = text_line_continues;
    // Reads on until the status is no longer "continues". An end of file or an error met here is
    // not reported by this call.
    while (more == text_line_continues) {
      mdrsaru_c(file.data(), rest.data(), work32_size);
      more = file[text_status];
    }
    return 0;
  }
  // The system error is saved from the block before the file is closed. Positive statuses are
  // returned as read_file_ended, negative ones unchanged.
  if (rc < 0) iomb2.os_error = file[text_os_error];
  close_current_file();
  return rc > 0 ? read_file_ended : rc;
}

// Digits and underscores can continue a word but not start one, so the caller passes whether this
// is the first character.
bool word_char(std::uint32_t c, bool first) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '$';
  return letter || (!first && ((c >= '0' && c <= '9') || c == '_'));
}

// The keyword must be given in upper case, because just the word's letters a to z are folded.
bool same_word(std::span<const std::uint32_t> word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    std::uint32_t c = word[i];
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c != static_cast<unsigned char>(keyword[i])) return false;
  }
  return true;
}

}  // namespace

// Returns false without writing anything when the text is not printable ASCII, which leaves the
// caller free to translate it and write it once.
bool TerminalPort::write_printable(std::span<const std::uint32_t> text) {
  if (!term::printable_ascii(text)) return false;
  write(text);
  return true;
}

// The port stays the caller's and must live as long as it is installed. Null brings back the
// process terminal.
void use_terminal(TerminalPort* port) { installed_terminal() = port; }

// There is one mask for the whole process, since its stage has to carry over from one command line
// to the next.
PasswordMask& log_password_mask() {
  static PasswordMask mask;
  return mask;
}

// Returns the masked copy and also moves the stage forward, so a line must not be passed through
// the mask twice.
std::vector<std::uint32_t> PasswordMask::apply(std::span<const std::uint32_t> line) {
  std::vector<std::uint32_t> out;
  out.reserve(line.size());
  scan(line, &out);
  return out;
}

// Walks the line token by token and moves stage_ along. For "CONNECT TO db USER u USING 'pw';" the
// stages are connect, connect_to, using_seen and after_secret, and the ";" returns to start. The
// copy then ends in USING '****'; instead of the password. With a null `out` just the stage
// changes.
void PasswordMask::scan(std::span<const std::uint32_t> line, std::vector<std::uint32_t>* out) {
  // Four stars are written whatever the password's length, so the log does not show how long it
  // is.
  constexpr std::array<std::uint32_t, 4> stars{'*', '*', '*', '*'};
  const auto keep = [out](const std::uint32_t* from, const std::uint32_t* to) {
    if (out != nullptr) out->insert(out->end(), from, to);
  };
  std::size_t i = 0;
  if (!line.empty() && line[0] == '@') stage_ = Stage::start;  // a block starts or ends
  while (i < line.size()) {
    // Past the first word of anything but a CONNECT only a ";" starts the next command: when
    // nothing is kept, words, blanks and punctuation are passed over up to the next quote,
    // "-" or ";", which go the long way (a string or a comment may hold a ";").
    if (out == nullptr && stage_ == Stage::other) {
      const auto rest = line.subspan(i);
      // Without a ";" the rest cannot end the command, and a line's only ";" at its end (blanks
      // after it aside) ends it whatever strings or comments precede it: both are settled by
      // the end-of-line rule below without a walk through the rest.
      const auto semicolon = find_wide(rest, ';');
      if (semicolon == rest.end() ||
          std::all_of(semicolon + 1, rest.end(), [](std::uint32_t u) { return u == ' '; })) {
        // The stage remains "other" here, so the following lines are passed over in the same way
        // until one ends with ";".
        break;
      }
      const auto special = std::ranges::find_if(
          rest, [](std::uint32_t u) { return u == '\'' || u == '"' || u == '-' || u == ';'; });
      i += static_cast<std::size_t>(special - rest.begin());
      if (i == line.size()) break;
    }
    const std::uint32_t c = line[i];
    if (stage_ == Stage::in_secret) {
      // Inside the password: nothing of it is kept up to its closing apostrophe.
      if (c == '\'' && (i + 1 >= line.size() || line[i + 1] != '\'')) {
        keep(&c, &c + 1);
        stage_ = Stage::after_secret;
      } else if (c == '\'') {
        ++i;
      }
      ++i;
      continue;
    }
    // Blanks are copied but do not change the stage, so any number of them may stand between two
    // words.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      keep(&c, &c + 1);
      ++i;
      continue;
    }
    // A comment is copied as it is and ends the walk. The check after the loop still looks at the
    // line's last character.
    if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      keep(line.data() + i, line.data() + line.size());
      break;
    }
    std::size_t end = i + 1;
    if (c == '\'' || c == '"') {
      // A doubled quote inside a string does not end it. For 'a''b' the walk steps over both
      // middle apostrophes and stops at the last one, which makes a single token of six
      // characters.
      while (end < line.size() && !(line[end] == c && (end + 1 >= line.size() || line[end + 1] != c))) {
        end += line[end] == c ? 2 : 1;
      }
      end = std::min(end + 1, line.size());
      if (c == '\'' && stage_ == Stage::using_seen) {
        keep(&c, &c + 1);
        keep(stars.data(), stars.data() + stars.size());
        const bool closed = end - i >= 2 && line[end - 1] == '\'';
        if (closed) keep(&c, &c + 1);
        stage_ = closed ? Stage::after_secret : Stage::in_secret;
        i = end;
        continue;
      }
    } else if (word_char(c, true)) {
      while (end < line.size() && word_char(line[end], false)) ++end;
    }
    const std::span<const std::uint32_t> token = line.subspan(i, end - i);
    const bool concatenation = (c == '&') || (c == '!' && end < line.size() && line[end] == '!');
    // The second "!" is taken along here, so that it is not seen as a token of its own that would
    // change the stage again.
    if (c == '!' && concatenation) ++end;
    switch (stage_) {
      case Stage::start: stage_ = same_word(token, "CONNECT") ? Stage::connect : Stage::other; break;
      case Stage::connect: stage_ = same_word(token, "TO") ? Stage::connect_to : Stage::other; break;
      case Stage::connect_to: if (same_word(token, "USING")) stage_ = Stage::using_seen; break;
      case Stage::using_seen: stage_ = Stage::connect_to; break;
      // A password may be put together from several strings: after a concatenation the next string
      // is masked as well, and 'ab'&'cd' is logged as '****'&'****'.
      case Stage::after_secret: stage_ = concatenation ? Stage::using_seen : Stage::connect_to; break;
      default: break;
    }
    // Comes after the switch so that it overrides the stage chosen there.
    if (c == ';') stage_ = Stage::start;
    keep(line.data() + i, line.data() + end);
    i = end;
  }
  // A statement ends with a line whose last character is ";".
  std::size_t last = line.size();
  while (last > 0 && line[last - 1] == ' ') --last;
  // While a password is still open, a ";" at the line's end belongs to the password and does not
  // end the statement.
  if (last > 0 && line[last - 1] == ';' && stage_ != Stage::in_secret) stage_ = Stage::start;
}

}  // namespace tavik::sqlrun

using namespace tavik::sqlrun;

// Delivers one line from the terminal or the current READ file. A file line may be echoed, then
// the line goes to the input log and the combined log, and the answer is copied last. If a log
// write fails, the call returns its status with an answer length of 0, although the line has been
// read.
TAVIK_API void rprumb2_c(std::int32_t* status, const std::uint32_t* prompt, std::int32_t prompt_length,
                         std::uint32_t* answer, std::int32_t capacity, std::int32_t* answer_length,
                         std::int32_t mode) {
  ControlBlock& b = iomb2;
  *answer_length = 0;
  status[status_code] = 0;
  const std::span<const std::uint32_t> shown = text_of(prompt, prompt_length);
  const InputLevel& level = level_record(b, b.input_level);
  // A level opened with READ COMMAND supplies just command lines. Answers and secrets asked for
  // meanwhile still come from the terminal.
  const bool from_terminal = level.kind == level_terminal ||
                             (level.read_mode == read_command && (mode == read_mode_answer || mode == read_mode_secret));
  // Has to be worked out before the flag is cleared below, because read_file_line may set it again
  // for the next piece.
  const bool rest_of_line = !from_terminal && b.read_continues != 0;
  std::int32_t length = 0;
  if (from_terminal) {
    tavik::sqlrun::terminal().prompt(shown);
    const std::int32_t rc = tavik::sqlrun::terminal().read(b.work32.data(), work32_size, mode == read_mode_secret);
    // End of input has a status of its own. Other negative results become a terminal read error.
    if (rc == -2) {
      status[status_code] = read_end_of_input;
      return;
    }
    if (rc < 0) {
      status[status_code] = terminal_read_error;
      return;
    }
    length = rc;
  } else {
    b.read_continues = 0;
    if (std::int32_t rc = read_file_line(mode, length); rc != 0) {
      status[status_code] = rc;
      return;
    }
  }
  const std::span<const std::uint32_t> text{b.work32.data(), static_cast<std::size_t>(length)};
  // The rest of a continued line is delivered without being echoed or logged as a new line.
  if (!rest_of_line) {
    // The echo needs both ECHO and OUTPUT on. Terminal input is left out, and so are secrets read
    // from a file.
    if (!from_terminal && mode != read_mode_secret && b.echo != 0 && b.output != 0) echo_file_line(shown, text);
    // The mask follows every command line; the logged copy is made only for a log.
    const bool logged_anywhere =
        (mode != read_mode_secret && b.input_log_state == log_active) || b.io_log_state == log_active;
    // Stays empty for a secret, so the combined log receives the prompt alone.
    std::vector<std::uint32_t> logged;
    if (mode == read_mode_line && !logged_anywhere)
      log_password_mask().follow(text);
    else if (mode == read_mode_line)
      logged = log_password_mask().apply(text);
    else if (mode != read_mode_secret) logged.assign(text.begin(), text.end());
    if (mode != read_mode_secret && b.input_log_state == log_active) {
      if (std::int32_t rc = write_record(b.input_log, logged); rc != 0) {
        status[status_code] = rc;
        return;
      }
    }
    if (b.io_log_state == log_active) {
      // The combined log holds prompt and answer as one record, which write_record cuts at 1,000
      // characters.
      std::vector<std::uint32_t> record(shown.begin(), shown.end());
      record.insert(record.end(), logged.begin(), logged.end());
      if (std::int32_t rc = write_record(b.io_log, record); rc != 0) {
        status[status_code] = rc;
        return;
      }
    }
  }
  // A line longer than the capacity is cut and the status stays 0. A negative capacity counts as
  // 0.
  const std::int32_t n = std::clamp(length, 0, std::max(capacity, 0));
  // rprmb2_c passes work32 itself as the answer, in which case the characters are already in
  // place.
  if (answer != b.work32.data()) std::copy_n(b.work32.data(), n, answer);
  *answer_length = n;
}

// The byte version widens the prompt, reads into work32 and narrows the result. The answer is
// padded with blanks: "yes" with a capacity of 8 is followed by five.
TAVIK_API void rprmb2_c(std::int32_t* status, const std::uint8_t* prompt, std::int32_t prompt_length,
                        std::uint8_t* answer, std::int32_t capacity, std::int32_t* answer_length,
                        std::int32_t mode) {
  std::array<std::uint32_t, line_size> wide{};
  const std::int32_t shown = std::clamp(prompt_length, 0, line_size);
  mdrmuc_c(wide.data(), prompt, shown);
  rprumb2_c(status, wide.data(), shown, iomb2.work32.data(), capacity, answer_length, mode);
  // After a failure no characters are taken over, so the whole answer is blank. Taking the larger
  // of capacity and n below keeps the end of the fill from lying before its start.
  const std::int32_t n = status[status_code] == 0 ? *answer_length : 0;
  mdrmcu_c(answer, iomb2.work32.data(), n);
  std::fill(answer + n, answer + std::max(capacity, n), ' ');
}

// Like rprmb2_c for the prompt, but the answer stays UTF-32 and is read straight into the caller's
// buffer.
TAVIK_API void rpramb2_c(std::int32_t* status, const std::uint8_t* prompt, std::int32_t prompt_length,
                         std::uint32_t* answer, std::int32_t capacity, std::int32_t* answer_length,
                         std::int32_t mode) {
  std::array<std::uint32_t, line_size> wide{};
  const std::int32_t shown = std::clamp(prompt_length, 0, line_size);
  mdrmuc_c(wide.data(), prompt, shown);
  rprumb2_c(status, wide.data(), shown, answer, capacity, answer_length, mode);
  const std::int32_t n = status[status_code] == 0 ? *answer_length : 0;
  std::fill(answer + n, answer + std::max(capacity, n), blank_char);
}

// A length of 1 or more is text, shown without trailing blanks, though one character is kept. Zero
// or less asks for that many empty lines: -2 gives two, and 0 gives none.
TAVIK_API void ouremb2_c(std::int32_t* status, const std::uint32_t* line, std::int32_t length, std::int32_t dest) {
  ControlBlock& b = iomb2;
  status[status_code] = 0;
  std::span<const std::uint32_t> text;
  if (length >= 1) {
    std::size_t n = static_cast<std::size_t>(std::min(length, work32_size));
    while (n > 1 && line[n - 1] == blank_char) --n;
    text = {line, n};
  }
  const std::int32_t empty_lines = length < 1 ? -length : 0;
  // Stores the result as the status, zero included, and tells the caller whether to stop.
  auto fail = [&](std::int32_t rc) {
    status[status_code] = rc;
    return rc != 0;
  };
  if (dest == dest_screen || dest == dest_screen_and_output_log) {
    if (length < 1) {
      if (b.output != 0) {
        for (std::int32_t i = 0; i < empty_lines; ++i) tavik::sqlrun::terminal().write({});
      }
      if (b.io_log_state == log_active && fail(write_blank_records(b.io_log, empty_lines))) return;
    } else {
      // The combined log is written first and does not depend on OUTPUT. If that write fails, the
      // line is not shown on the screen.
      if (b.io_log_state == log_active && fail(write_record(b.io_log, text))) return;
      if (b.output != 0) write_terminal(text);
    }
  }
  if ((dest == dest_output_log || dest == dest_screen_and_output_log) && b.output_log_state == log_active) {
    // A form feed that is due goes out ahead of the next output to this log. The flag is cleared
    // before the write, so a failed write does not leave it due.
    if (b.form_feed_due != 0) {
      b.form_feed_due = 0;
      constexpr std::array<std::uint32_t, 1> feed{form_feed};
      if (fail(write_record(b.output_log, feed, true))) return;
    }
    if (fail(length < 1 ? write_blank_records(b.output_log, empty_lines) : write_record(b.output_log, text))) return;
  }
}

// Widens the text into work32. A length of zero or less is passed on unchanged, because it carries
// the number of empty lines.
TAVIK_API void oremb2_c(std::int32_t* status, const std::uint8_t* text, std::int32_t length, std::int32_t dest) {
  const std::int32_t n = std::min(length, work32_size);
  if (n > 0) mdrmuc_c(iomb2.work32.data(), text, n);
  ouremb2_c(status, iomb2.work32.data(), n > 0 ? n : length, dest);
}

namespace tavik::sqlrun {
namespace {

// Control characters always show as the caret; above the highest character a mode shows, its
// substitute. The mode's limits are constants of the loop, so that the loop per character has
// no branches and a mode that shows every character above the controls tests nothing more.
template <std::uint32_t Highest, std::uint32_t Substitute>
void translate_characters(std::uint32_t* destination, const std::uint32_t* source, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    std::uint32_t c = source[i];
    // The unsigned subtraction tests 127 to 159 with one comparison: 127 gives 0 and 159 gives 32,
    // while 160 gives 33 and 'A' wraps to a huge number, so both are kept.
    c = c < first_printable || c - first_c1_control <= last_c1_control - first_c1_control ? caret : c;
    if constexpr (Highest != std::numeric_limits<std::uint32_t>::max()) c = c > Highest ? Substitute : c;
    destination[i] = c;
  }
}

}  // namespace
}  // namespace tavik::sqlrun

TAVIK_API void translatemb2_c(std::uint32_t* destination, const std::uint32_t* source, std::int32_t n,
                              std::int32_t mode) {
  using tavik::sqlrun::translate_characters;
  // For 0xE9, ASCII mode gives a caret, while Latin-1 mode and the last branch keep it. Any mode
  // not named here takes that last branch, which replaces nothing but control characters.
  if (mode == translate_ascii) {
    translate_characters<highest_ascii, caret>(destination, source, n);
  } else if (mode == translate_latin1) {
    translate_characters<highest_latin1, latin1_substitute>(destination, source, n);
  } else {
    translate_characters<std::numeric_limits<std::uint32_t>::max(), caret>(destination, source, n);
  }
}

TAVIK_API void fillutfmb2_c(std::uint32_t* buffer, std::int32_t n, std::uint32_t value) {
  if (n > 0) std::fill_n(buffer, n, value);
}

// Writes the number as digits into a byte field and then widens it. The width is limited to 32,
// and places of the buffer beyond that are not touched.
TAVIK_API void convint2utf32mb2_c(std::int32_t value, std::uint32_t* buffer, std::int32_t width,
                                  std::int32_t* status) {
  std::array<std::uint8_t, 32> digits{};
  const std::int32_t n = std::clamp(width, 0, static_cast<std::int32_t>(digits.size()));
  *status = 0;
  mdrcci_c(digits.data(), 0, n, value, status);
  mdrmuc_c(buffer, digits.data(), n);
}

TAVIK_API void convutf322intmb2_c(const std::uint32_t* text, std::int32_t length, std::int32_t* value,
                                  std::int32_t* status) {
  std::array<std::uint8_t, integer_digits + 22> digits{};
  // An empty text, or one longer than the 32 bytes of the digit buffer, gives -1 and leaves the
  // value untouched.
  if (length < 1 || length > static_cast<std::int32_t>(digits.size())) {
    *status = -1;
    return;
  }
  mdrmcu_c(digits.data(), text, length);
  std::int32_t rc = 0;
  mdrcic_c(value, digits.data(), 0, length, &rc);
  *status = rc == 0 ? 0 : -1;
}

// Returns 0 when the first n characters agree, otherwise the position of the first difference
// counted from 1, negative if the UTF-32 text is lower there. Comparing "abc" with "abd" gives -3.
TAVIK_API std::int32_t cuamb2_c(const std::uint32_t* text32, const std::uint8_t* text8, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (text32[i] != text8[i]) {
      const std::int32_t position = i + 1;
      return text32[i] < text8[i] ? -position : position;
    }
  }
  return 0;
}
