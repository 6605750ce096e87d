// The implementation information area (SIIA): a numbered list of facts about the SQL
// implementation (limits, capability masks, terms, keyword lists) that the engine and the
// driver answer implementation-information requests from, and the value type of each
// get-info number.
//
// The area lives in a word space and is named by the word index h of its second word;
// item k (1..167) is word h + k - 2. Items 1..3 are the header (first free word of the
// string pool relative to the area, start of the pool, size of the area in words); the
// sixteen string items hold the byte offset of their text in the pool and the next item
// its length, an offset of -1 meaning "never set"; the pool starts at item 168 and each
// text takes length / 4 + 1 words. Item numbers and contents are reported to clients:
// they are part of the exchanged format and must not change.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::siia {

inline constexpr std::int32_t first_item = 4;
inline constexpr std::int32_t last_item = 167;
inline constexpr std::int32_t pool_start = 167;  // the pool's first word, relative to the area
inline constexpr std::int32_t default_words = 1000;
// The level at which the engine builds its area (every table, the current keyword lists).
inline constexpr std::int32_t engine_level = 4711;

// Get-info value types of lrogetinfotype1_c.
inline constexpr std::int32_t type_word = 1;
inline constexpr std::int32_t type_short = 3;
inline constexpr std::int32_t type_string = 5;
inline constexpr std::int32_t type_unknown = 6;

}  // namespace tavik::siia

// Builds the complete area of 1000 words for the level. Status -1 (no space, handle 0) or
// -3 (a text did not fit; the item stays unset).
TAVIK_API void lrsiiainit3_c(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                             std::int32_t level);
TAVIK_API void lrsiiainit3(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                           const std::int32_t* level);
// Creates an empty area of `words` words (0: 1000). -2 below 168 words, -1 no space; the
// handle is 0 on failure.
TAVIK_API void lrsiiainit2_c(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                             std::int32_t words);
TAVIK_API void lrsiiainit2(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                           const std::int32_t* words);
// Marks the string items 86, 88, 90, 94, 98, 112, 157, 159, 161 and 163 as never set.
TAVIK_API void lrsiiadefault2_c(std::int32_t* space, std::int32_t handle);
TAVIK_API void lrsiiadefault2(std::int32_t* space, const std::int32_t* handle);
// Sets an integer item; an item outside 4..167 is ignored.
TAVIK_API void lrsiiaseti1_c(std::int32_t* space, std::int32_t handle, std::int32_t item, std::int32_t value);
// Sets integer items from (item, value) pairs ended by item 0; an item outside 4..167 is
// a fatal stop (stop code 4).
TAVIK_API void lrsiiagen2_c(std::int32_t* space, std::int32_t handle, const std::int32_t* list);
// Sets a string item (the text is appended to the pool; -3 when it does not fit) or an
// integer item (the first word of the data). -4 for an item outside 4..167.
TAVIK_API void lrsiiaset2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle, std::int32_t item,
                            const std::uint8_t* data, std::int32_t length);
TAVIK_API void lrsiiaset2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle,
                          const std::int32_t* item, const std::uint8_t* data, const std::int32_t* length);
// Reads an item: an integer into the first word of the buffer; a string appended at
// buffer + *used, at most size - *used - 1 bytes (one byte stays free for the caller's
// terminator), *used growing by the bytes copied and *total by the text's full length.
// A string that was never set reads as empty. -4 for an item outside 4..167.
TAVIK_API void lrsiiaquery2_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* used,
                              std::int32_t size, std::int32_t* total, std::int32_t* space,
                              std::int32_t handle, std::int32_t item);
TAVIK_API void lrsiiaquery2(std::int32_t* status, std::uint8_t* buffer, std::int32_t* used,
                            const std::int32_t* size, std::int32_t* total, std::int32_t* space,
                            const std::int32_t* handle, const std::int32_t* item);
// Frees the area and sets the handle to 0 (nothing for a handle of 0).
TAVIK_API void lrsiiakill2(std::int32_t* status, std::int32_t* space, std::int32_t* handle);
// 1 for the sixteen string items, else 0.
TAVIK_API std::int32_t lrsiiaisstringitem1_c(std::int32_t item);
// The value type of an ODBC get-info number: 1 a 32-bit value, 3 a 16-bit value, 5 a
// character string, 6 an unknown number.
TAVIK_API void lrogetinfotype1_c(std::int32_t* type, std::int32_t number);
TAVIK_API void lrogetinfotype1(std::int32_t* type, const std::int32_t* number);
