// System begin and end, the engine's thread records and the login mode.
//
// dsbss3 starts the engine on a database: the character sets, the engine services (the
// system record SYS), the kernel, the system databank, the calling thread's record and the
// database work. dsess3 stops it again. The in-process start and the database generator
// call them directly; through the dispatcher they are codes 89 and 90.
//
// Begin-system record (the words from request word 2): word 0 the start mode in, the status
// out; word 2 the length of the database home, word 3 that of the database name; the home
// bytes from byte 16, the name bytes right after them.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::session {

namespace begin_record {
inline constexpr std::int32_t mode = 0;
inline constexpr std::int32_t home_length = 2;
inline constexpr std::int32_t name_length = 3;
inline constexpr std::int32_t text_byte = 16;
inline constexpr std::int32_t home_bytes = 500;  // what SYS MULTIDIR holds
}  // namespace begin_record

namespace code {
inline constexpr std::int32_t pool_exhausted = -11002;   // "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t system_closed = -14004;    // "System already closed down"
inline constexpr std::int32_t invalid_system = -19040;   // "Invalid internal system identifier"
inline constexpr std::int32_t invalid_parameter = -19078;
inline constexpr std::int32_t thread_inconsistent = -19079;  // "Internal inconsistency encountered in DSETH3"
inline constexpr std::int32_t thread_initialization = -19080;  // "Thread initialization failure"
inline constexpr std::int32_t kernel_base = -18900;       // a kernel start error n is answered n - 18900
inline constexpr std::int32_t databank_file_missing = -16142;
inline constexpr std::int32_t databank_not_in_dictionary = -16101;
}  // namespace code

inline constexpr std::int32_t thread_work_area_bytes = 5000;

}  // namespace tavik::server::session

// Code 89: begin system.
TAVIK_API void dsbss3(std::int32_t* record);
// Code 90: end system; status -14004 when no system runs.
TAVIK_API void dsess3(std::int32_t* status);
// Codes 35 and 36: status 0, nothing else.
TAVIK_API void dsbeg3(std::int32_t* status);
TAVIK_API void dsend3(std::int32_t* status);
// The calling thread's record (thread variable 1): created and filled, *thr its index (0
// when it could not be made).
TAVIK_API void dsbth3(std::int32_t* status, std::int32_t* thr);
// Fills the new thread record thr: its own session and level, its work area and its
// internal statements.
TAVIK_API void dsthr3_c(std::int32_t* status, std::int32_t thr);
// Removes the calling thread's record.
TAVIK_API void dseth3(std::int32_t* status);
// The login mode: mode 0 or 1 sets it (1 refuses every connect) and returns it; -1 returns
// it; other modes -19078.
TAVIK_API void dsulm3_c(std::int32_t* status, std::int32_t mode);
