// Forward stubs of routines that the execution driver calls before they exist. Each keeps
// the contract its callers rely on and is marked STUB; its own work replaces it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: a debugger stop. No debugger exists yet: the program is resumed (done := 0).
TAVIK_API void dsbreak2_c(std::int32_t* done, std::int32_t* record, std::int32_t action);
