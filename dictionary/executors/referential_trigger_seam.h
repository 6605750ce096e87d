// SEAM, to be replaced: the referential action of a FOREIGN KEY with the delete rule CASCADE,
// SET NULL or SET DEFAULT is stored as a system-generated trigger by the module's referential
// trigger texts, which are built beside this change. Until they join it, CREATE TABLE calls
// this stand-in, which stores nothing and answers 0. When they join, its one call goes to
// their entry with the same arguments, and this file and its source go away.
#pragma once

#include <cstdint>

namespace tavik::dictionary::executors {

// The referencing table's schema and name, its key column names one after the other and
// their lengths, the referenced schema (empty: none written), table and its id, the named
// referenced columns (count 0: its primary key), the constraint's name and id; status word 0
// on entry the delete rule.
struct ReferentialAction {
  const std::uint8_t* schema;
  std::int32_t schema_length;
  const std::uint8_t* table;
  std::int32_t table_length;
  std::int32_t key_columns;
  const std::uint8_t* columns;
  const std::int32_t* column_lengths;
  const std::uint8_t* referenced_schema;
  std::int32_t referenced_schema_length;
  const std::uint8_t* referenced_table;
  std::int32_t referenced_table_length;
  std::int32_t referenced_table_id;
  std::int32_t referenced_columns;
  const std::uint8_t* referenced_names;
  const std::int32_t* referenced_lengths;
  const std::uint8_t* constraint;
  std::int32_t constraint_length;
  std::int32_t constraint_id;
};

void store_referential_action(std::int32_t* status, const ReferentialAction& action);

}  // namespace tavik::dictionary::executors
