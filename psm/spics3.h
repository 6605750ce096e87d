// Cursors of a routine at OPEN and FETCH: the cursor's statement or result procedure is
// registered once, its parameter area reserved, and at OPEN the current argument values
// copied into it. For a FETCH from a scrollable result-set cursor the requested row
// number is computed and checked against the rows the procedure has produced.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Control-block words of the cursor code.
namespace cursor_code {
inline constexpr std::int32_t current_cursor = 171;   // the cursor symbol of the statement
inline constexpr std::int32_t orientation = 177;      // fetch orientation, 1 NEXT .. 6 RELATIVE
inline constexpr std::int32_t first_open_jump = 179;  // operands of the row-number check's exits,
inline constexpr std::int32_t second_open_jump = 180; // completed by the fetch
}  // namespace cursor_code

// Words of a cursor's access description (attribute kind 6).
namespace access_word {
inline constexpr std::int32_t kind = 6;
inline constexpr std::int32_t scroll = 3;      // 1 when SCROLL
inline constexpr std::int32_t statement = 5;   // statement attribute or routine reference, cached
inline constexpr std::int32_t parameters = 9;  // byte offset of the parameter area; 0 undecided, -1 none
inline constexpr std::int32_t hold = 13;
}  // namespace access_word

TAVIK_API void spics3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t query);
TAVIK_API void spicr3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t procedure);
// The row number R (7 bytes, precision 10) of a FETCH from the result-set block at word W.
TAVIK_API void spspp3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t fetch, std::int32_t w, std::int32_t* offset, std::int32_t* length);

// The kind of the call descriptors of the cursor with access description `access`: 1, or 2
// when it scrolls; held, 6 and 7 for a query's cursor, 8 and 9 for a result procedure's.
std::int32_t cursor_descriptor_kind(MemPool* pool, std::int32_t access, bool procedure);

// A word of the data area holding `value`, for compares of the status words the statement
// machine writes: its byte offset (the compare length is 4).
std::int32_t word_constant(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                           std::int32_t value);
// The word number of a SQLSTATE constant in its integer form: SEE names its condition by a
// data-area word.
std::int32_t sqlstate_constant(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                               std::string_view state);

}  // namespace tavik::psm
