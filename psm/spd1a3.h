// Data types, routine characteristics and cursor options: the data-type phrases of
// declarations, parameters, function results, CAST targets and interval literals become
// one data-type attribute each, built keyword by keyword at CCB +4 and completed with its
// defaults; the option keywords the option-attribute action leaves fill the routine,
// cursor and trigger attributes, the clause codes of an embedded statement's names, and
// the fields of a ROW type taken from a table.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Statuses reported as diagnostics.
inline constexpr std::int32_t status_no_table = -12200;           // "Table <%> not found, ..."
inline constexpr std::int32_t status_no_column = -12593;          // "Column <%> does not exist"
inline constexpr std::int32_t status_duplicate_field = -12782;    // "The column name <%> has already occurred ..."

// The largest length a type can be given; a length written with more digits gets it.
inline constexpr std::int32_t longest_length = 2147483647;

// One keyword, length or sign of a data type (the action at CCB +123; `text` the routine
// text). Status 0, or -19290.
TAVIK_API void spd1a3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text);
// The interval code of the fields so far (0: none) followed by the next field (15..20).
TAVIK_API std::int32_t sptty2_c(std::int32_t current, std::int32_t field);
// Completes the data type at CCB +4 with its defaults and appends it to CCB +96.
TAVIK_API void spcna3_c(MemPool* pool, std::int32_t ccb, Parser* parser);
// The option keywords (the action at CCB +123). Status 0, or a dictionary failure.
TAVIK_API void spzap3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text);

}  // namespace tavik::psm
