// Kernel errors: the kernel's error codes, the report kinds and the reporter that writes
// a kernel error to the event log and, for fatal kinds, stops the process.
//
// Error codes are small negative words returned in the caller's status record; layers
// above re-base a code c to c - 16140. The codes, their texts, the function names and
// the message layout reach logs that operators and log scanners read: they are part of
// the system's external format and keep their values.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// --- Report kinds ------------------------------------------------------------------------
inline constexpr std::int32_t report_information = 1;  // writes nothing
inline constexpr std::int32_t report_caller_only = 2;  // writes nothing
inline constexpr std::int32_t report_error = 3;
inline constexpr std::int32_t report_repeated = 4;
inline constexpr std::int32_t report_fatal = 5;
inline constexpr std::int32_t report_repeated_fatal = 6;
inline constexpr std::int32_t report_internal = 7;

// Kernel codes are re-based by this much above the kernel.
inline constexpr std::int32_t kernel_code_base = -16140;

// --- Error codes -------------------------------------------------------------------------
namespace err {
inline constexpr std::int32_t filename_syntax = -1;
inline constexpr std::int32_t file_not_found = -2;
inline constexpr std::int32_t file_protection = -3;
inline constexpr std::int32_t file_locked = -4;
inline constexpr std::int32_t too_many_files = -5;
inline constexpr std::int32_t disk_full_on_create = -6;
inline constexpr std::int32_t file_open_7 = -7;
inline constexpr std::int32_t file_open_8 = -8;
inline constexpr std::int32_t file_open = -9;
inline constexpr std::int32_t databank_area_exhausted = -11;
inline constexpr std::int32_t not_a_databank = -12;
inline constexpr std::int32_t table_area_exhausted = -14;
inline constexpr std::int32_t incompatible_version = -15;
inline constexpr std::int32_t other_system_databank = -16;
inline constexpr std::int32_t invalid_timestamp = -19;
inline constexpr std::int32_t disk_full_21 = -21;
inline constexpr std::int32_t disk_full_22 = -22;
inline constexpr std::int32_t disk_full_23 = -23;
inline constexpr std::int32_t disk_full_24 = -24;
inline constexpr std::int32_t dependent_io = -31;
inline constexpr std::int32_t corrupt = -42;
inline constexpr std::int32_t bad_parameter = -43;
inline constexpr std::int32_t io_error = -44;
inline constexpr std::int32_t invalid_databank_id = -45;
inline constexpr std::int32_t invalid_table_id = -46;
inline constexpr std::int32_t invalid_sequence = -47;
inline constexpr std::int32_t corrupt_bitmap = -49;
inline constexpr std::int32_t root_entry_missing = -50;
inline constexpr std::int32_t internal_inconsistency = -55;
inline constexpr std::int32_t no_end_of_table = -56;
inline constexpr std::int32_t already_offline = -57;
inline constexpr std::int32_t bitmap_io_undefined = -59;
inline constexpr std::int32_t index_io_undefined = -60;
inline constexpr std::int32_t root_io_undefined = -61;
inline constexpr std::int32_t data_io_undefined = -62;
inline constexpr std::int32_t corrupt_index_page = -63;
inline constexpr std::int32_t corrupt_root_page = -64;
inline constexpr std::int32_t corrupt_data_page = -65;
inline constexpr std::int32_t write_set_corrupt = -66;
inline constexpr std::int32_t record_length_invalid = -67;
inline constexpr std::int32_t not_closed = -71;
inline constexpr std::int32_t restart_directory_corrupt = -72;
inline constexpr std::int32_t close_error = -73;
inline constexpr std::int32_t constant_block_missing = -74;
inline constexpr std::int32_t remote_transdb = -75;
inline constexpr std::int32_t block_size_unsupported = -76;
inline constexpr std::int32_t no_unique_value = -77;
inline constexpr std::int32_t lost_peer = -81;
inline constexpr std::int32_t before_length_invalid = -82;
inline constexpr std::int32_t changed_since_read = -83;
inline constexpr std::int32_t state_entries_exhausted = -84;
inline constexpr std::int32_t invalid_state_id = -85;
inline constexpr std::int32_t invalid_function_code = -86;
inline constexpr std::int32_t commit_set_corrupt = -87;
inline constexpr std::int32_t restart_set_corrupt = -88;
inline constexpr std::int32_t cancel_requested = -89;
inline constexpr std::int32_t cache_inconsistent = -90;
inline constexpr std::int32_t inaccessible = -91;
inline constexpr std::int32_t not_upgraded = -92;
inline constexpr std::int32_t request_timeout = -94;
inline constexpr std::int32_t pending_distributed = -95;
inline constexpr std::int32_t sql_pool_exhausted = -96;
inline constexpr std::int32_t collation_load = -97;
inline constexpr std::int32_t collation_not_found = -98;
}  // namespace err

// --- Function numbers (the reporting operation; its six-character name in messages) ----
// Entry operations 1..71, 0 the placeholder, internal routines -1..-159. Only those the
// kernel's own code reports under need a name here; the table in the reporter holds all.
namespace fn {
inline constexpr std::int32_t dkbeg1 = 1;
inline constexpr std::int32_t dkend1 = 2;
inline constexpr std::int32_t dkgbs1 = 31;
inline constexpr std::int32_t dkopd1 = 45;
inline constexpr std::int32_t dkpin1 = 48;
inline constexpr std::int32_t dksiz1 = 53;
inline constexpr std::int32_t dkblk1 = -6;
inline constexpr std::int32_t dkboo1 = -7;
inline constexpr std::int32_t dkcrt0 = -31;
inline constexpr std::int32_t dkerp0 = -51;
inline constexpr std::int32_t dkerr0 = -52;
inline constexpr std::int32_t dkfre0 = -63;
inline constexpr std::int32_t dkgbs0 = -65;
inline constexpr std::int32_t dkget0 = -66;
inline constexpr std::int32_t dkgpa0 = -67;
inline constexpr std::int32_t dkhld0 = -71;
inline constexpr std::int32_t dkhma0 = -72;
inline constexpr std::int32_t dkhmc0 = -73;
inline constexpr std::int32_t dkhmi0 = -74;
inline constexpr std::int32_t dkhml0 = -75;
inline constexpr std::int32_t dkhmp0 = -76;
inline constexpr std::int32_t dkhmr0 = -77;
inline constexpr std::int32_t dkhms0 = -78;
inline constexpr std::int32_t dkhmu0 = -79;
inline constexpr std::int32_t dkpag0 = -103;
inline constexpr std::int32_t dkput0 = -110;
inline constexpr std::int32_t dkrpl0 = -117;
inline constexpr std::int32_t dkrpn0 = -118;
inline constexpr std::int32_t dksiz9 = -126;
inline constexpr std::int32_t dksta9 = -128;
inline constexpr std::int32_t dkwrp0 = -148;
inline constexpr std::int32_t lowest = -159;
inline constexpr std::int32_t highest = 71;
}  // namespace fn

// Report record handed to dkerp0_c.
namespace report {
inline constexpr std::int32_t entry = 0;     // databank control entry index, any other value when none
inline constexpr std::int32_t os_error = 4;  // OS error word, -1 when none
inline constexpr std::int32_t words = 5;
}  // namespace report

// The six-character name of a number of the single-user or the multi-user table (empty
// when outside it); the multi-user table has one more internal name, so its numbers from
// -12 outward are one lower. The reporter takes single-user numbers in both builds.
const char* function_name(std::int32_t function, bool multi_user_table);

}  // namespace tavik::kernel

// --- Reporter ----------------------------------------------------------------------------

// Writes the message of kernel error `code` reported by `function` (a single-user
// function number, the fn:: constants, in both builds) with report kind
// `kind`, then acts on the kind (kinds 5 and above stop the process). `argument` is the
// file name (at most 256 bytes, trailing blanks ignored) or the 32-bit value the message
// prints, as the code's flags ask; `record` is the report record (entry, OS error word).
TAVIK_API void dkerp0_c(std::int32_t function, std::int32_t code, std::int32_t kind, const void* argument,
                        const std::int32_t* record);
// The short form: a report record with entry `entry` and no OS error.
TAVIK_API void dkerr0_c(std::int32_t function, std::int32_t code, std::int32_t kind, const void* argument,
                        std::int32_t entry);

// --- Buffer pool (added for kernel/dkpags) -----------------------------------------------------
namespace tavik::kernel::err {
// No buffer of the pool is free for replacement (every one is held, or waits for pages
// written after it). The reporting routine logs it once; later gets get the code alone.
inline constexpr std::int32_t pool_exhausted = -78;
}  // namespace tavik::kernel::err
namespace tavik::kernel::fn {
inline constexpr std::int32_t dkbsb0 = -8;
inline constexpr std::int32_t dkbsc0 = -9;
inline constexpr std::int32_t dkbsw0 = -11;
inline constexpr std::int32_t dkcpr0 = -28;
inline constexpr std::int32_t dkmrk0 = -98;
}  // namespace tavik::kernel::fn
