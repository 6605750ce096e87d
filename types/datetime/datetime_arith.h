// Datetime arithmetic and the calendar: intervals added to and subtracted from DATE, TIME
// and TIMESTAMP values, the interval between two values, ISO week numbers and day numbers.
//
// Calendar day number: days since 0001-01-01 of the proleptic Gregorian calendar, that
// day being 0 (a Monday); 9999-12-31 is 3652058. Values are in the stored form with
// datetime descriptors (types/datetime/datetime_form.h); status codes as there.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Operations of mdrdta_c.
inline constexpr std::int32_t dt_add = 1;
inline constexpr std::int32_t dt_subtract = 2;

// The datetime plus or minus the interval, in place of the datetime.
TAVIK_API void mdrdta_c(std::int32_t* status, std::uint8_t* datetime, const std::int32_t* datetime_desc,
                        const std::uint8_t* interval, const std::int32_t* interval_desc,
                        std::int32_t operation);
TAVIK_API void mdrdta(std::int32_t* status, std::uint8_t* datetime, const std::int32_t* datetime_desc,
                      const std::uint8_t* interval, const std::int32_t* interval_desc,
                      const std::int32_t* operation);
// The interval from the first value to the second (second minus first).
TAVIK_API void mdrdtd_c(std::int32_t* status, std::uint8_t* result, const std::int32_t* result_desc,
                        const std::uint8_t* first, const std::int32_t* first_desc, const std::uint8_t* second,
                        const std::int32_t* second_desc);
TAVIK_API void mdrdtd(std::int32_t* status, std::uint8_t* result, const std::int32_t* result_desc,
                      const std::uint8_t* first, const std::int32_t* first_desc, const std::uint8_t* second,
                      const std::int32_t* second_desc);
// The ISO 8601 week number (1..53) of a DATE or TIMESTAMP; week rule 0.
TAVIK_API void mdrwkn_c(std::int32_t* status, std::int32_t* week, const std::uint8_t* value,
                        const std::int32_t* desc, std::int32_t rule);
TAVIK_API void mdrwkn(std::int32_t* status, std::int32_t* week, const std::uint8_t* value,
                      const std::int32_t* desc, const std::int32_t* rule);
// Day number of a date and date of a day number (no field checks).
TAVIK_API void mdr2jul_c(std::int32_t* status, std::int32_t* day_number, std::int32_t year,
                         std::int32_t month, std::int32_t day);
TAVIK_API void mdr2jul(std::int32_t* status, std::int32_t* day_number, const std::int32_t* year,
                       const std::int32_t* month, const std::int32_t* day);
TAVIK_API void mdr2greg_c(std::int32_t* status, std::int32_t* year, std::int32_t* month, std::int32_t* day,
                          std::int32_t day_number);
TAVIK_API void mdr2greg(std::int32_t* status, std::int32_t* year, std::int32_t* month, std::int32_t* day,
                        const std::int32_t* day_number);

namespace tavik {

inline constexpr std::int32_t last_day_number = 3652058;  // 9999-12-31

std::int32_t jdate(std::int32_t year, std::int32_t month, std::int32_t day);
void gdate(std::int32_t& year, std::int32_t& month, std::int32_t& day, std::int32_t day_number);
// The day number of the Monday of the year's week 1.
std::int32_t firstday(std::int32_t year);
// Normalises the clock fields by floor division (negative fields borrow); returns the
// carry in days. The nanoseconds lie between -10^9 and 2 * 10^9.
std::int32_t make_legal_time(std::int32_t& hour, std::int32_t& minute, std::int32_t& second,
                             std::int32_t& nanos);

}  // namespace tavik
