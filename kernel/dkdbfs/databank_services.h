// Databank services: operations on open databanks besides open and close. The header
// functions and the databank registry that the log databank (LOGDB) keeps (dkroo1, the
// registry maintenance dkilt1_c), the size of a databank, its truncation, a copy of one
// databank file into another, the state of shadows, a status query and the re-reading of
// a databank that has come back.
//
// The request records below are the calling contract of the engine services and of the
// commit and restart routines: their words and codes keep their values.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Function numbers under which these routines report (dksiz1's is kernel_errors.h's).
namespace fn {
inline constexpr std::int32_t dkcop1 = 14;
inline constexpr std::int32_t dkgds1 = 32;
inline constexpr std::int32_t dkred1 = 50;
inline constexpr std::int32_t dkroo1 = 52;
inline constexpr std::int32_t dksud1 = 54;
inline constexpr std::int32_t dktdb1 = 55;
inline constexpr std::int32_t dkilt0 = -81;
inline constexpr std::int32_t dkilt1 = -82;
}  // namespace fn

// Request of dktdb1, dksud1, dkgds1 and dkred1 (4 words).
namespace services_request {
inline constexpr std::int32_t status = 0;  // mode in (dksud1, dkgds1, dkred1), status out
inline constexpr std::int32_t entry = 1;   // out (dkgds1, dkred1)
inline constexpr std::int32_t id = 2;
inline constexpr std::int32_t sequence = 3;  // dksud1: the shadow's, in and out
inline constexpr std::int32_t words = 4;
}  // namespace services_request

// Request of dksiz1 (6 words).
namespace size_request {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t id = 1;
inline constexpr std::int32_t sequence = 2;
inline constexpr std::int32_t pages_in_use = 3;    // out
inline constexpr std::int32_t pages_in_file = 4;   // out
inline constexpr std::int32_t highest_in_use = 5;  // out
inline constexpr std::int32_t words = 6;
}  // namespace size_request

// Request of dkcop1 (7 words).
namespace copy_request {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t target_entry = 1;
inline constexpr std::int32_t target_id = 2;
inline constexpr std::int32_t target_sequence = 3;
inline constexpr std::int32_t source_entry = 4;
inline constexpr std::int32_t source_id = 5;
inline constexpr std::int32_t source_sequence = 6;
inline constexpr std::int32_t words = 7;
}  // namespace copy_request

// Root request of dkroo1 (12 words).
namespace root_request {
inline constexpr std::int32_t function = 0;  // in; status out
inline constexpr std::int32_t entry = 1;     // a databank control entry
inline constexpr std::int32_t id = 2;
inline constexpr std::int32_t header_values = 3;      // words 3-10: header bytes 20-51 (function 1)
// Function 1: the header's databank id (bytes 36-39) and sequence number (bytes 48-51).
inline constexpr std::int32_t header_databank_id = header_values + 4;
inline constexpr std::int32_t header_sequence = header_values + 7;
inline constexpr std::int32_t stamp = 6;              // functions 2 and 10
inline constexpr std::int32_t identifier = 7;         // functions 2, 10 and 14
inline constexpr std::int32_t timestamp = 9;          // registry timestamp
inline constexpr std::int32_t sequence = 10;          // -1 any
inline constexpr std::int32_t further_sequence = 11;  // function 13
inline constexpr std::int32_t words = 12;
}  // namespace root_request

// Functions of dkroo1.
namespace root_function {
inline constexpr std::int32_t read_header = 1;
inline constexpr std::int32_t write_stamp_and_id = 2;
inline constexpr std::int32_t write_timestamp_plus_one = 3;
inline constexpr std::int32_t registry_lookup = 4;
inline constexpr std::int32_t registry_check = 5;
inline constexpr std::int32_t registry_walk = 6;
inline constexpr std::int32_t registry_delete = 7;
inline constexpr std::int32_t write_timestamp = 9;
inline constexpr std::int32_t write_kernel_stamp = 10;
inline constexpr std::int32_t write_sequence = 11;
inline constexpr std::int32_t set_sequence = 12;
inline constexpr std::int32_t write_further_sequence = 13;
inline constexpr std::int32_t registry_lookup_id = 14;
}  // namespace root_function

// Registry request of dkilt1_c and dkilt0_c (6 words).
namespace registry_request {
inline constexpr std::int32_t mode = 0;  // in; status out
inline constexpr std::int32_t id = 2;
inline constexpr std::int32_t entry = 4;      // a databank control entry, or 0
inline constexpr std::int32_t timestamp = 5;  // the new timestamp plus one
inline constexpr std::int32_t words = 6;
inline constexpr std::int32_t register_one = 13;
}  // namespace registry_request

// Registry check of the databank of control entry `entry` at its open: 0 or a kernel
// error (-19 when its header does not fit the registry). Nothing to check while LOGDB
// is not open.
std::int32_t registry_check(std::int32_t entry);

}  // namespace tavik::kernel

// --- Header and registry ---------------------------------------------------------------------
TAVIK_API void dkroo1(std::int32_t* request);
TAVIK_API void dkilt1_c(std::int32_t* request, std::int32_t flag);
TAVIK_API void dkilt0_c(std::int32_t* request, std::int32_t flag, std::int32_t copy);

// --- Size, truncation and copy ---------------------------------------------------------------
TAVIK_API void dksiz1(std::int32_t* request);
TAVIK_API void dktdb1(std::int32_t* request);
TAVIK_API void dkcop1(std::int32_t* request);

// --- Shadows, status and re-read -------------------------------------------------------------
TAVIK_API void dksud1(std::int32_t* request);
TAVIK_API void dkgds1(std::int32_t* request);
TAVIK_API void dkred1(std::int32_t* request);
