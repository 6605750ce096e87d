// Conversions: field copies between DATE, TIME and TIMESTAMP, qualifier and precision
// changes, numbers to intervals and fields to numbers.
#include "types/datetime/datetime_convert.h"

#include <string>

#include <gtest/gtest.h>

#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_test_support.h"
#include "types/decimal/decimal_text.h"

namespace {

using dttest::desc;
using dttest::format;
using dttest::hex;
using dttest::parse;
using dttest::Value;
using namespace tavik;

// An exact number of precision p and scale s from its text.
Value number(const std::string& text, std::int32_t p, std::int32_t s) {
  // Words 0..2 are all a decimal number needs from the descriptor, so the class word stays 0; base
  // 0 puts the value at the start of the buffer.
  Value v;
  v.d = {0, p, s, 0};
  mdrcxc_c(&v.status, v.data(), v.dp(), dttest::bytes_of(text), 0, static_cast<std::int32_t>(text.size()));
  return v;
}

// A target field listed in keep survives, one listed in take is copied from the source, and one in
// neither falls back to its default. The last case keeps year and minute alone, so 2001-02-03
// 04:05:06 becomes 2001-01-01 00:05:00: month and day drop to 1, hour and second to 0.
TEST(FieldCopy, BuildsTheTargetFromKeptAndTakenFields) {
  const Value stamp = parse("2003-11-15 12:30:45.5", 3, 0, 1);
  const Value date = parse("2003-11-15", 1);
  const Value time = parse("10:20:30", 2);
  struct Case {
    const Value* source;
    const char* target;  // the target's type and present value
    std::int32_t target_code;
    std::int32_t keep;
    std::int32_t take;
    std::int32_t status;
    const char* result;
  };
  const Case cases[] = {
      {&stamp, "2001-02-03", 1, 0, dt_fields_date, dt_ok, "2003-11-15"},
      {&stamp, "00:00:00", 2, 0, 15, dt_fraction_cut, "12:30:45"},
      {&date, "2001-02-03 04:05:06", 3, 0, dt_fields_date, dt_ok, "2003-11-15 00:00:00"},
      {&time, "2001-02-03 04:05:06", 3, dt_fields_date, dt_fields_time, dt_ok, "2001-02-03 10:20:30"},
      {&time, "2001-02-03 04:05:06", 3, dt_field_year | dt_field_minute, 0, dt_ok, "2001-01-01 00:05:00"},
  };
  for (const Case& c : cases) {
    Value t = parse(c.target, c.target_code);
    // 99 is none of the status codes, so a call that does not write its status fails the check
    // below.
    std::int32_t status = 99;
    mdrdtt(&status, t.data(), t.dp(), &c.keep, &c.take, c.source->data(), c.source->dp());
    EXPECT_EQ(status, c.status) << c.result;
    EXPECT_EQ(format(t, c.target_code), c.result);
  }
}

// One target serves the three calls; the two rejections come first, as the last call turns it into
// NULL.
TEST(FieldCopy, RejectsIntervalsAndPassesNull) {
  Value date = parse("2003-11-15", 1);
  Value source = parse("2003-11-15 12:30:45", 3);
  const Value days = parse("1", 6);
  std::int32_t status = 99;
  mdrdtt_c(&status, date.data(), date.dp(), 0, dt_fields_date, days.data(), days.dp());
  EXPECT_EQ(status, dt_bad_arg);
  source.bytes[1] = 0x52;  // twelve significant digits: not a TIMESTAMP
  mdrdtt_c(&status, date.data(), date.dp(), 0, dt_fields_date, source.data(), source.dp());
  EXPECT_EQ(status, dt_bad_arg);
  // Byte 1 still holds the header changed above, so dt_null here also shows that NULL is
  // recognised before the form is checked.
  source.bytes[0] = 0xFF;
  mdrdtt_c(&status, date.data(), date.dp(), 0, dt_fields_date, source.data(), source.dp());
  EXPECT_EQ(status, dt_null);
  EXPECT_EQ(date.bytes[0], 0xFF);
}

// One conversion: the text is parsed with the first type, then mdrtud rewrites the value in place
// for the new one.
struct ChangeCase {
  const char* text;
  std::int32_t code, leading, fraction;  // the value's type
  std::int32_t new_precision, new_scale, new_code;
  std::int32_t status;
  const char* result;                     // written with the new code
  std::int32_t out_precision, out_scale;  // the descriptor afterwards
};

class Change : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Change, RewritesTheValueAndTheDescriptor) {
  const ChangeCase& c = GetParam();
  Value v = parse(c.text, c.code, c.leading, c.fraction);
  const std::string before = hex(v);
  std::int32_t status = 99;
  mdrtud(&status, v.data(), v.dp(), &c.new_precision, &c.new_scale, &c.new_code);
  EXPECT_EQ(status, c.status);
  // Negative statuses are errors and must leave the stored bytes as they were; the positive
  // dt_fraction_cut is a warning, so its cases go on to the result checks.
  if (status < 0) {
    EXPECT_EQ(hex(v), before);
    return;
  }
  // The call also rewrites the descriptor, and not simply with the requested words: a TIME of
  // precision 8 asked for 12 stays at 8.
  EXPECT_EQ(v.d[1], c.out_precision);
  EXPECT_EQ(v.d[2], c.out_scale);
  EXPECT_EQ(format(v, c.new_code), c.result);
}

// Interval precision is leading digits plus the type's extra digits plus scale: DAY with 2 leading
// digits has 2 + 5 + 0 = 7. For 123 years, precision 4 leaves a leading precision of 4 - 2 = 2, so
// the value is above the range although its 1476 months have just four digits. A TIME of precision
// 8 keeps 8 - 6 = 2 fraction digits, yet prints six because its scale word stays 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, Change,
    ::testing::Values(ChangeCase{"1 12:30:15.5", 13, 2, 1, 7, 0, 6, dt_fraction_cut, "1", 7, 0},
                      ChangeCase{"1 12:30:15.5", 13, 2, 1, 7, 0, 11, dt_fraction_cut, "1 12", 7, 0},
                      ChangeCase{"1 12:30:15.5", 13, 2, 1, 8, 1, 13, dt_ok, "1 12:30:15.5", 8, 1},
                      ChangeCase{"90:30.25", 16, 2, 2, 4, 0, 8, dt_fraction_cut, "90", 4, 0},
                      ChangeCase{"12.345678", 9, 2, 6, 4, 2, 9, dt_fraction_cut, "12.34", 4, 2},
                      ChangeCase{"-1-06", 10, 2, 0, 6, 0, 4, dt_ok, "-1", 4, 0},
                      ChangeCase{"123", 4, 3, 0, 4, 0, 4, dt_above, "", 0, 0},
                      ChangeCase{"-123", 4, 3, 0, 4, 0, 4, dt_below, "", 0, 0},
                      // TIME and TIMESTAMP keep their scale word: only the precision changes
                      ChangeCase{"12:00:00.123456", 2, 0, 6, 8, 0, 2, dt_fraction_cut, "12:00:00.120000", 8,
                                 6},
                      ChangeCase{"12:00:00.12", 2, 0, 2, 12, 0, 2, dt_ok, "12:00:00.12", 8, 2},
                      ChangeCase{"12:00:00.12", 2, 0, 2, 5, 0, 2, dt_bad_arg, "", 0, 0},
                      ChangeCase{"2003-11-15 12:00:00.5", 3, 0, 1, 14, 0, 3, dt_fraction_cut,
                                 "2003-11-15 12:00:00.0", 14, 1},
                      ChangeCase{"2003-11-15", 1, 2, 0, 8, 0, 1, dt_bad_arg, "", 0, 0},
                      ChangeCase{"1", 6, 2, 0, 7, 0, 4, dt_class_mismatch, "", 0, 0}));

// The 7 is the precision the DAY value was parsed with (2 leading digits plus 5); on a NULL
// operand the requested precision 4 is not applied.
TEST(Change, LeavesNullAlone) {
  Value v = parse("1", 6);
  v.bytes[0] = 0xFF;
  std::int32_t status = 99;
  mdrtud_c(&status, v.data(), v.dp(), 4, 0, 11);
  EXPECT_EQ(status, dt_null);
  EXPECT_EQ(v.d[1], 7);
}

// The number counts units of the interval's single field, so its fraction has a place only in
// SECOND: 2.7 becomes 2 days without a warning, but stays 2.7 seconds with one fraction digit. In
// SECOND a lost digit does warn, as when 1.25 is cut to 1.2. The 14-digit number gives dt_bad_arg
// rather than dt_above, in line with the limit of 12 integer digits in extract_numeric.
TEST(NumberToInterval, ScalesTheIntegerPartByTheField) {
  struct Case {
    const char* number;
    std::int32_t code, leading, fraction;
    std::int32_t status;
    const char* result;
  };
  const Case cases[] = {
      {"2.7", 6, 2, 0, dt_ok, "2"},
      {"2.7", 9, 2, 1, dt_ok, "2.7"},
      {"-2.7", 7, 2, 0, dt_ok, "-2"},
      {"5", 4, 2, 0, dt_ok, "5"},
      {"100", 5, 2, 0, dt_above, ""},
      {"-100", 5, 2, 0, dt_below, ""},
      {"99.99", 8, 2, 0, dt_ok, "99"},
      {"1.25", 9, 2, 1, dt_fraction_cut, "1.2"},
      {"10000000000000", 9, 9, 0, dt_bad_arg, ""},
  };
  for (const Case& c : cases) {
    // Precision 20 with scale 4 leaves 16 integer digits, enough for the 14-digit case, so its
    // failure comes from the conversion to an interval.
    const Value n = number(c.number, 20, 4);
    Value t;
    t.d = desc(c.code, c.leading, c.fraction);
    std::int32_t status = 99;
    mdrtdn(&status, t.data(), t.dp(), n.data(), n.dp(), &c.code);
    EXPECT_EQ(status, c.status) << c.number;
    if (status >= 0) {
      EXPECT_EQ(format(t, c.code), c.result) << c.number;
    }
  }
}

TEST(NumberToInterval, RejectsCodesAndClassesAndPassesNull) {
  Value n = number("1", 2, 0);
  Value t;
  t.d = desc(6);
  std::int32_t status = 99;
  // TIMESTAMP, YEAR TO MONTH and DAY TO HOUR are refused: the code has to name an interval of a
  // single field, as 4..9 do.
  for (std::int32_t code : {3, 10, 11}) {
    mdrtdn_c(&status, t.data(), t.dp(), n.data(), n.dp(), code);
    EXPECT_EQ(status, dt_bad_mode) << code;
  }
  // Code 4 is a valid single-field type, but its class 4 differs from the class 5 of the DAY
  // descriptor in t.
  mdrtdn_c(&status, t.data(), t.dp(), n.data(), n.dp(), 4);
  EXPECT_EQ(status, dt_class_mismatch);
  EXPECT_EQ(t.bytes[0], 0xAA);
  // NULL is a result and not an error, so unlike the rejected calls this one does write the
  // target.
  n.bytes[0] = 0xFF;
  mdrtdn_c(&status, t.data(), t.dp(), n.data(), n.dp(), 6);
  EXPECT_EQ(status, dt_null);
  EXPECT_EQ(t.bytes[0], 0xFF);
}

// Fields 1..5 are year to minute, 6 is the second with its fraction and 7 the fraction in
// nanoseconds. Each field of a negative interval carries the sign. A field the type lacks reads as
// 0, and the leading field holds every unit above it: 30 hours give day 0 and hour 30, not 1 and
// 6.
TEST(FieldToNumber, ExtractsEachField) {
  struct Case {
    const char* text;
    std::int32_t code, leading, fraction;
    std::int32_t field;
    std::int32_t status;
    const char* result;
  };
  const Case cases[] = {
      {"-1 02:03:04.5", 13, 2, 1, 4, dt_ok, "-2"},
      {"-1 02:03:04.5", 13, 2, 1, 6, dt_ok, "-4.5"},
      {"-1 02:03:04.5", 13, 2, 1, 3, dt_ok, "-1"},
      {"-1 02:03:04.5", 13, 2, 1, 5, dt_ok, "-3"},
      {"-1 02:03:04.5", 13, 2, 1, 7, dt_ok, "-500000000"},
      {"30", 7, 2, 0, 3, dt_ok, "0"},
      {"30", 7, 2, 0, 4, dt_ok, "30"},
      {"1500", 8, 4, 0, 5, dt_ok, "1500"},
      {"90:30", 16, 2, 0, 5, dt_ok, "90"},
      {"90:30", 16, 2, 0, 6, dt_ok, "30"},
      {"25:30", 14, 2, 0, 4, dt_ok, "25"},
      {"-1-11", 10, 2, 0, 1, dt_ok, "-1"},
      {"-1-11", 10, 2, 0, 2, dt_ok, "-11"},
      {"2003-11-15 12:30:45.25", 3, 0, 2, 1, dt_ok, "2003"},
      {"2003-11-15 12:30:45.25", 3, 0, 2, 2, dt_ok, "11"},
      {"2003-11-15 12:30:45.25", 3, 0, 2, 6, dt_ok, "45.25"},
      {"2003-11-15 12:30:45.25", 3, 0, 2, 7, dt_ok, "250000000"},
      {"12:30:45.123", 2, 0, 3, 6, dt_fraction_cut, "45.12"},
      {"12:30:45", 2, 0, 0, 1, dt_ok, "0"},
  };
  for (const Case& c : cases) {
    const Value v = parse(c.text, c.code, c.leading, c.fraction);
    Value t;
    // Ten integer and two fraction digits: -500000000 fits, while 45.123 is cut to 45.12 with a
    // warning.
    t.d = {0, 12, 2, 0};
    std::int32_t status = 99;
    mdrtnd(&status, t.data(), t.dp(), v.data(), v.dp(), &c.field, &c.code);
    EXPECT_EQ(status, c.status) << c.text << " field " << c.field;
    // The stored bytes are compared with the same text converted by number, which checks the form
    // as well as the value.
    EXPECT_EQ(hex(t), hex(number(c.result, 12, 2))) << c.text << " field " << c.field;
  }
}

TEST(FieldToNumber, RejectsCodesAndClassesAndPassesNull) {
  Value months = parse("1-06", 10);
  const Value date = parse("2003-11-15", 1);
  Value t;
  t.d = {0, 2, 0, 0};
  struct Case {
    const Value* source;
    std::int32_t field, code, status;
  };
  // Fields run from 1 to 7 and type codes up to 16, so 0, 8 and 17 are refused. A DATE read with
  // code 3 passes the class check and fails only on size, whereas a month interval read with code
  // 1 is a mismatch: clock values are told from intervals here, not DATE from TIMESTAMP.
  const Case cases[] = {{&months, 0, 10, dt_bad_mode},
                        {&months, 8, 10, dt_bad_mode},
                        {&months, 1, 17, dt_bad_mode},
                        {&months, 1, 6, dt_class_mismatch},
                        {&months, 1, 1, dt_class_mismatch},
                        {&date, 1, 4, dt_class_mismatch},
                        {&date, 1, 3, dt_above}};  // 2003 needs four integer digits
  for (const Case& c : cases) {
    std::int32_t status = 99;
    mdrtnd_c(&status, t.data(), t.dp(), c.source->data(), c.source->dp(), c.field, c.code);
    EXPECT_EQ(status, c.status) << c.field << ' ' << c.code;
    // Holds after each case, the overflow included: an error leaves the target unwritten.
    EXPECT_EQ(t.bytes[0], 0xAA);
  }
  months.bytes[0] = 0xFF;
  std::int32_t status = 99;
  mdrtnd_c(&status, t.data(), t.dp(), months.data(), months.dp(), 1, 10);
  EXPECT_EQ(status, dt_null);
  EXPECT_EQ(t.bytes[0], 0xFF);
}

}  // namespace
