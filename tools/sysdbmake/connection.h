// The generator's own connection to the engine in its process, for the catalog scripts:
// a channel of the in-process caller and one session of the ident SYSTEM.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The connection record: word 0 the status (the channel on the way in), word 1 the session.
inline constexpr std::int32_t kConnectionRecordWords = 3;

// Connects as the ident of the 128-byte name field with the 18-byte password field.
TAVIK_API void ugcon2(std::int32_t* connection, const char* ident, const char* password);
// Ends the session of the connection; word 0 receives the status.
TAVIK_API void ugdco2(std::int32_t* connection);
