// Host-variable address registration: the entries with which precompiled code stores the
// addresses of a statement's host variables into its address list before the statement call.
// The address forms touch no state of the interface; the character forms with a separate
// length have no address on this platform and record their failure for the next statement.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Stores the variable's address into the slot.
TAVIK_API void dbadr4(void** slot, void* variable);
// Stores the variable's address into entry n (1-based) of the list.
TAVIK_API void dbaxv4(void** list, const std::int32_t* n, void* variable);
// The character forms: the slot or entry becomes null and -14301 is recorded.
TAVIK_API void dbadc4(void** slot, char* variable, std::int32_t length);
TAVIK_API void dbaxd4(void** list, const std::int32_t* n, char* variable, std::int32_t length);
// Would copy five bytes into a character variable with a separate length: copies nothing.
TAVIK_API void dbmst4(char* variable, std::int32_t length, const char* data);
