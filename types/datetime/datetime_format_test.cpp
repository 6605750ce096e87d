// Formatting: the regular and auxiliary texts of every kind of value, running out of room,
// padded fields and display widths; and the round trip parse(format(x)) = x over random
// values of every type code.
#include "types/datetime/datetime_format.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "types/datetime/datetime_arith.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_test_support.h"

namespace {

using dttest::desc;
using dttest::format;
using dttest::hex;
using dttest::Value;
using namespace tavik;

// merge_fields packs the fields into the stored form that the descriptor describes, and its status
// travels with the value so a test can assert it before formatting. The class in d[3] is passed as
// the type code, which works because the three clock classes share the numbers 1 to 3 with their
// codes.
Value clock_value(std::int32_t code, std::int32_t fraction, const DatetimeFields& f) {
  Value v;
  v.d = desc(code, 0, fraction);
  v.status = merge_fields(v.data(), v.dp(), v.d[3], f);
  return v;
}

// The count is the whole interval in one unit, whatever its leading field: months for YEAR, MONTH
// and YEAR TO MONTH, seconds for the rest. So 60 under code 4 is 5 years and 5400 under code 14 is
// 1:30. A negative interval carries the sign on both count and nanos.
Value interval_value(std::int32_t code, std::int32_t leading, std::int32_t fraction, double count,
                     std::int32_t nanos = 0) {
  Value v;
  v.d = desc(code, leading, fraction);
  v.status = merge_interval(v.data(), v.dp(), count, nanos);
  return v;
}

struct FormatCase {
  Value value;
  std::int32_t mode;
  const char* text;
};

TEST(Format, WritesEachKindOfValue) {
  const DatetimeFields stamp{2003, 11, 15, 12, 30, 45, 500000000};
  // Each text follows from its count: 93784 is 86400 + 2 * 3600 + 3 * 60 + 4, hence "1 02:03:04",
  // and 3725 seconds under code 16 are 62 minutes and 5 seconds, because the leading field is not
  // capped at 59. In the auxiliary rows a leading precision of 2 and a fraction precision of 6 are
  // left out of the qualifier, but SECOND with fraction precision 3 needs both numbers, as in
  // SECOND(2,3).
  const FormatCase cases[] = {
      {clock_value(1, 0, {1, 1, 1}), 1, "0001-01-01"},
      {clock_value(2, 0, {1, 1, 1, 12, 30, 45, 0}), 2, "12:30:45"},
      {clock_value(2, 3, {1, 1, 1, 12, 30, 45, 120000000}), 2, "12:30:45.120"},
      {clock_value(3, 6, stamp), 3, "2003-11-15 12:30:45.500000"},
      {interval_value(13, 2, 2, -93784, -500000000), 13, "-1 02:03:04.50"},
      {interval_value(8, 3, 0, 7200), 8, "120"},
      {interval_value(9, 2, 0, 0), 9, "0"},
      {interval_value(10, 2, 0, 23), 10, "1-11"},
      {interval_value(10, 2, 0, -23), 10, "-1-11"},
      {interval_value(4, 2, 0, 60), 4, "5"},
      {interval_value(5, 2, 0, 60), 5, "60"},
      {interval_value(6, 2, 0, 172800), 6, "2"},
      {interval_value(7, 2, 0, 259200), 7, "72"},
      {interval_value(11, 2, 0, 129600), 11, "1 12"},
      {interval_value(12, 2, 0, 131400), 12, "1 12:30"},
      {interval_value(14, 2, 0, 5400), 14, "1:30"},
      {interval_value(15, 2, 2, 3725, 500000000), 15, "1:02:05.50"},
      {interval_value(16, 2, 0, -3725), 16, "-62:05"},
      {interval_value(9, 12, 1, 999999999999, 900000000), 9, "999999999999.9"},
      // auxiliary form
      {clock_value(1, 0, stamp), 33, "DATE'2003-11-15'"},
      {clock_value(3, 6, stamp), 35, "TIMESTAMP'2003-11-15 12:30:45.500000'"},
      {interval_value(4, 2, 0, 60), 36, "INTERVAL'5'YEAR"},
      {interval_value(7, 12, 0, 3600), 39, "INTERVAL'1'HOUR(12)"},
      {interval_value(10, 4, 0, 18), 42, "INTERVAL'1-06'YEAR(4)TO MONTH"},
      {interval_value(9, 2, 3, -12, -345000000), 41, "INTERVAL'-12.345'SECOND(2,3)"},
      {interval_value(9, 4, 6, 1), 41, "INTERVAL'1.000000'SECOND(4)"},
      {interval_value(15, 2, 6, 3725, 500000000), 47, "INTERVAL'1:02:05.500000'HOUR TO SECOND"},
      {interval_value(13, 2, 3, 1), 45, "INTERVAL'0 00:00:01.000'DAY TO SECOND(3)"},
      {interval_value(16, 5, 6, 60), 48, "INTERVAL'1:00.000000'MINUTE(5)TO SECOND"},
  };
  for (const FormatCase& c : cases) {
    // A value that failed to build would make the text comparison meaningless, so this stops the
    // test instead of going on.
    ASSERT_EQ(c.value.status, dt_ok) << c.text;
    // The preset 99 makes a call that never sets the status fail the check below.
    std::int32_t status = 99;
    EXPECT_EQ(format(c.value, c.mode, &status), c.text);
    EXPECT_EQ(status, dt_ok) << c.text;
  }
}

TEST(Format, RejectsModesClassesAndMalformedValuesWithoutWriting) {
  const Value date = clock_value(1, 0, {2003, 11, 15});
  Value bad_class = date;
  // The class number 9 names no class, so the descriptor is refused with dt_bad_arg although the
  // mode and the stored bytes are in order.
  bad_class.d[3] = 9;
  Value null = date;
  // A first byte of 0xFF marks NULL, which has its own status, apart from the malformed bytes
  // tried next.
  null.bytes[0] = 0xFF;
  Value malformed = date;
  malformed.bytes[1] = 0x42;
  const Value months = interval_value(10, 2, 0, 18);
  struct Case {
    const Value* value;
    std::int32_t mode;
    std::int32_t status;
  };
  // Modes 0, 17 and 49 lie just outside the ranges 1..16 and 33..48. Mode 38 is DAY (6) plus 32,
  // so the class check is tried in the auxiliary form as well as in the regular one.
  const Case cases[] = {
      {&date, 0, dt_bad_mode},          {&date, 17, dt_bad_mode},      {&date, 49, dt_bad_mode},
      {&bad_class, 1, dt_bad_arg},      {&date, 2, dt_class_mismatch}, {&months, 6, dt_class_mismatch},
      {&months, 38, dt_class_mismatch}, {&null, 1, dt_null},           {&malformed, 1, dt_bad_arg}};
  for (const Case& c : cases) {
    std::int32_t status = 99;
    EXPECT_EQ(format(*c.value, c.mode, &status), "") << c.mode;
    EXPECT_EQ(status, c.status) << c.mode;
  }
}

TEST(Format, StopsWhereTheRoomEnds) {
  const Value time = clock_value(2, 6, {1, 1, 1, 12, 30, 45, 123456000});
  const Value date = clock_value(1, 0, {2003, 11, 15});
  const Value months = interval_value(10, 4, 0, 18);
  struct Case {
    const Value* value;
    std::int32_t mode;
    std::int32_t room;
    const char* text;
    std::int32_t status;
  };
  // Room 8 holds exactly "12:30:45" and still reports a cut fraction, while room 7 loses part of
  // the seconds and reports no room. DATE and its apostrophe take five places and go out together
  // or not at all, so room 4 gives an empty text. With room 8 only three places remain for the
  // year, which is also written whole or not at all.
  const Case cases[] = {
      {&time, 2, 10, "12:30:45.1", dt_fraction_cut},
      {&time, 2, 8, "12:30:45", dt_fraction_cut},
      {&time, 2, 7, "12:30:4", dt_no_room},
      {&date, 1, 3, "", dt_no_room},  // the year needs all four places
      {&date, 33, 4, "", dt_no_room},
      {&date, 33, 8, "DATE'", dt_no_room},  // a value cut short is no literal
      {&date, 33, 15, "DATE'2003-11-15", dt_no_room},
      {&date, 33, 16, "DATE'2003-11-15'", dt_ok},
      {&months, 42, 29, "INTERVAL'1-06'", dt_no_room},  // the qualifier asks one place more
      {&months, 42, 30, "INTERVAL'1-06'YEAR(4)TO MONTH", dt_ok},
  };
  for (const Case& c : cases) {
    std::int32_t status = 99;
    EXPECT_EQ(format(*c.value, c.mode, &status, c.room), c.text) << c.room;
    EXPECT_EQ(status, c.status) << c.text;
  }
}

TEST(Format, PadsTheFieldWithBlanks) {
  Value date = clock_value(1, 0, {2003, 11, 15});
  // The field is filled with '#' so that the checks show which characters were written and which
  // were left alone.
  std::string field(14, '#');
  auto* out = reinterpret_cast<std::uint8_t*>(field.data());
  std::int32_t status = 99;
  const std::int32_t offset = 0, length = 14, mode = 1;
  mdrtcd(&status, out, &offset, &length, date.data(), date.dp(), &mode);
  EXPECT_EQ(status, dt_ok);
  EXPECT_EQ(field, "2003-11-15    ");
  date.bytes[0] = 0xFF;
  field.assign(14, '#');
  // The field length is 12 in a buffer of 14, so the two trailing '#' prove that blanking a NULL
  // stops at the field's end.
  mdrtcd_c(&status, out, 0, 12, date.data(), date.dp(), 1);
  EXPECT_EQ(status, dt_null);
  EXPECT_EQ(field, std::string(12, ' ') + "##");
  date = clock_value(1, 0, {2003, 11, 15});
  field.assign(14, '#');
  // The auxiliary text needs 16 characters and the field has 12, so the text is cut after
  // "2003-11" and no blanks follow, since the field is already full.
  mdrtcd_c(&status, out, 0, 12, date.data(), date.dp(), 33);
  EXPECT_EQ(status, dt_no_room);
  EXPECT_EQ(field, "DATE'2003-11##");
}

TEST(Width, OfEachForm) {
  struct Case {
    std::int32_t code, leading, fraction, width;
  };
  // The width counts a sign place for intervals: SECOND with precisions 2 and 3 is 1 + 2 + 1 + 3 =
  // 7. Its auxiliary form adds 9 for INTERVAL and the apostrophe, 1 for the closing one and 11 for
  // SECOND(2,3), giving 28. With fraction precision 6 the value grows to 10 but the qualifier
  // shrinks to SECOND, giving 26.
  const Case cases[] = {{1, 0, 0, 10},  {2, 0, 6, 15},  {2, 0, 0, 8},   {3, 0, 6, 26},   {13, 2, 0, 12},
                        {13, 2, 6, 19}, {9, 2, 3, 7},   {10, 4, 0, 8},  {12, 2, 0, 9},   {33, 0, 0, 16},
                        {41, 2, 3, 28}, {41, 4, 3, 30}, {41, 2, 6, 26}, {36, 10, 0, 29}, {45, 2, 3, 42}};
  for (const Case& c : cases) {
    std::int32_t status = 99;
    EXPECT_EQ(mdrdtw(&status, &c.code, &c.leading, &c.fraction), c.width) << c.code;
    EXPECT_EQ(status, dt_ok);
  }
  std::int32_t status = 99;
  EXPECT_EQ(mdrdtw_c(&status, 17, 2, 0), 0);
  EXPECT_EQ(status, dt_bad_arg);
}

// ---- Round trip over random values ----

// Largest leading precision per type code whose counts still read back (below 10^12).
constexpr std::array<std::int32_t, 17> max_leading = {0,  0,  0, 0, 10, 12, 7, 8, 10,
                                                      12, 10, 7, 7, 7,  8,  8, 10};

// Draws random values from a generator with a fixed seed, so a failing run can be repeated. Each
// draw advances the shared generator, so adding or reordering draws changes all the values after
// it.
class RoundTrip {
 public:
  explicit RoundTrip(std::uint32_t seed) : rng_(seed) {}

  std::int64_t uniform(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }

  // A random valid value of the code, with random precisions.
  Value value(std::int32_t code) {
    const bool fraction_type = code == dt_time || code == dt_timestamp || ends_in_second(code);
    const auto f = static_cast<std::int32_t>(fraction_type ? uniform(0, 9) : 0);
    // Rounds the nanoseconds down to f digits, so the value holds no more than its fraction
    // precision can give back: with f = 2 the unit is 10000000 and 123456789 becomes 120000000.
    // With f = 0 the result is 0.
    std::int64_t unit = 1;
    for (int i = f; i < 9; ++i) unit *= 10;
    const auto nanos = static_cast<std::int32_t>(uniform(0, 999999999) / unit * unit);
    const auto h = static_cast<std::int32_t>(uniform(0, 23));
    const auto m = static_cast<std::int32_t>(uniform(0, 59));
    const auto s = static_cast<std::int32_t>(uniform(0, 59));
    if (code <= dt_timestamp) {
      DatetimeFields fields{1, 1, 1, h, m, s, nanos};
      std::int32_t status = 0;
      // Drawing a day number and converting it yields only dates that exist, with no need to
      // reject such dates as 30 February.
      mdr2greg_c(&status, &fields.year, &fields.month, &fields.day,
                 static_cast<std::int32_t>(uniform(0, last_day_number)));
      return clock_value(code, f, fields);
    }
    const auto leading = static_cast<std::int32_t>(uniform(1, max_leading[static_cast<std::size_t>(code)]));
    // The leading field runs from 0 to 10^leading - 1, so it never has more digits than its
    // precision allows.
    std::int64_t top = 1;
    for (int i = 0; i < leading; ++i) top *= 10;
    const std::int64_t lead = uniform(0, top - 1);
    std::int64_t count = 0;
    // Builds the count from the leading field and the lower fields that the type has, each within
    // its range (hour to 23, minute and second to 59, month to 11), so that the text splits back
    // into the same fields.
    switch (code) {
      case iv_year:
        count = 12 * lead;
        break;
      case iv_year_to_month:
        count = 12 * lead + uniform(0, 11);
        break;
      case iv_day:
        count = 86400 * lead;
        break;
      case iv_hour:
        count = 3600 * lead;
        break;
      case iv_minute:
        count = 60 * lead;
        break;
      case iv_day_to_hour:
        count = 86400 * lead + 3600 * h;
        break;
      case iv_day_to_minute:
        count = 86400 * lead + 3600 * h + 60 * m;
        break;
      case iv_day_to_second:
        count = 86400 * lead + 3600 * h + 60 * m + s;
        break;
      case iv_hour_to_minute:
        count = 3600 * lead + 60 * m;
        break;
      case iv_hour_to_second:
        count = 3600 * lead + 60 * m + s;
        break;
      case iv_minute_to_second:
        count = 60 * lead + s;
        break;
      default:
        count = lead;
        break;  // MONTH, SECOND
    }
    // The sign is applied to the integers before the conversion to double, so a zero count does
    // not become a negative zero. When only the fraction is nonzero, the sign lives in the
    // nanoseconds alone.
    const std::int32_t sign = uniform(0, 1) == 0 ? 1 : -1;
    return interval_value(code, leading, f, static_cast<double>(sign * count),
                          ends_in_second(code) ? sign * nanos : 0);
  }

 private:
  std::mt19937 rng_;
};

// The auxiliary form reads back except where the literal grammar cannot hold the text: a
// TIME literal keeps no fraction, a TIMESTAMP literal six digits, and a two-field
// qualifier with a leading precision is written without the blank the grammar asks for.
bool auxiliary_reads_back(const Value& x, std::int32_t code) {
  // The descriptor's precision is the leading precision plus the scale plus a fixed number of
  // extra digits per type, so the leading precision is found by subtraction, as the parser does
  // for its own check.
  const std::int32_t leading = x.d[1] - x.d[2] - to_internal_precision[static_cast<std::size_t>(code)];
  if (code == dt_time) return x.d[2] == 0;
  if (code == dt_timestamp) return x.d[2] <= 6;
  return code < iv_year_to_month || leading == 2;
}

TEST(RoundTrip, ParsingTheTextGivesBackEveryValue) {
  RoundTrip gen(20031115);
  for (std::int32_t code = 1; code <= 16; ++code) {
    for (int i = 0; i < 250; ++i) {
      const Value x = gen.value(code);
      ASSERT_EQ(x.status, dt_ok) << code;
      const std::int32_t leading = x.d[1] - x.d[2] - to_internal_precision[static_cast<std::size_t>(code)];
      // DATE and the year-month types have no fraction, so the width is asked for with 0 instead
      // of the scale.
      const std::int32_t fraction =
          (code == dt_date || dtcb4m[static_cast<std::size_t>(code)] == cls_year_month) ? 0 : x.d[2];
      for (const std::int32_t mode : {code, code + dt_alternate}) {
        std::int32_t status = 99;
        const std::string text = format(x, mode, &status);
        ASSERT_EQ(status, dt_ok) << hex(x);
        std::int32_t width_status = 99;
        // The width is an upper bound, not the exact length: it allows for a sign and for a
        // leading field that uses its full precision.
        EXPECT_LE(static_cast<std::int32_t>(text.size()), mdrdtw_c(&width_status, mode, leading, fraction))
            << text;
        // A text that cannot be read back has still been checked for its status and width at this
        // point.
        if (mode > dt_alternate && !auxiliary_reads_back(x, code)) continue;
        // The auxiliary text goes through the entry with the plain type code.
        const Value y = dttest::parse(text, x.d, code);
        ASSERT_EQ(y.status, dt_ok) << text;
        // The stored bytes must be identical, not just equal in value, and the next check holds
        // the descriptor to the same standard.
        ASSERT_EQ(hex(y), hex(x)) << text;
        EXPECT_EQ(y.d, x.d) << text;
      }
    }
  }
}

}  // namespace
