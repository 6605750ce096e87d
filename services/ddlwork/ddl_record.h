// The DDL transaction record: while a DDL statement runs, its transaction context (TP
// DDLTRA) names a record in which the dictionary's executors register everything whose
// physical change waits for the end of the transaction: tables and databanks to drop,
// tables opened exclusively, routines whose compiled programs depend on them, sequences to
// restart, collations created or dropped and a LOB directory to create. The drop phase of a
// DROP removes the registered tables and databanks; the end of the transaction releases the
// rest with commit or rollback semantics. Its word layout is ddl in
// exec/records/engine_services_layout.h.
//
// Handler records: +0 the result (in: a mode where a routine names one), +1 the session
// (USR index). Every routine needs a transaction context carrying a DDL record, else -19075.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::ddlwork {

namespace code {
inline constexpr std::int32_t no_ddl_record = -19075;  // "Invalid internal DDU identifier"
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t locked_by_user = -16001;    // "Table locked by another user"
inline constexpr std::int32_t locked_by_cursor = -16002;  // "Table locked by another cursor"
inline constexpr std::int32_t no_root_entry = -16190;     // "Table root entry not found"
inline constexpr std::int32_t no_collation = -16237;      // "Unable to load collation information for tableid = <%>"
inline constexpr std::int32_t file_not_found = -16142;
inline constexpr std::int32_t databank_locked = -16172;
}  // namespace code

// Collation entry kinds.
inline constexpr std::int32_t collation_created = 113;
inline constexpr std::int32_t collation_dropped = 114;

// End kinds of dstpdeallocddl2_c that roll back.
inline constexpr std::int32_t end_rollback = 87;
inline constexpr std::int32_t end_rollback_release = 88;

// Scope 3 of the transaction context's scope setter: builds the DDL record of context `tp`
// of session `usr` when it has none (the previous transaction view kept in it), then writes
// the next rollback mark of the session into the transaction. 0, -11002, or the mark
// writer's negative condition.
std::int32_t begin_ddl_statement(std::int32_t usr, std::int32_t tp);

}  // namespace tavik::services::ddlwork

// Registers a table to drop: entry +1 := w2, +2 := w0, +3 := w1 (the duplicate key), +4 the
// kernel table type, +6 KEYLEN, +7 RECLEN. handler[0] := 1 when w1 is registered already.
TAVIK_API void dstpstacktable2_c(std::int32_t* handler, std::int32_t w0, std::int32_t w1, std::int32_t w2,
                                 std::int32_t keylen, std::int32_t reclen, std::int32_t type);
TAVIK_API void dstpstacktable2(std::int32_t* handler, const std::int32_t* w0, const std::int32_t* w1,
                               const std::int32_t* w2, const std::int32_t* keylen, const std::int32_t* reclen,
                               const std::int32_t* type);
// Registers a databank to drop under `key` with the 32 words at `name`; 1 when present.
TAVIK_API void dstpstackdb2_c(std::int32_t* handler, std::int32_t key, const std::int32_t* name);
TAVIK_API void dstpstackdb2(std::int32_t* handler, const std::int32_t* key, const std::int32_t* name);
// Flushes the shared programs of `routine` and records it; 1 when present.
TAVIK_API void dstpopenxroutine2_c(std::int32_t* handler, std::int32_t routine);
TAVIK_API void dstpopenxroutine2(std::int32_t* handler, const std::int32_t* routine);
// Records a sequence whose restart completes or undoes at the end of the transaction.
TAVIK_API void dstpstacksequence2_c(std::int32_t* handler, std::int32_t sequence);
TAVIK_API void dstpstacksequence2(std::int32_t* handler, const std::int32_t* sequence);
// Records a collation created (113) or dropped (114) in the transaction.
TAVIK_API void dstpstackcollation2_c(std::int32_t* handler, std::int32_t collation, std::int32_t kind);
TAVIK_API void dstpstackcollation2(std::int32_t* handler, const std::int32_t* collation, const std::int32_t* kind);
// Records the LOB directory to create at commit and its databank.
TAVIK_API void dstpstacklobdir2_c(std::int32_t* handler, std::int32_t lobdir, std::int32_t databank);
TAVIK_API void dstpstacklobdir2(std::int32_t* handler, const std::int32_t* lobdir, const std::int32_t* databank);
// Opens table `tname` of databank `lid` exclusively for the DDL statement (its TDA into
// *tda, the DCB into *dcb) and records it under `identity`; 1 when that identity is open.
TAVIK_API void dstpopenxtable2_c(std::int32_t* handler, std::int32_t* tda, std::int32_t* dcb, std::int32_t* control,
                                 std::int32_t lid, std::int32_t tname, std::int32_t identity, std::int32_t keylen,
                                 std::int32_t reclen, std::int32_t type_digit);
TAVIK_API void dstpopenxtable2(std::int32_t* handler, std::int32_t* tda, std::int32_t* dcb, std::int32_t* control,
                               const std::int32_t* lid, const std::int32_t* tname, const std::int32_t* identity,
                               const std::int32_t* keylen, const std::int32_t* reclen,
                               const std::int32_t* type_digit);
// The drop phase: the registered tables and databanks are dropped physically. With
// handler[0] negative on entry only the release after a failed phase runs.
TAVIK_API void dstpdrop2(std::int32_t* handler);
// Closes the opened table whose TDA is *tda (freed, *tda := 0) and its databank use.
TAVIK_API void dstpclose2(std::int32_t* handler, std::int32_t* tda, std::int32_t* control);
// Rolls the transaction back to the DDL statement's mark; 0 without a DDL record.
TAVIK_API void dstprollbmark2_c(std::int32_t* result, std::int32_t session);
TAVIK_API void dstprollbmark2(std::int32_t* result, const std::int32_t* session);
// Releases the DDL record of context `tp` at the end of its transaction; handler[0] on
// entry is the end kind (87 and 88 roll back).
TAVIK_API void dstpdeallocddl2_c(std::int32_t* handler, std::int32_t tp);
TAVIK_API void dstpdeallocddl2(std::int32_t* handler, const std::int32_t* tp);
