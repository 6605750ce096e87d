// B-tree pages: the stored format of every page of a table's tree (index pages, fixed
// data pages, compressed data pages with their slot directory), the caller's search
// block that the key searches fill, and the key description that orders a table's keys.
//
// A table's tree has a height h kept in its directory record (databank_layout.h, tdr);
// h = 0 is an empty table. Levels 1..h-1 are index pages of fixed entries (key + child
// page id), level h holds the data pages. Every index page ends with the key that its
// parent's entry carries for it, the rightmost page of each level with the high key, so
// a search never runs past an index page's last entry.
//
// Page fields are 32-bit little-endian integers at the byte offsets below, read and
// written with page_field/set_page_field; bytes 0-3 belong to the buffer pool. These
// offsets are the stored format of databank files: they cannot change without a
// conversion of every databank. Everything read from a page is checked against the
// page's bounds before use (page_bounds_ok, slot_bounds_ok); a page that fails is
// reported damaged, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/dkdbfs/databank_layout.h"
#include "runtime/files/compress_format.h"

namespace tavik::kernel {

// --- Page header (every B-tree page) ---------------------------------------------------------
namespace btree_page {
inline constexpr std::size_t frame = 0;         // the buffer pool's word; meaningless on disk
inline constexpr std::size_t entry_length = 4;  // index: k + 4; fixed data: record length; compressed: record length
inline constexpr std::size_t fill = 8;          // first byte after the last entry or record
inline constexpr std::size_t next_page = 12;    // data: next page in storage order (0 none); index: 0,
                                                // a parent link while a tree is dropped
inline constexpr std::size_t first_entry = 16;  // entries or records from here, packed in key order
inline constexpr std::int32_t empty_fill = 16;
inline constexpr std::int32_t header_bytes = 16;

// Index entry: the k-byte key, then the child page id.
inline constexpr std::int32_t child_bytes = 4;
constexpr std::int32_t index_entry_length(std::int32_t key_length) { return key_length + child_bytes; }

// Compressed data page: the record count in the page's last word, the slot directory
// (start offset of record i, 1 <= i <= n) growing downwards before it.
constexpr std::size_t record_count_offset(std::int32_t page_bytes) {
  return static_cast<std::size_t>(page_bytes) - 4;
}
constexpr std::size_t slot_offset(std::int32_t page_bytes, std::int32_t slot) {
  return static_cast<std::size_t>(page_bytes) - 4 - 4 * static_cast<std::size_t>(slot);
}
// Free bytes of a compressed page of n records and fill f; a record costs its
// compressed length plus one slot word.
constexpr std::int32_t compressed_free_bytes(std::int32_t page_bytes, std::int32_t n, std::int32_t fill) {
  return page_bytes - 4 * (n + 1) - fill;
}
inline constexpr std::int32_t slot_bytes = 4;
}  // namespace btree_page

// --- Bounds checks of data read from disk ------------------------------------------------------

// Header fields of a fixed page (index or uncompressed data page) of `page_bytes` bytes
// searched with keys of `key_length` bytes: 1 <= e, k <= e, 16 <= f <= P, and the entries
// fill [16, f) exactly.
constexpr bool fixed_page_ok(std::int32_t page_bytes, std::int32_t key_length, std::int32_t entry_length,
                             std::int32_t fill) {
  return entry_length >= 1 && entry_length >= key_length && entry_length <= page_bytes - btree_page::header_bytes &&
         fill >= btree_page::empty_fill && fill <= page_bytes && (fill - btree_page::empty_fill) % entry_length == 0;
}
// Header of a compressed page: 16 <= f, n >= 0, and the slot directory of n slots lies
// at or above f.
constexpr bool compressed_page_ok(std::int32_t page_bytes, std::int32_t count, std::int32_t fill) {
  return count >= 0 && fill >= btree_page::empty_fill && count <= (page_bytes - btree_page::empty_fill) / 4 &&
         btree_page::compressed_free_bytes(page_bytes, count, fill) >= 0;
}

// The bytes [start, end) of compressed record `slot` (1 <= slot <= n) of a page whose
// header passed compressed_page_ok; false when its slot words do not lie within
// [16, fill] in ascending order.
inline bool compressed_record_bounds(std::span<const std::uint8_t> page, std::int32_t count, std::int32_t fill,
                                     std::int32_t slot, std::int32_t& start, std::int32_t& end) {
  const auto page_bytes = static_cast<std::int32_t>(page.size());
  start = page_field(page, btree_page::slot_offset(page_bytes, slot));
  end = slot < count ? page_field(page, btree_page::slot_offset(page_bytes, slot + 1)) : fill;
  return start >= btree_page::empty_fill && start < end && end <= fill;
}

// The compression method of a directory record is one the record coders know (0: none).
// Any other would stop the process in the coders: a record naming one is damaged.
constexpr bool known_compression(std::int32_t method) {
  return method == 0 || method == compress_format::method_rle || method == compress_format::method_lzm;
}

// --- Search block ----------------------------------------------------------------------------
// Words of the caller's block that the key searches read and write; the descent block of
// the change and reorganisation routines and the fetch's own descent share them.
namespace search_block {
inline constexpr std::int32_t page_bytes = 2;
inline constexpr std::int32_t key_length = 8;
inline constexpr std::int32_t entry_length = 9;  // out
inline constexpr std::int32_t position = 10;     // out: byte offset (fixed) or 1-based slot (compressed)
inline constexpr std::int32_t fill = 11;         // out
inline constexpr std::int32_t compression = 22;
inline constexpr std::int32_t words = 23;
}  // namespace search_block

// Results of the searches besides the entry length (found) and 0 (not found).
inline constexpr std::int32_t search_bad_page = -1;  // entry length below 1 or below the key length
// A search answers err::corrupt (-42) for a page whose fill, count or slots lie outside it.

// --- Key description ------------------------------------------------------------------------------
// An SQL pool record (words from 0): the segment count, the table's collation value, then
// one 4-word segment per key column in key order, then the end mark. Index 0 = none.
namespace key_desc {
inline constexpr std::int32_t segment_count = 0;
inline constexpr std::int32_t collation_value = 1;
inline constexpr std::int32_t first_segment = 2;
inline constexpr std::int32_t segment_words = 4;
// Words of a segment.
inline constexpr std::int32_t kind = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t collation_id = 2;
inline constexpr std::int32_t collation_handle = 3;  // SQL pool index of the loaded collation; 0 before loading
inline constexpr std::int32_t end_mark = -10;
// Segment kinds; a negative kind sorts the column descending.
inline constexpr std::int32_t kind_bytes = 1;
inline constexpr std::int32_t kind_char = 2;   // NULL indicator byte + length bytes
inline constexpr std::int32_t kind_nchar = 3;  // NULL indicator byte + 3 bytes per character
// Collation ids from this one up name a loaded collation; below, the segment has none.
inline constexpr std::int32_t first_collation_id = 2;
constexpr std::int32_t record_words(std::int32_t segments) { return first_segment + segments * segment_words + 1; }
// Width in the key of a segment of this kind and length; 0 for an unknown kind.
constexpr std::int32_t segment_width(std::int32_t kind, std::int32_t length) {
  switch (kind) {
    case kind_bytes:
    case -kind_bytes: return length;
    case kind_char:
    case -kind_char: return length + 1;
    case kind_nchar:
    case -kind_nchar: return 3 * length + 1;
    default: return 0;
  }
}
constexpr std::int32_t segment_word(std::int32_t segment) { return first_segment + segment * segment_words; }
}  // namespace key_desc

// Key fill modes of dkigr0_c.
inline constexpr std::int32_t key_fill_low = 0;
inline constexpr std::int32_t key_fill_high = 1;

// The largest uncompressed record, and the work area of a partial decompression.
inline constexpr std::int32_t max_record_bytes = 16376;

// No page size builds a tree deeper than this: a directory record that says more is
// damaged (and a descent never runs longer than this many levels).
inline constexpr std::int32_t max_tree_height = 64;

}  // namespace tavik::kernel
