// Wall-clock date-time digits and elapsed time in hundredths of a second.
//
// The 16 date-time digits CCYYMMDDHHMMSSHH (local time, hundredths last, no terminator)
// are the time-stamp form of the whole system: event logs, control areas and stored
// session records carry it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The current local date and time as 16 digits CCYYMMDDHHMMSSHH.
TAVIK_API void pdtmd0(char* digits);
// Hundredths of a second since the process's first call (which yields 0); 0 when the
// clock cannot be read. The count wraps after about 248 days.
TAVIK_API void mdrrts(std::int32_t* hundredths);
