// Forward stubs of the restart (log replay) routines that databank open calls. Each
// answers "nothing to do" (dkads0_c: the availability of the databank's copies, without
// the system databank's restart terms); the restart work replaces this file and these
// declarations with the routines themselves.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {
// Availability states of a databank's copies (dkads0_c).
inline constexpr std::int32_t availability_all_usable = 12;
inline constexpr std::int32_t availability_one_out = 13;
inline constexpr std::int32_t availability_several_out = 14;
inline constexpr std::int32_t availability_none_usable = 15;
// Work kinds of dkbtw0_c (kernel/dktras/transactions.h). A databank whose data-page
// check is handed over waits in open state 16 for its thread.
inline constexpr std::int32_t background_commit = 24;
inline constexpr std::int32_t background_verification = 25;  // the data-page check of a databank
}  // namespace tavik::kernel

// Restart: the commit-set redistribution (status record), a databank's restart-set
// replay, its LOB page allocations and its prepared transactions (blocks: word 0 status,
// word 1 control entry, word 2 identifier).
TAVIK_API void dkrst1(std::int32_t* status);
TAVIK_API void dkrsd1(std::int32_t* block);
TAVIK_API void dkrsl1(std::int32_t* block);
TAVIK_API void dkrtc1(std::int32_t* block);
// The availability state of a databank's copies; the unusable copy's sequence number
// (when one is out) and the count of copies out whose check is pending.
TAVIK_API std::int32_t dkads0_c(std::int32_t entry, std::int32_t* sequence, std::int32_t* count);
