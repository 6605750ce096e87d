// Referential actions as system-generated triggers: a foreign key whose delete rule is
// CASCADE, SET NULL or SET DEFAULT is carried out by an AFTER DELETE trigger on the
// referenced table, written here as SQL/PSM text and stored like a user's trigger (its
// SOURCE_DEFINITION rows, its TRIGGERS and OBJECTS rows). The stored-routine compiler
// compiles it later.
//
// Names are byte buffers with byte lengths; a list of names is given as the names one after
// the other and an array of their lengths. The status record is {result, session}.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dictionary/primitives/primitives.h"
#include "runtime/platform/api.h"

namespace tavik::dictionary::executors::referential {

// The delete rules ddond2_c carries out (status word 0 on entry).
namespace delete_rule {
inline constexpr std::int32_t cascade = 1;
inline constexpr std::int32_t set_null = 2;
inline constexpr std::int32_t set_default = 3;
}  // namespace delete_rule

// The modes of ddgpc2_c.
namespace column_list {
inline constexpr std::int32_t names = 1;     // the i-th name, quoted
inline constexpr std::int32_t variables = 2;  // "V" and i
}  // namespace column_list

// "Illegal character found when converting from ASCII to UNICODE"
inline constexpr std::int32_t conversion_failed = -10402;
// The trigger's name is this prefix and its sysid in decimal.
inline constexpr std::string_view trigger_prefix = "SQL_SYSTEM_GENERATED_TRIGGER_";

// What the trigger's text is made of, every name resolved and unquoted. An empty referenced
// schema leaves the referenced table unqualified.
struct Action {
  std::int32_t rule = delete_rule::cascade;
  std::int32_t trigger_id = 0;
  std::string_view schema;
  std::string_view table;
  std::string_view referenced_schema;
  std::string_view referenced_table;
  std::string_view constraint;
  std::span<const std::string> columns;             // the referencing key columns
  std::span<const std::string> referenced_columns;  // as many, in the same order
};

// The name between double quotes, its double quotes doubled.
std::string quoted(std::string_view name);
// The trigger's row variable for a referencing table of that name.
std::string row_variable(std::string_view table);
// The whole text of the trigger.
std::string trigger_text(const Action& action);

}  // namespace tavik::dictionary::executors::referential

// Writes the quoted identifier of the first n bytes of `name` at the start of `buffer`
// (room for 2n + 2 bytes) and its length into *length.
TAVIK_API void ddquo2_c(std::uint8_t* buffer, std::int32_t* length, const std::uint8_t* name, std::int32_t n);
// The i-th (from 1) entry of a column list into `buffer` (room for 258 bytes), its length
// into *length. Mode 1: the i-th of the `count` names, quoted; with count 0 the column of
// table `table_id` that starts at record offset *offset, quoted, and *offset advanced by its
// length, so that calls for i = 1, 2, ... from offset 0 give the table's primary-key columns
// in storage order. Mode 2: "V" and i. Status: 0; 1 when the table has no column at the
// offset; -19089 for another mode or an i outside the list.
TAVIK_API void ddgpc2_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* length, std::int32_t mode,
                        std::int32_t i, std::int32_t count, const std::uint8_t* names, const std::int32_t* lengths,
                        std::int32_t table_id, std::int32_t* offset);
// The referential action of foreign key `constraint_id` of table schema.table as a
// system-generated trigger on the referenced table `referenced_table_id`: its text stored
// in SOURCE_DEFINITION rows of 800 characters, its TRIGGERS row and its OBJECTS row (kind
// GENERATED, in the referenced schema, or the default schema when that is empty). Status
// word 0 on entry is the delete rule (delete_rule). With `referenced_count` 0 the referenced
// columns are the referenced table's primary-key columns. Results: 0; -19075 outside
// dictionary work; -19089 for another rule or a column count that does not fit; -10402 when
// the text cannot take the national form; the failing primitive's status otherwise.
TAVIK_API void ddond2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t key_count,
                        const std::uint8_t* columns, const std::int32_t* column_lengths,
                        const std::uint8_t* referenced_schema, std::int32_t referenced_schema_length,
                        const std::uint8_t* referenced_table, std::int32_t referenced_table_length,
                        std::int32_t referenced_table_id, std::int32_t referenced_count,
                        const std::uint8_t* referenced_columns, const std::int32_t* referenced_column_lengths,
                        const std::uint8_t* constraint, std::int32_t constraint_length, std::int32_t constraint_id);
