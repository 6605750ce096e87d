// Inquiries of the host-language interface: who is logged in on the current connection,
// client and server versions, the session's transaction and mode words, the size of a named
// object, the information words of the last statement, the trace settings and the language.
// They run no statement; every entry holds the interface lock for its whole call.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Inquiry of an item: status (code, ident kind, result length in/out), item, command block,
// result buffer and its length.
TAVIK_API void dbinq4(std::int32_t* status, const std::int32_t* item, const std::int32_t* command, char* buffer,
                      const std::int32_t* length);
// The session state: three words and the user and program idents (128 characters each).
TAVIK_API void deius3(std::int32_t* status, std::int32_t* words, char* user, char* ident);
// The user ident into the first 18 bytes of a 128-byte buffer.
TAVIK_API void dbqun4(char* buffer);
// Size information of a named object into two 64-byte results.
TAVIK_API void dbsize4(std::int32_t* status, const char* name, const std::int32_t* name_length, char* first,
                       char* second);
TAVIK_API void dbsiz4(std::int32_t* status, const char* name, char* first, char* second);
// The information words of the last statement into the word buffer.
TAVIK_API void dbgvm4(std::int32_t* status, std::int32_t* buffer);
// The trace settings: type 1 the mode, 2 the value of the second word, 3 the first word.
TAVIK_API void dbrvt4_c(std::int32_t* status, std::int32_t type, const std::int32_t* value);
TAVIK_API void dbrvt4(std::int32_t* status, const std::int32_t* type, const std::int32_t* value);
// 0 for the language "ENGLISH" (blank-padded), else -18005.
TAVIK_API void delan4(std::int32_t* status, const char* text, const std::int32_t* length);
// The user-session id of the current connection.
TAVIK_API void dequs4(std::int32_t* result);
