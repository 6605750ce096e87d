// The line I/O state of a process (`dgcom1`) and the small file operations its routines
// share. Internal to the line I/O layer.
//
// The current input is a sequential-file control record whose channel is 0 for the
// terminal; the inputs it suspended are kept by channel, innermost last, so that
// suspended[d - 1] is the input of depth d (depth 1, the terminal, has channel 0). A log
// whose channel is 0 is off.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavik::lineio {

inline constexpr std::int32_t line_length = 80;         // terminal lines and command-file records
inline constexpr std::int32_t log_record_length = 160;  // logs and the one-shot file
inline constexpr std::int32_t name_length = 64;         // file name fields
inline constexpr std::int32_t max_depth = 10;           // the terminal and nine command files
inline constexpr std::int32_t assembly_capacity = 16000;

using Control = std::array<std::int32_t, 3>;

enum Log { input_log, output_log, inout_log };

struct State {
  Control input{};
  std::array<Control, 3> logs{};
  std::array<std::int32_t, max_depth - 1> suspended{};
  std::int32_t depth = 1;
  bool echo = false;
  bool terminal_output = false;
  bool stop_at_end = false;
  bool one_shot = false;
  std::array<char, name_length> one_shot_name{};
  bool terminal_open = false;
  bool open_error_pending = false;
  bool logging = true;
  std::int32_t assembled_length = 0;
  std::array<char, assembly_capacity> assembled{};
};

State& state();

// A name field as a C string: up to its first blank or NUL, at most 64 characters.
using NameText = std::array<char, name_length + 1>;
NameText name_text(const char* name);

// Opens the file with the open code and record length into the control record; returns
// the open's result (0 or above when open).
std::int32_t open_file(Control& file, std::int32_t code, std::int32_t record_length, const char* name);
// Closes the file when it is open; its channel becomes 0.
void close_file(Control& file);
// Writes one text record; false when the write failed.
bool write_record(Control& file, std::string_view text);
// Writes the text on the terminal when it is open (messages of the layer itself).
void tell(std::string_view text);

// Command files (command_files.cpp): closes the current command file and resumes the
// input that opened it; closes every command file and returns to the terminal.
void resume_outer_input(State& s);
void close_command_files(State& s);
// "Error opening <name><reason>" for an open result into out; returns the text.
std::string_view open_error_text(std::int32_t code, const char* name, std::span<char> out);

}  // namespace tavik::lineio
