// The small session requests: whether a statement is the session's, the session's
// transaction state and names, LEAVE of the current program ident, and the positioning
// words of a statement's first table. Each takes the request block from word 2 on as its
// record (+0 word 2, the result; +1 the session; +2 word 4) and the addresses of further
// words. The end-transaction and settings requests live with the transaction context
// (services/transactions/settings_requests.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::session_requests {
namespace code {
inline constexpr std::int32_t transaction_running = -14021;
inline constexpr std::int32_t no_enter = -14023;
}  // namespace code
// The name fields of the inquiry: 20-byte fields of which 18 bytes are written.
inline constexpr std::int32_t name_field_bytes = 18;
}  // namespace tavik::server::requests::session_requests

// Code 49: record[2] the statement; `words` (block words 5 and 6) := 3, 3.
TAVIK_API void dsgvm3(std::int32_t* record, std::int32_t* words);
// Code 50: `state` (block words 4..6) := transaction state, view and start mode; `user`
// (words 7..11) the session's user name and `ident` (words 12..16) the program ident's.
TAVIK_API void dsius3(std::int32_t* record, std::int32_t* state, std::int32_t* user, std::int32_t* ident);
// Code 51: LEAVE; +0 in 1 or more keeps the level for reuse; +2 out the new current level.
TAVIK_API void dslea3(std::int32_t* record);
// Code 52: record[2] the statement; `values` (block words 5..9) the five positioning words.
TAVIK_API void dslgt3(std::int32_t* record, const std::int32_t* values);
