// Conversion of stored column values between dictionary data types (CAST inside record
// images, as ALTER TABLE needs it) and the range limits of the fixed-size numeric types.
//
// Values are in their stored form: character, national and binary values behind a NULL
// indicator byte (255 NULL, 0 present); numbers, dates, times and intervals as internal
// decimal numbers; large objects as LOB column values (types/cast/lob_value.h). A
// varying value's current length is an internal decimal number of b bytes, precision
// 2b - 3 and scale 0, kept in a length field; all its bytes are 255 for a NULL value.
//
// Every routine sets the two-word status record. Each `_c` routine takes its scalars by
// value; its twin without the suffix takes every argument by reference and only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Column type descriptor: five words, one for each side of a conversion.
inline constexpr int col_type = 0;          // dictionary data-type code (types/cast/type_codes.h)
inline constexpr int col_length = 1;        // length n, precision p, or a LOB maximum's low word
inline constexpr int col_scale = 2;         // scale s, or a LOB maximum's high word
inline constexpr int col_length_field = 3;  // varying types: byte offset of the length field
inline constexpr int col_length_size = 4;   // its size in bytes; LOBs: the length number's size
inline constexpr int col_words = 5;

// Conversion classes (the class out of lrgetconvtype1_c). A LOB's class also tells its
// kind: 9 character, 10 binary, 12 national.
namespace conv_class {
inline constexpr std::int32_t character = 1;
inline constexpr std::int32_t numeric = 2;
inline constexpr std::int32_t binary = 3;
inline constexpr std::int32_t date = 4;
inline constexpr std::int32_t time = 5;
inline constexpr std::int32_t timestamp = 6;
inline constexpr std::int32_t day_time_interval = 7;
inline constexpr std::int32_t year_month_interval = 8;
inline constexpr std::int32_t character_lob = 9;
inline constexpr std::int32_t binary_lob = 10;
inline constexpr std::int32_t national = 11;
inline constexpr std::int32_t national_lob = 12;
}  // namespace conv_class

// Kind flag out of lrgetconvtype1_c.
inline constexpr std::int32_t conv_kind_plain = 0;
inline constexpr std::int32_t conv_kind_approximate = 1;
inline constexpr std::int32_t conv_kind_varying = 2;

// Result codes (the engine's message numbers; their texts live with the messages).
inline constexpr std::int32_t cast_digits_lost = -1;               // warning: exact target, trailing digits cut
inline constexpr std::int32_t cast_not_valid = -19101;             // "Not valid conversion of data types"
inline constexpr std::int32_t cast_not_supported = -19102;         // "Not supported data type conversion"
inline constexpr std::int32_t cast_truncated = -10311;             // "String data truncated"
inline constexpr std::int32_t cast_out_of_range = -10312;          // "Numeric value out of range"
inline constexpr std::int32_t cast_arithmetic_base = -10300;       // plus a numeric status below -1
inline constexpr std::int32_t cast_character_base = -10350;        // plus a negative move status
inline constexpr std::int32_t cast_varchar_length_base = -19060;   // plus the length number's status
inline constexpr std::int32_t cast_range_bad_value = -10201;       // "Length error or incorrect value ..."
inline constexpr std::int32_t cast_range_negative = -10203;        // "Negative overflow occurred ..."
inline constexpr std::int32_t cast_range_positive = -10204;        // "Positive overflow occurred ..."
inline constexpr std::int32_t cast_range_significance = -10205;    // "Loss of significance occurred ..."

}  // namespace tavik

// Converts the value at source + source_offset (source descriptor) into target +
// target_offset (target descriptor). Status 0, or the warning -1 when the move to an
// exact numeric target's smaller precision cut off significant trailing digits (a cut
// to the target's scale alone is silent); errors as the codes above. An unknown type
// code or an unsupported pair of classes writes nothing; a later failure may leave
// target bytes written.
TAVIK_API void lrcast1_c(std::int32_t* status, std::uint8_t* target, std::int32_t target_offset,
                         const std::int32_t* target_desc, const std::uint8_t* source, std::int32_t source_offset,
                         const std::int32_t* source_desc);
TAVIK_API void lrcast1(std::int32_t* status, std::uint8_t* target, const std::int32_t* target_offset,
                       const std::int32_t* target_desc, const std::uint8_t* source, const std::int32_t* source_offset,
                       const std::int32_t* source_desc);

// Classifies a column type descriptor: its class, the converted descriptor (words 1 and
// 2: the converted precision or storage length and the scale, -1 floating; word 0, the
// value's offset, is the caller's and is not written), the kind flag and the range-check
// flag. The side (1 source, 2 target) does not change the result. -19101 for an unknown
// code.
TAVIK_API void lrgetconvtype1_c(std::int32_t* status, std::int32_t side, std::int32_t* conv_class,
                                std::int32_t* conv_desc, std::int32_t* kind, std::int32_t* range_check,
                                const std::int32_t* column_desc);
TAVIK_API void lrgetconvtype1(std::int32_t* status, const std::int32_t* side, std::int32_t* conv_class,
                              std::int32_t* conv_desc, std::int32_t* kind, std::int32_t* range_check,
                              const std::int32_t* column_desc);

// Checks the numeric value at record + converted descriptor against the limits of its
// type code (SMALLINT, INTEGER, BIGINT, REAL, DOUBLE PRECISION and FLOAT; other codes
// and NULL pass): -10204 above, -10203 below, -10205 for a floating value too close to
// zero, -10201 for a bad precision.
TAVIK_API void lrcof1_c(std::int32_t* status, const std::uint8_t* record, const std::int32_t* conv_desc,
                        std::int32_t type_code);
TAVIK_API void lrcof1(std::int32_t* status, const std::uint8_t* record, const std::int32_t* conv_desc,
                      const std::int32_t* type_code);

// Builds the range limits (once per process; later calls only report the outcome).
// lrcof1_c builds them on first use as well.
TAVIK_API void lrcoi1(std::int32_t* status);
