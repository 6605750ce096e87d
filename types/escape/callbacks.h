// Call-back slots of the escape-clause rewriter: the database-name call-back that the
// DATABASE() function reads, and the error call-back that the engine's request layer
// posts translation errors through. The request layer installs both at server start;
// the ODBC driver installs its database-name call-back before each client-side
// translation. Until then the slots are empty.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Database-name call-back: appends the current database name at buffer + *position in
// characters of `width` bytes (1 or 3), at most capacity bytes, advances *position by
// the bytes written, stores width times the name's full length in *length, and sets
// status -122 when the name was cut. context is the translation caller's value (the
// ODBC driver's connection index).
using NasDatabaseNameFn = void (*)(std::int32_t* status, std::uint8_t* buffer, std::int32_t* position,
                                   std::int32_t capacity, std::int32_t* length, std::int32_t context,
                                   std::int32_t width);
// Error call-back: connection word, code, a word, two texts with their lengths.
using NasPostErrorFn = std::int32_t (*)(std::int32_t connection, std::int32_t code, std::int32_t word,
                                        const std::uint8_t* text1, std::int32_t length1,
                                        const std::uint8_t* text2, std::int32_t length2);

// Status of a database-name call when no call-back is installed.
inline constexpr std::int32_t nas_no_callback = -1;
// Status the database-name call-back reports for a name that did not fit.
inline constexpr std::int32_t nas_name_cut = -122;

}  // namespace tavik

TAVIK_API void lrnassetdbnamefunc1_c(tavik::NasDatabaseNameFn routine);
TAVIK_API void lrnassetperror1_c(tavik::NasPostErrorFn routine);
// Calls the database-name call-back; without one: status -1, length 0.
TAVIK_API void lrnasgetdatabasename1_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* position,
                                       std::int32_t capacity, std::int32_t* length, std::int32_t context,
                                       std::int32_t width);
// Calls the error call-back and returns its result; -1 when none is installed.
TAVIK_API std::int32_t lrnasposterror1_c(std::int32_t connection, std::int32_t code, std::int32_t word,
                                         const std::uint8_t* text1, std::int32_t length1,
                                         const std::uint8_t* text2, std::int32_t length2);
