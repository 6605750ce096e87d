// Debugger session records and the session, statement and system services that the
// request handlers, the compilers and the data dictionary share.
//
// A stored-routine debugger pairs two sessions, the debuggee and its debugger, through a
// debugger session record (DBS) of the list at SYS DBS, one record per request thread the
// server can spare. `dsdbg2_c` creates and removes the records, attaches and detaches the
// two sides, wakes waiting partners and frees the debugger information of programs. The
// list and the attach words change under the system semaphore SYS S; the partners' signals
// E_S and IC_S are released outside it. Only a session connected as the debuggee's own
// ident may attach as its debugger: the record index is easily guessed, and a debugger
// sees the debuggee's programs and values.
//
// Status records: word 0 the result, word 1 the calling session (its USR index).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::sessions::code {
inline constexpr std::int32_t read_only =
    -14014;  // "Cannot perform write operations as transaction status is read-only"
inline constexpr std::int32_t other_table =
    -14402;  // "The table identified in the UPDATE or DELETE statement is not the same"
inline constexpr std::int32_t update_read_only =
    -14404;  // "Cannot update table <%> because the declare statement is read-only"
inline constexpr std::int32_t delete_read_only =
    -14405;  // "Cannot delete from table <%> because the declare"
inline constexpr std::int32_t update_not_on_row =
    -14041;  // "The cursor identified in the UPDATE statement is not positioned on a row"
inline constexpr std::int32_t delete_not_on_row =
    -14042;  // "The cursor identified in the DELETE statement is not positioned on a row"
inline constexpr std::int32_t unexpected_type =
    -14406;  // "Unexpected statement type encountered in an UPDATE"
inline constexpr std::int32_t no_thread_variable = -18515;  // "Cannot get value of thread-local variable"
inline constexpr std::int32_t not_exclusive =
    -18244;  // "Could not get exclusive access to the database because one or"
inline constexpr std::int32_t scroll_corrupt = -19057;      // "Scroll program corrupt"
inline constexpr std::int32_t bad_record_number = -19067;   // "Bad record number"
inline constexpr std::int32_t no_matching_record = -19068;  // "No matching record"
inline constexpr std::int32_t locked_by_user = -16001;      // "Table locked by another user"
inline constexpr std::int32_t locked_by_cursor = -16002;    // "Table locked by another cursor"
}  // namespace tavik::services::sessions::code

namespace tavik::services::debugger {
inline constexpr std::int32_t attach_debuggee = 1;
inline constexpr std::int32_t attach_debugger = 2;
inline constexpr std::int32_t detach = 5;
inline constexpr std::int32_t create_record = 6;
inline constexpr std::int32_t remove_record = 7;
inline constexpr std::int32_t wake_all = 8;
inline constexpr std::int32_t free_information = 9;
inline constexpr std::int32_t remove_all = 10;

// Breakpoint words in shared programs (instances: exec/records/engine_services_layout.h bis).
// The word at 1-based `address` of shared program `shp`, null outside its code.
std::int32_t* breakpoint_word(std::int32_t shp, std::int32_t address);
// Whether an instance of a debugger block's list sits at (program, address); the system
// record's S held by the caller.
bool breakpoint_listed(const std::int32_t* sys, std::int32_t program, std::int32_t address);
// Frees the instance chain `head` (taken off its block, S held), writing each saved word
// back where no instance is left at its address, so that no breakpoint stays behind in a
// program.
void free_breakpoints(const std::int32_t* sys, std::int32_t head);
}  // namespace tavik::services::debugger

// Debugger function f (above) for the session status[1], with the value word *v.
TAVIK_API void dsdbg2_c(std::int32_t* status, std::int32_t f, std::int32_t* v);
TAVIK_API void dsdbg2(std::int32_t* status, const std::int32_t* f, std::int32_t* v);

// The answer to a statement identifier that names no statement of the session: -19039 in
// the status and the session's RVEC_RCODE; -19040 without a valid system record.
TAVIK_API void dssec2(std::int32_t* status);

// Whether table `tname` is used by an open statement of the session status[1]: status 0
// used, 1 not; -19078 for a mode other than 1.
TAVIK_API void dsuse2_c(std::int32_t* status, std::int32_t mode, std::int32_t tname);
TAVIK_API void dsuse2(std::int32_t* status, const std::int32_t* mode, const std::int32_t* tname);

namespace tavik::services::sessions {
// The error of an opening that found table `tname` in use (-16002 from the row layer), as
// the texts say: "another cursor" (-16002) when an open statement of the session `usr`
// itself uses the table, "another user" (-16001) otherwise. Other errors pass unchanged.
// Every opening that can meet the table in use answers through this one choice.
inline std::int32_t table_lock_error(std::int32_t usr, std::int32_t error, std::int32_t tname) {
  if (error != code::locked_by_cursor) return error;
  constexpr std::int32_t open_statements = 1;
  constexpr std::int32_t used = 0;
  std::int32_t status[2] = {0, usr};
  if (usr > 0) dsuse2_c(status, open_statements, tname);
  return usr > 0 && status[0] == used ? code::locked_by_cursor : code::locked_by_user;
}
}  // namespace tavik::services::sessions

// --- The session's SQL path ------------------------------------------------------------------
// Copies the path of the session status[1]'s current level (387 bytes) into `path`; 0.
TAVIK_API void dsgph2(std::int32_t* status, std::uint8_t* path);
// Stores the 387 bytes of `path` as the path of the session's current level; 0.
TAVIK_API void dssph2(std::int32_t* status, const std::uint8_t* path);

// --- Statements ------------------------------------------------------------------------------
// Makes command record status[0] = n of the statement status[2] its active one: 1 its own
// record, then along the chain, which starts again at the own record after its end; 0.
TAVIK_API void dsenc2(std::int32_t* status);
// The row number of a scroll fetch of the statement status[2] (session status[1]) into
// status[4]: 0; a conversion error e gives e - 10300, no usable parameter -19057, both with
// status[4] -1 and the code in the session's RVEC_RCODE (RVEC_BITVEC 0).
TAVIK_API void dssrn2(std::int32_t* status);
// Prepares the positioned UPDATE or DELETE p on row status[0] of the cursor c of the
// session status[1]: its first table descriptor gets the cursor's row; 0 or the error.
TAVIK_API void dspru2_c(std::int32_t* status, std::int32_t c, std::int32_t p);
TAVIK_API void dspru2(std::int32_t* status, const std::int32_t* c, const std::int32_t* p);
// The first table descriptor (SQL-pool index) of the statement with an access mode below 4
// (one that may write LOBs): status 0, or -19078 and *tda 0.
TAVIK_API void dsfindlobtda2_c(std::int32_t* status, std::int32_t* tda, std::int32_t statement);
TAVIK_API void dsfindlobtda2(std::int32_t* status, std::int32_t* tda, const std::int32_t* statement);
// The first table descriptor of the statement on table `tname`: status 0, or -19078 and *tda 0.
TAVIK_API void dsfindtnametda2_c(std::int32_t* status, std::int32_t* tda, std::int32_t statement,
                                 std::int32_t tname);
TAVIK_API void dsfindtnametda2(std::int32_t* status, std::int32_t* tda, const std::int32_t* statement,
                               const std::int32_t* tname);

// --- Pool records for the compilers ----------------------------------------------------------
// *record := 0, then for *size > 0 a record of *size bytes (not cleared), 0 when the pool is
// exhausted.
TAVIK_API void dsaps2(std::int32_t* record, const std::int32_t* size);
// Copies *length bytes of `source` into the record *record from byte *offset on.
TAVIK_API void dscop2(const std::int32_t* record, const std::int32_t* offset, const void* source,
                      const std::int32_t* length);

// --- The system ------------------------------------------------------------------------------
// The exclusive access of the session status[1]: mode status[0] 1 takes it (-18244 while
// another session is connected), another mode gives it back (-19078 when another session
// holds it); 0; -19040 without a valid system record.
TAVIK_API void dsslm2(std::int32_t* status);
// Sets the process's thread variables up once (status[0] on entry: 1 a set per thread, 0
// process-wide words); later calls answer 0 at once.
TAVIK_API void dsith2(std::int32_t* status);
// The calling thread's record into *thr; its own session takes the connection of session u.
// 0, or -18515 when the thread has no record (*thr 0).
TAVIK_API void dsthg2_c(std::int32_t* status, std::int32_t* thr, std::int32_t u);
TAVIK_API void dsthg2(std::int32_t* status, std::int32_t* thr, const std::int32_t* u);
