// Statement open with input values, the output values of a row, and push and pop of a
// statement's execution state. Each request handler takes the execution record at word 2
// of its request block (server/requests/execution_driver.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::statement_open {

namespace code {
inline constexpr std::int32_t temporary_tables = -14203;  // the statement uses temporary tables
inline constexpr std::int32_t reply_too_small = -19053;
inline constexpr std::int32_t values_missing = -19085;    // the value area is shorter than the input values
inline constexpr std::int32_t nothing_to_pop = 92;
}  // namespace code

// The saved state of a push: the link, STATUS, PC, the count n of row-id words, the n
// row-id words, then a copy of the storage.
namespace saved_state {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t status = 1;
inline constexpr std::int32_t pc = 2;
inline constexpr std::int32_t row_id_words = 3;
inline constexpr std::int32_t row_ids = 4;
}  // namespace saved_state

// A reply area of output values: word 0 the position in words from its start, word 2 its
// capacity in words.
namespace value_area {
inline constexpr std::int32_t position = 0;
inline constexpr std::int32_t capacity = 2;
inline constexpr std::int32_t first_value = 3;  // the first word values may take
}  // namespace value_area

// Whether statement s belongs to session usr: inside the pool, on one of its levels, whose
// level names a session.
bool session_statement(std::int32_t usr, std::int32_t s);

// Opens statement s of session usr with the input values on top of `area` (a value area:
// word 0 its used words), which lose them; 0 or the error, which is also the session's.
std::int32_t open_values(std::int32_t usr, std::int32_t s, std::int32_t* area);

}  // namespace tavik::server::requests::statement_open

// Code 55: copies the input values (the last IPARSZ_W words of the value area at record
// word 3, whose first word is its word count) into the statement and marks it open;
// record[3] := the word position at which the values began.
TAVIK_API void dsopn3(std::int32_t* record);
// Appends the output values of the statement's row to `area` at its position.
TAVIK_API void dsrop3(std::int32_t* record, std::int32_t* area);
// The output values packed into `buffer` from its start, without a capacity check.
TAVIK_API void dsropsimple3(std::int32_t* record, std::uint8_t* buffer);
// Codes 58 and 57: save the statement's state, and restore the state of the last save.
TAVIK_API void dspsh3(std::int32_t* record);
TAVIK_API void dspop3(std::int32_t* record);
// Opens the statements a compiled stored routine calls, depth first from record[2];
// dsocsx3 opens the top statement itself by taking over from `reuse` (dsostx3).
TAVIK_API void dsocs3(std::int32_t* record);
TAVIK_API void dsocsx3(std::int32_t* record, const std::int32_t* reuse);
