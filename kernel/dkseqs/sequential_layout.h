// Sequential tables: the append-only tables (table type 5) that carry logs, restart
// sets, write sets and read sets. This header owns their stored format and their calling
// contract: the index page (a list page of the buffer pool) that lists data pages in
// record order, the data page that holds length-framed records, the words of the table
// directory record a sequential table uses, and the words of the caller's block.
//
// A record of n stored words occupies L = n + 2 words: L, the n words, L again; its
// position is the word index of its leading length word. Page words are 32-bit in the
// machine's byte order (word 0 belongs to the buffer pool). The page words, the record
// framing and the block words are a stored format and a calling contract: they keep
// their values.
#pragma once

#include <cstdint>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkpags/buffer_pool.h"

namespace tavik::kernel::seq {

inline constexpr std::int32_t table_type = 5;

// --- Index page (the buffer pool's list page) -------------------------------------------
namespace index_page {
inline constexpr std::int32_t mark = list_page::mark;                      // list_page_mark
inline constexpr std::int32_t data_page_bytes = list_page::listed_page_bytes;
inline constexpr std::int32_t previous = 3;                                // 0 for the first
inline constexpr std::int32_t next = 4;                                    // 0 for the last
inline constexpr std::int32_t entry_end = list_page::last_word;            // last entry's word
inline constexpr std::int32_t first_entry = 6;
inline constexpr std::int32_t empty_end = first_entry - 1;
}  // namespace index_page

// --- Data page ------------------------------------------------------------------------------
inline constexpr std::int32_t data_page_mark = -41;
namespace data_page {
inline constexpr std::int32_t mark = 1;
inline constexpr std::int32_t used = filled_page::last_used_word;  // where the next record begins
inline constexpr std::int32_t owner = 3;                           // the index page listing it
inline constexpr std::int32_t first_record = 4;
}  // namespace data_page
// Length words around the stored words of a record.
inline constexpr std::int32_t frame_words = 2;

// --- Compressed records ---------------------------------------------------------------------
// The stored count n, the first plain_words words unchanged, then the rest compressed.
inline constexpr std::int32_t plain_words = 4;
inline constexpr std::int32_t compress_slack_bytes = 128;

// --- Mark records ----------------------------------------------------------------------------
inline constexpr std::int32_t mark_record_code = 22;
inline constexpr std::int32_t mark_code_word = 0;   // data word holding the code
inline constexpr std::int32_t mark_value_word = 2;  // data word holding the mark value

// --- Directory record words of a sequential table (byte offsets in the record) -------------
namespace directory {
inline constexpr std::size_t last_index_page = tdr::key_length;      // may lag: follow next links
inline constexpr std::size_t first_index_page = tdr::record_length;  // 0: no pages
inline constexpr std::size_t data_page_bytes = tdr::data_page_bytes;
inline constexpr std::size_t index_page_bytes = tdr::index_page_bytes;
inline constexpr std::size_t compression = tdr::compression;
inline constexpr std::size_t status = tdr::status_digit;
}  // namespace directory

// --- Caller's block ------------------------------------------------------------------------
namespace block {
inline constexpr std::int32_t mode = 0;  // write/read mode, mark value or truncate flag; result
inline constexpr std::int32_t page_bytes = 1;  // data page size of the position
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t page = 6;      // data page of the position, 0 none
inline constexpr std::int32_t position = 7;  // word index of a record's leading length word
inline constexpr std::int32_t length = 8;    // record length in words
inline constexpr std::int32_t data = 15;     // record words
}  // namespace block

// Read modes of a read-next: advance past the position, or read the record there.
inline constexpr std::int32_t read_advance = 0;
// Read mode of a read-next that reads the record at the position.
inline constexpr std::int32_t read_at = 1;
// Write mode that writes changed pages through at once.
inline constexpr std::int32_t write_through = -2;

// Results besides 0 and the kernel errors.
inline constexpr std::int32_t end_of_table = 4;
inline constexpr std::int32_t no_such_record = 1;  // delete: no record with these words there

// Removal of log records after a backup: the block words past the handle, and the
// words of a log record it reads (the write-set record format).
namespace log_removal {
inline constexpr std::int32_t bound = 25;  // words 25-28: 16 bytes, compared as unsigned bytes
inline constexpr std::int32_t bound_bytes = 16;
inline constexpr std::int32_t count = 29;  // of the databank identifiers that follow
inline constexpr std::int32_t ids = 30;
// Record words.
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t execution = 1;
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t table_kind = 3;
inline constexpr std::int32_t value = 5;  // words 5-8
inline constexpr std::int32_t lob_key = 10;  // words 10-20: a LOB directory record
inline constexpr std::int32_t lob_key_words = 11;
// Record codes and kinds.
inline constexpr std::int32_t insert_code = 1;
inline constexpr std::int32_t backup_code = 15;
inline constexpr std::int32_t end_code = 21;
inline constexpr std::int32_t lob_kind = 6;
// The log's LOB directory table and the most transactions remembered.
inline constexpr std::int32_t lob_directory_table = 240;
inline constexpr std::size_t remembered = 100;
}  // namespace log_removal

// Open-table entries of this type may not be overwritten in place.
inline constexpr std::int32_t temporary_result_type = 13;

// The records of a transfer between temporary tables.
namespace transfer {
inline constexpr std::int32_t result = 0;  // of the first record
inline constexpr std::int32_t entry = 2;
inline constexpr std::int32_t words = 3;
}  // namespace transfer

}  // namespace tavik::kernel::seq

// Function numbers under which these routines report.
namespace tavik::kernel::fn {
inline constexpr std::int32_t dkaps1 = 6;
inline constexpr std::int32_t dkgns1 = 34;
inline constexpr std::int32_t dkgps1 = 35;
inline constexpr std::int32_t dkrol1 = 51;
inline constexpr std::int32_t dkdrs1 = 23;
inline constexpr std::int32_t dkaxr0 = -5;
inline constexpr std::int32_t dkgxn0 = -69;
inline constexpr std::int32_t dkgxp0 = -70;
inline constexpr std::int32_t dkdxt0 = -44;
inline constexpr std::int32_t dkrxt0 = -122;
inline constexpr std::int32_t dkdxr0 = -43;
inline constexpr std::int32_t dkups1 = -135;
inline constexpr std::int32_t dkuos0 = -136;
inline constexpr std::int32_t dkups0 = -137;
inline constexpr std::int32_t dkass1 = 71;
inline constexpr std::int32_t dkcpx0 = -29;
inline constexpr std::int32_t dkdds1 = 19;
inline constexpr std::int32_t dkdxd0 = -42;
}  // namespace tavik::kernel::fn
