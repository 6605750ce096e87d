// The shared pool of compiled statements: every compiled program lives once in the SQL pool
// as a shared-pool entry (SHP), found by SQL text and qualifier (SYS SHP_SQL_LIST) or by
// number (SYS SHP_PSM_LIST: routines, stored statements and internal statements under their
// negative id). The first session that asks for a program creates its entry locked,
// compiles or loads it and publishes it; sessions asking meanwhile wait on the entry's lock
// and then share it. A second user of a data area gets a private copy of the template.
// Unused SQL entries wait on a reuse list held below SYS SHSLST_REUSE_LIMIT by evicting the
// oldest; unused numbered programs stay until a flush.
//
// Layouts: SHP, the program reference, the eviction context, the clean-up record and the
// call status descriptor in exec/records/engine_services_layout.h. Every status record is
// {result, the calling session's USR index}; an error named below is also put into the
// session's RVEC_RCODE.
//
// Lock order: the flush lock SYS SHPLST_REUSE_S, a bucket lock of a list, SYS
// SHSLST_REUSE_S. An entry's own lock is never taken while a bucket lock is held; it may
// be given back under one, which never waits. An entry's chain link, USECOUNT, ACCESS_MODE
// and USR_LOCKING, the words an open searches and counts by, change under its bucket lock.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The 32-bit key of an SQL text: the qualifier bytes, then the text bytes.
TAVIK_API void dshsh2_c(std::int32_t* result, const std::uint8_t* qualifier, std::int32_t qualifier_offset,
                        std::int32_t qualifier_length, const std::uint8_t* text, std::int32_t text_offset,
                        std::int32_t text_length);

// Opens the SQL entry of a text under a qualifier: status 0 shared (entry and data area
// out), 1 the caller compiles and publishes (it holds the entry's lock), or -19081, -11002,
// -19040, or -19078 for a text of fewer than 2 bytes, with both results 0.
TAVIK_API void dsoss2_c(std::int32_t* status, std::int32_t* entry, std::int32_t* data_area,
                        std::int32_t unused, const std::uint8_t* qualifier, std::int32_t qualifier_offset,
                        std::int32_t qualifier_length, const std::uint8_t* text, std::int32_t text_offset,
                        std::int32_t text_length);
// Opens a numbered program (key, second key) into an 11-word program reference: 0 shared,
// 1 the caller compiles or loads and publishes; -16402, -11002, -19040.
TAVIK_API void dsosp2_c(std::int32_t* status, std::int32_t* reference, std::int32_t key,
                        std::int32_t second_key);
// Publishes the program of a COM record into its entry: 0; -19078, -19040, table errors.
TAVIK_API void dsbsh2_c(std::int32_t* status, std::int32_t com);
// Hands out the data area of a published entry, shared or a private copy: 0; -11002, -19040.
TAVIK_API void dsgsp2_c(std::int32_t* status, std::int32_t* reference, std::int32_t entry);
// Ends a COM record's use of its entry: 0 removed (the COM's SD freed), 1 still pooled.
TAVIK_API void dscsh2_c(std::int32_t* status, std::int32_t com);
// The close primitive: mode 0 removes an unused entry, 1 keeps it (an SQL entry goes to the
// reuse list), 2 as 1 for the eviction. 0 removed, 1 kept.
TAVIK_API void dscsl2_c(std::int32_t* status, std::int32_t mode, std::int32_t* entry, std::int32_t* sd,
                        std::int32_t* snd, std::int32_t* stg, std::int32_t* dbginf, std::int32_t* context);
// Releases an entry and, for each entry this removes, the entries of the routines its
// program calls; mode 2 evicts the entry the context names.
TAVIK_API void dsrsh2_c(std::int32_t* status, std::int32_t mode, std::int32_t* entry, std::int32_t* context);
// The eviction steps of the reuse list.
TAVIK_API void dslazyshpclose2(std::int32_t* status, std::int32_t* sd, std::int32_t* context);
TAVIK_API void dslazyshpend2(std::int32_t* status, std::int32_t* context);
TAVIK_API void dslazyshpwait2(std::int32_t* status, std::int32_t* counter);
// Flushes every unused entry; kind and object are accepted and not used.
TAVIK_API void dsfsh2_c(std::int32_t* status, std::int32_t kind, std::int32_t object);
// Takes and releases the drop lock of a routine.
TAVIK_API void dsosx2_c(std::int32_t* status, std::int32_t routine, std::int32_t* entry);
TAVIK_API void dscsx2(std::int32_t* status, std::int32_t* entry);
// Detaches a COM record from its entry without closing the entry.
TAVIK_API void dsusp2_c(std::int32_t* status, std::int32_t com);
// Drops one use of an entry as the system's own session; the variable becomes 0.
TAVIK_API void dsdsh2(std::int32_t* entry);
// Loads a precompiled statement image (code table of n 16-bit words, run-coded storage table
// of m words) into a new statement object of the session, sharing it through the pool;
// status word 2 receives the statement.
TAVIK_API void dslmp2_c(std::int32_t* status, std::int32_t internal_id, const std::int16_t* code,
                        std::int32_t n, const std::int32_t* storage, std::int32_t m);
// Loads the thread's eight internal statements into its THR record.
TAVIK_API void dsimp2_c(std::int32_t* status, std::int32_t thr);
// Clears the per-use words of a data area of the program of a section descriptor.
TAVIK_API void dsstg2_c(std::int32_t sd, std::int32_t data_area);

namespace tavik::services::stmtpool {

// Releases an entry as the statement-object release does: mode 0 or 1 once, then the
// evictions the release made owing. Mode 2 evicts while the context owes.
void release_with_evictions(std::int32_t* status, std::int32_t mode, std::int32_t* entry);

// One more use of an entry that the caller already uses, taken without waiting for its
// compile lock: a program being compiled calls the entry's routine from a second place, and
// each call gives back a use of its own when the program leaves the pool. An open would wait
// for the lock that the caller's own compile of the routine holds.
void add_use(std::int32_t entry);
// Gives back a use that add_use took while another use still keeps the entry: the compile
// failed before the calling program reached the pool. The compile lock stays where it is.
void drop_use(std::int32_t entry);

// Raises SYS SHP_TIMESTAMP, so that no open matches an SQL entry made before: every text
// is compiled again. For catalog changes that a published program depends on but cannot be
// found by, such as a stored statement refreshed or removed under a name that sessions
// spell in their own EXECUTE STATEMENT texts.
void outdate_sql_entries();

}  // namespace tavik::services::stmtpool
