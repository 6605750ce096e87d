// Catalog row primitives of tables and views: the generic record reader, the drops of a
// table or a view with every catalog row that describes it, the VIEWS row, the uses of a
// view, its stored syntax trees, and the Level-2 view columns and restrictions. Results as
// in primitives.h.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

// The caller's table descriptor of ddggr1: the table whose records are read.
namespace tavik::dictionary::primitives::table_descriptor {
inline constexpr std::int32_t databank = 0;
inline constexpr std::int32_t table = 1;
inline constexpr std::int32_t kind = 2;  // 1, a base table
inline constexpr std::int32_t key_length = 3;
inline constexpr std::int32_t record_length = 4;
inline constexpr std::int32_t words = 5;
inline constexpr std::int32_t max_record_length = 16000;  // bytes the record buffer holds
}  // namespace tavik::dictionary::primitives::table_descriptor

// The fixed widths of the Level-2 restriction terms of ddivr1_c and ddirs1_c.
namespace tavik::dictionary::primitives::restriction {
inline constexpr std::int32_t logical_operator_bytes = 3;     // "AND", "OR ", ...
inline constexpr std::int32_t relational_operator_bytes = 2;  // "= ", "<>", ...
inline constexpr std::int32_t value_bytes = 64;
}  // namespace tavik::dictionary::primitives::restriction

// The longest view definition VIEWS holds itself, in characters; a longer one is stored as
// one blank (its text lies in SOURCE_DEFINITION).
namespace tavik::dictionary::primitives::view_definition {
inline constexpr std::int32_t max_characters = 400;
inline constexpr std::int32_t character_bytes = 3;  // national texts come in their stored form
}  // namespace tavik::dictionary::primitives::view_definition

// Reads every record of a table, one per call, in key order: status word 0 on entry 1
// (read access, opened without databank bookkeeping), 2 (read access) or 3 (write access)
// for the first record, 0 for the next; the record's bytes in the catalog record layout into `record` (at least the
// descriptor's record length). 1 after the last record; -19089 for another mode or a
// record length outside 1..16,000.
TAVIK_API void ddggr1(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* record);

// DROP TABLE at catalog level, one table per call: status word 0 on entry 1 the table
// *table_id, 2 the next table of databank *databank_id, 3 the next base table of the schema
// (2 and 3 start a scan; 0 continues it). The table's information package is released
// first. Answers the table, its databank, its key length and its record length.
TAVIK_API void dddtb1_c(std::int32_t* status, std::int32_t* table_id, std::int32_t* databank_id,
                        const std::uint8_t* schema, std::int32_t schema_length, std::int32_t* key_length,
                        std::int32_t* record_length);
// Inserts the VIEWS row; the flags are 0 for "NO ", else "YES"; the definition is a national
// text of `definition_length` characters (three bytes each). 2 on duplicate.
TAVIK_API void ddivw1_c(std::int32_t* status, std::int32_t view_id, const std::uint8_t* check_option,
                        std::int32_t check_option_length, std::int32_t updatable, std::int32_t instead_of,
                        const std::uint8_t* definition, std::int32_t definition_length);
// DROP VIEW at catalog level: status word 0 on entry 1 the view *view_id, 2 or 0 the first
// remaining view of the schema (its id into *view_id). 1 when there is none.
TAVIK_API void dddvw1_c(std::int32_t* status, std::int32_t* view_id, const std::uint8_t* schema,
                        std::int32_t schema_length);
// Records that a view uses a table or view; *used_kind 1 base table, 2 view; *level2 1 when
// the used object is approved for Level 2. 1 when the used object is not in TABLES.
TAVIK_API void ddivd1_c(std::int32_t* status, std::int32_t view_id, std::int32_t used_id, std::int32_t* used_kind,
                        std::int32_t* level2);
// The views that use an object (kind 6 a base table, else a view), one per call (a cursor:
// status word 0 nonzero for the first). 1 at the end.
TAVIK_API void dddvd1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t* view_id);
// Deletes the stored syntax trees of the views that use a base table, one view per call (a
// cursor), or with table 0 every stored syntax tree at once.
TAVIK_API void dddas1_c(std::int32_t* status, std::int32_t* view_id, std::int32_t table_id);
// A Level-2 view column and the base table column behind it. 1 when the underlying object
// is not in TABLES (or is a view without that column), 2 on duplicate.
TAVIK_API void ddivc1_c(std::int32_t* status, std::int32_t view_id, std::int32_t view_column, std::int32_t under_id,
                        std::int32_t under_column);
// One term of a Level-2 view's restriction. 2 on duplicate.
TAVIK_API void ddivr1_c(std::int32_t* status, std::int32_t view_id, std::int32_t sequence,
                        const std::uint8_t* logical_operator, std::int32_t base_table, std::int32_t base_column,
                        const std::uint8_t* relational_operator, std::int32_t value_length,
                        const std::uint8_t* value);
// One term of a Level-2 domain's restriction. 2 on duplicate.
TAVIK_API void ddirs1_c(std::int32_t* status, std::int32_t domain_id, std::int32_t sequence,
                        const std::uint8_t* logical_operator, const std::uint8_t* relational_operator,
                        std::int32_t value_length, const std::uint8_t* value);
