// Test support of the kernel modules: the event log's lines while a test runs, operations
// run in a forked child, so that a fatal stop or a hang on a damaged file fails the test
// instead of ending the test program, a bounded wait for other threads, and the way the
// databank files take their writes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "runtime/files/io_faults.h"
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

// Waits until `done` holds; a wait beyond the limit means threads deadlocked, and the test
// program stops rather than hang with them.
inline void wait_or_stop(const std::function<bool()>& done, const char* what) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) {
      std::fprintf(stderr, "deadlock: %s did not happen within 30 s\n", what);
      std::_Exit(1);
    }
    std::this_thread::yield();
  }
}

// How a fixture's databank files take their writes, from its SetUp to its TearDown. As a
// rule they skip the syncs (TAVIK_BOOSTIO): a test process loses nothing it wrote. A
// fixture that stops as a machine stop would (`stop_drops_unsynced_writes`) has them sync
// their writes and keeps under each unforced write what the last sync left, so that the
// stop can drop what went to a file unforced since (drop_unsynced_writes).
inline void begin_file_writes(bool stop_drops_unsynced_writes) {
  if (stop_drops_unsynced_writes) {
    unsetenv("TAVIK_BOOSTIO");
    keep_synced_images(true);
  } else {
    setenv("TAVIK_BOOSTIO", "1", 1);
  }
}
inline void end_file_writes(bool stop_drops_unsynced_writes) {
  if (stop_drops_unsynced_writes) keep_synced_images(false);
}

}  // namespace tavik::kernel::testing
