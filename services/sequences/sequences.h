// Catalog access for sequences, and the engine's sequence cache.
//
// The request layer reads a sequence's catalog row when a
// session first uses the sequence (dsseq2) and writes its state back after reserving values
// (dsusq2_c), both through internal statements: the thread's sequence statement (internal
// statement -244, THR STM_MOS_SEQUENCE) and the update statement -245, whose image the
// shared pool's registry of internal statement images holds.
//
// The cache (dssequenceinit3_c, dssequencevalue3_c, dssequencesave3_c): one entry per
// sequence in the system record's hash list GSEQ_LIST, shared by every session and changed
// only under its bucket's lock; each session lists the sequences it used with the last value
// it took (USR SEQUENCE_LCB). A first use reserves a block of 1,000 values by writing the
// block's end into the catalog in a short transaction of its own; the values inside the block
// cost no catalog access. Since the catalog always holds a value at or beyond every value
// handed out, no value is handed out twice, also after a rollback or a restart.
// ALTER SEQUENCE ... RESTART (dsseqalter3_c) locks the entry for the dictionary's transaction;
// its end completes the restart at commit or drops it at rollback (dsseqrestart3_c).
// Execution record of the cache routines: word 0 the mode in and the result out, word 1 the
// session (USR index).
//
// Sequence record (nine words): +0 in the catalog id, out result 5; +1 result 6 starts with
// "Y"; +2..+5 results 7..10; +6 result 8 converted with a status of 0 or less; +7 result 11
// starts with "Y"; +8 result 12. Name buffer (256 bytes): the schema, then the sequence name,
// 128 blank-padded bytes each.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::sequences {

inline constexpr std::int32_t record_words = 9;
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t name_buffer_bytes = 2 * name_bytes;
inline constexpr std::int32_t invalid_program = -19017;  // "Invalid MAE program"
inline constexpr std::int32_t update_statement_id = -245;

// The sequence entry of GSEQ_LIST (18 SQL-pool words, linked through word 0), shared by
// every session under its bucket's lock.
namespace entry {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t use_count = 1;    // sessions that used the entry
inline constexpr std::int32_t id = 2;
inline constexpr std::int32_t cycles = 3;       // 1 when the values wrap at the limit
inline constexpr std::int32_t cycle_count = 4;  // how often they wrapped
inline constexpr std::int32_t initial = 5;
inline constexpr std::int32_t current = 6;      // the last value handed out
inline constexpr std::int32_t initial_read = 7;  // the first bound of a restart
inline constexpr std::int32_t limit = 8;
inline constexpr std::int32_t increment = 9;    // reduced modulo the range, its sign kept
inline constexpr std::int32_t left = 10;        // values left in the reserved block
inline constexpr std::int32_t has_value = 11;
inline constexpr std::int32_t restart = 12;     // a pending restart value
inline constexpr std::int32_t exhausted = 13;
inline constexpr std::int32_t state = 14;       // mode values below
inline constexpr std::int32_t id_again = 15;
inline constexpr std::int32_t words = 18;
}  // namespace entry
// A session's list entry (USR SEQUENCE_LCB, four words linked through word 0).
namespace session_entry {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t id = 1;
inline constexpr std::int32_t value = 2;    // the last value the session took
inline constexpr std::int32_t present = 3;  // 1 once it took one
inline constexpr std::int32_t words = 4;
}  // namespace session_entry
// Modes of dssequenceinit3_c (and the entry's state).
namespace mode {
inline constexpr std::int32_t next_value = 0;
inline constexpr std::int32_t lock = 1;
inline constexpr std::int32_t release = 2;
inline constexpr std::int32_t alter = 3;
}  // namespace mode
// dssequencevalue3_c's word 0 for CURRENT VALUE; any other asks for NEXT VALUE.
inline constexpr std::int32_t current_value = 2;
inline constexpr std::int32_t block_values = 1000;
// The engine's internal id sequence, the only one that hands out several values at once.
inline constexpr std::int32_t sysid_sequence = 141;
// dsseqalter3_c: the new start value lies outside the sequence's range.
inline constexpr std::int32_t restart_out_of_range = 3;
// dsseqrestart3_c: the entry no longer names a sequence locked for a restart.
inline constexpr std::int32_t restart_dropped = 1;
namespace code {
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t conflict = -10001;
inline constexpr std::int32_t no_further_value = -14720;  // "The maximum_value for the sequence <%> has been reached"
inline constexpr std::int32_t no_current_value = -14721;
inline constexpr std::int32_t locked = -14722;
inline constexpr std::int32_t several_values = -14724;  // "Not possible to allocate multiple sequence values"
inline constexpr std::int32_t missing_row = -19007;     // "Inconsistency detected when trying to update dictionary"
inline constexpr std::int32_t invalid_system = -19040;  // "Invalid internal system identifier"
}  // namespace code

// The update statement's parameters: 1 the sequence id, 2 value a, 3 "YES" when f is 1 or
// more else "NO ", 4 value b. 0 or the first move's error.
std::int32_t set_update_parameters(std::int32_t stm, std::int32_t id, std::int32_t a, std::int32_t f,
                                   std::int32_t b);

}  // namespace tavik::services::sequences

// Reads the sequence record[0] names into `record` and `names`; status {result, session}.
TAVIK_API void dsseq2(std::int32_t* status, std::uint8_t* names, std::int32_t* record);
// Stores a sequence's state: status {result, session, statement word kept}.
TAVIK_API void dsusq2_c(std::int32_t* status, std::int32_t id, std::int32_t a, std::int32_t f, std::int32_t b);
TAVIK_API void dsusq2(std::int32_t* status, const std::int32_t* id, const std::int32_t* a, const std::int32_t* f,
                      const std::int32_t* b);

// --- The sequence cache ------------------------------------------------------------------
// Finds or makes the entry of sequence `id` and the session's list entry; word 0 in is the
// mode. Returns with the bucket's lock held (its pool word index in *lock), except on error.
TAVIK_API void dssequenceinit3_c(std::int32_t* record, std::int32_t id, std::int32_t* entry,
                                 std::int32_t* session_entry, std::int32_t* bucket, std::int32_t* lock);
// The first of `count` new values (word 0 in not 2), or the session's CURRENT VALUE (2).
TAVIK_API void dssequencevalue3_c(std::int32_t* record, std::int32_t id, std::int32_t count, std::int32_t* value);
// Writes the sequence row's value, exhausted flag and cycle count in a transaction of its own.
TAVIK_API void dssequencesave3_c(std::int32_t* record, std::int32_t id, std::int32_t value, std::int32_t exhausted,
                                 std::int32_t cycle_count);

// --- Sequences locked by the data dictionary ---------------------------------------------------
// Locks sequence `id` for the dictionary and returns its definition: *state -1 before its first
// value (*value the initial value), else 0 (*value the last value handed out); -14720 with
// *state 1 when the sequence is used up (the entry then stays unlocked). Word 0 out the result.
TAVIK_API void dssequencelock3_c(std::int32_t* record, std::int32_t id, std::int32_t* initial, std::int32_t* limit,
                                 std::int32_t* increment, std::int32_t* cycles, std::int32_t* state,
                                 std::int32_t* value, std::int32_t* cycle_count);
// Releases the lock; word 0 in is 0 when the dictionary handed out values: `state` 1 or more
// marks the sequence used up, else `value` and `cycle_count` are where it stopped; the state is
// written to the catalog and `value` becomes the session's CURRENT VALUE.
TAVIK_API void dssequenceunlock3_c(std::int32_t* record, std::int32_t id, std::int32_t state, std::int32_t value,
                                   std::int32_t cycle_count);

// --- Restarts of ALTER SEQUENCE ---------------------------------------------------------------
// Locks sequence `id` for the transaction's DDL work and records its restart at *value (the
// first value after the restart): *entry the cache entry, *value the value handed out just
// before it. 3 when the value lies outside the sequence's range.
TAVIK_API void dsseqalter3_c(std::int32_t* record, std::int32_t id, std::int32_t* entry, std::int32_t* value);
// At the end of the DDL work: completes (rollback 0) or drops the restart of the cache entry
// *entry and unlocks it; 1, with *entry set to 0, when the entry is no longer locked for one.
TAVIK_API void dsseqrestart3_c(std::int32_t* status, std::int32_t* entry, std::int32_t rollback);
