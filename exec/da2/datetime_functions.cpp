// Datetime and interval function handlers: text to datetime and back, casts between DATE,
// TIME and TIMESTAMP, exact numbers to intervals and back, and DAYOFYEAR, WEEK and
// DAYOFWEEK.
//
// A datetime or interval operand is (offset, precision or length, scale) with a type code
// (1 DATE, 2 TIME, 3 TIMESTAMP, 4..16 the INTERVAL kinds). Statuses of the datetime routines
// are re-based into the datetime band (n - 10320) for types 1 to 3 and into the interval
// band (n - 10330) for the others; NULL inputs give NULL results.
#include <algorithm>
#include <array>
#include <cstring>

#include "exec/da2/function_handlers.h"
#include "exec/da2/function_support.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/text/bytes.h"
#include "types/datetime/datetime_arith.h"
#include "types/datetime/datetime_convert.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_format.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_display.h"
#include "types/decimal/numeric_status.h"

namespace tavik::exec {
namespace {

using fn::Desc;
using fn::number;

// The band of a type code's statuses (a code of 33 or more names the same type as code - 32).
constexpr std::int32_t band_of(std::int32_t type) {
  return is_interval_code(type >= dt_alternate ? type - dt_alternate : type) ? err::interval_band : err::datetime_band;
}

// The longest text TCD formats.
constexpr std::int32_t longest_text = 60;

// TDD's cast kinds: result and source class, keep and take masks.
struct Cast {
  std::int32_t result_class, source_class, keep, take;
};
constexpr std::array<Cast, 4> casts = {{{cls_timestamp, cls_date, 0, dt_fields_date},
                                        {cls_timestamp, cls_time, dt_fields_date, dt_fields_time},
                                        {cls_date, cls_timestamp, 0, dt_fields_date},
                                        {cls_time, cls_timestamp, 0, dt_fields_time}}};

// DTW's functions.
constexpr std::int32_t dayofyear = 1, week = 2, dayofweek = 3;
// Internal precisions of the day counts taken by DAYOFYEAR and DAYOFWEEK: the seconds of up
// to a year, and of up to the whole calendar.
constexpr std::int32_t year_interval_precision = 8, calendar_interval_precision = 12;
constexpr std::int32_t days_a_week = 7;

// Work values beside the data area.
struct WorkValue {
  std::array<std::uint8_t, dec_max_bytes> bytes{};
};

// The days from `from` to the source (a DATE or TIMESTAMP) as an integer.
std::int32_t days_between(const WorkValue& from, const DtDesc& from_desc, const std::uint8_t* bytes,
                          const DtDesc& source, std::int32_t interval_precision, std::int32_t& days) {
  WorkValue interval;
  const DtDesc interval_desc = {0, interval_precision, 0, cls_day_time};
  std::int32_t status = 0;
  mdrdtd_c(&status, interval.bytes.data(), interval_desc.data(), from.bytes.data(), from_desc.data(), bytes,
           source.data());
  // Whole days are counted: a TIMESTAMP's fraction of a second dropped (status 2) is no error.
  if (status < 0) return err::datetime_band + status;
  WorkValue count;
  const Desc count_desc = {0, calendar_interval_precision, 0};
  mdrtnd_c(&status, count.bytes.data(), count_desc.data(), interval.bytes.data(), interval_desc.data(),
           dt_extract_day, iv_day);
  if (status < 0) return (status == num_over_pos || status == num_over_neg ? err::out_of_range : err::decimal_band + status);
  mdrcix(&status, &days, count.bytes.data(), count_desc.data());
  return status < 0 ? err::decimal_band + status : 0;
}

}  // namespace
}  // namespace tavik::exec

using namespace tavik;
using namespace tavik::exec;

TAVIK_API void datdc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t type = instruction[1], text = instruction[5];
  std::int32_t status = 0;
  const std::int32_t cls = mdrdtm_c(&status, type);
  if (status != 0) return daerr2_c(instruction, data_area, pc, band_of(type) + status);
  DtDesc result = {instruction[2], instruction[3], instruction[4], cls};
  if (bytes[text] == indicator_null) {
    fn::set_null_number(bytes, result[dtd_base], result[dtd_precision]);
    return fn::next(instruction, pc);
  }
  const std::int32_t n = dagcl1(data_area, instruction + 6);
  if (n < 0) return daerr2_c(instruction, data_area, pc, n);
  dgtdc1_c(&status, bytes, result.data(), bytes, text + 1, n, type);
  fn::continue_unless_below(instruction, data_area, pc, status, 0, band_of(type));
}

TAVIK_API void datcd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t type = instruction[1], at = instruction[2], maximum = instruction[3];
  std::int32_t status = 0;
  const std::int32_t cls = mdrdtm_c(&status, type);
  if (status != 0) return daerr2_c(instruction, data_area, pc, band_of(type) + status);
  const DtDesc source = {instruction[5], instruction[6], instruction[7], cls};
  const std::int32_t room = std::clamp(maximum, 0, longest_text);
  std::array<std::uint8_t, longest_text> work{};
  const std::int32_t mode = type >= dt_alternate ? type - dt_alternate : type + dt_alternate;
  mdrtcd_c(&status, work.data(), 0, room, bytes, source.data(), mode);
  if (status == dt_null) {
    bytes[at] = indicator_null;
    if (instruction[4] != -1) fn::set_null_number(bytes, instruction[4], dgvpr1_c(maximum));
    return fn::next(instruction, pc);
  }
  if (status == dt_no_room || status == dt_fraction_cut) return daerr2_c(instruction, data_area, pc, err::string_truncated);
  if (status < 0) return daerr2_c(instruction, data_area, pc, band_of(type) + status);
  const std::uint8_t blank = dscsp2_byte(sp::blank_byte);
  std::int32_t n = room;
  while (n > 0 && work[static_cast<std::size_t>(n - 1)] == blank) --n;
  if (const std::int32_t s = dascl1_c(data_area, instruction + 3, n); s != 0) return daerr2_c(instruction, data_area, pc, s);
  bytes[at] = indicator_present;
  mdrmvc_c(bytes, at + 1, maximum, work.data(), 0, n, &blank);
  fn::next(instruction, pc);
}

TAVIK_API void datdd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const auto kind = static_cast<std::size_t>(instruction[1] - 1);
  if (kind >= casts.size()) return daerr2_c(instruction, data_area, pc, err::datetime_band + dt_bad_arg);
  const Cast& c = casts[kind];
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const DtDesc result = {instruction[2], instruction[3], 0, c.result_class};
  const DtDesc source = {instruction[4], instruction[5], 0, c.source_class};
  std::int32_t status = 0;
  mdrdtt_c(&status, bytes, result.data(), c.keep, c.take, bytes, source.data());
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::datetime_band);
}

TAVIK_API void datdn2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t code = instruction[1];
  std::int32_t status = 0;
  const std::int32_t cls = mdrdtm_c(&status, code);
  if (status == 0) {
    const DtDesc result = {instruction[2], instruction[3], instruction[4], cls};
    const Desc source = number(instruction[5], instruction[6]);
    mdrtdn_c(&status, bytes, result.data(), bytes, source.data(), code);
  }
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::interval_band);
}

TAVIK_API void datnd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t type = instruction[2];
  std::int32_t status = 0;
  const std::int32_t cls = mdrdtm_c(&status, type);
  if (status == 0) {
    const DtDesc source = {instruction[3], instruction[4], instruction[5], cls};
    const Desc result = number(instruction[6], instruction[7]);
    mdrtnd_c(&status, bytes, result.data(), bytes, source.data(), instruction[1], type);
  }
  if (status == num_over_pos) return daerr2_c(instruction, data_area, pc, err::out_of_range);
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::decimal_band);
}

TAVIK_API void dadtw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t function = instruction[1], type = instruction[2];
  const Desc result = number(instruction[3], instruction[4]);
  if (bytes[instruction[5]] == dt_null_byte) {
    fn::set_null_number(bytes, result[0], result[1]);
    return fn::next(instruction, pc);
  }
  std::int32_t status = 0;
  const std::int32_t cls = mdrdtm_c(&status, type);
  if (status != 0) return daerr2_c(instruction, data_area, pc, err::datetime_band + status);
  const DtDesc source = {instruction[5], instruction[6], 0, cls};
  std::int32_t value = 0;
  switch (function) {
    case week:
      mdrwkn_c(&status, &value, bytes, source.data(), 0);
      if (status != 0) return daerr2_c(instruction, data_area, pc, err::datetime_band + status);
      break;
    case dayofyear:
    case dayofweek: {
      if (cls != cls_date && cls != cls_timestamp) return daerr2_c(instruction, data_area, pc, err::datetime_band + dt_bad_arg);
      // From 1 January of the source's year, or from 0001-01-01 (whose weekday counts as 1).
      WorkValue from;
      const DtDesc from_desc = {0, source[dtd_precision], 0, cls};
      const std::int32_t take = function == dayofyear ? dt_field_year : 0;
      mdrdtt_c(&status, from.bytes.data(), from_desc.data(), 0, take, bytes, source.data());
      if (status != 0) return daerr2_c(instruction, data_area, pc, err::datetime_band + status);
      const std::int32_t precision = function == dayofyear ? year_interval_precision : calendar_interval_precision;
      std::int32_t days = 0;
      if (const std::int32_t e = days_between(from, from_desc, bytes, source, precision, days); e != 0) {
        return daerr2_c(instruction, data_area, pc, e);
      }
      value = function == dayofyear ? days + 1 : days - days_a_week * (days / days_a_week) + 1;
      break;
    }
    default:
      return daerr2_c(instruction, data_area, pc, err::bad_decimal);
  }
  mdrcxi_c(&status, bytes, result.data(), value);
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::decimal_band);
}
