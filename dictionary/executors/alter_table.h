// ALTER TABLE at catalog level: one statement is a begin, one action call per clause, and an
// end, all inside one dictionary work. The begin finds the table, reserves the object ids
// the clauses announced, opens the table for the DDL transaction and keeps the table's
// figures in the session's work area and in the statement's ALTER work record
// (alter_record_layout.h), which the end of the dictionary work frees.
//
// Status records are {result, session}. Results: 0 done; a small positive refusal (the
// namespaces below) that the statement's executor turns into the SQL error; a negative
// error passed on. Names are a byte buffer and a byte length (a schema length of 0: the
// default schema). Texts are national texts in their stored form, three bytes a character,
// their lengths in characters.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// The announcement of ddatb3: the columns the statement adds, then for each kind of
// constraint object its clauses may create how many (the key at most one id).
namespace alter_announcement {
inline constexpr std::int32_t columns = 0;
inline constexpr std::int32_t key = 1;
inline constexpr std::int32_t foreign_keys = 2;
inline constexpr std::int32_t uniques = 3;
inline constexpr std::int32_t checks = 4;
inline constexpr std::int32_t words = 6;
}  // namespace alter_announcement

// Refusals.
namespace alter_begin {
inline constexpr std::int32_t no_table = 1;
inline constexpr std::int32_t not_owner = 2;
}  // namespace alter_begin
namespace alter_default {
inline constexpr std::int32_t no_column = 2;
inline constexpr std::int32_t no_default = 3;
}  // namespace alter_default
namespace alter_end {
inline constexpr std::int32_t row_missing = 2;
}  // namespace alter_end
namespace alter_add_column {
inline constexpr std::int32_t name_taken = 2;
inline constexpr std::int32_t bad_type = 3;  // also a default on a large-object column
inline constexpr std::int32_t bad_default = 4;  // the default is no value of the column's type
inline constexpr std::int32_t no_domain = 5;  // or no USAGE privilege on it
inline constexpr std::int32_t no_default = 6;  // NOT NULL without a default that gives a value
inline constexpr std::int32_t too_many_columns = 7;
inline constexpr std::int32_t record_too_long = 8;
inline constexpr std::int32_t no_collation = 10;
inline constexpr std::int32_t collation_not_allowed = 11;
inline constexpr std::int32_t large_object_with_trigger = 12;
inline constexpr std::int32_t large_object_in_databank = 13;  // a databank that cannot take one
}  // namespace alter_add_column

namespace alter_column_type {
inline constexpr std::int32_t no_column = 2;
inline constexpr std::int32_t bad_type = 3;
inline constexpr std::int32_t in_key = 4;  // in a key other than the internal key
inline constexpr std::int32_t record_too_long = 5;
inline constexpr std::int32_t domain = 6;  // a domain named, or the column defined on one
inline constexpr std::int32_t incompatible = 7;
inline constexpr std::int32_t in_use = 8;  // by an object other than a CHECK constraint
inline constexpr std::int32_t no_collation = 10;
inline constexpr std::int32_t collation_not_allowed = 11;
}  // namespace alter_column_type

// The key of ddatacu3, and its refusals.
namespace column_key {
inline constexpr std::int32_t primary_key = 1;
inline constexpr std::int32_t unique = 2;
inline constexpr std::int32_t name_taken = 2;
inline constexpr std::int32_t has_key = 3;  // PRIMARY KEY on a table with a key of its own
inline constexpr std::int32_t has_rows = 4;
inline constexpr std::int32_t too_many_columns = 7;  // in the index, the primary key's included
inline constexpr std::int32_t record_too_long = 8;
inline constexpr std::int32_t no_unique_databank = 9;  // a databank that takes no unique index
inline constexpr std::int32_t large_object = 10;
}  // namespace column_key

// The refusals of ddatatu3.
namespace table_key {
inline constexpr std::int32_t name_taken = 2;
inline constexpr std::int32_t has_key = 3;  // PRIMARY KEY on a table with a key of its own
inline constexpr std::int32_t no_column = 4;
inline constexpr std::int32_t duplicate_keys = 5;  // the stored rows hold equal keys
inline constexpr std::int32_t record_too_long = 6;  // of the index
inline constexpr std::int32_t too_many_columns = 7;
inline constexpr std::int32_t no_unique_databank = 8;
inline constexpr std::int32_t large_object = 9;
}  // namespace table_key

// The refusals of ddatacf3.
namespace column_reference {
inline constexpr std::int32_t name_taken = 2;
inline constexpr std::int32_t no_privilege = 3;  // no REFERENCES privilege on the referenced column
inline constexpr std::int32_t no_table = 4;      // or its databank
inline constexpr std::int32_t not_single_column = 5;  // the referenced key, or the types differ
inline constexpr std::int32_t no_unique_key = 6;  // or the default is no key of the referenced table
inline constexpr std::int32_t too_many_columns = 7;
inline constexpr std::int32_t record_too_long = 8;
inline constexpr std::int32_t null_databank = 9;
inline constexpr std::int32_t large_object = 10;
}  // namespace column_reference

// The refusals of ddatdrt3; its drop behaviour 0 CASCADE, else RESTRICT.
namespace drop_constraint {
inline constexpr std::int32_t no_constraint = 2;  // or one of a kind that is not dropped here
inline constexpr std::int32_t referred_to = 3;    // RESTRICT, and a foreign key refers to it
}  // namespace drop_constraint

// The refusals of ddatdrc3; its drop behaviour 0 CASCADE, else RESTRICT.
namespace drop_column {
inline constexpr std::int32_t no_column = 2;    // or the internal key's column, or a row to update is missing
inline constexpr std::int32_t last_column = 3;  // the table's last column
inline constexpr std::int32_t in_use = 4;       // RESTRICT, and an object or a key depends on it
}  // namespace drop_column

// The refusals of ddatatf3.
namespace table_reference {
inline constexpr std::int32_t name_taken = 2;
inline constexpr std::int32_t no_column = 3;
inline constexpr std::int32_t no_privilege = 4;
inline constexpr std::int32_t no_table = 5;  // or its databank
inline constexpr std::int32_t not_matching = 6;  // column counts, the unique key or the types
inline constexpr std::int32_t rows_violate = 7;  // a stored row has no referenced row
inline constexpr std::int32_t record_too_long = 8;
inline constexpr std::int32_t too_many_columns = 9;
inline constexpr std::int32_t null_databank = 10;
inline constexpr std::int32_t large_object = 11;
}  // namespace table_reference

// The type specification of v83_ddatacc3: code, length or precision, scale (for a large
// object the low and the high word of its length), 0 for NOT NULL, and the sequence whose
// values a default takes with the kind of that default.
namespace added_column {
inline constexpr std::int32_t type = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t scale = 2;
inline constexpr std::int32_t nullable = 3;
inline constexpr std::int32_t sequence = 4;  // 0: none
inline constexpr std::int32_t sequence_kind = 5;
inline constexpr std::int32_t words = 6;
// Sequence defaults: every stored row its own next value, or all of them the current value.
inline constexpr std::int32_t next_values = 1;
inline constexpr std::int32_t current_value = 2;
}  // namespace added_column

// The result words of ddatald3: the column's type code, its length as a type specification
// gives it, its decimals.
namespace default_result {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t decimals = 2;
inline constexpr std::int32_t words = 3;
}  // namespace default_result

// A stored precompiled statement uses the table: "Not allowed to change table as it is used
// by a precompiled statement".
inline constexpr std::int32_t table_in_stored_statement = -12648;

}  // namespace tavik::dictionary::executors

// Begins ALTER TABLE of the named table: *table_id its id.
TAVIK_API void ddatb3(std::int32_t* status, std::int32_t* table_id, const std::uint8_t* schema,
                      const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                      const std::int32_t* announcement);
// Ends ALTER TABLE: after ADD COLUMN the stored rows are converted into a new table of the
// transaction, which takes the table's place at the commit; the table is marked altered and
// its cached descriptors, and those of what depends on it, are released.
TAVIK_API void ddatx3(std::int32_t* status, const std::int32_t* table_id);
// ADD COLUMN: the column's COLUMNS row behind the table's columns, and its default in the
// statement's default image, which the end gives every stored row. A domain (name length
// 0: none) gives the column its type, default and collation; the column's own default
// comes first.
TAVIK_API void v83_ddatacc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                            const std::int32_t* name_length, const std::int32_t* type,
                            const std::uint8_t* domain_schema, const std::int32_t* domain_schema_length,
                            const std::uint8_t* domain_name, const std::int32_t* domain_name_length,
                            const std::uint8_t* default_text, const std::int32_t* default_length,
                            const std::uint8_t* collation_schema, const std::int32_t* collation_schema_length,
                            const std::uint8_t* collation_name, const std::int32_t* collation_name_length);
// ALTER COLUMN to a new type (code, length or precision, scale) and optionally a collation
// (name length 0: the built-in one): the column's COLUMNS row, and the stored rows converted
// at once into a new table of the transaction when type, size or decimals change. A column
// on a domain keeps its type; `unused_*` are not read.
TAVIK_API void v83_ddatact3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                            const std::int32_t* name_length, const std::int32_t* type, const std::uint8_t* unused_1,
                            const std::int32_t* unused_2, const std::uint8_t* unused_3,
                            const std::int32_t* domain_name_length, const std::uint8_t* collation_schema,
                            const std::int32_t* collation_schema_length, const std::uint8_t* collation_name,
                            const std::int32_t* collation_name_length);
// The PRIMARY KEY or UNIQUE constraint (column_key) of the column the statement added last,
// under its name (length 0: a name the system gives it): its OBJECTS, KEY_COLUMN_USAGE and
// TABLE_CONSTRAINTS rows and its index in storage. Only an empty table takes one. `scratch`
// is not read.
TAVIK_API void ddatacu3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* column,
                        const std::int32_t* column_length, const std::uint8_t* name, const std::int32_t* name_length,
                        const std::int32_t* kind, std::int32_t* scratch);
// Every index of the table rebuilt after its key changed: the key is now its first
// `key_columns` columns in storage order, its record `record_length` bytes. 1 when an index
// record would be longer than the storage takes.
TAVIK_API void ddrix2_c(std::int32_t* status, std::int32_t table_id, std::int32_t key_columns,
                        std::int32_t record_length);
// The FOREIGN KEY of the column the statement added last, under its name (length 0: a name
// the system gives it), referencing a column of a table (schema length 0: the default
// schema; column length 0: the table's primary key, which must have one column) with the
// rules {delete rule, update rule} (1 CASCADE, 2 SET NULL, 3 SET DEFAULT, 4 NO ACTION; a
// delete rule 1..3 generates its trigger). The stored rows take the added columns at once,
// and the key's index is built from them. `scratch` is not read.
TAVIK_API void ddatacf3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* column,
                        const std::int32_t* column_length, const std::uint8_t* name, const std::int32_t* name_length,
                        const std::uint8_t* referenced_schema, const std::int32_t* referenced_schema_length,
                        const std::uint8_t* referenced_table, const std::int32_t* referenced_table_length,
                        const std::uint8_t* referenced_column, const std::int32_t* referenced_column_length,
                        std::int32_t* scratch, const std::int32_t* rules);
// ADD PRIMARY KEY (column_key::primary_key) or UNIQUE over existing columns (`count` names
// one after the other in `names`, their lengths in `lengths`) under the constraint's name
// (length 0: a name the system gives it). A PRIMARY KEY replaces the internal key: the rows
// are converted at once into a new table of the transaction and every index is rebuilt; a
// UNIQUE constraint's index is built from the stored rows.
TAVIK_API void ddatatu3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* kind, const std::int32_t* count,
                        const std::uint8_t* names, const std::int32_t* lengths);
// ADD FOREIGN KEY over existing columns (`count` names in `names`, their lengths in
// `lengths`) referencing columns of a table (count 0: its primary key) with the rules as
// for ddatacf3: every stored row's key must have its referenced row, and the key's index is
// built from the rows. The word before the rules is not read.
TAVIK_API void ddatatf3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* count, const std::uint8_t* names,
                        const std::int32_t* lengths, const std::uint8_t* referenced_schema,
                        const std::int32_t* referenced_schema_length, const std::uint8_t* referenced_table,
                        const std::int32_t* referenced_table_length, const std::int32_t* referenced_count,
                        const std::uint8_t* referenced_names, const std::int32_t* referenced_lengths,
                        std::int32_t* unused, const std::int32_t* rules);
// DROP CONSTRAINT of a CHECK, UNIQUE, FOREIGN KEY or PRIMARY KEY constraint of the table: its
// catalog rows, and its index tree at once. CASCADE takes the foreign keys that refer to a
// UNIQUE or PRIMARY KEY constraint with it, their index trees too. Without its primary key
// the table gets its internal key back: the rows are converted at once into a new table of
// the transaction and every index is rebuilt.
TAVIK_API void ddatdrt3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* behaviour);
// SET DEFAULT (a default of at least one character) or DROP DEFAULT (length 0) of a column;
// the stored rows stay as they are. `result` takes default_result.
TAVIK_API void ddatald3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::uint8_t* default_text,
                        const std::int32_t* default_length, std::int32_t* result);
// For the compile request after an ALTER TABLE statement: the access block of the table that
// holds the rows (0 without a work area or an ALTER work record), and 1 when an added
// column has a CHECK constraint that the rows must be checked against.
TAVIK_API std::int32_t ddgetxdesc3_c(std::int32_t session);
TAVIK_API std::int32_t ddgetcheckrows3_c(std::int32_t session);
// DROP COLUMN (behaviour 0 CASCADE, else RESTRICT): the column's catalog rows and every
// constraint that uses it go, and the stored rows are converted at once into a new table of
// the transaction. When the primary key goes with it the table gets its internal key back
// and every index is rebuilt. CASCADE revokes the column's privileges and removes what
// depends on it.
TAVIK_API void ddatdrc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* behaviour);
