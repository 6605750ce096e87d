// The session of the SQL tool: the driver that signs on, reads commands and statements
// (from the terminal, the -q option or READ files), hands them to the input dispatch,
// prints their outcome, applies the WHENEVER settings and signs off; the statement
// reader with its prompts and block mode; and the clean-up of files and logs.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::sqlrun {

// The longest statement, in characters, and the capacity of one line read.
inline constexpr std::int32_t statement_limit = 319999;
inline constexpr std::int32_t line_capacity = 16000;

// Tool codes of the session.
inline constexpr std::int32_t code_line_break_in_quotes = -805;
inline constexpr std::int32_t code_statement_too_long = -999;
inline constexpr std::int32_t code_exit_refused = -801;

// Process exit statuses.
inline constexpr std::int32_t exit_failure = 2;

// The program: reads the command line, runs the session and wipes the password it read.
int run_program(int argc, char** argv);

}  // namespace tavik::sqlrun

// Runs the session; returns at its normal end, or ends the process with an exit status.
TAVIK_API void bsmmb2_c(const std::uint8_t* db_name, std::int32_t db_len, const std::uint8_t* user,
                        std::int32_t user_len, const std::uint8_t* password, std::int32_t password_len,
                        const std::uint8_t* query, std::int32_t query_len, tavik::MemPool* pool);
// Reads one complete statement (UTF-32) into text; the status goes to mv.
TAVIK_API void rcomb2_c(std::int32_t* mv, std::uint32_t* text, std::int32_t* text_len, std::int32_t query_flag);
// 1 when a line break lies inside a quoted string or a delimited identifier, else 0.
TAVIK_API void checkstringmb2_c(std::int32_t* status, const std::uint32_t* text, std::int32_t len);
// Closes every READ file above level 1 and every open log.
TAVIK_API void clfmb2();
