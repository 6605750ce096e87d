// Buffer pools and page access: every page of every databank file is read, changed and
// written through the pools of the kernel area. This module owns the access protocol
// (get, put, write, discard, flush), the replacement ring and the hash of buffered
// pages, the careful write order between pages (write dependencies, deferred release
// lists, commit and log groups) and the pools' counters. The pools themselves (pool
// descriptors, partition records, hash tables and buffer control blocks) are laid out by
// the kernel start; their words are named in kernel/dkmbp0/kernel_area_layout.h.
//
// Invariants kept here:
// - Word 0 of a buffered page holds the index of its BCB.
// - A BCB with users or dependents is never chosen for replacement.
// - A changed page is never dropped to reuse its buffer: a page whose write failed stays
//   changed and is written again first; while that keeps failing, a get that needs the
//   buffer fails with the I/O error.
// - A victim scan never goes round the ring more than once: a pool with no buffer free
//   for replacement answers a get with a kernel error instead.
//
// The request codes, modes and block words below are the kernel's calling contract with
// the Parts above it; they keep their values.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Page request block: at least six words where a page is named.
namespace request {
inline constexpr std::int32_t databank = 0;  // databank control entry index
inline constexpr std::int32_t page_id = 1;
inline constexpr std::int32_t page_bytes = 2;    // page size; 0 = all pools (flush mode 5)
inline constexpr std::int32_t code = 3;          // result code (out)
inline constexpr std::int32_t os_error = 4;      // OS error word (out)
inline constexpr std::int32_t change_count = 5;  // out, get modes 4 and 5
inline constexpr std::int32_t group = 6;         // flush modes 2, 4, 6: group sequence
inline constexpr std::int32_t bcb = 7;           // flush mode 5: the BCB whose dependents are written
inline constexpr std::int32_t words = 8;
}  // namespace request

// dkget0_c modes.
namespace get_mode {
inline constexpr std::int32_t new_page = 1;        // take a buffer without reading
inline constexpr std::int32_t change = 2;          // read and hold for change
inline constexpr std::int32_t change_if_held = 3;  // hold for change only when buffered
inline constexpr std::int32_t read = 4;            // read and hold for reading
inline constexpr std::int32_t read_if_held = 5;    // hold for reading only when buffered
inline constexpr std::int32_t prefetch = 6;        // start a read, hold nothing
}  // namespace get_mode

// dkput0_c modes.
namespace put_mode {
inline constexpr std::int32_t changed_keep = 3;     // changed, the hold is kept
inline constexpr std::int32_t changed = 4;          // changed, release
inline constexpr std::int32_t read_release = 7;     // release a read hold
inline constexpr std::int32_t changed_quiet = 9;    // changed without a new change count (bitmaps)
inline constexpr std::int32_t change_release = 11;  // release a change hold, page unchanged
}  // namespace put_mode

// dkwrp0_c modes.
namespace write_mode {
inline constexpr std::int32_t behind = 1;    // write, may stay outstanding; release
inline constexpr std::int32_t keep = 2;      // write and complete; keep the hold
inline constexpr std::int32_t discard = 6;   // forget the page (no write); release
inline constexpr std::int32_t through = 10;  // write and complete; release
}  // namespace write_mode

// dkpag0_c modes.
namespace flush_mode {
inline constexpr std::int32_t databank = 1;          // changed pages of a databank
inline constexpr std::int32_t groups_upto = 2;       // commit-group pages up to a sequence
inline constexpr std::int32_t forget = 3;            // forget a databank's pages (close)
inline constexpr std::int32_t group = 4;             // commit-group pages of one sequence
inline constexpr std::int32_t dependents = 5;        // pages that must precede a BCB
inline constexpr std::int32_t log_group = 6;         // log-group pages of one sequence
inline constexpr std::int32_t databank_settled = 7;  // as 1, without outstanding prefetches
}  // namespace flush_mode

// dkmrk0_c codes.
namespace mark_code {
inline constexpr std::int32_t join_commit = 22;
inline constexpr std::int32_t precede = 23;  // the page in buffer `value` waits for this one
inline constexpr std::int32_t list_position = 24;
inline constexpr std::int32_t set_commit = 25;
inline constexpr std::int32_t drop_dependency = 27;
inline constexpr std::int32_t join_log = 28;
}  // namespace mark_code

// dkgpa0_c codes.
namespace bcb_field_code {
inline constexpr std::int32_t list_position = 50;
inline constexpr std::int32_t dependent_count = 51;
inline constexpr std::int32_t write_dependency = 52;
inline constexpr std::int32_t bcb = 53;
}  // namespace bcb_field_code

// BCB I/O status values (BCB word 7).
namespace page_status {
inline constexpr std::int32_t clean = 0;
inline constexpr std::int32_t changed = 1;        // put mode 4; also a completed transfer
inline constexpr std::int32_t changed_quiet = 2;  // put mode 9
inline constexpr std::int32_t changed_kept = 3;   // put mode 3
inline constexpr std::int32_t in_transfer = 11;
}  // namespace page_status

// BCB group states (BCB word 5).
namespace group_state {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t write_outstanding = 1;
inline constexpr std::int32_t prefetch_outstanding = 2;
inline constexpr std::int32_t commit = -1;
inline constexpr std::int32_t log = -2;
// A page that nothing needs on the disk after a crash (mark_scratch): the write that
// makes room for another page does not wait for the disk. Any group takes precedence.
inline constexpr std::int32_t scratch = -3;
}  // namespace group_state

// Page word 1 of a list page (sequential tables): its words 1..n list page ids.
inline constexpr std::int32_t list_page_mark = -40;
namespace list_page {
inline constexpr std::int32_t mark = 1;
inline constexpr std::int32_t listed_page_bytes = 2;
inline constexpr std::int32_t last_word = 5;
}  // namespace list_page

// Page word 2 of a page that keeps its fill there: the index of its last used word.
namespace filled_page {
inline constexpr std::int32_t last_used_word = 2;
}  // namespace filled_page

// The pool descriptor of the pool with pages of `bytes` bytes, 0 when none.
std::int32_t pool_of_size(std::int32_t bytes);

// Writes and releases the held page in `buffer` as dkwrp0_c's write through does, except
// that the write does not wait for the disk (write_unforced) when the page may go so: no
// deferred release list and no write dependents. For a page of a group that a later
// forced write to the same file makes durable, as a commit's data pages in TRANSDB before
// its end record's write through: every forced write first syncs the unforced ones made
// before it. 0 or the failure, as dkwrp0_c.
std::int32_t write_through_unforced(std::int32_t* block, std::int32_t buffer);
// The same for dkwrp0_c's write keep: the page stays held after the write.
std::int32_t write_keep_unforced(std::int32_t* block, std::int32_t buffer);

// Writes and releases the held page in `buffer` as dkwrp0_c's write through does, on the
// disk at return, except that what went to the same file unforced before is not synced
// first (write_unordered) but with it, by its completion: for a page that names no page
// that must reach the disk before it, such as a bitmap page. A page with a deferred
// release list or write dependents is written as dkwrp0_c writes it. 0 or the failure.
std::int32_t write_through_unordered(std::int32_t* block, std::int32_t buffer);

// Writes the pages that must reach the disk before the held page in `buffer` (flush mode
// 5 for its BCB, in the pool of block word 2, every pool when 0) as dkpag0_c does, except
// that a page without a deferred release list or dependents of its own does not wait for
// the disk (write_unforced). For a page that moves, whose new copy nothing on the disk
// names until a later forced write to the same file (a parent naming it) makes it
// reachable: that write first syncs what went unforced, these pages among it. 0 or the
// last error met (block words 3 and 4).
std::int32_t write_dependents_unforced(std::int32_t* block, std::int32_t buffer);

// Syncs what went unforced to the file of databank copy `databank` (the entry of its
// control entry), for a writer whose group will not end with the forced write that would
// have synced it: 0, or the OS word of the failed sync.
std::int32_t sync_unforced_pages(std::int32_t databank);

// Marks the held page in `buffer` as scratch: a page of a table that the next open of its
// databank drops without reading it, whose contents only this run reads back. Replacement
// then writes it without waiting for the disk (write_unforced: it reaches the disk with
// the next completion that syncs the file); flushes and the write modes still write it as
// any page, and a commit or log group, or a new page in the buffer, ends the mark.
// Nothing when the page belongs to a group, has a write outstanding, a deferred release
// list or write dependents (pages that must reach the disk before it).
void mark_scratch(std::int32_t buffer);

}  // namespace tavik::kernel

// --- Obtain and release pages --------------------------------------------------------------
// Brings the page named by the block into its pool and holds it: the buffer index, 0 when
// nothing is held, or a negative kernel error (also in block word 3).
TAVIK_API std::int32_t dkget0_c(std::int32_t* block, std::int32_t mode);
// Releases a hold on the page in `buffer`.
TAVIK_API void dkput0_c(std::int32_t mode, std::int32_t buffer);

// --- Write, discard and flush --------------------------------------------------------------
// Writes (or discards) the held page in `buffer`: 0, 1 (write left outstanding) or a
// negative kernel error with block words 0-4 naming the failing page.
TAVIK_API std::int32_t dkwrp0_c(std::int32_t* block, std::int32_t mode, std::int32_t buffer);
// Flushes or forgets many pages; the last error met (block word 3), or 0.
TAVIK_API std::int32_t dkpag0_c(std::int32_t* block, std::int32_t mode);

// --- Ordering marks and BCB fields ---------------------------------------------------------
TAVIK_API void dkmrk0_c(std::int32_t value, std::int32_t code, std::int32_t buffer);
TAVIK_API std::int32_t dkgpa0_c(std::int32_t code, std::int32_t buffer);
TAVIK_API std::int32_t dkipd0_c(std::int32_t buffer);

// --- Page sizes and transfer sizes ---------------------------------------------------------
TAVIK_API std::int32_t dkcpr0_c(std::int32_t page_bytes, std::int32_t kind);
TAVIK_API std::int32_t dkbsc0_c(std::int32_t length);
TAVIK_API std::int32_t dkbsv0_c(std::int32_t function, std::int32_t size);
TAVIK_API void dkbsb0_c(std::int32_t size, std::int32_t buffer);
TAVIK_API void dkbsw0_c(std::int32_t buffer);
