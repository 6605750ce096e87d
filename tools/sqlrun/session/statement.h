// Execution of one SQL statement and the printing of its outcome: the result table with
// its paging, the values of input parameters, the tool's own status messages and row
// counts, and the server's diagnostics marked under the lines of the statement.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik::sqlrun {

// Tool codes of the statement printer.
inline constexpr std::int32_t code_page_too_short = -400;
inline constexpr std::int32_t code_header_failed = -777;
inline constexpr std::int32_t code_rows_inserted = 3000;
inline constexpr std::int32_t code_rows_deleted = 4000;
inline constexpr std::int32_t code_one_row_deleted = 4001;
inline constexpr std::int32_t code_delete_all_none = 4010;
inline constexpr std::int32_t code_rows_updated = 5000;
inline constexpr std::int32_t code_one_row_updated = 5001;
inline constexpr std::int32_t code_rows_found = 7000;
inline constexpr std::int32_t code_listing_interrupted = 7099;

// The 8-bit message source: the next line of the message text of the record's code in the
// message set of its class, "<%>" replaced by the parameters (separated by 0xFF). Word 0
// is set to 1 before the first line and comes back 1 when no line is left.
using MessageTextSource = void (*)(std::int32_t* record, const std::uint8_t* parameter, std::int32_t* parameter_length,
                                   std::uint8_t* line, std::int32_t* line_length);
// Installs the message service (the program installs the interface's); without one each
// message is its code line.
void use_message_texts(MessageTextSource source);

// Prints the lines of a message of the service (class 2 the tool's set), its 8-bit
// parameters each followed by 0xFF.
void print_message(std::int32_t code, std::int32_t message_class, std::string_view parameter, std::int32_t dest);

}  // namespace tavik::sqlrun

TAVIK_API void exsmb2_c(std::int32_t* mv, const std::uint32_t* text, std::int32_t* row_count,
                        std::int32_t lines_after);
TAVIK_API void bdemb2(std::int32_t* stmt);
TAVIK_API void errmb2_c(std::int32_t* mv, const std::uint32_t* text, std::int32_t length);
TAVIK_API void ersmb2_c(std::int32_t* mv, std::uint32_t* text, std::int32_t length);
TAVIK_API void fcrmb2_c(const std::uint32_t* text, std::int32_t length, std::int32_t position, std::int32_t* line_number,
                        std::int32_t* line_start, std::int32_t* line_end);
TAVIK_API void messubstascmb2_c(std::int32_t* mv, std::uint32_t* parameter, std::int32_t parameter_length,
                                std::uint32_t* line, std::int32_t* line_length, std::int32_t os_error);
