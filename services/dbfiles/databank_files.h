// Databank files, backup marks and table statistics: the storage side of the databank DDL
// and utility statements. A file operation creates, opens or re-creates a databank or
// shadow file and keeps its control block (DCB) consistent; a storage operation of DDL takes
// the databank into the session's transaction and has the row access layer put it into the
// write set; backup marks are storage operations the kernel logs at commit, which the log
// services look for when they drop log records or copy them into a backup; the table
// statistics turn the kernel's figures of a table into row-count estimates.
//
// Blocks: services/dbfiles/databank_files_layout.h.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::dbfiles::code {
inline constexpr std::int32_t kernel_base = -16140;  // a kernel error n is answered kernel_base + n
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t invalid_system = -19040;
inline constexpr std::int32_t bad_function = -19034;         // "Bad function code passed to DSCRD2"
inline constexpr std::int32_t databank_locked = -16172;      // "Databank <%> locked by another TAVIK/DB user"
inline constexpr std::int32_t exclusive_required = -16191;   // "Exclusive access to databank required for attempted operation"
inline constexpr std::int32_t old_version = -16159;          // "Old version of the databank <%> cannot be accessed"
inline constexpr std::int32_t transaction_required = -14012;  // "Transaction handling required"
inline constexpr std::int32_t not_opened = -19046;           // "Databank <%> is referenced but not opened"
inline constexpr std::int32_t no_dcb = -19021;               // "No databank control block found for <%>"
inline constexpr std::int32_t log_not_found = -19006;        // "Unable to find log file, LOGDB corrupt"
inline constexpr std::int32_t logdb_not_offline = -18004;    // "Databank LOGDB already opened by another TAVIK/DB user."
inline constexpr std::int32_t backup_log_locked = -16006;    // "Backup unit log file locked"
inline constexpr std::int32_t kernel_timestamp = -19;        // the kernel's answer to an old databank
constexpr std::int32_t rebase(std::int32_t kernel_error) { return kernel_base + kernel_error; }
}  // namespace tavik::services::dbfiles::code

// One file operation of the databank file block.
TAVIK_API void dscrl2(std::int32_t* block);
// The same for the engine's callers: when the databank is a user databank that some session
// uses, the shared statement pool is flushed first (a failed flush is the answer).
TAVIK_API void dscrd2(std::int32_t* block);
// Takes the databank of TDA +21 into the session's transaction and writes the storage
// operation of TDA +19 into its write set (status {result, session}).
TAVIK_API void dsloc2(std::int32_t* status, std::int32_t* tda, std::int32_t* parameters);
// Backup marks of operation 15 (dslom2) and 13 or 14 (dsilt2).
TAVIK_API void dslom2(std::int32_t* block);
TAVIK_API void dsilt2(std::int32_t* block);
// Drops log records; copies a databank's log records into a backup; the online copy.
TAVIK_API void dsdrl2(std::int32_t* block);
TAVIK_API void dscrb2(std::int32_t* block);
TAVIK_API void dsocd2(std::int32_t* block);
// Table statistics: status {result, session}, table {LID, TNAME, TYPE}, 8 words out.
TAVIK_API void dsstt2(std::int32_t* status, const std::int32_t* table, std::int32_t* out);
