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

// dkdld0's block: a fetch block (kernel/dkbtrs/table_handle.h) naming the LOB directory
// table by its handle, the key in its record area; in word `write_mode` the change mode of
// the delete (result out), in word `databank_id` the databank whose pages are freed.
namespace directory_delete {
inline constexpr std::int32_t write_mode = 5;  // the fetch block's mode word
inline constexpr std::int32_t databank_id = 7;
}  // namespace directory_delete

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
// the header or a bitmap page, or runs past the last page id, is refused (-43) as a whole.
TAVIK_API void dkflo1(std::int32_t* block, const std::int32_t* databank_id);

// Allocates a run of `page_count` consecutive pages of `page_bytes` in the databank of
// control entry `entry`: its first page, lob_pool_exhausted, or a negative kernel error.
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
