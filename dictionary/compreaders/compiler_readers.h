// The catalog readers of the compilers: name resolution along the SQL path, the table,
// column, index, trigger, check and domain descriptions copied out of the descriptor caches
// (dictionary/tablecache), their stored syntax trees, and the privilege, routine, sequence,
// index, collation and stored-path readers that ask the catalog through the thread's
// internal statements. No caller ever holds a package: each reader takes one, copies what
// the caller needs and gives it back before it returns, or, during a compile's phases,
// leaves a table's package to the thread's keep (TableKeep, reader_support.h).
//
// Every reader takes the status record first: word 0 the result (on entry, where said, an
// option), word 1 the calling session (its USR index). A result of 1 means "not found"
// unless said otherwise; the name resolvers answer 2 for a name that resolves to nothing.
// Names are buffers of 128 bytes with their lengths beside them. Record layouts:
// dictionary/readers/package_layout.h and compreaders_layout.h.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Tables, columns, indexes, triggers and checks ------------------------------------------
// A table, view or synonym by schema and name (the schema empty: along the path), or by the
// id in description word 0 when both lengths are below 1. Status non-zero on entry asks for
// the storage statistics of a base table. Result 0 with the stored schema and name in the
// buffers, the kind (1 base table, 2 view) and the 18-word description; 2 when the name
// resolves to nothing; errors as they come.
TAVIK_API void ddlta2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* kind, std::int32_t* description);
// The catalog's table, view or synonym of exactly that schema and name: the id (0 and status
// 1 when there is none), entered in the table name index.
TAVIK_API void ddlta1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_offset,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_offset,
                        std::int32_t name_length, std::int32_t* table_id);
// A column by name (*name_length above 0) or by number: the name and number, the 12-word
// description, the default (3 bytes a character, at most compiler_default_characters of
// them) with its length in characters, and 32 bytes of low and high values (16 zero bytes
// and 16 bytes 255 when the column has none). Status 1 when the table or column is not found.
TAVIK_API void ddlca2_c(std::int32_t* status, std::int32_t table_id, std::uint8_t* name, std::int32_t* name_length,
                        std::int32_t* column_number, std::int32_t* description, std::uint8_t* default_text,
                        std::int32_t* default_length, std::uint8_t* low_high);
// The index with that id of a table: the 10-word description; statistics when the status is
// non-zero on entry, of the kernel's table (index kind 1, the primary key) or index.
// Status 1 for a view, an unknown index or table.
TAVIK_API void ddlia2_c(std::int32_t* status, std::int32_t table_id, std::int32_t index_id,
                        std::int32_t* index_kind, std::int32_t* description);
// The n-th index (n the status on entry, from 0): INDEX_TYPE, INDEX_ID, COLUMN_CNT,
// CLEAN_FLAG and the key column entries (at most compiler_index_columns of them) into the
// area. Status 1 when n is not below the number of indexes.
TAVIK_API void ddlci2_c(std::int32_t* status, std::int32_t table_id, std::int32_t* area);
// The check constraint after *id (0: the first) of a table (domain id 0) or of a domain.
// Status 1 when there is none after it.
TAVIK_API void ddlcc2_c(std::int32_t* status, std::int32_t table_id, std::int32_t domain_id, std::int32_t* id);
// The n-th trigger (n the status on entry, from 0) of the table for the event (1 INSERT,
// 2 UPDATE, 3 DELETE): 11 words. Result n + 1, or 0 when there is no such trigger.
TAVIK_API void ddltr2_c(std::int32_t* status, std::int32_t table_id, std::int32_t event, std::int32_t* trigger);
// The length and the bytes of a stored syntax tree: kind 1 a view's definition (sub-object
// id = object id) or a table's check constraint, kind 2 a domain's check constraint. The
// trees of views and checks are kept in their packages after their first read. ddlra2_c:
// *length on entry the buffer's capacity, on return the bytes delivered.
TAVIK_API void ddlla2_c(std::int32_t* status, std::int32_t object_id, std::int32_t sub_object_id, std::int32_t kind,
                        std::int32_t version, std::int32_t* length);
TAVIK_API void ddlra2_c(std::int32_t* status, std::int32_t object_id, std::int32_t sub_object_id, std::int32_t kind,
                        std::int32_t version, std::uint8_t* buffer, std::int32_t* length);

// --- Domains ------------------------------------------------------------------------------------
// A domain by schema and name as ddlta2 resolves a table, or by *domain_id when the name
// length is below 1: the stored names, the id, the 6-word description, the default (3 bytes
// a character, at most compiler_default_characters) and its length in characters; then
// the session's right to use it, whose status is the result. 2 when the name resolves to
// nothing.
TAVIK_API void ddlda2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* domain_id, std::int32_t* description,
                      std::uint8_t* default_text, std::int32_t* default_length);
// The catalog's domain of exactly that schema and name: the id, 0 and status 1 when none.
TAVIK_API void ddlda1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_offset,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_offset,
                        std::int32_t name_length, std::int32_t* domain_id);
// Status 0 when the session may use the domain (its creator, or a grant to the name whose
// rights apply or to PUBLIC).
TAVIK_API void ddldp2_c(std::int32_t* status, std::int32_t domain_id);

// --- The session ------------------------------------------------------------------------------
// The name whose rights apply to the session (128 bytes, blank-padded) and its length
// without trailing blanks: the alternate user's (SYSTEM for the system's own schemas), else
// the current level's ident.
TAVIK_API void ddlus2(std::int32_t* status, std::uint8_t* name, std::int32_t* length);
// An installation parameter of the storage kernel, for the optimizer.
TAVIK_API std::int32_t ddipv1_c(std::int32_t number);

// --- Privileges ----------------------------------------------------------------------------------
// Privilege codes: 0 none, 1 SELECT, 2 INSERT, 3 DELETE, 4 UPDATE, 5 REFERENCES, 6 LOAD.
// The privileges `first` and `second` (0: only the first) of the name whose rights apply on a
// table. The creator of a base table holds every privilege: 0 at once, *result unchanged.
// Otherwise from the catalog: 0 when both are held (*result the number of their grants on
// some columns only); 1 when not both are held, held[0] and held[1] set to 1 for the one that
// is; 3 when the name holds no privilege on the table; 2 for a code above 6.
TAVIK_API void ddltp2_c(std::int32_t* status, std::int32_t first, std::int32_t second, std::int32_t table_id,
                        std::int32_t* result, std::int32_t* held);
// The privilege (1, 2, 4 or 5; another code gives 2) on one column: 0 when held, by the
// table's creator or through a grant to the name or to PUBLIC.
TAVIK_API void ddlcp2_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, std::int32_t privilege);

// --- Stored paths, routines and their texts ------------------------------------------------------
// The schema (128 bytes at schema + offset, blank-filled) and the SQL path (387 bytes, its
// length) stored with a view or routine; without a stored path, the path of its schema alone.
TAVIK_API void ddlvc2_c(std::int32_t* status, std::int32_t object_id, std::uint8_t* schema, std::int32_t offset,
                        std::uint8_t* path, std::int32_t* path_length);
// A procedure (kind 0) or function (kind 1) by name (the schema empty: along the path) or by
// the id in description word 0: the status on entry is the mode, 2 by id, 1 by name with the
// privilege test, another value by name without it. The stored names (by id; by name the
// schema it was found in when none was given) and the 10-word description.
TAVIK_API void ddlpr1_c(std::int32_t* status, std::int32_t kind, std::uint8_t* schema, std::int32_t* schema_length,
                        std::uint8_t* name, std::int32_t* name_length, std::int32_t* description);
TAVIK_API void ddlpr2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* description);
// As ddlpr1_c for a function; the description then counts one result and every parameter an
// input.
TAVIK_API void ddlfu2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* description);
// One parameter of a routine: the 5-word description (mode 1 IN, 2 INOUT, 3 OUT; domain, 0
// for none; type, size, decimals) and its name (128 bytes) with its length.
TAVIK_API void ddlpp2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t number,
                        std::int32_t* description, std::uint8_t* name, std::int32_t* name_length);
// The result parameter of a function with that ordinal position: type, size and decimals,
// and its name.
TAVIK_API void ddlpc2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t number, std::int32_t* type,
                        std::uint8_t* name, std::int32_t* name_length);
// At most `count` characters (3 bytes each) of a routine's source text from the 0-based
// character `first` on, with the path (387 bytes) and schema stored with it. Status 1 when no
// character was read.
TAVIK_API void ddlps2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t first, std::int32_t count,
                        std::uint8_t* text, std::int32_t* text_length, std::uint8_t* path,
                        std::int32_t* path_length, std::uint8_t* schema, std::int32_t* schema_length);

// --- Sequences, indexes, domain users and collations ----------------------------------------------
// A sequence by name or by the id in description word 0: the status on entry is the mode, 1
// by id, 0 by name with the privilege test, another value by name without it. The names as
// ddlpr1_c and the 8-word description.
TAVIK_API void ddlse2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* description);
// An index or key constraint of the table by schema and name: the id; 1 when there is no such
// name (or it names a check constraint), 2 when it belongs to another table.
TAVIK_API void ddlin2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t table_id, std::int32_t* id);
// The columns that use a domain, one a call: a positive status on entry starts, 0 continues.
// The table id, its schema and name, the column name; 0 and empty when no row comes.
TAVIK_API void ddldd2_c(std::int32_t* status, std::int32_t domain_id, std::int32_t* table_id, std::uint8_t* schema,
                        std::int32_t* schema_length, std::uint8_t* table, std::int32_t* table_length,
                        std::uint8_t* column, std::int32_t* column_length);
// A collation by the given id when *id is non-zero (its schema and name back), otherwise by
// name: with its schema, or along the path and then in INFORMATION_SCHEMA. On failure *id 0.
TAVIK_API void ddlcs2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* id);
// Sets parameter k of statement stm to the session's SQL path (status record {_, session});
// during CREATE SCHEMA to the schema being created alone. *move_status: the move's result.
TAVIK_API void ddlph2_c(std::int32_t* move_status, std::int32_t stm, std::int32_t k, const std::int32_t* status);
