// The record-conversion descriptor of ALTER TABLE: the word array in which the row access
// layer describes how an old record becomes a record of the new layout, step by step
// from left to right. The record builders (types/cast/alter_rebuild.h) read it and write
// only its identity-column words.
//
// The word positions below are shared by the layers that build and read the descriptor
// (row access layer, storage kernel, this module) and must not change. Word indexes count
// from 0.
#pragma once

#include <cstdint>

namespace tavik::alter {

// Header words.
inline constexpr int operation = 8;        // operation kind
inline constexpr int first_step = 10;      // word index of the first step
inline constexpr int default_area = 12;    // word index of the default values (bytes, back to back)
inline constexpr int new_length = 18;      // byte length of the new record
// The identity-column state, in the sequence generator's terms.
inline constexpr int identity_start = 21;
inline constexpr int identity_limit = 22;
inline constexpr int identity_increment = 23;
inline constexpr int identity_no_repeat = 24;
inline constexpr int identity_state = 25;  // updated
inline constexpr int identity_value = 26;  // receives each value
inline constexpr int identity_wraps = 27;  // updated

inline constexpr std::int32_t op_add_column = 9;  // the only operation with a default record

// Step words (14 per step).
inline constexpr int step_words = 14;
inline constexpr int step_kind = 0;
inline constexpr int step_old_offset = 1;  // byte offset of the column in the old record
inline constexpr int step_length = 2;      // byte length in both records
inline constexpr int step_source = 3;      // words 3..7: source column type descriptor
inline constexpr int step_precision = 4;   // identity steps: precision of the number
inline constexpr int step_scale = 5;       // identity steps: its scale
inline constexpr int step_new_length = 8;  // byte length in the new record
inline constexpr int step_target = 9;      // words 9..13: target column type descriptor

// Step kinds.
inline constexpr std::int32_t kind_end = -1;
inline constexpr std::int32_t kind_generated_key = 1;
inline constexpr std::int32_t kind_identity = 2;
inline constexpr std::int32_t kind_default = 3;
inline constexpr std::int32_t kind_convert = 4;
inline constexpr std::int32_t kind_new_column = 5;
inline constexpr std::int32_t kind_copy = 6;
inline constexpr std::int32_t kind_copy_key = 7;  // copy after a NULL check
inline constexpr std::int32_t kind_copy_2 = 8;
inline constexpr std::int32_t kind_copy_3 = 9;
inline constexpr std::int32_t kind_copy_4 = 10;

}  // namespace tavik::alter
