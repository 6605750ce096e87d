// The request layer's databank requests and the session's system-exclusive mode.
//
// Each handler takes the words of its request from request word 2 on: word 0 the status
// (a mode on entry where the request has one, the result on return), word 1 the session
// (its USR index; 0 for none where allowed). A failure also goes to the session's error
// words (RVEC_RCODE with the databank, file and condition class of the failure), or to the
// system's error words when there is no session. Kernel errors are answered re-based into
// the engine's band.
//
// Databanks are named by their catalog sysid (the LID of the databank services); a file of
// a databank by its sequence number (-1 the databank's master).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests {

// Answers of these handlers besides those of the databank services they pass on
// (services/dbfiles/databank_files.h and services/databanks/databanks.h).
namespace code {
inline constexpr std::int32_t no_such_name = -12523;  // no databank of that name
inline constexpr std::int32_t other_shadow = -16197;  // the kernel names another shadow than the one asked for
}  // namespace code

// dscpd3: copy one file of a databank onto another (7 words).
namespace copy_record {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t source_lid = 2;
inline constexpr std::int32_t source_seqno = 4;
inline constexpr std::int32_t target_lid = 5;
inline constexpr std::int32_t target_seqno = 6;
inline constexpr std::int32_t words = 7;
}  // namespace copy_record

// dsssd3: close a databank, or note a change of its shadows' state for the commit (12 words).
namespace shadow_record {
inline constexpr std::int32_t mode = 0;  // 2 close; 3 set the state; other modes check the shadow first
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t lid_in = 2;
inline constexpr std::int32_t lid = 3;  // out
inline constexpr std::int32_t shadow = 4;
inline constexpr std::int32_t state = 7;  // words 7-11: the new state
inline constexpr std::int32_t state_words = 5;
inline constexpr std::int32_t words = 12;
inline constexpr std::int32_t close = 2;
inline constexpr std::int32_t set_state = 3;
}  // namespace shadow_record

// dssize3: the size figures of a databank named by a 128-byte name (66 words).
namespace size_record {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t name = 2;  // words 2-33
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t figures = 34;  // words 34-49: the pages in use first
inline constexpr std::int32_t more_figures = 50;  // words 50-65: the pages of the file first
inline constexpr std::int32_t figure_words = 16;
inline constexpr std::int32_t words = 66;
}  // namespace size_record

// dssiz3: the same figures for an 18-byte name (39 words).
namespace short_size_record {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t name = 2;  // words 2-6, the name in the first 18 bytes
inline constexpr std::int32_t name_bytes = 18;
inline constexpr std::int32_t figures = 7;        // words 7-22
inline constexpr std::int32_t more_figures = 23;  // words 23-38
inline constexpr std::int32_t words = 39;
}  // namespace short_size_record

// dsrsd3 takes the databank file block of the databank services
// (services/dbfiles/databank_files_layout.h): word 0 the mode on entry (1 or more: the
// transaction stays of the kind it is; 0 or less: it becomes a re-synchronisation), word 2
// the databank, word 4 the shadow (-1 the databank itself); it fills in the file name.

// An online-backup entry of the session (USR BACKUP_BFC, newest first): one databank named
// for the backup and its backup copy (a pool record of 37 words).
namespace backup_entry {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t databank = 1;
inline constexpr std::int32_t master_sequence = 2;
inline constexpr std::int32_t backup_sequence = 3;
inline constexpr std::int32_t name_length = 4;
inline constexpr std::int32_t name = 5;  // 128 bytes
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t words = 37;
static_assert(name + name_bytes / 4 == words);
}  // namespace backup_entry
// The copy number of a backup copy.
inline constexpr std::int32_t backup_copy = 100000;

// dstdb3: the kernel's TRANSDB-mode request for a copy (4 words).
namespace copy_mode_record {
inline constexpr std::int32_t status = 0;  // the request 12 in, the result out
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t seqno = 3;
inline constexpr std::int32_t words = 4;
}  // namespace copy_mode_record

// The answer of dsrsd3 for the databank itself: its file record was made again.
inline constexpr std::int32_t resynchronised_master = 1;

}  // namespace tavik::server::requests

// Opens databank +2 (its catalog sysid) for session +1, or looks it up, by kind +0 (the
// databank request record of exec/records/engine_services_layout.h): 5 looks up only; 8 asks
// the kernel for the state of shadow +4, which comes back in +4; other kinds open through
// the databank services, note the databank in the running transaction's TRS list and push a
// clean-up entry that the session's end or dscdb3 releases. +3 := the LID, +4 := the DCB,
// +0 := 0 or the error (also in the session's error words).
TAVIK_API void dsodb3(std::int32_t* record);
// dssize3 for an 18-byte name, blank padded.
TAVIK_API void dssiz3(std::int32_t* record);
// Creates or opens a databank file (the databank file block): dscrd2 for a session or, with
// session 0, for the system. After a new master file of TRANSDB the session takes the
// system's TRANSDB and SQLDB.
TAVIK_API void dscrd3(std::int32_t* block);
// Copies a databank file onto another; the target must be open exclusively unless the system
// runs exclusively. A copy onto a file of the same databank reads that file again.
TAVIK_API void dscpd3(std::int32_t* record);
// The two arrays of size figures of a databank named in the catalog or open under that name.
TAVIK_API void dssize3(std::int32_t* record);
// Closes a databank in the kernel (mode 2) or notes a change of its shadows' state in the
// session's running transaction.
TAVIK_API void dsssd3(std::int32_t* record);
// Re-synchronises a databank's file record, or a shadow with its master at the commit.
TAVIK_API void dsrsd3(std::int32_t* block);
// Status record {mode, session}: mode 1 puts the system in exclusive mode for the session,
// which its clean-up list remembers; another mode takes it out again.
TAVIK_API void dsslm3(std::int32_t* status);
// Status record {result, session}: gives back every online-backup entry of the session: the
// backup copy closed, the databank's exclusive-access word released and its use ended, the
// entry freed; the last failure is the result, and the walk goes on after one.
TAVIK_API void dsrbs2_c(std::int32_t* status, std::int32_t session);
// The kernel's TRANSDB-mode request for a copy of a databank: 0 or the re-based error.
TAVIK_API void dstdb3(std::int32_t* record);
