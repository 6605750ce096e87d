// Fatal stop, exit and keyboard-interrupt hooks.
//
// Conditions that must not occur (misuse of a lock, broken internal tables, an unknown
// record format) end the process here. A status below 4 is an orderly exit that a
// parent can read; 4 and above first run the registered dump routine, then abort.
// Whatever should be recorded (an event-log line) must be written before the call.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Fatal stop: exit with status < 4, else dump routine (if any) and abort.
TAVIK_API [[noreturn]] void mdrtcp_c(std::int32_t status);
TAVIK_API [[noreturn]] void mdrtcp(const std::int32_t* status);
TAVIK_API [[noreturn]] void mdrxit(const std::int32_t* status);
// Registers the routine that records the state before an abnormal end (null removes it).
TAVIK_API void mdrtcp_setup(void (*routine)());
// Fatal stop with a level; a level outside 1..4 becomes 4.
TAVIK_API [[noreturn]] void lrtcp1_c(std::int32_t level);
TAVIK_API [[noreturn]] void lrtcp1(const std::int32_t* level);

// Keyboard-interrupt checking (SIGINT) of interactive programs. An interrupt within the
// same second as an unconsumed one stops the program at once: a message on standard
// error and exit status 2, without exit handlers (it happens inside the signal handler).
TAVIK_API void mdreki_c(std::int32_t* status, std::int32_t mode);
TAVIK_API void mdreki(std::int32_t* status, const std::int32_t* mode);
TAVIK_API void mdrdki_c(std::int32_t* status, std::int32_t mode);
TAVIK_API void mdrdki(std::int32_t* status, const std::int32_t* mode);
TAVIK_API std::int32_t mdrxki_c(std::int32_t mode);
TAVIK_API std::int32_t mdrxki(const std::int32_t* mode);

// Hooks and stubs for what this platform does not offer.
TAVIK_API void lrsetexceptionhandler_c();
TAVIK_API void lrsetexceptionhandlerenv_c(std::int32_t flag);
TAVIK_API std::int32_t VGStart();
TAVIK_API void mdrhba_c(std::int32_t* status, ...);
