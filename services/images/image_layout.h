// Precompiled statement images: the stored format of an image and of the records a loader
// fills when it places one in the SQL pool.
//
// An image is a section table of n signed 16-bit words (the 20-word section descriptor,
// five lists and the MAE program) and a run-coded storage table that expands to m words
// (the program's initial data area). The image generator writes these formats, every
// image loader reads them, and the statement opener, the parameter moves and the section
// printer read the expanded form: the places and values below cannot change without
// regenerating every image.
//
// Words are counted from 0: section word i is image word i, storage word k is image word
// n + k. A table entry in the storage is the table's TDA (exec/records/row_access_layout.h).
#pragma once

#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/row_access_layout.h"

namespace tavik::images {

// --- Section descriptor: section words 0..19 -----------------------------------------
namespace sd {
using namespace exec::section_descriptor;
inline constexpr std::int32_t words = image_words;  // the lists start here in an image

inline constexpr std::int32_t image_program_type = 1;
inline constexpr std::int32_t none = -1;
}  // namespace sd

// --- Lists ---------------------------------------------------------------------------------
// Every list is followed by one end word, also when it is empty. A table or dynamic list
// entry is one word (the storage word offset of a table entry); a parameter entry is two
// words: the byte offset of the value in the storage and its byte length.
inline constexpr std::int32_t list_end = -1;
inline constexpr std::int32_t table_entry_list_words = 1;
inline constexpr std::int32_t parameter_entry_words = 2;
inline constexpr std::int32_t parameter_offset = 0;
inline constexpr std::int32_t parameter_length = 1;

// --- Storage -------------------------------------------------------------------------------
// Words 0..11 are the program's run-time words (the result vector), -1 initially; table
// entries with their record buffers and then the program's fields follow. Record buffers
// and input parameter fields start filled with the NULL byte.
inline constexpr std::int32_t runtime_words = 12;
inline constexpr std::int32_t runtime_word_initial = -1;
inline constexpr std::uint8_t null_fill = 0xFF;
inline constexpr std::int32_t word_bytes = 4;

// Table entry: the TDA of the table, 29 words, followed directly by its record buffer (the
// record length rounded up to whole words). Only the words below are set in an image.
namespace entry {
inline constexpr std::int32_t words = exec::tda::header_words;
inline constexpr std::int32_t base_table = exec::tda::first_word;  // an index table's base table id
inline constexpr std::int32_t access = exec::tda::access_mode;
inline constexpr std::int32_t databank = exec::tda::lid;
inline constexpr std::int32_t kind = exec::tda::table_kind;
inline constexpr std::int32_t table_id = exec::tda::handle_second;       // the table's TNAME id
inline constexpr std::int32_t key_length = exec::tda::key_length;        // bytes
inline constexpr std::int32_t record_length = exec::tda::record_length;  // bytes

inline constexpr std::int32_t access_write = 3;  // printed W; every catalog table of an image
inline constexpr std::int32_t access_work = 1;   // printed X; a work table
inline constexpr std::int32_t kind_base = 1;
inline constexpr std::int32_t kind_index = 2;
inline constexpr std::int32_t kind_work = 13;
inline constexpr std::int32_t system_databank = 1;
// Images reading an older release's catalog carry negative databank and table ids; the
// loader of those images moves both by this amount before the statement is opened.
inline constexpr std::int32_t old_release_shift = 0x7FFF0000;
}  // namespace entry

// --- Statement object (STM, 33 words): one layout, the machine's ---------------------------
namespace stm = exec::stm;

// --- Internal statement context: three words a loader's caller keeps -----------------------
namespace context {
inline constexpr std::int32_t code = 0;       // result code
inline constexpr std::int32_t session = 1;    // pool index of the session block USR
inline constexpr std::int32_t statement = 2;  // pool index of the statement object, 0 none
inline constexpr std::int32_t words = 3;
}  // namespace context

// --- Records around a loaded statement -----------------------------------------------------
// The system record's own session block and level record, at fixed distances from it.
inline constexpr std::int32_t system_usr_start = 201;
inline constexpr std::int32_t system_lvl_start = 556;
// Word of a session block (USR) naming its current level record.
inline constexpr std::int32_t usr_lvl = 3;

}  // namespace tavik::images
