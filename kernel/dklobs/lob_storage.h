// LOB storage: large objects kept outside the table records, in LOB pages of the
// databank that holds the table, written and read at 64-bit byte positions.
//
// A new LOB gets its pages chosen and allocated at once (dkalo1): pages of the largest
// pool while more than a 16K page's worth remains, then the smallest page that holds the
// rest. The pages are named, in LOB byte order, by a page list in the SQL pool. Bytes are
// written only at the LOB's current end (dkplo1) and read from any position (dkglo1).
// The row layer records each run of consecutive pages of a LOB as a LOB directory record.
//
// The LOB page, the directory record and the page list are stored or exchanged formats:
// their offsets below keep their values. Page and record fields are 32-bit little-endian
// integers read and written with page_field/set_page_field (databank_layout.h); the key
// words of a directory record are stored most significant byte first so that keys
// compare as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// --- LOB page ------------------------------------------------------------------------------
// Byte offsets in a LOB page of 2048, 16384 or the largest pool's size. Bytes 0-3 belong
// to the buffer pool.
namespace lob_page {
inline constexpr std::size_t mark = 4;             // set to mark_value; never -40 (list pages)
inline constexpr std::size_t last_used_word = 8;   // empty_last_word, or last_word(n)
inline constexpr std::size_t reserved_1 = 12;      // 0
inline constexpr std::size_t reserved_2 = 16;      // 0
inline constexpr std::size_t byte_count = 20;      // n, the LOB bytes held here
inline constexpr std::size_t lob_id = 24;          // three words
inline constexpr std::size_t data = 36;            // n LOB bytes, then n again, word aligned
inline constexpr std::int32_t overhead = 40;       // header and the trailing count
inline constexpr std::int32_t mark_value = 0;
inline constexpr std::int32_t empty_last_word = 5;  // a page without data

// Bytes a page of `page_bytes` holds.
constexpr std::int32_t capacity(std::int32_t page_bytes) { return page_bytes - overhead; }
// The index of the last used word of a page holding n bytes: the trailing count's word.
constexpr std::int32_t last_word(std::int32_t n) { return (n + 11) / 4 + 7; }
constexpr std::size_t trailing_count(std::int32_t n) { return 4 * static_cast<std::size_t>(last_word(n)); }
}  // namespace lob_page

// The largest LOB remainder that a 2K and a 16K page take.
inline constexpr std::int32_t lob_small_page_bytes = 2048;
inline constexpr std::int32_t lob_medium_page_bytes = 16384;

// --- Page list -------------------------------------------------------------------------
// In the SQL pool, at a 1-based word index: pairs (page id, page size in bytes) in LOB byte
// order, ended by a page id 0. Word offsets from the list's first word.
namespace page_list {
inline constexpr std::int32_t page = 0;
inline constexpr std::int32_t page_bytes = 1;
inline constexpr std::int32_t pair_words = 2;
inline constexpr std::int32_t end_page = 0;
// Words a list of `pages` pages takes with its end mark.
constexpr std::int32_t words(std::int32_t pages) { return pair_words * pages + pair_words; }
}  // namespace page_list

// --- Caller's block of the page routines (dkalo1, dkplo1, dkglo1, dkflx1) ------------------
namespace lob_block {
inline constexpr std::int32_t status = 0;         // out; dkplo1 in: write mode (> 0 a transaction mark)
inline constexpr std::int32_t databank_id = 1;
inline constexpr std::int32_t page_list = 2;      // SQL-pool word index of the page list
inline constexpr std::int32_t lob_id = 3;         // words 3-5 (dkplo1, dkglo1)
inline constexpr std::int32_t lob_id_words = 3;
inline constexpr std::int32_t length_high = 6;    // dkalo1: the LOB length, 64 bits
inline constexpr std::int32_t length_low = 7;
inline constexpr std::int32_t position_high = 9;  // dkplo1, dkglo1: 1-based byte position, 64 bits
inline constexpr std::int32_t position_low = 10;
inline constexpr std::int32_t byte_count = 12;    // bytes to write or read; dkglo1 out: bytes read
inline constexpr std::int32_t words = 13;
}  // namespace lob_block

// --- Run ---------------------------------------------------------------------------------
// A stretch of consecutive pages of one size (each page id the previous one plus page
// size / 2048). Word offsets, four words per run.
namespace lob_run {
inline constexpr std::int32_t first_page = 0;
inline constexpr std::int32_t zero = 1;
inline constexpr std::int32_t page_bytes = 2;
inline constexpr std::int32_t page_count = 3;
inline constexpr std::int32_t words = 4;
}  // namespace lob_run

// Block of dkflo1: the runs to free from word `runs`, lob_run::words apart.
namespace run_block {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t run_count = 1;
inline constexpr std::int32_t runs = 3;
}  // namespace run_block

// Free-run list node (dkalc0_c, dkdlc0_c): a run that an allocation took but could not
// use, in 16 bytes of the SQL pool. Word offsets; the list's head is a caller's word
// holding the first node's index (0: empty).
namespace free_run {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t first_page = 1;
inline constexpr std::int32_t page_step = 2;  // page size / 2048
inline constexpr std::int32_t page_count = 3;
inline constexpr std::int32_t bytes = 16;
}  // namespace free_run

// dkalc0_c: the SQL pool had no room for a free-run node (page 1 is never a run's first).
inline constexpr std::int32_t lob_pool_exhausted = 1;

// --- LOB directory record ------------------------------------------------------------------
// One per run of a LOB, in the databank's LOB directory table (type 6, 20-byte keys,
// 44-byte records). Byte offsets; the key words are stored most significant byte first.
namespace lob_directory {
inline constexpr std::size_t lob_id = 0;              // key, three words
inline constexpr std::size_t databank_sequence = 12;  // key: word 6 of the databank's control entry
inline constexpr std::size_t run_sequence = 16;       // key: 1 for the first run
inline constexpr std::size_t first_page = 20;
inline constexpr std::size_t zero = 24;
inline constexpr std::size_t page_bytes = 28;
inline constexpr std::size_t page_count = 32;
inline constexpr std::size_t use_count = 36;    // 0 in a new record: the run's pages are not in use
inline constexpr std::size_t applied_flag = 40;  // set by the transaction cache; 0 in a new record
inline constexpr std::int32_t key_bytes = 20;
inline constexpr std::int32_t record_bytes = 44;
inline constexpr std::int32_t table_type = 6;
}  // namespace lob_directory

// The records of a type-6 tree whose runs go with the tree when it is dropped: the LOB
// directory's own records, and the 32-byte-key records of a transaction cache of one,
// which carry the directory record `cache_shift` bytes further on. Byte offsets.
namespace lob_drop {
inline constexpr std::int32_t cache_key_bytes = 32;
inline constexpr std::size_t cache_shift = 20;
inline constexpr std::size_t operation = 28;  // big-endian: the cached operation
inline constexpr std::int32_t operation_insert = 1;
inline constexpr std::int32_t operation_delete = 4;
// The applied-flag value of a record whose run is freed.
inline constexpr std::int32_t directory_flag = 0;
inline constexpr std::int32_t cache_flag = 1;
}  // namespace lob_drop

// dkdld0's block: a fetch block (kernel/dkbtrs/table_handle.h) naming the LOB directory
// table by its handle, the key in its record area; in word `write_mode` the change mode of
// the delete (result out), in word `databank_id` the databank whose pages are freed.
namespace directory_delete {
inline constexpr std::int32_t write_mode = 5;  // the fetch block's mode word
inline constexpr std::int32_t databank_id = 7;
}  // namespace directory_delete

// --- Counted page list (dkelc0_c, dkclp0_c, dkclp1_c) ----------------------------------------
// A page list preceded by its capacity in pairs. The caller keeps the SQL-pool index of the
// capacity word in a word of its own (0: no list yet). Word offsets from the capacity word.
namespace counted_list {
inline constexpr std::int32_t capacity = 0;
inline constexpr std::int32_t list = 1;  // the page list
inline constexpr std::int32_t initial_capacity = 100;
// The most pairs a list can have: its size in bytes is a word.
inline constexpr std::int32_t max_pairs =
    (std::numeric_limits<std::int32_t>::max() / 4 - list - page_list::pair_words) / page_list::pair_words;
constexpr std::int32_t bytes(std::int32_t pairs) { return 4 * (list + page_list::words(pairs)); }
}  // namespace counted_list

// --- Run list (dkflc0_c, dkllc0) ---------------------------------------------------------------
// In the SQL pool; the caller keeps its index (0: no list yet). Word offsets; the runs
// (lob_run) follow one another from word `runs`, a 0 word after the last.
namespace run_list {
inline constexpr std::int32_t count = 0;
inline constexpr std::int32_t capacity = 1;  // in runs
inline constexpr std::int32_t runs = 2;
inline constexpr std::int32_t initial_capacity = 100;
constexpr std::int32_t bytes(std::int32_t capacity) { return 4 * (runs + lob_run::words * capacity + 1); }
}  // namespace run_list

// --- Replay of LOB directory operations (dkclo1; dkubl0 of the copies) ---------------------
// The logged block of a LOB directory operation. Word offsets; the record is held as it
// is stored (key words most significant byte first).
namespace logged_directory {
inline constexpr std::int32_t operation = 0;  // dkclo1: replay_operation; dkubl0: mode in, result out
inline constexpr std::int32_t databank_id = 2;  // dkubl0
inline constexpr std::int32_t entry = 4;        // handle of the target LOB directory
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t record = 10;
inline constexpr std::int32_t words = record + lob_directory::record_bytes / 4;
}  // namespace logged_directory
namespace replay_operation {
inline constexpr std::int32_t insert = 1;
inline constexpr std::int32_t update = 2;
inline constexpr std::int32_t erase = 4;
inline constexpr std::int32_t forget_lists = -1;
inline constexpr std::int32_t release_lists = -2;
}  // namespace replay_operation
// dkclo1's work record, kept by the caller between calls: the SQL-pool lists it reuses
// (0: none yet) and the open-table entry of the log's LOB directory. Word offsets.
namespace replay_work {
inline constexpr std::int32_t source_list = 0;  // counted page list of the log's copy
inline constexpr std::int32_t target_list = 1;  // counted page list of the target
inline constexpr std::int32_t run_list = 2;
inline constexpr std::int32_t log_directory = 13;
inline constexpr std::int32_t words = 14;
inline constexpr std::int32_t log_directory_table = 240;  // its handle's check word
}  // namespace replay_work

namespace err {
// dkplo1: the page list ends before every byte asked for is written; logged.
inline constexpr std::int32_t lob_list_exhausted = -58;
}  // namespace err

namespace fn {
inline constexpr std::int32_t dkalo1 = 60;
inline constexpr std::int32_t dkplo1 = 61;
inline constexpr std::int32_t dkglo1 = 62;
inline constexpr std::int32_t dkflo1 = 63;
inline constexpr std::int32_t dkflx1 = 64;
inline constexpr std::int32_t dkalc0 = -3;
inline constexpr std::int32_t dkdlc0 = -37;
inline constexpr std::int32_t dkdld0 = -38;
inline constexpr std::int32_t dkclo1 = 68;
inline constexpr std::int32_t dkrlc0 = -116;
inline constexpr std::int32_t dkclp0 = -18;
inline constexpr std::int32_t dkclp1 = -17;
inline constexpr std::int32_t dkelc0 = -50;
inline constexpr std::int32_t dkflc0 = -59;
inline constexpr std::int32_t dkllc0 = -93;
inline constexpr std::int32_t dkilc0 = -80;
}  // namespace fn

}  // namespace tavik::kernel

// Chooses and allocates the pages of a new LOB of the block's length and writes their
// page list (which the caller sized) at block word 2. On -21 the list holds the pages
// allocated so far; the caller frees them with dkflx1.
TAVIK_API void dkalo1(std::int32_t* block);
// Writes block word 12 bytes from `bytes` at the block's 1-based position, which must be
// the LOB's current end.
TAVIK_API void dkplo1(std::int32_t* block, const std::uint8_t* bytes);
// Reads up to block word 12 bytes from the block's 1-based position into `buffer`; the
// bytes read in block word 12.
TAVIK_API void dkglo1(std::int32_t* block, std::uint8_t* buffer);
// Frees every page of the block's page list.
TAVIK_API void dkflx1(std::int32_t* block);
// Frees every page of the block's runs in the databank `*databank_id`. A run that names
// the header or a bitmap page, a page not at a multiple of its size in blocks, or runs
// past the last page id, is refused (-43) as a whole.
TAVIK_API void dkflo1(std::int32_t* block, const std::int32_t* databank_id);

// Allocates a run of `page_count` consecutive pages of `page_bytes` in the databank of
// control entry `entry`: its first page, lob_pool_exhausted, or a negative kernel error
// (-43 for a run longer than the part of the file one bitmap page covers).
// Runs taken on the way that cannot be used are kept in the free-run list whose head is
// *free_runs (a run of exactly this shape there is taken first); on a failure every page
// taken and the whole list are freed.
TAVIK_API std::int32_t dkalc0_c(std::int32_t entry, std::int32_t page_bytes, std::int32_t page_count,
                                std::int32_t* free_runs);
// Frees the run (first page, page step = page size / 2048, page count; a count of 0 frees
// none) and then every run of the free-run list, whose nodes are released (*free_runs
// becomes 0): 0 or the first kernel error.
TAVIK_API std::int32_t dkdlc0_c(std::int32_t entry, std::int32_t first_page, std::int32_t page_step,
                                std::int32_t page_count, std::int32_t* free_runs);
// Deletes the LOB directory record with the block's key and frees its run; no such record
// is no error (result 0).
TAVIK_API void dkdld0(std::int32_t* block);

// Appends the run (first page, page size, page count) to the counted page list whose
// index is *list, creating it (room for max(count, 100) pages) or growing it by half
// when full: 0, -76 for a page size LOB pages cannot have, -43 for pages that cannot be
// LOB pages (as dkflo1 refuses them), lob_pool_exhausted.
TAVIK_API std::int32_t dkelc0_c(std::int32_t* list, std::int32_t first_page, std::int32_t page_bytes,
                                std::int32_t page_count);
// Copies the pages of the counted list *source_list of databank `source` onto those of
// *target_list of databank `target`, page by page, straight into the target's file: 0,
// -43 for lists of unequal or no capacity or a page that cannot be a LOB page, -44 when
// a page could not be written, or the source page's read error. A copy of a target page
// in the target's pool is dropped before and after its write.
TAVIK_API std::int32_t dkclp0_c(std::int32_t source, std::int32_t target, const std::int32_t* source_list,
                                const std::int32_t* target_list);
// Copies a run of `page_count` pages of `page_bytes` from `source_first` in databank
// `source` to `target_first` in `target`, through the two counted lists the caller keeps
// in *source_list and *target_list (reused when large enough): as dkclp0_c, or -76, or
// -43 for a run that cannot hold LOB pages, or lob_pool_exhausted.
TAVIK_API std::int32_t dkclp1_c(std::int32_t source, std::int32_t target, std::int32_t source_first,
                                std::int32_t target_first, std::int32_t page_bytes, std::int32_t page_count,
                                std::int32_t* source_list, std::int32_t* target_list);
// Appends to the run list *runs (created when 0) the runs of one LOB in the LOB directory
// of handle (entry, check): the records with the key's LOB id and databank sequence number
// (`key`: the first 16 bytes of a directory record as stored), from run 1 on while the run
// numbers follow one another: 0, lob_pool_exhausted, the fetch's error, or -42 (logged) for a
// record whose run cannot hold LOB pages.
TAVIK_API std::int32_t dkflc0_c(std::int32_t* runs, std::int32_t entry, std::int32_t check, const std::int32_t* key);
// Doubles the capacity of the run list *runs: 0 or lob_pool_exhausted (the list unchanged).
TAVIK_API std::int32_t dkllc0(std::int32_t* runs);
// Inserts one LOB directory record per run of the page list at `page_list` (SQL-pool
// index) into the directory of handle (entry, check) with change mode `mode`: the key
// (LOB id, databank sequence number) from `key` as stored, run numbers from 1: 0 or the
// first insert's status.
TAVIK_API std::int32_t dkilc0_c(std::int32_t entry, std::int32_t check, std::int32_t mode, const std::int32_t* key,
                                std::int32_t page_list);
// Copies the pages of the LOB that `record` (a directory record as stored, naming its new
// run in the target) belongs to from the log's copy, once every run of the LOB is known
// in the target directory (entry, check): 0 (also when runs are still to come), or an
// error. The lists are the work record's.
TAVIK_API std::int32_t dkrlc0_c(std::int32_t* work, std::int32_t entry, std::int32_t check, const std::int32_t* record);
// Replays a logged insert, update or delete of a LOB directory record (the logged block),
// copying the LOB's pages from the log's copy; releases or forgets the work record's lists.
TAVIK_API void dkclo1(std::int32_t* logged, std::int32_t* work);
