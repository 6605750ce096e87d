// Called-object record: one per routine a compiled stored routine calls and per embedded
// statement it holds, chained in compile order and handed with the compile's result to
// the request layer, which loads the called programs and compiles the statements from
// the text they carry. Words counted from 0, all signed 32-bit.
#pragma once

#include <cstdint>

namespace tavik::exec::called_object {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t kind = 1;               // kind_routine or kind_statement
inline constexpr std::int32_t call_status_area = 4;   // program position of the call-status descriptors
inline constexpr std::int32_t routine_id = 5;         // routine: its identifier, and its second word
inline constexpr std::int32_t routine_second = 6;
inline constexpr std::int32_t scrollable = 7;         // 1 for the statement of a scrollable cursor
inline constexpr std::int32_t routine_word_9 = 9;     // routine: two words of its routine attribute
inline constexpr std::int32_t routine_word_10 = 10;
inline constexpr std::int32_t text_length = 10;       // statement: its text in characters
inline constexpr std::int32_t qualifier_offset = 11;  // statement names: byte offset from `text`, length
inline constexpr std::int32_t qualifier_length = 12;
inline constexpr std::int32_t subject_offset = 13;    // -1 when neither transition table is used
inline constexpr std::int32_t subject_length = 14;
inline constexpr std::int32_t old_table_offset = 15;  // -1, -1 when not used
inline constexpr std::int32_t old_table_length = 16;
inline constexpr std::int32_t new_table_offset = 17;
inline constexpr std::int32_t new_table_length = 18;
inline constexpr std::int32_t request_word = 19;      // for a searched DELETE: the compile request's word 9
inline constexpr std::int32_t text = 21;              // statement: 3 bytes a character, then the names
inline constexpr std::int32_t fixed_bytes = 88;

inline constexpr std::int32_t kind_statement = 3;
inline constexpr std::int32_t kind_routine = 5;
}  // namespace tavik::exec::called_object
