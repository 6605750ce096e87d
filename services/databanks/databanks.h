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
inline constexpr std::int32_t not_opened = -19046;      // "Databank <%> is referenced but not opened"
inline constexpr std::int32_t dictionary_inconsistent =
    -19007;  // "Inconsistency detected when trying to update dictionary"
inline constexpr std::int32_t dictionary_mismatch =
    -19012;  // "Dictionary mismatch found for table with TABLE_SYSID = <%>"
inline constexpr std::int32_t locked_by_user = -16001;    // "Table locked by another user"
inline constexpr std::int32_t locked_by_cursor = -16002;  // "Table locked by another cursor"
inline constexpr std::int32_t invalid_cursor_state = -14601;  // "Invalid cursor state"
inline constexpr std::int32_t hold_needs_select =
    -14211;  // "WITH HOLD option is only available for SELECT statements"
inline constexpr std::int32_t not_implemented = -19901;  // "Function not yet implemented"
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
inline constexpr std::int32_t mode = 0;  // 0 release, 1 discard, 2 every databank, 3 close and delete
inline constexpr std::int32_t lid = 1;
inline constexpr std::int32_t value = 2;  // -1 release one reference (mode 3: the databank and its shadows), else a copy's sequence number
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t release_one = -1;
}  // namespace close_block

}  // namespace tavik::services::databanks

TAVIK_API void dsodb2(std::int32_t* block);
TAVIK_API void dsodl2(std::int32_t* block);
TAVIK_API void dscdb2(std::int32_t* block);
TAVIK_API void dsdcbuc2_c(std::int32_t* out, std::int32_t lid);
TAVIK_API void dsdcbuc2(std::int32_t* out, const std::int32_t* lid);

// --- The databank's LOB directory table (status: two words, +0 the result) --------------------
// Opens the LOB directory table `tname` of the DCB's databank unless it is open: 0 or the
// open's error (posted to the event log as a warning).
TAVIK_API void dsopnlobdir2_c(std::int32_t* status, std::int32_t dcb, std::int32_t tname);
// Closes it again: 0, -19040 without a system record, or the close's error.
TAVIK_API void dsclslobdir2_c(std::int32_t* status, std::int32_t dcb);

// --- Databank queries and header operations of the DDL and utility requests ----------------
// Finds the databank named by the `length` bytes at name + offset (blank-padded to 128):
// out1 its header's registry timestamp, out2 the registry's; -19021 when none is open.
TAVIK_API void dsidb2(std::int32_t* status, std::int32_t* out1, std::int32_t* out2, const std::uint8_t* name,
                      const std::int32_t* offset, const std::int32_t* length);
// Block {w0 mode in, result out; w1 session; w2 LID; w3 out the kernel's file; w4 sequence
// number in (-1: out the header's sequence word)}.
TAVIK_API void dsgds2(std::int32_t* block);
// Block {w0 result; w1 session; w2 LID; w4 sequence number checked; w6 the new header value}.
TAVIK_API void dsmbc2(std::int32_t* block);
// Block {w0 result; w1 session; w2 LID; w3 sequence number}: out1 the pages in use, out2 the
// pages of the file.
TAVIK_API void dssiz2(std::int32_t* block, std::int32_t* out1, std::int32_t* out2);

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

// --- Opening a running statement's table descriptors -----------------------------------------
// One TDA with its databank and definition steps; 0 or the error (the TDA closed again).
TAVIK_API void dsotd2(std::int32_t* handler, std::int32_t* tda, std::int32_t* control);
// The permanent tables of command record `com` (handler +0 of -2 on entry: named tables set
// TDA word 6 to -1); at the first error the tables already opened are closed again.
TAVIK_API void dsosd2_c(std::int32_t* handler, std::int32_t com);
// The temporary tables of the command record in *com, after checking the permanent ones.
TAVIK_API void dsostg2(std::int32_t* handler, const std::int32_t* com);

// Statement control (request 119): handler {+0 operation in (1 close, 2 set WITH HOLD, 3
// clear it), result out; +1 session; +2 statement}.
TAVIK_API void dsstm3(std::int32_t* handler);
