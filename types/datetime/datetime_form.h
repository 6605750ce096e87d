// DATE, TIME, TIMESTAMP and INTERVAL values: type codes, classes, descriptors, the stored
// form and the routines that take a value apart into its fields and put it together again.
//
// Stored form (a stored format: records, index keys, request blocks and client buffers
// hold it; it must not change). A value is an internal decimal number of precision p in
// (p+4)/2 bytes (types/decimal/decimal_stored.h) whose digits spell its fields:
//   DATE       YYYYMMDD, header 0xC00 + e (e = significant digits, 5..8), p = 8;
//   TIME       HHMMSS and nine fraction digits, the first p positions kept; header
//              0xC00 + e for e >= 0 and 0xBFF + e below one second (e = minus the leading
//              zero fraction digits), one below the decimal header; zero is 0x80 0x00...;
//   TIMESTAMP  YYYYMMDDHHMMSS and nine fraction digits, the first p positions kept;
//   year-month interval  the signed count of months as a decimal number;
//   day-time interval    the signed count of seconds with s fraction digits.
// NULL is marked by a first byte of 0xFF. Every routine works on the caller's bytes only.
//
// Descriptor (four words): base (added to the value pointer), precision, scale, class.
// Status: one word passed first (the codes below; they reach callers in other subsystems
// and clients and must not be renumbered).
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"

// The class of a type code (1..16, or 33..48 for the same types); 0 and status -5 else.
TAVIK_API std::int32_t mdrdtm_c(std::int32_t* status, std::int32_t code);
TAVIK_API std::int32_t mdrdtm(std::int32_t* status, const std::int32_t* code);
// Precision p and scale s from the leading precision L and fraction precision f, or L and
// f from p and s; -1 in a word means unknown.
TAVIK_API void mdrdtx_c(std::int32_t* status, std::int32_t code, std::int32_t* fraction,
                        std::int32_t* leading, std::int32_t* precision, std::int32_t* scale);
TAVIK_API void mdrdtx(std::int32_t* status, const std::int32_t* code, std::int32_t* fraction,
                      std::int32_t* leading, std::int32_t* precision, std::int32_t* scale);
// Checks that a stored DATE, TIME or TIMESTAMP (type code 1..3) holds a valid value.
TAVIK_API void mdrdtvalidate_c(std::int32_t* status, const std::uint8_t* value, const std::int32_t* desc,
                               std::int32_t code);
TAVIK_API void mdrdtvalidate(std::int32_t* status, const std::uint8_t* value, const std::int32_t* desc,
                             const std::int32_t* code);

namespace tavik {

// Status codes of the datetime routines.
inline constexpr std::int32_t dt_ok = 0;
inline constexpr std::int32_t dt_null = 1;             // a NULL operand: the result is NULL
inline constexpr std::int32_t dt_fraction_cut = 2;     // warning: fraction digits dropped
inline constexpr std::int32_t dt_no_room = -1;         // the output text has no room
inline constexpr std::int32_t dt_above = -2;           // above the range or the precision
inline constexpr std::int32_t dt_below = -3;           // below the range or the precision
inline constexpr std::int32_t dt_bad_arg = -5;         // bad code, class, precision or stored form
inline constexpr std::int32_t dt_bad_mode = -6;        // bad mode, operation or field code
inline constexpr std::int32_t dt_out_of_range = -7;    // a field outside its range
inline constexpr std::int32_t dt_class_mismatch = -8;  // classes do not match
inline constexpr std::int32_t dt_syntax = -9;          // the literal text does not follow its syntax

constexpr std::int32_t dt_overflow(bool negative) { return negative ? dt_below : dt_above; }

// Classes.
inline constexpr std::int32_t cls_date = 1;
inline constexpr std::int32_t cls_time = 2;
inline constexpr std::int32_t cls_timestamp = 3;
inline constexpr std::int32_t cls_year_month = 4;
inline constexpr std::int32_t cls_day_time = 5;

// Type codes.
inline constexpr std::int32_t dt_date = 1;
inline constexpr std::int32_t dt_time = 2;
inline constexpr std::int32_t dt_timestamp = 3;
inline constexpr std::int32_t iv_year = 4;
inline constexpr std::int32_t iv_month = 5;
inline constexpr std::int32_t iv_day = 6;
inline constexpr std::int32_t iv_hour = 7;
inline constexpr std::int32_t iv_minute = 8;
inline constexpr std::int32_t iv_second = 9;
inline constexpr std::int32_t iv_year_to_month = 10;
inline constexpr std::int32_t iv_day_to_hour = 11;
inline constexpr std::int32_t iv_day_to_minute = 12;
inline constexpr std::int32_t iv_day_to_second = 13;
inline constexpr std::int32_t iv_hour_to_minute = 14;
inline constexpr std::int32_t iv_hour_to_second = 15;
inline constexpr std::int32_t iv_minute_to_second = 16;
inline constexpr std::int32_t dt_alternate = 32;  // code + 32: the other text form

// Class and extra digits of the internal count, indexed by type code (entry 0 unused).
inline constexpr std::array<std::int32_t, 17> dtcb4m = {0, 1, 2, 3, 4, 4, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5};
inline constexpr std::array<std::int32_t, 17> to_internal_precision = {0, 0, 0, 0, 2, 0, 5, 4, 2,
                                                                       0, 2, 5, 5, 5, 4, 4, 2};

constexpr bool valid_type_code(std::int32_t code) { return code >= 1 && code <= 16; }
constexpr bool is_interval_code(std::int32_t code) { return code >= 4 && code <= 16; }
// The interval types whose last field is SECOND (they carry a fraction).
constexpr bool ends_in_second(std::int32_t code) {
  return code == iv_second || code == iv_day_to_second || code == iv_hour_to_second ||
         code == iv_minute_to_second;
}
constexpr bool is_clock_class(std::int32_t cls) { return cls >= cls_date && cls <= cls_timestamp; }

// Descriptor words (words 0..2 are the decimal descriptor).
inline constexpr int dtd_base = 0;
inline constexpr int dtd_precision = 1;
inline constexpr int dtd_scale = 2;
inline constexpr int dtd_class = 3;
using DtDesc = std::array<std::int32_t, 4>;

inline constexpr std::uint8_t dt_null_byte = 0xFF;
inline constexpr std::int32_t nanos_per_second = 1000000000;

inline const std::uint8_t* dt_value(const std::uint8_t* buf, const std::int32_t* desc) {
  return buf + desc[dtd_base];
}
inline std::uint8_t* dt_value(std::uint8_t* buf, const std::int32_t* desc) { return buf + desc[dtd_base]; }
inline bool dt_is_null(const std::uint8_t* buf, const std::int32_t* desc) {
  return dt_value(buf, desc)[0] == dt_null_byte;
}
inline void dt_set_null(std::uint8_t* buf, const std::int32_t* desc) {
  dt_value(buf, desc)[0] = dt_null_byte;
}

// The fields of a DATE, TIME or TIMESTAMP; absent fields hold their defaults.
struct DatetimeFields {
  std::int32_t year = 1;
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::int32_t nanos = 0;
};

// Reads the fields a value of class 1..3 has (the others keep theirs); checks only the
// form: 0, or -5.
std::int32_t extract_fields(const std::uint8_t* buf, const std::int32_t* desc, std::int32_t cls,
                            DatetimeFields& f);
// Writes the fields as a value of class 1..3 with the descriptor's precision, without
// range checks: 0, 2 (fraction digits dropped), or -5 (precision outside the class's range).
std::int32_t merge_fields(std::uint8_t* buf, const std::int32_t* desc, std::int32_t cls,
                          const DatetimeFields& f);

std::int32_t extract_from_date(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                               const std::uint8_t* buf, const std::int32_t* desc);
std::int32_t extract_from_time(std::int32_t& hour, std::int32_t& minute, std::int32_t& second,
                               std::int32_t& nanos, const std::uint8_t* buf, const std::int32_t* desc);
std::int32_t extract_from_timestamp(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                                    std::int32_t& hour, std::int32_t& minute, std::int32_t& second,
                                    std::int32_t& nanos, const std::uint8_t* buf, const std::int32_t* desc);
std::int32_t merge_into_date(std::uint8_t* buf, const std::int32_t* desc, std::int32_t year,
                             std::int32_t month, std::int32_t day);
std::int32_t merge_into_time(std::uint8_t* buf, const std::int32_t* desc, std::int32_t hour,
                             std::int32_t minute, std::int32_t second, std::int32_t nanos);
std::int32_t merge_into_timestamp(std::uint8_t* buf, const std::int32_t* desc, std::int32_t year,
                                  std::int32_t month, std::int32_t day, std::int32_t hour,
                                  std::int32_t minute, std::int32_t second, std::int32_t nanos);

// An interval: the signed integer count and the signed first nine fraction digits as
// nanoseconds (either output may be null). 0, or -5 for a malformed value or a count of
// more than 12 digits.
std::int32_t extract_interval(double* count, std::int32_t* nanos, const std::uint8_t* buf,
                              const std::int32_t* desc);
// The same reading of an exact number (decimal descriptor, precision 1..45).
std::int32_t extract_numeric(double* count, std::int32_t* nanos, const std::uint8_t* buf,
                             const std::int32_t* desc);
// Writes count + nanos / 10^9 (integer count) with the descriptor's precision and scale
// (a negative scale keeps every fraction digit that fits): 0, 2 (non-zero fraction digits
// dropped), -2 or -3 (too many integer digits; nothing written), -5 (bad precision).
std::int32_t merge_interval(std::uint8_t* buf, const std::int32_t* desc, double count, std::int64_t nanos);

// The fields of an interval of type code 4..16 with the signed integer count c (months or
// seconds) and nanoseconds: the fields the qualifier names, each with the count's sign
// (truncating division); the leading field takes every unit above it (MINUTE: all minutes).
enum IntervalField { if_year, if_month, if_day, if_hour, if_minute, if_second };
struct IntervalFields {
  std::array<std::int64_t, 6> field{};
  std::int32_t nanos = 0;
};
IntervalFields split_interval(std::int32_t code, std::int64_t count, std::int32_t nanos);

std::int32_t validate_date(std::int32_t year, std::int32_t month, std::int32_t day);
std::int32_t validate_time(std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t nanos);
// 1 when the leading field value fits the leading precision (capped at 13), else 0.
std::int32_t validate_precision(double value, std::int32_t leading);

}  // namespace tavik
