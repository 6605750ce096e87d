// Forward stubs of routines that the execution driver calls before they exist. Each keeps
// the contract its callers rely on and is marked STUB; its own work replaces it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: a debugger stop. No debugger exists yet: the program is resumed (done := 0).
TAVIK_API void dsbreak2_c(std::int32_t* done, std::int32_t* record, std::int32_t action);
// STUB: the attributes of a message: `record` {status out, kind, code, part}; the source
// tag (20 bytes), the function name (40 bytes) and the severity. Until the message tables
// are read the built-in header answers, as it does when they cannot be read.
TAVIK_API void dsgma3(std::int32_t* record, std::uint8_t* tag, std::uint8_t* function, std::int32_t* severity);
// STUB: one line of a message: `record` {line in, status out; kind, code, part}; the line
// (80 bytes). Status 0 or 94 (no such line). Until the message tables are read the
// built-in texts answer, as they do when the tables cannot be read.
TAVIK_API void dsgmt3(std::int32_t* record, std::uint8_t* text);
