// Settings, logs and input files (see settings.h).
#include "tools/sqlrun/settings.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "runtime/files/seqfile_text.h"
#include "runtime/text/number_field.h"
#include "tools/sqlrun/command_language.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/terminal_io.h"

namespace tavik::sqlrun {
namespace {

// Choices of the log commands.
constexpr std::int32_t choice_all = 0;
constexpr std::int32_t choice_input = 1;
constexpr std::int32_t choice_output = 2;
constexpr std::int32_t choice_in_out = 3;
// Open modes of the text files.
constexpr std::int32_t open_read = 1;
constexpr std::int32_t open_create = 2;
constexpr std::int32_t open_append = 3;
// The block's size in bytes at four bytes a word, which open_text_file puts into the length word
// before each open.
constexpr std::int32_t block_bytes = text_block_words * 4;

// One SET command that stores a number. The member pointer lets a single loop check and store each
// of them, and zero_allowed admits 0 beside the range low to high.
struct NumericSetting {
  std::int32_t command;
  std::int32_t ControlBlock::*field;
  std::string_view name;  // in the out-of-range message
  std::int32_t low, high;
  bool zero_allowed;
};

constexpr std::int32_t unbounded = INT32_MAX;
constexpr std::array<NumericSetting, 7> numeric_settings{{
    {10, &ControlBlock::linecount, "LINECOUNT", 10, unbounded, true},
    {11, &ControlBlock::linewidth, "LINEWIDTH", 20, unbounded, false},
    {12, &ControlBlock::pagewidth, "PAGEWIDTH", 20, 1000, false},
    {13, &ControlBlock::pagelength, "PAGELENGTH", 10, unbounded, true},
    {14, &ControlBlock::linespace, "LINESPACES", 0, 9, true},
    {15, &ControlBlock::max_character_length, "MAX_CHARACTER_LENGTH", 1, 15000, false},
    {16, &ControlBlock::max_binary_length, "MAX_BINARY_LENGTH", 1, 15000, false},
}};

constexpr std::int32_t command_echo = 17;
constexpr std::int32_t command_set_log = 18;
constexpr std::int32_t command_message = 19;
constexpr std::int32_t command_output = 20;
constexpr std::int32_t command_log = 24;
constexpr std::int32_t command_close_log = 25;
constexpr std::int32_t command_read = 29;

// Value of the item at index i, counted from 0, in the list recorded for the current command.
std::int32_t item_value(std::int32_t i) { return iomb2.item_value[slot(i)]; }

// The text of a string item (a file name).
std::string item_text(const std::uint8_t* text, std::int32_t i) {
  // The item holds only an offset and a length into the command text, so `text` must be the text
  // the list was recorded from. The copy gives open_text_file a terminated string.
  const auto* start = reinterpret_cast<const char*>(text + iomb2.item_offset[slot(i)]);
  return {start, slot(iomb2.item_length[slot(i)])};
}

// An optional encoding item after `i` items, else the default.
std::int32_t encoding_item(std::int32_t i) {
  // The count is tested first, so a position beyond the recorded list is never looked at.
  return iomb2.item_count > i && iomb2.item_kind[slot(i)] == item_keyword ? item_value(i) : text_auto;
}

// Stores the name as the message parameter, one 32-bit word per character. A name longer than the
// field is cut, and the length is counted in characters, not bytes.
void set_message_parameter(std::string_view name) {
  auto* wide = reinterpret_cast<std::uint32_t*>(iomb2.msg_param.data());
  const std::size_t n = std::min(name.size(), iomb2.msg_param.size() / sizeof(std::uint32_t));
  for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(name[i]);
  iomb2.msg_param_len = static_cast<std::int32_t>(n);
}

// Ties a choice number to the two control block members that hold the log's state and its open
// file.
struct Log {
  std::int32_t choice;
  std::int32_t ControlBlock::*state;
  TextBlock ControlBlock::*block;
};
// The in-out log is a log of its own with its own file: choice 3 does not address the input and
// output logs together. choice_all has no entry, so only for_each_log gives it a meaning.
constexpr std::array<Log, 3> logs{{
    {choice_input, &ControlBlock::input_log_state, &ControlBlock::input_log},
    {choice_output, &ControlBlock::output_log_state, &ControlBlock::output_log},
    {choice_in_out, &ControlBlock::io_log_state, &ControlBlock::io_log},
}};

// A suspended log counts as open, which is what lets SET LOG resume it and CLOSE LOG close it.
bool log_open(const Log& log) { return iomb2.*log.state != log_inactive; }

// The block goes to mdrsacu before it is cleared, because clearing wipes what the open left in it.
void close_log(const Log& log) {
  mdrsacu((iomb2.*log.block).data());
  (iomb2.*log.block).fill(0);
  iomb2.*log.state = log_inactive;
}

// The status word works both ways: it carries the open mode in and the result out, 0 for success.
// After a failure the block is left as it is, so callers must read the error from it before
// clearing it.
bool open_text_file(TextBlock& block, const std::string& path, std::int32_t mode, std::int32_t encoding) {
  block.fill(0);
  block[text_status] = mode;
  block[text_length] = block_bytes;
  block[text_encoding] = encoding;
  mdrsanu(block.data(), path.c_str());
  return block[text_status] == 0;
}

// SET and CLOSE of logs: each log the choice covers; one named that is not open fails.
template <typename Change>
std::int32_t for_each_log(std::int32_t choice, Change change) {
  // With choice_all, logs that are not open are passed over and the result is 0 even if none is
  // open. With the output log inactive, choice 2 gives status_log_not_open while choice 0
  // succeeds.
  for (const Log& log : logs) {
    if (choice != choice_all && choice != log.choice) continue;
    if (log_open(log)) {
      change(log);
    } else if (choice != choice_all) {
      return status_log_not_open;
    }
  }
  return 0;
}

// Items: 0 the log, 1 the mode, 2 the file name, 3 the optional encoding.
std::int32_t open_log(const std::uint8_t* text) {
  const std::int32_t choice = item_value(0);
  const auto log = std::find_if(logs.begin(), logs.end(), [&](const Log& l) { return l.choice == choice; });
  if (log == logs.end()) return status_log_not_open;
  // The old file has to be closed before open_text_file overwrites its block. If the new open then
  // fails, the log stays inactive and the old file is not reopened.
  if (log_open(*log)) close_log(*log);
  TextBlock& block = iomb2.*log->block;
  const std::int32_t mode = item_value(1) == open_append ? open_append : open_create;
  if (!open_text_file(block, item_text(text, 2), mode, encoding_item(3))) {
    // Saved first, since the fill below erases the status word.
    const std::int32_t error = block[text_status];
    block.fill(0);
    return error;
  }
  iomb2.*log->state = log_active;
  return 0;
}

// Items: 0 the read mode, 1 the file name, 2 the optional encoding. The file is opened in the
// block of the next level, and the level is raised only after success, so a failed READ leaves
// input where it was.
std::int32_t open_read_file(const std::uint8_t* text) {
  ControlBlock& b = iomb2;
  if (b.input_level >= max_levels) return status_too_many_levels;
  const std::int32_t level = b.input_level + 1;
  TextBlock& block = read_file(b, level);
  if (!open_text_file(block, item_text(text, 1), open_read, encoding_item(2))) {
    // Both error values are taken from the block before it is cleared.
    b.os_error = block[text_os_error];
    const std::int32_t error = block[text_status];
    block.fill(0);
    return error;
  }
  b.input_level = level;
  InputLevel& record = level_record(b, level);
  // This copies the whole record, so it must come before kind and read_mode are set; a later copy
  // would replace them with those of the level below. Level 2 and lower keep what their record
  // already holds.
  if (level > 2) record = level_record(b, level - 1);  // the WHENEVER settings of the level below
  record.kind = level_file;
  record.read_mode = item_value(0);
  return 0;
}

}  // namespace

// Numeric settings are found in the table first; the other commands go through the switch. A
// command number known to neither does nothing and returns 0.
std::int32_t run_settings_command(std::int32_t command, const std::uint8_t* text) {
  ControlBlock& b = iomb2;
  for (const NumericSetting& s : numeric_settings) {
    if (s.command != command) continue;
    const std::int32_t value = item_value(0);
    // For PAGELENGTH, 0 passes through zero_allowed, 5 is refused and 10 passes; for LINEWIDTH, 0
    // is refused. A refused value leaves the setting unchanged.
    if (!((value >= s.low && value <= s.high) || (s.zero_allowed && value == 0))) {
      set_message_parameter(s.name);
      return status_out_of_range;
    }
    b.*s.field = value;
    return 0;
  }
  switch (command) {
    case command_echo: b.echo = item_value(0); return 0;
    case command_message: b.messages = item_value(0); return 0;
    case command_output: b.output = item_value(0); return 0;
    case command_set_log: {
      // An item value of 1 resumes the log; any other value suspends it, with its file kept open.
      const std::int32_t state = item_value(1) == 1 ? log_active : log_suspended;
      return for_each_log(item_value(0), [&](const Log& log) { iomb2.*log.state = state; });
    }
    case command_close_log: return for_each_log(item_value(0), close_log);
    case command_log: return open_log(text);
    case command_read: return open_read_file(text);
    default: return 0;
  }
}

namespace {

// Returns a reference so that use_session_inquiry can assign through it. The pointer is null until
// something is installed.
SessionInquiry*& installed_inquiry() {
  static SessionInquiry* inquiry = nullptr;
  return inquiry;
}

// One line of SHOW SETTINGS: 8-bit text laid out in columns from 1 and written blank-
// trimmed to the screen and the OUTPUT LOG. A width above 1,000 is laid out as 1,000.
class SettingsLine {
 public:
  explicit SettingsLine(std::int32_t* status) : status_(status) {
    // LINEWIDTH has no upper bound of its own, so the clamp keeps print() within the buffer.
    width_ = std::clamp(iomb2.linewidth, 1, line_size);
    text_.fill(' ');
  }
  std::int32_t width() const { return width_; }
  // Text starting beyond the buffer is dropped and text running over its end is cut. Callers break
  // lines themselves: print() writes only the first width_ columns.
  void put(std::int32_t column, std::string_view s) {
    const std::size_t start = slot(column - 1);
    if (start >= text_.size()) return;
    const std::size_t n = std::min(s.size(), text_.size() - start);
    std::copy_n(s.begin(), n, text_.begin() + static_cast<std::ptrdiff_t>(start));
    dirty_ = true;
  }
  // Writes the line (unless an earlier write failed) and blanks it.
  void print() {
    // After a failed write the line is still blanked, so the layout code runs on to its end
    // without checking for errors.
    if (ok()) oremb2_c(status_, text_.data(), width_, dest_screen_and_output_log);
    text_.fill(' ');
    dirty_ = false;
  }
  void print_if_dirty() {
    if (dirty_) print();
  }
  void empty_line() {
    if (ok()) oremb2_c(status_, nullptr, -1, dest_screen_and_output_log);
  }
  bool ok() const { return status_[status_code] == 0; }

 private:
  std::int32_t* status_;
  std::int32_t width_ = 80;
  // Set while the line holds unprinted text, so that print_if_dirty does not add a blank line
  // after a line just written.
  bool dirty_ = false;
  std::array<std::uint8_t, line_size> text_{};
};

constexpr std::int32_t first_column = 4;

// Both texts are three characters wide, so a flag takes the same columns either way.
std::string_view on_off(std::int32_t flag) { return flag != 0 ? "ON " : "OFF"; }

// 42 gives two characters, 2000 gives five with one leading blank, and 1000000 keeps its seven
// digits.
std::string right_aligned(std::int32_t value) {
  std::string digits = std::to_string(value);
  // Values of 1000 and above take five columns; a longer one keeps all its digits.
  const std::size_t width = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 5;
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

// At width 80 all three flags share a line, at columns 4, 25 and 46. At width 50, 46 + 9 exceeds
// the width, so OUTPUT moves to column 4 of a second line.
void show_flags(SettingsLine& line) {
  line.put(first_column, "MESSAGES");
  line.put(13, on_off(iomb2.messages));
  std::int32_t pos = 25;
  if (line.width() < 34) {
    line.print();
    pos = first_column;
  }
  line.put(pos, "ECHO");
  line.put(pos + 9, on_off(iomb2.echo));
  pos += 21;
  if (pos + 9 > line.width()) {
    line.print();
    pos = first_column;
  }
  line.put(pos, "OUTPUT");
  line.put(pos + 7, on_off(iomb2.output));
  pos += 10;
  if (pos + 9 > line.width()) line.print();
  line.print_if_dirty();
}

// At width 80 LINECOUNT starts at column 4, its value at 4 + 9 + 3 = 16, and the next name at 16 +
// 9 = 25. After LINESPACE the position is 67, and 67 + 19 exceeds 80, so the line is printed and
// PAGEWIDTH starts a new one.
void show_numbers(SettingsLine& line) {
  struct Shown {
    std::string_view name;
    std::int32_t value;
    std::int32_t step;  // from the value's start to the next name
  };
  const ControlBlock& b = iomb2;
  const std::array<Shown, 7> shown{{{"LINECOUNT", b.linecount, 9},
                                    {"LINEWIDTH", b.linewidth, 9},
                                    {"LINESPACE", b.linespace, 9},
                                    {"PAGEWIDTH", b.pagewidth, 9},
                                    {"PAGELENGTH", b.pagelength, 8},
                                    {"MAX_BINARY_LENGTH", b.max_binary_length, 18},
                                    {"MAX_CHARACTER_LENGTH", b.max_character_length, 18}}};
  std::int32_t pos = first_column;
  for (const Shown& s : shown) {
    line.put(pos, s.name);
    const auto value_column = pos + static_cast<std::int32_t>(s.name.size()) + 3;
    line.put(value_column - 3, " = ");
    line.put(value_column, right_aligned(s.value));
    pos = value_column + s.step;
    if (pos + 19 > line.width()) {
      line.print();
      pos = first_column;
    }
  }
  line.print_if_dirty();
}

// The result is a view into the field, so the array must outlive it. An all-blank field gives an
// empty view.
std::string_view trimmed(const std::array<std::uint8_t, 128>& field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return {reinterpret_cast<const char*>(field.data()), n};
}

// A name from a column, continued in pieces from that column of further lines.
void show_pieces(SettingsLine& line, std::int32_t label_column, std::string_view label, std::int32_t column,
                 std::string_view name) {
  line.put(label_column, label);
  // At width 80 and column 12 a piece has 69 characters. The minimum of 1 guarantees that the loop
  // advances.
  const std::size_t piece = slot(std::max(line.width() - (column - 1), 1));
  std::size_t pos = 0;
  // The body runs once even for an empty name, so the label is still printed.
  do {
    line.put(column, name.substr(pos, piece));
    line.print();
    pos += piece;
  } while (pos < name.size());
}

void show_session(SettingsLine& line, SessionInquiry& inquiry) {
  line.empty_line();
  line.put(first_column, inquiry.explicit_start() ? "Transaction start explicit" : "Transaction start implicit");
  line.print();
  line.empty_line();
  line.put(first_column, inquiry.transaction_mode() == 31 ? "Transaction mode read only" : "Transaction mode read write");
  line.print();
  line.empty_line();
  constexpr std::array<std::string_view, 4> isolation{"Isolation level read uncommitted", "Isolation level read committed",
                                                      "Isolation level repeatable read", "Isolation level serializable"};
  const std::int32_t level = inquiry.isolation_level();
  // Levels 6 to 9 map to the four texts in order; any other value prints no isolation line and
  // never reaches the array.
  if (level >= 6 && level <= 9) {
    line.put(first_column, isolation[slot(level - 6)]);
    line.print();
  }
  line.empty_line();
  std::array<std::uint8_t, 128> server{};
  std::array<std::uint8_t, 128> name{};
  // Blank filling lets trimmed() drop whatever the inquiry leaves unwritten.
  server.fill(' ');
  name.fill(' ');
  const std::int32_t rc = inquiry.connection(server, name);
  // A negative result prints neither names nor a message. The connection name is shown only when
  // it differs from the server name.
  if (rc == 0) {
    show_pieces(line, first_column, "Server: ", 12, trimmed(server));
    if (trimmed(name) != trimmed(server)) show_pieces(line, first_column, "Connection:", 15, trimmed(name));
  } else if (rc == 1) {
    line.put(first_column, "No connection established");
    line.print();
  }
}

void show_logs(SettingsLine& line) {
  constexpr std::array<std::string_view, 3> input{"INPUT LOG inactive   ", "INPUT LOG suspended  ", "INPUT LOG active     "};
  constexpr std::array<std::string_view, 3> output{"OUTPUT LOG inactive  ", "OUTPUT LOG suspended  ",
                                                   "OUTPUT LOG active    "};
  constexpr std::array<std::string_view, 3> in_out{"INPUT,OUTPUT LOG inactive", "INPUT,OUTPUT LOG suspended  ",
                                                   "INPUT,OUTPUT LOG active"};
  // The clamped state is the index into the three texts, so their order must follow the state
  // values: inactive, suspended, active.
  auto state = [](std::int32_t s) { return slot(std::clamp(s, log_inactive, log_active)); };
  line.put(first_column, input[state(iomb2.input_log_state)]);
  std::int32_t pos = 25;
  // The output text is 21 characters long, so from column 25 it ends exactly at column 45.
  if (line.width() < 45) {
    line.print();
    pos = first_column;
  }
  line.put(pos, output[state(iomb2.output_log_state)]);
  pos += 21;
  if (pos + 20 > line.width()) {
    line.print();
    pos = first_column;
  }
  line.put(pos, in_out[state(iomb2.io_log_state)]);
  line.print();
}

}  // namespace

// Only the pointer is kept, so the object must live as long as SHOW SETTINGS may run. Passing null
// removes it.
void use_session_inquiry(SessionInquiry* inquiry) { installed_inquiry() = inquiry; }

}  // namespace tavik::sqlrun

TAVIK_API void shomb2(std::int32_t* status) {
  using namespace tavik::sqlrun;
  // Cleared before anything is printed, because SettingsLine writes nothing while this word is
  // nonzero.
  status[status_code] = 0;
  SettingsLine line(status);
  line.empty_line();
  show_flags(line);
  line.empty_line();
  show_numbers(line);
  if (SessionInquiry* inquiry = installed_inquiry()) show_session(line, *inquiry);
  line.empty_line();
  show_logs(line);
  line.empty_line();
}
