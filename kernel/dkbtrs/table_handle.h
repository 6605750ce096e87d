// Tables and table handles, and record fetch: the caller blocks of the table routines
// (open, close, create, mark dropped, drop the tree, type and status, directory walk)
// and of the fetch routines (by key, next, previous, storage order, existence check,
// generated keys, table status), the handle check and the choice of the copy to read.
//
// A table is a B-tree (kernel/dkfnd0s/btree_page_layout.h) anchored in a directory
// record of its databank's root page chain (kernel/dkdbfs/databank_layout.h, tdr); it
// is used through a table handle naming an open-table entry of the kernel area
// (kernel/dkmbp0/kernel_area_layout.h, table_entry). Open tables are looked up by
// databank control entry and table id together: the same table id can be open on two
// databanks at once (the restart sets keyed by databank identifier, and the fixed ids
// of the system databanks), so the id alone does not name one table.
//
// The block word numbers below are the kernel's calling contract with the layers above;
// they keep their values. Words are numbered from 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Function numbers under which these routines report.
namespace fn {
inline constexpr std::int32_t dkopt1 = 46;
inline constexpr std::int32_t dkclt1 = 13;
inline constexpr std::int32_t dkcrt1 = 16;
inline constexpr std::int32_t dkdrt1 = 24;
inline constexpr std::int32_t dkdrp1 = 22;
inline constexpr std::int32_t dkdrp0 = -41;
inline constexpr std::int32_t dkmot1 = 42;
inline constexpr std::int32_t dknte1 = -100;
inline constexpr std::int32_t dkltc0 = -91;
inline constexpr std::int32_t dklci0 = -155;
inline constexpr std::int32_t dkgci0 = -154;
inline constexpr std::int32_t dksat0 = -124;
inline constexpr std::int32_t dkfet1 = 27;
inline constexpr std::int32_t dkfep1 = 26;
inline constexpr std::int32_t dkfet0 = -56;
inline constexpr std::int32_t dkfms1 = 28;
inline constexpr std::int32_t dkchk1 = 10;
inline constexpr std::int32_t dkggk1 = 33;
inline constexpr std::int32_t dkpfb1 = -104;
inline constexpr std::int32_t dkgts1 = 36;
}  // namespace fn

// --- Table blocks ---------------------------------------------------------------------------

// dkopt1.
namespace open_block {
inline constexpr std::int32_t mode = 0;          // access mode in, result out
inline constexpr std::int32_t databank_id = 2;   // with type 7: the databank control entry itself
inline constexpr std::int32_t type = 3;          // type digit wanted
inline constexpr std::int32_t entry = 4;         // out: the handle's entry
inline constexpr std::int32_t table_id = 5;      // the handle's check word (out -1 for type -2)
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record_length = 7;
inline constexpr std::int32_t words = 8;
}  // namespace open_block
// Type digits of open_block::type besides a table's own.
inline constexpr std::int32_t open_any_type = -1;
inline constexpr std::int32_t open_anonymous = -2;
inline constexpr std::int32_t open_special = 7;
// Result of an open that conflicts with the table's present users (modes sum below 6).
inline constexpr std::int32_t open_conflict = 39;
inline constexpr std::int32_t access_conflict_sum = 6;

// dkclt1.
namespace close_block {
inline constexpr std::int32_t mode = 0;  // mode in, result out
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t words = 6;
}  // namespace close_block
inline constexpr std::int32_t close_unused_of_databank = 34;
inline constexpr std::int32_t table_close_remove = -22;

// dkcrt1, dkcrt0_c.
namespace create_block {
inline constexpr std::int32_t mode = 0;  // -2 synchronous root write, n > 0 commit group; result out
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t type_status = 3;  // type * 10 + status; dkcrt1 drops a hundreds digit
inline constexpr std::int32_t entry = 4;        // out
inline constexpr std::int32_t table_id = 5;
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record_length = 7;
inline constexpr std::int32_t index_page_bytes = 10;  // 0: chosen from the lengths
inline constexpr std::int32_t data_page_bytes = 11;
inline constexpr std::int32_t compression = 12;
inline constexpr std::int32_t words = 13;
}  // namespace create_block

// A hundreds digit of create_block::type_status marks a table of large records (the
// catalog boot's kinds 111 and 121); their storage is in the block's page sizes and
// compression already, so dkcrt1 and dkmot1 take the digit off before they read type and
// status.
inline constexpr std::int32_t large_records_kind = 100;

// Create modes besides a commit group n > 0.
namespace create_mode {
inline constexpr std::int32_t synchronous = -2;   // the root page is written at once
// A databank copy's creates (dkocd1) fill the directory record on a copy still offline;
// a converting copy's creates of records of 100 bytes or more also compress the table
// with method 2 on copies of kind 7 and 8.
inline constexpr std::int32_t copy = -3;
inline constexpr std::int32_t converting_copy = -4;
inline constexpr std::int32_t shadows_quiet = 9;  // errors on shadow databanks are ignored
}  // namespace create_mode
// Access modes a create opens its table with (below create_mode::synchronous: the second).
inline constexpr std::int32_t create_access_mode = 1;
inline constexpr std::int32_t create_access_mode_low = 3;

// dkdrt1.
namespace mark_dropped_block {
inline constexpr std::int32_t group = 0;  // commit group in, result out
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t copies = 4;  // 0 the shadows, > 0 the databank, < 0 both
inline constexpr std::int32_t table_id = 5;
inline constexpr std::int32_t words = 6;
}  // namespace mark_dropped_block

// dkdrp1.
namespace drop_block {
inline constexpr std::int32_t mode = 0;  // a get failure is logged when positive; result out
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t words = 6;
}  // namespace drop_block

// dkdrp0: a page request block (words 0-4, set by dkdrp0 itself past word 0) and the tree.
namespace tree_block {
inline constexpr std::int32_t databank = 0;  // databank control entry index
inline constexpr std::int32_t code = 3;      // the error that ended the walk
inline constexpr std::int32_t key_length = 8;
inline constexpr std::int32_t root_page = 12;
inline constexpr std::int32_t height = 15;
inline constexpr std::int32_t index_page_bytes = 17;
inline constexpr std::int32_t data_page_bytes = 18;
inline constexpr std::int32_t type_digit = 19;
inline constexpr std::int32_t databank_id = 20;
inline constexpr std::int32_t free_pending_runs = 21;
inline constexpr std::int32_t words = 22;
}  // namespace tree_block

// dkmot1.
namespace type_block {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t type_status = 3;
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t index_page_bytes = 10;
inline constexpr std::int32_t data_page_bytes = 11;
inline constexpr std::int32_t words = 12;
}  // namespace type_block

// dknte1: the result block and the position block.
namespace next_table_block {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t type_status = 3;  // type * 10 + status, + 100 when compressed
inline constexpr std::int32_t table_id = 5;
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record_length = 7;
inline constexpr std::int32_t index_page_bytes = 10;
inline constexpr std::int32_t data_page_bytes = 11;
inline constexpr std::int32_t compression = 12;
inline constexpr std::int32_t words = 13;
}  // namespace next_table_block
namespace directory_position {
inline constexpr std::int32_t databank = 0;     // databank control entry; -1 at the end
inline constexpr std::int32_t root_page = 1;    // 0: start at the header page
inline constexpr std::int32_t word_offset = 2;  // of the last record returned; 512 at the start
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t start_offset = 512;
}  // namespace directory_position

// --- Fetch blocks ---------------------------------------------------------------------------

// dkfet1, dkfep1, dkfet0, dkggk1.
namespace fetch_block {
inline constexpr std::int32_t page_id = 0;       // data page of the position (out; in when continuing)
inline constexpr std::int32_t position = 1;      // byte offset (fixed) or slot (compressed)
inline constexpr std::int32_t change_count = 2;  // of that page when the position was taken
inline constexpr std::int32_t prefetch = 3;      // prefetch kind, 0 none
inline constexpr std::int32_t mode = 5;          // mode in, result out
inline constexpr std::int32_t key_kind = 8;      // dkggk1: 6 = two big-endian words
inline constexpr std::int32_t entry = 9;         // table handle
inline constexpr std::int32_t check = 10;
inline constexpr std::int32_t key_length = 11;   // key length to search with
inline constexpr std::int32_t record_bytes = 12; // record bytes to return
inline constexpr std::int32_t data_page_bytes = 13;  // out
inline constexpr std::int32_t key = 15;          // key in, record out (same area)
inline constexpr std::int32_t generated_base = 15;     // dkggk1 out
inline constexpr std::int32_t generated_counter = 16;  // dkggk1 out
}  // namespace fetch_block
// Fetch results besides 0 and the kernel errors.
inline constexpr std::int32_t fetch_not_found = 4;
// dkfet1 modes.
namespace fetch_mode {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t at_or_after = 1;
inline constexpr std::int32_t equal = 2;
inline constexpr std::int32_t after = -1;
inline constexpr std::int32_t at_or_after_near = 3;
inline constexpr std::int32_t after_restart = -2;  // internal: the descent after a key
}  // namespace fetch_mode
// dkfep1 modes (any other: the last record below the key).
namespace fetch_back_mode {
inline constexpr std::int32_t previous = 0;
inline constexpr std::int32_t at_or_before = 1;
inline constexpr std::int32_t before_near = 3;
}  // namespace fetch_back_mode
inline constexpr std::int32_t key_kind_two_words = 6;

// dkfms1.
namespace storage_block {
inline constexpr std::int32_t first_page = 0;  // first data page of the chain, 0 none
inline constexpr std::int32_t page_id = 1;     // current page, 0 not started
inline constexpr std::int32_t position = 2;
inline constexpr std::int32_t result = 6;
inline constexpr std::int32_t entry = 10;
inline constexpr std::int32_t check = 11;
inline constexpr std::int32_t record_bytes = 13;
inline constexpr std::int32_t data_page_bytes = 14;
inline constexpr std::int32_t record = 16;
}  // namespace storage_block

// dkchk1.
namespace check_block {
inline constexpr std::int32_t mode = 0;  // mode in, result out
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t prefix_length = 6;     // mode -3
inline constexpr std::int32_t compare_length = 7;    // mode 0 on a compressed table
inline constexpr std::int32_t record = 10;
}  // namespace check_block
namespace check_mode {
inline constexpr std::int32_t same_record = 0;
inline constexpr std::int32_t same_prefix = -3;
}  // namespace check_mode

// dkgts1.
namespace status_block {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t databank_id = 2;
inline constexpr std::int32_t type = 3;  // type digit in; type out (+ 10 compressed)
inline constexpr std::int32_t table_id = 5;
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record_length = 7;
inline constexpr std::int32_t index_page_bytes = 10;
inline constexpr std::int32_t data_page_bytes = 11;
inline constexpr std::int32_t compression = 12;
inline constexpr std::int32_t height = 13;
inline constexpr std::int32_t root_entries = 14;
inline constexpr std::int32_t words = 15;
}  // namespace status_block

// --- Helpers for the kernel's own routines (not exported) --------------------------------------

// The open-table entry with this key on this databank control entry, 0 when none.
std::int32_t find_open_table(std::int32_t databank, std::int32_t table_id);
// The kernel-area word index of the directory record of an open-table entry inside the
// root page held in `buffer` (the buffer of the entry's root page).
std::int32_t directory_record_word(std::int32_t buffer, std::int32_t entry);
// The key length that the directory record of open-table entry `entry` (of the copy reads
// go to) holds, or an error reported under `function`.
std::int32_t stored_key_length(std::int32_t entry, std::int32_t function);

}  // namespace tavik::kernel

// --- Open and close ------------------------------------------------------------------------
TAVIK_API void dkopt1(std::int32_t* block);
TAVIK_API void dkclt1(std::int32_t* block);
// The open-table entry to read from: the entry itself, or a usable shadow's copy.
TAVIK_API std::int32_t dksat0_c(std::int32_t entry);

// --- Create, drop, change ------------------------------------------------------------------
TAVIK_API void dkcrt1(std::int32_t* block);
TAVIK_API void dkcrt0_c(std::int32_t* block, std::int32_t databank);
TAVIK_API void dkdrt1(std::int32_t* block);
TAVIK_API void dkdrp1(std::int32_t* block);
TAVIK_API void dkdrp0(std::int32_t* block);
TAVIK_API void dkmot1(std::int32_t* block);
TAVIK_API void dknte1(std::int32_t* result, std::int32_t* position);

// --- Key descriptions and collations -----------------------------------------------------------
TAVIK_API void dkltc0_c(std::int32_t* out, std::int32_t databank, std::int32_t table_id, std::int32_t collation);
TAVIK_API std::int32_t dklci0_c(std::int32_t key_description);
TAVIK_API std::int32_t dkgci0_c(std::int32_t collation_id);

// --- Record fetch ---------------------------------------------------------------------------
TAVIK_API void dkfet1(std::int32_t* block);
TAVIK_API void dkfep1(std::int32_t* block);
// The full descent: the held data page's buffer in *out (0 when nothing is held).
TAVIK_API void dkfet0(std::int32_t* block, std::int32_t* out);
TAVIK_API void dkfms1(std::int32_t* block);
TAVIK_API void dkchk1(std::int32_t* block);
TAVIK_API void dkggk1(std::int32_t* block);
TAVIK_API void dkpfb1_c(std::int32_t* fetch, std::int32_t* search, std::int32_t index_buffer, std::int32_t direction);
TAVIK_API void dkgts1(std::int32_t* block);
