// Messages of the test monitor's failures, written to standard error; the failures that
// end the process stop it with exit status 2.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavik::term {

// The message followed by the result code in 6 digits.
void report_code(std::string_view message, std::int32_t code);
[[noreturn]] void stop_process();
[[noreturn]] void stop_with(std::string_view message);
[[noreturn]] void stop_with_code(std::string_view message, std::int32_t code);

}  // namespace tavik::term
