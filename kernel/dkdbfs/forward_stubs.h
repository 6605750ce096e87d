// The restart routines that databank open calls (kernel/dkcxts/restart.h), and the
// availability of a databank's copies (dkads0_c), without the system databank's restart
// terms.
#pragma once

#include <cstdint>

#include "kernel/dkcxts/restart.h"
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

// The availability state of a databank's copies; the unusable copy's sequence number
// (when one is out) and the count of copies out whose check is pending.
TAVIK_API std::int32_t dkads0_c(std::int32_t entry, std::int32_t* sequence, std::int32_t* count);
