// The engine's internal statements: precompiled statement images that the dictionary, the
// engine services and the request layer load under a negative internal statement id, open
// for a session and run through the execution driver (server/requests/execution_driver.h).
//
// Every caller keeps a six-word execution record: +0 the open mode on entry to the load,
// the result on return; +1 the session; +2 the statement, set by the load.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::internal {
// The open's answer that leaves the statement as it is for the caller.
inline constexpr std::int32_t open_kept = -19041;
}  // namespace tavik::server::requests::internal

// Loads the image {section: n 16-bit words; storage table: m words after expansion} under
// `internal_id` through the shared pool, or finds it there, and opens a statement of it for
// the record's session with record[0] on entry as the open mode: record[2] := the
// statement, record[0] := 0. A failed open releases the statement again (record[2] := 0)
// and record[0] and the session's error record are the open's.
TAVIK_API void dslmo3_c(std::int32_t* record, std::int32_t internal_id, const std::int16_t* section,
                        std::int32_t n, const std::int32_t* storage, std::int32_t m);
// Makes the opened statement of `record` ready to run (STATUS 2) with the next cursor order
// number of the session's transaction (1 without one); record[0] := 0.
TAVIK_API void dsopi3_c(std::int32_t* record, std::int32_t session);
