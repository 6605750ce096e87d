// Catalog row primitives of constraints and keys: the TABLE_CONSTRAINTS rows of keys,
// indexes and CHECK constraints, their key columns (KEY_COLUMN_USAGE), the referential rows
// of foreign keys (REFER_CONSTRAINTS), the CHECK clauses, the drop of constraints, and the
// column uses of domains, sequences and collations. Each runs its statement image in its own
// slot of the dictionary work area (frame.h); the status record and the result codes are
// those of primitives.h.
//
// The callers' records below are word arrays whose word offsets are part of the calling
// convention of these routines. Constraint kinds are those of the constraint code table (1
// PRIMARY KEY, 2 INDEX, 3 FOREIGN KEY, 4 INDEX UNIQUE, 5 UNIQUE, 6 INTERNAL KEY, 7 CHECK);
// a kind returned to a caller is 7 for both CHECK and INTERNAL KEY. Names are a byte buffer
// with a length of 0 to 128 bytes (another length is refused with -19089).
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

namespace tavik::dictionary::primitives {

// dditc1: a new key or index constraint.
namespace new_constraint {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t constraint = 1;
inline constexpr std::int32_t databank = 2;
inline constexpr std::int32_t kind = 3;  // 1..7
inline constexpr std::int32_t key_columns = 4;
inline constexpr std::int32_t key_length = 5;
inline constexpr std::int32_t record_columns = 6;
inline constexpr std::int32_t record_length = 7;
inline constexpr std::int32_t words = 8;
}  // namespace new_constraint

// ddikc1_c: one column of a key.
namespace new_key_column {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t kind = 1;  // 1..6
inline constexpr std::int32_t constraint = 2;
inline constexpr std::int32_t position = 3;
inline constexpr std::int32_t direction = 4;  // negative: descending
inline constexpr std::int32_t collation = 5;
inline constexpr std::int32_t words = 6;
}  // namespace new_key_column

// ddirf1: a foreign key's reference. Match codes: 2 PARTIAL, 3 FULL, another NONE; rule
// codes: 1 CASCADE, 2 SET NULL, 3 SET DEFAULT, 5 RESTRICT, another NO ACTION.
namespace reference {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t constraint = 1;
inline constexpr std::int32_t referenced_table = 2;
inline constexpr std::int32_t referenced_constraint = 3;
inline constexpr std::int32_t match = 4;
inline constexpr std::int32_t update_rule = 5;
inline constexpr std::int32_t delete_rule = 6;
inline constexpr std::int32_t words = 7;
}  // namespace reference

// ddith1_c: a new CHECK constraint. Flags are 0 for "NO ", another value for "YES".
namespace new_check {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t constraint = 1;
inline constexpr std::int32_t deferrable = 2;
inline constexpr std::int32_t initially_deferred = 3;
inline constexpr std::int32_t words = 4;
}  // namespace new_check

// The longest CHECK clause CHECK_CONSTRAINTS holds itself, in characters; a longer one is
// stored as NULL (its text lies in SOURCE_DEFINITION). Clauses come as national texts in
// their stored form.
namespace check_clause {
inline constexpr std::int32_t max_characters = 400;
inline constexpr std::int32_t character_bytes = 3;
}  // namespace check_clause

// dduxt1: the key figures of a constraint.
namespace key_figures {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t kind = 1;  // 1..7
inline constexpr std::int32_t constraint = 2;
inline constexpr std::int32_t key_columns = 3;
inline constexpr std::int32_t key_length = 4;
inline constexpr std::int32_t record_columns = 5;
inline constexpr std::int32_t record_length = 6;
inline constexpr std::int32_t words = 7;
}  // namespace key_figures

// ddgxt1: a table's keys and indexes, one per call.
namespace table_key {
inline constexpr std::int32_t table = 0;       // in
inline constexpr std::int32_t constraint = 1;  // out, as the rest
inline constexpr std::int32_t kind = 2;
inline constexpr std::int32_t databank = 3;
inline constexpr std::int32_t key_columns = 4;
inline constexpr std::int32_t key_length = 5;
inline constexpr std::int32_t record_columns = 6;
inline constexpr std::int32_t record_length = 7;
inline constexpr std::int32_t words = 8;
}  // namespace table_key

// ddcuk1_c: the caller's key column names, each in a field of its own of name_bytes bytes
// (name i at i * name_bytes), their lengths in a separate array.
namespace key_names {
inline constexpr std::int32_t name_bytes = 128;
}  // namespace key_names

// dddtc1: the constraint to drop and what the drop answers.
namespace dropped_constraint {
inline constexpr std::int32_t table = 0;       // in (0: any table, mode 1); out
inline constexpr std::int32_t constraint = 1;  // in (mode 1); out
inline constexpr std::int32_t databank = 2;    // in (mode 2: not 0 keeps the table's keys); out
inline constexpr std::int32_t kind = 3;        // out, as the rest
inline constexpr std::int32_t key_length = 4;
inline constexpr std::int32_t record_length = 5;
inline constexpr std::int32_t other_table = 6;  // a FOREIGN KEY's referenced table, else 0
inline constexpr std::int32_t words = 7;
}  // namespace dropped_constraint

// dddtc1's modes in status word 0.
namespace drop_mode {
inline constexpr std::int32_t next = 0;  // the next constraint of mode 2
inline constexpr std::int32_t one_constraint = 1;
inline constexpr std::int32_t of_table = 2;
}  // namespace drop_mode

}  // namespace tavik::dictionary::primitives

// --- New constraints and their rows -------------------------------------------------------
// Inserts the TABLE_CONSTRAINTS row of a key or index (new_constraint record): no
// cardinality, not deferrable, consistent except an INDEX in a databank of type "NULL".
// -19089 for a kind outside 1..7; -19007 when the databank has no row; 2 on duplicate.
TAVIK_API void dditc1(std::int32_t* status, const std::int32_t* record);
// Inserts one KEY_COLUMN_USAGE row (key_column record): KEY_TYPE the kind's text (an INDEX
// UNIQUE as "INDEX"), IS_UNIQUE "YES" for kinds 1, 4, 5 and 6, IS_ASCENDING "NO " for a
// negative direction. -19089 for a kind outside 1..6; 2 on duplicate.
TAVIK_API void ddikc1_c(std::int32_t* status, const std::int32_t* record, const std::uint8_t* column,
                        std::int32_t column_length);
// Inserts the REFER_CONSTRAINTS row of a foreign key (reference record). 2 on duplicate.
TAVIK_API void ddirf1(std::int32_t* status, const std::int32_t* record);
// Inserts a CHECK constraint's TABLE_CONSTRAINTS row (new_check record) and its
// CHECK_CONSTRAINTS row with the clause of `clause_length` characters (none, or more than
// check_clause::max_characters: NULL). 2 when either row exists.
TAVIK_API void ddith1_c(std::int32_t* status, const std::int32_t* record, const std::uint8_t* clause,
                        std::int32_t clause_length);

// --- Changes of a constraint's row --------------------------------------------------------
// Sets the key figures of the TABLE_CONSTRAINTS row of table, kind and id (key_figures
// record). -19089 for a kind outside 1..7; -19007 when the row is missing.
TAVIK_API void dduxt1(std::int32_t* status, const std::int32_t* record);
// Marks the constraint consistent (IS_CONSISTENT "YES"). 1 when it does not exist.
TAVIK_API void ddsic1_c(std::int32_t* status, std::int32_t constraint_id);

// --- A table's keys and the objects on them -----------------------------------------------
// Cursor (status word 0 nonzero: the first; 0: the next): the FOREIGN KEY, INDEX, INDEX
// UNIQUE and UNIQUE constraints of the table_key record's table in key order, their figures
// into the record (a NULL figure as 0). End 1.
TAVIK_API void ddgxt1(std::int32_t* status, std::int32_t* record);
// Cursor: the table's INDEX UNIQUE, INDEX, UNIQUE and FOREIGN KEY constraints not marked
// consistent. End 1.
TAVIK_API void ddgdi1_c(std::int32_t* status, std::int32_t table_id, std::int32_t* constraint_id);
// The PRIMARY KEY, or else the UNIQUE constraint (smallest id first), of the table whose key
// columns are exactly the `count` names (key_names layout; trailing blanks ignored) in
// their order: 0 and its id, or 1 when none matches. -19089 for a count below 1 or a
// length outside 0..128.
TAVIK_API void ddcuk1_c(std::int32_t* status, std::int32_t table_id, std::int32_t count,
                        const std::uint8_t* names, const std::int32_t* lengths, std::int32_t* constraint_id);
// Cursor: the FOREIGN KEY constraints that refer to the table, lie in the schema (their
// OBJECTS rows) and whose referenced key contains the column. End 1.
TAVIK_API void ddgfk1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* constraint_id);
// 2 when a trigger is defined on the table, else 0.
TAVIK_API void ddcte1_c(std::int32_t* status, std::int32_t table_id);

// --- Drop ---------------------------------------------------------------------------------
// DROP CONSTRAINT at catalog level, the drop_mode in status word 0: one constraint (1 when it
// does not exist or is not the given table's), or every constraint of the table, one per
// call (drop_mode::of_table first, then drop_mode::next; end 1). Each goes with its rows of
// its kind (key columns, reference, CHECK clause, uses, syntax trees), a PRIMARY KEY or
// UNIQUE with the foreign keys that refer to it, a foreign key with the triggers that keep
// it; the answers go into the dropped_constraint record. The foreign keys that go with a
// key are answered as rows of their own, so that their index trees are dropped too: in
// mode 1 before the constraint's own row (each with status 0; call again with
// drop_mode::next until the constraint itself is answered), in mode 2 those of other tables
// among the table's constraints. -19089 for another mode.
TAVIK_API void dddtc1(std::int32_t* status, std::int32_t* record);

// --- Column uses --------------------------------------------------------------------------
// Cursor: deletes the table's OBJECT_COLUMN_USE rows whose user is a VIEW, that use the
// whole table, or that use the column, one per call: the user's id and its object kind (7
// VIEW, 11 PROCEDURE, 12 FUNCTION, 13 TRIGGER, else 0). End 1.
TAVIK_API void dddoc1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, std::int32_t* user_id, std::int32_t* user_kind);
// Records that the column uses the object of object kind `kind` (2 DOMAIN, 14 SEQUENCE or 18
// COLLATION; another -19089). 2 on duplicate.
TAVIK_API void ddcor1_c(std::int32_t* status, std::int32_t kind, std::int32_t object_id,
                        std::int32_t table_id, const std::uint8_t* column, std::int32_t column_length);
// Cursor: the columns that use the domain or sequence (object kind 2 or 14; another -19089),
// each with its table's id, schema and name (128-byte buffers, not padded, with their
// lengths). End 1.
TAVIK_API void ddgetobjectdependencies1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind,
                                          std::int32_t* table_id, std::uint8_t* schema,
                                          std::int32_t* schema_length, std::uint8_t* name,
                                          std::int32_t* name_length, std::uint8_t* column,
                                          std::int32_t* column_length);
