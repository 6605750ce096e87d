// Failure messages of the test monitor (see stop_message.h).
#include "runtime/term/stop_message.h"

#include <array>
#include <cstdio>

#include "runtime/platform/fatal.h"
#include "runtime/text/number_field.h"

namespace tavik::term {
namespace {

constexpr std::int32_t exit_status = 2;

// Empty parts are skipped, so a null data pointer never reaches fwrite. The flush puts the line
// out before a caller such as stop_with ends the process.
void write_line(std::string_view message, std::string_view tail) {
  for (std::string_view part : {message, tail}) {
    if (!part.empty()) std::fwrite(part.data(), 1, part.size(), stderr);
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void report_code(std::string_view message, std::int32_t code) {
  std::array<std::uint8_t, 6> digits{};
  std::int32_t status = 0;
  mdrcci_c(digits.data(), 0, static_cast<std::int32_t>(digits.size()), code, &status);
  // The digits carry no terminating NUL, so the view takes its length from the array and 6 bytes
  // are written whatever the code.
  write_line(message, std::string_view(reinterpret_cast<const char*>(digits.data()), digits.size()));
}

void stop_process() { mdrtcp_c(exit_status); }

void stop_with(std::string_view message) {
  // The empty tail leaves the message alone on its line.
  write_line(message, {});
  stop_process();
}

void stop_with_code(std::string_view message, std::int32_t code) {
  report_code(message, code);
  stop_process();
}

}  // namespace tavik::term
