// Event posting: composes one event-log entry from the header line, the built-in texts of
// the code, an operating-system error text and parameter values, and hands it to the
// event log with its line list {header length, then 0 and the length of each further line}.
//
// An entry holds at most 500 characters and six lines after the header; what does not fit
// is left out (a line that crosses the limit is cut), so a long parameter list can never
// write past the text.
#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include "runtime/platform/os_error_text.h"
#include "runtime/text/event_log.h"
#include "services/messages/messages.h"

namespace tavik::services {
namespace {

constexpr std::int32_t most_lines_after_header = 6;
// A line that may still be continued behind its text when it holds at most this many
// characters.
constexpr std::int32_t os_text_continues = 59;
constexpr std::int32_t value_continues = 47;
constexpr std::int32_t value_width = 12;
constexpr std::int32_t values_line_limit = 68;
constexpr std::int32_t os_text_width = 79;

std::string_view severity_text(std::int32_t severity) {
  switch (severity) {
    case event_information:
      return "server information";
    case event_warning:
      return "server warning";
    case event_error:
    case event_internal_error:
    case event_fatal_error:
      return "server error";
    case event_audit:
      return "server audit";
    case event_trace:
      return "server trace";
    case event_alert:
      return "server alert";
    default:
      return "server message";
  }
}

std::string_view decimal(std::array<char, 12>& digits, std::int32_t value) {
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

// The entry being composed: the text and the length of each line (line 0 the header).
class Entry {
 public:
  // Appends to the last line whatever fits into the text.
  void append(std::string_view piece) {
    const auto room = static_cast<std::size_t>(event_text_size - used_);
    const std::size_t n = std::min(piece.size(), room);
    std::copy_n(piece.begin(), n, text_.begin() + used_);
    used_ += static_cast<std::int32_t>(n);
    last_length() += static_cast<std::int32_t>(n);
    if (n < piece.size()) closed_ = true;
  }
  // Starts a further line; false (and nothing more is taken) once the entry is full.
  bool new_line() {
    if (closed_ || lines_ > most_lines_after_header || used_ == event_text_size) {
      closed_ = true;
      return false;
    }
    lengths_[static_cast<std::size_t>(lines_++)] = 0;
    return true;
  }
  bool closed() const { return closed_; }
  // The characters of the last line before its trailing blanks.
  std::int32_t last_line_text() const {
    const std::int32_t start = used_ - last_length();
    std::int32_t n = last_length();
    while (n > 0 && text_[static_cast<std::size_t>(start + n - 1)] == ' ') --n;
    return n;
  }
  // Cuts the last line back to n characters.
  void cut_last_line(std::int32_t n) {
    used_ -= last_length() - n;
    last_length() = n;
  }

  std::int32_t post(std::int32_t severity) const {
    std::array<std::int32_t, 1 + 2 * most_lines_after_header> pieces{};
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < lines_; ++i) {
      if (i > 0) pieces[static_cast<std::size_t>(count++)] = 0;
      pieces[static_cast<std::size_t>(count++)] = lengths_[static_cast<std::size_t>(i)];
    }
    return dgevl1_c(0, severity, text_.data(), nullptr, pieces.data(), count);
  }

 private:
  std::int32_t& last_length() { return lengths_[static_cast<std::size_t>(lines_ - 1)]; }
  std::int32_t last_length() const { return lengths_[static_cast<std::size_t>(lines_ - 1)]; }

  std::array<char, event_text_size> text_{};
  std::array<std::int32_t, 1 + most_lines_after_header> lengths_{};
  std::int32_t used_ = 0;
  std::int32_t lines_ = 1;
  bool closed_ = false;
};

void add_line(Entry& entry, std::string_view text) {
  if (entry.new_line()) entry.append(text);
}

enum class Placed { nowhere, behind, alone };

// Continues the last line right behind its text when it holds at most `limit` characters,
// else starts a new line with `alone`.
Placed continue_or_add(Entry& entry, std::int32_t limit, std::string_view behind, std::string_view alone) {
  if (entry.closed()) return Placed::nowhere;
  const std::int32_t held = entry.last_line_text();
  if (held <= limit) {
    entry.cut_last_line(held);
    entry.append(behind);
    return Placed::behind;
  }
  if (!entry.new_line()) return Placed::nowhere;
  entry.append(alone);
  return Placed::alone;
}

void add_message_texts(Entry& entry, std::int32_t code) {
  namespace r = message_request;
  for (const std::int32_t kind : {r::kind_text, r::kind_explanation}) {
    std::array<std::int32_t, r::words> request{kind, 1, code, 1};
    std::array<std::uint8_t, r::text_bytes> text{};
    std::int32_t flag = 0;
    dsbmt2_c(request.data(), text.data(), 0, &flag);
    if (request[r::kind] != 0) return;
    add_line(entry, {reinterpret_cast<const char*>(text.data()), text.size()});
  }
}

void add_os_error(Entry& entry, std::int32_t os_word) {
  if (continue_or_add(entry, os_text_continues, ", OS error message:", "OS error message:") ==
      Placed::nowhere)
    return;
  std::array<char, 2 * os_text_width> text{};
  std::int32_t status[2] = {};
  std::int32_t used = 0;
  mdrerm_c(status, text.data(), 0, &used, static_cast<std::int32_t>(text.size()), os_word);
  if (used > os_text_width) {
    std::copy_n("...", 3, text.begin() + (os_text_width - 3));
    used = os_text_width;
  }
  if (!entry.new_line()) return;
  entry.append("'");
  entry.append({text.data(), static_cast<std::size_t>(std::max(used, 0))});
  entry.append("'");
}

void add_values(Entry& entry, std::span<const std::int32_t> values) {
  std::array<char, 12> digits{};
  if (values.size() == 1) {
    const Placed placed =
        continue_or_add(entry, value_continues, ". Parameter value = ", "Parameter value = ");
    if (placed == Placed::nowhere) return;
    entry.append(decimal(digits, values[0]));
    if (placed == Placed::behind) entry.append(".");
    return;
  }
  if (continue_or_add(entry, value_continues, ". Parameter values:", "Parameter values:") == Placed::nowhere)
    return;
  if (!entry.new_line()) return;
  constexpr std::string_view blanks = "            ";
  static_assert(blanks.size() == value_width);
  std::int32_t line = 0;
  for (const std::int32_t v : values) {
    if (line > values_line_limit) {
      if (!entry.new_line()) return;
      line = 0;
    }
    const std::string_view value = decimal(digits, v);
    entry.append(blanks.substr(0, value_width - std::min<std::size_t>(value.size(), value_width)));
    entry.append(value);
    line += value_width;
  }
}

}  // namespace
}  // namespace tavik::services

TAVIK_API std::int32_t dsevp2_c(const std::uint8_t* source, std::int32_t length, std::int32_t code,
                                std::int32_t severity, const std::int32_t* parameters, std::int32_t count,
                                std::int32_t options) {
  using namespace tavik;
  using namespace tavik::services;
  Entry entry;
  entry.append("TAVIK/DB ");
  entry.append(severity_text(severity));
  if (severity >= event_warning && severity <= event_fatal_error) {
    std::array<char, 12> digits{};
    entry.append(" ");
    entry.append(decimal(digits, code));
  }
  if (length > 0) {
    entry.append(" in function ");
    entry.append({reinterpret_cast<const char*>(source), static_cast<std::size_t>(length)});
  }
  add_message_texts(entry, code);
  const std::span<const std::int32_t> values(
      parameters, parameters != nullptr ? static_cast<std::size_t>(std::max(count, 0)) : 0);
  if ((options & event_option::os_error) != 0 && !values.empty() && values[0] != -1)
    add_os_error(entry, values[0]);
  if ((options & event_option::show_values) != 0 && !values.empty()) add_values(entry, values);
  return entry.post(severity);
}

TAVIK_API std::int32_t dsevp2(const std::uint8_t* source, const std::int32_t* length,
                              const std::int32_t* code, const std::int32_t* severity,
                              const std::int32_t* parameters, const std::int32_t* count,
                              const std::int32_t* options) {
  return dsevp2_c(source, *length, *code, *severity, parameters, *count, *options);
}

TAVIK_API std::int32_t dsevl2_c(const std::uint8_t* source, std::int32_t length, std::int32_t code,
                                std::int32_t severity) {
  return dsevp2_c(source, length, code, severity, nullptr, 0, 0);
}

TAVIK_API std::int32_t dsevl2(const std::uint8_t* source, const std::int32_t* length,
                              const std::int32_t* code, const std::int32_t* severity) {
  return dsevl2_c(source, *length, *code, *severity);
}

TAVIK_API std::int32_t dsevi2_c(const std::uint8_t* source, std::int32_t length, std::int32_t code,
                                std::int32_t severity, const std::int32_t* parameters, std::int32_t count) {
  return dsevp2_c(source, length, code, severity, parameters, count,
                  tavik::services::event_option::show_values);
}

TAVIK_API std::int32_t dsevi2(const std::uint8_t* source, const std::int32_t* length,
                              const std::int32_t* code, const std::int32_t* severity,
                              const std::int32_t* parameters, const std::int32_t* count) {
  return dsevi2_c(source, *length, *code, *severity, parameters, *count);
}
