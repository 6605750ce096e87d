// The database generator's progress counter (see progress.h).
#include "tools/sysdbmake/progress.h"

#include <cstdio>

#include "runtime/term/terminal_api.h"

namespace {

// The generator runs single-threaded; the counter lives as long as the process.
struct ProgressCounter {
  std::int32_t done = 0;
  std::int32_t expected = 0;
};

ProgressCounter& progress_counter() {
  static ProgressCounter counter;
  return counter;
}

}  // namespace

void ugpbb3_c(std::int32_t expected) {
  progress_counter() = ProgressCounter{.done = 0, .expected = expected};
}

void ugpbt3() { ++progress_counter().done; }

void ugpbe3() {
  const ProgressCounter& counter = progress_counter();
  if (counter.done == counter.expected) return;
  char line[80];
  const int length = std::snprintf(line, sizeof line, "Progress bar out of synch. Value = %8d, expected %8d",
                                   static_cast<int>(counter.done), static_cast<int>(counter.expected));
  mdrwtt_c(0, line, length);
}
