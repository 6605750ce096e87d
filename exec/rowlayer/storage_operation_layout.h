// Storage operation records of a transaction's write set: the records that DDL and the
// databank services queue for the kernel to apply at commit (and to replay at restart, and
// to copy to the log). Also the index build request the duplicate-key check reads.
//
// A record's word k is word k of the queued record (the sequential block's record words):
// word 0 the operation code, word 1 the transaction number, then the operation's words.
// The kernel runs a table record as the block of the kernel routine it stands for, so the
// words below that name a kernel block's word sit where that block has it (checked at the
// end). Every word is a 32-bit word and every text is its bytes as they stand: these
// offsets are a stored format (write sets, restart sets, logs) and keep their values.
#pragma once

#include <cstdint>

#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::exec::storage_op {

// --- Operation codes ---------------------------------------------------------------------------
namespace op {
inline constexpr std::int32_t create_keyed_table = 6;  // a create with a key-column collation list
inline constexpr std::int32_t drop_columns = 7;
inline constexpr std::int32_t mark_dropped = 8;
inline constexpr std::int32_t create_table = 9;
inline constexpr std::int32_t add_column = 10;
inline constexpr std::int32_t create_index = 11;
inline constexpr std::int32_t databank_text = 12;
inline constexpr std::int32_t registry_mark = 13;
inline constexpr std::int32_t registry_io_mark = 14;
inline constexpr std::int32_t state_mark = 15;
inline constexpr std::int32_t shadow_state = 16;
inline constexpr std::int32_t reread_databank = 17;
inline constexpr std::int32_t clear_restart_18 = 18;
inline constexpr std::int32_t clear_restart_19 = 19;
inline constexpr std::int32_t file_text = 20;
inline constexpr std::int32_t rebuild_index = 23;
inline constexpr std::int32_t alter_conversion = 24;
inline constexpr std::int32_t copy_start = 25;
inline constexpr std::int32_t copy_end = 26;
inline constexpr std::int32_t bare = 34;  // the code alone
inline constexpr std::int32_t first = create_keyed_table;
inline constexpr std::int32_t last = bare;
}  // namespace op

// --- Words of every record -------------------------------------------------------------------------
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t transaction = 1;
inline constexpr std::int32_t header_words = 2;  // a code without words of its own
inline constexpr std::int32_t bare_words = 1;

// --- Codes 6 and 9: create a table -------------------------------------------------------------------
// TDA words 21..34 (the table's identification and the kernel's create words) from word 2;
// code 6 puts its collation list (n entries of 4 words and 4 words more) over the last one.
namespace create {
inline constexpr std::int32_t table = 2;
inline constexpr std::int32_t table_words = 14;
inline constexpr std::int32_t collations = 15;
inline constexpr std::int32_t words = 16;  // code 9
constexpr std::int64_t collation_list_words(std::int64_t entries) { return 4 * entries + 4; }
constexpr std::int64_t words_with(std::int64_t entries) { return collation_list_words(entries) + collations; }
}  // namespace create

// --- Code 8: mark a table dropped: TDA words 21..28 from word 2 -----------------------------------
namespace dropped {
inline constexpr std::int32_t table = 2;
inline constexpr std::int32_t table_words = 8;
inline constexpr std::int32_t words = 10;
}  // namespace dropped

// --- Codes 7, 10, 11, 23: the rewrites and index builds of a table ---------------------------------
// Words 2..7: LID, a kind or type word of the caller, TBL, TNAME, KEYLEN, RECLEN.
namespace table_change {
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t kind = 3;
inline constexpr std::int32_t tbl = 4;
inline constexpr std::int32_t tname = 5;
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record_length = 7;
}  // namespace table_change
namespace drop_columns {  // code 7
inline constexpr std::int32_t numbered = 8;  // 1 when the rows get a number in front
inline constexpr std::int32_t new_key_length = 9;
inline constexpr std::int32_t new_record_length = 10;
inline constexpr std::int32_t cuts = 13;  // two {offset, length} ranges of the caller
inline constexpr std::int32_t cut_words = 4;
inline constexpr std::int32_t words = 17;
}  // namespace drop_columns
namespace add_column {  // code 10
inline constexpr std::int32_t offset = 8;
inline constexpr std::int32_t new_key_length = 9;
inline constexpr std::int32_t new_record_length = 10;
inline constexpr std::int32_t bytes = 13;  // the inserted bytes
inline constexpr std::int32_t words = 13;  // without bytes
constexpr std::int32_t words_with(std::int32_t bytes) { return bytes >= 1 ? (bytes - 1) / 4 + 14 : words; }
}  // namespace add_column
namespace index {  // code 11
inline constexpr std::int32_t index_words = 8;  // four words of the caller: the index's TNAME, lengths, option
inline constexpr std::int32_t part_count = 12;  // then the parts, 3 words each; 0: the caller's list from here
inline constexpr std::int32_t parts = 13;
inline constexpr std::int32_t words = 13;  // plus 3 per part, or plus the caller's list
}  // namespace index
namespace rebuild {  // code 23
inline constexpr std::int32_t index_words = 8;  // three words of the caller
inline constexpr std::int32_t other_lengths = 13;
inline constexpr std::int32_t part_count = 15;
inline constexpr std::int32_t parts = 16;
inline constexpr std::int32_t words = 16;
}  // namespace rebuild

// --- Codes 12 and 20: a databank's name or a file's name -------------------------------------------
inline constexpr std::int32_t text_bytes = 384;
inline constexpr std::int32_t text_words = text_bytes / 4;
inline constexpr std::int32_t text_base_bytes = 128;  // the text's length is TDA word 3 plus this
inline constexpr std::int32_t text_length_tda_word = 3;
namespace databank_text {  // code 12: TDA words 0..2, then the text
inline constexpr std::int32_t tda_words = 2;
inline constexpr std::int32_t tda_word_count = 3;
inline constexpr std::int32_t text = 5;
inline constexpr std::int32_t words = text + text_words;
}  // namespace databank_text
namespace file_text {  // code 20: LID, TDA word 1, then the text
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t function = 3;
inline constexpr std::int32_t text = 4;
inline constexpr std::int32_t words = text + text_words;
}  // namespace file_text

// --- Databank services' records: caller words in their places ----------------------------------------
namespace registry {  // codes 13, 14: P1, P2, P0, P3..P7
inline constexpr std::int32_t words = 10;
}
namespace state {  // code 15: P1..P7
inline constexpr std::int32_t words = 9;
}
namespace pair {  // codes 16, 17, 25: P1, P2
inline constexpr std::int32_t words = 4;
}
namespace clear_restart {  // codes 18, 19: LID, TDA word 1, P0..P31
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t function = 3;
inline constexpr std::int32_t parameters = 4;
inline constexpr std::int32_t parameter_words = 32;
inline constexpr std::int32_t words = 36;
}  // namespace clear_restart
namespace copy_end {  // code 26: P1..P4
inline constexpr std::int32_t words = 6;
}

// --- Index build request (the duplicate-key check's extraction list) -----------------------------------
namespace index_request {
inline constexpr std::int32_t lid = 1;
inline constexpr std::int32_t kind = 2;
inline constexpr std::int32_t key_length = 5;
inline constexpr std::int32_t entry_count = 8;    // not 0: the entries follow from word 9
inline constexpr std::int32_t first_entry = 9;
inline constexpr std::int32_t list_at = 10;       // with no count: word (this word + 8) holds it, the entries follow
inline constexpr std::int32_t description_at = 12;  // not 0: the key description at word (this word + 8)
inline constexpr std::int32_t relative_base = 8;
inline constexpr std::int32_t unique_constraint = 5;
inline constexpr std::int32_t unique_index = 6;
namespace entry {
inline constexpr std::int32_t offset = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t code = 2;
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t table_key = 1;  // the first entry of this code ends the key's columns
}  // namespace entry
// The request's extraction entries: the first one, and their number in `count` (from word
// 8, or from the word before the caller's list).
inline const std::int32_t* entries(const std::int32_t* p, std::int32_t& count) {
  if (p[entry_count] != 0) {
    count = p[entry_count];
    return p + first_entry;
  }
  const std::int32_t* list = p + p[list_at] + relative_base + 1;
  count = list[-1];
  return list;
}
}  // namespace index_request

// The kernel runs these records as its blocks.
namespace ws = kernel::ws;
static_assert(op::create_keyed_table == ws::code::create_keyed_table && op::create_table == ws::code::create_table &&
              op::mark_dropped == ws::code::mark_dropped && op::drop_columns == ws::code::rewrite_dropped_columns &&
              op::add_column == ws::code::rewrite_added_column && op::create_index == ws::code::create_index &&
              op::rebuild_index == ws::code::rebuild_index && op::alter_conversion == ws::code::alter_conversion &&
              op::registry_mark == ws::code::registry && op::registry_io_mark == ws::code::registry_and_io &&
              op::copy_start == ws::code::copy_start && op::copy_end == ws::code::copy_end);
static_assert(code == ws::record::code && transaction == ws::record::transaction);
static_assert(create::table == kernel::create_block::databank_id && create::collations == ws::create_record::key_description);
static_assert(table_change::tbl == kernel::create_index_block::entry &&
              table_change::kind == kernel::create_index_block::kind &&
              index::part_count == kernel::create_index_block::part_count &&
              rebuild::part_count == kernel::rebuild_index_block::part_count &&
              drop_columns::numbered == kernel::drop_column_block::number_rows &&
              drop_columns::cuts == kernel::drop_column_block::first_cut &&
              add_column::offset == kernel::add_column_block::offset &&
              add_column::bytes == kernel::add_column_block::bytes);

}  // namespace tavik::exec::storage_op
