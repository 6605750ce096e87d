// The execute and fetch requests: they run an opened compiled statement for a client and
// carry its input parameter sets and result rows in the row payload (row_payload.h).
//
// Each handler takes the execution record at word 2 of its request block (w2 status, w3
// session, w4 statement, w5..w7 as each code says; execution_driver.h) and the address of
// the payload. A handler whose statement must yield (-16234) keeps its loop state in the
// connection record's LV_1..LV_7 and marks the statement (STM CHA_WHEN_REQUEUED); called
// again with the mark set it goes straight back into its loop.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::row_requests {

namespace code {
inline constexpr std::int32_t invalid_function = -19020;  // "Invalid function code passed to instruction <%>"
inline constexpr std::int32_t invalid_function_2 = -19092;  // "Invalid function code 2 passed to routine"
inline constexpr std::int32_t invalid_function_3 = -19093;  // "Invalid function code 3 passed to routine"
inline constexpr std::int32_t invalid_status = -19086;  // "Invalid statement status encountered on server"
inline constexpr std::int32_t invalid_cursor_state = -14601;  // "Invalid cursor state"
inline constexpr std::int32_t invalid_sequence = -14001;      // "Invalid sequence of SQL statements"
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t must_yield = -16234;
}  // namespace code

// Statement STATUS values the requests act on.
namespace status {
inline constexpr std::int32_t cursor_open = 3;
inline constexpr std::int32_t to_close = 4;
inline constexpr std::int32_t closed = 5;
inline constexpr std::int32_t wrong_for_cursor = 7;
constexpr bool refused(std::int32_t s) { return s == 1 || s == 6 || s == 8 || s == 9; }
}  // namespace status

// Program types a fetch accepts (the extended fetch not the stored-procedure cursor 77),
// and the scrollable ones.
constexpr bool fetch_type(std::int32_t type, bool extended) {
  switch (type) {
    case 1: case 2: case 16: case 57: case 58: case 59: case 84: case 85:
      return true;
    case 77:
      return !extended;
    default:
      return false;
  }
}
constexpr bool scrollable_type(std::int32_t type) { return type == 57 || type == 58 || type == 59 || type == 85; }

// Statement-transaction kinds of the extended fetch's w5.
inline constexpr std::int32_t first_fetch_kind = 30;
inline constexpr std::int32_t last_fetch_kind = 33;
inline constexpr std::int32_t fetch_kind = 32;

// Where a compile reply records the result of its early batch: its first word and its words.
inline constexpr std::int32_t early_result_at = 7;
inline constexpr std::int32_t early_result_words = 8;

// w7 of request 93: added when the transaction ended or autocommit is on, and when a
// transaction is still active at the end.
inline constexpr std::int32_t ended_flag = 10;
inline constexpr std::int32_t active_flag = 100;

}  // namespace tavik::server::requests::row_requests

// Code 37: executes the statement once per stacked input set (once without input values).
TAVIK_API void dsare3(std::int32_t* record, std::int32_t* payload);
// Code 93: executes once per input set (w5 sets), one output row per set, then autocommit.
TAVIK_API void dsarc3(std::int32_t* record, std::int32_t* payload);
// Code 38: fetches a batch of rows of a cursor.
TAVIK_API void dsarf3(std::int32_t* record, std::int32_t* payload);
// Code 96: the extended fetch (w5 the statement-transaction kind 30..33, w6 0).
TAVIK_API void dsaxf3(std::int32_t* record, std::int32_t* payload);
// Code 68: one positioned statement on row w2 (0 means 1) of the cursor w5.
TAVIK_API void dsexc3(std::int32_t* record, std::int32_t* payload);
// Code 72: the positioned statement once per row, w6 rows from row w2 (0 means 1) of the
// cursor w5; the reply's pairs {row counter, flag} from P[3].
TAVIK_API void dsaxc3(std::int32_t* record, std::int32_t* payload);
// Code 73: the chained batch, w6 executions of every frame (cursor frames only take a
// cursor order number); a failing execution of a chained program is undone as a whole.
TAVIK_API void dsarx3(std::int32_t* record, std::int32_t* payload);
// After a compile with early execution: record {executions, session, statement}; runs the
// batch when the statement needs no input values and inserts its reply into the compile
// reply `payload` at its word 1 (P[7] and P[8] say where and how long).
TAVIK_API void dsearlyarx3(std::int32_t* record, std::int32_t* payload);
