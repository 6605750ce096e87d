// Client message texts: the built-in table of the platform and communication errors
// -21001..-21499 with their SQLSTATEs, the lookup that fills a message's '%'
// placeholders with up to four arguments, and the iterator over the table.
//
// Arguments come from outside (database, node and user names may hold any byte, '%'
// included): each fills exactly one placeholder and is never searched again, and the
// filled text is cut to the caller's room.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Length of the longest raw text in the table: the room dgmsg1_c needs.
inline constexpr std::int32_t message_text_max = 102;
// Room that always holds a filled text: the longest text, each argument (cut to 160
// bytes) replacing its one-byte placeholder.
inline constexpr std::int32_t message_filled_max = message_text_max + 4 * (160 - 1);

}  // namespace tavik

// Message text of a code in -21999..-21000 with its placeholders filled. *length holds on
// entry the room at buffer + offset and on return the bytes stored (the filled text, cut
// to the room); 0 for a code outside the range, -1 for a code not in the table. The
// 5-byte SQLSTATE (unterminated) is stored when the code is found. The k-th placeholder
// takes the k-th argument whose bit (1, 2, 4, 8 for arguments 1..4) is set in the
// message's mask; an argument is cut to 160 bytes and its trailing blanks; an empty one
// removes its placeholder and the byte after it (the byte before it at the end).
TAVIK_API void dgetr1_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t code, char* sqlstate,
                        const char* arg1, std::int32_t arg1_length, const char* arg2, std::int32_t arg2_length,
                        const char* arg3, std::int32_t arg3_length, const char* arg4, std::int32_t arg4_length);
TAVIK_API void dgetr1(char* buffer, const std::int32_t* offset, std::int32_t* length, const std::int32_t* code,
                      char* sqlstate, const char* arg1, const std::int32_t* arg1_length, const char* arg2,
                      const std::int32_t* arg2_length, const char* arg3, const std::int32_t* arg3_length,
                      const char* arg4, const std::int32_t* arg4_length);
// The raw text of a code (placeholders kept; message_text_max bytes of room) with its
// SQLSTATE and argument mask; *length -1 when the code is not in the table.
TAVIK_API void dgmsg1_c(char* buffer, std::int32_t offset, std::int32_t* length, char* sqlstate, std::int32_t* mask,
                        std::int32_t code);
TAVIK_API void dgmsg1(char* buffer, const std::int32_t* offset, std::int32_t* length, char* sqlstate,
                      std::int32_t* mask, const std::int32_t* code);
// Iterator over the table from position 0: stores the code and the 5-byte SQLSTATE (at
// sqlstate + offset) of the entry at *position, advances it and returns 0; 1 at the end.
TAVIK_API std::int32_t dgmsgnext1_c(std::int32_t* code, char* sqlstate, std::int32_t offset, std::int32_t* position);
TAVIK_API std::int32_t dgmsgnext1(std::int32_t* code, char* sqlstate, const std::int32_t* offset,
                                  std::int32_t* position);
