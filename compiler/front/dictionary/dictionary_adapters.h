// The compile-time dictionary adapters: every fact the SQL compiler needs about a catalog
// object comes through one of these routines. Each calls one catalog reader
// (dictionary_readers.h) with the compilation's session and turns its answer into the
// compiler's form: names in the two-part name buffer, zero-terminated; compiler type
// codes with a declared-type subcode; column descriptions kept in the compile context's
// twenty-slot cache; defaults converted from their stored text; statistics that cannot
// help the optimizer discarded; and, where the statement records them, the objects used
// appended to the compile context's referenced-object chain.
//
// The adapters report no diagnostics: they return the reader's status (0 found, positive
// not found or no more, negative a failure) and the calling analyser decides. Record
// layouts: dictionary_layout.h. Names: name buffers of name_buffer::size_bytes.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// --- Tables and columns ------------------------------------------------------------------

// Table or view by name: kind 1 base table, 2 view; the 17-word description when the
// status is 0 or 1; 2 no such object. Statistics are read unless no_statistics is set or
// a CREATE SCHEMA is being executed.
TAVIK_API void qqddta(tavik::compiler::CompileContext* context, std::uint8_t* names, std::int32_t* kind,
                      std::int32_t* description, std::int32_t* status, std::int32_t no_statistics);
// Column by name (ordinal -1) or by 1-based ordinal: the 3,805-word description; status 1
// when there is no such column.
TAVIK_API void qqddca(tavik::compiler::CompileContext* context, std::int32_t table_id,
                      const std::uint8_t* name, std::int32_t name_offset, std::int32_t name_length,
                      std::int32_t ordinal, std::int32_t* description, std::int32_t* status);

// --- Domains -------------------------------------------------------------------------------

// Domain of a data-type name: status 1 with domain 0 for a predefined type name, else the
// reader's status; the data type (four words) and the collation of a found domain.
TAVIK_API void qqdgdo(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t* domain_id,
                      std::int32_t* data_type, std::uint8_t* names, std::int32_t* interval_flag,
                      std::int32_t* collation_id);
// Domain by identifier: check-constraint count, default record (default_value::words),
// data type and interval flag.
TAVIK_API void qqddda(tavik::compiler::CompileContext* context, std::int32_t domain_id,
                      std::int32_t* check_count, std::int32_t* default_record, std::int32_t* data_type,
                      std::int32_t* interval_flag, std::int32_t* status);
// Names of a domain identifier; returns the third name's length, or the status when it is
// not 0. The third name field holds 129 bytes.
TAVIK_API std::int32_t qqdddd(tavik::compiler::CompileContext* context, std::int32_t domain_id,
                              std::int32_t* kind, std::uint8_t* names, std::uint8_t* third_name,
                              std::int32_t* status);

// --- Indexes, constraints, triggers and stored trees ---------------------------------------

// Index list entries from index number `first`; count in: most wanted, out: the entries
// returned when the indexes ran out, a negative status on failure, unchanged when full.
TAVIK_API void qqddci(tavik::compiler::CompileContext* context, std::int32_t table_id, std::int32_t* entries,
                      std::int32_t first, std::int32_t* count);
// One index by identifier, without storage statistics.
TAVIK_API void qqddia(tavik::compiler::CompileContext* context, std::int32_t table_id, std::int32_t index_id,
                      std::int32_t mode, std::int32_t* description, std::int32_t* status);
// Index identifier by name, -1 when there is no such index.
TAVIK_API void qqddin(tavik::compiler::CompileContext* context, std::uint8_t* names, std::int32_t table_id,
                      std::int32_t* index_id);
// Next check constraint of a table (domain 0) or of a domain; status 1 when none is left.
TAVIK_API void qqddcc(tavik::compiler::CompileContext* context, std::int32_t table_id, std::int32_t domain_id,
                      std::int32_t* constraint_id, std::int32_t* status);
// Trigger at the 0-based position among the table's triggers of the operation (10 INSERT,
// 9 UPDATE, 8 DELETE); position out: that number plus 1, or 0 when there is none.
TAVIK_API void qqddtr(tavik::compiler::CompileContext* context, std::int32_t table_id, std::int32_t operation,
                      std::int32_t* description, std::int32_t* position);
// Whether an UPDATE trigger of the table names the column in its UPDATE OF list: status 0
// when it does, 1 when it does not, negative on error.
TAVIK_API void qqddtc(tavik::compiler::CompileContext* context, std::int32_t trigger_id,
                      std::int32_t table_id, const std::uint8_t* column, std::int32_t column_length,
                      std::int32_t* status);
// Length and bytes of a stored syntax tree (kind 1 view or table check, 2 domain check).
TAVIK_API void qqddla(tavik::compiler::CompileContext* context, std::int32_t owner_id, std::int32_t object_id,
                      std::int32_t kind, std::int32_t fourth, std::int32_t* length, std::int32_t* status);
TAVIK_API void qqddra(tavik::compiler::CompileContext* context, std::int32_t owner_id, std::int32_t object_id,
                      std::int32_t kind, std::int32_t fourth, std::int32_t bytes, std::uint8_t* buffer,
                      std::int32_t* status);

// --- Sequences, routines and collations ----------------------------------------------------

TAVIK_API void qqddse(tavik::compiler::CompileContext* context, std::uint8_t* names,
                      std::int32_t* sequence_id, std::int32_t* status);
// Function by name: identifier, the three routine words, parameter count, SQL data access
// and the yes/no attribute.
TAVIK_API void qqddfn(tavik::compiler::CompileContext* context, std::uint8_t* names, std::int32_t* routine_id,
                      std::int32_t* details, std::int32_t* parameter_count, std::int32_t* data_access,
                      std::int32_t* yes_no, std::int32_t* status);
// Data type of a function's result and of one of its parameters.
TAVIK_API void qqddfr(tavik::compiler::CompileContext* context, std::int32_t routine_id,
                      std::int32_t* data_type, std::int32_t* status);
TAVIK_API void qqddpp(tavik::compiler::CompileContext* context, std::int32_t routine_id,
                      std::int32_t parameter, std::int32_t* data_type, std::int32_t* status);
// Collation by name: record word 0 the identifier, 0 when it was not found.
TAVIK_API void qqddcl(tavik::compiler::CompileContext* context, std::uint8_t* names, std::int32_t* record);

// --- Privileges and the current ident --------------------------------------------------------

// Privileges (1 SELECT ... 6 LOAD, 0 unused) of the current ident on a table; held holds
// two flags.
TAVIK_API void qqddtp(tavik::compiler::CompileContext* context, std::int32_t privilege_1,
                      std::int32_t privilege_2, std::int32_t table_id, std::int32_t* status,
                      std::int32_t* column_privileges, std::int32_t* held);
// Privilege on the column named by a column name node.
TAVIK_API void qqddcp(tavik::compiler::CompileContext* context, std::int32_t privilege, std::int32_t table_id,
                      std::int32_t column_name, std::int32_t* has_privilege, std::int32_t* status);
// Name of the ident whose rights apply, zero-terminated, into at least 129 bytes.
TAVIK_API void qqddus(tavik::compiler::CompileContext* context, std::uint8_t* buffer);

// --- Referenced objects ------------------------------------------------------------------------

// Appends the object-reference record at the offset to the referenced-object chain unless
// one with the same identifier and name is there.
TAVIK_API void addref(tavik::compiler::CompileContext* context, std::int32_t record);
