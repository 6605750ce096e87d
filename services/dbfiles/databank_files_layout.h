// Blocks of the databank file services, the backup marks, the log services and the table
// statistics: the databank file block, the utility block of the mark and log services, the
// kernel table block they and the restore from the log hand to the storage kernel, and the
// fixed tables of the system databanks. Words are counted from 0; these places are the
// calling contract with the dictionary's executors and the request layer.
#pragma once

#include <cstdint>

#include "kernel/dkseqs/sequential_layout.h"

namespace tavik::services::dbfiles {

// --- Databank file block of dscrl2 (136 words) -------------------------------------------------
namespace file_block {
inline constexpr std::int32_t function = 0;  // 1..12 in; the result out
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t seqno = 4;  // -1 unknown; receives the file's sequence number
inline constexpr std::int32_t kind = 5;   // option code 1..4 of a master, 5 a shadow, 7 and 8 copies
inline constexpr std::int32_t size = 6;
inline constexpr std::int32_t dname = 8;        // words 8-39: 128 characters
inline constexpr std::int32_t shadow_name = 40;  // words 40-71: 128 characters (kind 5)
inline constexpr std::int32_t file_name = 72;   // words 72-135: 256 characters
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t file_name_bytes = 256;
inline constexpr std::int32_t words = 136;
static_assert(dname + name_bytes / 4 == shadow_name && shadow_name + name_bytes / 4 == file_name &&
              file_name + file_name_bytes / 4 == words);
}  // namespace file_block

// Kinds of the file block besides a master's option code.
namespace file_kind {
inline constexpr std::int32_t shadow = 5;
inline constexpr std::int32_t copy_7 = 7;
inline constexpr std::int32_t copy_8 = 8;
}  // namespace file_kind

// --- Utility block of dslom2, dsilt2, dsdrl2, dscrb2 and dsocd2 -------------------------------
namespace utility_block {
inline constexpr std::int32_t mode = 0;     // mode in (dsilt2, dsdrl2), the result out
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t seqno = 4;    // a sequence number or value
inline constexpr std::int32_t source_lid = 5;  // dscrb2: the databank backed up
inline constexpr std::int32_t count = 6;    // dsdrl2, dsocd2
inline constexpr std::int32_t number = 7;   // dsilt2 out; dslom2: words 7-11 the mark's fields
inline constexpr std::int32_t ident = 8;    // words 8-11: a 16-byte identification or log position
inline constexpr std::int32_t ident_words = 4;
inline constexpr std::int32_t values = 12;  // dsdrl2 values, dsocd2 LIDs
inline constexpr std::int32_t mark_fields = 5;  // dslom2: words 7-11
}  // namespace utility_block

// --- Kernel table block (4030 words), allocated in the SQL pool for one service -----------------
// One block serves every kernel table call of a service: the table open (kernel open block)
// and the reads and appends of a sequential table (kernel sequential block), whose record
// words begin at `record`.
namespace table_block {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t type = 3;
inline constexpr std::int32_t handle = kernel::seq::block::entry;  // 4
inline constexpr std::int32_t tname = kernel::seq::block::check;   // 5
inline constexpr std::int32_t keylen = 6;
inline constexpr std::int32_t reclen = 7;
inline constexpr std::int32_t page = kernel::seq::block::page;          // 6: the position, two words
inline constexpr std::int32_t position = kernel::seq::block::position;  // 7
inline constexpr std::int32_t length = kernel::seq::block::length;      // 8: record words
inline constexpr std::int32_t option = 12;                              // a creation option
inline constexpr std::int32_t record = kernel::seq::block::data;        // 15
inline constexpr std::int32_t words = 4030;
inline constexpr std::int32_t bytes = 4 * words;
inline constexpr std::int32_t read_buffer_words = 4008;  // record words a sequential read may return
static_assert(record + read_buffer_words <= words);
}  // namespace table_block

// Words of a log record as the kernel logs them (a write-set record), counted from the
// kernel table block's record word.
namespace log_record {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t transaction = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t kind = 3;
inline constexpr std::int32_t handle = 4;  // the table handle, filled in on replay
inline constexpr std::int32_t tname = 5;   // also words 5-8 of a mark: its 16-byte identification
inline constexpr std::int32_t keylen = 6;  // bytes
inline constexpr std::int32_t reclen = 7;  // bytes
inline constexpr std::int32_t mark_seqno = 3;  // a mark of operation 15: the sequence number
inline constexpr std::int32_t ident = 5;
inline constexpr std::int32_t ident_words = 4;
// An end record (code 21) is laid out by the kernel: kernel/dktras/write_set_layout.h.
}  // namespace log_record

// Operation codes of log records and write-set operations used here.
namespace operation {
inline constexpr std::int32_t mark_dropped = 8;
inline constexpr std::int32_t registry_mark = 13;   // a backup mark of one databank
inline constexpr std::int32_t registry_io_mark = 14;  // of SYSDB
inline constexpr std::int32_t state_mark = 15;
inline constexpr std::int32_t clear_restart = 19;
inline constexpr std::int32_t end = 21;
}  // namespace operation

// --- The system databanks and their fixed tables ---------------------------------------------------
inline constexpr std::int32_t sysdb = 1;
inline constexpr std::int32_t transdb = 2;
inline constexpr std::int32_t logdb = 3;
inline constexpr std::int32_t log_tname = 8;         // LOGDB's log, a sequential table
inline constexpr std::int32_t backup_log_tname = 9;  // a backup's copy of a databank's log records
inline constexpr std::int32_t log_lobdir_tname = 240;
inline constexpr std::int32_t sequential_open_type = 5;  // the type a sequential table is opened with

// A fixed table: TNAME, kernel type and status (type * 10 + status), key and record length
// and the kernel's compression option (0 none). Compressed sequential tables are the
// sequential type with a compression option.
struct FixedTable {
  std::int32_t tname;
  std::int32_t type_status;
  std::int32_t keylen;
  std::int32_t reclen;
  std::int32_t compression;
};
inline constexpr FixedTable transdb_tables[] = {{10, 51, 0, 0, 0}, {5, 11, 128, 148, 0}};
inline constexpr FixedTable logdb_tables[] = {{log_tname, 51, 0, 0, 2}, {log_lobdir_tname, 61, 20, 44, 0}};
inline constexpr FixedTable backup_log_table = {backup_log_tname, 51, 0, 0, 1};

// --- Table statistics (dsstt2) -------------------------------------------------------------------
namespace statistics_table {  // the caller's table
inline constexpr std::int32_t lid = 0;
inline constexpr std::int32_t tname = 1;
inline constexpr std::int32_t type = 2;
}  // namespace statistics_table
namespace statistics {  // the answer, 8 words
inline constexpr std::int32_t index_page_bytes = 0;
inline constexpr std::int32_t data_page_bytes = 1;
inline constexpr std::int32_t levels = 2;
inline constexpr std::int32_t key_length = 3;
inline constexpr std::int32_t record_length = 4;
inline constexpr std::int32_t low = 5;
inline constexpr std::int32_t high = 6;
inline constexpr std::int32_t mid = 7;
inline constexpr std::int32_t words = 8;
}  // namespace statistics

}  // namespace tavik::services::dbfiles
