// The work record of one ALTER TABLE statement: a pool record named by the work area's
// `alter_record`, made by the statement's begin and freed by the end of the dictionary
// work. The constraints a statement adds take the object ids the begin reserved, one after
// the other.
#pragma once

#include <cstdint>

namespace tavik::dictionary::ddwork::alter_work {

inline constexpr std::int32_t action_kind = 0;  // the clause being carried out (action)
inline constexpr std::int32_t fill_sequence = 1;  // the sequence filling an added column, 0 none
inline constexpr std::int32_t check_rows = 2;  // 1 after an added column got a CHECK
// The type of the column added last: code, size, decimals, storage length.
inline constexpr std::int32_t added_type = 3;
// The access block of the table that holds the rows after the statement: the altered table,
// or the new table of a conversion.
inline constexpr std::int32_t rows_table_block = 7;
inline constexpr std::int32_t reserved_before = 8;  // the first reserved id minus 1
inline constexpr std::int32_t reserved_count = 9;
inline constexpr std::int32_t reserved_used = 10;
// The record length without the length prefixes of varying columns.
inline constexpr std::int32_t bare_record_length = 11;
inline constexpr std::int32_t image_spare = 12;  // 0 at begin
inline constexpr std::int32_t default_image_length = 13;
// The added columns' defaults in their stored form, from this byte on.
inline constexpr std::int32_t default_image_byte = 56;
inline constexpr std::int32_t bytes = 16060;

// The kinds of action_kind.
namespace action {
inline constexpr std::int32_t add_column = 1;
inline constexpr std::int32_t add_primary_key_column = 2;
inline constexpr std::int32_t add_unique_column = 3;
inline constexpr std::int32_t add_referencing_column = 4;
inline constexpr std::int32_t drop_column = 6;
inline constexpr std::int32_t add_table_constraint = 7;
inline constexpr std::int32_t drop_constraint = 8;
inline constexpr std::int32_t set_default = 9;
inline constexpr std::int32_t alter_column_type = 10;
}  // namespace action

}  // namespace tavik::dictionary::ddwork::alter_work
