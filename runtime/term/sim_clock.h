// Date and time for the tools: the system clock, or in the test monitor's test modes a
// simulated clock that starts on 24 December 1990 (at TAVIK_TM_STARTTIME, eight digits
// hhmmsshh, else 15:00:00.00) and advances by one hundredth (one second with
// TAVIK_TM_INCSEC) per reading, so that recorded runs show the same times.
//
// Times are 16 digits CCYYMMDDHHMMSSHH without terminator.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::term {

// A reading of the simulated clock.
struct ClockTime {
  std::int32_t year = 1990, month = 12, day = 24;
  std::int32_t hour = 15, minute = 0, second = 0, hundredths = 0;
};

// One step of the clock: a second with whole seconds, else a hundredth; February has 29
// days in every year divisible by 4.
void tick(ClockTime& t, bool whole_seconds);
// The next full hour.
void next_full_hour(ClockTime& t);

}  // namespace tavik::term

// 1 when the clock record's test-monitor mode is a test mode, else 0; stored and returned.
TAVIK_API std::int32_t tmbed0(std::int32_t* mode);
// The current date and time; in a test mode the simulated clock, which then advances.
TAVIK_API void mdrpdt(char* digits);
// For the tools' headings: status 0 in normal mode (nothing written); in a test mode 100
// with the whole-second flag, else 1, and the simulated date and time, the clock moving
// to the next full hour first from the second call on.
TAVIK_API void mdrpds(std::int32_t* status, char* digits);
