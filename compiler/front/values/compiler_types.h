// The SQL compiler's own data-type codes, declared-type subcodes and type classes: word 0
// and word 3 of a data type node and word 8 of an expression node. Every phase of the
// compiler, the optimizer, the code generator and the DDL executors reads them.
//
// They are kept in stored syntax trees (views, check constraints): no value below may
// change. The catalog's codes and the client's codes are those of types/cast/type_codes.h;
// the mappings between the three sets are qqctct and qqtycv.
#pragma once

#include <cstdint>

namespace tavik::compiler {

// --- Type codes (0-35) -----------------------------------------------------------------------
// numeric (5), like_pattern (9) and bigint (28) are not the code of any data type node the
// compiler writes: NUMERIC is decimal with subcode 207, BIGINT integer with subcode 208.
// They stay because the client-code map and the cost values still answer for them.
namespace ctype {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t integer = 1;      // exact integer of a precision in digits
inline constexpr std::int32_t approximate = 2;  // REAL, FLOAT, DOUBLE PRECISION
inline constexpr std::int32_t decimal = 3;
inline constexpr std::int32_t character = 4;
inline constexpr std::int32_t numeric = 5;
inline constexpr std::int32_t varchar = 8;
inline constexpr std::int32_t like_pattern = 9;
inline constexpr std::int32_t date = 10;
inline constexpr std::int32_t time = 11;
inline constexpr std::int32_t timestamp = 12;
inline constexpr std::int32_t interval_year = 13;
inline constexpr std::int32_t interval_month = 14;
inline constexpr std::int32_t interval_day = 15;
inline constexpr std::int32_t interval_hour = 16;
inline constexpr std::int32_t interval_minute = 17;
inline constexpr std::int32_t interval_second = 18;
inline constexpr std::int32_t interval_year_to_month = 19;
inline constexpr std::int32_t interval_day_to_hour = 20;
inline constexpr std::int32_t interval_day_to_minute = 21;
inline constexpr std::int32_t interval_day_to_second = 22;
inline constexpr std::int32_t interval_hour_to_minute = 23;
inline constexpr std::int32_t interval_hour_to_second = 24;
inline constexpr std::int32_t interval_minute_to_second = 25;
inline constexpr std::int32_t bigint = 28;
inline constexpr std::int32_t binary = 29;
inline constexpr std::int32_t varbinary = 30;
inline constexpr std::int32_t blob = 31;
inline constexpr std::int32_t clob = 32;
inline constexpr std::int32_t nclob = 33;
inline constexpr std::int32_t nchar = 34;
inline constexpr std::int32_t nvarchar = 35;

// A temporary row keeps a varying value's length behind it. A text's length lies outside the
// row's key, as its comparison pads the shorter text with blanks; a varying binary value's
// length is part of its key, as it tells apart values that differ only by trailing zero bytes.
constexpr bool length_outside_key(std::int32_t code) { return code == varchar || code == nvarchar; }
constexpr bool length_in_key(std::int32_t code) { return code == varbinary; }

inline constexpr std::int32_t first_datetime = date;
inline constexpr std::int32_t last_datetime = interval_minute_to_second;
inline constexpr std::int32_t last = nvarchar;
}  // namespace ctype

// --- Declared-type subcodes (word 3 of a data type node) -------------------------------------
namespace subcode {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t integer_200 = 200;  // read like INTEGER; no keyword of ours writes it
inline constexpr std::int32_t integer = 201;
inline constexpr std::int32_t smallint = 202;
inline constexpr std::int32_t float_ = 203;
inline constexpr std::int32_t real = 204;
inline constexpr std::int32_t double_precision = 205;
inline constexpr std::int32_t decimal = 206;
inline constexpr std::int32_t numeric = 207;
inline constexpr std::int32_t bigint = 208;

inline constexpr std::int32_t first = integer_200;
inline constexpr std::int32_t last = bigint;
}  // namespace subcode

// --- Type classes (word 8 of an expression node) ---------------------------------------------
namespace tclass {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t character = 4;
inline constexpr std::int32_t numeric = 5;
inline constexpr std::int32_t truth = 6;
inline constexpr std::int32_t unknown = 7;  // a parameter marker not yet typed
inline constexpr std::int32_t date = 10;
inline constexpr std::int32_t time = 11;
inline constexpr std::int32_t timestamp = 12;
inline constexpr std::int32_t year_month = 26;
inline constexpr std::int32_t day_time = 27;
inline constexpr std::int32_t binary = 29;
inline constexpr std::int32_t blob = 31;
inline constexpr std::int32_t clob = 32;
inline constexpr std::int32_t nclob = 33;
inline constexpr std::int32_t national = 34;
}  // namespace tclass

}  // namespace tavik::compiler
