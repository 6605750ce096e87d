// Debugger session records and two session services of the request handlers.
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

namespace tavik::services::debugger {
inline constexpr std::int32_t attach_debuggee = 1;
inline constexpr std::int32_t attach_debugger = 2;
inline constexpr std::int32_t detach = 5;
inline constexpr std::int32_t create_record = 6;
inline constexpr std::int32_t remove_record = 7;
inline constexpr std::int32_t wake_all = 8;
inline constexpr std::int32_t free_information = 9;
inline constexpr std::int32_t remove_all = 10;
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
