// Datetime and interval handlers, run as small programs: literals are read with TDC, then
// cast, measured or written back as text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "exec/da2/function_test_support.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::MaeRun;

constexpr std::int32_t text_off = 400, value_off = 480, cast_off = 520, number_off = 560, out_off = 600;
constexpr std::int32_t date = 1, time = 2, timestamp = 3;
// Precisions of the stored forms: a DATE, a TIME to the second, a TIMESTAMP with six
// fraction digits, a day interval.
constexpr std::int32_t precision_of[] = {0, 8, 6, 20};

// Reads `text` as a value of `type` at value_off (TDC over a fixed-length text).
void read_literal(Assembler& program, std::int32_t type, std::string_view text) {
  program.add("TDC", {type, value_off, precision_of[type], 0, text_off, static_cast<std::int32_t>(text.size()), -1});
}

TEST(DatetimeFunctions, DayOfYearWeekAndDayOfWeek) {
  struct Case {
    std::int32_t type;
    std::string_view text;
    std::int32_t function;  // 1 DAYOFYEAR, 2 WEEK, 3 DAYOFWEEK
    std::int32_t rcode, value;
  };
  const Case cases[] = {
      {date, "2024-01-01", 1, 0, 1},
      {date, "2024-12-31", 1, 0, 366},
      {date, "2023-12-31", 1, 0, 365},
      {timestamp, "2024-03-01 13:45:00.000000", 1, 0, 61},
      {timestamp, "2024-03-01 13:45:00.500000", 1, 0, 61},  // the fraction does not count
      {timestamp, "2024-06-09 23:59:59.999999", 3, 0, 7},
      {date, "0001-01-01", 3, 0, 1},
      {date, "2024-06-03", 3, 0, 1},  // a Monday, like 0001-01-01
      {date, "2024-06-10", 3, 0, 1},  // seven days later
      {date, "2024-06-09", 3, 0, 7},
      {date, "2024-12-30", 2, 0, 1},  // ISO week 1 of 2025
      {date, "2024-06-03", 2, 0, 23},
      {time, "12:30:00", 3, -10325, 0},
      {time, "12:30:00", 1, -10325, 0},
      {date, "2024-06-03", 4, -10305, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " function " + std::to_string(c.function));
    MaeRun run;
    Assembler program;
    read_literal(program, c.type, c.text);
    program.add("DTW", {c.function, c.type, number_off, 5, value_off, precision_of[c.type]});
    program.add("END", {0});
    run.load(program);
    run.put_text(text_off, c.text);
    run.run();
    ASSERT_EQ(run.status(rvec::rcode), c.rcode);
    if (c.rcode == 0) {
      EXPECT_EQ(testing::number_at(run.data(), number_off, 5), c.value);
    }
  }
}

TEST(DatetimeFunctions, NullSourceGivesNullResult) {
  MaeRun run;
  Assembler program;
  program.add("DTW", {1, date, number_off, 5, value_off, 8});
  program.add("TDD", {1, cast_off, 20, value_off, 8});
  program.add("TDC", {date, cast_off + 20, 8, 0, text_off, 10, -1});
  program.add("END", {0});
  run.load(program);
  run.bytes()[value_off] = indicator_null;
  run.bytes()[text_off] = indicator_null;
  run.run();
  ASSERT_EQ(run.status(rvec::rcode), 0);
  EXPECT_EQ(run.bytes()[number_off], 0xFF);
  EXPECT_EQ(run.bytes()[cast_off], 0xFF);
  EXPECT_EQ(run.bytes()[cast_off + 20], 0xFF);
}

// Casts among DATE, TIME and TIMESTAMP, written back as text by TCD.
TEST(DatetimeFunctions, CastsAndTexts) {
  struct Case {
    std::int32_t source_type;
    std::string_view text;
    std::int32_t kind, result_type;  // TDD's cast kind
    std::string_view expected;
  };
  const Case cases[] = {
      {date, "2024-02-29", 1, timestamp, "2024-02-29 00:00:00"},  // scale 0: no fraction
      {timestamp, "2024-02-29 13:14:15.123456", 3, date, "2024-02-29"},
      {timestamp, "2024-02-29 13:14:15.123456", 4, time, "13:14:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
    MaeRun run;
    Assembler program;
    read_literal(program, c.source_type, c.text);
    program.add("TDD", {c.kind, cast_off, precision_of[c.result_type], value_off, precision_of[c.source_type]});
    // The text into a VARCHAR(80): formatted in at most 60 characters, blank padded. The
    // type code with 32 added asks for the value alone, without its keyword.
    program.add("TCD", {c.result_type + 32, out_off, 80, out_off + 100, cast_off, precision_of[c.result_type], 0});
    program.add("END", {0});
    run.load(program);
    run.put_text(text_off, c.text);
    run.run();
    ASSERT_EQ(run.status(rvec::rcode), 0);
    EXPECT_EQ(run.bytes()[out_off], indicator_present);
    EXPECT_EQ(run.text_at(out_off + 1, static_cast<std::int32_t>(c.expected.size())), c.expected);
    EXPECT_EQ(testing::number_at(run.data(), out_off + 100, 2), static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(run.text_at(out_off + 1 + static_cast<std::int32_t>(c.expected.size()), 2), "  ");
  }
}

TEST(DatetimeFunctions, BadTextsAndShortResultsStop) {
  struct Case {
    std::string_view text;
    std::int32_t text_max;  // TCD's result maximum
    std::int32_t rcode;
  };
  const Case cases[] = {
      {"2023-02-29", 20, -10327},  // no such day
      {"2023-2x-01", 20, -10329},  // not a date at all
      {"2023-02-28", 5, -10311},   // no room for the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MaeRun run;
    Assembler program;
    read_literal(program, date, c.text);
    program.add("TCD", {date + 32, out_off, c.text_max, -1, value_off, 8, 0});
    program.add("END", {0});
    run.load(program);
    run.put_text(text_off, c.text);
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode);
  }
}

// Exact numbers into intervals and interval fields back into numbers.
TEST(DatetimeFunctions, NumbersAndIntervals) {
  MaeRun run;
  Assembler program;
  constexpr std::int32_t iv_day = 6, iv_precision = 10, day_field = 3;
  program.add("TDN", {iv_day, value_off, iv_precision, 0, number_off, 5});
  program.add("TND", {day_field, iv_day, value_off, iv_precision, 0, out_off, 5});
  program.add("END", {0});
  run.load(program);
  testing::put_number(run.data(), number_off, 5, 42);
  run.run();
  ASSERT_EQ(run.status(rvec::rcode), 0);
  EXPECT_EQ(testing::number_at(run.data(), out_off, 5), 42);
}

}  // namespace
}  // namespace tavik::exec
