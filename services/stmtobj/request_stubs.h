// Forward stubs of request handlers of the communication and request layer that the engine
// services call before that layer is built. Each keeps the contract its callers rely on and
// is marked STUB; the request layer replaces them.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: marks the statement of `record` {+0 result, +1 session, +2 statement} as executing
// (STATUS 2), stamps it with the next cursor order number of the session's transaction and
// sets +0 := 0.
TAVIK_API void dsopi3_c(std::int32_t* record, std::int32_t session);
// STUB: closes the statement of `record` {+0 result, +1 session, +2 statement}: STATUS := 5,
// +0 := 0.
TAVIK_API void dscls3(std::int32_t* record);
