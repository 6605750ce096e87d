// Layout of the kernel area: the one word array that holds all state of the storage
// kernel (header words, control hash areas and their entries, pool descriptors, frame
// headers and page buffers), the constant block every kernel routine reads, and the
// static page tables.
//
// The area is numbered from word 1: word n is element n - 1 of the array `dkshr1`
// points to. Records inside it are named by the number of their first word and chained
// by such numbers (0 ends a chain). Every word a kernel routine touches is named here;
// no caller writes a bare word number. The header words, the entry sizes and the
// descriptor and frame layouts are read by the inspection dumps and the server program:
// they keep their places.
//
// One source serves both builds. The build is chosen when the area is laid out and kept
// in the header word `build_mode`: the single-user build (one engine thread, no locks)
// and the multi-user build (a shared area that the server lays out, guarded by ENQ/DEQ
// semaphores in the area and atomic counters, with larger databank and transaction
// state entries).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/dkdbfs/databank_layout.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel {

// --- The area ----------------------------------------------------------------------------

// The kernel area of this process (null before allocation; set by dkmbp0_c).
inline std::int32_t* dkshr1 = nullptr;

// Word n (1-based) of the kernel area.
inline std::int32_t& kw(std::int32_t n) { return dkshr1[n - 1]; }

// --- Builds ------------------------------------------------------------------------------

inline constexpr std::int32_t build_single_user = 1;
inline constexpr std::int32_t build_multi_user = 2;

// --- Header words ------------------------------------------------------------------------

namespace area {
inline constexpr std::int32_t build_mode = 1;               // build_single_user / build_multi_user
inline constexpr std::int32_t database_name = 5;            // words 5-68, at most 256 bytes
inline constexpr std::int32_t database_name_bytes = 256;
inline constexpr std::int32_t database_name_length = 69;
inline constexpr std::int32_t start_stamp = 70;             // words 70-73: 16 digits yyyymmddhhmmsshh
inline constexpr std::int32_t start_stamp_bytes = 16;
inline constexpr std::int32_t size_words = 74;
inline constexpr std::int32_t lowest_buffer = 75;
inline constexpr std::int32_t release = 76;
inline constexpr std::int32_t state = 77;
inline constexpr std::int32_t error_count = 78;
inline constexpr std::int32_t minus_one = 79;
inline constexpr std::int32_t first_pool = 80;
inline constexpr std::int32_t table_count = 81;
inline constexpr std::int32_t first_table_entry = 82;
inline constexpr std::int32_t last_table_entry = 83;
inline constexpr std::int32_t state_entry_count = 84;
inline constexpr std::int32_t first_state_entry = 85;
inline constexpr std::int32_t last_state_entry = 86;
inline constexpr std::int32_t databank_count = 87;
inline constexpr std::int32_t first_databank_entry = 88;
inline constexpr std::int32_t last_databank_entry = 89;
inline constexpr std::int32_t table_hash = 90;
inline constexpr std::int32_t state_hash = 91;
inline constexpr std::int32_t databank_hash = 92;
inline constexpr std::int32_t verification_option = 94;
inline constexpr std::int32_t remote_first = 95;            // 7-word entries (multi-user build)
inline constexpr std::int32_t remote_last = 96;
inline constexpr std::int32_t system_stamp = 97;
inline constexpr std::int32_t system_tables_first = 98;     // words 98-125
inline constexpr std::int32_t system_tables_last = 125;
inline constexpr std::int32_t io_threads = 130;
inline constexpr std::int32_t log_statistic = 110;
inline constexpr std::int32_t cache_inserts = 135;
inline constexpr std::int32_t cache_deletes = 136;
inline constexpr std::int32_t largest_page_bytes = 140;
inline constexpr std::int32_t max_record_length = 141;
inline constexpr std::int32_t async_io_left = 149;
inline constexpr std::int32_t statistics_first = 150;       // words 150-177
inline constexpr std::int32_t statistic_150 = 150;
inline constexpr std::int32_t verifications = 151;
inline constexpr std::int32_t verification_failures = 152;
inline constexpr std::int32_t pages_written = 153;
inline constexpr std::int32_t statistic_154 = 154;             // file extensions (page allocation)
inline constexpr std::int32_t commits = 163;
inline constexpr std::int32_t read_commits = 167;
inline constexpr std::int32_t transaction_checks = 168;
inline constexpr std::int32_t transaction_aborts = 169;
inline constexpr std::int32_t statistic_170 = 170;
inline constexpr std::int32_t pages_freed = 172;
inline constexpr std::int32_t pages_allocated = 173;
inline constexpr std::int32_t work_reorganisations = 174;
inline constexpr std::int32_t careful_reorganisations = 175;
inline constexpr std::int32_t statistics_last = 177;
inline constexpr std::int32_t after_state_entries = 178;
inline constexpr std::int32_t log_semaphore = 205;          // multi-user build: two words
inline constexpr std::int32_t databank_hash_semaphore = 229; // multi-user build: two words, the databank control area
inline constexpr std::int32_t table_hash_semaphore = 233;   // multi-user build: two words, the open-table area
inline constexpr std::int32_t table_entry_semaphore = 235;  // multi-user build: two words, entries taken and given back
inline constexpr std::int32_t state_semaphore = 237;        // multi-user build: two words, state entry lookups and hashing
inline constexpr std::int32_t state_free_semaphore = 239;   // multi-user build: two words, the state entries' free list
inline constexpr std::int32_t cache_semaphore = 241;        // multi-user build: two words, transaction cache creation
inline constexpr std::int32_t commit_semaphore = 243;       // multi-user build: two words, commit numbering and securing
inline constexpr std::int32_t apply_semaphore = 245;        // multi-user build: two words, one applier of secured commits

// Header size of each build; the control areas follow it.
inline constexpr std::int32_t single_user_header_words = 178;
inline constexpr std::int32_t multi_user_header_words = 260;
}  // namespace area

inline bool multi_user() { return dkshr1 != nullptr && kw(area::build_mode) == build_multi_user; }

// Holds the ENQ/DEQ semaphore at kernel-area word `word` for its lifetime in the
// multi-user build; nothing in the single-user build, which has one thread.
class MultiUserHold {
 public:
  explicit MultiUserHold(std::int32_t word) : semaphore_(multi_user() ? &kw(word) : nullptr) {
    if (semaphore_ != nullptr) mdrenq(semaphore_);
  }
  ~MultiUserHold() {
    if (semaphore_ != nullptr) mdrdeq(semaphore_);
  }
  MultiUserHold(const MultiUserHold&) = delete;
  MultiUserHold& operator=(const MultiUserHold&) = delete;

 private:
  std::int32_t* semaphore_;
};

// Values of the header words.
inline constexpr std::int32_t release_number = 921;
inline constexpr std::int32_t state_built = 1;
inline constexpr std::int32_t state_ready = 3;         // multi-user build: the server has laid out the area
inline constexpr std::int32_t state_stopped = 4;       // a fatal kernel error stopped the process
inline constexpr std::int32_t verify_at_start = 2;     // all pages
inline constexpr std::int32_t single_user_state_entries = 25;
// Smallest area the statistics read-out accepts as built.
inline constexpr std::int32_t min_built_words = 180;

// --- Control hash areas ------------------------------------------------------------------
// A hash area at word H of n words: B = n - 3 buckets. Entries carry their chain link in
// word 0 and their key in word 1 (0 = free); a keyed entry hangs in bucket |key mod B|.

namespace hash {
inline constexpr std::int32_t bucket_count = 0;
inline constexpr std::int32_t free_head = 1;
inline constexpr std::int32_t in_use = 2;
inline constexpr std::int32_t first_bucket = 3;
inline constexpr std::int32_t overhead = 3;
}  // namespace hash

namespace entry {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t key = 1;
inline constexpr std::int32_t same_key = 2;  // secondary chain of equal keys (dkhmc0_c)
}  // namespace entry

// Control-area entry sizes (besides the databank entry) and the fixed transaction-state
// hash area.
inline constexpr std::int32_t table_entry_words = 14;
inline constexpr std::int32_t single_user_state_entry_words = 17;
inline constexpr std::int32_t multi_user_state_entry_words = 22;
inline constexpr std::int32_t single_user_state_hash_words = 8;

// Entry and header sizes of the build in force.
// (The databank control entry's own layout is kernel/dkdbfs/databank_layout.h.)
inline std::int32_t databank_entry_words() { return dbce_layout(multi_user()).words; }
inline std::int32_t state_entry_words() {
  return multi_user() ? multi_user_state_entry_words : single_user_state_entry_words;
}

// Scan record of dkhms0: current entry (below 1 to start), area start, bucket word, end word.
namespace scan {
inline constexpr std::int32_t current = 0;
inline constexpr std::int32_t area_start = 1;
inline constexpr std::int32_t bucket_word = 2;
inline constexpr std::int32_t end_word = 3;
inline constexpr std::int32_t words = 4;
}  // namespace scan

// Entries of the multi-user build's list from area::remote_first to area::remote_last.
namespace remote {
inline constexpr std::int32_t state = 1;
inline constexpr std::int32_t words = 7;
}  // namespace remote

// --- Buffer pools ------------------------------------------------------------------------

inline constexpr std::int32_t pool_count_max = 3;
inline constexpr std::int32_t unit_bytes = 2048;
// Static page tables by pool (2K, 16K, 64K).
inline constexpr std::array<std::int32_t, pool_count_max> pgsize = {2048, 16384, 65536};
inline constexpr std::array<std::int32_t, pool_count_max> pgunit = {1, 8, 32};
inline constexpr std::array<std::int32_t, pool_count_max> mxrlen = {0, 3000, 16000};

// One check mark per page buffer, kept beside the area (not in it: the frame layout
// stays as the dumps read it): the change count at which the buffered page's reader last
// found the page's own order sound, so that a page is checked once per load or change
// rather than on every record read from it. The buffer pool sets the mark apart from
// every change count the page can take whenever the buffer takes another page. Laid out
// with the area (kernel/dkmbp0); indexed by the buffer's first word over the smallest
// page's words, which no two buffers share.
inline std::atomic<std::int32_t>* buffer_marks = nullptr;
inline constexpr int buffer_mark_shift = 9;
static_assert(pgsize.front() / 4 == 1 << buffer_mark_shift);
inline std::atomic<std::int32_t>& buffer_mark(std::int32_t buffer) {
  return buffer_marks[static_cast<std::uint32_t>(buffer) >> buffer_mark_shift];
}

// A count kept beside the area that moves whenever the area is laid out or released, a
// page of any databank is freed, an open-table entry is given back, an open table's
// directory record takes another type, status or page size, a databank file is copied over
// another, or a copy's tables are forgotten or detached. What a thread remembers of a
// table's directory record and pages (a sequential table's last append) stays true while
// the count stands still: a table's pages leave it only through a free or a file copied
// over its own, and its entry names another table only after a give-back, a detach or in
// a new area.
inline std::atomic<std::uint64_t> table_shape_epoch{0};
inline void move_table_shape_epoch() { table_shape_epoch.fetch_add(1, std::memory_order_acq_rel); }

// Pool descriptor (19 words at word p, chained from area::first_pool).
namespace pool {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t page_bytes = 1;
inline constexpr std::int32_t page_units = 2;
inline constexpr std::int32_t max_record = 3;            // (page bytes - 32) / 4
inline constexpr std::int32_t suggested_record = 4;      // (page bytes - 16) / 10; max_record for the largest
inline constexpr std::int32_t hash_size_copy = 5;
inline constexpr std::int32_t partitions = 6;
inline constexpr std::int32_t first_partition = 7;
inline constexpr std::int32_t hash_table = 8;
inline constexpr std::int32_t hash_size = 9;
inline constexpr std::int32_t configured_pages = 10;
inline constexpr std::int32_t page_requests = 11;
inline constexpr std::int32_t page_faults = 12;
inline constexpr std::int32_t prefetch_requests = 13;
inline constexpr std::int32_t prefetch_faults = 14;
inline constexpr std::int32_t prefetch_used = 15;
inline constexpr std::int32_t pages_swapped_out = 16;
inline constexpr std::int32_t highest_frame = 17;
inline constexpr std::int32_t sorter_pages = 18;         // configured pages - 5
inline constexpr std::int32_t words = 19;
// Hash size from the page count: one less when the count is a multiple of the
// databank-entry size, whose index enters the hash.
inline constexpr std::int32_t hash_size_divisor = 54;
inline constexpr std::int32_t sorter_reserve = 5;
}  // namespace pool

// Partition record (2 words).
namespace partition {
inline constexpr std::int32_t victim_head = 0;
inline constexpr std::int32_t free_pid = 1;
inline constexpr std::int32_t words = 2;
}  // namespace partition

// Frame header, the buffer control block (19 words at word f). The first word of every
// page buffer holds its frame's number.
namespace bcb {
inline constexpr std::int32_t hash_link = 0;
inline constexpr std::int32_t ring_next = 1;
inline constexpr std::int32_t ring_prev = 2;
inline constexpr std::int32_t buffer = 3;
inline constexpr std::int32_t change_count = 4;
inline constexpr std::int32_t group_state = 5;
inline constexpr std::int32_t group_sequence = 6;
inline constexpr std::int32_t io_status = 7;              // words 7-11: the page I/O block
inline constexpr std::int32_t io_os_error = 8;
inline constexpr std::int32_t io_channel = 9;
inline constexpr std::int32_t io_page_id = 10;
inline constexpr std::int32_t io_size = 11;
inline constexpr std::int32_t databank = 12;
inline constexpr std::int32_t write_dependency = 13;
inline constexpr std::int32_t list_position = 14;
inline constexpr std::int32_t release_list = 15;
inline constexpr std::int32_t dependent_count = 16;
inline constexpr std::int32_t dependent_errors = 17;
inline constexpr std::int32_t users = 18;
inline constexpr std::int32_t words = 19;
}  // namespace bcb

// --- Sizing record -----------------------------------------------------------------------
// Six words kept by dkmbp0_c and handed to the kernel start through dkexi1.
namespace sizing {
inline constexpr std::int32_t size_words = 0;
inline constexpr std::int32_t databanks = 1;
inline constexpr std::int32_t tables = 2;
inline constexpr std::int32_t pages_2k = 3;  // the pool page counts by size
inline constexpr std::int32_t pages_16k = 4;
inline constexpr std::int32_t pages_64k = 5;
inline constexpr std::int32_t words = 6;
}  // namespace sizing

// --- Constant block dkcsp1 -----------------------------------------------------------------
// 42 words of named constants (1-based, as the kernel reads them). Word 3 is the sentinel
// that the block is present; the kernel start refuses to run without it. Writable only
// so that a test can take the sentinel away.
namespace csp {
inline constexpr std::int32_t sentinel = 3;
inline constexpr std::int32_t sentinel_value = 512;
inline constexpr std::int32_t small_pool_record_limit = 6;
inline constexpr std::int32_t pages_per_bitmap = 7;
inline constexpr std::int32_t unit_size = 8;
inline constexpr std::int32_t flush_on_close = 26;
inline constexpr std::int32_t no_databank = 36;
inline constexpr std::int32_t fill_pattern = 38;
inline constexpr std::int32_t words = 42;
}  // namespace csp

inline constinit std::array<std::int32_t, csp::words> dkcsp1 = {
    0, -1, 512, 4, 32, 16, 16256, 2048,                               // 1-8
    1, -1, 1, 4, 5, 2, 3, 1, 2, 3, 4, 6, 7, 9, 10, 11,                // 9-24
    3, 1, 2, 4, 7,                                                    // 25-29
    -1, 1, 0, 0, 1, -1,                                               // 30-35
    -12345678, 6, static_cast<std::int32_t>(0xF8F8F8F8u), 4, 3, 2, 1  // 36-42
};

// Word n (1-based) of the constant block.
inline std::int32_t csp_word(std::int32_t n) { return dkcsp1[static_cast<std::size_t>(n - 1)]; }

}  // namespace tavik::kernel

// --- Routines of the area ------------------------------------------------------------------
#include "runtime/platform/api.h"

// Allocation: stores the sizing record and allocates the area page-aligned.
TAVIK_API void dkmbp0_c(std::int32_t* status, std::int32_t size, std::int32_t databanks, std::int32_t tables,
                        const std::int32_t* pages);
TAVIK_API void dkmbp0(std::int32_t* status, const std::int32_t* size, const std::int32_t* databanks,
                      const std::int32_t* tables, const std::int32_t* pages);
// The sizing record (6 words) kept by dkmbp0_c.
TAVIK_API void dkexi1(std::int32_t* sizing);

// Control hash areas at start word h (kernel/dkhmrs/control_hash.cpp).
TAVIK_API void dkhmi0_c(std::int32_t h, std::int32_t n);
TAVIK_API std::int32_t dkhma0_c(std::int32_t h);
TAVIK_API void dkhmp0_c(std::int32_t h, std::int32_t e);
TAVIK_API std::int32_t dkhml0_c(std::int32_t h, std::int32_t key);
TAVIK_API void dkhmr0_c(std::int32_t h, std::int32_t e);
TAVIK_API void dkhmc0_c(std::int32_t h, std::int32_t e);
TAVIK_API void dkhms0(std::int32_t* scan);
TAVIK_API std::int32_t dkhmu0_c(std::int32_t h);

// --- Multi-user pool words (added for the buffer pool, kernel/dkpags) ----------------------
// The multi-user build's pools carry their ENQ/DEQ semaphores (two words each: count,
// waiter list) inside the records they guard.
namespace tavik::kernel {
namespace bcb_mu {
inline constexpr std::int32_t r_semaphore = 20;  // readers: each read hold takes one count
inline constexpr std::int32_t w_semaphore = 22;  // passed by readers, held by the change holder
inline constexpr std::int32_t x_semaphore = 24;  // the change hold
inline constexpr std::int32_t words = 26;
}  // namespace bcb_mu
namespace partition_mu {
inline constexpr std::int32_t semaphore = 2;     // guards the partition's hash chains and ring
inline constexpr std::int32_t words = 4;
}  // namespace partition_mu
namespace pool_mu {
inline constexpr std::int32_t sort_semaphore = 20;  // count: merges that may still start (1: one at a time)
inline constexpr std::int32_t words = 22;
}  // namespace pool_mu
}  // namespace tavik::kernel

// --- Page allocation words (added for the page allocation, kernel/dkpags) -------------------
namespace tavik::kernel::area_alloc {
// Databank entries whose full disk has a code of its own (else disk_full_21).
inline constexpr std::int32_t disk_full_23_databank = 102;
inline constexpr std::int32_t disk_full_22_databank = 105;
inline constexpr std::int32_t disk_full_24_databank = 107;
}  // namespace tavik::kernel::area_alloc

// Record sizes of the pools by build (added for the buffer pool, kernel/dkpags).
namespace tavik::kernel {
inline std::int32_t pool_words() { return multi_user() ? pool_mu::words : pool::words; }
inline std::int32_t partition_words() { return multi_user() ? partition_mu::words : partition::words; }
inline std::int32_t bcb_words() { return multi_user() ? bcb_mu::words : bcb::words; }
// Sets up a free semaphore (count 1, no waiters) at word n of the area.
inline void free_semaphore(std::int32_t n) {
  kw(n) = 1;
  kw(n + 1) = 0;
}
}  // namespace tavik::kernel

// --- Open-table entries (added for tables, kernel/dkbtrs) -----------------------------------
// A 14-word entry of the open-table control area (area::table_hash), hashed by its key.
// A table handle is (entry index, key): valid while the index lies within
// area::first_table_entry..area::last_table_entry and the entry's key equals it.
namespace tavik::kernel {
namespace table_entry {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t key = 1;              // table id; -1 anonymous; 0 free
inline constexpr std::int32_t next_copy = 2;        // the same table on the next shadow databank, 0 none
inline constexpr std::int32_t use_count = 3;
inline constexpr std::int32_t access_mode = 4;      // lowest mode any opener asked for; 5 unused
inline constexpr std::int32_t databank = 5;         // databank control entry index
inline constexpr std::int32_t root_page = 6;        // databank root page holding the directory record; -1 not found
inline constexpr std::int32_t directory_word = 7;   // word offset of the directory record in that page
inline constexpr std::int32_t type_digit = 8;
inline constexpr std::int32_t replacement = 9;      // open-table entry of the new tree while rewritten
inline constexpr std::int32_t generated_base = 10;
inline constexpr std::int32_t generated_counter = 11;
inline constexpr std::int32_t compression = 12;     // 0 uncompressed
inline constexpr std::int32_t key_description = 13; // SQL pool index, 0 none
inline constexpr std::int32_t words = 14;
inline constexpr std::int32_t anonymous_key = -1;
inline constexpr std::int32_t unused_mode = 5;
inline constexpr std::int32_t root_not_found = -1;
}  // namespace table_entry
// True when (entry, check) is a valid table handle.
inline bool valid_table_handle(std::int32_t entry, std::int32_t check) {
  return entry > 0 && entry >= kw(area::first_table_entry) && entry <= kw(area::last_table_entry) && check != 0 &&
         kw(entry + table_entry::key) == check;
}

// A change count per open-table entry, kept beside the area as the buffer marks are (the
// entry's words stay as the dumps read them). It moves whenever a change of the table
// begins, with the page it starts from held for the change: every hold of its directory
// record for a change (each insert, update and delete with the splits, merges and page
// moves in it, a truncation, a drop, a rebuild, a conversion, a commit's or a restart's
// apply), every update made where a fetch found the record (its leaf held), and every
// append that finds a sequential table's last data page full (that page held). Together
// with table_shape_epoch (frees, give-backs, file copies) it tells a thread that what it
// read of the table still stands: a record it found is still where it found it, a last
// data page is still the last.
inline std::atomic<std::uint64_t>* table_change_counts = nullptr;
// The count of a valid open-table entry.
inline std::atomic<std::uint64_t>& table_change_count(std::int32_t entry) {
  return table_change_counts[(entry - kw(area::first_table_entry)) / table_entry_words];
}
// Moves the count; its value before the move.
inline std::uint64_t move_table_change_count(std::int32_t entry) {
  return table_change_count(entry).fetch_add(1, std::memory_order_acq_rel);
}

namespace area {
inline constexpr std::int32_t collation_table_entry = 101;  // open-table entry of system table 152
inline constexpr std::int32_t transdb_entry = 102;          // databank control entries of the system databanks
inline constexpr std::int32_t logdb_entry = 105;
inline constexpr std::int32_t sqldb_entry = 107;
}  // namespace area
}  // namespace tavik::kernel

// --- System databanks (added for the databank open and close, kernel/dkdbfs) -----------------
// Besides area::collation_table_entry and the entries area::transdb_entry, logdb_entry and
// sqldb_entry: the system databank's entry and the other special tables kept while the
// system databanks are open.
namespace tavik::kernel::area_sysdb {
inline constexpr std::int32_t system_registry_stamp = 98;  // system databank's header bytes 44-47
inline constexpr std::int32_t system_entry = 99;
inline constexpr std::int32_t work_table = 103;            // table 11 of SQLDB
inline constexpr std::int32_t word_104 = 104;              // cleared with the special tables
inline constexpr std::int32_t registry_table = 106;        // table 8 of LOGDB
inline constexpr std::int32_t commit_position = 108;       // field 8 of table 10's directory record
inline constexpr std::int32_t commit_set_table = 109;      // table 10 of TRANSDB
inline constexpr std::int32_t commit_state_first = 110;    // words 110-124: commit and restart state
inline constexpr std::int32_t commit_state_last = 124;
// Words TRANSDB's open clears before it opens table 10.
inline constexpr std::int32_t cleared_at_transdb_open[] = {110, 111, 115, 120, 123, 124};
}  // namespace tavik::kernel::area_sysdb
