// Re-creation of VARCHAR index tables, a service of the database upgrade: every index table
// of a user table (UNIQUE, INDEX, INDEX UNIQUE and FOREIGN KEY constraints) whose catalog
// row is not yet marked rebuilt is laid out again with the length fields of its varying
// columns and rebuilt from its base table's rows by the row layer's rebuild operation; the
// new key and record lengths go back into SYSTEM.TABLE_CONSTRAINTS. Records:
// dictionary/upgrade/varchar_index_records.h; the rebuild descriptor:
// exec/rowlayer/index_rebuild_descriptor.h.
//
// Every context is an internal statement context {result code, session block, statement
// object}; a reader loads its image into its context on its first call (`ucldu2_c`) and
// keeps it there for the following ones. Each routine leaves its result in context word 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Rebuilds every index the cursor yields, each shown as one indented line of its name. The
// context serves the cursor (its word 1 names the session). Result 0, 1 when an index record
// would exceed 16,000 bytes (that index keeps its old table), -11002 without the work area,
// -19007 for a catalog row that is missing, or the error of the failing service. The loaded
// statements of the four readers are appended to the caller's list of statements to release
// (`*count` raised by one for each). Indexes rebuilt before a failure stay rebuilt.
TAVIK_API void ucrxv2(std::int32_t* context, std::int32_t* statements, std::int32_t* count);
// The next index constraint not yet rebuilt, in key order, and its name (up to 128 bytes,
// `*name_length` its length): result 0, 1 when none is left.
TAVIK_API void ucgxt1(std::int32_t* context, std::int32_t* constraint, std::uint8_t* name, std::int32_t* name_length);
// Writes the constraint record's key figures into its TABLE_CONSTRAINTS row and marks it
// rebuilt (INITIALLY_DEFERRED "NO "): 0, -19007 when the row does not exist.
TAVIK_API void ucuxt1(std::int32_t* context, const std::int32_t* constraint);
// The base table of word 0 of the table record and its key constraint: 0, -19007 when
// either is missing.
TAVIK_API void ucgtb1(std::int32_t* context, std::int32_t* table);
// Key column `ordinal` of the constraint and its column: 0, 1 when either is missing;
// *descending 1 when the key column is not ascending.
TAVIK_API void ucgkc1_c(std::int32_t* context, std::int32_t table, std::int32_t constraint, std::int32_t ordinal,
                        std::int32_t* column, std::int32_t* descending);
// The table's column at INTERNAL_OFFSET word 1 of the column record: 0, 1 when there is none.
TAVIK_API void ucgpk1_c(std::int32_t* context, std::int32_t table, std::int32_t* column);
