// The cursor block of a compiled stored routine: eight words in the routine's statement
// storage, one per entry of its call-status descriptors (the run-time slot of a cursor,
// an embedded statement or a called routine), and the result-set block that a result-set
// procedure keeps for its own rows. The request layer's execution driver reads and writes
// the slot through OPN, CLO and the calls; the routine compiler reserves it and writes its
// initial words. Words counted from 0, all signed 32-bit.
#pragma once

#include <cstdint>

namespace tavik::exec::csdstg {
inline constexpr std::int32_t stm = 0;           // the callee statement; 0 none yet, -1 no statement
inline constexpr std::int32_t original_stm = 1;  // the callee statement as compiled
inline constexpr std::int32_t row_position = 2;  // the current row number
inline constexpr std::int32_t end_of_query = 3;  // 2 after a no-data fetch; a result-set body: 1 once it ended
inline constexpr std::int32_t rows = 4;          // rows delivered (a result-set body: rows produced)
inline constexpr std::int32_t fetch_abs_neg = 5; // a scrollable result set: the fetch state, scroll_* below
inline constexpr std::int32_t access_mode = 6;   // 3 needs a transaction (the routine's SQL data access)
inline constexpr std::int32_t recursive = 7;
inline constexpr std::int32_t words = 8;
inline constexpr std::int32_t bytes = 4 * words;

inline constexpr std::int32_t needs_transaction = 3;  // access_mode of a cursor that needs one
inline constexpr std::int32_t no_data = 2;            // end_of_query after a no-data fetch

// The fetch state of a scrollable result-set procedure's own block.
inline constexpr std::int32_t scroll_reading = 0;
inline constexpr std::int32_t scroll_backward = 1;  // a negative row number asked for
inline constexpr std::int32_t scroll_continue = 2;  // a null row number: run the body on

static_assert(bytes == 32);
}  // namespace tavik::exec::csdstg
