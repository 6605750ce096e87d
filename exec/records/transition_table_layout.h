// The row areas of a stored routine's temporary tables, in the routine's data area: a
// trigger's transition table (OLD TABLE, NEW TABLE) and the row store of a scrollable
// result-set procedure. Each is a table descriptor area (row_access_layout.h) whose header
// the statement execution machine reads when a row instruction names it, followed by the
// row image. The routine compiler reserves the areas and writes the words of the row
// store's work table; the request layer hands a trigger's transition tables in through
// the program's input list. Words counted from the area's first word (TDA word 0).
#pragma once

#include <cstdint>

#include "exec/records/row_access_layout.h"

namespace tavik::exec::transition_area {

// A transition table's area: the descriptor header alone, 116 bytes.
inline constexpr std::int32_t bytes = tda::key_area_byte;

// The row store of a scrollable result-set procedure: a keyed work table whose key is the
// 7-byte row number (precision 10) and whose row is the key followed by the output values.
namespace row_store {
inline constexpr std::int32_t key_bytes = 7;
inline constexpr std::int32_t key_precision = 10;
inline constexpr std::int32_t row_byte = bytes + key_bytes;  // first output value, from the area's first byte
// Area bytes for rows of `values` bytes of output values.
constexpr std::int32_t area_bytes(std::int32_t values) { return row_byte + values; }

// The header words the compiler writes, at their TDA places, and their values.
inline constexpr std::int32_t access_mode = tda::access_mode;
inline constexpr std::int32_t access_write = 3;
inline constexpr std::int32_t lid = tda::lid;
inline constexpr std::int32_t work_lid = 4;
inline constexpr std::int32_t table_kind = tda::table_kind;
inline constexpr std::int32_t work_table = 13;
inline constexpr std::int32_t tname = tda::handle_second;
inline constexpr std::int32_t unnamed = -1;
inline constexpr std::int32_t key_length = tda::key_length;
inline constexpr std::int32_t record_length = tda::record_length;
constexpr std::int32_t record_bytes(std::int32_t values) { return values + key_bytes; }
inline constexpr std::int32_t key_word = tda::key_area;  // the row number's first word
}  // namespace row_store

static_assert(bytes == 116 && row_store::area_bytes(0) == 123);

}  // namespace tavik::exec::transition_area
