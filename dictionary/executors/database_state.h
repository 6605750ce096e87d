// SET DATABASE OFFLINE, ONLINE and RESET LOG: the state of the whole database. OFFLINE needs
// the session alone in the system; RESET LOG, allowed only while the database is offline,
// discards the whole log and brings the database online.
//
// Status records are {word 0, session}: the state (databank_state.h's copy_state) on entry,
// the result on return.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors::set_database {
inline constexpr std::int32_t no_privilege = 2;
inline constexpr std::int32_t already_offline = 3;
inline constexpr std::int32_t already_online = 4;
inline constexpr std::int32_t online = 5;  // RESET LOG of an online database
inline constexpr std::int32_t others_connected = 6;
}  // namespace tavik::dictionary::executors::set_database

// SET DATABASE inside the dictionary work.
TAVIK_API void ddsds3(std::int32_t* status);
// The three state changes: OFFLINE, ONLINE and RESET LOG.
TAVIK_API void ddsed2(std::int32_t* status);
TAVIK_API void ddred2(std::int32_t* status);
TAVIK_API void ddrel2(std::int32_t* status);
