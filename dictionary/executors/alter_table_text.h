// ALTER TABLE ... ADD CHECK at catalog level. Inside an ALTER TABLE statement the check
// takes the next object id that the statement's begin reserved. DROP DOMAIN also adds the
// checks of a dropped domain to the tables of the columns that used it, outside any ALTER
// TABLE: that regeneration takes a new id of its own and releases the table's cached
// package, and reads the table's schema from the dictionary work's object schema, where
// its caller put it.
//
// Status records are {result, session}; results: 0 done, a small positive refusal, or a
// negative error. Texts are national texts in their stored form, three bytes a character,
// their lengths in characters.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors::add_table_check {
// Status word 0 on entry: 0 inside ALTER TABLE; any other value regenerates a check.
inline constexpr std::int32_t in_statement = 0;
inline constexpr std::int32_t name_taken = 2;
}  // namespace tavik::dictionary::executors::add_table_check

// ADD CHECK: the constraint's OBJECTS row under its name (length 0: "SQL_TABLE_CHECK_" and
// its id), its CHECK_CONSTRAINTS row with the text and the deferral pair (IS_DEFERRABLE,
// INITIALLY_DEFERRED; 0 "NO", else "YES"), and its SOURCE_DEFINITION rows for a text of
// more than 400 characters. *constraint_id the constraint's id.
TAVIK_API void ddatath3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::uint8_t* text, const std::int32_t* text_length,
                        const std::int32_t* deferral, std::int32_t* constraint_id);
// The CHECK of a column that the statement added: as ADD CHECK, but it stays part of the
// column's action and marks the statement's stored rows to be checked. The column's name
// (`unused_*`) is not read; the deferral pair is read only.
TAVIK_API void ddatach3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* unused_1,
                        const std::int32_t* unused_2, const std::uint8_t* name, const std::int32_t* name_length,
                        const std::uint8_t* text, const std::int32_t* text_length, std::int32_t* deferral,
                        std::int32_t* constraint_id);
