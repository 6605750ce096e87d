/*
 * Fetches the last error's text through dberm4 one line at a time and writes each to the terminal
 * without trailing blanks; the bare status number is printed only when no line came.
 */
#include "client/tools/diagnostic_lines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "client/hli/messages.h"
#include "runtime/term/terminal_api.h"

namespace tavik::tools {

namespace {

constexpr std::int32_t message_line_bytes = hli::line_bytes;
constexpr std::int32_t most_lines = 100;  // a bound, should the retrieval never say it is done

void write_line(std::string_view text) {
  // Each byte becomes one character, without decoding, so the count passed on equals the text's
  // size.
  const std::u32string wide(text.begin(), text.end());
  mdrwttu_c(2, reinterpret_cast<const std::uint32_t*>(wide.data()), static_cast<std::int32_t>(wide.size()));
}

}  // namespace

void print_diagnostic(std::int32_t status) {
  // The interface's text of the connection's last error, line by line.
  std::array<std::int32_t, hli::retrieval::words> retrieval{};
  retrieval[hli::retrieval::result] = 1;
  bool printed = false;
  // The retrieval words are set once, before the loop, so each call sees what the one before left
  // there.
  for (std::int32_t k = 0; k < most_lines; ++k) {
    std::array<char, message_line_bytes> line{};
    std::int32_t length = 0;
    dberm4(retrieval.data(), line.data(), &length);
    if (retrieval[hli::retrieval::result] != 0) break;
    std::string_view text(line.data(), static_cast<std::size_t>(std::clamp(length, 0, message_line_bytes)));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    write_line(text);
    printed = true;
  }
  if (printed) return;
  char fallback[64];
  // The longest status takes 21 characters, well within the buffer; a negative result is written
  // as an empty line.
  const int n = std::snprintf(fallback, sizeof fallback, "*** Error %d", status);
  write_line(std::string_view(fallback, static_cast<std::size_t>(std::max(n, 0))));
}

}  // namespace tavik::tools
