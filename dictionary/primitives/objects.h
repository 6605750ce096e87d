// Catalog row primitives of objects and tables: the OBJECTS rows of named objects (insert,
// alteration stamp, lookup with its use check, comments), the column uses of objects, the
// TABLES rows (insert, Level-2 updates, statistics) and the resolution of table names along
// the SQL path. Each runs its own precompiled statement in its statement slot (frame.h);
// results as in primitives.h.
//
// Names are a byte buffer and a byte length; a schema of length 0 stands for the dictionary
// work's default schema, or for the session's SQL path where the routine says so. A name
// returned into a caller's buffer needs room for 128 bytes.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"
#include "dictionary/readers/package_layout.h"

// The callers' word records. They are exchanged with the DDL executors and utilities, so the
// word order is fixed.
namespace tavik::dictionary::primitives::records {

// dditb1: a new table.
namespace new_table {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t kind = 1;  // 1 BASE TABLE, 2 VIEW
inline constexpr std::int32_t columns = 2;
inline constexpr std::int32_t record_length = 3;
inline constexpr std::int32_t databank = 4;
inline constexpr std::int32_t level2_approved = 5;  // nonzero: "YES"
inline constexpr std::int32_t words = 6;
}  // namespace new_table

// ddust1: the statistics of a table, a column or an index, and the buffer beside it.
namespace statistics {
inline constexpr std::int32_t table = 0;
inline constexpr std::int32_t constraint = 1;
inline constexpr std::int32_t table_cardinality = 2;   // negative: none
inline constexpr std::int32_t column_cardinality = 3;  // -1: none
inline constexpr std::int32_t non_null = 4;
inline constexpr std::int32_t column_name_length = 5;
inline constexpr std::int32_t words = 6;
// Modes (status word 0 on entry).
inline constexpr std::int32_t of_table = 1;
inline constexpr std::int32_t of_column = 2;
inline constexpr std::int32_t of_index = 3;
// The buffer: the column name, then the 16-byte low and high values.
inline constexpr std::int32_t column_name_at = 0;
inline constexpr std::int32_t value_bytes = dictionary::value_bytes;
inline constexpr std::int32_t low_value_at = column_name_at + dictionary::name_bytes;
inline constexpr std::int32_t high_value_at = low_value_at + value_bytes;
inline constexpr std::int32_t buffer_bytes = high_value_at + value_bytes;
}  // namespace statistics

// ddgtx1_c: a base table found by name.
namespace base_table {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t key_constraint = 1;  // its PRIMARY KEY or INTERNAL KEY
inline constexpr std::int32_t databank = 2;
inline constexpr std::int32_t key_columns = 3;
inline constexpr std::int32_t key_length = 4;
inline constexpr std::int32_t columns = 5;
inline constexpr std::int32_t record_length = 6;
inline constexpr std::int32_t words = 7;
}  // namespace base_table

// ddgtb1: the result kind.
namespace table_found {
inline constexpr std::int32_t base_table = 1;
inline constexpr std::int32_t base_table_by_synonym = 2;
inline constexpr std::int32_t view = 3;
inline constexpr std::int32_t view_by_synonym = 4;
}  // namespace table_found

}  // namespace tavik::dictionary::primitives::records

// --- Objects -------------------------------------------------------------------------------------
// A new OBJECTS row of object kind `kind` (the object kind code table), stamped; 2 when the id
// exists or, for BASE TABLE, VIEW and SYNONYM, one of those three has the schema and name.
TAVIK_API void ddiob1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t kind, std::int32_t id);
// OBJECT_ALTERED of the object becomes now.
TAVIK_API void ddaob1_c(std::int32_t* status, std::int32_t id);
// The object of a kind by schema and name into *id; status word 0 nonzero on entry asks
// whether it is still in use (answer 2). 4 for a kind that is not searched.
TAVIK_API void ddgob1_c(std::int32_t* status, std::int32_t* id, const std::uint8_t* schema,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t kind);
// COMMENT ON an object, or on a column of a table or view (kind 8): REMARKS becomes the
// national text in its stored form, three bytes a character (`text_length` characters).
TAVIK_API void ddicm1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, const std::uint8_t* column,
                        std::int32_t column_length, std::int32_t kind, const std::uint8_t* text,
                        std::int32_t text_length);
// An object (kind 7, 11, 12, 13, 16 for a CHECK, 22) uses a column of a table (one blank: the
// whole table) for a privilege kind; 0 for a use that needs no privilege (a blank privilege).
TAVIK_API void ddocr1_c(std::int32_t* status, std::int32_t user, std::int32_t user_kind, std::int32_t table,
                        const std::uint8_t* column, std::int32_t column_length, std::int32_t privilege);

// --- Tables ----------------------------------------------------------------------------------------
// A new TABLES row from the record (records::new_table).
TAVIK_API void dditb1(std::int32_t* status, const std::int32_t* table_record);
// A Level-2 column was added: the table's column count and record length, its primary key's
// column count and length.
TAVIK_API void ddutx1(std::int32_t* status, const std::int32_t* table, const std::int32_t* key_columns,
                      const std::int32_t* key_length, const std::int32_t* columns,
                      const std::int32_t* record_length);
// The table's Level-2 approval is cleared.
TAVIK_API void ddutb1_c(std::int32_t* status, std::int32_t table);
// The key and index constraints of every base table of the databank are marked inconsistent.
TAVIK_API void ddutl1_c(std::int32_t* status, std::int32_t databank);
// UPDATE STATISTICS of a table, column or index (mode in status word 0, records::statistics).
TAVIK_API void ddust1(std::int32_t* status, const std::int32_t* statistics_record, const std::uint8_t* buffer);

// --- Table names -----------------------------------------------------------------------------------
// A table, view or synonym by name, along the SQL path when *schema_length is 0 (status word
// 0: the open code); its id and result kind (records::table_found), and the schema and name
// of the object found into the caller's buffers.
TAVIK_API void ddgtb1(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* id, std::int32_t* kind);
// A base table by name, along the SQL path when the schema length is 0 (status word 0: the
// open code): the record records::base_table.
TAVIK_API void ddgtx1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* table_record);
// The base tables of a schema (of all schemas when *schema_length is 0) in name order, one a
// call (a cursor: status word 0 nonzero on the first call, 0 for the next); each its id,
// schema and name.
TAVIK_API void ddgtl1(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* id);
