// ALTER TABLE record conversion (dkalr1): a table whose record layout changes gets a
// second tree, built in a work table from its records converted by the row access
// layer's conversion descriptor (types/cast/record_conversion.h, interpreted by
// lralrbuilddef1 and lralrbuildrec1); the new tree is then swapped into the table's
// directory record and the old tree dropped. The operation is write-set code 24, and a
// conversion applied again is recognised by the table's record length.
//
// The conversion block is the descriptor itself: its header carries the kernel's words
// below beside the descriptor's own (the words both read are named once, in
// types/cast/record_conversion.h). These word numbers are
// the contract with the row access layer and the write set; they keep their values.
// Words are numbered from 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "types/cast/record_conversion.h"

namespace tavik::kernel {

namespace fn {
inline constexpr std::int32_t dkalr1 = 4;
}  // namespace fn

namespace conversion_block {
inline constexpr std::int32_t mode = 0;   // mode in, result out
inline constexpr std::int32_t entry = 4;  // the table being altered
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record_length = 7;                 // before the change
inline constexpr std::int32_t kind = alter::operation;           // conversion_kind
inline constexpr std::int32_t header_words = alter::first_step;  // the column entries follow the header
inline constexpr std::int32_t new_type = 14;    // type modulo 100; -1 keep; above 10 compressed
inline constexpr std::int32_t work_entry = 15;  // handle of the work table
inline constexpr std::int32_t work_check = 16;  // mode -1: the id of the work table to create (or find)
inline constexpr std::int32_t new_key_length = 17;
inline constexpr std::int32_t new_record_length = alter::new_length;
inline constexpr std::int32_t data_page_bytes = 19;   // 0: chosen from the new record length
inline constexpr std::int32_t index_page_bytes = 20;  // 0: chosen from the new key length
inline constexpr std::int32_t compression = 29;       // in a header of compression_header words or more
inline constexpr std::int32_t types_at = 30;          // in a header of types_header words or more
inline constexpr std::int32_t compression_header = 30;
inline constexpr std::int32_t types_header = 31;
}  // namespace conversion_block

namespace conversion_kind {
inline constexpr std::int32_t defaults = alter::op_add_column;  // new records start from the default values
inline constexpr std::int32_t existing = 11;                    // the new tree is an existing table's
}  // namespace conversion_kind

namespace conversion_mode {
inline constexpr std::int32_t build = -1;  // build and swap
inline constexpr std::int32_t swap = -2;   // release a replaced entry, then swap
inline constexpr std::int32_t check = 0;   // check and attach the key description
}  // namespace conversion_mode

}  // namespace tavik::kernel

// Converts a table's records into a new tree and swaps it in, by the block's mode.
TAVIK_API void dkalr1(std::int32_t* block);
