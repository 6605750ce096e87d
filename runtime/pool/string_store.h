// String stores inside a space of 32-bit words: strings kept once each, named by their
// 1-based byte position in one text area.
//
// Layout (W the space's words): header h, 3 words: W[h-1] the text area's record, W[h]
// the used length u in bytes, W[h+1] the capacity in bytes (128 at creation). The text
// area holds the strings one after the other, each followed by one NUL byte; a string's
// position is that of its first byte. The area grows by moving into a larger record, so
// positions stay valid. Duplicates are found by a linear scan: the store serves small
// tables. Status and trust as in hash_table.h.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Creates an empty store; -1 (header 0, nothing allocated) when the space runs out.
TAVIK_API void lrcstrinit2(std::int32_t* status, std::int32_t* space, std::int32_t* header);
// The position of the string buffer[offset .. offset+length), added when not yet
// stored; -1 when the space runs out (the store unchanged).
TAVIK_API void lrcstrinsert2_c(std::int32_t* status, std::int32_t* space, std::int32_t* position,
                               std::int32_t header, const std::uint8_t* buffer, const std::int32_t* offset,
                               std::int32_t length);
TAVIK_API void lrcstrinsert2(std::int32_t* status, std::int32_t* space, std::int32_t* position,
                             const std::int32_t* header, const std::uint8_t* buffer, const std::int32_t* offset,
                             const std::int32_t* length);
// Copies the string at a position into the field output[offset .. offset+*output_length),
// blank-padded or cut, and sets *length to the string's length; -2 when no string starts
// at the position.
TAVIK_API void lrcstrfetch2_c(std::int32_t* status, std::int32_t* space, std::int32_t* length,
                              std::uint8_t* output, std::int32_t output_offset, const std::int32_t* output_length,
                              std::int32_t header, std::int32_t position);
TAVIK_API void lrcstrfetch2(std::int32_t* status, std::int32_t* space, std::int32_t* length, std::uint8_t* output,
                            const std::int32_t* output_offset, const std::int32_t* output_length,
                            const std::int32_t* header, const std::int32_t* position);
// Frees the text area and the header and sets the header to 0.
TAVIK_API void lrcstrdestroy2(std::int32_t* status, std::int32_t* space, std::int32_t* header);
