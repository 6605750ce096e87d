// Databank open and close: every databank a session uses is one databank control block
// (DCB) of the SQL pool, kept in SYS DCB_LIST and shared by all sessions. An open finds or
// builds the block, reads the databank's files from the catalog and opens them through the
// storage kernel; a close releases one open and closes the files with the last one.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::databanks {

namespace code {
inline constexpr std::int32_t no_thread_variable = -18515;  // "Cannot get value of thread-local variable"
inline constexpr std::int32_t databank_locked = -16172;     // "Databank <%> locked by another TAVIK/DB user"
inline constexpr std::int32_t bad_catalog_row =
    -19010;  // "Unable to extract correct information from SYSTEM.DATABANKS"
inline constexpr std::int32_t databank_offline = -18233;  // "Unable to access databank <%>, because it is OFFLINE"
inline constexpr std::int32_t started_from_shadow = -18013;  // "TAVIK/DB started from SYSDB shadow. ..."
inline constexpr std::int32_t no_dcb = -19021;               // "No databank control block found for <%>"
inline constexpr std::int32_t bad_close_mode = -19022;       // "Bad function code passed to DSCDB3"
inline constexpr std::int32_t exclusive_required =
    -16191;  // "Exclusive access to databank required for attempted operation"
inline constexpr std::int32_t remote_transdb = -16215;  // "Error accessing remote TRANSDB, node will not be ..."
}  // namespace code

// The open block of dsodb2 and dsodl2 (8 words).
namespace open_block {
inline constexpr std::int32_t mode = 0;  // in the open mode, out the status
inline constexpr std::int32_t lid = 1;
inline constexpr std::int32_t did = 2;
inline constexpr std::int32_t dcb = 3;
inline constexpr std::int32_t failed_seqno = 4;  // the file whose open failed, -1 other errors
inline constexpr std::int32_t failed_option = 5;
inline constexpr std::int32_t shadow_warning = 6;
inline constexpr std::int32_t files_opened = 7;
inline constexpr std::int32_t words = 8;
}  // namespace open_block

// Open modes on entry.
namespace open_mode {
inline constexpr std::int32_t exclusive = 1;
inline constexpr std::int32_t exclusive_2 = 2;
inline constexpr std::int32_t shared = 3;
inline constexpr std::int32_t shared_4 = 4;
inline constexpr std::int32_t look_up = 5;
inline constexpr std::int32_t reread = 6;          // shared, the catalog read again
inline constexpr std::int32_t exclusive_offline = 7;  // also opens a databank marked offline
inline constexpr std::int32_t exclusive_no_lobdir = 9;
// ACCESS_MODE of a block: 5 while a shared open opens its file, 10 an XA placeholder.
inline constexpr std::int32_t being_opened = 5;
inline constexpr std::int32_t placeholder = 10;
}  // namespace open_mode

// The close block of dscdb2 (3 words).
namespace close_block {
inline constexpr std::int32_t mode = 0;  // 0 release, 1 discard, 2 every databank, 3 offline switch
inline constexpr std::int32_t lid = 1;
inline constexpr std::int32_t value = 2;  // -1 release one reference, else a kernel close value
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t release_one = -1;
}  // namespace close_block

}  // namespace tavik::services::databanks

TAVIK_API void dsodb2(std::int32_t* block);
TAVIK_API void dsodl2(std::int32_t* block);
TAVIK_API void dscdb2(std::int32_t* block);
TAVIK_API void dsdcbuc2_c(std::int32_t* out, std::int32_t lid);
TAVIK_API void dsdcbuc2(std::int32_t* out, const std::int32_t* lid);

// --- Transaction-bound table handles (handler record: +0 the result, +1 the session) -------
TAVIK_API void dstpmarktrb2_c(std::int32_t* result, std::int32_t stm, std::int32_t usr);
TAVIK_API void dstpmarktrb2(std::int32_t* result, const std::int32_t* stm, const std::int32_t* usr);
TAVIK_API void dstpfreetrb2(std::int32_t* handler);
TAVIK_API void dsoth2(std::int32_t* handler, std::int32_t* handle, const std::int32_t* tda);
TAVIK_API void dscth2(std::int32_t* handler, std::int32_t* handle);
TAVIK_API void dspth2_c(std::int32_t* handler, std::int32_t* handle, std::int32_t tname, std::int32_t lid,
                        std::int32_t mode);
TAVIK_API void dspth2(std::int32_t* handler, std::int32_t* handle, const std::int32_t* tname, const std::int32_t* lid,
                      const std::int32_t* mode);

// --- Closing a running statement's table descriptors (handler record +0 result, +1 session)
// dscsd2_c closes the permanent tables of command record `com`, or, when `com` is 0, of
// section descriptor `sd` with storage `stg`; dscstg2_c the temporary tables of `com`.
TAVIK_API void dscsd2_c(std::int32_t* handler, std::int32_t com, std::int32_t sd, std::int32_t stg);
TAVIK_API void dscstg2_c(std::int32_t* handler, std::int32_t com);
TAVIK_API void dsctd2(std::int32_t* handler, std::int32_t* tda, std::int32_t* control);
