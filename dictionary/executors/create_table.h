// CREATE TABLE at catalog level, built from calls in one dictionary work: the begin, one call
// per column (the primary-key columns first, in key order), one per UNIQUE, FOREIGN KEY and
// CHECK constraint, and the end, which creates the table in storage. The calls keep the
// table under definition in the session's work area; a failed call leaves its rows to the
// rollback of the dictionary work.
//
// Status records are {result, session}. Results: 0 done; a small positive refusal (the
// namespaces below) that the statement's executor turns into the SQL error; a negative
// error passed on. Names are a byte buffer and a byte length (a schema length of 0: the
// default schema). Texts are national texts in their stored form, three bytes a character,
// their lengths in characters.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// The counts of v82_ddctb3.
namespace table_counts {
inline constexpr std::int32_t columns = 0;
inline constexpr std::int32_t key_columns = 1;  // 0: the table gets the internal key
inline constexpr std::int32_t foreign_keys = 2;
inline constexpr std::int32_t uniques = 3;
inline constexpr std::int32_t checks = 4;  // table and column CHECK constraints together
inline constexpr std::int32_t no_table_check = 5;  // 1 when no CHECK is a table constraint
inline constexpr std::int32_t words = 6;
}  // namespace table_counts

// The column description of ddctc3: its ordinal position, the type specification (code,
// length or precision, scale; for a large object the low and the high word of its length),
// and 1 when the column may be NULL.
namespace column_description {
inline constexpr std::int32_t ordinal = 0;
inline constexpr std::int32_t type = 1;
inline constexpr std::int32_t length = 2;
inline constexpr std::int32_t scale = 3;
inline constexpr std::int32_t nullable = 4;
inline constexpr std::int32_t words = 5;
}  // namespace column_description

// The most columns a table has, its internal key not counted.
inline constexpr std::int32_t max_table_columns = 252;
// The most columns of a UNIQUE or FOREIGN KEY constraint.
inline constexpr std::int32_t max_key_columns = 32;

// Refusals.
namespace create_table {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t no_databank_privilege = 2;
inline constexpr std::int32_t no_databank = 4;
inline constexpr std::int32_t foreign_keys_in_null_databank = 5;
inline constexpr std::int32_t uniques_in_null_databank = 6;
inline constexpr std::int32_t too_many_columns = 7;
inline constexpr std::int32_t not_owner = 8;
inline constexpr std::int32_t key_name_taken = 9;
}  // namespace create_table
namespace add_column {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t bad_type = 3;
inline constexpr std::int32_t no_domain = 4;
inline constexpr std::int32_t record_too_long = 6;
inline constexpr std::int32_t too_many_columns = 8;
inline constexpr std::int32_t large_object_in_key = 9;
inline constexpr std::int32_t no_collation = 10;
inline constexpr std::int32_t collation_not_allowed = 11;
inline constexpr std::int32_t large_object_with_shadow = 12;
}  // namespace add_column
namespace add_unique_constraint {
inline constexpr std::int32_t no_column = 1;
inline constexpr std::int32_t other_table = 2;
inline constexpr std::int32_t record_too_long = 3;
inline constexpr std::int32_t too_many_columns = 4;
inline constexpr std::int32_t more_than_announced = 5;
inline constexpr std::int32_t name_taken = 6;
inline constexpr std::int32_t large_object = 7;
}  // namespace add_unique_constraint
namespace add_foreign_key {
inline constexpr std::int32_t no_table = 1;
inline constexpr std::int32_t column_count_differs = 4;
inline constexpr std::int32_t record_too_long = 5;
inline constexpr std::int32_t null_databank = 7;
inline constexpr std::int32_t too_many_columns = 8;
inline constexpr std::int32_t no_key = 9;
inline constexpr std::int32_t type_differs = 10;
inline constexpr std::int32_t no_privilege = 12;
inline constexpr std::int32_t name_taken = 14;
inline constexpr std::int32_t large_object = 15;
// The per-column flags.
inline constexpr std::int32_t flag_type_differs = -1;
inline constexpr std::int32_t flag_no_privilege = 1;
}  // namespace add_foreign_key
namespace add_check_constraint {
inline constexpr std::int32_t name_taken = 1;
}  // namespace add_check_constraint
namespace level2_add {
inline constexpr std::int32_t no_table = 1;  // or it has a varying column, or a column cannot be read
inline constexpr std::int32_t name_taken = 2;
inline constexpr std::int32_t bad_type = 3;
inline constexpr std::int32_t record_too_long = 4;
inline constexpr std::int32_t key_after_columns = 5;
inline constexpr std::int32_t bad_key_letter = 6;
inline constexpr std::int32_t not_empty = 7;
inline constexpr std::int32_t too_many_columns = 8;
}  // namespace level2_add
namespace end_table {
inline constexpr std::int32_t name_taken = 1;
}  // namespace end_table

// Internal to the module: the CHECK_CONSTRAINTS row of a table's check constraint `id` with
// its clause (a national text of `characters` characters), and its SOURCE_DEFINITION rows
// when the row cannot hold it. 0, -19007 for a refusal, or an error.
std::int32_t check_constraint_rows(std::int32_t usr, std::int32_t table, std::int32_t id,
                                   std::span<const std::uint8_t> text, std::int32_t characters,
                                   std::int32_t deferrable, std::int32_t deferred);

// Internal to the module: the internal key of a table without a primary key of its own. Its
// COLUMNS row "TAVIK_ROWID" at ordinal position and offset 0, its storage length into
// *length: 0 or an error. Its constraint `key` (TABLE_CONSTRAINTS, KEY_COLUMN_USAGE, and the
// OBJECTS row "SQL_INTERNAL_KEY_<key>" in `schema`): 0, `duplicate` when that name is
// taken, or an error.
struct Name;
std::int32_t insert_internal_key_column(std::int32_t usr, std::int32_t table, std::int32_t* length);
std::int32_t insert_internal_key_rows(std::int32_t usr, const Name& schema, std::int32_t table, std::int32_t key,
                                      std::int32_t databank, std::int32_t length);

}  // namespace tavik::dictionary::executors

// CREATE TABLE begin: the table's OBJECTS row, its databank, the creator's table
// privileges, its primary-key constraint or its internal key. *table_id the table's id.
TAVIK_API void v82_ddctb3(std::int32_t* status, std::int32_t* table_id, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::uint8_t* key_name,
                          const std::int32_t* key_name_length, const std::uint8_t* databank,
                          const std::int32_t* databank_length, const std::int32_t* counts);
// One column of the table under definition (column_description), of a type of its own or of
// a domain, with its default and collation.
TAVIK_API void ddctc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                      const std::int32_t* name_length, const std::int32_t* column, const std::uint8_t* default_text,
                      const std::int32_t* default_length, const std::uint8_t* domain_schema,
                      const std::int32_t* domain_schema_length, const std::uint8_t* domain_name,
                      const std::int32_t* domain_name_length, const std::uint8_t* collation_schema,
                      const std::int32_t* collation_schema_length, const std::uint8_t* collation_name,
                      const std::int32_t* collation_name_length);
// A UNIQUE constraint of `count` columns (names one after the other, `lengths` theirs):
// its key column rows, its TABLE_CONSTRAINTS row and its index in storage.
TAVIK_API void v82_ddctu3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* count, const std::uint8_t* names,
                          const std::int32_t* lengths);
// A FOREIGN KEY constraint of `count` columns referring to a table's key: the named
// columns' (`referenced_count` 0: its primary key). Delete rule: 1 CASCADE, 2 SET NULL, 3 SET
// DEFAULT, 5 RESTRICT, another NO ACTION. flags[k] for column k: 0 correct, -1 its type
// differs from the referenced column's, 1 no REFERENCES privilege on that column.
TAVIK_API void v82_ddctf3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* count, const std::uint8_t* names,
                          const std::int32_t* lengths, const std::uint8_t* referenced_schema,
                          const std::int32_t* referenced_schema_length, const std::uint8_t* referenced_table,
                          const std::int32_t* referenced_table_length, const std::int32_t* referenced_count,
                          const std::uint8_t* referenced_names, const std::int32_t* referenced_lengths,
                          std::int32_t* flags, const std::int32_t* delete_rule);
// A CHECK constraint with its clause; *constraint_id its id.
TAVIK_API void v82_ddcth3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::uint8_t* text, const std::int32_t* text_length,
                          const std::int32_t* deferrable, const std::int32_t* initially_deferred,
                          std::int32_t* constraint_id);
// CREATE TABLE end: the varying columns' offsets, the TABLES row, the table in storage.
TAVIK_API void v82_ddcte3(std::int32_t* status, const std::int32_t* table_id);
// Level-2 ADD COLUMN: a column of type letter C, D, I or F (CHARACTER, DECIMAL, INTEGER,
// FLOAT) added to the empty table of the current ident's schema, to its primary key with key
// letter Y (while every column is a key column), else nullable with N. The table and column
// names are fields of 18 bytes, blank-padded. A table changed earlier in the same
// transaction is refused with -19007.
TAVIK_API void ddat23_c(std::int32_t* status, const std::uint8_t* table, const std::uint8_t* column,
                        std::uint8_t type_letter, std::int32_t length, std::int32_t scale, std::uint8_t key_letter);
