// Terminal and log I/O of the SQL tool: every line the tool reads or writes passes here,
// so that OUTPUT, ECHO and the three logs apply everywhere.
//
// Texts are UTF-32 unless an 8-bit variant says otherwise. The status argument of the
// readers and writers is the session status record; its code word receives the result.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/platform/api.h"

namespace tavik::sqlrun {

// Destinations of a written line.
inline constexpr std::int32_t dest_screen = 1;
inline constexpr std::int32_t dest_output_log = 2;
inline constexpr std::int32_t dest_screen_and_output_log = 3;

// Read modes.
inline constexpr std::int32_t read_mode_line = 1;
inline constexpr std::int32_t read_mode_answer = 2;
inline constexpr std::int32_t read_mode_secret = 3;

// Reader results besides 0 and errors.
inline constexpr std::int32_t read_file_ended = 1;
inline constexpr std::int32_t read_end_of_input = 4;
inline constexpr std::int32_t terminal_read_error = -806;

// Output translation modes.
inline constexpr std::int32_t translate_terminal = 0;
inline constexpr std::int32_t translate_ascii = 1;
inline constexpr std::int32_t translate_latin1 = 2;

// The terminal as the tool sees it; the process terminal unless a test installs another.
class TerminalPort {
 public:
  virtual ~TerminalPort() = default;
  // Shows the prompt before the next line read.
  virtual void prompt(std::span<const std::uint32_t> text) = 0;
  // Reads one line: its length, -1 too long, -2 end of input, -3 another error.
  virtual std::int32_t read(std::uint32_t* buffer, std::int32_t capacity, bool silent) = 0;
  // Writes one line (empty: an empty line).
  virtual void write(std::span<const std::uint32_t> text) = 0;
  // Writes a line that is all printable ASCII as write does and answers true; answers false
  // for any other line, which it leaves unwritten.
  virtual bool write_printable(std::span<const std::uint32_t> text);
};

// Installs a terminal (null: the process terminal again).
void use_terminal(TerminalPort* port);

// Rewrites the password literal of a typed CONNECT TO … USING '…' as '****' for the logs.
// Commands may run over several lines: the state is kept from line to line until a line
// ends a statement with ";".
class PasswordMask {
 public:
  // The line as the logs get it.
  std::vector<std::uint32_t> apply(std::span<const std::uint32_t> line);
  // Follows a line that no log gets, so that the state stays the same as with `apply`.
  void follow(std::span<const std::uint32_t> line) { scan(line, nullptr); }
  void reset() { *this = {}; }

 private:
  enum class Stage { start, connect, connect_to, other, using_seen, in_secret, after_secret };
  // Reads the line on; the masked line goes to `out` unless it is null.
  void scan(std::span<const std::uint32_t> line, std::vector<std::uint32_t>* out);
  Stage stage_ = Stage::start;
};

PasswordMask& log_password_mask();

}  // namespace tavik::sqlrun

TAVIK_API void rprumb2_c(std::int32_t* status, const std::uint32_t* prompt, std::int32_t prompt_length,
                         std::uint32_t* answer, std::int32_t capacity, std::int32_t* answer_length,
                         std::int32_t mode);
TAVIK_API void rprmb2_c(std::int32_t* status, const std::uint8_t* prompt, std::int32_t prompt_length,
                        std::uint8_t* answer, std::int32_t capacity, std::int32_t* answer_length,
                        std::int32_t mode);
TAVIK_API void rpramb2_c(std::int32_t* status, const std::uint8_t* prompt, std::int32_t prompt_length,
                         std::uint32_t* answer, std::int32_t capacity, std::int32_t* answer_length,
                         std::int32_t mode);
TAVIK_API void ouremb2_c(std::int32_t* status, const std::uint32_t* line, std::int32_t length, std::int32_t dest);
TAVIK_API void oremb2_c(std::int32_t* status, const std::uint8_t* text, std::int32_t length, std::int32_t dest);
TAVIK_API void translatemb2_c(std::uint32_t* destination, const std::uint32_t* source, std::int32_t n,
                              std::int32_t mode);
TAVIK_API void fillutfmb2_c(std::uint32_t* buffer, std::int32_t n, std::uint32_t value);
TAVIK_API void convint2utf32mb2_c(std::int32_t value, std::uint32_t* buffer, std::int32_t width,
                                  std::int32_t* status);
TAVIK_API void convutf322intmb2_c(const std::uint32_t* text, std::int32_t length, std::int32_t* value,
                                  std::int32_t* status);
TAVIK_API std::int32_t cuamb2_c(const std::uint32_t* text32, const std::uint8_t* text8, std::int32_t n);
