// Allocation and layout of the kernel area: the sizing record, the area itself (through
// the global `dkshr1`) and the one routine that lays the area out for either build.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::kernel {

// Lays out the allocated area for `build`: clears it, writes the header (with the
// database name, at most area::database_name_bytes), the control areas, the pool
// descriptors, frames and page buffers, and leaves state_built (single-user) or
// state_ready (multi-user). `transactions` sizes the multi-user transaction state area.
// Returns 0, or err::bad_parameter when no area is allocated or the name is too long.
// A file layer that cannot serve the pools is the fatal "Bad parameter".
std::int32_t lay_out_kernel_area(std::int32_t build, std::string_view database_name, std::int32_t transactions);

// Releases the area (and clears dkshr1); for the owner of the process and for tests.
void release_kernel_area();

}  // namespace tavik::kernel
