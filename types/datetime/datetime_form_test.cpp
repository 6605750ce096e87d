// The stored form byte by byte, reading values back, range checks, precision derivation
// and validation of stored values.
#include "types/datetime/datetime_form.h"

#include <gtest/gtest.h>

#include "types/datetime/datetime_test_support.h"

namespace {

using dttest::hex;
using dttest::Value;
using namespace tavik;

// Clock-class values: fields -> exact bytes -> the same fields.
struct ClockCase {
  std::int32_t cls;
  std::int32_t precision;
  // Order is year, month, day, hour, minute, second, nanoseconds. TIME rows put 1, 1, 1 in the
  // date part, which is not compared after reading back.
  DatetimeFields fields;
  const char* bytes;
};

class ClockForm : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockForm, WritesTheBytesAndReadsThemBack) {
  const ClockCase& c = GetParam();
  Value v;
  // Precision is the second entry, scale the third and class the last. Scale stays 0 even where
  // fraction digits are stored, so for clock classes the number kept follows from the precision:
  // TIME 7 keeps 7 - 6 = 1 digit, TIMESTAMP 23 keeps 23 - 14 = 9.
  v.d = {0, c.precision, 0, c.cls};
  EXPECT_EQ(merge_fields(v.data(), v.dp(), c.cls, c.fields), dt_ok);
  EXPECT_EQ(hex(v), c.bytes);
  // The buffer still holds 0xAA wherever nothing was written, so this catches a write one byte
  // past the stored length.
  EXPECT_EQ(v.bytes[static_cast<std::size_t>(v.length())], 0xAA);
  DatetimeFields back;
  ASSERT_EQ(extract_fields(v.data(), v.dp(), c.cls, back), dt_ok);
  // A TIME stores no date and a DATE no time of day, so what extract_fields puts in those fields
  // is left unchecked.
  if (c.cls != cls_time) {
    EXPECT_EQ(back.year, c.fields.year);
    EXPECT_EQ(back.month, c.fields.month);
    EXPECT_EQ(back.day, c.fields.day);
  }
  if (c.cls != cls_date) {
    EXPECT_EQ(back.hour, c.fields.hour);
    EXPECT_EQ(back.minute, c.fields.minute);
    EXPECT_EQ(back.second, c.fields.second);
    EXPECT_EQ(back.nanos, c.fields.nanos);
  }
}

// The first three hex digits are a header and the rest are decimal digits. C08 stands for eight
// integer digits, so C0 82 00 31 11 50 reads 20031115. Leading zeros are not stored: 0001-01-01
// becomes 10101 under C05. Half a second is 5 under C00, and smaller fractions lower the header
// further, down to BF7 for one nanosecond. Midnight has its own form, 80 followed by zeros.
INSTANTIATE_TEST_SUITE_P(
    Examples, ClockForm,
    ::testing::Values(
        ClockCase{cls_date, 8, {2003, 11, 15}, "C0 82 00 31 11 50"},
        ClockCase{cls_date, 8, {1, 1, 1}, "C0 51 01 01 00 00"},
        ClockCase{cls_date, 8, {9999, 12, 31}, "C0 89 99 91 23 10"},
        ClockCase{cls_time, 6, {1, 1, 1, 12, 30, 45, 0}, "C0 61 23 04 50"},
        ClockCase{cls_time, 7, {1, 1, 1, 0, 0, 0, 500000000}, "C0 05 00 00 00"},
        ClockCase{cls_time, 8, {1, 1, 1, 0, 0, 0, 50000000}, "BF E5 00 00 00 00"},
        ClockCase{cls_time, 15, {1, 1, 1, 0, 0, 0, 1}, "BF 71 00 00 00 00 00 00 00"},
        ClockCase{cls_time, 6, {1, 1, 1, 0, 0, 0, 0}, "80 00 00 00 00"},
        ClockCase{cls_time, 6, {1, 1, 1, 0, 0, 5, 0}, "C0 15 00 00 00"},
        ClockCase{cls_timestamp, 14, {2003, 11, 15, 12, 30, 45, 0}, "C0 E2 00 31 11 51 23 04 50"},
        ClockCase{
            cls_timestamp, 23, {1, 1, 1, 0, 0, 0, 123456789}, "C0 B1 01 01 00 00 00 12 34 56 78 90 00"}));

// Digits are cut, not rounded: 05:30:00.7 at precision 6 is stored as 05:30:00. The value is still
// written in full, so dt_fraction_cut tells of lost digits and not of a refusal.
TEST(ClockForm, DropsFractionDigitsBeyondThePrecisionWithAWarning) {
  struct Case {
    std::int32_t cls;
    std::int32_t precision;
    DatetimeFields fields;
    const char* bytes;
    std::int32_t status;
  };
  // The status depends on whether a nonzero digit is lost. 700000 ns is .0007, so precision 7
  // keeps a 0 and reports the cut, while 120000000 ns fits precision 16 exactly as 12. If nothing
  // but zeros is left, as with 1000 ns at precision 8, the zero form is written.
  const Case cases[] = {
      {cls_time, 6, {1, 1, 1, 5, 30, 0, 700000000}, "C0 55 30 00 00", dt_fraction_cut},
      {cls_time, 7, {1, 1, 1, 5, 30, 0, 700000000}, "C0 55 30 00 70", dt_ok},
      {cls_time, 7, {1, 1, 1, 5, 30, 0, 700000}, "C0 55 30 00 00", dt_fraction_cut},
      {cls_time, 8, {1, 1, 1, 0, 0, 0, 1000}, "80 00 00 00 00 00", dt_fraction_cut},
      {cls_timestamp, 14, {2003, 1, 2, 3, 4, 5, 6}, "C0 E2 00 30 10 20 30 40 50", dt_fraction_cut},
      {cls_timestamp, 16, {2003, 1, 2, 3, 4, 5, 120000000}, "C0 E2 00 30 10 20 30 40 51 20", dt_ok},
  };
  for (const Case& c : cases) {
    Value v;
    v.d = {0, c.precision, 0, c.cls};
    EXPECT_EQ(merge_fields(v.data(), v.dp(), c.cls, c.fields), c.status) << c.bytes;
    EXPECT_EQ(hex(v), c.bytes);
  }
}

// Clock classes write the header of a time below a tenth of a second one lower than plain decimal
// scaling would: 0.05 s is BFE here but BFF in an interval. Reading has to mirror that, so BFF
// with digit 5, which is 0.05 as an interval, comes back as 0.5 s.
TEST(ClockForm, ReadsTheDecimalHeaderOfASubSecondTimeAsTenTimesLarger) {
  Value v;
  v.d = {0, 8, 2, cls_time};
  dttest::set_hex(v, "BF F5 00 00 00 00");
  std::int32_t h = -1, m = -1, s = -1, ns = -1;
  ASSERT_EQ(extract_from_time(h, m, s, ns, v.data(), v.dp()), dt_ok);
  EXPECT_EQ(ns, 500000000);
}

TEST(ClockForm, RejectsMalformedValuesAndPrecisions) {
  struct Case {
    std::int32_t cls;
    std::int32_t precision;
    const char* bytes;
  };
  // Each row breaks one rule of the stored form. The digit counts follow from the smallest year:
  // 0001-01-01 needs five digits as a date and eleven as a timestamp, so headers C04 and C0A are
  // too short. TIME precision ends at 15, six clock digits plus nine of fraction, and TIMESTAMP
  // precision starts at 14.
  const Case cases[] = {
      {cls_date, 8, "C0 42 00 31 11 50"},  // four significant digits: year below 1000 absent
      {cls_date, 7, "C0 82 00 31 11 50"},  // DATE precision must be 8
      {cls_date, 8, "3F 7D FF CE EE AF"},  // negative
      {cls_date, 8, "C0 82 0A 31 11 50"},  // a nibble that is no digit
      {cls_time, 16, "C0 61 23 04 50 00 00 00 00 00"},
      {cls_time, 6, "C0 71 23 04 50"},     // seven integer digits
      {cls_time, 8, "BF 65 00 00 00 00"},  // below the ninth fraction digit
      {cls_timestamp, 14, "C0 A2 00 31 11 51 23 04 50"},
      {cls_timestamp, 13, "C0 E2 00 31 11 51 23 04"},
  };
  for (const Case& c : cases) {
    Value v;
    v.d = {0, c.precision, 0, c.cls};
    dttest::set_hex(v, c.bytes);
    DatetimeFields f;
    EXPECT_EQ(extract_fields(v.data(), v.dp(), c.cls, f), dt_bad_arg) << c.bytes;
  }
  // Writing refuses a TIME precision below 6 before it touches the buffer, so the first byte keeps
  // its 0xAA.
  Value v;
  v.d = {0, 5, 0, cls_time};
  EXPECT_EQ(merge_into_time(v.data(), v.dp(), 1, 2, 3, 0), dt_bad_arg);
  EXPECT_EQ(v.bytes[0], 0xAA);
}

// Interval counts: count and nanoseconds -> bytes -> the same count.
struct IntervalCase {
  std::int32_t precision;
  std::int32_t scale;
  double count;
  std::int32_t nanos;
  const char* bytes;
  std::int32_t status;
};

class IntervalForm : public ::testing::TestWithParam<IntervalCase> {};

// Unlike the clock cases, the scale in the descriptor matters here: precision minus scale is the
// room for integer digits, and scale is the number of fraction digits kept.
TEST_P(IntervalForm, WritesTheBytesAndReadsThemBack) {
  const IntervalCase& c = GetParam();
  Value v;
  v.d = {0, c.precision, c.scale, cls_day_time};
  EXPECT_EQ(merge_interval(v.data(), v.dp(), c.count, c.nanos), c.status);
  EXPECT_EQ(hex(v), c.bytes);
  // After a cut the stored value differs from the input, and after a refusal there is no value at
  // all, so the round trip holds for dt_ok alone.
  if (c.status != dt_ok) return;
  double count = -1;
  std::int32_t nanos = -1;
  ASSERT_EQ(extract_interval(&count, &nanos, v.data(), v.dp()), dt_ok);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(nanos, c.nanos);
}

// A negative value is the bitwise complement of the positive one: 18 is C0 21 80 00 and -18 is 3F
// DE 7F FF. Count and nanoseconds carry the same sign. Precision 5 with scale 1 leaves four
// integer digits, so 12345 is refused there just as at precision 4, and the sign picks dt_above or
// dt_below.
INSTANTIATE_TEST_SUITE_P(
    Examples, IntervalForm,
    ::testing::Values(IntervalCase{4, 0, 18, 0, "C0 21 80 00", dt_ok},
                      IntervalCase{4, 0, -18, 0, "3F DE 7F FF", dt_ok},
                      IntervalCase{8, 1, 129600, 500000000, "C0 61 29 60 05 00", dt_ok},
                      IntervalCase{8, 1, -129600, -500000000, "3F 9E D6 9F FA FF", dt_ok},
                      IntervalCase{4, 2, 0, 50000000, "BF F5 00 00", dt_ok},
                      IntervalCase{4, 2, 0, -50000000, "40 0A FF FF", dt_ok},
                      IntervalCase{6, 0, 0, 0, "80 00 00 00 00", dt_ok},
                      IntervalCase{12, 9, 1, 1, "C0 11 00 00 00 00 10 00", dt_ok},
                      IntervalCase{17, 0, 999999999999, 0, "C0 C9 99 99 99 99 99 90 00 00", dt_ok},
                      // fraction digits beyond the scale
                      IntervalCase{5, 1, 1, 250000000, "C0 11 20 00", dt_fraction_cut},
                      IntervalCase{4, 1, 0, 50000000, "80 00 00 00", dt_fraction_cut},
                      // too many integer digits: nothing written
                      IntervalCase{4, 0, 12345, 0, "AA AA AA AA", dt_above},
                      IntervalCase{4, 0, -12345, 0, "AA AA AA AA", dt_below},
                      IntervalCase{5, 1, 12345, 0, "AA AA AA AA", dt_above}));

// Writing and reading have different limits: merge_interval stores 1e12, thirteen digits, at
// precision 14, but extract_interval stops at twelve integer digits and answers dt_bad_arg.
TEST(IntervalForm, RejectsCountsOfThirteenDigitsAndBadPrecisions) {
  Value v;
  v.d = {0, 14, 0, cls_year_month};
  ASSERT_EQ(merge_interval(v.data(), v.dp(), 1e12, 0), dt_ok);
  double count = 0;
  EXPECT_EQ(extract_interval(&count, nullptr, v.data(), v.dp()), dt_bad_arg);
  v.d[1] = 27;
  EXPECT_EQ(extract_interval(&count, nullptr, v.data(), v.dp()), dt_bad_arg);
  v.d[1] = 46;
  EXPECT_EQ(merge_interval(v.data(), v.dp(), 1, 0), dt_bad_arg);
}

TEST(NumericReading, ReadsAnyExactNumberUpToTwelveIntegerDigits) {
  // 2.7 and -2.7 at precision 2, 0.000000000123 (below a nanosecond) at precision 30, 10^12
  // (thirteen integer digits).
  struct Case {
    std::int32_t precision;
    const char* bytes;
    double count;
    std::int32_t nanos;
    std::int32_t status;
  };
  // The sign goes into both parts, so -2.7 gives -2 and -700000000. Digits below a nanosecond
  // vanish with dt_ok, not with dt_fraction_cut as on writing.
  const Case cases[] = {
      {2, "C0 12 70", 2, 700000000, dt_ok},
      {2, "3F ED 8F", -2, -700000000, dt_ok},
      {30, "BF 61 23 00 00 00 00 00 00 00 00 00 00 00 00 00 00", 0, 0, dt_ok},
      {13, "C0 D1 00 00 00 00 00 00 00", 0, 0, dt_bad_arg},
  };
  for (const Case& c : cases) {
    Value v;
    // Class and scale are both 0, yet 2.7 keeps its fraction: reading relies on the header inside
    // the value and not on the scale.
    v.d = {0, c.precision, 0, 0};
    dttest::set_hex(v, c.bytes);
    double count = -1;
    std::int32_t nanos = -1;
    EXPECT_EQ(extract_numeric(&count, &nanos, v.data(), v.dp()), c.status) << c.bytes;
    if (c.status == dt_ok) {
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(nanos, c.nanos);
    }
  }
}

TEST(RangeChecks, Dates) {
  struct Case {
    std::int32_t y, m, d, status;
  };
  // Years outside 1 to 9999 give dt_above or dt_below, while a bad month or day gives
  // dt_out_of_range. The leap day rows cover the century rule: 2000 divides by 400 and has one,
  // 1900 does not.
  const Case cases[] = {{2000, 2, 29, dt_ok},
                        {2004, 2, 29, dt_ok},
                        {1900, 2, 29, dt_out_of_range},
                        {2003, 2, 29, dt_out_of_range},
                        {9999, 12, 31, dt_ok},
                        {10000, 1, 1, dt_above},
                        {0, 1, 1, dt_below},
                        {2003, 13, 1, dt_out_of_range},
                        {2003, 4, 31, dt_out_of_range},
                        {2003, 4, 0, dt_out_of_range}};
  for (const Case& c : cases)
    EXPECT_EQ(validate_date(c.y, c.m, c.d), c.status) << c.y << '-' << c.m << '-' << c.d;
}

TEST(RangeChecks, Times) {
  EXPECT_EQ(validate_time(23, 59, 59, 999999999), dt_ok);
  EXPECT_EQ(validate_time(24, 0, 0, 0), dt_out_of_range);
  EXPECT_EQ(validate_time(0, 60, 0, 0), dt_out_of_range);
  EXPECT_EQ(validate_time(0, 0, -1, 0), dt_out_of_range);
  EXPECT_EQ(validate_time(0, 0, 0, 1000000000), dt_out_of_range);
}

TEST(RangeChecks, LeadingPrecision) {
  struct Case {
    double value;
    std::int32_t leading;
    std::int32_t fits;
  };
  // The result is 1 or 0, not a status. The sign does not count as a digit, and zero fits even a
  // leading precision of 0. A fixed ceiling applies as well: 1e13 is refused at leading 14
  // although it has fourteen digits. With -1 that ceiling remains, so 5 passes and 1e13 fails.
  const Case cases[] = {{0, 0, 1},    {1, 0, 0},        {99, 2, 1},    {100, 2, 0},   {-99, 2, 1},
                        {-100, 2, 0}, {9.99e12, 14, 1}, {1e13, 14, 0}, {1e13, -1, 0}, {5, -1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(validate_precision(c.value, c.leading), c.fits) << c.value << ' ' << c.leading;
}

TEST(TypeCodes, ClassOfEachCode) {
  // Starting from 99 shows that a successful call sets the status itself.
  std::int32_t status = 99;
  EXPECT_EQ(mdrdtm_c(&status, 1), cls_date);
  EXPECT_EQ(status, dt_ok);
  EXPECT_EQ(mdrdtm_c(&status, 13), cls_day_time);
  EXPECT_EQ(mdrdtm_c(&status, 42), cls_year_month);
  const std::int32_t code = 35;
  EXPECT_EQ(mdrdtm(&status, &code), cls_timestamp);
  // Valid codes are 1 to 16 and the same plus 32, so 42 has the class of code 10 and 35 that of
  // code 3. The bad values sit right at the edges of both ranges.
  for (std::int32_t bad : {0, 17, 32, 49, -45}) {
    EXPECT_EQ(mdrdtm_c(&status, bad), 0);
    EXPECT_EQ(status, dt_bad_arg);
  }
}

TEST(TypeCodes, DerivesPrecisionsBothWays) {
  struct Case {
    std::int32_t code, f, l, p, s;  // in
    std::int32_t out_f, out_l, out_p, out_s;
  };
  // A -1 marks the pair to derive from the other one. For code 13, leading 2 and fraction 6 give
  // precision 13 and scale 6, the remaining five digits belonging to the type; the second row goes
  // back the same way. Code 6 keeps scale 0 whatever the fraction: 2 + 5 = 7.
  const Case cases[] = {
      {13, 6, 2, -1, -1, 6, 2, 13, 6}, {13, -1, -1, 13, 6, 6, 2, 13, 6}, {1, 0, 0, -1, -1, 0, 0, 8, 0},
      {2, 3, 0, -1, -1, 3, 0, 9, 3},   {3, 6, 0, -1, -1, 6, 0, 20, 6},   {10, 0, 4, -1, -1, 0, 4, 6, 0},
      {6, 6, 2, -1, -1, 6, 2, 7, 0},   {3, -1, -1, 20, 6, 6, 0, 20, 6},  {4, -1, -1, 5, 0, 0, 3, 5, 0},
  };
  for (const Case& c : cases) {
    std::int32_t status = 99, f = c.f, l = c.l, p = c.p, s = c.s;
    mdrdtx(&status, &c.code, &f, &l, &p, &s);
    EXPECT_EQ(status, dt_ok) << c.code;
    EXPECT_EQ(f, c.out_f) << c.code;
    EXPECT_EQ(l, c.out_l) << c.code;
    EXPECT_EQ(p, c.out_p) << c.code;
    EXPECT_EQ(s, c.out_s) << c.code;
  }
  std::int32_t status = 99, f = 1, l = 2, p = 3, s = 0;
  mdrdtx_c(&status, 9, &f, &l, &p, &s);
  EXPECT_EQ(status, dt_bad_arg);  // nothing unknown
  mdrdtx_c(&status, 17, &f, &l, &p, &s);
  EXPECT_EQ(status, dt_bad_arg);
}

TEST(Validation, ChecksStoredValues) {
  struct Case {
    std::int32_t code;
    std::int32_t desc_class;
    const char* bytes;
    std::int32_t status;
  };
  // Digits that decode but name no real date or time give dt_out_of_range, while a broken stored
  // form gives dt_bad_arg. The class is compared before the contents, so DATE bytes under a
  // timestamp class report the mismatch. Interval codes are refused even when the class suits
  // them.
  const Case cases[] = {
      {dt_timestamp, cls_timestamp, "C0 E2 00 31 11 51 23 04 50", dt_ok},
      {dt_timestamp, cls_timestamp, "C0 E2 00 30 22 91 00 00 00", dt_out_of_range},  // 2003-02-29 10:00:00
      {dt_timestamp, cls_timestamp, "C0 E2 00 31 11 52 53 04 50", dt_out_of_range},  // 25:30:45
      {dt_timestamp, cls_timestamp, "FF", dt_null},
      {dt_timestamp, cls_timestamp, "C0 A2 00 31 11 51 23 04 50", dt_bad_arg},
      {dt_date, cls_date, "C0 82 00 31 13 20", dt_out_of_range},  // 2003-11-32
      {dt_date, cls_timestamp, "C0 82 00 31 11 50", dt_class_mismatch},
      {iv_day, cls_day_time, "C0 21 80 00", dt_bad_arg},
  };
  for (const Case& c : cases) {
    Value v;
    v.d = {0, c.code == dt_date ? 8 : 14, 0, c.desc_class};
    dttest::set_hex(v, c.bytes);
    std::int32_t status = 99;
    mdrdtvalidate(&status, v.data(), v.dp(), &c.code);
    EXPECT_EQ(status, c.status) << c.bytes;
  }
}

}  // namespace
