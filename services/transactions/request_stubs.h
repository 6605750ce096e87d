// Forward stubs of request handlers of the communication and request layer that the
// transaction context calls before that layer is built. Each keeps the contract its
// callers rely on and is marked STUB; the request layer replaces them.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: opens databank +2 (its LID) for session +1 with mode +0 through dsodb2 and counts
// the session's use in its TRS entry (made when missing): +3 the DID, +4 the DCB, +0 the
// result.
TAVIK_API void dsodb3(std::int32_t* record);
