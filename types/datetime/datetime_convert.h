// Datetime conversions: DATE, TIME and TIMESTAMP into one another by fields, a value to
// another qualifier or precision, an exact number into an interval, and one field of a
// datetime or interval value as an exact number (EXTRACT).
//
// Values are in the stored form with datetime descriptors (types/datetime/datetime_form.h);
// exact numbers are internal decimal numbers with decimal descriptors. Results are written
// in place. Status codes: datetime_form.h.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Field mask bits of mdrdtt_c.
inline constexpr std::int32_t dt_field_year = 64;
inline constexpr std::int32_t dt_field_month = 32;
inline constexpr std::int32_t dt_field_day = 16;
inline constexpr std::int32_t dt_field_hour = 8;
inline constexpr std::int32_t dt_field_minute = 4;
inline constexpr std::int32_t dt_field_second = 2;
inline constexpr std::int32_t dt_field_fraction = 1;
inline constexpr std::int32_t dt_fields_date = dt_field_year | dt_field_month | dt_field_day;
inline constexpr std::int32_t dt_fields_time =
    dt_field_hour | dt_field_minute | dt_field_second | dt_field_fraction;

// Extract field codes of mdrtnd_c.
inline constexpr std::int32_t dt_extract_year = 1;
inline constexpr std::int32_t dt_extract_month = 2;
inline constexpr std::int32_t dt_extract_day = 3;
inline constexpr std::int32_t dt_extract_hour = 4;
inline constexpr std::int32_t dt_extract_minute = 5;
inline constexpr std::int32_t dt_extract_second = 6;      // with its fraction
inline constexpr std::int32_t dt_extract_nanosecond = 7;  // the fraction as whole nanoseconds

// The target DATE, TIME or TIMESTAMP from its fields in the keep mask and the source's
// fields in the take mask (the others at their defaults: 1 for dates, 0 for times).
TAVIK_API void mdrdtt_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
                        std::int32_t keep, std::int32_t take, const std::uint8_t* source,
                        const std::int32_t* source_desc);
TAVIK_API void mdrdtt(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
                      const std::int32_t* keep, const std::int32_t* take, const std::uint8_t* source,
                      const std::int32_t* source_desc);
// The value rewritten in place for type code 2..16, new precision and new scale; the
// descriptor's precision and scale follow.
TAVIK_API void mdrtud_c(std::int32_t* status, std::uint8_t* value, std::int32_t* desc, std::int32_t precision,
                        std::int32_t scale, std::int32_t code);
TAVIK_API void mdrtud(std::int32_t* status, std::uint8_t* value, std::int32_t* desc,
                      const std::int32_t* precision, const std::int32_t* scale, const std::int32_t* code);
// An exact number as a single-field interval of type code 4..9.
TAVIK_API void mdrtdn_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
                        const std::uint8_t* source, const std::int32_t* source_desc, std::int32_t code);
TAVIK_API void mdrtdn(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
                      const std::uint8_t* source, const std::int32_t* source_desc, const std::int32_t* code);
// One field (extract field code 1..7) of a value of type code 1..16 as an exact number.
TAVIK_API void mdrtnd_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
                        const std::uint8_t* source, const std::int32_t* source_desc, std::int32_t field,
                        std::int32_t code);
TAVIK_API void mdrtnd(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_desc,
                      const std::uint8_t* source, const std::int32_t* source_desc, const std::int32_t* field,
                      const std::int32_t* code);
