// The two code sets in which column and parameter types reach the value layer, defined
// here once for the cast matrix, the catalog, the compilers and the client interfaces:
//   dictionary data-type codes 1..35: a column's type as the catalog keeps it;
//   host data-type codes: the type word of a statement-descriptor entry and the type of a
//     value in request and reply buffers (a negative type word marks a nullable value;
//     the code is its magnitude).
// Both are part of the stored and exchanged formats (catalog rows, statement descriptors,
// network buffers): no value below may change.
//
// In both sets the date-time codes 12..27 are the datetime type codes plus 11, in the
// same order (DATE, TIME, TIMESTAMP, then the thirteen intervals).
#pragma once

#include <cstdint>

namespace tavik {

inline constexpr std::int32_t datetime_code_offset = 11;

namespace dict_type {

inline constexpr std::int32_t character = 1;
inline constexpr std::int32_t decimal = 2;
inline constexpr std::int32_t integer_p = 3;  // INTEGER(p)
inline constexpr std::int32_t float_p = 4;    // FLOAT(p)
inline constexpr std::int32_t varchar = 5;
inline constexpr std::int32_t smallint = 6;
inline constexpr std::int32_t integer = 7;
inline constexpr std::int32_t real = 8;
inline constexpr std::int32_t float_ = 9;
inline constexpr std::int32_t double_precision = 10;
inline constexpr std::int32_t numeric = 11;
inline constexpr std::int32_t date = 12;
inline constexpr std::int32_t time = 13;
inline constexpr std::int32_t timestamp = 14;
inline constexpr std::int32_t interval_year = 15;
inline constexpr std::int32_t interval_month = 16;
inline constexpr std::int32_t interval_day = 17;
inline constexpr std::int32_t interval_hour = 18;
inline constexpr std::int32_t interval_minute = 19;
inline constexpr std::int32_t interval_second = 20;
inline constexpr std::int32_t interval_year_to_month = 21;
inline constexpr std::int32_t interval_day_to_hour = 22;
inline constexpr std::int32_t interval_day_to_minute = 23;
inline constexpr std::int32_t interval_day_to_second = 24;
inline constexpr std::int32_t interval_hour_to_minute = 25;
inline constexpr std::int32_t interval_hour_to_second = 26;
inline constexpr std::int32_t interval_minute_to_second = 27;
inline constexpr std::int32_t bigint = 28;
inline constexpr std::int32_t binary = 29;
inline constexpr std::int32_t varbinary = 30;
inline constexpr std::int32_t blob = 31;
inline constexpr std::int32_t clob = 32;
inline constexpr std::int32_t nclob = 33;
inline constexpr std::int32_t nchar = 34;
inline constexpr std::int32_t nvarchar = 35;

inline constexpr std::int32_t first = character;
inline constexpr std::int32_t last = nvarchar;

}  // namespace dict_type

namespace host_type {

inline constexpr std::int32_t character = 1;
inline constexpr std::int32_t decimal = 2;
inline constexpr std::int32_t integer_p = 3;     // integer of a given precision
inline constexpr std::int32_t float_p = 4;       // float of a given precision
inline constexpr std::int32_t like_pattern = 5;  // a 3-byte length prefix, then the characters
inline constexpr std::int32_t integer = 6;
inline constexpr std::int32_t smallint = 7;
inline constexpr std::int32_t float_ = 8;
inline constexpr std::int32_t real = 9;
inline constexpr std::int32_t double_precision = 10;
inline constexpr std::int32_t varchar = 11;
inline constexpr std::int32_t date = 12;
inline constexpr std::int32_t time = 13;
inline constexpr std::int32_t timestamp = 14;
inline constexpr std::int32_t interval_first = 15;  // INTERVAL YEAR
inline constexpr std::int32_t interval_last = 27;   // INTERVAL MINUTE TO SECOND
// Second codes of the same value forms as integer_p, integer, smallint and bigint.
inline constexpr std::int32_t integer_p_2 = 28;
inline constexpr std::int32_t integer_2 = 29;
inline constexpr std::int32_t smallint_2 = 30;
inline constexpr std::int32_t numeric = 31;
inline constexpr std::int32_t bigint = 32;
inline constexpr std::int32_t bigint_2 = 33;
inline constexpr std::int32_t binary = 34;
inline constexpr std::int32_t varbinary = 35;
inline constexpr std::int32_t unsupported = 36;  // never a valid value type
inline constexpr std::int32_t blob = 37;
inline constexpr std::int32_t clob = 38;
inline constexpr std::int32_t nchar = 39;
inline constexpr std::int32_t nvarchar = 40;
inline constexpr std::int32_t nclob = 41;

}  // namespace host_type

}  // namespace tavik
