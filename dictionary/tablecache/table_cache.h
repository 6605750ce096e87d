// The descriptor caches: table information packages (TIP), the table name index (TIX) and
// domain information packages (DIP), records of the SQL pool shared by every session
// (layouts in dictionary/readers/package_layout.h).
//
// A lookup finds the package of an id in its cache or builds it from the catalog through
// the calling thread's reader statements, and returns it with the caller holding one use:
// the caller gives that use back with services::cacherelease::release_use on the package's
// READ_S (TIP word 22, DIP word 16) on every path out, never with a bare mdrdeq (the record
// could be freed under the release), and holds no other package of the same cache
// meanwhile. A package is never refreshed; whoever changes the catalog removes it
// (cache_release.h).
//
// The status record's first word is the result, its second the calling session, whose
// error record (RVEC_RCODE, RVEC_PC, RVEC_BITVEC) also receives the package errors.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The table's package, or 0 with the status. A table id of -1 answers 0 at once and leaves
// the status alone. 2: the catalog has no such table; -19123 "Failed to load table
// information package for table id=<%>": its description is incomplete, or a part of it
// delivered fewer or more rows than counted; -11002 the pool is exhausted; the errors of the
// reader statements pass through.
TAVIK_API std::int32_t ddtiplookup2_c(std::int32_t* status, std::int32_t table_id);
// The same for a domain; -19124 "Failed to load domain information package for domain
// id=<%>" when it cannot be built, the domain not found included.
TAVIK_API std::int32_t dddiplookup2_c(std::int32_t* status, std::int32_t domain_id);
// The builds behind a lookup's miss: the same results; a package another thread entered
// meanwhile is taken in place of the new one.
TAVIK_API std::int32_t ddtipload2_c(std::int32_t* status, std::int32_t table_id);
TAVIK_API std::int32_t dddipload2_c(std::int32_t* status, std::int32_t domain_id);
// The counts of the table's indexes, index column entries and check constraints; the
// status receives the bytes of the package's variable part, or an error (-19007 when the
// catalog has no row for the table).
TAVIK_API void ddtipsize1_c(std::int32_t* status, std::int32_t table_id, std::int32_t* indexes,
                            std::int32_t* index_columns, std::int32_t* checks);

// Enters the name index entry of a schema and object name of that kind (20 table, view or
// synonym; 21 domain) for the object id; status 0 (also when an entry of the same name hash
// is present), or -11002.
TAVIK_API void ddtixload2_c(std::int32_t* status, std::int32_t object_id, const std::uint8_t* schema,
                            std::int32_t schema_offset, std::int32_t schema_length, const std::uint8_t* name,
                            std::int32_t name_offset, std::int32_t name_length, std::int32_t kind);
// The object id of the exact schema and object name of that kind, 0 when not entered.
TAVIK_API std::int32_t ddtixlookup2_c(const std::uint8_t* schema, std::int32_t schema_offset,
                                      std::int32_t schema_length, const std::uint8_t* name,
                                      std::int32_t name_offset, std::int32_t name_length, std::int32_t kind);
