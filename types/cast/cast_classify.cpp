// Classification of dictionary data types for the cast: the conversion class, the
// converted precision or storage length, the scale and the flags of every code 1..35.
#include <array>

#include "runtime/platform/status.h"
#include "types/cast/cast.h"
#include "types/cast/cast_internal.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_display.h"

namespace {

namespace cc = tavik::conv_class;
namespace dt = tavik::dict_type;

// How the converted length follows from the descriptor (n or p in word 1, s in word 2).
enum class Length : std::uint8_t {
  bytes,        // n + 1: the characters or bytes behind the NULL indicator
  national,     // 3n + 1: three bytes per national character
  digits,       // p + extra
  with_scale,   // p + s + extra
  lob_digits,   // digits of the 64-bit maximum length
};
// Picks the converted scale: keep passes word 2 through, floating gives -1, and zero discards
// whatever word 2 holds.
enum class Scale : std::uint8_t { keep, floating, zero };

// One table row per type code. classify tests the code's range but not cls, so a code added inside
// that range without a row would come back with status 0 and class 0.
struct Rule {
  std::int32_t cls = 0;  // 0: not a type
  Length length = Length::digits;
  std::int32_t extra = 0;
  Scale scale = Scale::keep;
  std::int32_t kind = tavik::conv_kind_plain;
  std::int32_t range_check = 0;
};

constexpr Rule text(std::int32_t cls, Length l, std::int32_t kind = tavik::conv_kind_plain) {
  return {cls, l, 0, Scale::keep, kind, 0};
}
// A range of 1 makes the cast run lrcof1_c after the digits are cut to precision and scale; the
// approximate kind makes it accept lost trailing digits without the warning -1.
constexpr Rule number(Scale s, std::int32_t kind, std::int32_t range) {
  return {cc::numeric, Length::digits, 0, s, kind, range};
}
constexpr Rule chrono(std::int32_t cls, Length l, std::int32_t extra, Scale s) { return {cls, l, extra, s}; }

// The type code is the subscript, hence last + 1 entries.
constexpr std::array<Rule, dt::last + 1> make_rules() {
  constexpr auto approx = tavik::conv_kind_approximate;
  constexpr auto varying = tavik::conv_kind_varying;
  std::array<Rule, dt::last + 1> r{};
  r[dt::character] = text(cc::character, Length::bytes);
  r[dt::varchar] = text(cc::character, Length::bytes, varying);
  r[dt::decimal] = number(Scale::keep, 0, 0);
  r[dt::numeric] = number(Scale::keep, 0, 0);
  r[dt::integer_p] = number(Scale::keep, 0, 0);
  r[dt::float_p] = number(Scale::floating, approx, 0);
  r[dt::smallint] = number(Scale::keep, 0, 1);
  r[dt::integer] = number(Scale::keep, 0, 1);
  r[dt::bigint] = number(Scale::keep, 0, 1);
  r[dt::real] = number(Scale::floating, approx, 1);
  r[dt::float_] = number(Scale::floating, approx, 1);
  r[dt::double_precision] = number(Scale::floating, approx, 1);
  r[dt::binary] = text(cc::binary, Length::bytes);
  r[dt::varbinary] = text(cc::binary, Length::bytes, varying);
  r[dt::date] = chrono(cc::date, Length::digits, 0, Scale::zero);
  r[dt::time] = chrono(cc::time, Length::digits, 0, Scale::keep);
  r[dt::timestamp] = chrono(cc::timestamp, Length::digits, 0, Scale::keep);
  // Intervals carry the extra digits of their internal count: months for year-month
  // intervals, seconds with s fraction digits for day-time intervals.
  r[dt::interval_year] = chrono(cc::year_month_interval, Length::digits, 2, Scale::zero);
  r[dt::interval_month] = chrono(cc::year_month_interval, Length::digits, 0, Scale::zero);
  // With p = 2 the largest value, 99 years 11 months, is 1199 months: four digits, p + 2.
  r[dt::interval_year_to_month] = chrono(cc::year_month_interval, Length::digits, 2, Scale::zero);
  // 99 days are 8553600 seconds, seven digits for p = 2, so a leading day field needs p + 5.
  r[dt::interval_day] = chrono(cc::day_time_interval, Length::digits, 5, Scale::zero);
  // 99 hours are 356400 seconds: six digits, p + 4.
  r[dt::interval_hour] = chrono(cc::day_time_interval, Length::digits, 4, Scale::zero);
  // 99 minutes are 5940 seconds: four digits, p + 2.
  r[dt::interval_minute] = chrono(cc::day_time_interval, Length::digits, 2, Scale::zero);
  r[dt::interval_second] = chrono(cc::day_time_interval, Length::with_scale, 0, Scale::keep);
  r[dt::interval_day_to_hour] = chrono(cc::day_time_interval, Length::digits, 5, Scale::zero);
  r[dt::interval_day_to_minute] = chrono(cc::day_time_interval, Length::digits, 5, Scale::zero);
  // With p = 2 and s = 3, 99 days 23:59:59.999 is 8639999.999 seconds: ten digits, p + s + 5.
  r[dt::interval_day_to_second] = chrono(cc::day_time_interval, Length::with_scale, 5, Scale::keep);
  r[dt::interval_hour_to_minute] = chrono(cc::day_time_interval, Length::digits, 4, Scale::zero);
  r[dt::interval_hour_to_second] = chrono(cc::day_time_interval, Length::with_scale, 4, Scale::keep);
  r[dt::interval_minute_to_second] = chrono(cc::day_time_interval, Length::with_scale, 2, Scale::keep);
  // The LOB rows use chrono just to fill the same fields; their class is what sends them to
  // cast_lob. The scale must be zero because word 2 holds the high half of the maximum length
  // here.
  r[dt::clob] = chrono(cc::character_lob, Length::lob_digits, 0, Scale::zero);
  r[dt::blob] = chrono(cc::binary_lob, Length::lob_digits, 0, Scale::zero);
  r[dt::nclob] = chrono(cc::national_lob, Length::lob_digits, 0, Scale::zero);
  r[dt::nchar] = text(cc::national, Length::national);
  r[dt::nvarchar] = text(cc::national, Length::national, varying);
  return r;
}

// Built at compile time, so classify can be called at any moment without a setup step.
constexpr auto kRules = make_rules();

}  // namespace

namespace tavik::cast {

// Turns a column descriptor into the class, length and scale that the cast works with. The length
// and scale words are taken as given; the type code alone can make it fail.
TypeClass classify(const std::int32_t* d) {
  const std::int32_t code = d[col_type];
  // Must come before the lookup, since the code becomes the array subscript and a negative one
  // would turn into a huge index.
  if (code < dt::first || code > dt::last) return {cast_not_valid};
  const Rule& rule = kRules[static_cast<std::size_t>(code)];
  const std::int32_t n = d[col_length];
  const std::int32_t s = d[col_scale];
  TypeClass t{0, rule.cls, 0, 0, rule.kind, rule.range_check};
  switch (rule.length) {
    case Length::bytes: t.length = n + 1; break;
    // NCHAR(5) gives 16 bytes: 15 for the characters and one for the NULL indicator.
    case Length::national: t.length = 3 * n + 1; break;
    case Length::digits: t.length = n + rule.extra; break;
    case Length::with_scale: t.length = n + s + rule.extra; break;
    // For a LOB, s is the high and n the low word of the maximum length, so s goes first.
    case Length::lob_digits: t.length = dglpr1_c(s, n); break;
  }
  t.scale = rule.scale == Scale::keep ? s : (rule.scale == Scale::floating ? -1 : 0);
  return t;
}

}  // namespace tavik::cast

TAVIK_API void lrgetconvtype1_c(std::int32_t* status, std::int32_t /*side*/, std::int32_t* conv_class,
                                std::int32_t* conv_desc, std::int32_t* kind, std::int32_t* range_check,
                                const std::int32_t* column_desc) {
  const tavik::cast::TypeClass t = tavik::cast::classify(column_desc);
  tavik::set_status(status, t.status);
  // On failure the outputs keep their old contents, so callers must test the status before reading
  // them.
  if (t.status != 0) return;
  *conv_class = t.cls;
  // With the offset in word 0, these words form the offset, precision and scale triple that the
  // decimal routines take.
  conv_desc[1] = t.length;
  conv_desc[2] = t.scale;
  *kind = t.kind;
  *range_check = t.range_check;
}

TAVIK_API void lrgetconvtype1(std::int32_t* status, const std::int32_t* side, std::int32_t* conv_class,
                              std::int32_t* conv_desc, std::int32_t* kind, std::int32_t* range_check,
                              const std::int32_t* column_desc) {
  // The side is read here even though the result does not depend on it, so the pointer must be
  // valid.
  lrgetconvtype1_c(status, *side, conv_class, conv_desc, kind, range_check, column_desc);
}
