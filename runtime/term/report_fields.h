// Fields of the engine's inspection reports: a right-aligned integer and a time stamp,
// each written at a 0-based byte position of the report line, which then moves past the
// field.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The value right-aligned in a field of `width` bytes; a field too narrow for it is
// filled with "*". The position advances by the width (by nothing for a width below 1).
TAVIK_API void srvcci_c(std::uint8_t* buffer, std::int32_t* position, std::int32_t width, std::int32_t value);
// The first 14 digits of a 16-digit stamp as "CCYY-MM-DD HH:MM:SS"; the position
// advances by 19.
TAVIK_API void srvtim(std::uint8_t* buffer, std::int32_t* position, const char* stamp);
