// SQL text regeneration: an analysed tree written back as normalised SQL text, for the
// stored text of a view and of a check condition. The text is in the NCHAR storage form
// (3 bytes a character); identifiers are quoted, an inner double quote doubled.
//
// A check condition's tree holds the complement of the condition as written (the
// condition under which the constraint is violated); printing it with start action 1
// writes the complement back, so the text reads as written, and records the objects it
// uses on the referenced-object chain. Below a CASE or a query node everything prints as
// held: the parser builds those conditions in a fresh, non-negated context.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

namespace tavik::compiler::ddl::print {
inline constexpr std::int32_t separator = 0;
inline constexpr std::int32_t expression = 1;
inline constexpr std::int32_t expression_list = 2;
inline constexpr std::int32_t data_type = 3;
inline constexpr std::int32_t query = 4;
inline constexpr std::int32_t select_item = 9;
inline constexpr std::int32_t select_list = 10;
inline constexpr std::int32_t table_reference = 12;
inline constexpr std::int32_t from_list = 13;
inline constexpr std::int32_t quoted_text = 23;
inline constexpr std::int32_t column_name = 25;
inline constexpr std::int32_t identifier = 26;
inline constexpr std::int32_t identifier_text = 27;
inline constexpr std::int32_t qualified_name = 28;
// qrprin's answer when a piece of the text does not fit the buffer: the text cannot be
// stored whole, and the caller refuses the statement.
inline constexpr std::int32_t text_does_not_fit = -1;
}  // namespace tavik::compiler::ddl::print

// Writes the tree at `node` as SQL text into the buffer (start action 4: a query node;
// 1: a check condition, complemented). Returns the bytes written, a multiple of 3, or
// print::text_does_not_fit.
TAVIK_API std::int32_t qrprin(tavik::compiler::CompileContext* context, std::int32_t node,
                              std::int32_t start_action, std::uint8_t* buffer, std::int32_t buffer_bytes);
// Pushes the elements of the list on the traversal stack so that they print in list
// order, with a separator between two elements (none in front of a WHEN clause when the
// action is 1). The list is unchanged afterwards.
TAVIK_API void qswlps(tavik::compiler::CompileContext* context, std::int32_t action, std::int32_t list);
