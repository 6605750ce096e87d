// Transaction begin, validation and end; the commit of a validated transaction (securing
// its write set in TRANSDB's commit set, then applying it); the application of single
// write-set records and their routing to the log and to restart sets; the hand-over of
// secured commits to the multi-user build's background threads.
//
// Caller blocks and record words: kernel/dktras/write_set_layout.h; state entries and
// counters: kernel/dktcas/transaction_layout.h. Every counter comparison is wrap-safe
// (txn::counter_less).
//
// Commit set bookkeeping in kernel-area words 110-126: the commit set is a sequential
// table, and a transaction's records are appended to it, on every usable TRANSDB copy,
// by the sequential-table append; a position there is a data page and a word index
// (kernel/dkseqs/sequential_layout.h). The append keeps each copy's index pages itself,
// so the per-copy index words 111-118 are not used.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Kernel-area words of the commit set and of the commit work.
namespace area_commit {
inline constexpr std::int32_t pages = 110;           // data pages in the commit set
inline constexpr std::int32_t end_page = 115;        // the commit set's end position: data page,
inline constexpr std::int32_t end_word = 119;        //   and the used mark after its last record
inline constexpr std::int32_t limit_page = 120;      // applied up to this end position: page,
inline constexpr std::int32_t limit_word = 121;      //   and word
inline constexpr std::int32_t apply_failures = 122;  // applies that failed for lack of space or I/O
inline constexpr std::int32_t routed_page = 123;     // routed to restart sets up to this position
inline constexpr std::int32_t routed_word = 124;
inline constexpr std::int32_t pages_max = 125;
inline constexpr std::int32_t trims = 126;
}  // namespace area_commit

// Multi-user header words of the commit work besides area::commit_semaphore and
// area::apply_semaphore (kernel_area_layout.h).
namespace area_commit_mu {
inline constexpr std::int32_t work_semaphore = 247;  // a count of wakes for the background threads (starts 0)
inline constexpr std::int32_t wake_requests = 249;   // request 25 wakes outstanding
inline constexpr std::int32_t wake_limit = 250;      // 0: default_wake_limit
inline constexpr std::int32_t wakes_refused = 251;
inline constexpr std::int32_t stop_request = 252;  // background threads end when set
// Milliseconds a commit of one write-set data page waits while other transactions are in
// their commit phase (set by the server; 0 none).
inline constexpr std::int32_t group_commit_sleep = 253;
inline constexpr std::int32_t default_wake_limit = 4;
}  // namespace area_commit_mu

// Statuses met while applying a record, decided here alone. A change that is already
// there (insert: key exists) or already gone (update, delete: no record; the table
// dropped since) is what a replay of an applied record meets: benign, the commit goes
// on. Any other error (lack of space, I/O, or one nobody foresaw) may leave the databank
// without the change: the commit-set record is kept for the restart (the commit set is
// no longer trimmed and the highest applied execution number stops below it) and the
// committer is told.
enum class ApplyOutcome { done, benign, kept_for_restart };
ApplyOutcome classify_apply_status(std::int32_t status);

// Background commit work (multi-user build): applies every secured commit waiting, in
// execution order; the server's background threads call it after each wake. Returns 0 or
// the first error that kept a commit-set record.
std::int32_t apply_secured_commits();
// The loop of one background thread: waits for wakes (dkbtw0_c) and applies, until
// stop_background_threads, which wakes `threads` of them to end.
void run_background_thread();
void stop_background_threads(std::int32_t threads);

// The commit count, raised at each validation that may change data, and whether a
// validated commit is not yet secured. A reader that finds the same count and no commit
// under way before and after reading has read what every commit up to that count left, and
// nothing of any other; while the count stays the same, nothing it read has changed. No
// kernel: count 0, under way.
struct CommitPosition {
  std::int32_t count = 0;
  bool under_way = true;
  bool operator==(const CommitPosition&) const = default;
};
CommitPosition commit_position();

}  // namespace tavik::kernel

// Function numbers under which these routines report.
namespace tavik::kernel::fn {
inline constexpr std::int32_t dkbtr1 = 8;
inline constexpr std::int32_t dketr1 = 25;
inline constexpr std::int32_t dkptc1 = -106;
inline constexpr std::int32_t dkptc0 = -158;
inline constexpr std::int32_t dkchr0 = -14;
inline constexpr std::int32_t dkchw0 = -15;
inline constexpr std::int32_t dkcmt1 = -20;
inline constexpr std::int32_t dkcxt0 = -35;
inline constexpr std::int32_t dkcst0 = -32;
inline constexpr std::int32_t dkptr1 = -109;
inline constexpr std::int32_t dkptl1 = -107;
inline constexpr std::int32_t dkptl0 = -108;
inline constexpr std::int32_t dkars1 = -4;
inline constexpr std::int32_t dkecp1 = -46;
inline constexpr std::int32_t dkcwh1 = 70;
inline constexpr std::int32_t dkcxp1 = -34;
inline constexpr std::int32_t dkeid1 = -49;
inline constexpr std::int32_t dkept1 = 59;
inline constexpr std::int32_t dkmht1 = 65;
}  // namespace tavik::kernel::fn

// --- Begin and end ------------------------------------------------------------------------------
// Begin block (ws::begin_block): a new state entry, or the entry of a given number.
TAVIK_API void dkbtr1(std::int32_t* block);
// End block (ws::end_block): roll back, commit or XA prepare.
TAVIK_API void dketr1(std::int32_t* block);

// --- Validation ---------------------------------------------------------------------------------
// Validates the transaction of the end block; `cursor` reads its write set.
TAVIK_API void dkptc1(std::int32_t* end_block, std::int32_t* result, std::int32_t* cursor);
// Checks the read set of the end block against the commits since the transaction began;
// `exemptions` is an SQL-pool chain of transaction numbers not to count (0 none).
TAVIK_API void dkptc0_c(std::int32_t* end_block, std::int32_t exemptions);
// Conflict check of one read-set record (a cache request block: TSS in word 5, the record
// from word 6) against the cache entries of its key or prefix; of its whole table.
TAVIK_API void dkchr0_c(std::int32_t* block, std::int32_t exemptions);
TAVIK_API void dkchw0_c(std::int32_t* block, std::int32_t exemptions);
// Re-validates the cursors of a session kept open over a commit: block word 0 the first
// held-cursor record (SQL pool) in, the status out.
TAVIK_API void dkcwh1(std::int32_t* block);

// --- Commit -------------------------------------------------------------------------------------
// Commits a validated transaction; `cursor` is the write set's cursor on its end record.
TAVIK_API void dkcmt1(std::int32_t* end_block, std::int32_t* result, std::int32_t* cursor);
// Secures the write set read by `cursor` in the commit set for state entry `tss`; status.
TAVIK_API std::int32_t dkcxt0_c(std::int32_t* cursor, std::int32_t tss);

// --- Applying write-set records -----------------------------------------------------------------
// Applies the record in the cursor's buffer (record from ws::cursor::record) with
// execution number `execution`; the status of a failure that keeps the record, else 0.
TAVIK_API std::int32_t dkptr1_c(std::int32_t* cursor, std::int32_t execution);
// Routes the record to the log when its databank is logged; *logged is the transaction's
// flag (set by each logged record). Both answer 0, or the status of an append to the log
// or to LOGDB's restart set that failed: the record is missing there, and the commit's
// records must stay for the restart.
TAVIK_API std::int32_t dkptl1_c(std::int32_t* cursor, std::int32_t execution, std::int32_t* logged);
TAVIK_API std::int32_t dkptl0_c(std::int32_t* cursor, std::int32_t execution);
// Appends the record to the restart set of databank `id` (created with its marker for
// copy `sequence`, -1 all copies); status. The record keeps its function code; a
// positive cursor status word (the execution number) is the commit group of the append.
TAVIK_API std::int32_t dkars1_c(std::int32_t* cursor, std::int32_t id, std::int32_t sequence);

// --- Prepared (XA) transactions -------------------------------------------------------------------
// Ends the transaction of the end block prepared in this run (state 15): end kind 1 rolls
// it back, any other commits it; result block word 1 is 1 when committed, word 3 the
// execution number. `work` is not used (the commit set is read with a cursor of its own).
TAVIK_API void dkcxp1(std::int32_t* end_block, std::int32_t* result, std::int32_t* work);
// Ends the transaction of the end block restored at restart (state 16): end kind 0 commits
// its kept write set, any other drops it. `work` is not used.
TAVIK_API void dkeid1(std::int32_t* end_block, std::int32_t* work);
// The next prepared transaction restored at restart (scan block ws::prepared_scan); its
// XID bytes into `xid` (at most ws::xid_max_bytes).
TAVIK_API void dkept1(std::int32_t* scan, std::uint8_t* xid);
// One operation (ws::heuristic_op) on the heuristic-outcome table: a fetch block with the
// operation in word 5, the status out.
TAVIK_API void dkmht1(std::int32_t* block);

// --- Multi-user hand-over -----------------------------------------------------------------------
TAVIK_API void dkecp1(std::int32_t* end_block, std::int32_t* result);
// Background work request: 24 a secured commit, 25 a wake within the limit.
TAVIK_API void dkbtw0_c(std::int32_t kind);
