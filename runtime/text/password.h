// The password transform and the connection check value.
//
// Both sides of a connection and the catalog's stored passwords depend on these values
// being identical wherever they are computed (engine, client library, database
// generator): this is their one implementation, and its results are part of the stored
// catalog and of the login exchange.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Replaces the 8 bytes of block by their one-way transform.
TAVIK_API void mdrepw(std::uint8_t* block);
// The current time as a time word: a count of fixed periods since a fixed origin.
TAVIK_API void lrtime(std::int32_t* time_word);
// The check value of the key word at the given time word.
TAVIK_API void lrvac0(const std::int32_t* key, const std::int32_t* time_word, std::int32_t* check);
// The check value of the key word for the current time.
TAVIK_API void tavvar(const std::int32_t* key, std::int32_t* check);

namespace tavik {

// Length of a time word's period in seconds; the origin is 1970-01-01 00:00:00 UTC.
inline constexpr std::int64_t kTimeWordPeriodSeconds = 300;

}  // namespace tavik
