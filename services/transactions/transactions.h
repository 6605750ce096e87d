// The transaction and statement context of a session, and its cursors held over a commit.
//
// Every session owns a stack of transaction contexts (TP records, USR TP the top) that tie
// it to kernel transactions begun and ended through the row layer's brackets. The routines
// below begin a transaction on request, implicitly before a statement or nested for the
// engine's own catalog work; give a statement its own context in autocommit mode; save and
// restore a context pushed under another one; end a transaction (commit, rollback, the two
// XA phases and the clean-up after it); and keep the contexts of cursors declared WITH
// HOLD (WHT records, USR WHT) across the commit.
//
// Handler record: +0 the status (on entry the requested kind, on return the result), +1 the
// session (USR index), +2 the statement (STM index) where one is concerned, +3 the
// request's operation word. Errors also go to the session's RVEC_RCODE unless said
// otherwise.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::transactions {

namespace code {
inline constexpr std::int32_t invalid_function = -19020;  // "Invalid function code passed to instruction <%>"
inline constexpr std::int32_t already_started = -14011;   // "Transaction already started"
inline constexpr std::int32_t commit_phase_error = -16194;  // "Error occurred in transaction commit phase"
inline constexpr std::int32_t handling_required = -14012;   // "Transaction handling required"
inline constexpr std::int32_t not_started = -14013;         // "No transaction started"
inline constexpr std::int32_t read_only =
    -14014;  // "Cannot perform write operations as transaction status is read-only"
inline constexpr std::int32_t atomic_end = -14015;  // "Commit or rollback statements are not allowed" ...
inline constexpr std::int32_t mixing_ddl_dml =
    -14017;  // "Mixing DDL and DML statements in a transaction is not allowed"
inline constexpr std::int32_t other_transaction = -18027;  // "Statement already active in other transaction"
inline constexpr std::int32_t load_table = -18045;   // "The table specified in the preceeding START LOAD ..."
inline constexpr std::int32_t hold_commit = -19125;  // "Cannot commit transacton for WITH HOLD"
inline constexpr std::int32_t hold_isolation =
    -14027;  // "Invalid transaction state, held cursor requires ..."
inline constexpr std::int32_t invalid_parameter = -19078;  // "Invalid parameter encountered in MOS"
inline constexpr std::int32_t not_implemented = -19901;    // "Function not yet implemented"
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t conflict =
    -10001;  // "Transaction aborted due to conflict with other transaction"
}  // namespace code

// Start kinds (TP FTR_START).
namespace start_kind {
inline constexpr std::int32_t begin = 80;
inline constexpr std::int32_t implicit = 81;
inline constexpr std::int32_t nested = 82;
inline constexpr std::int32_t fresh = 85;
inline constexpr std::int32_t recovered = 91;
inline constexpr std::int32_t hold = 92;
}  // namespace start_kind

// End kinds of dstpendtrans2 and dstpendxtrans2_c.
namespace end_kind {
inline constexpr std::int32_t commit = 84;
inline constexpr std::int32_t commit_failed_statement = 85;
inline constexpr std::int32_t commit_statement = 86;
inline constexpr std::int32_t rollback = 87;
inline constexpr std::int32_t rollback_failure = 88;
inline constexpr std::int32_t xa_prepare = 89;
inline constexpr std::int32_t xa_commit_prepared = 90;
inline constexpr std::int32_t commit_request = 1962;
}  // namespace end_kind

// Begin kinds of dsbtr3 beyond 0..2.
inline constexpr std::int32_t nested_begin = 29303;
// dstpsavectx2: +0 103 only clears the context's save records.
inline constexpr std::int32_t save_clear_only = 103;
// Session autocommit word: 88 off.
inline constexpr std::int32_t autocommit_off = 88;
// READ_WRITE_MODE 31: read only.
inline constexpr std::int32_t read_only_mode = 31;

// dstpwithhold2 kinds.
namespace hold_kind {
inline constexpr std::int32_t open = 0;
inline constexpr std::int32_t close = 1;
inline constexpr std::int32_t hand_over = 3;
inline constexpr std::int32_t clean_up = 4;
}  // namespace hold_kind

// A transaction kept open after dictionary work is committed for the statement that follows
// it. To a program that starts its transactions itself that was its own transaction, which
// it has not ended: it goes on in a new one, begun here when none is active. 0 or the begin's
// error. Sessions whose statements start transactions themselves are left without one.
std::int32_t continue_after_kept_commit(std::int32_t usr);

}  // namespace tavik::services::transactions

// --- Begin -----------------------------------------------------------------------------------
// Begin request: +0 the kind 0, 1, 2 or 29303 (a nested transaction for catalog work).
TAVIK_API void dsbtr3(std::int32_t* record);
// Begins a transaction of start kind `kind` and sets its scope.
TAVIK_API void dstpstarttrans2_c(std::int32_t* record, std::int32_t kind, std::int32_t scope);
TAVIK_API void dstpstarttrans2(std::int32_t* record, const std::int32_t* kind, const std::int32_t* scope);
// Before a statement that touches tables: *result 0 nothing started, 1 started, or an error.
TAVIK_API void dstpimplstart2_c(std::int32_t* result, std::int32_t stm, std::int32_t session);
TAVIK_API void dstpimplstart2(std::int32_t* result, const std::int32_t* stm, const std::int32_t* session);
// +0: 1 the statement feeds the running LOAD, 0 it does not, or an error.
TAVIK_API void dstpcheckload2(std::int32_t* record);

// --- Statement contexts in autocommit ----------------------------------------------------------
TAVIK_API void dstpbeginstmt2(std::int32_t* record);
// `result_block` word 0 is the caller's state (3: the cursor reached its end).
TAVIK_API void dstpendstmt2_c(std::int32_t* record, std::int32_t operation, const std::int32_t* result_block);
TAVIK_API void dstpendstmt2(std::int32_t* record, const std::int32_t* operation,
                            const std::int32_t* result_block);
TAVIK_API void dstpcommitstmt2(std::int32_t* record);
TAVIK_API void dstpautocommit2(std::int32_t* record);
TAVIK_API void dstpsetstmtwh2_c(std::int32_t stm);
TAVIK_API void dstpsetstmtwh2(const std::int32_t* stm);

// --- End -------------------------------------------------------------------------------------
// Ends the transaction, +0 the end kind; as dstpendxtrans2_c with mode 1 and no payload.
TAVIK_API void dstpendtrans2(std::int32_t* record);
// Mode 1 ordinary, 2 XA with the `length` bytes at `payload` for the end record. A commit
// (or prepare) first evaluates the deferred checks left in the check set; a violation rolls
// the transaction back and is the result.
TAVIK_API void dstpendxtrans2_c(std::int32_t* record, std::int32_t mode, const std::uint8_t* payload,
                                std::int32_t length);
TAVIK_API void dstpendxtrans2(std::int32_t* record, const std::int32_t* mode, const std::uint8_t* payload,
                              const std::int32_t* length);
TAVIK_API void dstpcloseallstmts2_c(std::int32_t session, std::int32_t kind);
TAVIK_API void dstpcloseallstmts2(const std::int32_t* session, const std::int32_t* kind);
TAVIK_API void dstpclosestmts2_c(std::int32_t session);
TAVIK_API void dstpclosestmts2(const std::int32_t* session);
TAVIK_API void dstptrs2_c(std::int32_t* record, std::int32_t kind);
TAVIK_API void dstptrs2(std::int32_t* record, const std::int32_t* kind);

// --- Save and restore ------------------------------------------------------------------------
TAVIK_API void dstpsavectx2(std::int32_t* record);
TAVIK_API void dstprestorectx2(std::int32_t* record);

// --- Scope, state and accessors of the top context -------------------------------------------
TAVIK_API void dstpsetscope2_c(std::int32_t* status, std::int32_t session, std::int32_t scope);
TAVIK_API void dstpsetscope2(std::int32_t* status, const std::int32_t* session, const std::int32_t* scope);
// *result: 1 a read-write transaction is active, 0 none, -14012 or -14014.
TAVIK_API void dstpddlstate2_c(std::int32_t* result, std::int32_t session);
TAVIK_API void dstpddlstate2(std::int32_t* result, const std::int32_t* session);
TAVIK_API std::int32_t dstpimplstate2_c(std::int32_t session);
TAVIK_API std::int32_t dstpimplstate2(const std::int32_t* session);
TAVIK_API void dstpsynch2_c(std::int32_t session, std::int32_t type);
TAVIK_API void dstpsynch2(const std::int32_t* session, const std::int32_t* type);
TAVIK_API std::int32_t dstpinccon2_c(std::int32_t session);
TAVIK_API std::int32_t dstpinccon2(const std::int32_t* session);
TAVIK_API void dstpsetcon2_c(std::int32_t session, std::int32_t number);
TAVIK_API void dstpsetcon2(const std::int32_t* session, const std::int32_t* number);
TAVIK_API void dstpsetmode2_c(std::int32_t session, std::int32_t mode, std::int32_t* previous);
TAVIK_API void dstpsetmode2(const std::int32_t* session, const std::int32_t* mode, std::int32_t* previous);
TAVIK_API std::int32_t dstpauc2_c(std::int32_t session);
TAVIK_API std::int32_t dstpauc2(const std::int32_t* session);

// --- WITH HOLD -------------------------------------------------------------------------------
// +0 the kind (hold_kind), +1 the session, +2 the statement; +0 the result.
TAVIK_API void dstpwithhold2(std::int32_t* record);
