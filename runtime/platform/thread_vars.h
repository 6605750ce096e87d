// Thread variables: four per-thread slots of the engine (its thread record, the
// connection being served, a further engine word; slot 4 is free).
//
// Threaded hosts keep each slot under a POSIX thread-specific-data key; the in-process
// engine runs single-threaded and keeps each slot as one process-wide value. Values are
// pointer-sized (they may hold addresses); 0 means unset.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Sets the slots up once; status[0] holds the threaded flag on entry. A second call
// returns -2 and keeps the first call's mode.
TAVIK_API void mdrthi(std::int32_t* status);
// Reads slot k (1..4) of the calling thread.
TAVIK_API void mdrthg_c(std::int32_t* status, std::intptr_t* value, std::int32_t k);
// Sets slot k (1..4) of the calling thread.
TAVIK_API void mdrths_c(std::int32_t* status, std::intptr_t value, std::int32_t k);
