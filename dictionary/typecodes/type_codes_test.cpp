#include "dictionary/typecodes/type_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace tc = tavik::dictionary::typecodes;

namespace {

// --- Type specification check -----------------------------------------------------------------

struct TypeSpecCase {
  std::int32_t code, length, scale;
  std::int32_t status;
  // The description and flag when accepted.
  std::int32_t size = 0;
  std::int32_t decimals = 0;
  std::int32_t storage = 0;
  std::int32_t flag = 0;
};

// Each code's size, decimals and storage rules, its defaults and the edges of its ranges.
constexpr TypeSpecCase type_spec_cases[] = {
    // CHARACTER: length 1..15000, none given 1.
    {tc::character, -1, -1, 0, 1, 0, 2, 1},
    {tc::character, 15000, -1, 0, 15000, 0, 15001, 1},
    {tc::character, 15001, -1, 2},
    {tc::character, 0, -1, 2},
    {tc::character, -2, -1, 2},
    // DECIMAL and NUMERIC: precision 1..45 (15), scale 0..precision (0).
    {tc::decimal, 45, 45, 0, 45, 45, 24, 1},
    {tc::decimal, 46, -1, 2},
    {tc::decimal, 10, 11, 3},
    {tc::decimal, 10, -2, 3},
    {tc::decimal, 10, -1, 0, 10, 0, 7, 1},
    {tc::decimal, -1, -1, 0, 15, 0, 9, 1},
    {tc::decimal, -1, 20, 0, 15, 0, 9, 1},  // a scale without a precision is dropped
    {tc::decimal, 0, 0, 2},
    {tc::numeric, 5, 2, 0, 5, 2, 4, 1},
    // INTEGER(p) and FLOAT(p): precision 1..45 without a default.
    {tc::integer_precision, 20, 0, 0, 20, 0, 12, 1},
    {tc::integer_precision, -1, -1, 2},
    {tc::float_precision, 10, -1, 0, 10, -1, 7, 1},
    {tc::float_precision, 46, -1, 2},
    // Varying character types: the length prefix is the caller's.
    {tc::character_varying, 100, -1, 0, 100, 0, 101, 0},
    {tc::character_varying, 15001, -1, 2},
    // Fixed types ignore length and scale.
    {tc::smallint, 99, 99, 0, 5, 0, 4, 1},
    {tc::integer, -1, -1, 0, 10, 0, 7, 1},
    {tc::real, -1, -1, 0, 7, -1, 5, 1},
    {tc::float_type, -1, -1, 0, 16, -1, 10, 1},
    {tc::double_precision, -1, -1, 0, 16, -1, 10, 1},
    {tc::bigint, -1, -1, 0, 19, 0, 11, 0},
    // DATE: length 8 before scale 0.
    {tc::date, 8, 0, 0, 8, 0, 6, 0},
    {tc::date, 10, 0, 2},
    {tc::date, 10, 5, 2},
    {tc::date, 8, -1, 3},
    // TIME and TIMESTAMP: the scale must be the length's fraction digits, at most 9.
    {tc::time, 6, 0, 0, 6, 0, 5, 0},
    {tc::time, 12, 6, 0, 12, 6, 8, 0},
    {tc::time, 8, 0, 2},
    {tc::time, 16, 10, 3},
    {tc::timestamp, 14, 0, 0, 14, 0, 9, 0},
    {tc::timestamp, 23, 9, 0, 23, 9, 13, 0},
    {tc::timestamp, 20, 5, 2},
    // Intervals: leading precision 1..12 after the fixed digits; the scale is not looked at.
    {tc::interval_year, 3, 99, 0, 3, 0, 3, 0},
    {tc::interval_year, 14, -1, 0, 14, 0, 9, 0},
    {tc::interval_year, 2, -1, 2},
    {tc::interval_year, 15, -1, 2},
    {tc::interval_month, 1, -1, 0, 1, 0, 2, 0},
    {tc::interval_month, 13, -1, 2},
    {tc::interval_month, -1, -1, 2},
    {tc::interval_day, 7, -1, 0, 7, 0, 5, 0},
    {tc::interval_day, 5, -1, 2},
    {tc::interval_hour, 6, -1, 0, 6, 0, 5, 0},
    {tc::interval_hour, 4, -1, 2},
    {tc::interval_minute, 4, -1, 0, 4, 0, 4, 0},
    {tc::interval_year_to_month, 4, -1, 0, 4, 0, 4, 0},
    {tc::interval_day_to_hour, 17, -1, 0, 17, 0, 10, 0},
    {tc::interval_day_to_hour, 18, -1, 2},
    {tc::interval_day_to_minute, 5, -1, 2},
    {tc::interval_hour_to_minute, 16, -1, 0, 16, 0, 10, 0},
    // Intervals with seconds: scale at most 9 before the leading precision.
    {tc::interval_second, 8, 6, 0, 8, 6, 6, 0},
    {tc::interval_second, 6, 6, 2},
    {tc::interval_second, 0, 10, 3},
    {tc::interval_second, 8, -1, 3},
    {tc::interval_day_to_second, 13, 6, 0, 13, 6, 8, 0},
    {tc::interval_day_to_second, 11, 6, 2},
    {tc::interval_hour_to_second, 12, 6, 0, 12, 6, 8, 0},
    {tc::interval_minute_to_second, 10, 6, 0, 10, 6, 7, 0},
    {tc::interval_minute_to_second, 21, 6, 2},
    // Binary types; the varying one counts its length prefix itself.
    {tc::binary, 10, -1, 0, 10, 0, 11, 0},
    {tc::binary, 15001, -1, 2},
    {tc::binary_varying, 10, -1, 0, 10, 0, 14, 0},
    {tc::binary_varying, 15000, -1, 0, 15000, 0, 15005, 0},
    {tc::binary_varying, -1, -1, 0, 1, 0, 4, 0},
    // Large objects: the scale word is the length's high word, kept as the decimals.
    {tc::binary_large_object, 0, 0, 0, 0x100000, 0, 17, 1},
    {tc::character_large_object, 1000, 0, 0, 1000, 0, 16, 1},
    {tc::national_char_large_object, 0, 1, 0, 0, 1, 23, 1},
    // National characters: three bytes a character, at most 5000.
    {tc::national_character, 5000, -1, 0, 5000, 0, 15001, 0},
    {tc::national_character, 5001, -1, 2},
    {tc::national_character, -1, -1, 0, 1, 0, 4, 0},
    {tc::national_character_varying, 10, -1, 0, 10, 0, 31, 0},
    // Lengths at the ends of the word range are refused without wrapping into a valid range.
    {tc::character, INT32_MAX, -1, 2},
    {tc::national_character, INT32_MIN, -1, 2},
    {tc::time, INT32_MIN, INT32_MAX - 5, 2},
    {tc::interval_day, INT32_MIN, -1, 2},
    {tc::interval_day_to_second, INT32_MIN, 9, 2},
    // Codes outside the table.
    {0, 1, 0, 1},
    {tc::unknown, 1, 0, 1},
    {-1, 1, 0, 1},
};

TEST(TypeSpecificationCheck, DescribesOrRefusesEverySpecification) {
  for (const TypeSpecCase& c : type_spec_cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " length " << c.length << " scale " << c.scale);
    std::array<std::int32_t, 2> status{-99, 77};
    const std::array<std::int32_t, tc::type_spec::words> given{c.code, c.length, c.scale};
    std::array<std::int32_t, tc::desc::words> desc{-7, -7, -7, -7};
    std::int32_t flag = -7;
    ddtps2(status.data(), given.data(), desc.data(), &flag);
    EXPECT_EQ(status[0], c.status);
    EXPECT_EQ(status[1], 77);
    if (c.status == tc::accepted) {
      EXPECT_EQ(desc, (std::array<std::int32_t, tc::desc::words>{c.code, c.size, c.decimals, c.storage}));
      EXPECT_EQ(flag, c.flag);
    } else {
      // A refusal writes neither the description nor the flag.
      EXPECT_EQ(desc, (std::array<std::int32_t, tc::desc::words>{-7, -7, -7, -7}));
      EXPECT_EQ(flag, -7);
    }
  }
}

// The codes whose types are Level-2 approved, and only those.
TEST(TypeSpecificationCheck, FlagsTheLevel2Types) {
  constexpr std::array level2{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 31, 32, 33};
  for (std::int32_t code = tc::first_code; code <= tc::last_code; ++code) {
    const bool expected = std::find(level2.begin(), level2.end(), code) != level2.end();
    EXPECT_EQ(tc::find_type_code(code)->level2, expected) << "code " << code;
  }
}

// An interval's size and its leading precision convert as the check counts them: every
// leading precision 1..12 with any fraction makes a size the check accepts, 0 and 13 do not,
// and the size converts back. Other codes keep their size.
TEST(IntervalLeadingPrecision, AgreesWithTheSpecificationCheck) {
  for (std::int32_t code = tc::interval_year; code <= tc::interval_minute_to_second; ++code) {
    for (const std::int32_t fraction : {0, 3, 9}) {
      const auto accepted = [&](std::int32_t leading) {
        std::array<std::int32_t, 2> status{-1, 0};
        const std::array<std::int32_t, tc::type_spec::words> given{
            code, tc::interval_size(code, leading, fraction), fraction};
        std::array<std::int32_t, tc::desc::words> desc{};
        std::int32_t flag = 0;
        ddtps2(status.data(), given.data(), desc.data(), &flag);
        return status[0] == tc::accepted &&
               tc::interval_leading_precision(code, desc[tc::desc::size], desc[tc::desc::decimals]) ==
                   leading;
      };
      SCOPED_TRACE(testing::Message() << "code " << code << " fraction " << fraction);
      EXPECT_TRUE(accepted(1));
      EXPECT_TRUE(accepted(tc::max_leading_precision));
      EXPECT_FALSE(accepted(0));
      EXPECT_FALSE(accepted(tc::max_leading_precision + 1));
    }
  }
  constexpr std::array<std::array<std::int32_t, 4>, 6> sizes{{// code, size, fraction, leading
                                                              {tc::interval_year_to_month, 4, 0, 2},
                                                              {tc::interval_month, 4, 0, 4},
                                                              {tc::interval_day_to_second, 13, 6, 2},
                                                              {tc::interval_second, 5, 3, 2},
                                                              {tc::time, 8, 2, 8},
                                                              {tc::decimal, 9, 2, 9}}};
  for (const auto& [code, size, fraction, leading] : sizes) {
    EXPECT_EQ(tc::interval_leading_precision(code, size, fraction), leading) << "code " << code;
    EXPECT_EQ(tc::interval_size(code, leading, fraction), size) << "code " << code;
  }
}

// --- Catalog type names -----------------------------------------------------------------------

using Field = std::array<std::uint8_t, tc::name_field_bytes>;

Field field(std::string_view text) {
  Field f;
  f.fill(' ');
  std::copy(text.begin(), text.end(), f.begin());
  return f;
}

std::int32_t code_of(std::string_view name, std::string_view qualifier = {}) {
  Field n = field(name);
  Field q = field(qualifier);
  std::int32_t code = -5;
  ddndt2_c(tc::name_to_code, &code, n.data(), q.data());
  return code;
}

TEST(CatalogTypeNames, NameToCode) {
  struct Case {
    std::string_view name, qualifier;
    std::int32_t code;
  };
  constexpr Case cases[] = {
      {"INTEGER", {}, 7},
      {"Integer", {}, 3},
      {"integer", {}, 36},
      {"CHARACTER", {}, 1},
      {"CHARACTER VARYING", {}, 5},
      {"CHARACTER VAR", {}, 36},
      {"CHAR", {}, 36},
      {"BIGINT", {}, 28},
      {"NATIONAL CHARACTER VARYING", {}, 35},
      {"DATE", "GARBAGE", 12},  // the qualifier counts only for INTERVAL
      {"INTERVAL", "YEAR", 15},
      {"INTERVAL", "MINUTE TO SECOND", 27},
      {"INTERVAL", "MINUTE", 19},
      {"INTERVAL", "CENTURY", 36},
      {"INTERVAL", {}, 36},
      {" INTEGER", {}, 36},
      {{}, {}, 36},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_of(c.name, c.qualifier), c.code) << "'" << c.name << "' '" << c.qualifier << "'";
  }
}

// A field that carries anything but blanks after the name is another name.
TEST(CatalogTypeNames, TrailingBytesDecideTheMatch) {
  Field n = field("REAL");
  Field q = field({});
  n[tc::name_field_bytes - 1] = 'X';
  std::int32_t code = 0;
  ddndt2_c(tc::name_to_code, &code, n.data(), q.data());
  EXPECT_EQ(code, tc::unknown);
}

TEST(CatalogTypeNames, EveryCodeRoundTripsThroughItsNames) {
  for (std::int32_t code = tc::first_code; code <= tc::last_code; ++code) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    Field n;
    Field q;
    n.fill('#');
    q.fill('#');
    std::int32_t in = code;
    ddndt2_c(tc::code_to_name, &in, n.data(), q.data());
    EXPECT_EQ(in, code);
    const tc::TypeCode& entry = *tc::find_type_code(code);
    EXPECT_EQ(n, field(entry.name));
    const bool interval = code >= tc::interval_year && code <= tc::interval_minute_to_second;
    EXPECT_EQ(entry.name == "INTERVAL", interval);
    if (interval) {
      EXPECT_EQ(q, field(entry.qualifier));
    } else {
      Field untouched;
      untouched.fill('#');
      EXPECT_EQ(q, untouched);
    }
    std::int32_t back = -5;
    ddndt2_c(tc::name_to_code, &back, n.data(), q.data());
    EXPECT_EQ(back, code);
  }
}

TEST(CatalogTypeNames, CodeToNameWritesTheCatalogTexts) {
  Field n;
  Field q;
  std::int32_t code = tc::interval_year_to_month;
  ddndt2_c(tc::code_to_name, &code, n.data(), q.data());
  EXPECT_EQ(n, field("INTERVAL"));
  EXPECT_EQ(q, field("YEAR TO MONTH"));
  code = tc::float_precision;
  ddndt2_c(tc::code_to_name, &code, n.data(), q.data());
  EXPECT_EQ(n, field("Float"));
  code = tc::national_char_large_object;
  ddndt2_c(tc::code_to_name, &code, n.data(), q.data());
  EXPECT_EQ(n, field("NATIONAL CHAR LARGE OBJECT"));
}

TEST(CatalogTypeNames, CodesOutsideTheTableAndOtherDirectionsWriteNothing) {
  for (const auto& [direction, code] :
       {std::pair{2, 0}, std::pair{2, 36}, std::pair{2, -1}, std::pair{3, 7}, std::pair{0, 7}}) {
    Field n = field("KEEP");
    Field q = field("KEEP");
    std::int32_t c = code;
    ddndt2_c(direction, &c, n.data(), q.data());
    EXPECT_EQ(c, code);
    EXPECT_EQ(n, field("KEEP"));
    EXPECT_EQ(q, field("KEEP"));
  }
}

}  // namespace
