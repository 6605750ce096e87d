// The record-conversion descriptor of ALTER TABLE as the row access layer builds it, and the
// ALTER block that the storage operation makes of it for the kernel and the write set.
//
// The descriptor is a caller-owned array of 32-bit words holding no address: the header
// below, then from word `list_base` an optional key description and the conversion
// entries of 14 words, the last of them the end entry. The ALTER block is a write-set
// record (replayed at restart, copied to the log) whose words the kernel's conversion and
// the record builders of the data-type library read by the numbers of
// types/cast/record_conversion.h and kernel/dkalrs/alter_conversion.h: every position here
// is a stored format and keeps its value (checked at the end).
#pragma once

#include <cstdint>

#include "kernel/dkalrs/alter_conversion.h"
#include "types/cast/record_conversion.h"

namespace tavik::exec::alter_descriptor {

// --- Header words ------------------------------------------------------------------------------
inline constexpr std::int32_t old_table = 1;  // 1..6: LID, TYPE, TBL, TNAME, KEYLEN, RECLEN
inline constexpr std::int32_t old_lid = 1;
inline constexpr std::int32_t old_tbl = 3;
inline constexpr std::int32_t old_tname = 4;
inline constexpr std::int32_t old_key_length = 5;
inline constexpr std::int32_t old_record_length = 6;
inline constexpr std::int32_t insert_offset = 7;  // where added columns go in the old record
inline constexpr std::int32_t capacity = 8;       // words the caller gave
inline constexpr std::int32_t used = 9;           // words in use, through the end entry
inline constexpr std::int32_t operation = 10;
inline constexpr std::int32_t list_start = 11;    // the entries begin at list_base + this
inline constexpr std::int32_t new_table = 13;     // 13..18: the new table's six words
inline constexpr std::int32_t new_tbl = 15;
inline constexpr std::int32_t new_tname = 16;
inline constexpr std::int32_t new_key_length = 17;
inline constexpr std::int32_t new_record_length = 18;
inline constexpr std::int32_t sequence = 19;        // 19..25: the sequence of an added column
inline constexpr std::int32_t sequence_words = 7;
inline constexpr std::int32_t sequence_running = 23;  // 23..25: written back after the conversion
inline constexpr std::int32_t sequence_running_words = 3;
inline constexpr std::int32_t caller_words = 26;  // 26, 27: the caller's, carried into the block
inline constexpr std::int32_t key_description = 28;  // at list_base + this; no_description
inline constexpr std::int32_t list_base = 29;
inline constexpr std::int32_t table_words = 6;
inline constexpr std::int32_t no_description = -1;
// Words in use after a reset: the header, one copy entry and the end entry.
inline constexpr std::int32_t reset_words = 44;
// The capacity the ALTER executors give.
inline constexpr std::int32_t standard_capacity = 3000;

// --- Conversion entries ------------------------------------------------------------------------
namespace entry {
inline constexpr std::int32_t kind = alter::step_kind;
inline constexpr std::int32_t offset = alter::step_old_offset;  // in the old record
inline constexpr std::int32_t length = alter::step_length;
inline constexpr std::int32_t old_type = alter::step_source;  // 3..5: type, size, decimals
inline constexpr std::int32_t old_size = 4;
inline constexpr std::int32_t old_decimals = 5;
inline constexpr std::int32_t precision = alter::step_precision;  // a sequence value's
inline constexpr std::int32_t scale = alter::step_scale;
inline constexpr std::int32_t prefix_at = 6;
inline constexpr std::int32_t old_prefix = 7;
inline constexpr std::int32_t produced = alter::step_new_length;
inline constexpr std::int32_t new_type = alter::step_target;  // 9..11: type, size, decimals
inline constexpr std::int32_t new_size = 10;
inline constexpr std::int32_t new_decimals = 11;
inline constexpr std::int32_t new_prefix_at = 12;
inline constexpr std::int32_t new_prefix = 13;
inline constexpr std::int32_t words = alter::step_words;
}  // namespace entry

// Entry kinds.
namespace kind {
inline constexpr std::int32_t end = alter::kind_end;
inline constexpr std::int32_t generated_key = alter::kind_generated_key;
inline constexpr std::int32_t sequence = alter::kind_identity;
inline constexpr std::int32_t left_as_prepared = alter::kind_default;
inline constexpr std::int32_t convert = alter::kind_convert;
inline constexpr std::int32_t new_prefix = alter::kind_new_column;
inline constexpr std::int32_t key_column = alter::kind_copy_key;
inline constexpr std::int32_t key_prefix = alter::kind_copy_3;
inline constexpr std::int32_t copy = alter::kind_copy_4;
}  // namespace kind

// Operation codes.
namespace op {
inline constexpr std::int32_t add_primary_key = 1;
inline constexpr std::int32_t drop_primary_key = 2;
inline constexpr std::int32_t add_key_column = 3;
inline constexpr std::int32_t convert = 7;
inline constexpr std::int32_t add_sequence_column = 8;
inline constexpr std::int32_t add_columns = alter::op_add_column;
inline constexpr std::int32_t drop_column = 10;
inline constexpr std::int32_t load_graft = 11;
inline constexpr std::int32_t drop_lob_column = 12;
}  // namespace op

// The length of a generated key, and the empty key description of a table that gets one.
inline constexpr std::int32_t generated_key_bytes = 12;
inline constexpr std::int32_t empty_description[] = {0, 0, -10};
constexpr std::int32_t description_words(std::int32_t segments) { return 4 * segments + 3; }

}  // namespace tavik::exec::alter_descriptor

// --- The ALTER block: write-set record of the conversion (word k of the record) ----------------
namespace tavik::exec::alter_block {

inline constexpr std::int32_t mode = kernel::conversion_block::mode;  // the code 24 when queued
inline constexpr std::int32_t transaction = 1;
inline constexpr std::int32_t old_table = 2;  // 2..7: descriptor words 1..6
inline constexpr std::int32_t kind = kernel::conversion_block::kind;
inline constexpr std::int32_t record_words = 9;
inline constexpr std::int32_t first_entry = alter::first_step;
inline constexpr std::int32_t entry_words = 11;
inline constexpr std::int32_t defaults = alter::default_area;  // word of the default bytes, 0 none
inline constexpr std::int32_t new_table = 13;                   // 13..18: descriptor words 13..18
inline constexpr std::int32_t new_tbl = kernel::conversion_block::work_entry;
inline constexpr std::int32_t new_tname = kernel::conversion_block::work_check;
inline constexpr std::int32_t new_key_length = kernel::conversion_block::new_key_length;
inline constexpr std::int32_t new_record_length = kernel::conversion_block::new_record_length;
inline constexpr std::int32_t page_sizes = kernel::conversion_block::data_page_bytes;  // 19, 20: 0
inline constexpr std::int32_t sequence = alter::identity_start;  // 21..29: descriptor words 19..27
inline constexpr std::int32_t sequence_running = alter::identity_state;  // 25..27
inline constexpr std::int32_t key_description = kernel::conversion_block::types_at;  // 0 none
inline constexpr std::int32_t list = 31;  // descriptor words from 29 on
// The block's words beyond the descriptor's: a descriptor of n words makes n + 2.
inline constexpr std::int32_t shift = list - alter_descriptor::list_base;
// A block above this many words is refused.
inline constexpr std::int32_t most_words = 4000;

static_assert(old_table + 2 == kernel::conversion_block::entry && old_table + 3 == kernel::conversion_block::check &&
              old_table + 4 == kernel::conversion_block::key_length &&
              old_table + 5 == kernel::conversion_block::record_length);
static_assert(new_table + 1 == kernel::conversion_block::new_type && new_table + 5 == new_record_length &&
              new_tbl == new_table + 2 && new_tname == new_table + 3 && new_key_length == new_table + 4);
static_assert(kernel::conversion_block::index_page_bytes == page_sizes + 1);
static_assert(sequence_running - sequence == alter_descriptor::sequence_running - alter_descriptor::sequence);
static_assert(kernel::conversion_block::compression == sequence + alter_descriptor::caller_words + 1 -
                                                           alter_descriptor::sequence);
static_assert(alter::new_length == new_record_length);

}  // namespace tavik::exec::alter_block
