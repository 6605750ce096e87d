/*
 * Keeps one process-wide session start on a steady clock, so changes to the system time do not
 * distort the elapsed seconds.
 */
#include "client/tools/session_clock.h"

#include <chrono>

namespace tavik::tools {

namespace {
std::chrono::steady_clock::time_point& session_start() {
  static std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}
}  // namespace

void session_started() { session_start() = std::chrono::steady_clock::now(); }

long long session_seconds() {
  // The cast truncates: 59.9 seconds give 59.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - session_start())
      .count();
}

}  // namespace tavik::tools
