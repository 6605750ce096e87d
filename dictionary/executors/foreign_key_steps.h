// The steps of a foreign key that CREATE TABLE and ALTER TABLE share (create_table.cpp): the
// referenced table, its key and columns, the REFERENCES privilege, the exclusive open of the
// referenced table, and the TABLE_CONSTRAINTS row of an index whose key is complete.
//
// Internal to the module.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/objects.h"

namespace tavik::dictionary::executors::foreign_key_steps {

struct ForeignKeyRequest {
  Name name;
  ColumnNames columns;
  Name referenced_schema;
  Name referenced_table;
  ColumnNames referenced;
  std::span<std::int32_t> flags;
  std::int32_t delete_rule = 0;
};

using BaseTable = std::array<std::int32_t, primitives::records::base_table::words>;

// The referenced table (the work area's own when `self`): 0, or CREATE TABLE's refusals
// add_foreign_key::no_table and null_databank, or an error.
std::int32_t referenced_table(std::int32_t usr, const std::int32_t* area, const ForeignKeyRequest& rq, bool self,
                              BaseTable& table);
// The referenced key's constraint: 0, add_foreign_key::column_count_differs or no_key, or an
// error.
std::int32_t referenced_key(std::int32_t usr, const ForeignKeyRequest& rq, const BaseTable& table,
                            std::int32_t* constraint);
// The referenced column of key column k: by its name, or as the k-th column of the key.
std::int32_t referenced_column(std::int32_t usr, const ForeignKeyRequest& rq, std::int32_t table,
                               std::int32_t constraint, std::int32_t k, Name& name,
                               std::array<std::int32_t, primitives::column_facts::words>& facts);
// Whether the current ident holds the REFERENCES privilege on the column; *error an error.
bool held_references(std::int32_t usr, const std::int32_t* area, std::int32_t table, const Name& column,
                     std::int32_t* error);
// Opens the referenced table exclusively for the rest of the transaction: 0, -16003 or
// -16004 (also in the session's error word), or an error. *opened (when given) its access
// block, 0 when the transaction held it already.
std::int32_t open_referenced(std::int32_t usr, const BaseTable& table, std::int32_t* opened = nullptr);
// The result of opening the other table of a foreign key: the kernel's lock refusals
// -16001 and -16002 become -16003 and -16004, also in the session's error word.
std::int32_t as_referential_lock(std::int32_t usr, std::int32_t r);
// The REFER_CONSTRAINTS row of foreign key `id` of the table (schema and name as given) on
// key `key` of the referenced table and, for a delete rule that acts, its generated trigger:
// 0, -19007 for a refusal, or an error.
std::int32_t reference_rows(std::int32_t usr, const Name& schema, const Name& table_name, std::int32_t table,
                            std::int32_t id, const Name& name, const ForeignKeyRequest& fk, const BaseTable& target,
                            std::int32_t key);
// The index's TABLE_CONSTRAINTS row, once its key is completed with the work area's primary
// key; `record` keeps the row. `too_long` when the index record is too long.
std::int32_t index_row(std::int32_t usr, const std::int32_t* area, std::int32_t kind, std::int32_t id, IndexKey& key,
                       std::int32_t too_long, std::span<std::int32_t, primitives::new_constraint::words> record);

}  // namespace tavik::dictionary::executors::foreign_key_steps
