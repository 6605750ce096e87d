// The texts the line I/O layer shows its user, and the stand-in that an input log holds
// for a line typed without echo. Users and their scripts see these texts: they are part
// of the tools' output format.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavik::lineio {

inline constexpr std::string_view input_log_full = "Input log file disk space exhausted";
inline constexpr std::string_view input_log_skipped = "Logging of input record skipped due to error";
inline constexpr std::string_view input_log_ended = "Input logging terminated";
inline constexpr std::string_view inout_log_full = "Input, output log file disk space exhausted";
inline constexpr std::string_view output_log_full = "Output log file disk space exhausted";

// A line read without echo (a password) never reaches a log in clear; the input log
// records this instead, the same for every such line so that not even its length shows.
inline constexpr std::string_view silent_line_placeholder = "********";

// "Error opening <name><reason>": the reason for each result of a sequential-file open.
inline constexpr std::string_view open_error_head = "Error opening ";
inline constexpr std::string_view open_error_reasons[] = {
    ", filename syntax error",                    // -1
    ", file not found",                           // -2
    ", file protection violation",                // -3
    ", file locked",                              // -4
    ", maximum number of opened files exceeded",  // -5
    ", file create error, disk space exhausted",  // -6
    ", MDRSAN error -7",                          // -7
    ", MDRSAN error -8",                          // -8
    ", MDRSAN, 'other error'",                    // -9
    ", MDRSAN, illegal access option",            // -10
};
// Any other result: this text, then the result right-aligned in 10 characters.
inline constexpr std::string_view open_error_unexpected = ", unexpected error code from MDRSAN ";
inline constexpr std::int32_t open_error_code_width = 10;

}  // namespace tavik::lineio
