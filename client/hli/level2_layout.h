// Layouts of the Level-2 record interface's records in the host-language interface's state
// area and of its process-wide state block. Every word of these records is named here; no
// other file counts their words. The layouts live only in the process's memory.
//
// Each record starts with its chain link (word 0), so that a record is taken off its chain
// by reading word 0 before it is freed. The chains hang from the records of state_layout.h:
// a connection's table descriptions (conn::table_descriptions), an ident context's cursors
// (ident::cursors) and open databanks (ident::databanks).
#pragma once

#include <cstdint>

namespace tavik::hli::level2 {

// A Level-2 cursor: its handle is its record index, valid while `self` holds the index.
// The interface clears `self` while the cursor's connection or ident context is not current
// and sets it again when it is, so that handles of another context are refused.
namespace cursor {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t self = 1;
inline constexpr std::int32_t state = 2;
inline constexpr std::int32_t table = 3;    // its table description
inline constexpr std::int32_t context = 4;  // the ident context that opened it
// The engine's cursor, sent with every request on it: a status word, the user session and
// the engine's cursor number.
inline constexpr std::int32_t reply_status = 5;
inline constexpr std::int32_t session = 6;
inline constexpr std::int32_t engine_cursor = 7;
inline constexpr std::int32_t access_bits = 8;
inline constexpr std::int32_t load_state = 9;
// The lists, each with the flag that says the engine holds it as it is.
inline constexpr std::int32_t insert_list = 10;
inline constexpr std::int32_t insert_held = 11;
inline constexpr std::int32_t update_list = 12;
inline constexpr std::int32_t update_held = 13;
inline constexpr std::int32_t read_list = 14;
inline constexpr std::int32_t read_held = 15;
inline constexpr std::int32_t condition_groups = 16;
inline constexpr std::int32_t condition_values = 17;
inline constexpr std::int32_t condition_held = 18;
inline constexpr std::int32_t condition_count = 19;
inline constexpr std::int32_t push_depth = 20;
inline constexpr std::int32_t databank = 21;
inline constexpr std::int32_t prepared_block = 22;
inline constexpr std::int32_t saved_condition_held = 23;
inline constexpr std::int32_t saved_update_held = 24;
inline constexpr std::int32_t words = 25;
}  // namespace cursor

// A table description, shared by the cursors of one connection on one table. A work table
// defined on the client (`table_number` = work_table) has the further words.
namespace table {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t table_number = 1;
inline constexpr std::int32_t first_column = 2;
inline constexpr std::int32_t cursor_count = 3;
inline constexpr std::int32_t words = 4;
inline constexpr std::int32_t definition_state = 4;
inline constexpr std::int32_t databank = 5;
inline constexpr std::int32_t first_field = 6;
inline constexpr std::int32_t engine_reference = 7;
inline constexpr std::int32_t name = 8;  // 8 bytes
inline constexpr std::int32_t work_table_words = 10;
inline constexpr std::int32_t work_table = -1;
}  // namespace table

// A column of a table description, in the engine's column order.
namespace column {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t number = 1;
inline constexpr std::int32_t attribute_1 = 2;
inline constexpr std::int32_t attribute_2 = 3;
inline constexpr std::int32_t internal_length = 4;
inline constexpr std::int32_t data_type = 5;
inline constexpr std::int32_t updatable = 6;
inline constexpr std::int32_t name = 7;  // 18 bytes, blank-padded
inline constexpr std::int32_t name_bytes = 18;
inline constexpr std::int32_t words = 12;
}  // namespace column

// An element of a projection list or of a cursor's condition values. An element of a
// constant (caller type 9) is longer by the constant's indicator byte and text.
namespace element {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t column_number = 1;
inline constexpr std::int32_t data_offset = 2;
inline constexpr std::int32_t attribute_1 = 3;
inline constexpr std::int32_t attribute_2 = 4;
inline constexpr std::int32_t internal_length = 5;
inline constexpr std::int32_t data_type = 6;
inline constexpr std::int32_t caller_offset = 7;
inline constexpr std::int32_t kept = 8;  // three words left as they are
inline constexpr std::int32_t caller_length = 11;
inline constexpr std::int32_t caller_type = 12;
inline constexpr std::int32_t words = 13;
inline constexpr std::int32_t constant = 13;  // a constant element's indicator byte and text
}  // namespace element

// A condition of a cursor's selection: the groups are chained through `link`, the
// conditions of one group from its first through `next_in_group`.
namespace condition {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t next_in_group = 1;
inline constexpr std::int32_t operator_number = 2;
inline constexpr std::int32_t column_number = 3;
inline constexpr std::int32_t sequence = 4;
inline constexpr std::int32_t caller_length = 5;
inline constexpr std::int32_t words = 6;
}  // namespace condition

// A databank opened under an ident context.
namespace open_databank {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t databank = 1;
inline constexpr std::int32_t words = 2;
}  // namespace open_databank

// A field of a work table while it is being defined, in definition order.
namespace field {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t offset = 1;
inline constexpr std::int32_t precision = 2;
inline constexpr std::int32_t scale = 3;
inline constexpr std::int32_t internal_length = 4;
inline constexpr std::int32_t type_position = 5;
inline constexpr std::int32_t key = 6;
inline constexpr std::int32_t name = 7;  // 8 bytes
inline constexpr std::int32_t words = 9;
}  // namespace field

// The process-wide state block: the error mode, the scratch words of the call in progress
// and the NULL values of the caller's integer, real and packed fields, as the internal NULL
// converts to them.
namespace state_block {
inline constexpr std::int32_t error_mode = 0;
inline constexpr std::int32_t scratch = 1;
inline constexpr std::int32_t scratch_words = 15;
inline constexpr std::int32_t null_integers = 16;  // one word for each length 1 to 4
inline constexpr std::int32_t integer_lengths = 4;
inline constexpr std::int32_t null_reals = 20;  // 8 bytes for each length 1 to 8
inline constexpr std::int32_t real_lengths = 8;
inline constexpr std::int32_t real_slot_words = 2;
inline constexpr std::int32_t null_packed = 36;  // 12 bytes for each precision 1 to 18
inline constexpr std::int32_t packed_precisions = 18;
inline constexpr std::int32_t packed_slot_words = 3;
inline constexpr std::int32_t words = 100;
static_assert(null_reals == null_integers + integer_lengths);
static_assert(null_packed == null_reals + real_lengths * real_slot_words);
static_assert(null_packed + packed_precisions * packed_slot_words <= words);
}  // namespace state_block

}  // namespace tavik::hli::level2
