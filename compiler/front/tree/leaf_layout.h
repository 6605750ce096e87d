// Layout of the small nodes of the syntax tree: names, strings, data values, data types,
// column statistics, routine calls, trigger nodes and object-reference records.
//
// Word positions are 0-based words of a work-space area; references are byte offsets into
// the current area, 0 for none. Names, strings, data values, data types, statistics and
// routine calls are kept in stored views and checks: their layouts are a stored format.
#pragma once

#include <cstdint>

namespace tavik::compiler {

// Identifier: position, text.
namespace identifier {
inline constexpr std::int32_t size_words = 3;
inline constexpr std::int32_t position = 0;  // words 0-1
inline constexpr std::int32_t text = 2;      // string node
}  // namespace identifier

// Simple name: position, text, second text (written after an at sign).
namespace simple_name {
inline constexpr std::int32_t size_words = 4;
inline constexpr std::int32_t position = 0;
inline constexpr std::int32_t text = 2;
inline constexpr std::int32_t second_text = 3;
}  // namespace simple_name

// Qualified name: position, qualifier, name (both simple names).
namespace qualified_name {
inline constexpr std::int32_t size_words = 4;
inline constexpr std::int32_t position = 0;
inline constexpr std::int32_t qualifier = 2;
inline constexpr std::int32_t name = 3;
}  // namespace qualified_name

// Column name: table qualifier (qualified name), column identifier.
namespace column_name {
inline constexpr std::int32_t size_words = 2;
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t column = 1;
}  // namespace column_name

// String: n bytes of text and a zero terminator, no length word.
// Data value: a length word n, then n bytes; one byte more is taken for a terminator.
namespace data_value {
inline constexpr std::int32_t length = 0;      // byte 0: the length word
inline constexpr std::int32_t first_byte = 4;  // the value's bytes follow the length word
}  // namespace data_value

// Data type: type code, length or precision, scale, declared-type subcode.
namespace data_type {
inline constexpr std::int32_t size_words = 4;
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t scale = 2;  // -1 when the type has none
inline constexpr std::int32_t subcode = 3;
}  // namespace data_type

// Column statistics: 28 bytes on an 8-byte boundary; byte offsets for the two doubles.
namespace column_stats {
inline constexpr std::int32_t size_bytes = 28;
inline constexpr std::int32_t low_byte = 0;   // double
inline constexpr std::int32_t high_byte = 8;  // double
inline constexpr std::int32_t subcode = 4;    // words
inline constexpr std::int32_t domain_id = 5;  // -1 for none
inline constexpr std::int32_t cardinality = 6;
}  // namespace column_stats

// Routine call: built when a call of a user-defined function is resolved.
namespace routine_call {
inline constexpr std::int32_t size_words = 15;
inline constexpr std::int32_t routine = 1;
inline constexpr std::int32_t detail_2 = 2;  // second of the three routine words
inline constexpr std::int32_t detail_3 = 3;  // third
inline constexpr std::int32_t detail_1 = 5;  // first
inline constexpr std::int32_t parameter_count = 10;
}  // namespace routine_call

// Trigger node: link in the compile context's trigger chain, then the thirteen words of
// the trigger description.
namespace trigger {
inline constexpr std::int32_t size_words = 15;
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t description = 1;  // words 1-13
inline constexpr std::int32_t description_words = 13;
inline constexpr std::int32_t time = 4;         // 1 BEFORE, 2 INSTEAD OF, 3 AFTER
inline constexpr std::int32_t granularity = 5;  // 1 statement, 2 row
inline constexpr std::int32_t for_each_row = 2;
inline constexpr std::int32_t old_table = 6;
inline constexpr std::int32_t new_table = 7;
inline constexpr std::int32_t old_row = 8;
inline constexpr std::int32_t new_row = 9;
}  // namespace trigger

// Object-reference record: 144 bytes, the name zero-terminated from byte 12.
namespace object_ref {
inline constexpr std::int32_t size_bytes = 144;
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t id = 1;
inline constexpr std::int32_t kind = 2;
inline constexpr std::int32_t name_byte = 12;
inline constexpr std::int32_t name_max = size_bytes - name_byte - 1;  // without terminator
}  // namespace object_ref

}  // namespace tavik::compiler
