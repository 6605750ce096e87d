// Closing what a session holds: a statement, the session's log reader, the session's use of
// a databank.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests {

// A log reader of the session (a pool record of 19 words; its index is the handle that the
// client keeps): the kernel buffer, the handle itself (a handle is valid only when the
// record holds its own index) and the chain of the open-transaction entries it collected.
namespace log_reader {
inline constexpr std::int32_t kernel_buffer = 0;
inline constexpr std::int32_t self = 1;
inline constexpr std::int32_t open_transactions = 2;  // {next, transaction number, position, position}
inline constexpr std::int32_t table_filter = 3;   // 0 none: record word 2 must equal it
inline constexpr std::int32_t second_filter = 4;  // 0 none: record word 5 of the data records
inline constexpr std::int32_t commit_filter = 5;  // 0 none: commit record word 8 or 7
inline constexpr std::int32_t transaction = 6;    // the transaction being read, 0 none
inline constexpr std::int32_t position = 7;       // two words: where the next read goes on
inline constexpr std::int32_t restart_position = 9;  // two words
inline constexpr std::int32_t restart_mark = 11;     // 16 bytes: the end of the restart computation
inline constexpr std::int32_t search_mark = 15;      // 16 bytes: the end of the search
inline constexpr std::int32_t mark_words = 4;
inline constexpr std::int32_t words = 19;
static_assert(search_mark + mark_words == words);
// The kernel buffer starts with the kernel's table access block of the log table.
inline constexpr std::int32_t buffer_status = 0;
inline constexpr std::int32_t buffer_databank = 2;
inline constexpr std::int32_t access_block_words = 6;
inline constexpr std::int32_t log_databank = 3;
}  // namespace log_reader

}  // namespace tavik::server::requests

// Closes statement +2 of session +1: its temporary tables are emptied, a cursor held over
// the commit keeps its tables for the next transaction, STATUS := 5. +0 := 0 or the error of
// a temporary table (with the table in the session's error words).
TAVIK_API void dscls3(std::int32_t* record);
// Closes the log reader +2 of session +1 and frees it with its clean-up node; +2 := 0 and
// +0 := 0, or +0 the kernel's error and the reader stays. A handle that names no reader of
// the pool is refused before any of its words is read.
TAVIK_API void dscll3(std::int32_t* record);
// Request 41: ends session +1's use of databank +2 (its catalog sysid) with close code +0
// (0 plain, 1 DDL, 3 close and delete; +3 a sequence number or -1). While a transaction
// uses the databank the close is only counted and happens when the transaction lets it go.
// +0 := 0 or the error (-19022 for another code).
TAVIK_API void dscdb3(std::int32_t* record);
