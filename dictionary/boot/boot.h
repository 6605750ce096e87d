// Boot of a new system databank: `ugmpo3` creates the database generator's engine memory
// (the SQL pool through `dsmop0_c`, the kernel area through the kernel's sizing and
// allocation) and `ugboo3_c` starts the kernel on the database home and creates the file of
// SYSDB with every catalog base and index table as an empty B-tree, closed again.
//
// The lengths come from the generated boot tables (dictionary/catalog); the kinds, page
// sizes and compression from the lengths (boot_layout.h). A boot that fails after it
// created the file closes the databank with the close that removes the file, so no
// half-built SYSDB that looks usable is left behind.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// status {0, 0} on success; a refused kernel sizing leaves status word 1 at -1.
TAVIK_API void ugmpo3(std::int32_t* status);
// file_name: 256 bytes, blank-padded, from file_offset; home: home_length bytes from
// home_offset, the current directory "./" when the length is 0 or below.
TAVIK_API void ugboo3_c(std::int32_t* status, std::int32_t initial_size, std::int32_t identity,
                        const std::uint8_t* file_name, std::int32_t file_offset, const std::uint8_t* home,
                        std::int32_t home_offset, std::int32_t home_length);
TAVIK_API void ugboo3(std::int32_t* status, const std::int32_t* initial_size, const std::int32_t* identity,
                      const std::uint8_t* file_name, const std::int32_t* file_offset,
                      const std::uint8_t* home, const std::int32_t* home_offset,
                      const std::int32_t* home_length);

// The SQL pool of the process: `words` 32-bit words with the process's ENQ/DEQ lock area
// at their start; status 0, -11002 when the memory is refused, -21111 or -21112 when the
// lock area cannot be set up or attached.
TAVIK_API void dsmop0_c(std::int32_t* status, std::int32_t words);
TAVIK_API void dsmop0(std::int32_t* status, const std::int32_t* words);

namespace tavik::dictionary::boot {
// The identity a boot asked for a new one gets: trunc(r × 2^31) of the engine generator's
// next number r, after the caller seeded it.
std::int32_t draw_identity();
// Gives back the pool `dsmop0_c` created (the lock area is unregistered first) and clears
// `dbdyn2`: for the owner of the process and for tests.
void release_sql_pool();
}  // namespace tavik::dictionary::boot
