// The SQL pool: the engine's dynamic storage, one array of 32-bit words in which every
// engine record is allocated and named by its 1-based word index. Records refer to
// each other only by index, so the pool can be dumped as one block.
//
// Three size classes (up to 100 bytes, up to 500 bytes, larger), each with its own area
// inside the pool, a circular free list searched next-fit from a roving pointer, and
// boundary tags so that a freed block merges with its free neighbours. The small and
// medium classes grow by extension areas from the platform (at least 20 per cent each
// time, joined when they touch) within an extension budget; each large request gets an
// area of its own, returned when the record is freed. A class's list, rover, counters
// and areas are guarded by its class semaphore; the budget, totals, bounds and extension
// counts by the pool semaphore, taken only while holding a class semaphore.
//
// Create the pool with reserve_word_array (runtime/platform/word_reservation.h) so that
// its extension areas stay within reach of 32-bit indexes, then format it here.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The process's pool (set by the engine's start).
TAVIK_API std::int32_t* dbdyn2;

// n > 0: allocates n bytes, zero-filled, into *record: the record index, or 0 when the
// pool is exhausted (a memory error event is logged; callers report -11002).
// n = 0: frees the record *record (0: nothing) and stores its first word into *record.
// An index outside the pool, of no record in use (freed already) or with a bad class
// word is an internal error that ends the process.
// n < 0: formats the pool of *record words; element 0 holds the extension budget. A
// pool too small for a record in every class is left as it is and *record becomes
// -21109 (memory_refused, platform_memory.h).
// Returns *record.
TAVIK_API std::int32_t dgspc2_c(std::int32_t* pool, std::int32_t* record, std::int32_t n);
// As dgspc2_c, but a new record is not zero-filled.
TAVIK_API std::int32_t dgspa2_c(std::int32_t* pool, std::int32_t* record, std::int32_t n);

namespace tavik {
// The pool's system record (the engine's start names it): its index, or 0 when there is
// none or the header names no index inside the pool's bounds. For the engine's modules
// only, not exported.
std::int32_t sql_pool_system_record(const std::int32_t* pool);
void set_sql_pool_system_record(std::int32_t* pool, std::int32_t record);
// The words of the record in use at index `record`, or 0 when the index names none: for
// callers that keep a record's index in storage a program can write and must not reach
// past the record. For the engine's modules only, not exported.
std::int32_t sql_pool_record_words(const std::int32_t* pool, std::int32_t record);
// The number of records freed from the pool so far, all classes together (it wraps around).
// While it stays the same no record was freed, so an index still names the allocation it
// named when the count was read. For the engine's modules only, not exported.
std::uint32_t sql_pool_frees(const std::int32_t* pool);
// The free count above with the number of pools formatted in this process so far above it.
// A pool stopped and formatted again (an engine's stop and start) may lie at the same address
// with the same free count; the format count tells it apart. While the stamp stays the same
// no pool was formatted and no record of this one was freed. For the engine's modules only.
std::uint64_t sql_pool_stamp(const std::int32_t* pool);
// The first word of the process pool's record at 1-based index p; null for index 0 or
// without a pool.
inline std::int32_t* pool_record(std::int32_t p) { return p > 0 && dbdyn2 != nullptr ? dbdyn2 + (p - 1) : nullptr; }
// The first word of a record the caller holds (allocated and not yet freed), unchecked: for
// the hot paths that already know the index is live.
inline std::int32_t* live_pool_record(std::int32_t p) { return dbdyn2 + (p - 1); }
// A zero-filled record of the process pool of `bytes` bytes: its index, or 0 when the pool
// is exhausted.
inline std::int32_t pool_allocate_bytes(std::int32_t bytes) {
  std::int32_t p = 0;
  return dgspc2_c(dbdyn2, &p, bytes);
}
inline std::int32_t pool_allocate(std::int32_t words) { return pool_allocate_bytes(4 * words); }
// Frees the process pool's record `p` (0: nothing); answers the record's chain link.
inline std::int32_t pool_free(std::int32_t p) {
  if (p != 0) dgspc2_c(dbdyn2, &p, 0);
  return p;
}
}  // namespace tavik

// Statistics: 30 bytes of pool and areas; 31 bytes in use (with the header); 47 bytes
// the pool may reach (with the budget left); 48 allocations; 49 frees; others 0.
TAVIK_API std::int64_t dgsta2_c(const std::int32_t* pool, std::int32_t code);
// Per class (at most 50): allocations, frees, and a record still in use when the running
// totals of both differ (else 0); *leak is 1 when the totals differ at the end.
TAVIK_API void dgspd2(std::int32_t* pool, std::int32_t* classes, std::int32_t* allocations, std::int32_t* frees,
                      std::int32_t* in_use, std::int32_t* leak);
// Logs the blocks still in use in the process's pool (all, or the one of that index).
TAVIK_API void dgleak1_c(std::int32_t record);
// Checks the boundary tags and free-list links of the process's pool and logs each
// inconsistency as a warning event.
TAVIK_API void dgwcheck1();

// One line of the allocation trace into the file named by SQLPOOL_TRACE. The control
// record is a sequential-file control record (runtime/files/seqfile_channel.h) whose
// word 3 holds the trace state; start it at 0.
TAVIK_API void dgstr2_c(std::int32_t* control, const char* routine, std::int32_t routine_length,
                        const char* index_name, std::int32_t index_name_length, std::int32_t record,
                        std::int32_t bytes);
