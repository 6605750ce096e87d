// Byte layout of compressed records: the codes and limits of both methods.
//
// Compressed records are stored in B-tree and sequential-table pages and read back by
// every later release, so everything here is part of the stored format: the values,
// bit positions and limits must never change. Neither stream has a header of its own;
// the owner of a record keeps its compressed and expanded lengths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik::compress_format {

// Method numbers the storage kernel records with a table.
inline constexpr std::int32_t method_rle = 1;
inline constexpr std::int32_t method_lzm = 2;

// --- Method 1, RLE: items opened by a control byte whose top two bits give the kind.
inline constexpr std::uint8_t rle_kind_mask = 0xC0;
inline constexpr std::uint8_t rle_short_literal = 0x00;  // 00nnnnnn: n + 1 literal bytes
inline constexpr std::uint8_t rle_long_literal = 0x40;   // 01nnnnnn m: (n*256+m) + 65 bytes
inline constexpr std::uint8_t rle_repeat = 0x80;         // 10nnnnnn m: last byte (n*256+m) + 3 more times
inline constexpr std::uint8_t rle_count_mask = 0x3F;     // 11xxxxxx is never written
inline constexpr std::size_t rle_short_literal_max = 64;
inline constexpr std::size_t rle_long_literal_base = 65;
inline constexpr std::size_t rle_repeat_base = 3;
// What the encoder writes at most in one literal run or one repeat item, and the
// fewest equal bytes after a literal byte that it turns into a repeat item.
inline constexpr std::size_t rle_max_run = 16384;
inline constexpr std::size_t rle_min_repeat = 4;

// --- Method 2, LZM: a first literal run, then literal-run and match tokens.
// Varints are base 128, lowest group first, 0x80 on every byte but the last; at most
// five bytes, the fifth giving bits 28..31.
inline constexpr std::uint8_t varint_more = 0x80;
inline constexpr std::size_t varint_max_bytes = 5;

// First run: F = 1..255 bytes, or F = 0 and a varint V for V + 256 bytes.
inline constexpr std::size_t lzm_first_short_max = 255;
inline constexpr std::size_t lzm_first_long_base = 256;

// Literal-run tokens: T = 0x01..0x1F for T + 3 bytes, T = 0 and a varint V for V + 35.
inline constexpr std::uint8_t lzm_long_literal = 0x00;
inline constexpr std::uint8_t lzm_short_literal_last = 0x1F;
inline constexpr std::size_t lzm_short_literal_base = 3;
inline constexpr std::size_t lzm_short_literal_min = 4;
inline constexpr std::size_t lzm_long_literal_base = 35;
// A run of 1..3 literals after a match rides in the low two bits (t) of its last byte.
inline constexpr std::uint8_t lzm_t_mask = 0x03;
inline constexpr std::size_t lzm_t_max = 3;

// Near match, distance 1..8, length >= 3: T = 0010 ddd l (L = length - 3, l = bit 0),
// then L >> 1 in length bytes: 7 bits with 0x80 per continuation byte, then a final byte
// with 5 bits in bits 2..6 and t in bits 0..1; at most four continuation bytes.
inline constexpr std::uint8_t lzm_near = 0x20;
inline constexpr std::size_t lzm_near_max_distance = 8;
inline constexpr std::size_t lzm_near_base = 3;
inline constexpr std::size_t lzm_near_max_continuations = 4;

// Mid match, distance 9..2056 (D = distance - 9, 11 bits).
inline constexpr std::size_t lzm_mid_min_distance = 9;
inline constexpr std::size_t lzm_mid_max_distance = 2056;
// Short form, length 3..8: T = lll ddddd (length = lll + 1, D bits 0..4), then
// Y = D bits 5..10 in bits 2..7 and t.
inline constexpr std::uint8_t lzm_mid_short_first = 0x40;
inline constexpr std::size_t lzm_mid_short_max_length = 8;
// Long form, length >= 9 (L' = length - 9): T = 00110 aaa (L' bits 2..4), then up to four
// 0x80 bytes with L' bits 5..11, 12..18, 19..25, 26..31, then X = 0 bb ddddd (L' bits
// 0..1, D bits 0..4), then Y as in the short form.
inline constexpr std::uint8_t lzm_mid_long = 0x30;
inline constexpr std::size_t lzm_mid_long_base = 9;
inline constexpr std::size_t lzm_mid_long_max_extensions = 4;

// Far match, distance 2057..18440 (E = distance - 2057, 14 bits), length >= 4:
// T = 00111 kkk with length kkk + 3 for kkk 1..7, or kkk = 0 and a varint V for V + 11;
// then P = E bits 0..7, Q = E bits 8..13 in bits 2..7 and t.
inline constexpr std::uint8_t lzm_far = 0x38;
inline constexpr std::size_t lzm_far_min_distance = 2057;
inline constexpr std::size_t lzm_far_max_distance = 18440;
inline constexpr std::size_t lzm_far_short_base = 3;
inline constexpr std::size_t lzm_far_short_max_length = 10;
inline constexpr std::size_t lzm_far_long_base = 11;

// Encoder: hash table of the most recent position per hash of 4 bytes, and the fewest
// equal bytes a candidate needs at a near/mid distance and at a far one.
inline constexpr std::size_t lzm_hash_size = 4096;
inline constexpr std::uint32_t lzm_hash_factor = 31;
inline constexpr std::size_t lzm_min_match_mid = 3;
inline constexpr std::size_t lzm_min_match_far = 4;
inline constexpr std::size_t lzm_hash_bytes = 4;

// Words of the piecewise LZM expansion state that callers keep between calls.
inline constexpr int state_produced = 0;    // output bytes produced so far
inline constexpr int state_input = 1;       // input position
inline constexpr int state_literals = 2;    // literal bytes still to copy
inline constexpr int state_match_from = 3;  // output position of the next match byte
inline constexpr int state_match_left = 4;  // match bytes still to copy
inline constexpr int state_words = 5;

// The record-to-record comparison of LZM records expands the second record into a
// work buffer of this size, so it compares at most this many bytes.
inline constexpr std::size_t lzm_compare_work = 16384;

}  // namespace tavik::compress_format
