// Write sets, read sets and the commit set: the records a transaction leaves for its
// commit, and the caller blocks of transaction begin, validation and end.
//
// A write set is a sequential table (kernel/dkseqs/sequential_layout.h) of records that
// each stand for one kernel operation; a record is at the same time the change block of
// that operation (kernel/dkbtrs/record_change.h: mode in word 0, handle in words 4-5,
// record length in word 7, record from word 10), with its word 0 holding the function
// code while it waits. Its last record is the end record (code 21), which lists the
// databanks the transaction touched. A read set has the same record layout with its own
// codes. Once secured, the write set's records sit in TRANSDB's commit set, where the
// end record also carries the outcome and the numbers of the commit.
//
// Records are word arrays numbered from 0. These words, codes and values are a stored
// format (commit sets, logs and restart sets on disk) and the calling contract with the
// row access layer: they keep their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavik::kernel::ws {

// --- Write-set record ----------------------------------------------------------------------
namespace record {
inline constexpr std::int32_t code = 0;         // function code; the operation's mode while applied
inline constexpr std::int32_t transaction = 1;  // the execution number once logged
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t table_kind = 3;
inline constexpr std::int32_t entry = 4;             // table handle: open-table entry
inline constexpr std::int32_t check = 5;             //   and its check word (the table id)
inline constexpr std::int32_t key_length = 6;        // bytes
inline constexpr std::int32_t record_length = 7;     // bytes
inline constexpr std::int32_t committed_length = 8;  // stored length before the change
inline constexpr std::int32_t statement = 9;
inline constexpr std::int32_t key = 10;  // key bytes, then the rest of the record
// LOB directory records: the word whose positive value makes an applied insert reset the
// pending-flag word of the transaction's cache entries.
inline constexpr std::int32_t lob_pending = 19;
}  // namespace record

// Table kind of a LOB directory table.
inline constexpr std::int32_t lob_directory_kind = 6;

// Records of code 6 (create a table with a key description): the create block of dkcrt1
// (kernel/dkbtrs/table_handle.h), then from this word the table's type description list
// (segment count, collation value, segments, end mark); with the table's handle in words
// 4-5 the record is as it stands the block of dkmtc1, dkatc1 and dkscv1
// (kernel/dkbtrs/index_build.h).
namespace create_record {
inline constexpr std::int32_t key_description = 15;
}  // namespace create_record

// --- Function codes -------------------------------------------------------------------------
namespace code {
inline constexpr std::int32_t insert = 1;
inline constexpr std::int32_t update = 2;
inline constexpr std::int32_t old_image = 3;  // cache only, never applied
inline constexpr std::int32_t erase = 4;      // delete
inline constexpr std::int32_t drop_tree = 5;
inline constexpr std::int32_t create_keyed_table = 6;
inline constexpr std::int32_t rewrite_dropped_columns = 7;
inline constexpr std::int32_t mark_dropped = 8;
inline constexpr std::int32_t create_table = 9;
inline constexpr std::int32_t rewrite_added_column = 10;
inline constexpr std::int32_t create_index = 11;
inline constexpr std::int32_t nothing_12 = 12;
inline constexpr std::int32_t registry = 13;
inline constexpr std::int32_t registry_and_io = 14;
inline constexpr std::int32_t nothing_15 = 15;
inline constexpr std::int32_t shadow_state = 16;
inline constexpr std::int32_t reread_databank = 17;
inline constexpr std::int32_t clear_restart_18 = 18;
inline constexpr std::int32_t clear_restart_19 = 19;
inline constexpr std::int32_t nothing_20 = 20;
inline constexpr std::int32_t end = 21;   // end record of a write set
inline constexpr std::int32_t mark = 22;  // statement mark record
inline constexpr std::int32_t rebuild_index = 23;
inline constexpr std::int32_t alter_conversion = 24;
inline constexpr std::int32_t copy_start = 25;
inline constexpr std::int32_t copy_end = 26;
// A change superseded by a later change of the same key carries its code plus this.
inline constexpr std::int32_t superseded = 50;
inline constexpr std::int32_t superseded_first = 51;
inline constexpr std::int32_t superseded_last = 54;
inline constexpr std::int32_t cancelled = 60;  // cancelled by a later change
// Highest code of the write-set range (logging routes by it).
inline constexpr std::int32_t last = 60;
}  // namespace code

// --- Read-set record codes (same record layout) -----------------------------------------------
namespace read_code {
inline constexpr std::int32_t by_key = 0;  // whole table instead at isolation level 9
inline constexpr std::int32_t by_key_only = -1;
inline constexpr std::int32_t prefix = -3;  // prefix length: the word after the key bytes
inline constexpr std::int32_t unchecked = -5;
inline constexpr std::int32_t whole_table = -6;   // checked at isolation level 9
inline constexpr std::int32_t mark = code::mark;  // not checked
}  // namespace read_code
// Isolation level at which whole-table reads are checked.
inline constexpr std::int32_t whole_table_isolation = 9;

// --- End record (code 21) --------------------------------------------------------------------
namespace end_record {
inline constexpr std::int32_t program = 7;      // the session's program id
inline constexpr std::int32_t user = 8;         // the session's user id
inline constexpr std::int32_t read_count = 9;   // rows the transaction read
inline constexpr std::int32_t kind = 10;        // transaction kind
inline constexpr std::int32_t xa_value = 14;    // returned by the XA enumeration; 1 ordinary
inline constexpr std::int32_t xid_length = 15;  // bytes; below 1 none
inline constexpr std::int32_t databanks = 20;   // databank list, then the XID bytes
// Words the commit set adds.
inline constexpr std::int32_t outcome = 2;
inline constexpr std::int32_t commit_number = 3;
inline constexpr std::int32_t execution_number = 4;  // 0 while prepared
inline constexpr std::int32_t applied_number = 5;    // the highest applied execution number then
inline constexpr std::int32_t data_pages = 13;       // of the write set, set when secured
// Set when logged: the system's 16 date-time digits CCYYMMDDHHMMSSHH (runtime/platform/clock.h)
// as bytes in words 16-19, most significant digit first, so that stamps compare as text in
// time order on every host. A restore from the log bounds its transactions by them.
inline constexpr std::int32_t time_stamp = 16;
inline constexpr std::int32_t time_stamp_words = 4;
inline constexpr std::int32_t time_stamp_bytes = 4 * time_stamp_words;
// An end record without XID is logged with this many words.
inline constexpr std::int32_t logged_words = 20;
static_assert(time_stamp + time_stamp_words <= logged_words);
// The time stamp's bytes in an end record of at least time_stamp + time_stamp_words words.
inline char* time_stamp_digits(std::int32_t* end) { return reinterpret_cast<char*>(end + time_stamp); }
inline std::string_view time_stamp_text(const std::int32_t* end) {
  return {reinterpret_cast<const char*>(end + time_stamp), static_cast<std::size_t>(time_stamp_bytes)};
}
}  // namespace end_record

// Outcome of a transaction in its end record in the commit set.
namespace outcome {
inline constexpr std::int32_t prepared = 6;
inline constexpr std::int32_t committed = 7;
inline constexpr std::int32_t aborted = 9;
}  // namespace outcome

// Transaction kinds: 0 ordinary; these two apply at once and record their commit number.
inline constexpr std::int32_t ordinary_kind = 0;
inline constexpr std::int32_t special_kind_1 = 128;
inline constexpr std::int32_t special_kind_2 = 129;
inline constexpr bool special_kind(std::int32_t kind) {
  return kind == special_kind_1 || kind == special_kind_2;
}

// One entry of the end record's databank list; the list ends with a word below 0.
namespace databank_item {
inline constexpr std::int32_t entry = 0;  // databank control entry index
inline constexpr std::int32_t id = 1;
inline constexpr std::int32_t access = 3;  // 1, 2 read only; 3 and above changed
inline constexpr std::int32_t logged = 5;  // logged_value when the databank is logged
inline constexpr std::int32_t words = 6;
inline constexpr std::int32_t logged_value = 3;
}  // namespace databank_item
inline constexpr std::int32_t access_read_only = 1;
inline constexpr std::int32_t access_changed = 3;

// --- Cursor over a write set -------------------------------------------------------------------
// A sequential-table caller block whose record words start at word `record`; the
// combining routine finds the transaction's state entry in word `tss`.
namespace cursor {
inline constexpr std::int32_t tss = 14;
inline constexpr std::int32_t record = 15;  // the sequential block's data word
}  // namespace cursor

// --- Restart sets ---------------------------------------------------------------------------
namespace restart {
// Sequential, status 1 (type * 10 + status), compressed by the run-length method.
inline constexpr std::int32_t type_status = 51;
inline constexpr std::int32_t compression = 1;
// Data pages that take the longest record a table may have, as the write set's do: a
// record a restart set could not take would keep TRANSDB from opening after a stop.
inline constexpr std::int32_t data_page_bytes = 16384;
inline constexpr std::int32_t index_page_bytes = 16384;
inline constexpr std::int32_t logdb_table = 3;  // LOGDB's: records still to be logged
inline constexpr std::int32_t log_table = 8;    // LOGDB's log
// Marker record opening a restart set: the copy that needs its records, or all copies.
inline constexpr std::int32_t marker_one_copy = 31;
inline constexpr std::int32_t marker_all_copies = 32;
inline constexpr std::int32_t marker_databank_id = 2;
inline constexpr std::int32_t marker_sequence = 3;
inline constexpr std::int32_t marker_words = 4;
}  // namespace restart

// Table id of the commit set in TRANSDB.
inline constexpr std::int32_t commit_set_table_id = 10;

// --- Begin block (dkbtr1) ----------------------------------------------------------------------
namespace begin_block {
inline constexpr std::int32_t mode = 0;         // mode in, status out
inline constexpr std::int32_t tss = 3;          // parent in (0 none), the new entry out
inline constexpr std::int32_t transaction = 4;  // in with a mode below 0, and out
inline constexpr std::int32_t words = 5;
}  // namespace begin_block

// --- End block (dketr1) --------------------------------------------------------------------------
namespace end_block {
inline constexpr std::int32_t kind = 0;       // end kind in, status out
inline constexpr std::int32_t write_set = 1;  // open-table entry of the write set
inline constexpr std::int32_t read_set = 2;   // open-table entry of the read set
inline constexpr std::int32_t tss = 3;        // 0 once released or handed over
inline constexpr std::int32_t isolation = 5;
inline constexpr std::int32_t synchronise = 6;  // the row access layer's LOB flush flag
inline constexpr std::int32_t words = 7;
}  // namespace end_block

// End kinds; any other value commits (0 from the row access layer).
inline constexpr std::int32_t end_rollback = 1;
inline constexpr std::int32_t end_prepare = -1;
inline constexpr std::int32_t end_commit = 0;
// Status of a read-only transaction ended with end_prepare.
inline constexpr std::int32_t read_only_prepared = 1;

// --- Result block (dkptc1, dkcmt1, dkecp1) -------------------------------------------------------
namespace result_block {
inline constexpr std::int32_t access = 0;  // highest access kind of the databanks
inline constexpr std::int32_t mode = 1;    // 0 after validation; 1 once committed
inline constexpr std::int32_t kind = 2;    // transaction kind
inline constexpr std::int32_t number = 3;  // commit number (0 read only), then execution number
inline constexpr std::int32_t words = 4;
}  // namespace result_block

// Validation results (positive statuses).
inline constexpr std::int32_t conflict_prepared = 6138;
inline constexpr std::int32_t conflict_committed = 6139;

// --- Prepared (XA) transactions ------------------------------------------------------------------
// A transaction restored at restart keeps its records in TRANSDB's table of prepared
// write sets (kernel/dkcxts/restart_layout.h); its state entry holds the position of its
// end record there (the page and the position of the record's leading length word, as a
// sequential read leaves them).

// Table kind of the records whose tables the enumeration lists (an ordinary base table).
inline constexpr std::int32_t listed_table_kind = 1;
// Largest XID an end record carries: format identifier, the two lengths and 128 data bytes.
inline constexpr std::int32_t xid_max_bytes = 140;

// Scan block of the enumeration of restored prepared transactions (dkept1).
namespace prepared_scan {
inline constexpr std::int32_t status = 0;       // in: not 0 starts a new scan; out: status
inline constexpr std::int32_t tss = 1;          // out
inline constexpr std::int32_t xa_value = 2;     // out: end record word xa_value
inline constexpr std::int32_t transaction = 3;  // out
inline constexpr std::int32_t tables = 4;       // out: first node of the table list, 0 none
inline constexpr std::int32_t position = 5;     // words 5-8: the state-hash scan record, kept between calls
inline constexpr std::int32_t words = 9;
}  // namespace prepared_scan
// Status of the enumeration when no restored prepared transaction is left.
inline constexpr std::int32_t prepared_none_left = 1;

// A node of the enumeration's table list: an SQL-pool record of `bytes`, zero-filled. The
// list names a node by the index of its first table identifier; the link to the next node
// (the same kind of index, 0 at the end) is the allocation's first word, the word before
// it. The caller frees a node through the index of that word.
namespace table_list {
inline constexpr std::int32_t link = -1;  // relative to the node's index
inline constexpr std::int32_t tables = 0;
inline constexpr std::int32_t databanks = 10;  // the databank identifier of table slot i at databanks + i
inline constexpr std::int32_t slots = 10;      // an empty slot holds 0
inline constexpr std::int32_t bytes = 84;
}  // namespace table_list

// The heuristic outcomes of XA branches: a B-tree table of TRANSDB whose records the XA
// layer of the server writes (record word numbers below; the key is the XID's data,
// global transaction identifier then branch qualifier, padded).
namespace heuristic {
inline constexpr std::int32_t table_id = 5;
inline constexpr std::int32_t table_type = 1;
inline constexpr std::int32_t access_mode = 3;
inline constexpr std::int32_t key_bytes = 128;
inline constexpr std::int32_t record_bytes = 148;
inline constexpr std::int32_t outcome = 32;  // outcome_committed or outcome_rolled_back
inline constexpr std::int32_t kind = 33;     // 2
inline constexpr std::int32_t format_id = 34;
inline constexpr std::int32_t global_length = 35;
inline constexpr std::int32_t branch_length = 36;
inline constexpr std::int32_t outcome_committed = 8;
inline constexpr std::int32_t outcome_rolled_back = 9;
}  // namespace heuristic

// Operations of dkmht1 (its block's operation word).
namespace heuristic_op {
inline constexpr std::int32_t first = 10;
inline constexpr std::int32_t next = 11;
inline constexpr std::int32_t insert = 12;
inline constexpr std::int32_t erase = 13;
}  // namespace heuristic_op

}  // namespace tavik::kernel::ws
