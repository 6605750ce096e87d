// Small helpers every routine of the row access layer shares: reaching an SQL-pool record
// by its index, re-basing a kernel status into the engine's error numbers, and the layer's
// error numbers themselves.
//
// The error numbers are answered to the executor and the request layer and end up in the
// session's diagnostics: they are part of the engine's exchanged codes and keep their values.
#pragma once

#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::exec::rowlayer {

// The SQL-pool record at 1-based word index p (its word k is element k); null for 0.
inline std::int32_t* record(std::int32_t p) { return p > 0 && dbdyn2 != nullptr ? dbdyn2 + (p - 1) : nullptr; }

// The session's transaction context (its TP record), null when it has none; `session` is
// the row-layer record (the session from its TRV_COND word on).
inline std::int32_t* transaction_of(const std::int32_t* session) { return record(session[usr::tp]); }
// The transaction's cache sequence value (TP TSS), 0 without a context.
inline std::int32_t tss_of(const std::int32_t* session) {
  const std::int32_t* t = transaction_of(session);
  return t != nullptr ? t[tp::tss] : 0;
}

// A kernel status n (negative) as the engine reports it.
inline constexpr std::int32_t kernel_band = -16140;
constexpr std::int32_t rebase(std::int32_t n) { return n + kernel_band; }

// The kernel's answer "no record with that key" to a row operation.
inline constexpr std::int32_t kernel_no_record = 5;

// The largest cursor order number: a cache lookup with it sees every change of the
// transaction.
inline constexpr std::int32_t all_changes = 2147483647;

namespace code {
inline constexpr std::int32_t end_of_data = 100;
inline constexpr std::int32_t transaction_aborted = -10001;      // "Transaction aborted due to conflict with other transaction"
inline constexpr std::int32_t primary_key_violation = -10101;    // "PRIMARY KEY constraint violation, attempt to insert duplicate value"
inline constexpr std::int32_t parent_missing = -10105;           // "INSERT or UPDATE operation invalid because the referencing "
inline constexpr std::int32_t child_present = -10106;            // "UPDATE or DELETE operation invalid because the referenced "
inline constexpr std::int32_t unique_violation = -10110;         // "UNIQUE constraint violation"
inline constexpr std::int32_t pool_exhausted = -11002;           // "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t too_many_databanks = -11014;       // "Too many databanks active in transaction"
inline constexpr std::int32_t transaction_required = -14012;     // "Transaction handling required"
inline constexpr std::int32_t no_transaction = -14013;           // "No transaction started"
inline constexpr std::int32_t table_locked_by_user = -16001;     // "Table locked by another user"
inline constexpr std::int32_t table_locked_by_cursor = -16002;   // "Table locked by another cursor"
inline constexpr std::int32_t record_gone = -16135;              // "Record no longer exists"
inline constexpr std::int32_t databank_locked = -16172;          // "Databank <%> locked by another TAVIK/DB user"
inline constexpr std::int32_t invalid_function = -16226;         // "Invalid function code"
inline constexpr std::int32_t thread_variable = -18515;          // "Cannot get value of thread-local variable"
inline constexpr std::int32_t constraint_info = -19011;          // "Unable to extract correct information from SYSTEM.TABLE_CONSTRAINTS"
inline constexpr std::int32_t invalid_descriptor = -19025;       // "Invalid table descriptor"
inline constexpr std::int32_t invalid_get_function = -19026;     // "Invalid table descriptor, log status invalid"
inline constexpr std::int32_t base_not_open = -19027;            // "Base table must be opened before index tables"
inline constexpr std::int32_t invalid_system = -19040;           // "Invalid internal system identifier"
inline constexpr std::int32_t no_internal_key = -19055;          // "Unable to generate an internal key"
inline constexpr std::int32_t no_matching_record = -19068;       // "No matching record"
inline constexpr std::int32_t invalid_read_set_record = -19072;  // "Invalid read set record"
inline constexpr std::int32_t tcache_inconsistent = -19074;      // "Internal inconsistency encountered in TCACHE"
inline constexpr std::int32_t table_list_inconsistent = -19076;  // "Internal inconsistency encountered in table list"
inline constexpr std::int32_t du_inconsistent = -19077;          // "Internal inconsistency encountered in DU1"
inline constexpr std::int32_t invalid_parameter = -19078;        // "Invalid parameter encountered in MOS"
inline constexpr std::int32_t hold_mismatch = -19126;            // "WITH HOLD resource mismatch"
}  // namespace code

}  // namespace tavik::exec::rowlayer
