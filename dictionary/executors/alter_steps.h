// What the ALTER TABLE actions share (alter_table.h): the statement's ALTER work record, and
// the conversion of the stored rows into a new table of the DDL transaction.
//
// Internal to the module.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::dictionary::executors {

// The statement's ALTER work record when the action names the table its begin found, else
// null.
std::int32_t* alter_work_of(std::int32_t* area, std::int32_t table);

// (alter_table_text.cpp) The next object id the statement reserved, into *id; -19089 past
// the reserved ones, or for another table than the begun one. A table constraint becomes the
// statement's action; a column's constraint belongs to the column's action.
std::int32_t reserved_id(std::int32_t* area, std::int32_t table, bool of_column, std::int32_t* id);

// The storage form of the table after its record length (work area) changed: compressed
// when the record is long and its estimate short.
std::int32_t table_form(std::int32_t record_length, std::int32_t estimate);

// The conversion of the stored rows at once, in two steps around the builders of the
// descriptor (exec/rowlayer/alter_conversion.h). The first opens a new table of `form` and
// the work area's key and record length for the DDL transaction (its block becomes the
// statement's rows table) and gives the caller's descriptor both tables' words, its
// capacity and the insertion point of added columns. The second hands the descriptor to the
// altered table's storage operation, which converts every row. Each: 0 or the error.
std::int32_t open_conversion(std::int32_t usr, const std::int32_t* area, std::int32_t* work, std::int32_t form,
                             std::span<std::int32_t> descriptor);
std::int32_t run_conversion(std::int32_t usr, const std::int32_t* area, std::span<std::int32_t> descriptor);
// (alter_table.cpp) The stored rows extended by the statement's added columns, each row
// given the default image (or its own sequence value) where they go: 0 or the error.
std::int32_t extend_rows(std::int32_t usr, std::int32_t* area, std::int32_t* work);
// The table's extended record in the catalog: 0, alter_end::row_missing or an error.
std::int32_t record_extension(std::int32_t usr, const std::int32_t* area);
// A descriptor builder's status: 1 (no room) is an inconsistency of the caller's.
std::int32_t built(std::int32_t status);

// (index_rebuild.cpp) Every index of the table laid out again over its first `key_columns`
// columns, which now make its key, and rebuilt from the rows of `record_length` bytes that
// the statement's conversion leaves: 0, 1 when an index record would be too long, or an
// error.
std::int32_t rebuild_indexes(std::int32_t usr, const std::int32_t* area, std::int32_t table, std::int32_t key_columns,
                             std::int32_t record_length);
// The index of constraint `constraint` (its TABLE_CONSTRAINTS kind, its `columns` key
// columns in KEY_COLUMN_USAGE) over the work area's table and key: built from the stored rows
// at the commit, or created empty. 0, 1 when its record would be too long, -10110 when the
// rows hold equal keys of a unique index, or an error.
std::int32_t build_key_index(std::int32_t usr, const std::int32_t* area, std::int32_t constraint, std::int32_t kind,
                             std::int32_t columns, bool from_rows);
// The storage's build request of that index, from which a check of the stored rows also
// reads the key's columns: 0, 1 when its record would be too long, or an error.
std::int32_t key_index_request(std::int32_t usr, const std::int32_t* area, std::int32_t constraint, std::int32_t kind,
                               std::int32_t columns, std::vector<std::int32_t>& request);

}  // namespace tavik::dictionary::executors
