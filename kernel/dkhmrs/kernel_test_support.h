// Test support of the kernel modules: the event log's lines while a test runs, and
// operations run in a forked child, so that a fatal stop or a hang on a damaged file
// fails the test instead of ending the test program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "runtime/text/event_log_test_support.h"

namespace tavik::kernel::testing {

using KernelLogTest = tavik::testing::LogCapture;

// What code_in_child answers for a child that gave no code back (a fatal stop, a signal,
// or more than `seconds` seconds).
inline constexpr std::int32_t child_stopped = std::numeric_limits<std::int32_t>::min();

// The result code of `operation` (a callable returning a kernel code) run in a forked
// child. Whatever the child changes stays there: a test that needs the effects runs the
// operation again in the test itself once the child came back.
template <typename Operation>
std::int32_t code_in_child(Operation operation, unsigned seconds = 30) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return child_stopped;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    alarm(seconds);
    const std::int32_t code = operation();
    const bool written = write(pipe_ends[1], &code, sizeof code) == sizeof code;
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::int32_t code = child_stopped;
  const bool got = pid > 0 && read(pipe_ends[0], &code, sizeof code) == sizeof code;
  close(pipe_ends[0]);
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return got ? code : child_stopped;
}

}  // namespace tavik::kernel::testing
