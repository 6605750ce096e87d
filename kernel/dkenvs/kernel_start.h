// Kernel start and stop, the kernel's information values and its statistics read-out.
//
// The engine services start the kernel with dkbeg1 on the area dkmbp0_c allocated: the
// single-user build lays the area out there; in the multi-user build the server has laid
// it out already and dkbeg1 only checks that it is ready. dkend1 closes every databank at
// system end.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Start record of dkbeg1 (words from 0; the texts from byte 16).
namespace start_record {
inline constexpr std::int32_t mode = 0;  // mode in, status out
inline constexpr std::int32_t path_list_length = 2;
inline constexpr std::int32_t name_length = 3;
inline constexpr std::int32_t text_byte = 16;  // path list, then the database name
}  // namespace start_record

// Modes of the start record (the kernel start builds the same area for both).
inline constexpr std::int32_t start_engine = 0;     // the engine services at system start
inline constexpr std::int32_t start_generator = 1;  // the database generator

// Results of dkbeg1.
inline constexpr std::int32_t started = 1;              // single-user build
inline constexpr std::int32_t shared_area_ready = 0;    // multi-user build
inline constexpr std::int32_t shared_area_not_ready = -1;

// Counts of the statistics read-out.
inline constexpr std::int32_t statistic_given = 1;
inline constexpr std::int32_t statistic_unavailable = -1;
inline constexpr std::int32_t statistic_unknown = -2;

// Closes the open databank whose control entry starts at `entry` with the close mode;
// 0 on success, which includes its pages written and synced to the disk. Part of databank
// close (dkcld1), which registers it; until then no databank can be open and dkend1 has
// nothing to close.
using DatabankCloser = std::int32_t (*)(std::int32_t entry, std::int32_t mode);
void set_databank_closer(DatabankCloser closer);
inline constexpr std::int32_t close_at_system_end = -22;

// Applies the secured commits still waiting for their batch; 0 or the first failure,
// whose records stay in the commit set for the restart. Part of the commit driver
// (dkcmt1), which registers it; dkend1 runs it before the databanks close, so a stop
// leaves no committed change behind table entries that the next start no longer has.
using CommitApplier = std::int32_t (*)();
void set_commit_applier(CommitApplier applier);

// Empties the commit set when every commit in it is applied; 0 or the failure, which it
// reports itself (the stop has no caller to hand it to). Part of the commit driver, which
// registers it; dkend1 runs it once every databank but TRANSDB and the work databank is
// closed (their pages on the disk), before TRANSDB closes, so that the next start has
// nothing to replay.
using CommitSetEmptier = std::int32_t (*)();
void set_commit_set_emptier(CommitSetEmptier emptier);

}  // namespace tavik::kernel

// Start and stop.
TAVIK_API void dkbeg1(std::int32_t* start);
TAVIK_API void dkend1();
TAVIK_API void dkboo1(const std::int32_t* stamp);
TAVIK_API void dkpin1(std::int32_t* status);

// Information values and statistics. dkgbs1's request must have room for three words
// and two answer words per item.
TAVIK_API void dkipv1(std::int32_t* item);
TAVIK_API void dkgbs0_c(std::int32_t* count, std::int32_t* value, std::int32_t item);
TAVIK_API void dkgbs1(std::int32_t* request);
