// Edit masks: showing values in fixed-width text fields through a compiled mask
// (edit_mask_compile.h): character values, numbers given as doubles and dates given as
// year-zero day numbers (day 1 is 1 January of year 0, proleptic Gregorian).
//
// The field is field[field_off..+room); the width is the field's width, 0 meaning the
// formatted text's own length. The result is the number of characters written (0 or
// more) or a negative error: -1 a mask of the wrong type (or a character text over 255
// characters), -2 a picture whose output overflows the work buffer (for the `2`
// routines: no valid current mask), -3 a current mask of the wrong type, -8 a failing
// digit arrangement. A value that cannot be shown is replaced by the mask's error text.
//
// The routines share process-wide state and are not locked: formatting calls of
// different threads must not overlap.
//
// Each `_c` routine takes its scalars by value; its twin without the suffix takes every
// argument by reference and only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// A character value text[text_off..+text_len) (free format or character mask; justified
// left unless the mask says otherwise; cut to the width).
TAVIK_API void chrms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
                        std::int32_t mask_off, std::int32_t width, const std::uint8_t* text, std::int32_t text_off,
                        std::int32_t text_len, std::int32_t* result);
TAVIK_API void chrms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room,
                      const std::uint8_t* mask, const std::int32_t* mask_off, const std::int32_t* width,
                      const std::uint8_t* text, const std::int32_t* text_off, const std::int32_t* text_len,
                      std::int32_t* result);

// A number (free format, numeric picture or exponent notation; justified right unless
// the mask says otherwise).
TAVIK_API void numms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
                        std::int32_t mask_off, std::int32_t width, double value, std::int32_t* result);
TAVIK_API void numms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room,
                      const std::uint8_t* mask, const std::int32_t* mask_off, const std::int32_t* width,
                      const double* value, std::int32_t* result);

// A date given by its day number (free format or date mask; justified left unless the
// mask says otherwise).
TAVIK_API void datms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
                        std::int32_t mask_off, std::int32_t width, double day_number, std::int32_t* result);
TAVIK_API void datms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room,
                      const std::uint8_t* mask, const std::int32_t* mask_off, const std::int32_t* width,
                      const double* day_number, std::int32_t* result);

// The mask's error text.
TAVIK_API void errms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
                        std::int32_t mask_off, std::int32_t width, std::int32_t* result);
TAVIK_API void errms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room,
                      const std::uint8_t* mask, const std::int32_t* mask_off, const std::int32_t* width,
                      std::int32_t* result);

// The same through the current mask (setms2_c): character values take free format and
// character masks, numbers free format, numeric pictures and exponent notation, dates
// free format and date masks.
TAVIK_API void chrms2_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, std::int32_t width,
                        const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len, std::int32_t* result);
TAVIK_API void chrms2(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room,
                      const std::int32_t* width, const std::uint8_t* text, const std::int32_t* text_off,
                      const std::int32_t* text_len, std::int32_t* result);
TAVIK_API void numms2_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, std::int32_t width,
                        double value, std::int32_t* result);
TAVIK_API void numms2(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room,
                      const std::int32_t* width, const double* value, std::int32_t* result);
TAVIK_API void datms2_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, std::int32_t width,
                        double day_number, std::int32_t* result);
TAVIK_API void datms2(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room,
                      const std::int32_t* width, const double* day_number, std::int32_t* result);

// The day number of a date; status 0, or -1 for a month outside 1..12 or a day outside
// the month (February has 29 days in Gregorian leap years; year 0 is one).
TAVIK_API void jdtms1_c(double* day_number, std::int32_t year, std::int32_t month, std::int32_t day,
                        std::int32_t* status);
TAVIK_API void jdtms1(double* day_number, const std::int32_t* year, const std::int32_t* month,
                      const std::int32_t* day, std::int32_t* status);

// Writes a double right-aligned and blank-filled into field[field_off..+width) in free
// form (fixed notation when it fits, else exponent notation). Status 0, 1 when not even
// the shortest exponent notation fits (the field is filled with "*"), -2 for a negative
// width.
TAVIK_API void mirccf_c(std::uint8_t* field, std::int32_t field_off, std::int32_t width, double value,
                        std::int32_t* status);
TAVIK_API void mirccf(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* width,
                      const double* value, std::int32_t* status);
