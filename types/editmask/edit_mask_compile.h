// Edit masks: the mask language and its compiler.
//
// A mask text is an optional switch section ("/" letter [operand] "/" ...) followed by a
// picture; it compiles into a compiled mask (layout in edit_mask_layout.h) that the
// formatting routines of edit_mask_format.h interpret. Compile status: the mask type
// reported as 1 free format, 2 numeric picture or exponent notation, 3 character, 4 date,
// or a negative error: -1 no room (or an unterminated quoted run, or a picture without
// positions), -2 a switch letter without operand not followed by "/", -3 an unknown
// switch, -4 a bad F, S or T operand, -5 a second justification, -6 "*" not alone, -7 a
// bad number after a leading "E", -8 a second "V", -9 mixed position types or a second
// C, D or N switch, -10 "Z" or "0" after "9", -11 a bad count of year, month or day
// positions.
//
// Each `_c` routine takes its scalars by value; its twin without the suffix takes every
// argument by reference and only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Compiles text[text_off..+text_len) into mask[mask_off..+size); *used receives the bytes
// written. A failing compile leaves the buffer partly written.
TAVIK_API void setms1_c(std::uint8_t* mask, std::int32_t mask_off, std::int32_t size, const std::uint8_t* text,
                        std::int32_t text_off, std::int32_t text_len, std::int32_t* used, std::int32_t* status);
TAVIK_API void setms1(std::uint8_t* mask, const std::int32_t* mask_off, const std::int32_t* size,
                      const std::uint8_t* text, const std::int32_t* text_off, const std::int32_t* text_len,
                      std::int32_t* used, std::int32_t* status);

// Compiles into the process-wide current mask (256 bytes), valid afterwards when the
// status is not negative.
TAVIK_API void setms2_c(const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len,
                        std::int32_t* status);
TAVIK_API void setms2(const std::uint8_t* text, const std::int32_t* text_off, const std::int32_t* text_len,
                      std::int32_t* status);

// Checks a mask text: its type (status) and compiled size, writing no mask.
TAVIK_API void verms1_c(const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len,
                        std::int32_t* size, std::int32_t* status);

// The display width of a mask: one per position and literal, plus the longest switch text,
// plus n for exponent notation; 0 for free format.
TAVIK_API void widms1_c(const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len,
                        std::int32_t* width, std::int32_t* status);
TAVIK_API void widms1(const std::uint8_t* text, const std::int32_t* text_off, const std::int32_t* text_len,
                      std::int32_t* width, std::int32_t* status);

// The type of a compiled mask: 1..4 as the compile status reports it, -1 for a bad type byte.
TAVIK_API void typms1_c(std::int32_t* type, const std::uint8_t* mask, std::int32_t mask_off);
TAVIK_API void typms1(std::int32_t* type, const std::uint8_t* mask, const std::int32_t* mask_off);

// A default mask text for a column of kind 'C' (character), 'F' (float), 'I' (integer) or
// 'N' (numeric) with its length and scale; the text buffer needs 256 bytes.
TAVIK_API void getms1_c(std::uint8_t* text, std::int32_t* text_len, std::uint8_t kind, std::int32_t length,
                        std::int32_t scale);
TAVIK_API void getms1(std::uint8_t* text, std::int32_t* text_len, const std::uint8_t* kind,
                      const std::int32_t* length, const std::int32_t* scale);
