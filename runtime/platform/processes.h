// Processes: running a shell command or the user's shell, sleeping, the process id and
// the test whether a process still exists.
//
// A command text is run by "/bin/sh -c" (running it is the routine's job); the user's
// shell named by SHELL is started directly from an argument vector, so that the
// variable's value is a program name and never a command line. While a child runs the
// caller ignores SIGINT and SIGQUIT, as with the C library's system().
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Runs the text at buffer + offset (at most 539 bytes) as a shell command, or the user's
// shell (SHELL, else "/bin/sh") when length < 1, and waits for it. Result 0 and OS word
// 0 when it ran, whatever its exit status; -1 and the raw errno value when it could not
// be started or waited for.
TAVIK_API void mdrosc_c(std::int32_t* status, const char* buffer, std::int32_t offset, std::int32_t length);
TAVIK_API void mdrosc(std::int32_t* status, const char* buffer, const std::int32_t* offset,
                      const std::int32_t* length);
// Sleeps the given milliseconds (select without descriptors); 0 yields the processor.
// Returns the system call's result.
TAVIK_API std::int32_t mdrslt_c(std::int32_t milliseconds);
TAVIK_API std::int32_t mdrslt(const std::int32_t* milliseconds);
// The process id, stored (when the pointer is not null) and returned.
TAVIK_API std::int32_t mdrpid(std::int32_t* pid);
// 1 when no process pid exists (signal 0 fails with ESRCH), else 0.
TAVIK_API std::int32_t mdrvua_c(std::int32_t pid);
