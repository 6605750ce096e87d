// Character-position routines on dates and the clock: year-zero day numbers as yyyymmdd
// texts and back, the current date and time, and the date and time parts of a time stamp.
//
// Day numbers count from 0000-01-01 as day 1 (runtime/term/calendar.h).
#include <array>
#include <cstdint>

#include "runtime/term/calendar.h"
#include "runtime/term/sim_clock.h"
#include "runtime/text/number_field.h"
#include "types/cast/char_field.h"
#include "types/cast/char_position.h"

namespace {

using namespace tavik::cast;
using tavik::set_status;

constexpr int kDateDigits = 8;  // yyyymmdd
constexpr std::int64_t kMaxYear = 9999;

// Writes v as `width` digits, zero-filled on the left, at out.
void put_digits(std::uint8_t* out, std::int64_t v, int width) {
  for (int k = width - 1; k >= 0; --k, v /= 10) out[k] = static_cast<std::uint8_t>('0' + v % 10);
}

// Reads `width` characters at text + offset as an integer; false on an invalid text.
bool read_number(const std::uint8_t* text, std::int32_t offset, std::int32_t width, std::int32_t& value) {
  std::int32_t s = 0;
  mdrcic_c(&value, text, offset, width, &s);
  return s == 0;
}

// Copies characters of a time stamp with separators: `pattern` holds for each output
// byte the index of the stamp character, or -1 for the separator.
template <std::size_t N>
void put_stamp_part(std::uint8_t* out, const std::uint8_t* stamp, const std::array<int, N>& pattern,
                    std::uint8_t separator) {
  for (std::size_t k = 0; k < N; ++k) out[k] = pattern[k] < 0 ? separator : stamp[pattern[k]];
}

}  // namespace

TAVIK_API void ldcfj1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to,
                        std::int32_t day) {
  const auto f = field(buf, from, to);
  if (f.empty()) return set_status(status, pos_empty);
  if (day < 1) return set_status(status, pos_bad_date);
  const tavik::calendar::Date d = tavik::calendar::date_of(day, tavik::calendar::epoch_year_zero);
  if (d.year > kMaxYear) return set_status(status, pos_bad_date);
  std::array<std::uint8_t, kDateDigits> text{};
  put_digits(text.data(), d.year, 4);
  put_digits(text.data() + 4, d.month, 2);
  put_digits(text.data() + 6, d.day, 2);
  put_padded(f, text);
  set_status(status, pos_ok);
}

TAVIK_API std::int32_t ldjfc1_c(std::int32_t* status, const std::uint8_t* buf, std::int32_t from,
                                std::int32_t to) {
  const auto f = field(buf, from, to);
  if (f.size() != kDateDigits) {
    set_status(status, pos_empty);
    return 0;
  }
  std::int32_t y = 0, m = 0, d = 0;
  const std::int32_t at = from - 1;
  if (!read_number(buf, at, 4, y) || !read_number(buf, at + 4, 2, m) || !read_number(buf, at + 6, 2, d) || y < 0 ||
      !tavik::calendar::valid_month_day(y, m, d)) {
    set_status(status, pos_bad_date);
    return 0;
  }
  set_status(status, pos_ok);
  return static_cast<std::int32_t>(tavik::calendar::day_number(y, m, d, tavik::calendar::epoch_year_zero));
}

TAVIK_API void ldgct1_c(std::int32_t* status, std::uint8_t* buf, std::int32_t from, std::int32_t to) {
  std::array<std::uint8_t, 20> text{};
  mdrpdt(reinterpret_cast<char*>(text.data()));
  for (std::size_t k = 16; k < text.size(); ++k) text[k] = '0';
  put_padded(field(buf, from, to), text);
  set_status(status, pos_ok);
}

TAVIK_API void lrfda0_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, const std::uint8_t* stamp) {
  constexpr std::array<int, 10> pattern = {0, 1, 2, 3, -1, 4, 5, -1, 6, 7};  // yyyy-mm-dd
  put_stamp_part(buf + offset, stamp, pattern, '-');
  set_status(status, pos_ok);
}

TAVIK_API void lrfti0_c(std::int32_t* status, std::uint8_t* buf, std::int32_t offset, const std::uint8_t* stamp) {
  constexpr std::array<int, 8> pattern = {8, 9, -1, 10, 11, -1, 12, 13};  // hh:mm:ss
  put_stamp_part(buf + offset, stamp, pattern, ':');
  set_status(status, pos_ok);
}

// --- By-reference twins ----------------------------------------------------------------------

TAVIK_API void ldcfj1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to,
                      const std::int32_t* day) {
  ldcfj1_c(status, buf, *from, *to, *day);
}
TAVIK_API std::int32_t ldjfc1(std::int32_t* status, const std::uint8_t* buf, const std::int32_t* from,
                              const std::int32_t* to) {
  return ldjfc1_c(status, buf, *from, *to);
}
TAVIK_API void ldgct1(std::int32_t* status, std::uint8_t* buf, const std::int32_t* from, const std::int32_t* to) {
  ldgct1_c(status, buf, *from, *to);
}
TAVIK_API void lrfda0(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset,
                      const std::uint8_t* stamp) {
  lrfda0_c(status, buf, *offset, stamp);
}
TAVIK_API void lrfti0(std::int32_t* status, std::uint8_t* buf, const std::int32_t* offset,
                      const std::uint8_t* stamp) {
  lrfti0_c(status, buf, *offset, stamp);
}
