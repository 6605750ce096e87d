// The online backup: START BACKUP begins the session's backup transaction, each named
// databank gets a backup copy (an extra copy of the databank) while it stays in use, and
// the end completes the copies as one consistent set, or abandons them.
//
// None of these runs inside the dictionary work: the naming and the end make the session's
// work area for themselves and free it before they return. Status records are {word 0,
// session}: word 0 an entry kind or mode on entry, the result on return.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

namespace online_backup {
// Results of naming a databank.
inline constexpr std::int32_t no_databank = 1;
inline constexpr std::int32_t no_privilege = 2;
// The kinds of naming: from the statement itself, or from CREATE BACKUP inside the backup.
inline constexpr std::int32_t from_statement = 0;
inline constexpr std::int32_t from_create_backup = 1;
// The modes of the end.
inline constexpr std::int32_t complete = 0;
inline constexpr std::int32_t abandon = 1;
inline constexpr std::int32_t complete_converted = -1;
// Errors.
inline constexpr std::int32_t mixed =
    -14017;  // "Mixing DDL and DML statements in a transaction is not allowed"
inline constexpr std::int32_t started = -14011;  // "Transaction already started"
inline constexpr std::int32_t not_started =
    -14020;  // "START BACKUP command required to perform an online backup"
}  // namespace online_backup

}  // namespace tavik::dictionary::executors

// START BACKUP: the session's backup transaction.
TAVIK_API void ddsba3(std::int32_t* status);
// Names one databank for the backup and its backup file.
TAVIK_API void ddcob3_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        const std::uint8_t* file, std::int32_t file_length);
// Completes (mode 0 or -1) or abandons (1) the backup.
TAVIK_API void ddeba3(std::int32_t* status);
