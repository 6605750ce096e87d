// Catalog row primitives of table columns: a new column, the column-level ALTER TABLE
// actions at catalog level (type change, default, drop, a column joining the primary key,
// the record's varying part moving), reading one column or one key column, and the checks
// of what depends on a column. Results as in primitives.h.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

// The caller's description of a new column (ddico1_c). Length: a string's length, a
// number's precision, or a datetime's or an interval's size as the type's description gives
// it (every digit counted; the row keeps an interval's leading precision); scale: a number's
// scale, or a datetime's or an interval's fractional seconds precision. The LOB codes take
// their length from the two words of the 64-bit length. Flags are 0 for "NO ", else "YES";
// collation 0 for none.
namespace tavik::dictionary::primitives::new_column {
inline constexpr std::int32_t ordinal = 0;
inline constexpr std::int32_t name_length = 1;
inline constexpr std::int32_t domain = 2;  // 0 when none
inline constexpr std::int32_t type = 3;    // 1..35
inline constexpr std::int32_t length = 4;
inline constexpr std::int32_t scale = 5;
inline constexpr std::int32_t lob_length_high = 6;
inline constexpr std::int32_t lob_length_low = 7;
inline constexpr std::int32_t nullable = 8;
inline constexpr std::int32_t updatable = 9;
inline constexpr std::int32_t internal_length = 10;
inline constexpr std::int32_t internal_offset = 11;
inline constexpr std::int32_t collation = 12;
inline constexpr std::int32_t words = 13;
}  // namespace tavik::dictionary::primitives::new_column

// The caller's description of a column's new type (dduco1_c): the column by its internal
// offset, then the type as in new_column (length a string's length or a number's
// precision), the datetime precision and an interval's leading precision, the LOB length, the new internal
// length, and the collation and character set the column takes.
namespace tavik::dictionary::primitives::column_change {
inline constexpr std::int32_t internal_offset = 0;
inline constexpr std::int32_t type = 1;  // 1..35
inline constexpr std::int32_t length = 2;
inline constexpr std::int32_t scale = 3;
inline constexpr std::int32_t datetime_precision = 4;
inline constexpr std::int32_t interval_precision = 5;
inline constexpr std::int32_t lob_length_high = 6;
inline constexpr std::int32_t lob_length_low = 7;
inline constexpr std::int32_t internal_length = 8;
inline constexpr std::int32_t collation = 9;
inline constexpr std::int32_t charset = 10;
inline constexpr std::int32_t words = 11;
}  // namespace tavik::dictionary::primitives::column_change

// A column as ddgco1_c reads it. In: the name's length (by name), the ordinal position
// (by position) or the internal offset (by offset); out: every field. The type triple is
// ddeps1's; the varying offset is -1 when the column has none; the flags are 1 for "YES";
// the collation is 0 for a character set's default collation.
namespace tavik::dictionary::primitives::column_facts {
inline constexpr std::int32_t name_length = 0;
inline constexpr std::int32_t ordinal = 1;
inline constexpr std::int32_t internal_offset = 2;
inline constexpr std::int32_t domain = 3;  // 0 when none
inline constexpr std::int32_t type = 4;    // the type triple: code, then its two sizes
inline constexpr std::int32_t type_size = 5;
inline constexpr std::int32_t type_size2 = 6;
inline constexpr std::int32_t internal_length = 7;
inline constexpr std::int32_t vc_offset = 8;
inline constexpr std::int32_t nullable = 9;
inline constexpr std::int32_t updatable = 10;
inline constexpr std::int32_t has_default = 11;
inline constexpr std::int32_t collation = 12;
inline constexpr std::int32_t words = 13;
}  // namespace tavik::dictionary::primitives::column_facts

// A key column as ddgkc1_c reads it: its column's ordinal position, type triple
// (ddeps1's), internal length, offset and varying offset (-1 when none), and the key
// column's collation (0 when none).
namespace tavik::dictionary::primitives::key_column {
inline constexpr std::int32_t ordinal = 0;
inline constexpr std::int32_t type = 1;
inline constexpr std::int32_t type_size = 2;
inline constexpr std::int32_t type_size2 = 3;
inline constexpr std::int32_t internal_length = 4;
inline constexpr std::int32_t internal_offset = 5;
inline constexpr std::int32_t vc_offset = 6;
inline constexpr std::int32_t collation = 7;
inline constexpr std::int32_t words = 8;
}  // namespace tavik::dictionary::primitives::key_column

// What dddcr1_c answers about a dropped column: its ordinal position, internal offset and
// length, its length field's size (2, 3 or 4 bytes for a varying column, else 0), the sizes
// of the length fields of the varying columns before it (0 when it is not varying), and
// its type code.
namespace tavik::dictionary::primitives::dropped_column {
inline constexpr std::int32_t ordinal = 0;
inline constexpr std::int32_t internal_offset = 1;
inline constexpr std::int32_t internal_length = 2;
inline constexpr std::int32_t field_size = 3;
inline constexpr std::int32_t fields_before = 4;
inline constexpr std::int32_t type = 5;
inline constexpr std::int32_t words = 6;
}  // namespace tavik::dictionary::primitives::dropped_column

// ddgco1_c's access modes (any other: by internal offset).
namespace tavik::dictionary::primitives::column_access {
inline constexpr std::int32_t by_name = 1;
inline constexpr std::int32_t by_ordinal = 2;
inline constexpr std::int32_t by_offset = 3;
}  // namespace tavik::dictionary::primitives::column_access

// ddgcr1_c's check modes (any other: whether the column exists).
namespace tavik::dictionary::primitives::column_check {
inline constexpr std::int32_t drop = 1;     // may the column be dropped
inline constexpr std::int32_t keyless = 2;  // in no key, and used by nothing but CHECK constraints
inline constexpr std::int32_t unused = 3;   // used by nothing but CHECK constraints
}  // namespace tavik::dictionary::primitives::column_check

// ddgcc1_c's record: the table (in), one constraint that involves the column and its kind
// code (out: 1 PRIMARY KEY, 2 INDEX, 3 FOREIGN KEY, 4 INDEX UNIQUE, 5 UNIQUE, 7 CHECK).
namespace tavik::dictionary::primitives::column_constraint {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t constraint = 1;
inline constexpr std::int32_t kind = 2;
inline constexpr std::int32_t words = 3;
}  // namespace tavik::dictionary::primitives::column_constraint

// The longest column default COLUMNS holds itself, in characters; a longer one is stored as
// one blank. Defaults are national texts in their stored form, three bytes a character.
namespace tavik::dictionary::primitives::column_default {
inline constexpr std::int32_t max_characters = 400;
inline constexpr std::int32_t character_bytes = 3;
}  // namespace tavik::dictionary::primitives::column_default

// Inserts the COLUMNS row of a new column of table `table_id` named `name` (its length in
// the description), with its default of `default_length` characters (none below 1), and
// its use of its domain when it has one. 2 when the column or the domain use exists;
// -19089 for a type code outside 1..35 or a name longer than 128 bytes.
TAVIK_API void ddico1_c(std::int32_t* status, std::int32_t table_id, const std::int32_t* column,
                        const std::uint8_t* name, const std::uint8_t* default_text, std::int32_t default_length);
// ALTER COLUMN type at catalog level: the column of table `table_id` at the description's
// internal offset takes the new type; when its internal length changed, the columns after
// it are laid out again behind it. -19089 for a type code outside 1..35; -19007 when the
// table has no column at that offset.
TAVIK_API void dduco1_c(std::int32_t* status, std::int32_t table_id, const std::int32_t* change);
// Reads one column of table `table_id` into `column` and its name into `name` (128
// bytes): status word 0 on entry is the open code. 1 when there is no such column.
TAVIK_API void ddgco1_c(std::int32_t* status, std::int32_t mode, std::int32_t table_id, std::int32_t* column,
                        std::uint8_t* name);
// Copies the default of column `source` of table `source_table` into column `target` of
// table `target_table`. 1 when either column does not exist.
TAVIK_API void ddcdf1_c(std::int32_t* status, std::int32_t source_table, const std::uint8_t* source,
                        std::int32_t source_length, std::int32_t target_table, const std::uint8_t* target,
                        std::int32_t target_length);
// SET (flag not 0) or DROP (flag 0) DEFAULT of column `name` of table `table_id`, carried
// to the Level-2 view columns that show it; the column's uses of sequences go. The default
// is a national text of `default_length` characters (at most 400). 1 when the column does
// not exist; -19089 for a longer default.
TAVIK_API void ddudf1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t flag, const std::uint8_t* default_text,
                        std::int32_t default_length);
// The key column at ordinal position `position` of constraint `constraint_id` of table
// `table_id` and its column; *ascending 1 for an ascending key column, else 0. 1 when the
// key column or its column does not exist.
TAVIK_API void ddgkc1_c(std::int32_t* status, std::int32_t table_id, std::int32_t constraint_id,
                        std::int32_t position, std::int32_t* column, std::int32_t* ascending);
// Adds `shift` to the internal offset of every column of table `table_id` and gives each
// varying column its length field's offset, counted back from `record_length` in offset
// order. 0, or -19007 when an update fails.
TAVIK_API void dduvc1_c(std::int32_t* status, std::int32_t table_id, std::int32_t record_length,
                        std::int32_t shift);
// DROP COLUMN at catalog level: deletes column `name` of table `table_id` and the rows
// that name it, closes the gap it leaves in the other columns' offsets and positions and
// in the Level-2 views of the table, and answers its facts in `facts`. 1 when the column
// does not exist.
TAVIK_API void dddcr1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t* facts);
// Column `name` of table `table_id` takes key offset *key_offset in the record and
// becomes NOT NULL: at offset 0 in place of the table's internal key, which goes, else
// before the columns from that offset on. *key_offset answers the column's old internal
// offset, *length its internal length. 1 when the column does not exist; -19007 when a
// first key column finds no internal key at offset 0.
TAVIK_API void ddapk1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t* key_offset, std::int32_t* length);
// *sum: over the columns of table `id` (or, when it has none, over the key columns of
// constraint `id`), each column's maximum length, else precision, else datetime precision
// (0 when none), plus 2. -19007 when a key column has no column.
TAVIK_API void ddx3r1_c(std::int32_t* status, std::int32_t id, std::int32_t* sum);
// Whether column `name` of table `table_id` may be dropped or changed, by check `mode`
// (column_check): 0 yes; 5 a key or another object depends on it; 3 (mode 3, and mode 2
// outside keys) an object other than a CHECK constraint uses it; 1 no such column.
TAVIK_API void ddgcr1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t mode);
// The constraints of the record's table that involve column `name`, one per call (a
// cursor: status word 0 nonzero for the first): CHECK constraints that use it, then keys
// (not the internal key) that contain it. 1 after the last.
TAVIK_API void ddgcc1_c(std::int32_t* status, std::int32_t* record, const std::uint8_t* name,
                        std::int32_t name_length);
