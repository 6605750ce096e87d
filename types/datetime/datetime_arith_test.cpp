// Datetime arithmetic: additions and differences by class, the calendar against an
// independent one, ISO weeks and clock normalisation.
#include "types/datetime/datetime_arith.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_test_support.h"

namespace {

using dttest::format;
using dttest::parse;
using dttest::Value;
using namespace tavik;

// A value of type code `code` from its regular text.
struct Typed {
  const char* text;
  // The same number goes to parse and later to format, so a value is read and printed under one
  // type: 1 DATE, 2 TIME, 3 TIMESTAMP, 4 to 16 the intervals.
  std::int32_t code;
  // Digits of an interval's leading field. Clock values with a fraction write 0 here only to reach
  // the next member, as in {"10:00:00.2", 2, 0, 1}.
  std::int32_t leading = 2;
  std::int32_t fraction = 0;

  // EXPECT does not stop the test, so a text that fails to parse is reported by name and the case
  // still runs on the returned value.
  Value value() const {
    Value v = parse(text, code, leading, fraction);
    EXPECT_EQ(v.status, dt_ok) << text;
    return v;
  }
};

// One addition or subtraction with the status and text it must leave. The datetime is both input
// and output, so an error row repeats its input text as the result.
struct AddCase {
  Typed datetime;
  Typed interval;
  std::int32_t operation;
  std::int32_t status;
  const char* result;  // the datetime afterwards (unchanged on an error)
};

class Addition : public ::testing::TestWithParam<AddCase> {};

// Goes through mdrdta, which takes the operation by pointer; the rejection test below calls
// mdrdta_c. The status starts at 99, so a call that never wrote it would fail the comparison.
TEST_P(Addition, ReplacesTheDatetime) {
  const AddCase& c = GetParam();
  Value dt = c.datetime.value();
  const Value iv = c.interval.value();
  std::int32_t status = 99;
  mdrdta(&status, dt.data(), dt.dp(), iv.data(), iv.dp(), &c.operation);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(format(dt, c.datetime.code), c.result);
}

// Month arithmetic does not clamp: 2003-01-31 plus one month would be 31 February, hence
// dt_out_of_range. A DATE moves by whole days only, so 36 hours shift it by one day and 0
// 23:59:59.9 by none. A TIME wraps at midnight without any carry (23:30 plus one hour is 00:30)
// and ignores months. Half a second added to a TIME without fraction digits gives dt_fraction_cut
// and leaves 10:00:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, Addition,
    ::testing::Values(
        AddCase{{"2003-01-31", 1}, {"1", 5}, dt_add, dt_out_of_range, "2003-01-31"},
        AddCase{{"2003-12-15", 1}, {"1", 5}, dt_add, dt_ok, "2004-01-15"},
        AddCase{{"2004-02-29", 1}, {"1", 4}, dt_add, dt_out_of_range, "2004-02-29"},
        AddCase{{"2003-01-15", 1}, {"1", 4}, dt_subtract, dt_ok, "2002-01-15"},
        AddCase{{"2003-01-15 10:00:00", 3}, {"1", 4}, dt_subtract, dt_ok, "2002-01-15 10:00:00"},
        AddCase{{"2003-01-15 10:00:00", 3}, {"13", 5}, dt_subtract, dt_ok, "2001-12-15 10:00:00"},
        AddCase{{"2003-01-15", 1}, {"-1-01", 10}, dt_add, dt_ok, "2001-12-15"},
        AddCase{{"9999-12-01", 1}, {"1", 5}, dt_add, dt_above, "9999-12-01"},
        AddCase{{"0001-01-15", 1}, {"1", 5}, dt_subtract, dt_below, "0001-01-15"},
        AddCase{{"2003-01-15", 1}, {"999999999", 4, 9}, dt_add, dt_above, "2003-01-15"},
        AddCase{{"9999-12-31", 1}, {"1", 6}, dt_add, dt_above, "9999-12-31"},
        AddCase{{"0001-01-01", 1}, {"1", 6}, dt_subtract, dt_below, "0001-01-01"},
        AddCase{{"2003-01-15", 1}, {"9999999", 6, 7}, dt_add, dt_above, "2003-01-15"},
        AddCase{{"2003-01-15", 1}, {"36", 7}, dt_add, dt_ok, "2003-01-16"},
        AddCase{{"2003-01-15", 1}, {"36", 7}, dt_subtract, dt_ok, "2003-01-14"},
        AddCase{{"2003-01-15", 1}, {"0 23:59:59.9", 13, 2, 1}, dt_add, dt_ok, "2003-01-15"},
        AddCase{{"23:30:00", 2}, {"1", 7}, dt_add, dt_ok, "00:30:00"},
        AddCase{{"00:00:00.0", 2, 0, 1}, {"0.5", 9, 2, 1}, dt_subtract, dt_ok, "23:59:59.5"},
        AddCase{{"10:00:00", 2}, {"3 01:00:00", 13}, dt_subtract, dt_ok, "09:00:00"},
        AddCase{{"10:00:00", 2}, {"0.5", 9, 2, 1}, dt_add, dt_fraction_cut, "10:00:00"},
        AddCase{{"10:00:00", 2}, {"1", 5}, dt_add, dt_ok, "10:00:00"},
        AddCase{{"2003-12-31 23:59:59.9", 3, 0, 1}, {"0.1", 9, 2, 1}, dt_add, dt_ok, "2004-01-01 00:00:00.0"},
        AddCase{{"2003-03-01 00:00:00", 3}, {"1 12:00:00", 13}, dt_subtract, dt_ok, "2003-02-27 12:00:00"},
        AddCase{{"9999-12-31 23:00:00", 3}, {"1", 7}, dt_add, dt_above, "9999-12-31 23:00:00"}));

// An interval is refused as the target and a DATE as the interval, both with dt_bad_arg; operation
// 3 gives dt_bad_mode.
TEST(Addition, RejectsClassesAndOperationsAndPassesNull) {
  const Value iv = parse("1", 6);
  Value months = parse("1", 5);
  Value date = parse("2003-01-15", 1);
  std::int32_t status = 99;
  mdrdta_c(&status, months.data(), months.dp(), iv.data(), iv.dp(), dt_add);
  EXPECT_EQ(status, dt_bad_arg);
  mdrdta_c(&status, date.data(), date.dp(), date.data(), date.dp(), dt_add);
  EXPECT_EQ(status, dt_bad_arg);
  mdrdta_c(&status, date.data(), date.dp(), iv.data(), iv.dp(), 3);
  EXPECT_EQ(status, dt_bad_mode);
  // Must come before the null case, which overwrites the date. It shows that the rejected calls
  // left the value alone.
  EXPECT_EQ(format(date, 1), "2003-01-15");
  // A first byte of 0xFF marks a null value. A null interval makes the datetime itself null, which
  // the last check reads from its first byte.
  months.bytes[0] = 0xFF;
  mdrdta_c(&status, date.data(), date.dp(), months.data(), months.dp(), dt_add);
  EXPECT_EQ(status, dt_null);
  EXPECT_EQ(date.bytes[0], 0xFF);
}

// The result's type, leading digits and fraction digits are part of the case, because the same two
// operands give different intervals under different result descriptors.
struct DiffCase {
  Typed first;
  Typed second;
  std::int32_t result_code;
  std::int32_t leading;
  std::int32_t fraction;
  std::int32_t status;
  const char* result;
};

class Difference : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Difference, IsTheSecondMinusTheFirst) {
  const DiffCase& c = GetParam();
  const Value a = c.first.value();
  const Value b = c.second.value();
  Value r;
  // The descriptor is filled before the call, since mdrdtd takes the wanted interval form from it.
  r.d = dttest::desc(c.result_code, c.leading, c.fraction);
  std::int32_t status = 99;
  mdrdtd(&status, r.data(), r.dp(), a.data(), a.dp(), b.data(), b.dp());
  EXPECT_EQ(status, c.status);
  // A negative status leaves no result to compare, which is why those rows carry an empty text.
  if (status >= 0) {
    EXPECT_EQ(format(r, c.result_code), c.result);
  }
}

// A month result counts year and month fields only: 31 January to 1 February is 1 month, though
// just one day apart. 2003-11 to 2001-01 is -34 months, shown as -2-10. From 10:00:00.2 to
// 09:00:00.7 is -3599.5 seconds, shown as -0:59:59.5. A difference of 0.75 s cut to one digit is
// 0.7. 1 January to 20 July is 200 days, too many for two leading digits, so it ends in dt_above,
// or dt_below when reversed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Difference,
    ::testing::Values(
        DiffCase{{"2003-01-31", 1}, {"2003-02-01", 1}, 5, 2, 0, dt_ok, "1"},
        DiffCase{{"2003-01-31", 1}, {"2003-02-01", 1}, 13, 2, 0, dt_ok, "1 00:00:00"},
        DiffCase{{"2003-11-15 23:00:00", 3}, {"2001-01-01 00:00:00", 3}, 10, 2, 0, dt_ok, "-2-10"},
        DiffCase{{"10:00:00.2", 2, 0, 1}, {"09:00:00.7", 2, 0, 1}, 15, 2, 1, dt_ok, "-0:59:59.5"},
        DiffCase{{"09:00:00.7", 2, 0, 1}, {"10:00:00.2", 2, 0, 1}, 15, 2, 1, dt_ok, "0:59:59.5"},
        DiffCase{{"10:00:00", 2}, {"12:00:00", 2}, 10, 2, 0, dt_ok, "0-00"},
        DiffCase{{"2003-01-01 10:00:00.5", 3, 0, 1},
                 {"2003-01-02 10:00:00.0", 3, 0, 1},
                 13,
                 2,
                 1,
                 dt_ok,
                 "0 23:59:59.5"},
        DiffCase{{"2003-01-02 10:00:00.0", 3, 0, 1},
                 {"2003-01-01 10:00:00.5", 3, 0, 1},
                 13,
                 2,
                 1,
                 dt_ok,
                 "-0 23:59:59.5"},
        DiffCase{{"2003-01-01 10:00:00.25", 3, 0, 2},
                 {"2003-01-01 10:00:01.00", 3, 0, 2},
                 9,
                 2,
                 1,
                 dt_fraction_cut,
                 "0.7"},
        DiffCase{{"2003-01-01", 1}, {"2003-07-20", 1}, 6, 2, 0, dt_above, ""},
        DiffCase{{"2003-07-20", 1}, {"2003-01-01", 1}, 6, 2, 0, dt_below, ""},
        DiffCase{{"2003-01-01", 1}, {"10:00:00", 2}, 6, 2, 0, dt_class_mismatch, ""},
        DiffCase{{"2003-01-01", 1}, {"1", 6}, 6, 2, 0, dt_bad_arg, ""},
        DiffCase{{"2003-01-01", 1}, {"2003-01-01", 1}, 1, 2, 0, dt_bad_arg, ""}));

TEST(Difference, OfANullOperandIsNull) {
  Value a = parse("2003-01-01", 1);
  const Value b = parse("2003-01-02", 1);
  a.bytes[0] = 0xFF;
  Value r;
  r.d = dttest::desc(6);
  std::int32_t status = 99;
  mdrdtd_c(&status, r.data(), r.dp(), a.data(), a.dp(), b.data(), b.dp());
  EXPECT_EQ(status, dt_null);
  EXPECT_EQ(r.bytes[0], 0xFF);
}

// Week 1 is the week holding 4 January, so late December can belong to the next year and early
// January to the previous one: Monday 2003-12-29 is in week 1, Saturday 2005-01-01 in week 53.
TEST(Weeks, FollowIso8601) {
  struct Case {
    Typed value;
    std::int32_t week;
  };
  const Case cases[] = {{{"2003-12-29", 1}, 1},           {{"2004-12-31", 1}, 53}, {{"2005-01-01", 1}, 53},
                        {{"2008-12-29", 1}, 1},           {{"2010-01-03", 1}, 53}, {{"0001-01-01", 1}, 1},
                        {{"2003-06-15 23:59:59", 3}, 24}, {{"2009-12-31", 1}, 53}, {{"2010-01-04", 1}, 1}};
  for (const Case& c : cases) {
    const Value v = c.value.value();
    std::int32_t status = 99;
    std::int32_t week = 0;
    const std::int32_t rule = 0;
    mdrwkn(&status, &week, v.data(), v.dp(), &rule);
    EXPECT_EQ(status, dt_ok) << c.value.text;
    EXPECT_EQ(week, c.week) << c.value.text;
  }
  const Value date = parse("2003-12-29", 1);
  const Value time = parse("10:00:00", 2);
  std::int32_t status = 99;
  std::int32_t week = 0;
  // Rule 0 is the one the loop uses; rule 1 must give dt_bad_mode, and a TIME, having no date,
  // dt_bad_arg.
  mdrwkn_c(&status, &week, date.data(), date.dp(), 1);
  EXPECT_EQ(status, dt_bad_mode);
  mdrwkn_c(&status, &week, time.data(), time.dp(), 0);
  EXPECT_EQ(status, dt_bad_arg);
}

TEST(Calendar, DayNumbersAgreeWithTheStandardCalendar) {
  using namespace std::chrono;
  // The chrono calendar is proleptic Gregorian too, so adding k days to this date gives an
  // independent answer for day number k.
  const sys_days day_zero = year{1} / January / 1;
  std::int32_t status = 99;
  std::int32_t n = -1;
  const std::int32_t y = 2000, m = 1, d = 1;
  mdr2jul(&status, &n, &y, &m, &d);
  EXPECT_EQ(status, dt_ok);
  // 1999 full years: 1999 * 365 = 729635, plus 499 - 19 + 4 = 484 leap days, makes 730119.
  EXPECT_EQ(n, 730119);
  EXPECT_EQ(jdate(1, 1, 1), 0);
  EXPECT_EQ(jdate(9999, 12, 31), last_day_number);
  // Runs through every day from 0001-01-01 to 9999-12-31 in both directions. ASSERT ends the test
  // at the first wrong day instead of reporting millions.
  for (std::int32_t k = 0; k <= last_day_number; ++k) {
    std::int32_t gy = 0, gm = 0, gd = 0;
    mdr2greg_c(&status, &gy, &gm, &gd, k);
    const year_month_day expected{day_zero + days{k}};
    ASSERT_EQ(gy, static_cast<int>(expected.year())) << k;
    ASSERT_EQ(gm, static_cast<int>(static_cast<unsigned>(expected.month()))) << k;
    ASSERT_EQ(gd, static_cast<int>(static_cast<unsigned>(expected.day()))) << k;
    ASSERT_EQ(jdate(gy, gm, gd), k);
  }
  std::int32_t gy = 0, gm = 0, gd = 0;
  // The loop does not touch n, so it still holds 730119 and must convert back to 2000-01-01.
  mdr2greg(&status, &gy, &gm, &gd, &n);
  EXPECT_EQ(gy * 10000 + gm * 100 + gd, 20000101);
}

TEST(Calendar, NormalisesClockFieldsWithBorrows) {
  struct Case {
    // Hour, minute, second and nanoseconds, in the argument order of make_legal_time.
    std::int32_t in[4];
    std::int32_t out[4];
    std::int32_t carry;
  };
  // Borrows run up the chain: -500000000 ns becomes 500000000 ns and -1 s, which turns midnight
  // into 23:59:59 with a carry of -1 day. -3600 s is -60 min and so -1 h, within the same day.
  // -86400 s is an exact day, so the clock stays at zero and only the carry changes.
  const Case cases[] = {
      {{0, 0, 0, -500000000}, {23, 59, 59, 500000000}, -1},
      {{23, 59, 59, 1999999999}, {0, 0, 0, 999999999}, 1},
      {{10, 0, -3600, 0}, {9, 0, 0, 0}, 0},
      {{0, 0, -86400, 0}, {0, 0, 0, 0}, -1},
      {{12, 30, 45, 0}, {12, 30, 45, 0}, 0},
  };
  for (const Case& c : cases) {
    std::int32_t h = c.in[0], m = c.in[1], s = c.in[2], ns = c.in[3];
    EXPECT_EQ(make_legal_time(h, m, s, ns), c.carry);
    EXPECT_EQ(h, c.out[0]);
    EXPECT_EQ(m, c.out[1]);
    EXPECT_EQ(s, c.out[2]);
    EXPECT_EQ(ns, c.out[3]);
  }
}

}  // namespace
