// The request blocks the boot of a new system databank hands the kernel, the storage
// parameters it chooses per catalog table, and its result codes.
//
// The databank request is the kernel's create/open request record itself
// (kernel/dkdbfs/databank_open.h, open_request; 404 bytes); its close reuses the first
// four words as the close request. The table request is 88 bytes whose kernel create and
// close block starts at word 6, so that the kernel's words keep their own numbering
// there (kernel/dkbtrs/table_handle.h, create_block and close_block). The places and
// codes are the kernel's calling contract and the generator's results: they keep their
// values.
#pragma once

#include <cstdint>

#include "kernel/dkbtrs/table_handle.h"

namespace tavik::dictionary::boot {

// The databank request.
namespace databank_request {
inline constexpr std::int32_t bytes = 404;
inline constexpr std::int32_t create = -1;       // request code of a new file
inline constexpr std::int32_t close_end = -22;   // request code of the closing close
inline constexpr std::int32_t close_remove = 1;  // close that removes the file it created
inline constexpr std::int32_t all_copies = -1;   // word 3 of a close
inline constexpr std::int32_t sysdb_id = 1;
inline constexpr std::int32_t sysdb_kind = 3;
inline constexpr std::int32_t min_size = 4;
inline constexpr char sysdb_name[] = "SYSDB";
}  // namespace databank_request

// The table request.
namespace table_request {
inline constexpr std::int32_t bytes = 88;
inline constexpr std::int32_t words = bytes / 4;
inline constexpr std::int32_t kernel_block = 6;  // word of the kernel's block word 0
}  // namespace table_request

// Kernel table kinds: type × 10 + status, plus 100 for large records.
namespace table_kind {
inline constexpr std::int32_t base = 11;
inline constexpr std::int32_t index = 21;
inline constexpr std::int32_t large = kernel::large_records_kind;
}  // namespace table_kind

// Storage rules: records and keys below the small limit take 2K pages and stay
// uncompressed; up to the large limit 16K pages and compression method 2.
namespace storage {
inline constexpr std::int32_t small_limit = 255;
inline constexpr std::int32_t large_limit = 4091;
inline constexpr std::int32_t small_page = 2048;
inline constexpr std::int32_t large_page = 16384;
inline constexpr std::int32_t no_compression = 0;
inline constexpr std::int32_t lzm_compression = 2;
}  // namespace storage

// The catalog's sysid ranges, in creation order: base tables, then index tables.
struct SysidRange {
  std::int32_t first;
  std::int32_t last;
};
inline constexpr SysidRange base_ranges[] = {{11, 58}, {148, 152}};
inline constexpr SysidRange index_ranges[] = {{59, 128}, {158, 162}};

// The generator's engine memory.
namespace engine_memory {
inline constexpr std::int32_t pool_words = 400'000;
inline constexpr std::int32_t databanks = 40;
inline constexpr std::int32_t tables = 400;
inline constexpr std::int32_t pages_2k = 1600;
inline constexpr std::int32_t pages_16k = 800;
inline constexpr std::int32_t pages_64k = 100;
inline constexpr std::int32_t request_threads = 1;
inline constexpr std::int32_t background_threads = 0;
inline constexpr std::int32_t io_servers = 0;
inline constexpr std::int32_t users = 1;
}  // namespace engine_memory

// Result codes.
namespace code {
inline constexpr std::int32_t pool_exhausted =
    -11002;  // "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t invalid_path = -18906;    // "Invalid database path"
inline constexpr std::int32_t invalid_length = -16207;  // "Table <%> has invalid record length"
inline constexpr std::int32_t inconsistency = -16195;   // "Internal inconsistency detected"
inline constexpr std::int32_t kernel_base = -16140;     // a kernel code r reaches the caller as r - 16140
inline constexpr std::int32_t kernel_path_rejected = -6;
inline constexpr std::int32_t sizing_refused = -1;  // status word 1 after a refused sizing
inline constexpr std::int32_t lock_area_init = -21111;
inline constexpr std::int32_t lock_area_attach = -21112;
}  // namespace code

}  // namespace tavik::dictionary::boot
