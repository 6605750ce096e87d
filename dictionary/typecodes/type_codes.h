// Dictionary data type codes: the numbers 1..35 by which the catalog, the descriptor caches
// and the DDL executors name the type of a column, domain or routine parameter.
//
// This header owns the one table of the codes: each code's catalog type name (COLUMNS
// DATA_TYPE) and interval qualifier (INTERVAL_TYPE), how a type specification becomes its
// size, decimals and storage length, and its Level-2 approval. The codes, the names and the
// word layouts of the type specification and the description are stored in the catalog and
// exchanged with the compilers: they cannot change without a compatibility break.
//
// `ddtps2` checks a type specification and turns it into the stored description;
// `ddndt2_c` converts between a code and its catalog name fields.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"
#include "types/cast/type_codes.h"

namespace tavik::dictionary::typecodes {

// --- The codes ------------------------------------------------------------------------------
// The values are the one set every layer uses (types/cast/type_codes.h); the names here are
// the ones the catalog's type names read as.
inline constexpr std::int32_t character = dict_type::character;
inline constexpr std::int32_t decimal = dict_type::decimal;
inline constexpr std::int32_t integer_precision = dict_type::integer_p;  // INTEGER(p), named "Integer"
inline constexpr std::int32_t float_precision = dict_type::float_p;      // FLOAT(p), named "Float"
inline constexpr std::int32_t character_varying = dict_type::varchar;
inline constexpr std::int32_t smallint = dict_type::smallint;
inline constexpr std::int32_t integer = dict_type::integer;
inline constexpr std::int32_t real = dict_type::real;
inline constexpr std::int32_t float_type = dict_type::float_;
inline constexpr std::int32_t double_precision = dict_type::double_precision;
inline constexpr std::int32_t numeric = dict_type::numeric;
inline constexpr std::int32_t date = dict_type::date;
inline constexpr std::int32_t time = dict_type::time;
inline constexpr std::int32_t timestamp = dict_type::timestamp;
inline constexpr std::int32_t interval_year = dict_type::interval_year;
inline constexpr std::int32_t interval_month = dict_type::interval_month;
inline constexpr std::int32_t interval_day = dict_type::interval_day;
inline constexpr std::int32_t interval_hour = dict_type::interval_hour;
inline constexpr std::int32_t interval_minute = dict_type::interval_minute;
inline constexpr std::int32_t interval_second = dict_type::interval_second;
inline constexpr std::int32_t interval_year_to_month = dict_type::interval_year_to_month;
inline constexpr std::int32_t interval_day_to_hour = dict_type::interval_day_to_hour;
inline constexpr std::int32_t interval_day_to_minute = dict_type::interval_day_to_minute;
inline constexpr std::int32_t interval_day_to_second = dict_type::interval_day_to_second;
inline constexpr std::int32_t interval_hour_to_minute = dict_type::interval_hour_to_minute;
inline constexpr std::int32_t interval_hour_to_second = dict_type::interval_hour_to_second;
inline constexpr std::int32_t interval_minute_to_second = dict_type::interval_minute_to_second;
inline constexpr std::int32_t bigint = dict_type::bigint;
inline constexpr std::int32_t binary = dict_type::binary;
inline constexpr std::int32_t binary_varying = dict_type::varbinary;
inline constexpr std::int32_t binary_large_object = dict_type::blob;
inline constexpr std::int32_t character_large_object = dict_type::clob;
inline constexpr std::int32_t national_char_large_object = dict_type::nclob;
inline constexpr std::int32_t national_character = dict_type::nchar;
inline constexpr std::int32_t national_character_varying = dict_type::nvarchar;
// What a catalog name outside the table converts to.
inline constexpr std::int32_t unknown = 36;

inline constexpr std::int32_t first_code = character;
inline constexpr std::int32_t last_code = national_character_varying;

// --- Word records of `ddtps2` ---------------------------------------------------------------
// The type specification that the SQL compiler produces: code, length or precision, scale.
// Either of the last two is -1 when none was written; for the large-object codes the
// scale word is the high word of the 64-bit length and the length word its low word.
namespace type_spec {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t scale = 2;
inline constexpr std::int32_t words = 3;
}  // namespace type_spec

// The stored description: code, size, decimals, storage length in bytes.
namespace desc {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t size = 1;
inline constexpr std::int32_t decimals = 2;
inline constexpr std::int32_t storage = 3;
inline constexpr std::int32_t words = 4;
}  // namespace desc

// Results of `ddtps2` in status word 0.
inline constexpr std::int32_t accepted = 0;
inline constexpr std::int32_t bad_code = 1;
inline constexpr std::int32_t bad_length = 2;
inline constexpr std::int32_t bad_scale = 3;

// Directions of `ddndt2_c`, and the bytes of each of its two name fields.
inline constexpr std::int32_t name_to_code = 1;
inline constexpr std::int32_t code_to_name = 2;
inline constexpr std::int32_t name_field_bytes = 30;

// --- The table of codes ---------------------------------------------------------------------
// How a type specification becomes size, decimals and storage length.
enum class SizeRule : std::uint8_t {
  fixed,              // size, decimals and storage of the entry; length and scale ignored
  length,             // length 1..max_length (-1: 1); storage factor × length + 1
  binary_varying,     // as length, plus the decimal byte length of the length
  decimal_precision,  // precision 1..45 (-1: 15), scale 0..precision (-1: 0)
  precision,          // precision 1..45, no default; decimals of the entry
  date,               // length 8, scale 0
  time_fraction,      // scale = length - digits, at most 9
  interval,           // leading precision length - digits, 1..12
  interval_seconds,   // scale at most 9, leading precision length - (scale + digits)
  large_object,       // 64-bit length (0: 1,048,576)
};

struct TypeCode {
  std::int32_t code;
  std::string_view name;       // catalog DATA_TYPE, exact case
  std::string_view qualifier;  // catalog INTERVAL_TYPE; empty for every other type
  SizeRule rule;
  std::int32_t size;        // fixed: the size
  std::int32_t decimals;    // fixed and precision: the decimals
  std::int32_t storage;     // fixed: the storage length
  std::int32_t max_length;  // length rules: the largest length
  std::int32_t factor;      // length rules: storage bytes per unit of length
  std::int32_t digits;      // time_fraction, interval rules: digits besides the varying part
  bool level2;              // the type is Level-2 approved
};

inline constexpr std::int32_t max_char_length = 15000;
inline constexpr std::int32_t max_national_length = 5000;  // 3 bytes a character
inline constexpr std::int32_t max_precision = 45;
inline constexpr std::int32_t default_precision = 15;
inline constexpr std::int32_t date_length = 8;
inline constexpr std::int32_t max_fraction = 9;
inline constexpr std::int32_t max_leading_precision = 12;
inline constexpr std::int32_t default_lob_length = 0x100000;
inline constexpr std::int32_t lob_id_bytes = 12;  // a LOB value's id in front of its length

namespace detail {
using R = SizeRule;
constexpr TypeCode fixed(std::int32_t code, std::string_view name, std::int32_t size, std::int32_t decimals,
                         std::int32_t storage, bool level2) {
  return {code, name, {}, R::fixed, size, decimals, storage, 0, 0, 0, level2};
}
constexpr TypeCode sized(std::int32_t code, std::string_view name, R rule, std::int32_t max_length,
                         std::int32_t factor, bool level2) {
  return {code, name, {}, rule, 0, 0, 0, max_length, factor, 0, level2};
}
constexpr TypeCode ruled(std::int32_t code, std::string_view name, R rule, std::int32_t decimals,
                         bool level2) {
  return {code, name, {}, rule, 0, decimals, 0, 0, 0, 0, level2};
}
constexpr TypeCode datetime(std::int32_t code, std::string_view name, R rule, std::int32_t digits) {
  return {code, name, {}, rule, 0, 0, 0, 0, 0, digits, false};
}
constexpr TypeCode interval(std::int32_t code, std::string_view qualifier, R rule, std::int32_t digits) {
  return {code, "INTERVAL", qualifier, rule, 0, 0, 0, 0, 0, digits, false};
}
}  // namespace detail

// Entry k - 1 describes code k.
inline constexpr std::array<TypeCode, last_code> type_codes{{
    detail::sized(character, "CHARACTER", SizeRule::length, max_char_length, 1, true),
    detail::ruled(decimal, "DECIMAL", SizeRule::decimal_precision, 0, true),
    detail::ruled(integer_precision, "Integer", SizeRule::precision, 0, true),
    detail::ruled(float_precision, "Float", SizeRule::precision, -1, true),
    detail::sized(character_varying, "CHARACTER VARYING", SizeRule::length, max_char_length, 1, false),
    detail::fixed(smallint, "SMALLINT", 5, 0, 4, true),
    detail::fixed(integer, "INTEGER", 10, 0, 7, true),
    detail::fixed(real, "REAL", 7, -1, 5, true),
    detail::fixed(float_type, "FLOAT", 16, -1, 10, true),
    detail::fixed(double_precision, "DOUBLE PRECISION", 16, -1, 10, true),
    detail::ruled(numeric, "NUMERIC", SizeRule::decimal_precision, 0, true),
    detail::datetime(date, "DATE", SizeRule::date, 0),
    detail::datetime(time, "TIME", SizeRule::time_fraction, 6),
    detail::datetime(timestamp, "TIMESTAMP", SizeRule::time_fraction, 14),
    detail::interval(interval_year, "YEAR", SizeRule::interval, 2),
    detail::interval(interval_month, "MONTH", SizeRule::interval, 0),
    detail::interval(interval_day, "DAY", SizeRule::interval, 5),
    detail::interval(interval_hour, "HOUR", SizeRule::interval, 4),
    detail::interval(interval_minute, "MINUTE", SizeRule::interval, 2),
    detail::interval(interval_second, "SECOND", SizeRule::interval_seconds, 0),
    detail::interval(interval_year_to_month, "YEAR TO MONTH", SizeRule::interval, 2),
    detail::interval(interval_day_to_hour, "DAY TO HOUR", SizeRule::interval, 5),
    detail::interval(interval_day_to_minute, "DAY TO MINUTE", SizeRule::interval, 5),
    detail::interval(interval_day_to_second, "DAY TO SECOND", SizeRule::interval_seconds, 5),
    detail::interval(interval_hour_to_minute, "HOUR TO MINUTE", SizeRule::interval, 4),
    detail::interval(interval_hour_to_second, "HOUR TO SECOND", SizeRule::interval_seconds, 4),
    detail::interval(interval_minute_to_second, "MINUTE TO SECOND", SizeRule::interval_seconds, 2),
    detail::fixed(bigint, "BIGINT", 19, 0, 11, false),
    detail::sized(binary, "BINARY", SizeRule::length, max_char_length, 1, false),
    detail::sized(binary_varying, "BINARY VARYING", SizeRule::binary_varying, max_char_length, 1, false),
    detail::ruled(binary_large_object, "BINARY LARGE OBJECT", SizeRule::large_object, 0, true),
    detail::ruled(character_large_object, "CHARACTER LARGE OBJECT", SizeRule::large_object, 0, true),
    detail::ruled(national_char_large_object, "NATIONAL CHAR LARGE OBJECT", SizeRule::large_object, 0, true),
    detail::sized(national_character, "NATIONAL CHARACTER", SizeRule::length, max_national_length, 3, false),
    detail::sized(national_character_varying, "NATIONAL CHARACTER VARYING", SizeRule::length,
                  max_national_length, 3, false),
}};

// The entry of a code, or nullptr outside 1..35.
constexpr const TypeCode* find_type_code(std::int32_t code) {
  if (code < first_code || code > last_code) return nullptr;
  return &type_codes[static_cast<std::size_t>(code - first_code)];
}

// --- An interval's size and its leading precision -------------------------------------------
// A description's (and the compilers') size of an interval counts every digit of its
// internal count: the leading field's, those of the fields after it and, for a type ending
// in SECOND, the fraction. The catalog (INTERVAL_PRECISION) and the engine's type triple
// keep the leading precision alone. Every other code's size is the same in both.
constexpr bool counts_fraction(const TypeCode& type) { return type.rule == SizeRule::interval_seconds; }
constexpr bool is_interval_type(std::int32_t code) {
  return code >= interval_year && code <= interval_minute_to_second;
}

constexpr std::int32_t interval_leading_precision(std::int32_t code, std::int32_t size,
                                                  std::int32_t fraction) {
  if (!is_interval_type(code)) return size;
  const TypeCode& type = *find_type_code(code);
  return size - type.digits - (counts_fraction(type) ? fraction : 0);
}

constexpr std::int32_t interval_size(std::int32_t code, std::int32_t leading, std::int32_t fraction) {
  if (!is_interval_type(code)) return leading;
  const TypeCode& type = *find_type_code(code);
  return leading + type.digits + (counts_fraction(type) ? fraction : 0);
}

}  // namespace tavik::dictionary::typecodes

// --- Type specification check ---------------------------------------------------------------
// Checks the type specification (3 words) and writes the description (4 words) and the
// Level-2 flag (1 approved, 0 not). status[0]: 0 accepted, 1 code outside 1..35, 2 length
// or precision out of range, 3 scale out of range; the first failed test decides. A refused
// type specification leaves the description and the flag as they were; status[1] is not
// touched.
TAVIK_API void ddtps2(std::int32_t* status, const std::int32_t* specification, std::int32_t* description,
                      std::int32_t* flag);

// --- Catalog type names ---------------------------------------------------------------------
// Direction 1: the two 30-byte blank-padded fields (type name, interval qualifier; exact
// case) give *code, 36 for a name not in the table (also for INTERVAL with an unknown
// qualifier). Direction 2: *code gives the fields, blank-padded; the qualifier field is
// written only for the interval codes, and nothing for a code outside 1..35. Any other
// direction does nothing.
TAVIK_API void ddndt2_c(std::int32_t direction, std::int32_t* code, std::uint8_t* name,
                        std::uint8_t* qualifier);
