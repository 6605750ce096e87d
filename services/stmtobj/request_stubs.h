// Forward stubs of request handlers of the communication and request layer that the engine
// services call before that layer is built. Each keeps the contract its callers rely on and
// is marked STUB; the request layer replaces them.
//
// A statement record: +0 a mode or code on entry and the result on return, +1 the session
// (USR index), +2 the statement (STM index).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: closes the statement of `record`: STATUS := 5, +0 := 0.
TAVIK_API void dscls3(std::int32_t* record);
