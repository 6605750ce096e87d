// Databank create, open and close: the operations that bring a databank file under a
// control entry of the kernel area (validating its header page, running its check and
// restart, opening its special tables) and take it away again (closing its tables,
// writing its pages and its check flag, closing the file). A databank may have shadows:
// further files with the same content, each under its own control entry chained behind
// the databank's first entry.
//
// The request records below are the calling contract of the engine services: their
// words, modes and kinds keep their values.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Function numbers under which these routines report (dkopd1's is kernel_errors.h's).
namespace fn {
inline constexpr std::int32_t dkcld1 = 12;
inline constexpr std::int32_t dkcrd1 = 15;
inline constexpr std::int32_t dkrcf0 = -111;
}  // namespace fn

// Request record of dkcrd1 and dkopd1 (101 words).
namespace open_request {
inline constexpr std::int32_t mode = 0;      // in; status out
inline constexpr std::int32_t pages = 1;     // in: pages to create or add
inline constexpr std::int32_t entry = 1;     // out: the control entry
inline constexpr std::int32_t id = 2;        // databank identifier, -1 when not known
inline constexpr std::int32_t sequence = 3;  // -1 any (out: the file's)
inline constexpr std::int32_t kind = 4;
inline constexpr std::int32_t file_name = 5;  // words 5-68: 256 bytes, ended by a blank or a zero byte
inline constexpr std::int32_t file_name_bytes = 256;
inline constexpr std::int32_t databank_name = 69;  // words 69-100: 128 bytes
inline constexpr std::int32_t databank_name_bytes = 128;
inline constexpr std::int32_t words = 101;
}  // namespace open_request

// Request record of dkcld1 (4 words).
namespace close_request {
inline constexpr std::int32_t mode = 0;   // in; status out
inline constexpr std::int32_t entry = 1;  // the control entry, when the identifier is -1
inline constexpr std::int32_t id = 2;
inline constexpr std::int32_t sequence = 3;  // -1: the databank with all its shadows
inline constexpr std::int32_t words = 4;
}  // namespace close_request

// Kinds of the request (dbce::kind keeps the kind, with the changes noted).
namespace databank_kind {
inline constexpr std::int32_t work = 4;  // directory emptied at open
inline constexpr std::int32_t shadow = 5;
inline constexpr std::int32_t new_shadow = 6;   // kept as a shadow not in use, no file at open
inline constexpr std::int32_t copy_target = 7;  // what kind 8 becomes
inline constexpr std::int32_t new_copy = 8;
}  // namespace databank_kind

// Close modes.
namespace databank_close {
inline constexpr std::int32_t keep = 0;  // 0 and 2: lower the use count only
inline constexpr std::int32_t remove_file = 1;
inline constexpr std::int32_t keep_2 = 2;
inline constexpr std::int32_t at_system_end = -22;
inline constexpr std::int32_t clear_error = -23;
}  // namespace databank_close

// Open modes: two opens conflict when their modes add up to less than this.
inline constexpr std::int32_t open_mode_conflict_sum = 6;
// Result of a conflicting open.
inline constexpr std::int32_t databank_in_use = -32;

}  // namespace tavik::kernel

// --- Create, open and close ------------------------------------------------------------------
TAVIK_API void dkcrd1(std::int32_t* request);
TAVIK_API void dkopd1(std::int32_t* request);
TAVIK_API void dkcld1(std::int32_t* request);

// --- Check flag on close ---------------------------------------------------------------------
// Writes the check flag that the entry's state calls for into the header page: 0 or the
// pool's kernel error.
TAVIK_API std::int32_t dkrcf0_c(std::int32_t entry);
