// Code 104: the restart of the engine's database work with the caller logged in again.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::entry::restart {
// The request's words from word 2 on.
inline constexpr std::int32_t user_name = 3;   // request word 5: 128 bytes
inline constexpr std::int32_t password = 35;   // request word 37: 128 bytes, scrambled as at connect
inline constexpr std::int32_t text_words = 32;
}  // namespace tavik::server::entry::restart

// Ends the calling session and the database work, opens the system databank again, fills
// every thread record anew and starts the database work; then, unless the recovery action
// is 2 or 4, connects the caller again on its channel with the name and password of the
// request (word 3 := the new session). SYSTEM_STATUS is 4 while the work restarts and then
// what the recovery classification gives. The password words are cleared before the reply.
TAVIK_API void dxwrdb3(std::int32_t* record);
