// Engine start and stop: `dsics2` checks the server parameter block, `dsini2` builds the
// system record SYS with its pool hash lists, `dsosy2` opens the system databank SYSDB and
// boots the row layer's six bootstrap tables, `dsbeg2_c` opens the other system databanks
// and checks the catalog version, `dsgbs2` chooses the recovery action after a failed
// start, `dsend2_c` releases the engine's shared state and `dsdth2_c` one thread record's
// contents; `dscup2` answers whether a session's user may administer the system.
//
// The request layer runs them in its begin-system, end-system and restart orders. Layouts:
// exec/records/request_layout.h (SYS, THR) and exec/records/engine_services_layout.h (the
// recovery action record, the DCB).
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik::services::engine {

namespace code {
inline constexpr std::int32_t server_block_missing = -18001;  // "Blockdata DSBLK2 has not been included"
inline constexpr std::int32_t sysdb_initialization = -18002;  // "Cannot log in, error in SYSDB initialization"
inline constexpr std::int32_t catalog_incompatible = -19050;  // "Catalog version not compatible with server"
inline constexpr std::int32_t catalog_betatest = -18518;
inline constexpr std::int32_t conversion_tables = -19103;  // "Initialisation failure for data type conversion"
inline constexpr std::int32_t thread_initialization = -19080;  // "Thread initialization failure"
inline constexpr std::int32_t no_databank_in_dictionary = -16101;  // "No databank <%> found in dictionary"
}  // namespace code

// Start modes of dsini2 (SYS MODE): the generator creating a new SYSDB, the generator's
// other start, every other start; 0 only when dsini2 is called directly, for per-thread
// variables.
namespace start_mode {
inline constexpr std::int32_t generator_new = -242;
inline constexpr std::int32_t generator = 242;
inline constexpr std::int32_t normal = 1;
inline constexpr std::int32_t per_thread = 0;
}  // namespace start_mode

// SYSTEM_STATUS values.
namespace system_status {
inline constexpr std::int32_t running = 0;
inline constexpr std::int32_t starting = 1;
inline constexpr std::int32_t recovery_only = -1;
inline constexpr std::int32_t start_failed = -2;
inline constexpr std::int32_t ending = 4;
}  // namespace system_status

// The pool allocator's entry: (pool, record in/out, bytes).
using PoolAllocator = std::int32_t (*)(std::int32_t* pool, std::int32_t* record, std::int32_t n);

// The check of dsics2 on a server parameter block: 0, or -18001 after the fatal event.
std::int32_t check_server_block(std::span<const std::int32_t> block);

}  // namespace tavik::services::engine

TAVIK_API void dsics2(std::int32_t* status);
TAVIK_API void dsini2(std::int32_t* status);
TAVIK_API void dsosy2(std::int32_t* status);
TAVIK_API void dsgbs2(std::int32_t* status, std::int32_t* action);
TAVIK_API void dsbeg2_c(std::int32_t* status, std::int32_t mode);
TAVIK_API void dsbeg2(std::int32_t* status, const std::int32_t* mode);
TAVIK_API void dsend2_c(std::int32_t* status, std::int32_t keep);
TAVIK_API void dsend2(std::int32_t* status, const std::int32_t* keep);
TAVIK_API void dsdth2_c(std::int32_t thr);
TAVIK_API void dsdth2(const std::int32_t* thr);
TAVIK_API void dscup2(std::int32_t* block);

// The escape-clause rewriter's call-backs of the engine, which dsnasinit2_c installs (status
// 0). dsnasdatabasename1_c appends the system's database name at buffer + *position in
// characters of `width` bytes (1, or 3 for big-endian code points), cut to capacity with
// status -122; *length := width times the name's full length; without a system the answer
// of dssec2. dsnasposterror2_c adds a diagnostic of severity 3 for `error` to the session,
// its parameter text 1, the byte 0xFF and text 2, cut to 200 bytes; it returns dsrep2_c's
// status.
TAVIK_API void dsnasinit2_c(std::int32_t* status);
TAVIK_API void dsnasdatabasename1_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* position,
                                    std::int32_t capacity, std::int32_t* length, std::int32_t context,
                                    std::int32_t width);
TAVIK_API std::int32_t dsnasposterror2_c(std::int32_t session, std::int32_t error, std::int32_t position,
                                         const std::uint8_t* text1, std::int32_t length1, const std::uint8_t* text2,
                                         std::int32_t length2);
// The pool allocator that the rewriter's work areas come from (records not zero-filled).
TAVIK_API void dsgetdgspc2(tavik::services::engine::PoolAllocator* routine);
