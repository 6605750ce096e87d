// CREATE INDEX at catalog level: a secondary index on an existing base table, its catalog
// rows, and the index in storage, built from the table's rows when the transaction commits
// (created empty while a CREATE SCHEMA is in progress).
//
// Status records are {result, session}. Results: 0 done, a small positive refusal
// (create_index below) or a negative error; a failed call leaves its rows to the rollback
// of the dictionary work. Names are a byte buffer and a byte length (length 0: not given).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// The most columns of an index.
inline constexpr std::int32_t max_index_columns = 32;

// The column words of an index, in: 0 ascending, -1 descending, a collation's id (ascending
// with it) or its negation (descending with it); out with refusal no_column: 1 for a column
// the table does not have, 0 for the others.
namespace index_word {
inline constexpr std::int32_t ascending = 0;
inline constexpr std::int32_t descending = -1;
inline constexpr std::int32_t missing = 1;
}  // namespace index_word

namespace create_index {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t no_table = 2;  // or its databank
inline constexpr std::int32_t no_column = 3;
inline constexpr std::int32_t record_too_long = 4;
inline constexpr std::int32_t too_many_columns = 5;
inline constexpr std::int32_t duplicate_keys = 6;
inline constexpr std::int32_t unique_needs_logging = 7;  // a databank neither TRANS nor LOG
inline constexpr std::int32_t other_schema = 8;
inline constexpr std::int32_t not_owner = 9;
inline constexpr std::int32_t large_object = 10;
inline constexpr std::int32_t not_character = 11;  // a collation or direction word above 1
}  // namespace create_index

}  // namespace tavik::dictionary::executors

// CREATE [UNIQUE] INDEX name ON table (columns): *index_id the new index's id. `names` holds
// the `count` column names one after the other, `lengths` their lengths, `words` one word
// a column (index_word).
TAVIK_API void v82_ddcix3(std::int32_t* status, std::int32_t* index_id, const std::int32_t* unique,
                          const std::uint8_t* index_schema, const std::int32_t* index_schema_length,
                          const std::uint8_t* index_name, const std::int32_t* index_name_length,
                          const std::uint8_t* table_schema, const std::int32_t* table_schema_length,
                          const std::uint8_t* table_name, const std::int32_t* table_name_length,
                          const std::int32_t* count, const std::uint8_t* names, const std::int32_t* lengths,
                          std::int32_t* words);
