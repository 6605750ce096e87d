// Datetime literals: the text of a DATE, TIME, TIMESTAMP or INTERVAL value into the stored
// form (types/datetime/datetime_form.h).
//
// Two text forms: the regular form (the value alone: 2003-11-15, -1 12:00) and the
// auxiliary form (the SQL literal with its keyword: DATE '2003-11-15', INTERVAL '1-6'
// YEAR TO MONTH), whose type may differ from the target's; the value is then converted.
// The mode is a type code: 1..16 reads that type with blanks allowed around the text,
// 33..48 without blanks, -48..-36 (an interval code c given as -(c + 32)) without blanks
// and negated. Status codes: datetime_form.h.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "types/datetime/datetime_syntax.h"

// Fills 16 digit characters CCYYMMDDHHMMSSHH with the current date and time.
typedef void (*tavik_clock_routine)(char* digits);

// Parses text[offset, offset + length) into the target (target + descriptor base). The
// clock gives today's date when a TIME literal becomes a TIMESTAMP; it must not be null.
TAVIK_API void mdrtdc_nopdt(std::int32_t* status, std::uint8_t* target, std::int32_t* desc,
                            const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                            std::int32_t mode, tavik_clock_routine clock);
// The same with the statement clock of the calling thread's session (dgtdc0) ...
TAVIK_API void dgtdc1_c(std::int32_t* status, std::uint8_t* target, std::int32_t* desc,
                        const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                        std::int32_t mode);
// ... or, on the client side, with the process clock of the tools (mdrpdt).
TAVIK_API void mdrtdc_c(std::int32_t* status, std::uint8_t* target, std::int32_t* desc,
                        const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                        std::int32_t mode);
TAVIK_API void mdrtdc(std::int32_t* status, std::uint8_t* target, std::int32_t* desc,
                      const std::uint8_t* text, const std::int32_t* offset, const std::int32_t* length,
                      const std::int32_t* mode);

// A DATE, TIME or TIMESTAMP (descriptor class 1..3) from at least 14 digit characters
// YYYYMMDDHHMMSS followed by up to nine fraction digits; no character or range check.
TAVIK_API void mdrdtc_c(std::int32_t* status, std::uint8_t* target, const std::int32_t* desc,
                        const std::uint8_t* digits, std::int32_t offset, std::int32_t length);
TAVIK_API void mdrdtc(std::int32_t* status, std::uint8_t* target, const std::int32_t* desc,
                      const std::uint8_t* digits, const std::int32_t* offset, const std::int32_t* length);

namespace tavik {

// Lexical tokens of the auxiliary form.
inline constexpr std::int32_t tok_blank_run = 1;  // a blank followed by another blank
inline constexpr std::int32_t tok_date = 2;
inline constexpr std::int32_t tok_string = 3;  // 3, 0, number of characters
inline constexpr std::int32_t tok_time = 4;
inline constexpr std::int32_t tok_timestamp = 5;
inline constexpr std::int32_t tok_interval = 6;
inline constexpr std::int32_t tok_blank = 7;  // a blank followed by anything else
inline constexpr std::int32_t tok_year = 8;
inline constexpr std::int32_t tok_to = 9;
inline constexpr std::int32_t tok_month = 10;
inline constexpr std::int32_t tok_day = 11;
inline constexpr std::int32_t tok_hour = 12;
inline constexpr std::int32_t tok_minute = 13;
inline constexpr std::int32_t tok_second = 14;
inline constexpr std::int32_t tok_precision = 15;   // 15, n
inline constexpr std::int32_t tok_precision2 = 16;  // 16, n, m
inline constexpr std::int32_t tok_error = 17;
inline constexpr std::int32_t tok_end = 18;
inline constexpr std::int32_t token_limit = 17;  // token words read at most
inline constexpr std::int32_t token_capacity = token_limit + 3;

// The regular form into the target. The descriptor's scale is set from the text for TIME,
// TIMESTAMP and the types ending in SECOND; a class of +-6 or +-7 is rewritten to 4 or 5.
void mdrtdc_regular(std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
                    std::int32_t offset, std::int32_t length, std::int32_t mode);
// Runs a program over text[0, length): 0, 2 (fraction digits beyond the precision) or -9.
std::int32_t mdrtdc_parse(SyntaxProgram program, FieldSlots& slots, const std::uint8_t* text,
                          std::int32_t length);
// 1 when the text, after leading blanks, starts with a letter (the auxiliary form).
std::int32_t mdrtdc_check_auxiliary(const std::uint8_t* text, std::int32_t offset, std::int32_t length);
// Type code, leading precision and fraction precision of an auxiliary literal; status 0,
// or -9. An impossible qualifier gives type 0.
void mdrtdc_determine_type(std::int32_t* status, std::int32_t* leading, std::int32_t* fraction,
                           const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                           std::int32_t* type);
// Fills the token array (capacity token_capacity) and appends the end token; returns 0, or
// -9 for a quoted string without its closing apostrophe.
std::int32_t mdrtdc_lexicalize(const std::uint8_t* text, std::int32_t length, std::int32_t* tokens,
                               std::int32_t limit);
// Reads one token at text[pos], appends its words and returns its code (17 on an error,
// -9 for an unterminated string).
std::int32_t mdrtdc_get_lexical(const std::uint8_t* text, std::int32_t& pos, std::int32_t& remaining,
                                std::int32_t* tokens, std::int32_t& count);
void mdrtdc_analyze_lexicals(std::int32_t* status, const std::int32_t* tokens, std::int32_t* type,
                             std::int32_t* leading, std::int32_t* fraction);

}  // namespace tavik
