// LOB directories: the directory entries of a databank's large objects and the rows that
// refer to them. Every databank that holds large objects has one LOB directory, a kernel
// table of 20-byte keys and 44-byte entries whose TCB is DCB LOBDIR_TCB; one entry
// describes one run of pages of one object and counts the rows that refer to the object.
//
// The routines create ids and entries, read a run, count a new reference, drop one (the
// last reference deletes the object's entries), remove the entries of a dropped table and
// release the values of a dropped LOB column. Each works on the directory through an access
// area of its own laid out like a TDA, with the user table's transaction flag: the entries
// of a transactional table change in the session's transaction.
//
// The entry and the caller's part record below are stored or exchanged formats: their
// offsets keep their values.
#pragma once

#include <cstdint>
#include <cstring>

#include "exec/rowlayer/alter_descriptor_layout.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dklobs/lob_storage.h"
#include "runtime/platform/api.h"
#include "runtime/platform/random_words.h"

namespace tavik::exec {

// --- LOB directory entry (44 bytes, eleven 32-bit words) --------------------------------------
// Words 0 to 4 are the key. They are stored with their bytes reversed (mdrmrb_c), most
// significant byte first, so that the kernel's bytewise key comparison orders them as
// numbers. Words 5 to 10 are stored as 32-bit little-endian words. Word indices.
namespace lob_entry {
inline constexpr std::int32_t id_high = 0;  // the LOB id: the directory's generated key (high, low)
inline constexpr std::int32_t id_low = 1;
inline constexpr std::int32_t id_tname = 2;      //   and the TNAME of the table it was made for
inline constexpr std::int32_t master_seqno = 3;  // DCB MASTER_SEQNO of the databank
inline constexpr std::int32_t part = 4;          // the run's part number within the object, from 1
inline constexpr std::int32_t first_page = 5;    // the run: first page,
inline constexpr std::int32_t zero = 6;          //   0,
inline constexpr std::int32_t piece_bytes = 7;   //   the length of each piece,
inline constexpr std::int32_t pieces = 8;        //   the number of pieces
inline constexpr std::int32_t references = 9;    // rows that refer to the object; 0 when written
inline constexpr std::int32_t kernel_word = 10;  // the kernel's; 0 when written and before a delete
inline constexpr std::int32_t id_words = 3;
inline constexpr std::int32_t key_words = 5;
inline constexpr std::int32_t run_words = 4;
inline constexpr std::int32_t words = 11;
inline constexpr std::int32_t key_bytes = 4 * key_words;
inline constexpr std::int32_t bytes = 4 * words;
inline constexpr std::int32_t id_bytes = 4 * id_words;

// The kernel reads the same entry (its pages, counts and flag) by byte offset.
namespace kd = kernel::lob_directory;
static_assert(key_bytes == kd::key_bytes && bytes == kd::record_bytes);
static_assert(4 * master_seqno == kd::databank_sequence && 4 * part == kd::run_sequence);
static_assert(4 * first_page == kd::first_page && 4 * zero == kd::zero && 4 * piece_bytes == kd::page_bytes &&
              4 * pieces == kd::page_count && 4 * references == kd::use_count &&
              4 * kernel_word == kd::applied_flag);

// Key word w (0..4) of a stored entry, and its store.
inline std::int32_t key_word(const std::uint8_t* entry, std::int32_t w) {
  std::int32_t stored = 0;
  std::memcpy(&stored, entry + 4 * w, 4);
  return mdrmrb_c(stored);
}
inline void set_key_word(std::uint8_t* entry, std::int32_t w, std::int32_t value) {
  const std::int32_t stored = mdrmrb_c(value);
  std::memcpy(entry + 4 * w, &stored, 4);
}
// Word w (5..10) of a stored entry, and its store.
inline std::int32_t field(const std::uint8_t* entry, std::int32_t w) {
  return kernel::page_field({entry, static_cast<std::size_t>(bytes)}, static_cast<std::size_t>(4 * w));
}
inline void set_field(std::uint8_t* entry, std::int32_t w, std::int32_t value) {
  kernel::set_page_field({entry, static_cast<std::size_t>(bytes)}, static_cast<std::size_t>(4 * w), value);
}
}  // namespace lob_entry

// --- The second copy of a LOB -----------------------------------------------------------------
// A databank whose changes are logged (DCB TRANS_MODE 3) keeps a second copy of its LOBs in
// LOGDB, whose directory is also SYS LOGDB_LOBDIR_TCB.
namespace lob_second_copy {
inline constexpr std::int32_t trans_mode = 3;
inline constexpr std::int32_t lid = 3;  // LOGDB
}  // namespace lob_second_copy

// --- LOB part record: the caller's description of one run (words) ------------------------------
namespace lob_part {
inline constexpr std::int32_t id = 0;    // three words
inline constexpr std::int32_t part = 4;  // the part number
inline constexpr std::int32_t run = 5;   // four words: entry words 5 to 8
inline constexpr std::int32_t first_page = run;
inline constexpr std::int32_t piece_bytes = run + 2;
inline constexpr std::int32_t pieces = run + 3;
inline constexpr std::int32_t dcb = 11;  // the databank's DCB, 0 when the routine is to find it
inline constexpr std::int32_t words = 12;
static_assert(pieces - run == lob_entry::pieces - lob_entry::first_page);
}  // namespace lob_part

// --- The record-conversion descriptor of ALTER TABLE, as far as a dropped LOB column reads it ---
// (exec/rowlayer/alter_descriptor_layout.h): the conversion entries are 14 words each from
// word first_entry_base + its word entry_list, the last one of kind entry_end.
namespace conversion {
inline constexpr std::int32_t old_record_length = alter_descriptor::old_record_length;
inline constexpr std::int32_t entry_list = alter_descriptor::list_start;
inline constexpr std::int32_t new_record_length = alter_descriptor::new_record_length;
inline constexpr std::int32_t first_entry_base = alter_descriptor::list_base;
inline constexpr std::int32_t entry_words = alter_descriptor::entry::words;
inline constexpr std::int32_t entry_kind = alter_descriptor::entry::kind;
inline constexpr std::int32_t entry_offset = alter_descriptor::entry::offset;  // in the old record
inline constexpr std::int32_t entry_length = alter_descriptor::entry::length;
inline constexpr std::int32_t entry_end = alter_descriptor::kind::end;
}  // namespace conversion

}  // namespace tavik::exec

namespace tavik::exec::rowlayer {
// The interpreter's side of new LOBs (its table of the layer's routines). The databank of
// copy 0 of a new LOB of the TDA's table, its own, or of copy 1, LOGDB for a databank whose
// changes are logged there, by the id the kernel's LOB routines take (its LID); 0 when
// there is none.
std::int32_t lob_databank_of(std::int32_t* tda, std::int32_t copy);
// Enters one run as ILB describes it (exec::lob_run_row, the databank by its LID).
void insert_interpreter_lob_run(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                                std::intptr_t thread, const std::int32_t* row);
}  // namespace tavik::exec::rowlayer

// In each routine the databank is that of the table's TCB (TDA word 2, TCB DCB) unless said
// otherwise. `session` is the row-layer record, `thread` the calling thread's THR record.

// A new LOB id (three words) from the key generator of the databank's directory: 0,
// -19055 without a directory, or a re-based kernel error.
TAVIK_API void dugetlobid1(std::int32_t* status, std::int32_t* lob_id, std::int32_t* tda);
// Enters the run of the part record into the directory of its DCB (the table's when 0):
// 0, -19055 without a directory, or the insert's result.
TAVIK_API void duinslobdir1_c(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                              std::intptr_t thread, const std::int32_t* part);
// Reads the run of the part record's id and part number into its words 5 to 8: 0, the
// read's result (100 no such part), -19040 or -19078.
TAVIK_API void dugetlobdir1(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                            std::int32_t* part);
// Counts a new reference to the LOB value at byte `offset` of the TDA's row.
TAVIK_API void duupdlobdir1_c(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                              std::int32_t offset);
// Drops a reference to the object of the 12-byte id; the last one deletes its entries.
TAVIK_API void dudellobdir1(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                            std::intptr_t* thread, const std::int32_t* lob_id);
// Removes the entries made for the dropped table of the TDA and returns their runs: 0, 1
// without a directory, or an error.
TAVIK_API void dudroplobdir1_c(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                               std::intptr_t thread);
// Makes the dropped LOB column of every row NULL, dropping each row's reference; the
// result in TDA word 19.
TAVIK_API void dudroplobcolumn0(std::int32_t* tda, std::int32_t* session, const std::int32_t* descriptor);
