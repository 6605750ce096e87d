// Forward stubs of routines that the execution driver calls before they exist. Each keeps
// the contract its callers rely on and is marked STUB; its own work replaces it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: one sequence value for a program: +0 in the operation (2 the current value),
// stored at `byte_offset` of `storage` as a 10-digit internal decimal; +0 out 0 or the
// error (a conversion failure e as e - 10300).
TAVIK_API void dsseq3_c(std::int32_t* record, std::int32_t sequence, std::int32_t* storage,
                        std::int32_t byte_offset);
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
