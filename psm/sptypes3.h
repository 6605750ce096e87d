// Data types of the stored-routine compiler: its own type codes (1..44, kept in data-type
// attributes), their conversion to and from the SQL front end's codes, the storage size
// of a value, the stored length of interval types, the walker over the fields of a row
// type, and the small text routines used while literals and delimited names are read.
//
// Codes 1..35 are the catalog's data-type codes; 36..44 are the compiler's own.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"
#include "types/cast/type_codes.h"

namespace tavik::psm {

namespace psm_type {
// Codes 1..35: the catalog's, under its names.
using namespace ::tavik::dict_type;
// The compiler's own codes.
inline constexpr std::int32_t day_time_result = 36;    // provisional interval result
inline constexpr std::int32_t year_month_result = 37;  // provisional interval result
inline constexpr std::int32_t row = 38;                // fields in the attribute's +12
inline constexpr std::int32_t underived = 39;          // not yet derived
inline constexpr std::int32_t marker = 40;             // parameter marker, type not yet known
inline constexpr std::int32_t block = 42;              // a block of +7 bytes
inline constexpr std::int32_t last = 44;
}  // namespace psm_type

// Conversion of type codes: direction 1 from the front end's codes, 2 to them.
TAVIK_API std::int32_t spdtt3_c(std::int32_t code, std::int32_t direction);

// Storage size in bytes of a value of the data-type attribute at `attribute` (its word 0).
TAVIK_API std::int32_t spgsd2(const std::int32_t* attribute);
// Storage size of the symbol's type: 26 for a usage word of 7, else spgsd2.
TAVIK_API std::int32_t spgsd3_c(MemPool* pool, std::int32_t symbol);
// Raises +7 of an interval type's attribute from the declared leading precision to the
// stored length.
TAVIK_API void spcvt3_c(MemPool* pool, std::int32_t attribute);

// One step of a walk over a row type. Start with *frames = 0 and *current = 0 and call
// until *current comes back 0; a status of 1 on entry frees the frames and ends the walk.
// A leaf returned as the last item of the walk comes with status 100.
TAVIK_API void sptraversetype3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                                 std::int32_t* frames, std::int32_t* depth, std::int32_t* field_number,
                                 std::int32_t* current, std::int32_t* field_symbol, std::int32_t* position);

// Characters of a quoted text once its quotes and escapes are removed. Kinds 1 and 4 use
// the double quote, 2 and 3 the apostrophe; 3 and 4 also count Unicode escapes. Width 1
// for single-byte text, 3 for national characters; offset and length in characters.
TAVIK_API std::int32_t sptle3_c(std::int32_t kind, const std::uint8_t* text, std::int32_t offset,
                                std::int32_t length, std::int32_t width);
// Decodes Unicode escapes into national characters at target + 3 * target_offset; quote
// kind 1 the apostrophe, 2 the double quote. *result: characters produced, -1 the target
// is too small, -2 a broken escape.
TAVIK_API void spconvunicode3_c(std::int32_t* result, const std::uint8_t* text, std::int32_t offset,
                                std::int32_t length, std::uint8_t* target, std::int32_t target_offset,
                                std::int32_t capacity, std::int32_t quote_kind, std::int32_t width);
// A quoted hexadecimal text into a binary value (a 0 byte, then one byte per digit pair);
// a target length of 0 or less only checks. Status -1 a bad text, -5 the target is short.
TAVIK_API void spcch3_c(std::int32_t* status, std::uint8_t* target, std::int32_t target_offset,
                        std::int32_t target_length, const std::uint8_t* text, std::int32_t text_offset,
                        std::int32_t text_length);
// Compares count single-byte characters with national ones (offsets in characters):
// *result the first non-zero code point difference, 0 when equal.
TAVIK_API void spcomparemixed2_c(const std::uint8_t* bytes, std::int32_t byte_offset,
                                 const std::uint8_t* national, std::int32_t national_offset,
                                 std::int32_t count, std::int32_t* result);

}  // namespace tavik::psm
