// Transactions: the transaction state entries and transaction counters of the kernel
// area, the transaction cache (a B-tree per changed table holding the changes of running
// and recently committed transactions, each tagged by transaction), its cache tag and the
// caller blocks of the cache routines.
//
// The state entries and counters are read by the inspection dumps and the server; the
// cache tag is part of every cache record; the block words are the calling contract with
// the row access layer. All of them keep their values. Records are numbered from word 0,
// except the transaction state entry, whose words are numbered from 1 (`first_word`).
// Write-set records and function codes: kernel/dktras/write_set_layout.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/api.h"

namespace tavik::kernel::txn {

// --- Transaction state entry --------------------------------------------------------------
// An entry of the transaction state control area (kernel_area_layout.h: area::state_hash,
// area::first_state_entry .. area::last_state_entry). A caller holds the entry's index,
// its TSS: the kernel-area word number of the entry's first word.
namespace state_entry {
inline constexpr std::int32_t first_word = 1;       // entry word w lies at kernel word tss + w - first_word
inline constexpr std::int32_t link = 1;             // hash chain link
inline constexpr std::int32_t number = 2;           // transaction number, the hash key; 0 free
inline constexpr std::int32_t sibling = 3;          // entries of one number: next, -1 last, 0 none
inline constexpr std::int32_t view = 4;             // secured count when the transaction began
inline constexpr std::int32_t commit = 5;           // commit count at begin (-1: a commit was in flight), then its own
inline constexpr std::int32_t execution = 6;        // given at commit
inline constexpr std::int32_t secured = 7;          // 0 until secured, then the secured count after it
inline constexpr std::int32_t order = 8;            // commit set order number when secured
inline constexpr std::int32_t cleared_9 = 9;        // cleared at begin and when secured
inline constexpr std::int32_t state = 10;
inline constexpr std::int32_t first_position = 11;  // words 11-12: first record in the commit set
inline constexpr std::int32_t end_position = 13;    // words 13-14: the end record
inline constexpr std::int32_t cleared_15 = 15;      // cleared at begin
inline constexpr std::int32_t kind = 16;            // transaction kind from the write set's end record
inline constexpr std::int32_t applied_at_begin = 17;  // kernel word applied_execution at begin
// Multi-user entries (kernel_area_layout.h multi_user_state_entry_words) carry five words
// more; word 19 holds where the multi-user server starts a backward merged read.
inline constexpr std::int32_t backward_start = 19;
}  // namespace state_entry
// An entry with an execution number whose first commit-set word holds this answers as
// unknown (its commit-set position was given up).
inline constexpr std::int32_t position_given_up = -1;

// Word w (numbered from state_entry::first_word) of the state entry at `tss`.
inline std::int32_t& state_word(std::int32_t tss, std::int32_t w) { return kw(tss + w - state_entry::first_word); }

// States (state_entry::state).
namespace state {
inline constexpr std::int32_t active = 12;       // begun with a positive mode
inline constexpr std::int32_t active_zero = 13;  // begun with mode 0
inline constexpr std::int32_t validated = 14;    // its commit being secured
inline constexpr std::int32_t prepared = 15;     // XA prepare: secured, outcome open
inline constexpr std::int32_t restored = 16;     // prepared and restored at restart, or begun under a given number
inline constexpr std::int32_t committed = 17;    // secured, write set waiting to be applied
inline constexpr std::int32_t queued = 19;       // queued for a background thread (multi-user build)
inline constexpr std::int32_t applied = 21;      // kept while older snapshots may need its cache entries
}  // namespace state

// True when `tss` names a state entry in state 12, 13 or 16 (or 15 when
// `admit_prepared`); the routines answer err::invalid_state_id otherwise.
bool valid_tss(std::int32_t tss, bool admit_prepared);
// Gives the entry back: unhashed, number and state 0, on the free list, and one fewer in
// use (dkdtu0).
void release_state_entry(std::int32_t tss);

// --- Transaction counters of the kernel area ----------------------------------------------------
// Kept at the same word numbers in both builds (the multi-user header is a superset).
// Words already named in kernel_area_layout.h keep their names there: area::commits (163,
// the execution number counter), area::read_commits (167), area::transaction_checks (168),
// area::transaction_aborts (169); two of them have a name here for this use as well.
namespace area_txn {
inline constexpr std::int32_t low_limit_start = 131;    // numbers below are obsolete; 0: no limit
inline constexpr std::int32_t low_limit_view = 132;     // smallest view number still needed
inline constexpr std::int32_t table_highest = 134;      // highest number the transaction table may hold
inline constexpr std::int32_t table_records = area::cache_inserts;  // 135: records written to the transaction table
inline constexpr std::int32_t entries_in_use = 138;
inline constexpr std::int32_t drop_stamp = 139;         // raised each time entries_in_use falls to 0
inline constexpr std::int32_t special_commit = 143;     // commit number of the last kind 128/129 validation
inline constexpr std::int32_t secured_execution = 145;  // highest execution number applied
inline constexpr std::int32_t restart_number = 146;
inline constexpr std::int32_t applied_execution = 147;  // all write sets up to it are applied
inline constexpr std::int32_t in_commit_phase = 148;    // validated, not yet secured
inline constexpr std::int32_t transaction_counter = 155;
inline constexpr std::int32_t commit_counter = 156;
inline constexpr std::int32_t read_validations = 157;
inline constexpr std::int32_t distributed_aborts = 160;
inline constexpr std::int32_t distributed_prepares = 161;
inline constexpr std::int32_t distributed_commits = 162;
inline constexpr std::int32_t execution_counter = area::commits;  // 163
inline constexpr std::int32_t commit_order = 164;
// Raised by CAS (raise_counter) under the commit semaphore, while the merged reads take
// and compare it holding no lock: it is read atomically everywhere, under the semaphore
// too (secured_count_now).
inline constexpr std::int32_t secured_count = 166;
inline constexpr std::int32_t cache_retries = 176;      // restarts of a merged read
inline constexpr std::int32_t cache_changes_seen = 177; // dkvtt1 answers 4
}  // namespace area_txn

// The secured count (area_txn::secured_count).
inline std::int32_t secured_count_now() {
  return std::atomic_ref<std::int32_t>(kw(area_txn::secured_count)).load(std::memory_order_acquire);
}

// --- Counters across the wrap ----------------------------------------------------------------
// Transaction, commit, execution and secured numbers are 32-bit words that run on past
// 2^31 and wrap. Two values are ordered by their difference taken modulo 2^32 (serial-number
// arithmetic): every comparison of two counter values goes through these.
constexpr std::int32_t counter_distance(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr bool counter_less(std::int32_t a, std::int32_t b) { return counter_distance(a, b) < 0; }
constexpr bool counter_less_equal(std::int32_t a, std::int32_t b) { return counter_distance(a, b) <= 0; }
// The value after `v`, passing over 0 and -1, which mark "none" and "unknown".
constexpr std::int32_t counter_next(std::int32_t v) {
  std::int32_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u);
  while (n == 0 || n == -1) n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
  return n;
}

// --- Transaction table (table 11 of SQLDB) ---------------------------------------------------
namespace transaction_table {
inline constexpr std::int32_t key_bytes = 4;      // the transaction number, big-endian
inline constexpr std::int32_t record_bytes = 16;  // number, state, secured number, commit number
inline constexpr std::int32_t state_offset = 4;
inline constexpr std::int32_t secured_offset = 8;
inline constexpr std::int32_t commit_offset = 12;
}  // namespace transaction_table

// --- Transaction cache ------------------------------------------------------------------------
// Key: the base key, then the first tag_key_bytes of the tag. Record: the base key, the
// 20-byte tag, then the rest of the base record. Created with type digit x 10 + this
// status (+ compressed_flag), it is removed when closed.
namespace cache {
inline constexpr std::int32_t status_dropped = 3;
inline constexpr std::int32_t compressed_flag = 100;
inline constexpr std::int32_t type_factor = 10;
// The open-table entry words the cache uses: the base entry's table_entry::replacement
// names the cache's entry; the cache entry's table_entry::generated_base holds its stamp.
}  // namespace cache

// Cache tag: byte offsets after the key bytes of a cache record.
namespace tag {
inline constexpr std::int32_t transaction = 0;  // big-endian, bits inverted
inline constexpr std::int32_t statement = 4;    // big-endian, bits inverted
inline constexpr std::int32_t operation = 8;    // big-endian
inline constexpr std::int32_t position = 12;    // two words in native order: write-set page, word
inline constexpr std::int32_t key_bytes = 12;   // the part of the tag in the cache key
inline constexpr std::int32_t bytes = 20;
inline constexpr std::uint8_t inversion = 0xFF;
}  // namespace tag
// The five words dkgtf0_c reads out of a tag.
namespace tag_out {
inline constexpr std::int32_t transaction = 0;
inline constexpr std::int32_t statement = 1;
inline constexpr std::int32_t operation = 2;
inline constexpr std::int32_t position = 3;  // words 3-4
inline constexpr std::int32_t words = 5;
}  // namespace tag_out

// Operations of a cache entry (tag::operation).
namespace op {
inline constexpr std::int32_t insert = 1;
inline constexpr std::int32_t update = 2;     // the new image
inline constexpr std::int32_t old_image = 3;  // the old image of an update
inline constexpr std::int32_t erase = 4;      // delete
}  // namespace op

// Sequence number (databank control entry word 6) of a databank copy whose caches are kept.
inline constexpr std::int32_t kept_cache_sequence = 100000;

// --- Cache request block ------------------------------------------------------------------------
// The caller's block of dkint1, dkdet1, dkupt0 and the merged reads. From word `record`
// on it is a write-set record (ws::record words).
namespace cache_block {
inline constexpr std::int32_t secured_count = 0;  // out (reads): the secured count at the read's start
inline constexpr std::int32_t position = 1;       // words 1-2: the change's write-set position; out: the found entry's
inline constexpr std::int32_t found_statement = 3;
inline constexpr std::int32_t tss = 5;            // 0: a read outside any transaction
inline constexpr std::int32_t record = 6;         // ws::record::code lies here
inline constexpr std::int32_t mode = record + ws::record::code;          // operation or read mode in, status out
inline constexpr std::int32_t execution = record + ws::record::transaction;  // dkupt0
inline constexpr std::int32_t lob_page_list = record + ws::record::databank_id;  // dkdet1
inline constexpr std::int32_t table_kind = record + ws::record::table_kind;
inline constexpr std::int32_t entry = record + ws::record::entry;
inline constexpr std::int32_t check = record + ws::record::check;
inline constexpr std::int32_t key_length = record + ws::record::key_length;
inline constexpr std::int32_t record_length = record + ws::record::record_length;
inline constexpr std::int32_t statement = record + ws::record::statement;  // the row layer's cursor order number
inline constexpr std::int32_t key = record + ws::record::key;              // key bytes, then the rest of the record
// LOB directory tables: dkdet1 frees the deleted record's run when it is not 0; dkupt0
// stores it into the pending word of the cache records it marks.
inline constexpr std::int32_t lob_value = 26;
}  // namespace cache_block

// Statuses of the merged reads (cache_block::mode on return).
namespace read_status {
inline constexpr std::int32_t image = 0;    // a visible image of the key is in the block
inline constexpr std::int32_t deleted = 1;  // the key is visibly deleted; the deleted image is in the block
inline constexpr std::int32_t nothing = 4;  // the committed table's record stands
}  // namespace read_status
// dkcht1 answers with its own values.
namespace check_status {
inline constexpr std::int32_t image = 4;
inline constexpr std::int32_t deleted = 1;
inline constexpr std::int32_t nothing = 0;
}  // namespace check_status

// Modes of dkfnt1 and dkfpt1 (cache_block::mode on entry).
namespace read_mode {
inline constexpr std::int32_t next_at = 1;           // at or after; dkfpt1: at or before
inline constexpr std::int32_t next_key = 2;          // at or after, the whole key must match
inline constexpr std::int32_t next_prefix = 4;       // at or after, a prefix must match
inline constexpr std::int32_t after = -2;            // after; dkfpt1: before
inline constexpr std::int32_t after_prefix = -4;     // after, a prefix must match
inline constexpr std::int32_t pending_check = -1;    // dkcht1
}  // namespace read_mode
// Modes 4 and -4 take the prefix length from the block word after the key bytes.

// --- Write-set cursor block -------------------------------------------------------------------------
// dkafc1, dkrcm1, dkuld1 and dkccs1: a sequential-table caller block (kernel/dkseqs) with the
// transaction's TSS in word ws::cursor::tss and a write-set record from word ws::cursor::record.
namespace cursor_block {
inline constexpr std::int32_t adjustment = ws::cursor::record + ws::record::code;  // dkuld1
inline constexpr std::int32_t lob_value = 35;                                     // dkuld1
// dkccs1: record word 0 the check mode, record word 3 the prefix kind.
inline constexpr std::int32_t check_mode = ws::cursor::record + ws::record::code;
inline constexpr std::int32_t prefix_kind = ws::cursor::record + ws::record::table_kind;
inline constexpr std::int32_t prefix_from_block = 2;  // prefix_kind value: the length follows the key
}  // namespace cursor_block
// dkccs1 modes and answers.
namespace statement_check {
inline constexpr std::int32_t inserted = -11;
inline constexpr std::int32_t deleted = -13;
inline constexpr std::int32_t both = -10;
inline constexpr std::int32_t satisfied = 0;
inline constexpr std::int32_t not_satisfied = 4;
}  // namespace statement_check

// dkitc0_c: neither SQLDB nor TRANSDB is open to hold a cache.
inline constexpr std::int32_t cache_databank_missing = -53;

// Result of dkafc1 besides 0 (combined): nothing to combine.
inline constexpr std::int32_t nothing_to_combine = 4;
// Results of dkitc0_c and dkdpt0_c besides 0 (a cache with entries): the cache is empty.
inline constexpr std::int32_t cache_empty = 4;
// dkvtt1: a commit was secured since the read.
inline constexpr std::int32_t read_stale = 4;

// --- Hidden helpers for the transaction modules -------------------------------------------------
// Secured number S(T) of transaction `number` as dklts1_c gives it (-1 unknown, 0 not secured).
std::int32_t secured_number(std::int32_t number);
// The state entry hashed under transaction `number`, 0 when none.
std::int32_t find_state_entry(std::int32_t number);

}  // namespace tavik::kernel::txn

// Function numbers under which these routines report.
namespace tavik::kernel::fn {
inline constexpr std::int32_t dkits1 = -88;
inline constexpr std::int32_t dkitc0 = -87;
inline constexpr std::int32_t dklts0 = -95;
inline constexpr std::int32_t dklts1 = -94;
inline constexpr std::int32_t dkdlt0 = -39;
inline constexpr std::int32_t dkdpt0 = -40;
inline constexpr std::int32_t dkdtu0 = -45;
inline constexpr std::int32_t dkstf0 = -129;
inline constexpr std::int32_t dkgtf0 = -68;
inline constexpr std::int32_t dkupt0 = -150;
inline constexpr std::int32_t dkafc1 = 5;
inline constexpr std::int32_t dkccs1 = 9;
inline constexpr std::int32_t dkcht1 = 11;
inline constexpr std::int32_t dkdet1 = 21;
inline constexpr std::int32_t dkfnt1 = 29;
inline constexpr std::int32_t dkfpt1 = 30;
inline constexpr std::int32_t dkint1 = 40;
inline constexpr std::int32_t dkrcm1 = 49;
inline constexpr std::int32_t dkvtt1 = 57;
inline constexpr std::int32_t dkuld1 = 66;
}  // namespace tavik::kernel::fn

// --- Transaction table and state entries --------------------------------------------------------
// Writes the transaction table record of state entry `entry`; *status 0 or an error.
TAVIK_API void dkits1_c(std::int32_t* status, std::int32_t entry);
// Secured number (-1 unknown), commit number (when the state is above 13, else 0) and
// state of a transaction; dklts1_c without the state.
TAVIK_API void dklts0_c(std::int32_t number, std::int32_t* secured, std::int32_t* commit, std::int32_t* state);
TAVIK_API void dklts1_c(std::int32_t number, std::int32_t* secured, std::int32_t* commit);
// One state entry fewer in use; the drop stamp moves when none is left.
TAVIK_API void dkdtu0();

// --- The cache of a table ---------------------------------------------------------------------
// Opens the cache of the table whose handle is in words ws::record::entry/check of the
// write-set record `record` (key and record lengths in its words 6-7) and fills `fetch`
// (kernel/dkbtrs/table_handle.h fetch_block) with the cache's handle, key length and record
// length. Result in fetch_block::mode: 0 a cache with entries, cache_empty, or an error.
TAVIK_API void dkitc0_c(std::int32_t* fetch, const std::int32_t* record, std::int32_t stamp);
// Stale test of cache entry `cache`: 0 current, cache_empty (dropped or empty).
TAVIK_API std::int32_t dkdpt0_c(std::int32_t cache, std::int32_t stamp, std::int32_t databank);
// Deletes the cache record held in the fetch block's key area (a full cache record) from
// the cache named by `handle` (entry, check); result in fetch_block::mode.
TAVIK_API void dkdlt0(std::int32_t* fetch, const std::int32_t* handle);
// Writes the tag after the key of `record` (block's key length) from transaction `number`
// and the block's statement, operation and position (cache_block words).
TAVIK_API void dkstf0_c(std::uint8_t* record, std::int32_t number, const std::int32_t* block);
// Reads the tag after `key_length` key bytes into five words (tag_out).
TAVIK_API void dkgtf0_c(const std::uint8_t* record, std::int32_t key_length, std::int32_t* out);

// --- Recording changes (cache request block / write-set cursor block) ----------------------------
TAVIK_API void dkint1(std::int32_t* block);
TAVIK_API void dkafc1(std::int32_t* cursor);
TAVIK_API void dkdet1(std::int32_t* block);
TAVIK_API void dkrcm1(std::int32_t* cursor);
TAVIK_API void dkuld1(std::int32_t* cursor);
TAVIK_API void dkupt0(std::int32_t* block);

// --- Reading through the cache -------------------------------------------------------------------
TAVIK_API void dkfnt1(std::int32_t* block);
TAVIK_API void dkfpt1(std::int32_t* block);
TAVIK_API void dkcht1(std::int32_t* block);
TAVIK_API void dkccs1(std::int32_t* cursor);
TAVIK_API void dkvtt1(std::int32_t* block);
