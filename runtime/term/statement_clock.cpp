// Stamp stepping and the statement clock (see statement_clock.h).
//
// A stamp is read field by field (year 4 digits, month, day, hour, minute 2 each, then
// seconds with hundredths as one 4-digit field 0..5999), the step is added to that last
// field and the carries run up through minutes, hours, days, months and years. When a
// step carries into the minutes the field keeps the remainder, so that the clock always
// moves by exactly the step, and a step of more than a minute carries as many minutes as
// it holds.
#include "runtime/term/statement_clock.h"

#include <array>
#include <cstring>
#include <limits>

#include "runtime/platform/clock.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/calendar.h"
#include "runtime/term/session_words.h"

namespace {

constexpr std::size_t stamp_length = 16;
constexpr std::int64_t hundredths_per_minute = 6000;

// Width of each stamp field, in stamp order.
constexpr std::array<int, 6> field_widths = {4, 2, 2, 2, 2, 4};
enum Field { year, month, day, hour, minute, second_hundredths };

using Fields = std::array<std::int64_t, 6>;

// Leading blanks, then digits only; a field of blanks alone cannot be read.
bool read_field(const char* p, int width, std::int64_t& value) {
  int i = 0;
  while (i < width && p[i] == ' ') ++i;
  if (i == width) return false;
  value = 0;
  for (; i < width; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    value = value * 10 + (p[i] - '0');
  }
  return true;
}

bool read_stamp(const char* stamp, Fields& f) {
  const char* p = stamp;
  for (std::size_t k = 0; k < f.size(); ++k) {
    if (!read_field(p, field_widths[k], f[k])) return false;
    p += field_widths[k];
  }
  // The month picks the month's length below.
  return f[month] >= 1 && f[month] <= 12;
}

// Adds the step; false when the result has no 16-digit form.
bool step_forward(Fields& f, std::int64_t step) {
  std::int64_t total = f[second_hundredths] + step;
  if (total < 0) return false;
  f[second_hundredths] = total % hundredths_per_minute;
  f[minute] += total / hundredths_per_minute;
  f[hour] += f[minute] / 60;
  f[minute] %= 60;
  std::int64_t days = f[hour] / 24;
  f[hour] %= 24;
  // At most some 250 days for a 32-bit step, so day by day is cheap enough.
  for (; days > 0; --days) {
    if (++f[day] <= tavik::calendar::days_in_month(f[year], f[month])) continue;
    f[day] = 1;
    if (++f[month] > 12) {
      f[month] = 1;
      ++f[year];
    }
  }
  return f[year] <= 9999;
}

void write_stamp(const Fields& f, char* stamp) {
  char* p = stamp;
  for (std::size_t k = 0; k < f.size(); ++k) {
    std::int64_t v = f[k];
    for (int i = field_widths[k] - 1; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
    p += field_widths[k];
  }
}

// The calling thread's session clock fields, or null when it has no connection, no user
// session or the pool is not there.
std::int32_t* session_record() {
  std::int32_t status[2] = {0, 0};
  std::intptr_t connection = 0;
  mdrthg_c(status, &connection, tavik::session::connection_thread_variable);
  if (status[0] != 0 || dbdyn2 == nullptr) return nullptr;
  if (connection < 1 || connection > std::numeric_limits<std::int32_t>::max()) return nullptr;
  std::int32_t user = dbdyn2[connection - 1 + tavik::session::connection_user];
  if (user < 1) return nullptr;
  return dbdyn2 + (user - 1);
}

}  // namespace

TAVIK_API void dgpds1_c(char* out, std::int32_t step, char* stamp) {
  if (step == 0) {
    pdtmd0(out);
    return;
  }
  std::memmove(out, stamp, stamp_length);
  Fields f{};
  if (read_stamp(stamp, f) && step_forward(f, step)) {
    write_stamp(f, stamp);
  } else {
    std::memset(stamp, ' ', stamp_length);
  }
}

TAVIK_API void dgpds1(char* out, const std::int32_t* step, char* stamp) { dgpds1_c(out, *step, stamp); }

TAVIK_API void dgtdc0(char* out) {
  std::int32_t* user = session_record();
  std::int32_t step = user == nullptr ? 0 : user[tavik::session::user_simulation_mode];
  if (step == 0) {
    pdtmd0(out);
    return;
  }
  dgpds1_c(out, step, reinterpret_cast<char*>(user + tavik::session::user_simulation_time));
}
