// Forward stubs of handlers that later parts of the request layer provide. Each keeps the
// contract its callers rely on and is marked STUB; the part that builds the real routine
// replaces it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: frees the system's XA entries at system end; there are none yet.
TAVIK_API void dsxas2_c(std::int32_t system);
// STUB: rolls back the XA branch a session still owns at its end; there are none yet.
TAVIK_API void dsxac2_c(std::int32_t session);
