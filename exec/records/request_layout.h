// Records of the communication and request layer that the MAE interpreter reads and
// writes: the session record (USR), the connection record (CHA) and the engine's system
// record (SYS). All three live in the SQL pool.
//
// USR: the interpreter is handed a pointer to the session's TRV_COND word and reads the
// words after it; the offsets below count from TRV_COND. CHA and SYS are pool records
// named by their 1-based pool index (CHA from the USR word `cha`, 0 when the session has
// none; SYS from the pool header), their fields counted from 0 at the record's first word.
//
// Cancel and yield: the request layer writes REQNO, REQNO_CANCEL, INTERRUPT_MODE and
// INTERRUPT_REQNO from other threads; the interpreter only reads them, without a lock.
// ST_CANCEL_COUNT is advanced atomically, the other counters with plain increments.
//
// Every module that touches these records uses these names; their places are shared by
// the request layer, the engine services and the execution machine.
#pragma once

#include <cstdint>

namespace tavik::exec {

// Characters of the session's user names and diagnostics names.
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t name_words = name_bytes / 4;
inline constexpr std::int32_t simulation_time_bytes = 16;  // a CCYYMMDDHHMMSSHH stamp

// --- USR: the session record, from TRV_COND on ------------------------------------------
namespace usr {
inline constexpr std::int32_t trv_cond = 0;       // a status the row layer leaves; < 0 an error
inline constexpr std::int32_t tp = 1;             // the transaction context (SQL-pool index)
inline constexpr std::int32_t cha = 2;            // the connection record (SQL-pool index), 0 none
inline constexpr std::int32_t seed = 3;           // random seed of RAN and RAS
inline constexpr std::int32_t pfurec = 4;
inline constexpr std::int32_t atomic = 5;
inline constexpr std::int32_t simulation_mode = 6;   // 0 the system clock, else the step of the simulated time
inline constexpr std::int32_t simulation_time = 7;   // words 7-10: the simulated time stamp
inline constexpr std::int32_t current_user_length = 11;
inline constexpr std::int32_t current_user = 12;     // 128 bytes
inline constexpr std::int32_t current_connected_ident_length = current_user + name_words;
inline constexpr std::int32_t current_connected_ident = current_connected_ident_length + 1;
inline constexpr std::int32_t current_table_sysid = current_connected_ident + name_words;
inline constexpr std::int32_t current_constraint_sysid = current_table_sysid + 1;
inline constexpr std::int32_t current_routine_sysid = current_table_sysid + 2;
inline constexpr std::int32_t current_trigger_sysid = current_table_sysid + 3;
inline constexpr std::int32_t current_column_number = current_table_sysid + 4;
inline constexpr std::int32_t current_parameter_number = current_table_sysid + 5;
inline constexpr std::int32_t current_cursor_name_length = current_table_sysid + 6;
inline constexpr std::int32_t current_cursor_name = current_cursor_name_length + 1;
inline constexpr std::int32_t current_condition_name_length = current_cursor_name + name_words;
inline constexpr std::int32_t current_condition_name = current_condition_name_length + 1;
inline constexpr std::int32_t traceflags = current_condition_name + name_words;  // the trace block, 0 none
inline constexpr std::int32_t words = traceflags + 1;
}  // namespace usr

// --- CHA: the connection record ---------------------------------------------------------
namespace cha {
inline constexpr std::int32_t reqno = 0;             // number of the request being served
inline constexpr std::int32_t reqno_cancel = 1;      // request number to cancel
inline constexpr std::int32_t interrupt_mode = 2;    // interrupt_* below
inline constexpr std::int32_t interrupt_reqno = 3;   // request number whose thread must yield
inline constexpr std::int32_t dbk_count = 4;         // row instructions checked
inline constexpr std::int32_t jmc_count = 5;         // checked jumps
// An error saved across a yield, restored by the next call's BEG.
inline constexpr std::int32_t lv_damae2_action = 6;
inline constexpr std::int32_t lv_damae2_rcode = 7;
inline constexpr std::int32_t lv_damae2_bitvec = 8;
inline constexpr std::int32_t lv_damae2_arg = 9;
inline constexpr std::int32_t words = 10;
}  // namespace cha

// Values of CHA INTERRUPT_MODE.
inline constexpr std::int32_t interrupt_none = 0;
inline constexpr std::int32_t interrupt_cancel_and_yield = 1;
inline constexpr std::int32_t interrupt_cancel_only = 2;

// --- SYS: the engine's system record ----------------------------------------------------
namespace sys {
inline constexpr std::int32_t st_cancel_count = 0;  // advanced atomically by a cancel at JMC
inline constexpr std::int32_t requeue_count = 1;    // advanced by every yield
inline constexpr std::int32_t words = 2;
}  // namespace sys

}  // namespace tavik::exec
