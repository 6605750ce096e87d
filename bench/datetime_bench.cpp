// Datetime routines beside std::chrono baselines: parse and format of TIMESTAMP(6)
// literals, adding months to a DATE, and day numbers of dates and dates of day numbers.
// Each datetime benchmark has a chrono twin over the same values (from_chars into a
// year_month_day and a time of day, hh_mm_ss with snprintf, year_month_day + months,
// sys_days both ways); the table at the end gives datetime time / chrono time.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "types/datetime/datetime_arith.h"
#include "types/datetime/datetime_format.h"
#include "types/datetime/datetime_parse.h"

namespace {

namespace chr = std::chrono;
constexpr std::size_t count = 1024;  // values per data set, visited in turn
// Handed to both the parse and the format routine for the stamps. The DATE call in data() passes 1
// in the same position and the month interval call 5.
constexpr std::int32_t timestamp6 = 3;
// 10 characters of date, a blank, 8 of time, a point and 6 digits make 26. The texts of data()
// have exactly this length because each field is zero-padded.
constexpr std::int32_t stamp_length = 26;  // YYYY-MM-DD HH:MM:SS.ffffff

// Clock callback for the parse calls: it writes a constant, so nothing measured depends on the
// time of the run. The caller's buffer must hold 17 bytes, the 16 digits and the terminating zero.
void no_clock(char* digits) { std::snprintf(digits, 17, "%s", "0001010100000000"); }

// The vectors run in parallel: index i is the same value in each form, so a datetime routine and
// its chrono twin work on equal input. text, stamp, date, native_stamp, native_date and day_number
// share one day; months and month_count share one separately drawn interval.
struct DataSet {
  std::array<std::int32_t, 4> stamp_desc{0, 20, 6, 3};  // TIMESTAMP(6)
  std::array<std::int32_t, 4> date_desc{0, 8, 0, 1};
  std::array<std::int32_t, 4> month_desc{0, 4, 0, 4};  // INTERVAL MONTH(4)
  std::vector<std::string> text;
  std::vector<std::array<std::uint8_t, 12>> stamp;
  std::vector<std::array<std::uint8_t, 6>> date;
  std::vector<std::array<std::uint8_t, 4>> months;
  std::vector<chr::sys_time<chr::microseconds>> native_stamp;
  std::vector<chr::year_month_day> native_date;
  std::vector<std::int32_t> month_count;
  std::vector<std::int32_t> day_number;
};

// Built once, on the first call. The benchmarks call it before their timing loop starts, so the
// construction is not measured. The fixed seed repeats the same values on every run, as long as
// the order of the draws in the loop stays the same.
const DataSet& data() {
  static const DataSet d = [] {
    DataSet d;
    std::mt19937 rng(2003);
    const chr::sys_days day_zero = chr::year{1} / chr::January / 1;
    for (std::size_t i = 0; i < count; ++i) {
      // Day 0 is 0001-01-01 and day 3652058 is 9999-12-31, so the modulus keeps each year within
      // four digits, as the fixed-width text needs.
      const auto n = static_cast<std::int32_t>(rng() % 3652059);
      const chr::year_month_day ymd{day_zero + chr::days{n}};
      const auto micros = static_cast<std::int64_t>(rng() % 86400000000ULL);
      const chr::sys_time<chr::microseconds> t = chr::sys_days{ymd} + chr::microseconds{micros};
      const chr::hh_mm_ss<chr::microseconds> hms{chr::microseconds{micros}};
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.%06lld", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                    static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                    static_cast<int>(hms.seconds().count()),
                    static_cast<long long>(hms.subseconds().count()));
      d.text.emplace_back(buf);
      std::int32_t status = 0;
      std::array<std::uint8_t, 12> s{};
      mdrtdc_nopdt(&status, s.data(), d.stamp_desc.data(), reinterpret_cast<const std::uint8_t*>(buf), 0,
                   stamp_length, timestamp6, no_clock);
      // A value that fails to parse ends the process here, so the timed loops need not check the
      // status of the same input again.
      if (status != 0) std::abort();
      std::array<std::uint8_t, 6> dt{};
      // Reads just the first 10 characters of the stamp's text, which makes the DATE the day of
      // that stamp.
      mdrtdc_nopdt(&status, dt.data(), d.date_desc.data(), reinterpret_cast<const std::uint8_t*>(buf), 0, 10,
                   1, no_clock);
      if (status != 0) std::abort();
      // Gives -99 to 99: a remainder of 0 becomes -99 and 198 becomes 99. The cast comes before
      // the subtraction because the generator's result is unsigned and would wrap instead of going
      // negative.
      const auto m = static_cast<std::int32_t>(rng() % 199) - 99;
      const std::string mt = std::to_string(m);
      std::array<std::uint8_t, 4> mv{};
      mdrtdc_nopdt(&status, mv.data(), d.month_desc.data(), reinterpret_cast<const std::uint8_t*>(mt.data()),
                   0, static_cast<std::int32_t>(mt.size()), 5, no_clock);
      if (status != 0) std::abort();
      d.stamp.push_back(s);
      d.date.push_back(dt);
      d.months.push_back(mv);
      d.native_stamp.push_back(t);
      d.native_date.push_back(ymd);
      d.month_count.push_back(m);
      d.day_number.push_back(n);
    }
    return d;
  }();
  return d;
}

// The index goes from 1023 back to 0 and starts at 0 on each call, so twins visit the values in
// the same order. Stepping it is timed too, at the same cost on both sides.
template <typename Body>
void each_value(benchmark::State& state, Body body) {
  std::size_t i = 0;
  for (auto _ : state) {
    body(i);
    i = (i + 1) % count;
  }
}

// ---- Datetime routines ----

void datetime_parse(benchmark::State& state) {
  const DataSet& d = data();
  std::array<std::uint8_t, 12> out{};
  // A local copy, because the shared data set is const and cannot supply the pointer to non-const
  // that is passed here.
  std::array<std::int32_t, 4> desc = d.stamp_desc;
  std::int32_t status = 0;
  each_value(state, [&](std::size_t i) {
    mdrtdc_nopdt(&status, out.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(d.text[i].data()), 0,
                 stamp_length, timestamp6, no_clock);
    benchmark::DoNotOptimize(out);
  });
}

void datetime_format(benchmark::State& state) {
  const DataSet& d = data();
  std::array<std::uint8_t, 32> out{};
  std::int32_t status = 0;
  std::int32_t length = 0;
  each_value(state, [&](std::size_t i) {
    // 32 is the size of out, more than the 26 characters of a stamp.
    mdrtcd2_c(&status, &length, out.data(), 0, 32, d.stamp[i].data(), d.stamp_desc.data(), timestamp6);
    benchmark::DoNotOptimize(out);
  });
}

void datetime_add_months(benchmark::State& state) {
  const DataSet& d = data();
  std::array<std::uint8_t, 6> work{};
  std::int32_t status = 0;
  each_value(state, [&](std::size_t i) {
    // The sum replaces the first operand, so the date is loaded afresh each time; otherwise months
    // would pile up on the previous result. This copy is part of the measured time.
    work = d.date[i];
    mdrdta_c(&status, work.data(), d.date_desc.data(), d.months[i].data(), d.month_desc.data(), dt_add);
    benchmark::DoNotOptimize(work);
    benchmark::DoNotOptimize(status);
  });
}

void datetime_day_number(benchmark::State& state) {
  const DataSet& d = data();
  std::int32_t status = 0;
  std::int32_t n = 0;
  each_value(state, [&](std::size_t i) {
    const chr::year_month_day& ymd = d.native_date[i];
    // The chrono month and day convert to unsigned only explicitly, hence the two casts for each.
    mdr2jul_c(&status, &n, static_cast<int>(ymd.year()),
              static_cast<std::int32_t>(static_cast<unsigned>(ymd.month())),
              static_cast<std::int32_t>(static_cast<unsigned>(ymd.day())));
    benchmark::DoNotOptimize(n);
  });
}

void datetime_date_of_day(benchmark::State& state) {
  const DataSet& d = data();
  std::int32_t status = 0;
  std::int32_t y = 0, m = 0, day = 0;
  each_value(state, [&](std::size_t i) {
    mdr2greg_c(&status, &y, &m, &day, d.day_number[i]);
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(day);
  });
}

// ---- std::chrono baselines ----

template <typename T>
bool read_number(const char* first, int n, T& x) {
  // from_chars stops after n characters at the latest and needs no terminating zero, so a field
  // can be read in the middle of the text.
  return std::from_chars(first, first + n, x).ec == std::errc{};
}

void chrono_parse(benchmark::State& state) {
  const DataSet& d = data();
  each_value(state, [&](std::size_t i) {
    const char* t = d.text[i].data();
    int y = 0;
    unsigned mo = 0, dy = 0;
    int h = 0, mi = 0, s = 0, us = 0;
    // Fields sit at fixed offsets: in "2024-03-05 07:08:09.000123" the month starts at 5, the hour
    // at 11 and the fraction at 20. The six fraction digits are microseconds as they stand, here
    // 123, so no scaling follows. The first mismatch skips the remaining reads and leaves those
    // fields 0.
    bool ok = read_number(t, 4, y) && t[4] == '-' && read_number(t + 5, 2, mo) && t[7] == '-' &&
              read_number(t + 8, 2, dy) && t[10] == ' ' && read_number(t + 11, 2, h) && t[13] == ':' &&
              read_number(t + 14, 2, mi) && t[16] == ':' && read_number(t + 17, 2, s) && t[19] == '.' &&
              read_number(t + 20, 6, us);
    const chr::year_month_day ymd{chr::year{y}, chr::month{mo}, chr::day{dy}};
    // ymd.ok() rejects days the calendar lacks, such as 30 February; the time fields need their
    // own upper limits.
    ok = ok && ymd.ok() && h < 24 && mi < 60 && s < 60;
    const chr::sys_time<chr::microseconds> v =
        chr::sys_days{ymd} + chr::hours{h} + chr::minutes{mi} + chr::seconds{s} + chr::microseconds{us};
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(ok);
  });
}

void chrono_format(benchmark::State& state) {
  const DataSet& d = data();
  char out[32];
  each_value(state, [&](std::size_t i) {
    const auto t = d.native_stamp[i];
    const chr::sys_days day = chr::floor<chr::days>(t);
    // floor, not a truncating cast, because stamps before 1970 count negatively. 1969-12-31 01:00
    // is -23 hours: floor gives day -1 and leaves 1 hour, while truncation would give day 0 and
    // leave -23 hours.
    const chr::year_month_day ymd{day};
    const chr::hh_mm_ss<chr::microseconds> hms{t - day};
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d:%02d.%06lld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()), static_cast<long long>(hms.subseconds().count()));
    benchmark::DoNotOptimize(out);
  });
}

void chrono_add_months(benchmark::State& state) {
  const DataSet& d = data();
  each_value(state, [&](std::size_t i) {
    // Adding months leaves the day field alone, so 31 January plus 1 month is 31 February, which
    // ok() then reports as invalid.
    const chr::year_month_day r = d.native_date[i] + chr::months{d.month_count[i]};
    // The year limits are tested separately since ok() accepts years outside 1 to 9999: March of
    // year 1 minus 99 months is December of year -8.
    const bool ok = r.ok() && r.year() >= chr::year{1} && r.year() <= chr::year{9999};
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(ok);
  });
}

void chrono_day_number(benchmark::State& state) {
  const DataSet& d = data();
  constexpr chr::sys_days day_zero = chr::year{1} / chr::January / 1;
  each_value(state, [&](std::size_t i) {
    // Counts from 0 at 0001-01-01, so 0001-02-01 gives 31. day_zero is a compile-time constant,
    // which leaves the calendar conversion and one subtraction to measure.
    const auto n = (chr::sys_days{d.native_date[i]} - day_zero).count();
    benchmark::DoNotOptimize(n);
  });
}

void chrono_date_of_day(benchmark::State& state) {
  const DataSet& d = data();
  constexpr chr::sys_days day_zero = chr::year{1} / chr::January / 1;
  each_value(state, [&](std::size_t i) {
    // The inverse of chrono_day_number: 31 gives 0001-02-01.
    const chr::year_month_day ymd{day_zero + chr::days{d.day_number[i]}};
    benchmark::DoNotOptimize(ymd);
  });
}

tavik::bench::RatioReporter reporter("datetime ns", "chrono ns");

// Registers both twins and hands the reporter the very same names, so its row refers to these two
// runs: "add_months" becomes "datetime_add_months" and "chrono_add_months". No target ratio is
// given for these pairs.
void register_pair(const std::string& what, void (*datetime)(benchmark::State&),
                   void (*chrono)(benchmark::State&)) {
  const std::string dn = "datetime_" + what;
  const std::string cn = "chrono_" + what;
  benchmark::RegisterBenchmark(dn.c_str(), datetime);
  benchmark::RegisterBenchmark(cn.c_str(), chrono);
  reporter.add({what, dn, cn});
}

}  // namespace

// Registration has to come before run_with_table, since no benchmark here is registered
// statically.
int main(int argc, char** argv) {
  register_pair("parse_timestamp6", datetime_parse, chrono_parse);
  register_pair("format_timestamp6", datetime_format, chrono_format);
  register_pair("add_months", datetime_add_months, chrono_add_months);
  register_pair("day_number", datetime_day_number, chrono_day_number);
  register_pair("date_of_day_number", datetime_date_of_day, chrono_date_of_day);
  return tavik::bench::run_with_table(argc, argv, reporter);
}
