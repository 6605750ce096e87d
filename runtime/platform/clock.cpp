// Date-time digits and elapsed time (see clock.h). Elapsed time uses the monotonic
// clock, so changes of the wall clock do not disturb it.
#include "runtime/platform/clock.h"

#include <time.h>

#include <algorithm>

namespace tavik {
namespace {

// Writes value as exactly `width` decimal digits, keeping the low-order ones.
char* put_digits(char* out, long value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// Hundredths of a second of the monotonic clock, or -1 when it cannot be read.
std::int64_t monotonic_hundredths() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
  return static_cast<std::int64_t>(now.tv_sec) * 100 + now.tv_nsec / 10'000'000;
}

}  // namespace
}  // namespace tavik

TAVIK_API void pdtmd0(char* digits) {
  using tavik::put_digits;
  timespec now{};
  tm local{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr) {
    std::fill(digits, digits + 16, '0');
    return;
  }
  char* out = put_digits(digits, local.tm_year + 1900L, 4);
  out = put_digits(out, local.tm_mon + 1, 2);
  out = put_digits(out, local.tm_mday, 2);
  out = put_digits(out, local.tm_hour, 2);
  out = put_digits(out, local.tm_min, 2);
  out = put_digits(out, local.tm_sec, 2);
  put_digits(out, now.tv_nsec / 10'000'000, 2);
}

TAVIK_API void mdrrts(std::int32_t* hundredths) {
  static const std::int64_t start = tavik::monotonic_hundredths();
  std::int64_t now = tavik::monotonic_hundredths();
  if (start < 0 || now < 0) {
    *hundredths = 0;
    return;
  }
  *hundredths = static_cast<std::int32_t>(static_cast<std::uint32_t>(now - start));
}
