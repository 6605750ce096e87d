// CREATE BACKUP of one databank: a full backup (a page-by-page copy of the databank, from an
// online shadow when it has one), an incremental backup (the databank's log records since its
// last backup mark in a file of their own), or both; then the databank's new backup mark, and
// the log records it makes obsolete dropped. Inside an online backup the statement names the
// databank for it instead.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors::backup {
inline constexpr std::int32_t no_databank = 1;
inline constexpr std::int32_t no_privilege = 2;   // also: neither file given
inline constexpr std::int32_t not_supported = 3;  // TRANSDB, LOGDB and SQLDB
inline constexpr std::int32_t same_file = 4;
inline constexpr std::int32_t file_in_use = 5;  // a file of a copy of the databank
inline constexpr std::int32_t sysdb_needs_shadow =
    -18201;  // "SYSDB cannot be backed up using CREATE BACKUP without an ONLINE shadow"
inline constexpr std::int32_t incremental_in_backup =
    -14018;  // "Incremental backup not allowed in BACKUP transaction"
}  // namespace tavik::dictionary::executors::backup

// Status {result, session}; a file name of length 0 or less is not given.
TAVIK_API void v82_ddbck3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* backup_file, const std::int32_t* backup_length,
                          const std::uint8_t* incremental_file, const std::int32_t* incremental_length);
