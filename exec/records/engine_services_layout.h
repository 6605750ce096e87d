// Records of the engine services that the statement execution machine and the row access
// layer read: the statement object (STM) and its command record (COM), the transaction
// context (TP), the databank control block (DCB), a session's databank use (TRS), the
// server parameter block `dscsp2` and the server work block `dscsu2`.
//
// STM and TP are SQL-pool records (named by their 1-based pool index, fields counted from
// 0 at the record's first word); the engine services own them and the row instructions
// read the fields named here. `dscsp2` is a static block of fill bytes and the comparison
// tables of the instruction handlers; `dscsu2` holds the condition classes of the
// interpreter's error exit and the decimal constant one. The places below are shared by
// every module that reads these blocks: change them only together with all readers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tavik::exec {

// --- STM: the statement object (33 words) --------------------------------------------------
// Words 20 to 30 are the statement's own command record (COM), whose SD, PGM and STG name
// its program.
namespace stm {
inline constexpr std::int32_t next = 0;        // chain of the level's statements
inline constexpr std::int32_t status = 1;      // 1 loaded, 2 executing, 5 open, 6 closed, ...
inline constexpr std::int32_t pc = 2;          // the program counter handed to the interpreter
inline constexpr std::int32_t push = 3;
inline constexpr std::int32_t lvl = 4;         // the level record under which the statement runs
inline constexpr std::int32_t ltrs = 5;        // the statement databank list
inline constexpr std::int32_t tp = 6;          // a transaction context the statement owns
inline constexpr std::int32_t declare_stm = 7;
inline constexpr std::int32_t cursor_order_number = 8;
inline constexpr std::int32_t cursor_order_base = 9;
inline constexpr std::int32_t lrid = 10;
inline constexpr std::int32_t lridsz = 11;
inline constexpr std::int32_t active_com = 12;
inline constexpr std::int32_t calling_stm = 13;
inline constexpr std::int32_t calling_csd = 14;
inline constexpr std::int32_t cha_when_requeued = 15;
inline constexpr std::int32_t with_hold = 16;
inline constexpr std::int32_t visibility = 17;
inline constexpr std::int32_t loading_tname = 18;
inline constexpr std::int32_t lobs_not_completed = 19;
inline constexpr std::int32_t com = 20;        // the embedded command record
inline constexpr std::int32_t sd = 21;         // SQL-pool index of the section descriptor
inline constexpr std::int32_t pgm = 22;        // SQL-pool index of the program's first word
inline constexpr std::int32_t stg = 23;        // SQL-pool index of the statement data area
inline constexpr std::int32_t atomic = 31;
inline constexpr std::int32_t mark_id = 32;
inline constexpr std::int32_t words = 33;
inline constexpr std::int32_t bytes = words * 4;
inline constexpr std::int32_t status_loaded = 1;
}  // namespace stm

// --- COM: a command record (11 words; the first embedded at STM word 20) ---------------------
namespace com {
inline constexpr std::int32_t next_com = 0;
inline constexpr std::int32_t sd = 1;
inline constexpr std::int32_t pgm = 2;
inline constexpr std::int32_t stg = 3;
inline constexpr std::int32_t snd = 4;
inline constexpr std::int32_t iparsz_w = 5;
inline constexpr std::int32_t oparsz_w = 6;
inline constexpr std::int32_t shp = 7;
inline constexpr std::int32_t recursive_stm = 8;
inline constexpr std::int32_t recursive_depth = 9;
inline constexpr std::int32_t dbginf = 10;
inline constexpr std::int32_t words = 11;
static_assert(stm::com + com::sd == stm::sd && stm::com + com::stg == stm::stg && stm::com + words == stm::atomic);
// A statement frame is a command record with two words of its own behind it: the ATOMIC
// saved while its program runs and its statement savepoint (negative, 0 none). The first
// frame's are the statement's last words; a further frame is a record of `frame_words`.
inline constexpr std::int32_t frame_atomic = words;
inline constexpr std::int32_t frame_mark_id = words + 1;
inline constexpr std::int32_t frame_words = words + 2;
static_assert(stm::com + frame_atomic == stm::atomic && stm::com + frame_mark_id == stm::mark_id &&
              stm::com + frame_words == stm::words);
}  // namespace com

// --- Level-2 cursor block: a statement object (words 0-32) with the cursor's own words -------
// Chained from LVL CUCB. Its program and data area are STM PGM and STG.
namespace cursor_block {
inline constexpr std::int32_t self = 33;             // its own index: the cursor id's check
inline constexpr std::int32_t privileges = 34;
inline constexpr std::int32_t view = 35;             // its view descriptor in SYS LVL2_OTCB
inline constexpr std::int32_t update_map = 36;
inline constexpr std::int32_t search_values = 37;    // the search value area
inline constexpr std::int32_t key_offsets = 38;
inline constexpr std::int32_t fetch_list = 39;
inline constexpr std::int32_t update_list = 40;
inline constexpr std::int32_t insert_list = 41;
inline constexpr std::int32_t set_list = 42;
inline constexpr std::int32_t search_values_bytes = 43;
inline constexpr std::int32_t push = 44;             // chain of push records, newest first
inline constexpr std::int32_t patterns = 45;         // words 45-46: lists of byte offsets into the
inline constexpr std::int32_t shared_patterns = 46;  // search value area, each ended by a negative one
inline constexpr std::int32_t words = 47;
// A push record: the link, the push id, the saved STATUS and PC, and the saved copies.
inline constexpr std::int32_t push_row_copy = 4;
inline constexpr std::int32_t push_search_copy = 5;
inline constexpr std::int32_t push_words = 6;
}  // namespace cursor_block

// --- Level-2 view descriptor: one per table id, chained in a bucket of SYS LVL2_OTCB ----------
namespace view_descriptor {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t table = 1;             // the bucket key; -1 a work table (keyed by its index)
inline constexpr std::int32_t kind = 2;
inline constexpr std::int32_t indexes = 3;           // chain of index records
inline constexpr std::int32_t primary_index = 4;     // one of the chain at word 3
inline constexpr std::int32_t columns = 5;           // chain of column records
inline constexpr std::int32_t restrictions = 6;      // AND groups chained at word 0, OR alternatives at 1
inline constexpr std::int32_t restriction_program = 7;
inline constexpr std::int32_t constants = 8;
inline constexpr std::int32_t defaults = 9;
inline constexpr std::int32_t constant_patterns = 10;  // inside the constants area
inline constexpr std::int32_t values = 11;           // chain of value entries
inline constexpr std::int32_t usecount = 16;
inline constexpr std::int32_t shared_access = 17;
inline constexpr std::int32_t words = 18;
inline constexpr std::int32_t restriction_alternative = 1;
inline constexpr std::int32_t buckets = 400;
}  // namespace view_descriptor

// --- SHP: an entry of the shared pool of compiled statements (20 words) -----------------------
// Chained in SYS SHP_SQL_LIST (SQL texts, SQL_SQLLEN 2 or more; the text and then the
// qualifier follow the header) or SYS SHP_PSM_LIST (numbered programs: routines, stored
// statements and internal statements under their negative id).
namespace shp {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t usecount = 1;
inline constexpr std::int32_t sd = 2;             // the published program's section descriptor
inline constexpr std::int32_t stg = 3;            // the shared data area (storage template)
inline constexpr std::int32_t stg_usecount = 4;   // 1 while a user works in STG directly
inline constexpr std::int32_t snd = 5;
inline constexpr std::int32_t timestamp = 6;      // SYS SHP_TIMESTAMP when an SQL entry was made
inline constexpr std::int32_t usr_locking = 7;    // the session compiling the SQL text
inline constexpr std::int32_t cbkey = 8;
inline constexpr std::int32_t sql_sqllen = 9;     // text bytes; 0 numbered program, 1 stored statement
inline constexpr std::int32_t sql_qualen = 10;    // qualifier bytes, or the second key number
inline constexpr std::int32_t access_mode = 11;
inline constexpr std::int32_t removal_usecount = 12;
inline constexpr std::int32_t removal_flag = 13;  // 1 chosen for eviction, 2 a flush waits for it
inline constexpr std::int32_t reuse_prev = 14;    // toward newer entries of the reuse list
inline constexpr std::int32_t reuse_next = 15;    // toward older entries
inline constexpr std::int32_t dbginf = 16;
inline constexpr std::int32_t s = 18;             // the entry's lock, created held
inline constexpr std::int32_t words = 20;
inline constexpr std::int32_t text = words;       // SQL entries: the text, then the qualifier
inline constexpr std::int32_t sql_entry_bytes = 4 * words;  // plus text and qualifier bytes
inline constexpr std::int32_t psm_entry_bytes = 4 * words + 4;
// ACCESS_MODE values.
inline constexpr std::int32_t sql_compiling = -5;
inline constexpr std::int32_t sql_published = -2;
inline constexpr std::int32_t psm_compiling = 5;
inline constexpr std::int32_t psm_published = 2;
inline constexpr std::int32_t psm_drop_locked = 1;
// REMOVAL_FLAG values.
inline constexpr std::int32_t chosen = 1;
inline constexpr std::int32_t chosen_flush_waits = 2;
// SQL_SQLLEN of a stored statement that the compile-request handler published itself.
inline constexpr std::int32_t stored_statement = 1;
// The lists.
inline constexpr std::int32_t sql_buckets = 500;
inline constexpr std::int32_t sql_stride = 4;     // head and lock stride: a lock per bucket
inline constexpr std::int32_t psm_buckets = 200;
inline constexpr std::int32_t reuse_limit = 100;  // SYS SHSLST_REUSE_LIMIT at start
}  // namespace shp

// --- Program reference: the result of a numbered-program open or a storage fetch (11 words)
namespace program_ref {
inline constexpr std::int32_t snd = 2;
inline constexpr std::int32_t sd = 3;
inline constexpr std::int32_t shp = 5;
inline constexpr std::int32_t stg = 6;
inline constexpr std::int32_t dbginf = 10;
inline constexpr std::int32_t words = 11;
}  // namespace program_ref

// --- Eviction context of the shared pool's reuse list (3 words, kept by the caller) ---------
namespace eviction {
inline constexpr std::int32_t entry = 0;  // the entry chosen for eviction, 0 none
inline constexpr std::int32_t cbkey = 1;  // its key (for its bucket)
inline constexpr std::int32_t owed = 2;   // evictions still owed
inline constexpr std::int32_t words = 3;
}  // namespace eviction

// --- CLN: a record of the session's clean-up chain (USR CLN) ---------------------------------
// Work for the session's end: the link, the kind, and up to three arguments from word 2 on;
// a record is as long as its kind needs (the exclusive mode has none).
namespace cln_record {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t kind = 1;
inline constexpr std::int32_t entry = 2;
inline constexpr std::int32_t argument = 2;  // arguments 2..4
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t kind_close_databank = 1;  // dscdb2 with the three arguments
inline constexpr std::int32_t kind_drop_lock = 2;  // a routine's drop lock in the shared pool
inline constexpr std::int32_t kind_request_close = 3;  // the request layer's close of argument 2
inline constexpr std::int32_t kind_databank_use = 4;  // the session's use of a databank, three arguments
inline constexpr std::int32_t kind_exclusive = 5;  // the session holds the system in exclusive mode
inline constexpr std::int32_t argument_words = 5;
inline constexpr std::int32_t exclusive_words = 2;
}  // namespace cln_record

// --- TP: the transaction context (42 words), USR TP heads the session's stack ---------------
namespace tp {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t transaction_state = 1;  // 0 none, 1 active, 2 doomed, -1 commit failed
inline constexpr std::int32_t transaction_read_count = 2;
inline constexpr std::int32_t transaction_type = 3;
inline constexpr std::int32_t check_set_marks = 4;
inline constexpr std::int32_t transaction_number = 5;
inline constexpr std::int32_t autocommit = 6;
// Three kernel sequential queues of seven words each: block size, LID, type, TBL, TNAME,
// page and position of the end.
inline constexpr std::int32_t queue_blksiz = 0;
inline constexpr std::int32_t queue_lid = 1;
inline constexpr std::int32_t queue_type = 2;
inline constexpr std::int32_t queue_tbl = 3;
inline constexpr std::int32_t queue_tname = 4;
inline constexpr std::int32_t queue_page = 5;
inline constexpr std::int32_t queue_pos = 6;
inline constexpr std::int32_t queue_words = 7;
inline constexpr std::int32_t rs_queue = 7;   // the read set
inline constexpr std::int32_t ws_queue = 14;  // the write set
inline constexpr std::int32_t cs_queue = 21;  // the cursor (check) set
inline constexpr std::int32_t rs_qtbl = rs_queue + queue_tbl;
inline constexpr std::int32_t ws_qtbl = ws_queue + queue_tbl;
inline constexpr std::int32_t ws_qpage = ws_queue + queue_page;
inline constexpr std::int32_t ws_qpos = ws_queue + queue_pos;
inline constexpr std::int32_t cs_qtbl = cs_queue + queue_tbl;
inline constexpr std::int32_t tss = 28;                   // the kernel's transaction-state slot
inline constexpr std::int32_t cursor_order_counter = 29;
inline constexpr std::int32_t isolation_level = 30;
inline constexpr std::int32_t read_write_mode = 31;       // 31 read only
inline constexpr std::int32_t save_state = 32;
inline constexpr std::int32_t save_trs = 33;
inline constexpr std::int32_t owner_stm = 34;
inline constexpr std::int32_t save_atomic = 35;
inline constexpr std::int32_t transaction_scope = 36;
inline constexpr std::int32_t ddltra = 37;
inline constexpr std::int32_t ftr_start = 38;
inline constexpr std::int32_t flush_lob_flag = 39;
inline constexpr std::int32_t trb = 40;
inline constexpr std::int32_t wht = 41;
inline constexpr std::int32_t words = 42;
static_assert(cs_queue + queue_words == tss);
}  // namespace tp

// --- DDL transaction record (13 words), TP DDLTRA ---------------------------------------------
// What a DDL statement's transaction drops, opens, flushes and restarts at its drop phase and
// its end; every chain holds zero-filled entries linked through their word 0.
namespace ddl {
inline constexpr std::int32_t previous_view = 0;  // the answer of request 65 when the record was built
inline constexpr std::int32_t tables = 2;
inline constexpr std::int32_t databanks = 3;
inline constexpr std::int32_t routines = 4;
inline constexpr std::int32_t sequences = 5;
inline constexpr std::int32_t opened_tables = 7;
inline constexpr std::int32_t mark = 9;           // the DDL statement's rollback mark (a USR MARK_ID)
inline constexpr std::int32_t collations = 10;
inline constexpr std::int32_t lob_directory = 11;  // the LOB directory to create at commit
inline constexpr std::int32_t lob_databank = 12;
inline constexpr std::int32_t words = 13;
inline constexpr std::int32_t next = 0;            // every entry's chain link
}  // namespace ddl
namespace ddl_table {  // a table to drop
inline constexpr std::int32_t lid = 1;
inline constexpr std::int32_t caller_word = 2;
inline constexpr std::int32_t tname = 3;           // the duplicate key
inline constexpr std::int32_t type = 4;
inline constexpr std::int32_t tda = 5;             // states below, else the drop's TDA
inline constexpr std::int32_t keylen = 6;
inline constexpr std::int32_t reclen = 7;
inline constexpr std::int32_t words = 8;
inline constexpr std::int32_t not_handled = 0;
inline constexpr std::int32_t databank_opened = -1;
inline constexpr std::int32_t root_entry_pending = -2;  // its root entry goes at commit
}  // namespace ddl_table
namespace ddl_databank {  // a databank to drop
inline constexpr std::int32_t key = 1;
inline constexpr std::int32_t name = 2;            // 32 words of the caller
inline constexpr std::int32_t name_words = 32;
inline constexpr std::int32_t words = 34;
}  // namespace ddl_databank
namespace ddl_routine {
inline constexpr std::int32_t routine = 1;
inline constexpr std::int32_t flush_key = 2;       // the drop lock of its shared programs
inline constexpr std::int32_t words = 3;
}  // namespace ddl_routine
namespace ddl_sequence {
inline constexpr std::int32_t sequence = 1;
inline constexpr std::int32_t words = 3;
}  // namespace ddl_sequence
namespace ddl_opened {  // a table opened exclusively for the DDL statement
inline constexpr std::int32_t lid = 1;
inline constexpr std::int32_t tname = 2;
inline constexpr std::int32_t identity = 3;        // the duplicate key
inline constexpr std::int32_t one = 4;
inline constexpr std::int32_t tda = 5;
inline constexpr std::int32_t keylen = 6;
inline constexpr std::int32_t reclen = 7;
inline constexpr std::int32_t words = 8;
}  // namespace ddl_opened
namespace ddl_collation {
inline constexpr std::int32_t collation = 1;
inline constexpr std::int32_t kind = 2;            // 113 created, 114 dropped in the transaction
inline constexpr std::int32_t words = 3;
}  // namespace ddl_collation

// --- TRB: ten transaction-bound table handles (21 words), chained from TP TRB --------------
// Slot k (0..9) holds a table's TNAME at key(k) (0 free; slots fill in order) and its handle
// at handle(k): a TCB whose use count the transaction raised, or a transaction table handle.
namespace trb {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t first_key = 1;
inline constexpr std::int32_t first_handle = 11;
inline constexpr std::int32_t slots = 10;
inline constexpr std::int32_t words = 21;
constexpr std::int32_t key(std::int32_t slot) { return first_key + slot; }
constexpr std::int32_t handle(std::int32_t slot) { return first_handle + slot; }
static_assert(first_key + slots == first_handle && first_handle + slots == words);
}  // namespace trb

// --- DCB: databank control block (45 words), SYS DCB_LIST, |LID mod 40| --------------------
namespace dcb {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t did = 1;               // the kernel's file identifier, 0 not open
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t master_seqno = 3;
inline constexpr std::int32_t access_mode = 4;
inline constexpr std::int32_t trans_mode = 5;        // the databank option code 1..6
inline constexpr std::int32_t refcount = 6;
inline constexpr std::int32_t exclusive_cha = 7;
inline constexpr std::int32_t exclusive_tables = 8;  // tables open in mode 1, -1 locked (changed by CAS)
inline constexpr std::int32_t dname = 9;             // 128 characters, blank-padded
inline constexpr std::int32_t s = 42;                // lock
inline constexpr std::int32_t lobdir_tcb = 44;
inline constexpr std::int32_t words = 45;
inline constexpr std::int32_t list_buckets = 40;
}  // namespace dcb

// --- DBS: a debugger session record (13 words), chained from SYS DBS ----------------------
// Pairs a debuggee session with its debugger. The list and the attach words (USECOUNT and
// the two sessions) change under SYS S; E_S and IC_S are signals between the partners.
namespace dbs {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t usr_debuggee = 1;
inline constexpr std::int32_t usr_debugger = 2;
inline constexpr std::int32_t usecount = 3;        // 0 free, 1 the debuggee, 2 both attached
inline constexpr std::int32_t e_s = 4;             // signal
inline constexpr std::int32_t ic_s = 6;            // signal
inline constexpr std::int32_t status = 8;          // 1 after attach
inline constexpr std::int32_t current_stm = 9;
inline constexpr std::int32_t start_stm = 10;
inline constexpr std::int32_t terminate_flag = 11;  // 1 once a side has detached
inline constexpr std::int32_t bis = 12;            // chain of breakpoint records
inline constexpr std::int32_t words = 13;
}  // namespace dbs

// --- Breakpoint instance (5 words), chained from DBS BIS by program, then address --------------
// Several may share an address; only the first one written saved the replaced word, the later
// ones copy it.
namespace bis {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t program = 1;  // the SHP of the compiled program
inline constexpr std::int32_t address = 2;  // 1-based program word index
inline constexpr std::int32_t saved = 3;    // the word BRK replaced
inline constexpr std::int32_t kind = 4;     // breakpoint_kind
inline constexpr std::int32_t words = 5;
}  // namespace bis
namespace breakpoint_kind {
inline constexpr std::int32_t permanent = 1;
inline constexpr std::int32_t over_line = 2;
inline constexpr std::int32_t over_instruction = 3;
inline constexpr std::int32_t into_line = 4;
inline constexpr std::int32_t into_instruction = 5;
inline constexpr std::int32_t rearm = 6;
}  // namespace breakpoint_kind
// The opcode a breakpoint writes over an instruction.
inline constexpr std::int32_t breakpoint_opcode = 140;

// --- Debug information of a program (COM DBGINF) ----------------------------------------------
namespace dbginf {
inline constexpr std::int32_t variables = 0;  // pairs {group id, descriptor chain}, a negative group id ends
inline constexpr std::int32_t lines = 1;      // the line table: triples, an address below 1 ends
inline constexpr std::int32_t watches = 2;    // head of the watch list
inline constexpr std::int32_t line_words = 3;  // {address, line, a third word}
inline constexpr std::int32_t words = 3;
}  // namespace dbginf
namespace watch_node {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t stm = 1;
inline constexpr std::int32_t offset = 2;  // storage byte offset
inline constexpr std::int32_t length = 3;
inline constexpr std::int32_t words = 4;
}  // namespace watch_node
namespace variable_descriptor {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t passed_on = 2;  // only handed to the debugger
inline constexpr std::int32_t type = 3;
inline constexpr std::int32_t length = 4;
inline constexpr std::int32_t scale = 5;
inline constexpr std::int32_t offset = 6;  // storage byte offset
inline constexpr std::int32_t second_length = 7;
inline constexpr std::int32_t name_length = 8;
inline constexpr std::int32_t name = 9;
}  // namespace variable_descriptor

// --- TRS: one databank use of a session (7 words), chained from USR TRS ----------------------
namespace trs {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t dcb = 1;
inline constexpr std::int32_t status = 2;   // 0 unused by the transaction, 3 changed
inline constexpr std::int32_t stm_count = 3;
inline constexpr std::int32_t cdb_count = 4;
inline constexpr std::int32_t delete_pending = 5;
inline constexpr std::int32_t delete_seqno = 6;
inline constexpr std::int32_t words = 7;
}  // namespace trs

// --- WHT: a session's held cursor (6 words), chained from USR WHT, newest first -------------
namespace wht {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t stm = 1;         // the held statement, 0 once its cursor was closed
inline constexpr std::int32_t tp = 2;          // the hold context
inline constexpr std::int32_t check_type = 3;
inline constexpr std::int32_t status = 4;      // 2 created, 3 survived a commit
inline constexpr std::int32_t whtrl = 5;       // the first WHTRL record that concerns the cursor
inline constexpr std::int32_t words = 6;
}  // namespace wht

// --- WHTRL: a transaction committed while held cursors existed (2 words), USR WHTRL the newest
namespace whtrl {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t transaction_number = 1;
inline constexpr std::int32_t words = 2;
}  // namespace whtrl

// --- The hand-over block of the kernel's held-cursor check `dkcwh1` (6 words) -----------------
// The kernel reads word 0 (the session's WHT list) and answers there; it reaches the hold
// contexts through the WHT records.
namespace wht_handover {
inline constexpr std::int32_t held = 0;       // in USR WHT, out 0 or the kernel's answer
inline constexpr std::int32_t write_set = 1;  // the transaction's WS_QTBL
inline constexpr std::int32_t read_set = 2;   // its RS_QTBL
inline constexpr std::int32_t tss = 3;
inline constexpr std::int32_t isolation = 5;
inline constexpr std::int32_t words = 6;
}  // namespace wht_handover

// --- Stacked mark (2 words), chained from USR STACKED_MARK: a mark set while no transaction
// was active, written into the transaction when it starts.
namespace stacked_mark {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t mark = 1;   // USR MARK_ID when it was set
inline constexpr std::int32_t words = 2;
}  // namespace stacked_mark

// --- TRS save record (7 words), chained from TP SAVE_TRS: words 1..6 copy TRS words 1..6.
namespace trs_save {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t first_copied = 1;
inline constexpr std::int32_t words = 7;
}  // namespace trs_save

// --- Row-id list of a cursor (STM LRID), LRIDSZ entries of two words -------------------------
// Entry r (0-based) holds the read-set position of row r + 1 of the last fetched batch; an
// entry whose words are 0 names no row. The word after the entries counts the entries from
// the start that may be non-zero, so that the next batch clears those alone instead of the
// whole list; a list without that word is cleared whole.
namespace row_id_list {
inline constexpr std::int32_t entry_words = 2;
constexpr std::int32_t filled(std::int32_t rows) { return entry_words * rows; }
constexpr std::int32_t words(std::int32_t rows) { return entry_words * rows + 1; }
}  // namespace row_id_list

// --- LTRS: a statement's databank needs, pairs {TRS, level} ended by a TRS of -1 ------------
namespace ltrs {
inline constexpr std::int32_t trs = 0;
inline constexpr std::int32_t level = 1;
inline constexpr std::int32_t pair_words = 2;
inline constexpr std::int32_t end = -1;
}  // namespace ltrs

// --- Handler record of the transaction services: the request block from its word 2 -------
namespace handler {
inline constexpr std::int32_t status = 0;     // in the kind or mode, out the result
inline constexpr std::int32_t usr = 1;
inline constexpr std::int32_t stm = 2;
inline constexpr std::int32_t operation = 3;  // the request's operation word
inline constexpr std::int32_t words = 4;
}  // namespace handler

// --- Databank requests of the request layer: dsodb3 (5 words) and dscdb3 (4 words) ----------
namespace databank_request {
inline constexpr std::int32_t mode = 0;     // the open mode or close code in, the result out
inline constexpr std::int32_t usr = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t did = 3;      // dsodb3 out
inline constexpr std::int32_t seqno = 3;    // dscdb3 in: a sequence number or -1
inline constexpr std::int32_t dcb = 4;      // dsodb3 out
inline constexpr std::int32_t open_words = 5;
inline constexpr std::int32_t close_words = 4;
}  // namespace databank_request

// --- Session status record of the engine services, the dictionary and the row layer's
// brackets: word 1 names the calling session (its USR index), not an OS error word.
namespace session_status {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t usr = 1;
inline constexpr std::int32_t stm = 2;   // where a statement object is concerned
inline constexpr std::int32_t words = 3;
}  // namespace session_status

// --- dscsp2: the server parameter block --------------------------------------------------
// A block of 32-bit words whose first words are also read as bytes (the fill bytes); the
// engine runs on little-endian hosts only, where byte 4k is the low byte of word k.
static_assert(std::endian::native == std::endian::little, "dscsp2 is read by byte and by word");

namespace sp {
// Byte offsets of the fill bytes.
inline constexpr std::int32_t null_fill_byte = 0;      // 255, the NULL fill
inline constexpr std::int32_t high_fill_byte = 4;      // 255, complement mask and high fill
inline constexpr std::int32_t zero_fill_byte = 8;      // 0, the binary fill
inline constexpr std::int32_t present_byte = 12;       // 0, the indicator of a present value
inline constexpr std::int32_t blank_byte = 20;         // the blank 0x20, the character fill
inline constexpr std::int32_t decimal_point_byte = 28;  // "."
// Word offsets.
inline constexpr std::int32_t bytes_per_word = 4;      // word 4: 4, checked at engine start
// Relation table: relation 1..6 by compare result 1..4, one row of four words per
// relation; 0 means the relation holds.
inline constexpr std::int32_t relation_table = 8;
inline constexpr std::int32_t relations = 6;
inline constexpr std::int32_t compare_results = 4;
// NULL tests of TVF and TVT: test 1..2 by indicator class 1..3 (255, 0, other); 0 holds.
inline constexpr std::int32_t null_test_table = 32;
inline constexpr std::int32_t null_tests = 2;
inline constexpr std::int32_t indicator_classes = 3;
// NULL combination table, 3 x 3 words.
inline constexpr std::int32_t null_combination_table = 92;
// LIKE table: operator 1..2 by match result 1..3; 0 holds.
inline constexpr std::int32_t like_table = 109;
// Bound kinds of key-range compares: 6 rows of 4 words for ascending columns, the same for
// descending ones.
inline constexpr std::int32_t ascending_bound_kinds = 115;
inline constexpr std::int32_t descending_bound_kinds = 183;
// State priorities and fill modes of the key-bound states 1..20.
inline constexpr std::int32_t state_priorities = 143;
inline constexpr std::int32_t fill_modes = 163;
inline constexpr std::int32_t bound_states = 20;
// The 8-character name of the system databank, blank-padded, after the classic tables.
inline constexpr std::int32_t databank_name = 207;
inline constexpr std::int32_t databank_name_bytes = 8;
// Compare-outcome table of CC2 and CN2, one row of six words per relation code 1..14; its
// first three columns are the NN2 tests 1..14 by indicator class. It does not fit into the
// 211 words of the classic block and follows them.
inline constexpr std::int32_t outcome_table = 211;
inline constexpr std::int32_t outcome_codes = 14;
inline constexpr std::int32_t outcome_columns = 6;
inline constexpr std::int32_t words = outcome_table + outcome_codes * outcome_columns;

// The word of row `row` (1-based), column `column` (1-based) of a table at `table` with
// `width` words a row.
constexpr std::int32_t cell(std::int32_t table, std::int32_t width, std::int32_t row, std::int32_t column) {
  return table + (row - 1) * width + (column - 1);
}
}  // namespace sp

namespace detail {
constexpr std::array<std::int32_t, sp::words> make_dscsp2() {
  std::array<std::int32_t, sp::words> b{};
  auto put = [&b](std::int32_t at, std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) b[static_cast<std::size_t>(at++)] = v;
  };
  put(0, {-1, -1, 0, 0, 4, 0x20202020, 0, '.'});  // fill bytes 0-7 255, 8-15 0, 20-23 blank
  put(sp::relation_table, {12, 6, 0, 12, 1, 6, 0, 0, 12, 0, 0, 12, 1, 16, 1, 0, 2, 0, 2, 2, 1, 0, 1, 0});
  put(sp::null_test_table, {0, 1, 1, 1, 0, 0});
  put(sp::null_combination_table, {6, 5, 5, 4, 0, 0, 4, 0, 0});
  put(sp::like_table, {0, 1, 1, 1, 0, 1});
  put(sp::ascending_bound_kinds, {12, 6, 0, 12, 1, 6, 0, 0, 12, 0, 0, 12, 1, 16, 1, 0, 2, 0, 2, 2, 1, 0, 1, 0});
  put(sp::state_priorities, {7, 2, 0, 0, 7, 3, 4, 5, 6, 2, 1, 2, 0, 0, 1, 3, 4, 5, 6, 2});
  put(sp::fill_modes, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0});
  put(sp::descending_bound_kinds, {6, 12, 0, 6, 1, 12, 0, 0, 6, 0, 0, 6, 1, 2, 2, 0, 16, 0, 16, 16, 1, 0, 1, 0});
  put(sp::databank_name, {'S' | 'Y' << 8 | 'S' << 16 | 'D' << 24, 'B' | ' ' << 8 | ' ' << 16 | ' ' << 24});
  put(sp::outcome_table, {-1, 0, 1, 1, -1, 0,  0, -1, -1, 2, 2, 2,  -1, 0, 1, 1, 1, 1,   //
                          -1, 0, 0, 1, 0, 0,   -1, -1, 0, 1, 0, 1,  0, 0, 1, 0, -1, 0,   //
                          0, 1, 1, 0, 1, 1,    0, -1, 0, 0, 0, 1,   1, 0, 0, 2, 2, 2,    //
                          0, -1, 0, 1, 1, 1,   1, 1, 0, 1, 1, 1,    0, 0, 1, 1, 1, 1,    //
                          1, 0, 1, 1, 1, 1,    0, 1, 0, 1, 1, 1});
  return b;
}
}  // namespace detail

// The tables overlap neither each other nor the fill bytes.
static_assert(sp::relation_table + sp::relations * sp::compare_results <= sp::null_test_table);
static_assert(sp::null_test_table + sp::null_tests * sp::indicator_classes <= sp::null_combination_table);
static_assert(sp::null_combination_table + 9 <= sp::like_table && sp::like_table + 6 <= sp::ascending_bound_kinds);
static_assert(sp::ascending_bound_kinds + 24 <= sp::state_priorities);
static_assert(sp::state_priorities + sp::bound_states == sp::fill_modes);
static_assert(sp::fill_modes + sp::bound_states == sp::descending_bound_kinds);
static_assert(sp::descending_bound_kinds + 24 <= sp::databank_name);
static_assert(sp::databank_name + sp::databank_name_bytes / 4 <= sp::outcome_table);

inline constexpr std::array<std::int32_t, sp::words> dscsp2 = detail::make_dscsp2();

// Byte k of dscsp2.
inline std::uint8_t dscsp2_byte(std::int32_t k) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(dscsp2[static_cast<std::size_t>(k / 4)]) >>
                                   (8 * (k % 4)));
}

// --- dscsu2: the server work block --------------------------------------------------------
namespace su {
// Condition classes that the interpreter's error exit writes into RVEC_BITVEC.
inline constexpr std::int32_t class_no_table = 0;        // 18: bits 1 and 4, no table context
inline constexpr std::int32_t class_22 = 1;              // 22
inline constexpr std::int32_t class_table = 2;           // 30: bits 1 to 4, a row instruction's table
inline constexpr std::int32_t class_null_left_out = 3;   // 128: a set function left out a NULL
inline constexpr std::int32_t one = 4;                   // the internal decimal number 1 (one digit)
inline constexpr std::int32_t one_descriptor = 5;        // words 5-7: offset 0 (from word 4), precision 1, scale 0
inline constexpr std::int32_t class_4 = 8;               // 4
inline constexpr std::int32_t class_duplicate = 9;       // 8: -10105 and -10106 of INS, UPD, DEL, DRP, DLA
inline constexpr std::int32_t class_12 = 10;             // 12
inline constexpr std::int32_t class_16 = 11;             // 16
// The NULL form at the start of dscsp2 read as a one-digit decimal number and passed
// through the data-type conversions at engine start (dscsr2):
inline constexpr std::int32_t doubles_byte = 48;          // bytes 48-111: as a real of 1..8 bytes, read back
inline constexpr std::int32_t integers = 28;             // words 28-31: as an integer of 1..4 bytes, read back
inline constexpr std::int32_t packed_byte = 128;         // bytes 128-343: as packed decimals of precision 1..18
inline constexpr std::int32_t packed_cell_bytes = 12;
inline constexpr std::int32_t packed_precisions = 18;
inline constexpr std::int32_t real_sizes = 8;
inline constexpr std::int32_t integer_sizes = 4;
inline constexpr std::int32_t words = 86;                // 344 bytes
static_assert(doubles_byte + 8 * real_sizes == 4 * integers);
static_assert(4 * (integers + integer_sizes) == packed_byte);
static_assert(packed_byte + packed_cell_bytes * packed_precisions == 4 * words);
}  // namespace su

namespace detail {
constexpr std::array<std::int32_t, su::words> make_dscsu2() {
  std::array<std::int32_t, su::words> b{};
  b[su::class_no_table] = 0x12;
  b[su::class_22] = 0x16;
  b[su::class_table] = 0x1E;
  b[su::class_null_left_out] = 0x80;
  b[su::one] = 0x11C0;  // bytes 0xC0 0x11: exponent field 0xC01, digit 1
  b[su::one_descriptor] = 0;
  b[su::one_descriptor + 1] = 1;
  b[su::one_descriptor + 2] = 0;
  b[su::class_4] = 0x04;
  b[su::class_duplicate] = 0x08;
  b[su::class_12] = 0x0C;
  b[su::class_16] = 0x10;
  return b;
}
}  // namespace detail

// Written once at engine start by dscsr2, which fills the words from 12 on; the first twelve
// hold their values from the start so that they serve before it too.
inline std::array<std::int32_t, su::words> dscsu2 = detail::make_dscsu2();

// --- Recovery action record of dsgbs2 (6 words) ----------------------------------------------
namespace recovery {
inline constexpr std::int32_t action = 0;        // 1..9
inline constexpr std::int32_t kind = 1;          // 1 a start status, 2 running normally
inline constexpr std::int32_t rvec = 2;
inline constexpr std::int32_t rvec_lid = 3;
inline constexpr std::int32_t rvec_seqno = 4;
inline constexpr std::int32_t rvec_attribute = 5;
inline constexpr std::int32_t words = 6;
inline constexpr std::int32_t kind_start_status = 1;
inline constexpr std::int32_t kind_running = 2;
}  // namespace recovery

}  // namespace tavik::exec
