// The simulated clock `tmcom1` of the test monitor and the date-time readings (see
// sim_clock.h). The clock record parses the mode on its own, on first use; threads may
// read the clock at once, so it is set up exactly once and each reading (which advances
// it) holds its lock.
#include "runtime/term/sim_clock.h"

#include <array>
#include <mutex>
#include <string_view>

#include "runtime/platform/clock.h"
#include "runtime/platform/identity.h"
#include "runtime/platform/version_text.h"
#include "runtime/term/calendar.h"
#include "runtime/term/stop_message.h"
#include "runtime/text/number_field.h"

namespace tavik::term {
namespace {

constexpr std::int32_t heading_status = 1;
constexpr std::int32_t heading_status_whole_seconds = 100;

// The clock record. The mode and the step are fixed once set up; the time and the count
// of heading readings change under the lock.
struct Clock {
  Clock();

  std::int32_t mode = tm_normal;
  bool whole_seconds = false;
  std::mutex lock;
  ClockTime time;
  std::int32_t heading_calls = 0;
};

std::int32_t two_digits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Sets the time of day from TAVIK_TM_STARTTIME when it is given.
void take_start_time(Clock& c) {
  std::array<char, env_value_bytes> value{};
  std::int32_t n = 0;
  mdrenv_c(value.data(), &n, "TAVIK_TM_STARTTIME", 18);
  std::string_view text(value.data(), static_cast<std::size_t>(n));
  if (text.empty()) return;
  bool digits = text.size() == 8;
  for (char ch : text) digits = digits && ch >= '0' && ch <= '9';
  if (!digits || two_digits(text, 0) > 23 || two_digits(text, 2) > 59 || two_digits(text, 4) > 59) {
    stop_with("TMBED0: Error parsing TAVIK_TM_STARTTIME (wrong format)");
  }
  c.time.hour = two_digits(text, 0);
  c.time.minute = two_digits(text, 2);
  c.time.second = two_digits(text, 4);
  c.time.hundredths = two_digits(text, 6);
}

Clock::Clock() : mode(test_monitor_mode_from_env()) {
  if (mode == tm_normal) return;
  std::array<char, env_value_bytes> value{};
  std::int32_t n = 0;
  mdrenv_c(value.data(), &n, "TAVIK_TM_INCSEC", 15);
  whole_seconds = n > 0;
  take_start_time(*this);
}

// Set up by the first caller; callers that come meanwhile wait for it.
Clock& clock_record() {
  static Clock c;
  return c;
}

// Carries every field that ran over into the next one.
void carry(ClockTime& c) {
  if (c.hundredths > 99) {
    c.hundredths = 0;
    ++c.second;
  }
  if (c.second > 59) {
    c.second = 0;
    ++c.minute;
  }
  if (c.minute > 59) {
    c.minute = 0;
    ++c.hour;
  }
  if (c.hour > 23) {
    c.hour = 0;
    ++c.day;
  }
  if (c.day > calendar::days_in_month(c.year, c.month, calendar::LeapRule::every_fourth_year)) {
    c.day = 1;
    ++c.month;
  }
  if (c.month > 12) {
    c.month = 1;
    ++c.year;
  }
}

void format(const ClockTime& c, char* digits) {
  const struct {
    std::int32_t value, width;
  } fields[] = {{c.year, 4},   {c.month, 2},  {c.day, 2},       {c.hour, 2},
                {c.minute, 2}, {c.second, 2}, {c.hundredths, 2}};
  auto* out = reinterpret_cast<std::uint8_t*>(digits);
  std::int32_t at = 0;
  for (const auto& f : fields) {
    std::int32_t status = 0;
    mdrcci_c(out, at, f.width, f.value, &status);
    if (status != 0) stop_with_code("Error in MDRPDT (mdrcci date/time). RCODE = ", status);
    at += f.width;
  }
  for (std::int32_t i = 0; i < at; ++i) {
    if (digits[i] == ' ') digits[i] = '0';
  }
}

}  // namespace

void tick(ClockTime& t, bool whole_seconds) {
  if (whole_seconds) {
    ++t.second;
  } else {
    ++t.hundredths;
  }
  carry(t);
}

void next_full_hour(ClockTime& t) {
  t.hundredths = 0;
  t.second = 0;
  t.minute = 0;
  ++t.hour;
  carry(t);
}

}  // namespace tavik::term

TAVIK_API std::int32_t tmbed0(std::int32_t* mode) {
  std::int32_t test = tavik::term::clock_record().mode == tavik::tm_normal ? 0 : 1;
  if (mode != nullptr) *mode = test;
  return test;
}

TAVIK_API void mdrpdt(char* digits) {
  using namespace tavik::term;
  Clock& c = clock_record();
  if (c.mode == tavik::tm_normal) {
    pdtmd0(digits);
    return;
  }
  const std::lock_guard hold(c.lock);
  format(c.time, digits);
  tick(c.time, c.whole_seconds);
}

TAVIK_API void mdrpds(std::int32_t* status, char* digits) {
  using namespace tavik::term;
  Clock& c = clock_record();
  if (c.mode == tavik::tm_normal) {
    *status = 0;
    return;
  }
  const std::lock_guard hold(c.lock);
  if (c.heading_calls++ > 0) next_full_hour(c.time);
  *status = c.whole_seconds ? heading_status_whole_seconds : heading_status;
  format(c.time, digits);
}
