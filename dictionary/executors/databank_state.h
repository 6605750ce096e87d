// SET DATABANK and SET SHADOW at catalog level, and the state changes of databank copies
// that they and the backups are built of: copies taken offline or marked, brought online
// again, and the backup mark written with the log records it makes obsolete dropped.
//
// The copies concerned are the descriptors of the dictionary work area's copy list
// (dictionary/ddwork/dd_work_layout.h). Each change commits in transactions of its own and
// begins a new one before it returns, so that the dictionary work can end normally.
//
// Status records are {word 0, session}: word 0 a state or mode on entry, the result on
// return: 0 done; a small positive refusal (the namespaces below); a negative error. A time
// stamp is 16 digit characters CCYYMMDDHHMMSSHH.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

// The states that SET DATABANK and SET SHADOW ask for.
namespace copy_state {
inline constexpr std::int32_t online = 1;
inline constexpr std::int32_t reset_log = 2;
inline constexpr std::int32_t offline = 3;
}  // namespace copy_state

// The steps of SET SHADOW beyond the three states: one shadow named, then the change done.
namespace shadow_step {
inline constexpr std::int32_t add = 4;
inline constexpr std::int32_t carry_out = 5;
}  // namespace shadow_step

// The modes of taking copies offline.
namespace offline_mode {
inline constexpr std::int32_t mark_shared = 0;      // a backup of online copies
inline constexpr std::int32_t mark_exclusive = 1;   // a backup from the master; RESET LOG
inline constexpr std::int32_t mark_shadow = 2;      // a backup from a shadow
inline constexpr std::int32_t databank = 3;         // SET DATABANK OFFLINE
inline constexpr std::int32_t shadow = 4;           // SET SHADOW OFFLINE
inline constexpr std::int32_t shadow_recovery = 5;  // SET SHADOW OFFLINE after a start with recovery
}  // namespace offline_mode

// The modes of the backup mark: 1 drops the log up to each databank's own last mark, the
// others up to the given time stamp; 0 and 1 bring the copies online afterwards, 2 before
// the log is dropped.
namespace mark_mode {
inline constexpr std::int32_t reset_log = 0;
inline constexpr std::int32_t to_last_mark = 1;
inline constexpr std::int32_t online_first = 2;
inline constexpr std::int32_t keep_offline = 3;
}  // namespace mark_mode

namespace set_databank {
inline constexpr std::int32_t no_databank = 1;
inline constexpr std::int32_t no_privilege = 2;  // also TRANSDB, LOGDB and SQLDB
inline constexpr std::int32_t already_offline = 3;
inline constexpr std::int32_t already_online = 4;
inline constexpr std::int32_t online = 5;  // RESET LOG of an online databank
inline constexpr std::int32_t in_use = 6;
}  // namespace set_databank

namespace set_shadow {
inline constexpr std::int32_t no_shadow = 1;  // also the name of a master
inline constexpr std::int32_t no_privilege = 2;
inline constexpr std::int32_t already_offline = 3;
inline constexpr std::int32_t already_online = 4;
inline constexpr std::int32_t online = 5;  // RESET LOG of an online shadow
inline constexpr std::int32_t given_twice = 6;
inline constexpr std::int32_t same_databank = 7;  // a second shadow of one databank
}  // namespace set_shadow

namespace state_code {
inline constexpr std::int32_t sysdb_offline = -12606;  // "Databank <%> is already OFFLINE"
inline constexpr std::int32_t invalid_system = -19040;
}  // namespace state_code

}  // namespace tavik::dictionary::executors

// SET DATABANK name ONLINE, RESET LOG or OFFLINE (the state in status word 0).
TAVIK_API void v82_ddsdb3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length);
// SET SHADOW: word 0 a state records the request; 4 adds the named shadow to the copy list;
// 5 carries the change out for every shadow listed.
TAVIK_API void v82_ddssh3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length);
// Takes the listed copies offline or marks them (the mode in status word 0).
TAVIK_API void ddusd2(std::int32_t* status, const std::uint8_t* stamp);
// Brings the listed copies online.
TAVIK_API void ddrsd2(std::int32_t* status);
// Writes the backup mark of the listed databanks and drops their obsolete log records (the
// mode in status word 0).
TAVIK_API void ddurd2_c(std::int32_t* status, const std::uint8_t* stamp);
