// The table descriptor area (TDA): the row access block of one table in the statement data
// area, shared by the row access layer that fills it, the MAE instructions that read and
// reposition it and the storage kernel, whose fetch or change block it embeds.
//
// A TDA is named by the 1-based word index w of its first word in the data area (byte
// 4(w - 1)); its words are counted from 0 at that first word. From word 14 on it holds the
// kernel's fetch or change block: TDA word 14 + k is block word k. The code generators
// address the key and record area by byte (word 29 is byte 116), so every place here is
// part of the compiled-program format and must not move.
#pragma once

#include <cstdint>

namespace tavik::exec::tda {

inline constexpr std::int32_t first_word = 0;         // cleared by RSK
inline constexpr std::int32_t scan_start = 1;         // scan start state (below)
inline constexpr std::int32_t control_record = 2;     // index of the table's control record
inline constexpr std::int32_t access_mode = 3;        // access of the statement on the table: 4 R, 3 W, 1 X
inline constexpr std::int32_t lob_test = 6;           // tested by ILB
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
inline constexpr std::int32_t key_area = 29;          // key and record area from here on
inline constexpr std::int32_t key_area_byte = 4 * key_area;  // 116
inline constexpr std::int32_t header_words = key_area;

// Values of the scan start state.
inline constexpr std::int32_t scan_forward = -1;
inline constexpr std::int32_t scan_backward = -2;
inline constexpr std::int32_t scan_keyed = 1;         // before a keyed read of AGH
inline constexpr std::int32_t scan_kept_by_ign = 21;

// Data-area word (0-based) of TDA word k when the TDA is at 1-based word index w.
constexpr std::int32_t word_of(std::int32_t w, std::int32_t k) { return w - 1 + k; }

}  // namespace tavik::exec::tda

// The group buffer of AGB, AGH and AGE: an SQL-pool record named by a one-word slot of the
// data area (0 before the first AGB), its words counted from 0. Words 0 to 2 are shared by
// the three instructions; the rest belongs to AGH.
namespace tavik::exec::group_buffer {

inline constexpr std::int32_t mode = 0;     // write mode, values below
inline constexpr std::int32_t pending = 1;  // 1 after AGB, 0 while a group waits, -1 written
inline constexpr std::int32_t tda = 2;      // the TDA's word index
// AGH's words: the byte position (from save_areas) of the save area holding the current
// group's record, 0 or second_area(k), and from word 4 the two save areas of a k-byte key.
inline constexpr std::int32_t current_area = 3;
inline constexpr std::int32_t save_areas = 4;
constexpr std::int32_t second_area(std::int32_t key_length) { return 4 * (key_length / 4) + 4; }

inline constexpr std::int32_t write_insert = 1;
inline constexpr std::int32_t write_load = 2;
inline constexpr std::int32_t write_update = 3;

inline constexpr std::int32_t opened = 1;
inline constexpr std::int32_t waiting = 0;
inline constexpr std::int32_t written = -1;

// Bytes of the buffer for a key of `key_length` bytes: two save areas of the key's whole
// words and six words.
constexpr std::int32_t bytes(std::int32_t key_length) { return 8 * (key_length / 4) + 24; }
static_assert(bytes(10) == 4 * save_areas + 2 * second_area(10), "AGH's save areas fill the buffer AGB sizes");

}  // namespace tavik::exec::group_buffer
