// The simulated clock: carries at the ends of seconds, days, months and years, and the
// readings of mdrpdt and mdrpds by test-monitor mode (in child processes, since the
// clock record is taken once per process).
#include "runtime/term/sim_clock.h"

#include <algorithm>
#include <array>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/term/term_test_support.h"
#include "runtime/term/terminal_api.h"

namespace {

using namespace tavik::testing;
using tavik::term::ClockTime;

std::string text(const ClockTime& t) {
  std::array<char, 32> s{};
  std::snprintf(s.data(), s.size(), "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.hundredths);
  return s.data();
}

TEST(SimClock, Carries) {
  const struct {
    ClockTime from;
    bool whole_seconds;
    const char* to;
  } cases[] = {
      {{1990, 12, 24, 15, 0, 0, 0}, false, "1990-12-24 15:00:00.01"},
      {{1992, 2, 28, 23, 59, 59, 99}, false, "1992-02-29 00:00:00.00"},
      {{1991, 2, 28, 23, 59, 59, 99}, false, "1991-03-01 00:00:00.00"},
      {{1992, 2, 29, 23, 59, 59, 99}, false, "1992-03-01 00:00:00.00"},
      {{1900, 2, 28, 23, 59, 59, 99}, false, "1900-02-29 00:00:00.00"},  // every fourth year
      {{1991, 4, 30, 23, 59, 59, 99}, false, "1991-05-01 00:00:00.00"},
      {{1991, 7, 31, 23, 59, 59, 99}, false, "1991-08-01 00:00:00.00"},
      {{1990, 12, 31, 23, 59, 59, 99}, false, "1991-01-01 00:00:00.00"},
      {{1990, 12, 24, 15, 0, 59, 50}, true, "1990-12-24 15:01:00.50"},
      {{1990, 12, 31, 23, 59, 59, 0}, true, "1991-01-01 00:00:00.00"},
  };
  for (const auto& c : cases) {
    ClockTime t = c.from;
    tavik::term::tick(t, c.whole_seconds);
    EXPECT_EQ(text(t), c.to) << text(c.from);
  }
  ClockTime t{1990, 12, 31, 23, 30, 12, 34};
  tavik::term::next_full_hour(t);
  EXPECT_EQ(text(t), "1991-01-01 00:00:00.00");
}

// Readings in a child with the given environment: each "t" a mdrpdt reading, "h" a
// mdrpds reading with its status, "o" opening the terminal.
ChildRun readings(std::vector<std::pair<const char*, const char*>> env, std::string calls) {
  return run_on_pipes(
      [env, calls] {
        set_env({{"TAVIK_TM_MODE", nullptr}, {"TAVIK_TM_INCSEC", nullptr}, {"TAVIK_TM_STARTTIME", nullptr}});
        set_env(env);
        std::string r = std::to_string(tmbed0(nullptr));
        for (char c : calls) {
          std::array<char, 16> digits;
          digits.fill('-');
          std::int32_t status = -9;
          if (c == 't') mdrpdt(digits.data());
          if (c == 'h') mdrpds(&status, digits.data());
          if (c == 'o') mdrotf(&status);
          r += " " + std::string(digits.data(), 16);
          if (c != 't') r += "/" + std::to_string(status);
        }
        return r;
      },
      "");
}

TEST(SimClock, ReadingsByMode) {
  const struct {
    std::vector<std::pair<const char*, const char*>> env;
    const char* calls;
    const char* result;
  } cases[] = {
      {{{"TAVIK_TM_MODE", "TIMMOD"}}, "tt", "1 1990122415000000 1990122415000001"},
      {{{"TAVIK_TM_MODE", "timmod"}, {"TAVIK_TM_INCSEC", "1"}}, "tt", "1 1990122415000000 1990122415000100"},
      {{{"TAVIK_TM_MODE", "record"}, {"TAVIK_TM_STARTTIME", "23595999"}},
       "tt",
       "1 1990122423595999 1990122500000000"},
      {{{"TAVIK_TM_MODE", "timmod"}},
       "hhht",
       "1 1990122415000000/1 1990122416000000/1 1990122417000000/1 1990122417000000"},
      {{{"TAVIK_TM_MODE", "timmod"}, {"TAVIK_TM_INCSEC", "1"}},
       "hh",
       "1 1990122415000000/100 1990122416000000/100"},
      {{{"TAVIK_TM_MODE", "timmod"}}, "ot", "1 ----------------/0 1990122415000001"},  // open takes a reading
      {{{"TAVIK_TM_MODE", "normal"}}, "h", "0 ----------------/0"},
  };
  for (const auto& c : cases) {
    ChildRun run = readings(c.env, c.calls);
    EXPECT_EQ(run.result, c.result) << c.env[0].second << " " << c.calls;
  }
  ChildRun run = readings({}, "t");  // the system clock
  EXPECT_EQ(run.result.size(), 2u + 16u);
  EXPECT_EQ(run.result.find_first_not_of("0123456789", 2), std::string::npos) << run.result;
}

// Eight threads that read the clock at once, first thing in a fresh process (the clock
// record is set up once per process, so each round is a child): each sees the test mode
// and the start time, and each reading is its own.
TEST(SimClock, EightThreadsReadingAtOnce) {
  constexpr int threads = 8;
  for (int round = 0; round < 20; ++round) {
    ChildRun run = run_on_pipes(
        [] {
          set_env({{"TAVIK_TM_MODE", "TIMMOD"},
                   {"TAVIK_TM_INCSEC", nullptr},
                   {"TAVIK_TM_STARTTIME", "12000000"}});
          std::latch start(threads);
          std::array<std::int32_t, threads> modes{};
          std::array<std::string, threads> readings;
          std::vector<std::thread> readers;
          for (int i = 0; i < threads; ++i) {
            readers.emplace_back([&, i] {
              start.arrive_and_wait();
              modes[static_cast<std::size_t>(i)] = tmbed0(nullptr);
              std::array<char, 16> digits{};
              mdrpdt(digits.data());
              readings[static_cast<std::size_t>(i)].assign(digits.data(), digits.size());
            });
          }
          for (std::thread& reader : readers) reader.join();
          std::sort(readings.begin(), readings.end());
          std::string r;
          for (std::int32_t mode : modes) r += std::to_string(mode);
          for (const std::string& reading : readings) r += " " + reading;
          return r;
        },
        "");
    ASSERT_EQ(run.result,
              "11111111 1990122412000000 1990122412000001 1990122412000002 1990122412000003 "
              "1990122412000004 1990122412000005 1990122412000006 1990122412000007")
        << "round " << round;
  }
}

TEST(SimClock, BadStartTimeEndsTheProcess) {
  for (const char* start : {"2500", "24000000", "12a00000", "120000000"}) {
    ChildRun run = readings({{"TAVIK_TM_MODE", "RECORD"}, {"TAVIK_TM_STARTTIME", start}}, "t");
    EXPECT_EQ(run.exit_code, 2) << start;
    EXPECT_EQ(run.output, "TMBED0: Error parsing TAVIK_TM_STARTTIME (wrong format)\n") << start;
  }
}

}  // namespace
