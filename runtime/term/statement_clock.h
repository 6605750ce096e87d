// Time stamps for the engine and the tools: a 16-digit stamp CCYYMMDDHHMMSSHH advanced by
// a step, the statement clock of a user session (a simulated time that advances by a
// fixed step at every reading, or the system clock), and the datetime literal
// conversions that take the current date from the statement clock or the process clock.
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

// A date, time, timestamp or interval literal into the stored datetime form (see
// types/datetime/datetime_parse.h), with the statement clock as the current date ...
TAVIK_API void dgtdc1_c(std::int32_t* status, std::uint8_t* target, std::int32_t* desc,
                        const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                        std::int32_t mode);
// ... or, on the client side, with the process clock of the tools (mdrpdt).
TAVIK_API void mdrtdc_c(std::int32_t* status, std::uint8_t* target, std::int32_t* desc,
                        const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                        std::int32_t mode);
TAVIK_API void mdrtdc(std::int32_t* status, std::uint8_t* target, std::int32_t* desc,
                      const std::uint8_t* text, const std::int32_t* offset, const std::int32_t* length,
                      const std::int32_t* mode);
