// Time stamps for the engine and the tools: a 16-digit stamp CCYYMMDDHHMMSSHH advanced by
// a step, and the statement clock of a user session (a simulated time that advances by a
// fixed step at every reading, or the system clock).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Step 0: out receives the system clock. Otherwise out receives the 16 characters of
// stamp, and stamp is advanced by step hundredths of a second; a stamp that cannot be
// read or advanced as digits (or would pass the year 9999) becomes 16 blanks.
TAVIK_API void dgpds1_c(char* out, std::int32_t step, char* stamp);
TAVIK_API void dgpds1(char* out, const std::int32_t* step, char* stamp);

// The statement clock: the simulated time of the calling thread's user session when the
// session has a non-zero step (the time then advances by it), otherwise the system clock.
TAVIK_API void dgtdc0(char* out);
