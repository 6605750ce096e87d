// The terminal routines the tools call (see terminal_api.h): open, read, write and close
// through the record/playback layer, the interactive test, the window size, CPU time and
// sleeping.
#include "runtime/term/terminal_api.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>

#include "runtime/platform/processes.h"
#include "runtime/term/sim_clock.h"
#include "runtime/term/test_monitor.h"

namespace {

constexpr std::int32_t default_rows = 24;
constexpr std::int32_t default_columns = 80;
constexpr std::int32_t min_rows = 10;
constexpr std::int32_t min_columns = 20;

// Until mdrcti sets it, mdrctr measures from the origin of std::clock itself.
std::clock_t cpu_start = 0;

}  // namespace

TAVIK_API void mdrotf(std::int32_t* status) {
  // The first open takes one reading, which fixes the simulated clock in a test mode.
  static bool clock_read = false;
  // The reading itself is discarded. The flag is set before the open is tried, so a failed open is
  // not followed by a second reading.
  if (!clock_read) {
    std::array<char, 16> now{};
    mdrpdt(now.data());
    clock_read = true;
  }
  otfmd1(status);
}

TAVIK_API void mdrrft(char* buffer, std::int32_t* status) { rftmd1(buffer, status); }

TAVIK_API void mdrwtt_c(std::int32_t mode, const char* text, std::int32_t length) {
  wttmd1_c(mode, text, length);
}

TAVIK_API void mdrwtt(const std::int32_t* mode, const char* text, const std::int32_t* length) {
  wttmd1_c(*mode, text, *length);
}

TAVIK_API void mdrlft_c(std::int32_t n) {
  // Counts below 1 stop here and never reach the record/playback layer.
  if (n >= 1) lftmd1_c(n);
}

TAVIK_API void mdrlft(const std::int32_t* n) { mdrlft_c(*n); }

TAVIK_API void mdrctf() { ctfmd1(); }

// A test mode counts as interactive even when input comes from a pipe. Note the sense of the
// result: 0 is yes, 1 is no.
TAVIK_API void mdrmod(std::int32_t* status) { *status = begtm0(nullptr) == 1 || isatty(0) ? 0 : 1; }

TAVIK_API std::int32_t xtilr0_c() {
  std::int32_t status = 0;
  mdrmod(&status);
  return status;
}

TAVIK_API std::int32_t xtilr0() { return xtilr0_c(); }

TAVIK_API void gshmd0(std::int32_t* rows, std::int32_t* columns) {
  winsize size{};
  // The defaults apply only when the call fails, as on a pipe. A size that was read is raised to
  // the minimum instead: 5 by 10 becomes 10 by 20, and 0 rows become 10, not 24.
  if (ioctl(1, TIOCGWINSZ, &size) != 0) {
    *rows = default_rows;
    *columns = default_columns;
    return;
  }
  *rows = std::max<std::int32_t>(size.ws_row, min_rows);
  *columns = std::max<std::int32_t>(size.ws_col, min_columns);
}

TAVIK_API void mdrcti() { cpu_start = std::clock(); }

TAVIK_API void mdrctr(std::int32_t* time) {
  // The product is formed in 64 bits before the division, which keeps the hundredths: with
  // 1,000,000 clocks per second, 2,500,000 clocks give 250. Fractions of a hundredth are cut off.
  std::clock_t used = std::clock() - cpu_start;
  *time = static_cast<std::int32_t>(static_cast<long long>(used) * 100 / CLOCKS_PER_SEC);
}

TAVIK_API void mdrslp_c(std::int32_t milliseconds) { mdrslt_c(milliseconds); }

TAVIK_API void mdrslp(const std::int32_t* milliseconds) { mdrslp_c(*milliseconds); }
