// Literal and special-value text: one leaf of an analysed expression written as SQL text
// (a literal of any type, NULL, the user functions, the current date, local time and
// timestamp, a sequence value reference). The text is 8-bit, except that a national
// character literal is written in the NCHAR storage form (3 bytes a character).
//
// Text record: a 32-bit length word (host order; an in-memory record) and the text bytes
// after it, always followed by a zero byte that the length does not count.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

namespace tavik::compiler::ddl {
inline constexpr std::int32_t text_record_length = 0;  // byte offset of the length word
inline constexpr std::int32_t text_record_text = 4;    // byte offset of the first text byte
// The answer of qrlval when the text does not fit its room.
inline constexpr std::int32_t text_does_not_fit = -1;
}  // namespace tavik::compiler::ddl

// Writes the text of the expression node at the offset into the record, whose text area
// holds `room` bytes (the terminating zero included). Returns the text length, or
// text_does_not_fit when text and terminator need more than the room: the record then
// holds the empty text and nothing is written past the room.
TAVIK_API std::int32_t qrlval(tavik::compiler::CompileContext* context, std::int32_t node, std::uint8_t* record,
                              std::int32_t room);
