// The process-wide engine request stubs: each builds its request in the process-wide
// buffer, exchanges it with dsnet4 and copies the reply's words back to its caller.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Code 35, begin session (engines below level 20): the record's status, OS word, text
// length and name length, then the text and the name.
TAVIK_API void dsbeg4(std::int32_t* record);
// Code 36, end session.
TAVIK_API void dsend4(std::int32_t* status);
