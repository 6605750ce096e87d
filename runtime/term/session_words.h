// Where the statement clock finds a user session's simulated time: words of the request
// layer's connection and user session records in the SQL pool. The request layer owns
// both records and sets the clock fields; the statement clock only reads the step and
// advances the time in place. The positions are part of the records' stored layout and
// must not change.
//
// Positions are record word numbers from 0: the word of record r at position k is SQL
// pool element r - 1 + k.
#pragma once

#include <cstdint>

namespace tavik::session {

// The thread variable that holds the calling thread's current connection record.
inline constexpr std::int32_t connection_thread_variable = 2;

// Connection record: the index of its user session record, 0 when there is none.
inline constexpr std::int32_t connection_user = 2;

// User session record: the clock step in hundredths of a second (signed; 0 means the
// session uses the system clock) ...
inline constexpr std::int32_t user_simulation_mode = 37;
// ... and the next time to report, 16 characters CCYYMMDDHHMMSSHH in four words.
inline constexpr std::int32_t user_simulation_time = 38;
inline constexpr std::int32_t simulation_time_words = 4;

}  // namespace tavik::session
