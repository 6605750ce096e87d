// Records of the communication and request layer that the execution machine and the
// engine services read and write: the session record (USR), its program levels (LVL),
// the connection record (CHA), the engine's system record (SYS) and the thread record
// (THR). All live in the SQL pool, named by their 1-based pool index, their fields counted
// from 0 at the record's first word; these positions are also the ones the inspection
// printer shows.
//
// USR: the interpreter and the row layer are handed a pointer to the session's TRV_COND
// word and read the words after it (namespace usr, counted from TRV_COND); usr_block
// counts the same words from the record's start. CHA comes from the USR word `cha` (0
// when the session has none), SYS from the pool header.
//
// Cancel and yield: the request layer writes REQNO, REQNO_CANCEL, INTERRUPT_MODE and
// INTERRUPT_REQNO from other threads; the interpreter only reads them, without a lock.
// ST_CANCEL_COUNT is advanced atomically, the other counters with plain increments.
//
// Every module that touches these records uses these names; their places are shared by
// the request layer, the engine services and the execution machine.
#pragma once

#include <cstdint>

namespace tavik::exec {

// Characters of the session's user names and diagnostics names.
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t name_words = name_bytes / 4;
inline constexpr std::int32_t simulation_time_bytes = 16;  // a CCYYMMDDHHMMSSHH stamp

// --- USR: the session record (355 words), counted from its first word --------------------
namespace usr_block {
inline constexpr std::int32_t next = 0;        // next session of the channel
inline constexpr std::int32_t erd = 1;
inline constexpr std::int32_t id = 2;          // sysid of the connected ident; -1 while not connected
inline constexpr std::int32_t lvl = 3;         // current level (chain of LVL records)
// The error record (12 words) of the session's last operation.
inline constexpr std::int32_t rvec_rcode = 4;
inline constexpr std::int32_t rvec_bitvec = 5;
inline constexpr std::int32_t rvec_opcode = 6;
inline constexpr std::int32_t rvec_lid = 7;
inline constexpr std::int32_t rvec_seqno = 8;
inline constexpr std::int32_t rvec_tname = 9;
inline constexpr std::int32_t rvec_pc = 10;
inline constexpr std::int32_t rvec_counter = 11;
inline constexpr std::int32_t rvec_attribute = 12;
inline constexpr std::int32_t rvec_arg = 13;
inline constexpr std::int32_t rvec_action = 14;
inline constexpr std::int32_t rvec_rows = 15;
inline constexpr std::int32_t rvec_return_status = 16;
inline constexpr std::int32_t trv_cond = 17;   // the row-layer record starts here
inline constexpr std::int32_t tp = 18;         // the transaction context, top of the session's stack
inline constexpr std::int32_t cursor_order_number = 19;
inline constexpr std::int32_t transaction_view = 20;  // 2 the transaction's own changes are seen, 3 not
inline constexpr std::int32_t transaction_start = 21;
inline constexpr std::int32_t transaction_autocommit = 22;  // 88 off
inline constexpr std::int32_t trs = 23;        // chain of the session's databank uses
inline constexpr std::int32_t transdb_did = 24;
inline constexpr std::int32_t logdb_did = 25;
inline constexpr std::int32_t sqldb_did = 26;
inline constexpr std::int32_t set_mark_flag = 27;
inline constexpr std::int32_t userid = 28;
inline constexpr std::int32_t progid = 29;
inline constexpr std::int32_t session_isolation_level = 30;
inline constexpr std::int32_t session_read_write_mode = 31;
inline constexpr std::int32_t next_isolation_level = 32;
inline constexpr std::int32_t next_read_write_mode = 33;
inline constexpr std::int32_t seed = 34;       // random seed of RAN and RAS
inline constexpr std::int32_t pfurec = 35;
inline constexpr std::int32_t atomic = 36;
inline constexpr std::int32_t simulation_mode = 37;  // 0 the system clock, else the step of the simulated time
inline constexpr std::int32_t simulation_time = 38;  // words 38-41: the simulated time stamp
inline constexpr std::int32_t traceflags = 42;       // the trace block, 0 none
inline constexpr std::int32_t usr = 43;              // the record's own index
inline constexpr std::int32_t cha = 44;              // the connection record, 0 none
inline constexpr std::int32_t locked_tcb = 45;       // the table the session opened exclusively for LOAD
inline constexpr std::int32_t current_user_length = 46;
inline constexpr std::int32_t current_user = 47;     // 128 bytes
inline constexpr std::int32_t current_connected_ident_length = 79;
inline constexpr std::int32_t current_connected_ident = 80;
inline constexpr std::int32_t tran_diag_size = 112;
inline constexpr std::int32_t sess_diag_size = 113;
inline constexpr std::int32_t next_diag_size = 114;
inline constexpr std::int32_t total_error_count = 115;
inline constexpr std::int32_t current_table_sysid = 116;
inline constexpr std::int32_t current_constraint_sysid = 117;
inline constexpr std::int32_t current_routine_sysid = 118;
inline constexpr std::int32_t current_trigger_sysid = 119;
inline constexpr std::int32_t current_column_number = 120;
inline constexpr std::int32_t current_parameter_number = 121;
inline constexpr std::int32_t current_cursor_name_length = 122;
inline constexpr std::int32_t current_cursor_name = 123;
inline constexpr std::int32_t current_condition_name_length = 155;
inline constexpr std::int32_t current_condition_name = 156;
inline constexpr std::int32_t reqno_for_last_pkupd = 188;
inline constexpr std::int32_t loadcb = 189;          // the active LOAD
inline constexpr std::int32_t wht = 190;
inline constexpr std::int32_t stm_pending_close = 191;
inline constexpr std::int32_t whtrl = 192;
inline constexpr std::int32_t lvl2_digits_in_exp = 193;
inline constexpr std::int32_t alternate_user = 194;
inline constexpr std::int32_t cln = 195;
inline constexpr std::int32_t dducom = 196;          // the dictionary work area
inline constexpr std::int32_t name = 197;            // 128 bytes
inline constexpr std::int32_t gbs_action = 229;
inline constexpr std::int32_t mark_id = 230;
inline constexpr std::int32_t stacked_mark = 231;
inline constexpr std::int32_t sequence_lcb = 232;
inline constexpr std::int32_t psm_dump_flag = 233;
inline constexpr std::int32_t local = 235;
inline constexpr std::int32_t connection_name_length = 236;
inline constexpr std::int32_t connection_name = 237;
inline constexpr std::int32_t dia_next = 269;
inline constexpr std::int32_t dia_native_error = 270;
inline constexpr std::int32_t dia_error_number = 271;
inline constexpr std::int32_t dia_table_sysid = 272;
inline constexpr std::int32_t dia_constraint_sysid = 273;
inline constexpr std::int32_t dia_routine_sysid = 274;
inline constexpr std::int32_t dia_trigger_sysid = 275;
inline constexpr std::int32_t dia_column_number = 276;
inline constexpr std::int32_t dia_parameter_number = 277;
inline constexpr std::int32_t dia_cursor_name_length = 278;
inline constexpr std::int32_t dia_cursor_name = 279;
inline constexpr std::int32_t dia_condition_name_length = 311;
inline constexpr std::int32_t dia_condition_name = 312;
inline constexpr std::int32_t dia_severity = 344;
inline constexpr std::int32_t dia_position = 345;
inline constexpr std::int32_t dia_substitution_length = 346;
inline constexpr std::int32_t dia_substitution = 347;
inline constexpr std::int32_t backup_bfc = 348;
inline constexpr std::int32_t transaction_ended = 349;
inline constexpr std::int32_t dia_added_flag = 350;
inline constexpr std::int32_t xaent = 351;
inline constexpr std::int32_t xaent_enlist_pending = 352;
inline constexpr std::int32_t saved_xaent = 353;
inline constexpr std::int32_t transaction_timeout = 354;
inline constexpr std::int32_t words = 355;
static_assert(current_connected_ident == current_user + name_words + 1 && dia_condition_name + name_words == dia_severity);
}  // namespace usr_block

// --- USR from TRV_COND on: the session as the interpreter and the row layer are handed it --
// The row-layer record: the address of the session's TRV_COND word; word k of it is USR
// word trv_cond + k. Only the words from TRV_COND on can be reached this way.
namespace usr {
constexpr std::int32_t from_trv_cond(std::int32_t usr_word) { return usr_word - usr_block::trv_cond; }
inline constexpr std::int32_t trv_cond = 0;       // kind in, result out; < 0 an error the row layer left
inline constexpr std::int32_t tp = from_trv_cond(usr_block::tp);
inline constexpr std::int32_t cursor_order_number = from_trv_cond(usr_block::cursor_order_number);
inline constexpr std::int32_t transaction_view = from_trv_cond(usr_block::transaction_view);
inline constexpr std::int32_t transaction_start = from_trv_cond(usr_block::transaction_start);
inline constexpr std::int32_t transaction_autocommit = from_trv_cond(usr_block::transaction_autocommit);
inline constexpr std::int32_t trs = from_trv_cond(usr_block::trs);
inline constexpr std::int32_t transdb_did = from_trv_cond(usr_block::transdb_did);
inline constexpr std::int32_t logdb_did = from_trv_cond(usr_block::logdb_did);
inline constexpr std::int32_t sqldb_did = from_trv_cond(usr_block::sqldb_did);
inline constexpr std::int32_t set_mark_flag = from_trv_cond(usr_block::set_mark_flag);
inline constexpr std::int32_t userid = from_trv_cond(usr_block::userid);
inline constexpr std::int32_t progid = from_trv_cond(usr_block::progid);
inline constexpr std::int32_t session_isolation_level = from_trv_cond(usr_block::session_isolation_level);
inline constexpr std::int32_t session_read_write_mode = from_trv_cond(usr_block::session_read_write_mode);
inline constexpr std::int32_t next_isolation_level = from_trv_cond(usr_block::next_isolation_level);
inline constexpr std::int32_t next_read_write_mode = from_trv_cond(usr_block::next_read_write_mode);
inline constexpr std::int32_t seed = from_trv_cond(usr_block::seed);
inline constexpr std::int32_t pfurec = from_trv_cond(usr_block::pfurec);
inline constexpr std::int32_t atomic = from_trv_cond(usr_block::atomic);
inline constexpr std::int32_t simulation_mode = from_trv_cond(usr_block::simulation_mode);
inline constexpr std::int32_t simulation_time = from_trv_cond(usr_block::simulation_time);
inline constexpr std::int32_t traceflags = from_trv_cond(usr_block::traceflags);
inline constexpr std::int32_t usr = from_trv_cond(usr_block::usr);
inline constexpr std::int32_t cha = from_trv_cond(usr_block::cha);
inline constexpr std::int32_t locked_tcb = from_trv_cond(usr_block::locked_tcb);
inline constexpr std::int32_t current_user_length = from_trv_cond(usr_block::current_user_length);
inline constexpr std::int32_t current_user = from_trv_cond(usr_block::current_user);
inline constexpr std::int32_t current_connected_ident_length = from_trv_cond(usr_block::current_connected_ident_length);
inline constexpr std::int32_t current_connected_ident = from_trv_cond(usr_block::current_connected_ident);
inline constexpr std::int32_t current_table_sysid = from_trv_cond(usr_block::current_table_sysid);
inline constexpr std::int32_t current_constraint_sysid = from_trv_cond(usr_block::current_constraint_sysid);
inline constexpr std::int32_t current_routine_sysid = from_trv_cond(usr_block::current_routine_sysid);
inline constexpr std::int32_t current_trigger_sysid = from_trv_cond(usr_block::current_trigger_sysid);
inline constexpr std::int32_t current_column_number = from_trv_cond(usr_block::current_column_number);
inline constexpr std::int32_t current_parameter_number = from_trv_cond(usr_block::current_parameter_number);
inline constexpr std::int32_t current_cursor_name_length = from_trv_cond(usr_block::current_cursor_name_length);
inline constexpr std::int32_t current_cursor_name = from_trv_cond(usr_block::current_cursor_name);
inline constexpr std::int32_t current_condition_name_length = from_trv_cond(usr_block::current_condition_name_length);
inline constexpr std::int32_t current_condition_name = from_trv_cond(usr_block::current_condition_name);
inline constexpr std::int32_t reqno_for_last_pkupd = from_trv_cond(usr_block::reqno_for_last_pkupd);
inline constexpr std::int32_t loadcb = from_trv_cond(usr_block::loadcb);
inline constexpr std::int32_t wht = from_trv_cond(usr_block::wht);
inline constexpr std::int32_t mark_id = from_trv_cond(usr_block::mark_id);
inline constexpr std::int32_t stacked_mark = from_trv_cond(usr_block::stacked_mark);
inline constexpr std::int32_t words = from_trv_cond(usr_block::words);
}  // namespace usr

// --- LVL: a program level of a session (134 words) -----------------------------------------
namespace lvl {
inline constexpr std::int32_t next = 0;   // the next (outer) level
inline constexpr std::int32_t usr = 1;    // the session
inline constexpr std::int32_t cucb = 2;   // chain of Level-2 cursor statements
inline constexpr std::int32_t stm = 3;    // statements opened on this level
inline constexpr std::int32_t id = 4;     // sysid of the level's ident
inline constexpr std::int32_t name = 5;   // 128 bytes
inline constexpr std::int32_t path = 37;  // 387 bytes: byte 0, then the schema path filled with 255
inline constexpr std::int32_t path_bytes = 387;
inline constexpr std::int32_t words = 134;
static_assert(path + (path_bytes + 3) / 4 == words);
}  // namespace lvl

// --- A diagnostic record: the inline one at USR DIA_NEXT and every allocated one -----------
// Fields counted from the record's first word; an allocated record carries its
// substitution text from DIA_SUBSTITUTION on.
namespace dia {
inline constexpr std::int32_t next = 0;  // the inline record's heads the chain of allocated ones
inline constexpr std::int32_t native_error = usr_block::dia_native_error - usr_block::dia_next;
inline constexpr std::int32_t error_number = usr_block::dia_error_number - usr_block::dia_next;  // rank, 0 unused
inline constexpr std::int32_t table_sysid = usr_block::dia_table_sysid - usr_block::dia_next;
inline constexpr std::int32_t severity = usr_block::dia_severity - usr_block::dia_next;
inline constexpr std::int32_t position = usr_block::dia_position - usr_block::dia_next;
inline constexpr std::int32_t substitution_length = usr_block::dia_substitution_length - usr_block::dia_next;
inline constexpr std::int32_t substitution = usr_block::dia_substitution - usr_block::dia_next;
inline constexpr std::int32_t header_bytes = 4 * (substitution + 1);  // an allocated record without its text
static_assert(substitution == 78 && header_bytes == 316);
}  // namespace dia

// --- CHA: the connection record (40 words) -------------------------------------------------
namespace cha {
inline constexpr std::int32_t next = 0;              // next of the hash bucket or the free list
inline constexpr std::int32_t channelno = 1;         // -666 for the in-process caller
inline constexpr std::int32_t usr = 2;               // first session of the channel
inline constexpr std::int32_t reqno = 3;             // number of the request being served
inline constexpr std::int32_t reqno_cancel = 4;      // request number to cancel
inline constexpr std::int32_t interrupt_mode = 5;    // interrupt_* below
inline constexpr std::int32_t protocol_version = 6;
inline constexpr std::int32_t memdump_tbuf = 7;
inline constexpr std::int32_t dbk_count = 8;         // row instructions checked
inline constexpr std::int32_t dbk_count_start = 9;
inline constexpr std::int32_t jmc_count = 10;        // checked jumps
inline constexpr std::int32_t jmc_count_start = 11;
inline constexpr std::int32_t interrupt_reqno = 12;  // request number whose thread must yield
inline constexpr std::int32_t lv_dsexe3_stm = 13;
inline constexpr std::int32_t lv_1 = 14;             // lv_1 .. lv_7: loop state of a request that yielded
inline constexpr std::int32_t lv_2 = 15;
inline constexpr std::int32_t lv_3 = 16;
inline constexpr std::int32_t lv_4 = 17;
inline constexpr std::int32_t lv_5 = 18;
inline constexpr std::int32_t lv_6 = 19;
inline constexpr std::int32_t lv_7 = 20;
inline constexpr std::int32_t dbs = 21;              // debugger block of the channel
inline constexpr std::int32_t requeue_timestamp = 22;
// An error saved across a yield, restored by the next call's BEG.
inline constexpr std::int32_t lv_damae2_action = 23;
inline constexpr std::int32_t lv_damae2_rcode = 24;
inline constexpr std::int32_t lv_damae2_bitvec = 25;
inline constexpr std::int32_t lv_damae2_arg = 26;
inline constexpr std::int32_t pmd_calls = 27;
inline constexpr std::int32_t last_func = 28;        // 4 words each
inline constexpr std::int32_t last_rc = 32;
inline constexpr std::int32_t last_stm = 36;
inline constexpr std::int32_t words = 40;
}  // namespace cha

// Values of CHA INTERRUPT_MODE.
inline constexpr std::int32_t interrupt_none = 0;
inline constexpr std::int32_t interrupt_cancel_and_yield = 1;
inline constexpr std::int32_t interrupt_cancel_only = 2;

// --- SYS: the engine's system record (756 words) -------------------------------------------
// A lock is a two-word ENQ/DEQ semaphore; a list is the index of a pool hash list.
namespace sys {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t mode = 1;
inline constexpr std::int32_t system_status = 2;
inline constexpr std::int32_t login_mode = 3;
inline constexpr std::int32_t database_offline = 4;
inline constexpr std::int32_t sysdb_offline = 5;
inline constexpr std::int32_t system_exclusive = 6;
inline constexpr std::int32_t slx = 7;
inline constexpr std::int32_t shp_psm_list = 8;
inline constexpr std::int32_t shp_sql_list = 9;
inline constexpr std::int32_t cha_list = 10;
inline constexpr std::int32_t dcb_list = 11;
inline constexpr std::int32_t tcb_list = 12;   // the TCB hash table
inline constexpr std::int32_t icb_list = 13;
inline constexpr std::int32_t lvl2_otcb = 14;
inline constexpr std::int32_t lvl2_ddrl = 15;
inline constexpr std::int32_t error_translation_table = 16;
inline constexpr std::int32_t transdb_did = 17;
inline constexpr std::int32_t logdb_did = 18;
inline constexpr std::int32_t sqldb_did = 19;
inline constexpr std::int32_t cha_count = 20;
inline constexpr std::int32_t shp_timestamp = 21;
inline constexpr std::int32_t thr = 29;        // chain of thread records
inline constexpr std::int32_t dbs = 30;
inline constexpr std::int32_t mlen = 31;
inline constexpr std::int32_t dlen = 32;
inline constexpr std::int32_t multidir = 33;   // 500 bytes
inline constexpr std::int32_t database = 158;  // 128 bytes
inline constexpr std::int32_t gbs_action = 190;
inline constexpr std::int32_t rvec = 191;      // the system's error record, 12 words
inline constexpr std::int32_t rvec_bitvec = 192;
inline constexpr std::int32_t rvec_opcode = 193;
inline constexpr std::int32_t rvec_lid = 194;
inline constexpr std::int32_t rvec_seqno = 195;
inline constexpr std::int32_t rvec_tname = 196;
inline constexpr std::int32_t rvec_pc = 197;
inline constexpr std::int32_t rvec_counter = 198;
inline constexpr std::int32_t rvec_attribute = 199;
inline constexpr std::int32_t rvec_action = 200;
inline constexpr std::int32_t usr_start = 201;  // the system's own session (a USR record)
inline constexpr std::int32_t lvl_start = 556;  // the system's own level (an LVL record)
inline constexpr std::int32_t usecount = 690;
inline constexpr std::int32_t st_sql_compilations = 691;
inline constexpr std::int32_t st_psm_compilations = 692;
inline constexpr std::int32_t st_compiled_sql = 693;
inline constexpr std::int32_t st_compiled_psm = 694;
inline constexpr std::int32_t st_shared_sql = 695;
inline constexpr std::int32_t st_shared_psm = 696;
inline constexpr std::int32_t st_statements = 697;
inline constexpr std::int32_t st_logins = 698;
inline constexpr std::int32_t st_rejected_logins = 699;
inline constexpr std::int32_t st_cleanups = 700;
inline constexpr std::int32_t st_requests = 701;
inline constexpr std::int32_t st_split_transfers = 702;
inline constexpr std::int32_t st_communications = 703;
inline constexpr std::int32_t st_wake_user_count = 704;
inline constexpr std::int32_t s = 706;                // lock of the system record
inline constexpr std::int32_t st_cancel_count = 708;  // advanced atomically by a cancel at JMC
inline constexpr std::int32_t st_request_threads_active = 709;
inline constexpr std::int32_t gseq_list = 710;
inline constexpr std::int32_t free_cha = 711;
inline constexpr std::int32_t requeue_count = 712;    // advanced by every yield
inline constexpr std::int32_t requeue_notification_count = 713;
inline constexpr std::int32_t st_threads_marked_for_requeue = 714;
inline constexpr std::int32_t scheduler_noaction_count = 715;
inline constexpr std::int32_t thr_count = 716;
inline constexpr std::int32_t st_sql_reuse = 717;
inline constexpr std::int32_t st_psm_reuse = 718;
inline constexpr std::int32_t st_sql_reuse_free = 719;
inline constexpr std::int32_t st_unused_psm = 720;
inline constexpr std::int32_t shplst_reuse_head = 721;
inline constexpr std::int32_t shplst_reuse_tail = 722;
inline constexpr std::int32_t shslst_reuse_head = 723;
inline constexpr std::int32_t shslst_reuse_tail = 724;
inline constexpr std::int32_t shplst_reuse_s = 726;   // lock
inline constexpr std::int32_t shslst_reuse_s = 728;   // lock
inline constexpr std::int32_t siia = 730;
inline constexpr std::int32_t first_xaent = 731;
inline constexpr std::int32_t xaent_s = 732;          // lock
inline constexpr std::int32_t pooled_tp = 734;        // pooled transaction contexts
inline constexpr std::int32_t pooled_tp_s = 736;      // lock
// Named as two-word locks by the printer; the row layer keeps a chain head in the first word
// of COLLCB and the TCB of LOGDB's LOB directory in the first word of LOGDB_LOBDIR_TCB.
inline constexpr std::int32_t collcb = 738;
inline constexpr std::int32_t logdb_lobdir_tcb = 740;
inline constexpr std::int32_t logdb_safe_lobid_majorid = 742;  // lock
inline constexpr std::int32_t cip_list = 744;
inline constexpr std::int32_t tip_list = 745;         // 37 buckets, one lock
inline constexpr std::int32_t tix_list = 746;         // 37 buckets, one lock
inline constexpr std::int32_t dip_list = 747;         // 11 buckets, one lock
inline constexpr std::int32_t threads_server = 748;
inline constexpr std::int32_t shslst_reuse_limit = 749;
inline constexpr std::int32_t shslst_reuse_count = 750;
inline constexpr std::int32_t shslst_reuse_marked_count = 751;
inline constexpr std::int32_t dsfsh2_thread_count = 752;
inline constexpr std::int32_t locked_shp_removal_s = 754;  // lock
inline constexpr std::int32_t words = 756;
static_assert(usr_start + usr_block::words == lvl_start && lvl_start + lvl::words == usecount);
}  // namespace sys

// --- Error vectors: the system's ten words and a session's twelve -----------------------------
// They share RCODE .. ATTRIBUTE and ACTION; a session also has ARG and ROWS, which the
// system has not. The vectors are copied field by field, never as a block of words: the
// system's is followed by its own session record, which a twelve-word copy would overwrite.
// Arguments: the records' first words.
inline constexpr std::int32_t shared_error_words = usr_block::rvec_attribute - usr_block::rvec_rcode + 1;
static_assert(sys::rvec + shared_error_words - 1 == sys::rvec_attribute);

inline void copy_session_error_to_system(const std::int32_t* session, std::int32_t* system) {
  for (std::int32_t k = 0; k < shared_error_words; ++k) system[sys::rvec + k] = session[usr_block::rvec_rcode + k];
  system[sys::rvec_action] = session[usr_block::rvec_action];
}

inline void copy_system_error_to_session(const std::int32_t* system, std::int32_t* session) {
  for (std::int32_t k = 0; k < shared_error_words; ++k) session[usr_block::rvec_rcode + k] = system[sys::rvec + k];
  session[usr_block::rvec_arg] = 0;
  session[usr_block::rvec_action] = system[sys::rvec_action];
  session[usr_block::rvec_rows] = 0;
}

// --- THR: the record of one engine thread (554 words), thread variable 1 ---------------------
namespace thr {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t usr_start = 1;    // the thread's own session (a USR record)
inline constexpr std::int32_t lvl_start = 356;  // the thread's own level
// Internal statements of the engine services (490..501), the dictionary (502..528) and
// the Level-2 interface (529..539).
inline constexpr std::int32_t stm_mos_databank = 490;
inline constexpr std::int32_t stm_mos_tablex = 491;
inline constexpr std::int32_t stm_mos_message = 492;
inline constexpr std::int32_t stm_mos_severity = 493;
inline constexpr std::int32_t stm_mos_table = 494;
inline constexpr std::int32_t stm_mos_ident = 495;
inline constexpr std::int32_t stm_mos_object = 496;
inline constexpr std::int32_t stm_mos_sequence = 497;
inline constexpr std::int32_t stm_mos_updseq = 498;
inline constexpr std::int32_t stm_mos_dbsize = 499;
inline constexpr std::int32_t stm_mos_column = 500;
inline constexpr std::int32_t stm_mos_domain = 501;
inline constexpr std::int32_t stm_ddl_ta = 502;
inline constexpr std::int32_t stm_ddl_ia = 503;
inline constexpr std::int32_t stm_ddl_ca = 504;
inline constexpr std::int32_t stm_ddl_ci = 505;
inline constexpr std::int32_t stm_ddl_db = 506;
inline constexpr std::int32_t stm_ddl_tp = 507;
inline constexpr std::int32_t stm_ddl_cp = 508;
inline constexpr std::int32_t stm_ddl_ra = 509;
inline constexpr std::int32_t stm_ddl_da = 510;
inline constexpr std::int32_t stm_ddl_vc = 511;
inline constexpr std::int32_t stm_ddl_pr = 512;
inline constexpr std::int32_t stm_ddl_pp = 513;
inline constexpr std::int32_t stm_ddl_pc = 514;
inline constexpr std::int32_t stm_ddl_ps = 515;
inline constexpr std::int32_t stm_ddl_tr = 516;
inline constexpr std::int32_t stm_ddl_se = 517;
inline constexpr std::int32_t stm_ddl_cc = 518;
inline constexpr std::int32_t stm_ddl_in = 519;
inline constexpr std::int32_t stm_ddl_dd = 520;
inline constexpr std::int32_t stm_ddl_df = 521;
inline constexpr std::int32_t stm_ddl_cs = 522;
inline constexpr std::int32_t stm_ddl_tip = 523;
inline constexpr std::int32_t stm_ddl_tipsize = 524;
inline constexpr std::int32_t stm_ddl_dp = 525;
inline constexpr std::int32_t stm_ddl_dip = 526;
inline constexpr std::int32_t stm_ddl_gqst = 527;
inline constexpr std::int32_t stm_ddl_gqsd = 528;
inline constexpr std::int32_t stm_ddl_first = stm_ddl_ta;
inline constexpr std::int32_t stm_ddl_last = stm_ddl_gqsd;
inline constexpr std::int32_t stm_lv2_tabdl2 = 529;
inline constexpr std::int32_t stm_lv2_accdl2 = 530;
inline constexpr std::int32_t stm_lv2_vcldl2 = 531;
inline constexpr std::int32_t stm_lv2_vredl2 = 532;
inline constexpr std::int32_t stm_lv2_coldl2 = 533;
inline constexpr std::int32_t stm_lv2_idxdl2 = 534;
inline constexpr std::int32_t stm_lv2_tbxdl2 = 535;
inline constexpr std::int32_t stm_lv2_ddedl2 = 536;
inline constexpr std::int32_t stm_lv2_dredl2 = 537;
inline constexpr std::int32_t stm_lv2_upddl2 = 538;
inline constexpr std::int32_t stm_lv2_dtbdl2 = 539;
inline constexpr std::int32_t stm_lv2_first = stm_lv2_tabdl2;
inline constexpr std::int32_t stm_lv2_last = stm_lv2_dtbdl2;
inline constexpr std::int32_t tcc = 540;            // the touched-table list of the running statement
inline constexpr std::int32_t cditcb = 541;         // 5000-byte work area
inline constexpr std::int32_t cditcb_size = 542;
inline constexpr std::int32_t cpl_handle = 543;
inline constexpr std::int32_t cpl_handle_size = 544;
inline constexpr std::int32_t collc = 545;          // 8 words
inline constexpr std::int32_t stm_ddl_trc = 553;    // the triggered-column reader's statement
inline constexpr std::int32_t words = 554;
static_assert(usr_start + usr_block::words == lvl_start && lvl_start + lvl::words == stm_mos_databank);
}  // namespace thr

}  // namespace tavik::exec
