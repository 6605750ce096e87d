// Loaders of precompiled statement images for the database generator and for the readers
// of an older release's catalog.
//
// A loader places the image in the SQL pool (n + m words, image_expansion.h), describes
// it to the statement opener in a new statement object and opens it; the caller then
// opens the statement for execution, sets its parameters, runs it and releases it.
// context is an internal statement context of three words: result code, session block
// (USR), statement object (STM, 0 while none is loaded).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Image loaders -------------------------------------------------------------------------
// The database generator's loader: runs as the system record's own session. -19040 when
// the pool names no system record inside its bounds, -11002 when the pool is exhausted
// (nothing stays allocated), or the opener's code (image and statement object released,
// context words 1 and 2 cleared).
TAVIK_API void uglds3_c(std::int32_t* context, const std::int16_t* section, std::int32_t n,
                        const std::int32_t* storage, std::int32_t m);
// The loader of images that read an older release's catalog: context word 1 names the
// session; old-release table entries are moved to their ids in this release. The opener
// receives the caller's code; on its error context word 2 is cleared.
TAVIK_API void ucldu2_c(std::int32_t* context, const std::int16_t* section, std::int32_t n,
                        const std::int32_t* storage, std::int32_t m);
