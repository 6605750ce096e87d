// The key bound record of index scans: ten words of the statement data area in which the
// search-condition instructions (SBF to SXT) record how a scan may skip ahead when a
// condition fails, and from which SKP repositions the scan.
//
// The record is named by the 1-based word index b of its first word; its words are counted
// from 0 there. The code generator lays it out and sets the side word; the places and the
// state numbers below are part of the compiled-program format and keep their values.
#pragma once

#include <cstdint>

namespace tavik::exec::key_bound {

inline constexpr std::int32_t state = 0;          // 0 none, else 1..20 (below)
inline constexpr std::int32_t side = 1;           // set by the code generator, added to the kind
inline constexpr std::int32_t column = 2;         // the key column's byte offset in the data area
inline constexpr std::int32_t column_maximum = 3; // maximum, length minus 1, or precision
inline constexpr std::int32_t column_length_field = 4;  // its length field's offset, or -1
inline constexpr std::int32_t search = 5;         // the search value's byte offset
inline constexpr std::int32_t search_maximum = 6;
inline constexpr std::int32_t search_length_field = 7;
inline constexpr std::int32_t column_bytes = 8;   // the column's size, indicator byte included
inline constexpr std::int32_t relation = 9;       // 1..6, negative for a descending column
inline constexpr std::int32_t words = 10;

// States with a meaning of their own.
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t no_row = 11;           // a NULL search value: no row can qualify
inline constexpr std::int32_t reposition_char = 6;   // to the search value, ascending ...
inline constexpr std::int32_t reposition_past = 16;  // ... and the same past it
// A reposition state moves by the value's form: CHAR + 0, NCHAR + 1, decimal + 2, varying + 3.
inline constexpr std::int32_t nchar_step = 1, decimal_step = 2, varying_step = 3;
// The ascending reposition states.
inline constexpr std::int32_t first_ascending = 6, last_ascending = 9;
// The side word whose reposition states take the TDA status 1 on their own.
inline constexpr std::int32_t reversed_side = 4;

// Data-area word (0-based) of word k of the record at 1-based word index b.
constexpr std::int32_t word_of(std::int32_t b, std::int32_t k) { return b - 1 + k; }

}  // namespace tavik::exec::key_bound
