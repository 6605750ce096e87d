// Routines of the database generator that are not built yet. Each keeps the contract its
// callers rely on and is marked STUB; the work that builds the real routine replaces it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: the upgrade of an older database. Writes "Upgrade (-u) is not available in this
// build" and ends the process with exit status 1.
TAVIK_API void u8182_c(std::int32_t kind, const char* name, std::int32_t name_length, const char* home,
                       std::int32_t home_length);
