// The table descriptor area (TDA): the row access block of one table in the statement data
// area, shared by the row access layer that fills it, the MAE instructions that read and
// reposition it and the storage kernel, whose fetch or change block it embeds. Also the
// row access layer's shared control blocks (TCB, ICB, FICB and the TCB hash table), the
// open control record, the table definition record and the touched-table entry.
//
// A TDA is named by the 1-based word index w of its first word in the data area (byte
// 4(w - 1)); its words are counted from 0 at that first word. From word 14 on it holds the
// kernel's fetch or change block: TDA word 14 + k is block word k. The code generators
// address the key and record area by byte (word 29 is byte 116), so every place here is
// part of the compiled-program format and must not move. The control blocks are SQL-pool
// records named by their 1-based pool index, their words counted from 0; the inspection
// printer shows them at these places.
#pragma once

#include <cstdint>

namespace tavik::exec::tda {

inline constexpr std::int32_t first_word = 0;         // cleared by RSK
inline constexpr std::int32_t base_tname = 0;         // index-typed TDA: the base table's TNAME;
                                                      // else non-zero for rows rebuilt from an index record
inline constexpr std::int32_t scan_start = 1;         // scan start state (below)
inline constexpr std::int32_t get_function = 1;       // the get function; 20 LOAD, 21 MERGE pending
inline constexpr std::int32_t control_record = 2;     // the open TCB (an index-typed TDA: the ICB), 0 closed
inline constexpr std::int32_t access_mode = 3;        // access of the statement on the table: 4 R, 3 W, 1 X
inline constexpr std::int32_t append_block = 4;       // the kernel's sequential append block (15 words)
inline constexpr std::int32_t lob_test = 6;           // tested by ILB
inline constexpr std::int32_t transaction_flag = 6;   // 2: reads merge the transaction cache
inline constexpr std::int32_t row_buffer_words = 12;  // (RECLEN - 1) / 4 + 11
inline constexpr std::int32_t cache_block = 13;       // the transaction-cache fetch block, the LOAD/MERGE block
inline constexpr std::int32_t change_order_number = 16;  // cache lookup: the change's cursor order number
inline constexpr std::int32_t cache_word_4 = 17;     // cache block word 4, cleared before a re-read
inline constexpr std::int32_t cache_sequence = 18;    // the transaction's cache sequence value
inline constexpr std::int32_t write_set_record = 19;  // the write-set record of a change (from the append block)
inline constexpr std::int32_t read_set_transaction = 20;  // transaction number of the last read-set entry
inline constexpr std::int32_t lid = 21;               // the table's LID
inline constexpr std::int32_t table_kind = 22;        // 1 base table, 2 index table, 13 work table
// The kernel block.
inline constexpr std::int32_t kernel_block = 14;      // block word 0
inline constexpr std::int32_t block_word_1 = 15;      // block word 1 (the key length used by a key fill)
inline constexpr std::int32_t status = 19;            // mode in, status out: 0 done, > 0 none, < 0 error
inline constexpr std::int32_t handle = 23;            // words 23-24: the table handle
inline constexpr std::int32_t handle_second = 24;     // also the table's TNAME id
inline constexpr std::int32_t key_length = 25;
inline constexpr std::int32_t record_length = 26;
inline constexpr std::int32_t stored_length = 27;     // a change's stored length of the row before it
inline constexpr std::int32_t function = 20;          // kernel table block word 1
inline constexpr std::int32_t cursor_order_limit = 28;  // the cursor order number the cache scan shows up to
inline constexpr std::int32_t key_area = 29;          // key and record area from here on
inline constexpr std::int32_t key_area_byte = 4 * key_area;  // 116
inline constexpr std::int32_t header_words = key_area;

// Values of the scan start state.
inline constexpr std::int32_t scan_forward = -1;
inline constexpr std::int32_t scan_backward = -2;
inline constexpr std::int32_t scan_keyed = 1;         // before a keyed read of AGH
inline constexpr std::int32_t scan_kept_by_ign = 21;

// Values of the LOAD and MERGE states of the get function word.
inline constexpr std::int32_t load_pending = 20;
inline constexpr std::int32_t merge_pending = 21;

// Row buffer words of a record of `record_length` bytes (TDA word 12, ICB QRECLEN).
constexpr std::int32_t row_buffer_size(std::int32_t record_length) { return (record_length - 1) / 4 + 11; }

// Data-area word (0-based) of TDA word k when the TDA is at 1-based word index w.
constexpr std::int32_t word_of(std::int32_t w, std::int32_t k) { return w - 1 + k; }

}  // namespace tavik::exec::tda

// The group buffer of AGB, AGH and AGE: an SQL-pool record named by a one-word slot of the
// data area (0 before the first AGB), its words counted from 0. Words 0 to 2 are shared by
// the three instructions; the rest belongs to AGH, and the groups kept in memory to AGH and
// AGE. The record lives in memory only; the buffer grows (a new record in the slot) as the
// groups in memory need room, and AGE gives the room back.
namespace tavik::exec::group_buffer {

inline constexpr std::int32_t mode = 0;     // write mode, values below
inline constexpr std::int32_t pending = 1;  // 1 after AGB, 0 while a group waits, -1 written
inline constexpr std::int32_t tda = 2;      // the TDA's word index
// AGH's words: the byte position (from save_areas) of the save area holding the current
// group's key, 0 or second_area(k), and from save_areas the two save areas of a k-byte key.
inline constexpr std::int32_t current_area = 3;
// The groups in memory: an insert-mode grouping whose keys are equal exactly when their
// bytes are keeps each new group's record in the buffer (up to the limits below) and hands
// the groups to the work table at AGE; a group that finds no room goes through the work
// table at once.
inline constexpr std::int32_t memory_state = 4;    // values below
inline constexpr std::int32_t memory_groups = 5;   // groups in memory
inline constexpr std::int32_t memory_room = 6;     // groups the buffer has room for
inline constexpr std::int32_t memory_current = 7;  // 1-based entry of the current group, 0: in the table
inline constexpr std::int32_t memory_key_length = 8;
inline constexpr std::int32_t memory_record_length = 9;  // bytes of a group's record (the TDA's)
inline constexpr std::int32_t memory_base = 10;          // the words AGB made the buffer with
inline constexpr std::int32_t save_areas = 11;
constexpr std::int32_t second_area(std::int32_t key_length) { return 4 * (key_length / 4) + 4; }

inline constexpr std::int32_t write_insert = 1;
inline constexpr std::int32_t write_load = 2;
inline constexpr std::int32_t write_update = 3;

inline constexpr std::int32_t opened = 1;
inline constexpr std::int32_t waiting = 0;
inline constexpr std::int32_t written = -1;

// Values of memory_state: not yet chosen (AGB), groups kept in memory, not kept this run,
// groups kept without asking for more room until the next AGB (the pool or the limits
// refused it once).
inline constexpr std::int32_t memory_unchosen = 0;
inline constexpr std::int32_t memory_kept = 1;
inline constexpr std::int32_t memory_off = -1;
inline constexpr std::int32_t memory_full = 2;

// Bytes of the buffer for a key of `key_length` bytes: two save areas of the key's whole
// words behind the header words.
constexpr std::int32_t bytes(std::int32_t key_length) { return 4 * save_areas + 2 * second_area(key_length); }
static_assert(bytes(10) == 8 * (10 / 4) + 8 + 4 * save_areas, "AGH's save areas fill the buffer AGB sizes");

// Behind the buffer's memory_base words once it has room for groups: the heads of the hash
// chains (the room rounded up to a power of two), then the entries, each its chain link
// (1-based entry, 0 ends), its key's hash and the group's record in whole words, and the
// room of one entry more, where AGE keeps the TDA's record while it hands the groups over.
inline constexpr std::int32_t entry_next = 0;
inline constexpr std::int32_t entry_hash = 1;
inline constexpr std::int32_t entry_record = 2;
constexpr std::int32_t entry_words(std::int32_t record_length) {
  return entry_record + (record_length + 3) / 4;
}

// The limits of the groups in memory: a number of groups and the bytes of their entries.
inline constexpr std::int32_t memory_group_limit = 4096;
inline constexpr std::int32_t memory_byte_limit = 1 << 20;
inline constexpr std::int32_t memory_first_room = 16;  // the room of the first growth

}  // namespace tavik::exec::group_buffer

// The kernel table block as the row access layer fills it (the block at TDA word 19, or a
// block of its own): result, function, the kernel identification of the table, and the
// words of a create.
namespace tavik::exec::ktb {
inline constexpr std::int32_t result = 0;   // and the close option on input
inline constexpr std::int32_t function = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t type = 3;
inline constexpr std::int32_t tbl = 4;
inline constexpr std::int32_t tname = 5;
inline constexpr std::int32_t keylen = 6;
inline constexpr std::int32_t reclen = 7;
inline constexpr std::int32_t index_page_size = 10;  // create: 0 the default
inline constexpr std::int32_t data_page_size = 11;
inline constexpr std::int32_t create_option = 12;    // 2 when type / 10 exceeds 10
inline constexpr std::int32_t words = 15;            // the record follows from here where one is handed over
}  // namespace tavik::exec::ktb

// --- The TCB hash table: SYS TCB_LIST, a pool hash list with a lock per bucket -----------
// Also the layout of every pool hash list: word 0 the bucket count n, 1 the head stride,
// 2 the lock stride (0: one lock at words 4-5 for all buckets), 3 zero; the lock of bucket
// k at words 4 + k * lock stride, its chain head at 7 + k * head stride.
namespace tavik::exec::hash_list {
inline constexpr std::int32_t bucket_count = 0;
inline constexpr std::int32_t head_stride = 1;
inline constexpr std::int32_t lock_stride = 2;
inline constexpr std::int32_t first_lock = 4;
inline constexpr std::int32_t first_head = 7;
constexpr std::int32_t lock_of(std::int32_t lock_stride_value, std::int32_t bucket) {
  return first_lock + bucket * lock_stride_value;
}
constexpr std::int32_t head_of(std::int32_t head_stride_value, std::int32_t bucket) {
  return first_head + bucket * head_stride_value;
}
// |key mod n|: the remainder first, so that -2^31 has a bucket too.
constexpr std::int32_t bucket_of(std::int32_t key, std::int32_t n) {
  const std::int32_t r = key % n;
  return r < 0 ? -r : r;
}
// Words of a list of n buckets with a lock per bucket, and with one shared lock.
constexpr std::int32_t words_locked_buckets(std::int32_t n) { return 4 + 4 * n; }
constexpr std::int32_t words_one_lock(std::int32_t n) { return 7 + n; }
// The TCB hash table.
inline constexpr std::int32_t tcb_buckets = 400;
inline constexpr std::int32_t tcb_stride = 4;
inline constexpr std::int32_t tcb_words = words_locked_buckets(tcb_buckets);
static_assert(tcb_words == 1604);
}  // namespace tavik::exec::hash_list

// --- TCB: table control block (28 words) -----------------------------------------------
namespace tavik::exec::tcb {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t icb = 1;                 // chain of index control blocks
inline constexpr std::int32_t ixtype = 2;              // 1 primary key, 2 generated key
inline constexpr std::int32_t ficb = 3;                // chain of foreign-key control blocks (as parent)
inline constexpr std::int32_t fk_access_mode = 4;      // 5 in a referential constraint, 7 booted
inline constexpr std::int32_t reference_usecount = 5;  // opens made for a constraint partner
inline constexpr std::int32_t outer_access_mode = 6;   // the most restrictive admitted mode, -1 failed
inline constexpr std::int32_t open_status = 7;         // 5 built, 6 rebuilt, 1..5 the openers' mode, -1 failed
inline constexpr std::int32_t removal_usecount = 8;
inline constexpr std::int32_t usecount = 9;            // statement opens (changed atomically)
inline constexpr std::int32_t trans_mode = 10;         // DCB TRANS_MODE
inline constexpr std::int32_t dcb = 11;
inline constexpr std::int32_t constraint_sysid = 12;
inline constexpr std::int32_t lid = 13;                // 13..18: the kernel block words 2..7
inline constexpr std::int32_t type = 14;
inline constexpr std::int32_t tbl = 15;                // 0 while not open in the kernel
inline constexpr std::int32_t tname = 16;              // -1 an unnamed work table
inline constexpr std::int32_t keylen = 17;
inline constexpr std::int32_t reclen = 18;
inline constexpr std::int32_t s = 20;                  // lock: building and kernel opening
inline constexpr std::int32_t fk_s = 22;               // lock: the walk over the constraint partners
inline constexpr std::int32_t lobcols = 24;            // the LOB column list, 0 none
inline constexpr std::int32_t locking_usr = 25;        // the session holding it for LOAD, 0 none
inline constexpr std::int32_t rath = 26;               // the transaction table handle, 0 none
inline constexpr std::int32_t collver = 27;
inline constexpr std::int32_t words = 28;
inline constexpr std::int32_t unnamed = -1;            // TNAME of an unnamed work table
inline constexpr std::int32_t primary_key = 1;         // IXTYPE
inline constexpr std::int32_t generated_key = 2;
inline constexpr std::int32_t in_constraint = 5;       // FK_ACCESS_MODE
inline constexpr std::int32_t booted = 7;
inline constexpr std::int32_t status_built = 5;        // OPEN_STATUS
inline constexpr std::int32_t status_rebuilt = 6;
inline constexpr std::int32_t status_failed = -1;
}  // namespace tavik::exec::tcb

// --- ICB: index control block (20 words and the index descriptor) ---------------------------
namespace tavik::exec::icb {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t tcb = 1;             // the owning table
inline constexpr std::int32_t ixtype = 2;          // kind below
inline constexpr std::int32_t refcb = 3;           // a linked foreign key: the parent's TCB or ICB
inline constexpr std::int32_t fk_open_status = 4;  // fk_* below
inline constexpr std::int32_t fk_tname = 5;        // the parent table
inline constexpr std::int32_t fk_xname = 6;        // the parent's referenced B-tree
inline constexpr std::int32_t dirty = 7;
inline constexpr std::int32_t constraint_sysid = 8;
inline constexpr std::int32_t collver = 9;
inline constexpr std::int32_t qreclen = 10;        // row buffer words
inline constexpr std::int32_t sortid = 11;
inline constexpr std::int32_t sort_blksiz = 12;
inline constexpr std::int32_t lid = 13;            // 13..18: the kernel block words 2..7
inline constexpr std::int32_t type = 14;           // always 2
inline constexpr std::int32_t tbl = 15;
inline constexpr std::int32_t tname = 16;          // the index's own table number
inline constexpr std::int32_t keylen = 17;
inline constexpr std::int32_t reclen = 18;
inline constexpr std::int32_t xd = 19;             // the index descriptor
inline constexpr std::int32_t words = 20;          // without the descriptor
inline constexpr std::int32_t index_type = 2;      // the kernel type of every index
// IXTYPE: the index kinds of a table definition.
inline constexpr std::int32_t kind_index = 3;
inline constexpr std::int32_t kind_foreign_key = 4;       // delete rule other than NO ACTION
inline constexpr std::int32_t kind_unique_constraint = 5;
inline constexpr std::int32_t kind_unique_index = 6;
inline constexpr std::int32_t kind_foreign_key_no_action = 8;
constexpr bool is_foreign_key(std::int32_t kind) { return kind == kind_foreign_key || kind == kind_foreign_key_no_action; }
// FK_OPEN_STATUS of an ICB or FICB.
inline constexpr std::int32_t fk_unlinked = 0;
inline constexpr std::int32_t fk_failed = 1;
inline constexpr std::int32_t fk_linked = 2;
}  // namespace tavik::exec::icb

// The index descriptor (XD): word 0 its length in words (3n + 2 for n items, raised by
// QRECLEN after the kernel open), n items {offset in the base record, length, kind}, -1.
namespace tavik::exec::xd {
inline constexpr std::int32_t length = 0;
inline constexpr std::int32_t first_item = 1;
inline constexpr std::int32_t item_words = 3;
inline constexpr std::int32_t item_offset = 0;
inline constexpr std::int32_t item_length = 1;
inline constexpr std::int32_t item_kind = 2;
inline constexpr std::int32_t kind_base_key = 1;   // the base table's key appended to the index key
inline constexpr std::int32_t kind_rest = 2;       // further parts of the base record
inline constexpr std::int32_t seven_byte_kind = 5;  // kinds 5 and -5 count 7 bytes
inline constexpr std::int32_t end = -1;
constexpr bool is_leading(std::int32_t kind) { return kind == 0 || kind == -1 || kind == -2; }
constexpr std::int32_t words(std::int32_t items) { return item_words * items + 2; }
}  // namespace tavik::exec::xd

// --- FICB: foreign-key control block (6 words), one per constraint with this table as parent --
namespace tavik::exec::ficb {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t icb = 1;             // once linked: the child's foreign-key ICB
inline constexpr std::int32_t refcb = 2;           // this table's referenced key: the TCB or an ICB
inline constexpr std::int32_t fk_open_status = 3;
inline constexpr std::int32_t fk_tname = 4;        // the child table
inline constexpr std::int32_t fk_xname = 5;        // the child's foreign-key index
inline constexpr std::int32_t words = 6;
}  // namespace tavik::exec::ficb

// --- The LOB column list of a TCB: word 0 the count n, words 1..n the values -----------
namespace tavik::exec::lob_columns {
inline constexpr std::int32_t count = 0;
inline constexpr std::int32_t first = 1;
}  // namespace tavik::exec::lob_columns

// --- Transaction table handle (6 words), TCB RATH -------------------------------------------
namespace tavik::exec::rath {
inline constexpr std::int32_t owner = 0;
inline constexpr std::int32_t next = 1;           // the next handle given back by dueth1
inline constexpr std::int32_t kind = 2;           // 10
inline constexpr std::int32_t tname = 3;
inline constexpr std::int32_t tcb = 4;
inline constexpr std::int32_t users = 5;
inline constexpr std::int32_t words = 6;
inline constexpr std::int32_t table_handle_kind = 10;
}  // namespace tavik::exec::rath

// --- Table definition record --------------------------------------------------------------
namespace tavik::exec::tdef {
inline constexpr std::int32_t kind = 0;        // 1 or 2, becomes the TCB's IXTYPE
inline constexpr std::int32_t tname = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t type = 3;
inline constexpr std::int32_t keylen = 4;
inline constexpr std::int32_t reclen = 5;
inline constexpr std::int32_t three = 6;       // 3
inline constexpr std::int32_t constraint_sysid = 8;
inline constexpr std::int32_t first_entry = 9;
// An index entry (kinds 3, 4, 5, 6, 8); the next entry begins L + 10 words on.
inline constexpr std::int32_t entry_kind = 0;
inline constexpr std::int32_t index_tname = 1;
inline constexpr std::int32_t index_lid = 2;
inline constexpr std::int32_t index_type = 3;
inline constexpr std::int32_t index_keylen = 4;
inline constexpr std::int32_t index_reclen = 5;
inline constexpr std::int32_t index_fk_tname = 6;
inline constexpr std::int32_t index_fk_xname = 7;
inline constexpr std::int32_t index_dirty = 8;
inline constexpr std::int32_t index_constraint_sysid = 9;
inline constexpr std::int32_t index_xd = 10;
// A referenced-by entry (kind 7, four words).
inline constexpr std::int32_t referenced_by = 7;
inline constexpr std::int32_t ref_child_index = 1;  // the child's foreign-key index
inline constexpr std::int32_t ref_child_table = 2;
inline constexpr std::int32_t ref_key = 3;          // this table's referenced key
inline constexpr std::int32_t ref_words = 4;
// A LOB entry (kind 9): 9, n, n, then n pairs {column type, value}.
inline constexpr std::int32_t lob_entry = 9;
inline constexpr std::int32_t lob_count = 1;
inline constexpr std::int32_t lob_pairs = 3;
inline constexpr std::int32_t lob_type_first = 31;  // types 31..33 are LOB columns
inline constexpr std::int32_t lob_type_last = 33;
inline constexpr std::int32_t end = -1;
}  // namespace tavik::exec::tdef

// --- Open control record: one open or close of a table through its steps -----------------------
namespace tavik::exec::ocr {
inline constexpr std::int32_t state = 0;           // states below
inline constexpr std::int32_t trans_mode = 1;      // DCB TRANS_MODE of the databank
inline constexpr std::int32_t lid = 2;             // the databank to open; at close the one released
inline constexpr std::int32_t type = 3;
inline constexpr std::int32_t tname = 4;           // the table being opened, then each partner
inline constexpr std::int32_t keylen = 5;
inline constexpr std::int32_t reclen = 6;
inline constexpr std::int32_t held_tcb = 7;        // the TCB whose S is held between steps
inline constexpr std::int32_t use_held = 8;        // close of a failed open: 1 while it holds the open's use
inline constexpr std::int32_t found_tcb = 9;       // the TCB of the last step; at close the next partner
inline constexpr std::int32_t current_icb = 10;    // position of the partner walk
inline constexpr std::int32_t current_ficb = 11;
inline constexpr std::int32_t built_tcb = 12;      // the TCB built or opened in the kernel by this open
inline constexpr std::int32_t flag_named = 13;     // TDA word 6 := -1 named, 0 unnamed
inline constexpr std::int32_t dcb = 14;
inline constexpr std::int32_t first_error = 15;    // close
inline constexpr std::int32_t partner_linked = 16;  // 2 when the partner is linked already
inline constexpr std::int32_t definition = 17;     // the table definition record, 0 none
inline constexpr std::int32_t words = 18;
// States.
inline constexpr std::int32_t stepwise = 1;
inline constexpr std::int32_t at_once = 2;
inline constexpr std::int32_t partner_pending = 3;
inline constexpr std::int32_t partner_walk = 4;
inline constexpr std::int32_t close = 5;
inline constexpr std::int32_t close_discard = 6;
inline constexpr std::int32_t released = 7;
inline constexpr std::int32_t releasing_partners = 8;
}  // namespace tavik::exec::ocr

// --- Touched-table entry: one per TDA of the thread's running statement (THR TCC chain) ----
// 136 bytes of header and a row buffer of the kernel's largest record. From word 4 a second
// access area laid out like a TDA: its word k at entry word 4 + k.
namespace tavik::exec::touched {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t key = 1;          // the TDA's index or a caller's small number; 0 free
inline constexpr std::int32_t merge_state = 2;  // 40..44
inline constexpr std::int32_t scan_kind = 3;    // 0 unused, 1 started, 2 continued
inline constexpr std::int32_t area = 4;         // the second access area
constexpr std::int32_t area_word(std::int32_t tda_word) { return area + tda_word; }
inline constexpr std::int32_t tcb = area_word(2);
inline constexpr std::int32_t header_bytes = 136;  // allocated with the row buffer bytes after it
inline constexpr std::int32_t row_buffer = area_word(29);
inline constexpr std::int32_t cleared_at_link = 21;  // cleared with NEXT and the key when an entry is added
inline constexpr std::int32_t merge_start = 40;
inline constexpr std::int32_t merge_cache_waiting = 41;
inline constexpr std::int32_t merge_cache_ended = 42;
inline constexpr std::int32_t merge_committed_waiting = 43;
inline constexpr std::int32_t merge_committed_ended = 44;
}  // namespace tavik::exec::touched

// --- LOAD control record (USR LOADCB): the table being loaded and its work tables ----------
// Each work table is named by a kernel table block (ktb) of its own; an index's block holds
// the index's TNAME in its word ktb::index_page_size.
namespace tavik::exec::loadcb {
inline constexpr std::int32_t tda = 0;                // the TDA of the table being loaded
inline constexpr std::int32_t table_block = 1;        // the table's work table
inline constexpr std::int32_t first_index_block = 2;  // one per ICB in chain order, then 0
}  // namespace tavik::exec::loadcb
