// Key comparison and key search in B-tree pages: keys compared as bytes or segment by
// segment under a table's key description (collations through the collation routines,
// compressed records decoded only as far as the compared segments reach), the
// power-of-two binary searches of fixed and compressed pages, the first-entry check, and
// the key fill that builds the lowest and highest key with a given prefix.
//
// The searches touch only the page they are given; every fill, count and slot offset
// taken from it is checked against the page size in the search block first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "kernel/dkfnd0s/btree_page_layout.h"
#include "runtime/platform/api.h"

namespace tavik::kernel {

// Function numbers under which these routines report.
namespace fn {
inline constexpr std::int32_t dkccr0 = -12;
inline constexpr std::int32_t dkczr0 = -36;
inline constexpr std::int32_t dkfnd0 = -60;
inline constexpr std::int32_t dkfnv0 = -61;
inline constexpr std::int32_t dkffd0 = -57;
inline constexpr std::int32_t dkffv0 = -58;
inline constexpr std::int32_t dkigr0 = -84;
inline constexpr std::int32_t dkigr1 = 38;
inline constexpr std::int32_t dkctk1 = -156;
inline constexpr std::int32_t dkgcv1 = -157;
}  // namespace fn

// Words of the statement machine's key-range block (dkigr1).
namespace range_block {
inline constexpr std::int32_t from = 1;
inline constexpr std::int32_t mode = 5;  // in; result out
inline constexpr std::int32_t entry = 9;
inline constexpr std::int32_t check = 10;
inline constexpr std::int32_t to = 11;
inline constexpr std::int32_t key = 15;
}  // namespace range_block

// Words of the comparison blocks (dkctk1, dkgcv1).
namespace compare_block {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t entry = 4;
inline constexpr std::int32_t check = 5;
inline constexpr std::int32_t key_length = 6;
inline constexpr std::int32_t record = 10;
}  // namespace compare_block

// The words of the key description at SQL pool index `index` (null for 0).
const std::int32_t* key_description_words(std::int32_t index);

// Whether two keys of `length` bytes of the table whose handle a comparison block holds
// (dkctk1's block) compare equal exactly when their bytes are the same: no segment compares
// under a collation, and the segments end at the key's length. False for an invalid handle.
bool keys_equal_as_bytes(const std::int32_t* block, std::int32_t length);

// --- Keys of plain bytes ------------------------------------------------------------------------
// Compared as unsigned numbers whose order is the bytes' order (the engine runs on
// little-endian hosts only).
namespace plain_key {
static_assert(std::endian::native == std::endian::little);

template <typename Word>
Word ordered_word(const std::uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (sizeof w == 4) return __builtin_bswap32(w);
  return __builtin_bswap64(w);
}

template <typename Word>
std::int32_t compare_words(const std::uint8_t* a, const std::uint8_t* b) {
  const Word x = ordered_word<Word>(a);
  const Word y = ordered_word<Word>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Keys of 5 to 7 bytes (a decimal number of up to 10 digits) as two 4-byte words
// overlapping over 8 - length bytes: the bytes they share are equal once the first word
// compares equal.
inline std::int32_t compare_two_words(const std::uint8_t* a, const std::uint8_t* b, std::int32_t length) {
  if (const std::int32_t c = compare_words<std::uint32_t>(a, b); c != 0) return c;
  return compare_words<std::uint32_t>(a + length - 4, b + length - 4);
}
}  // namespace plain_key

// Compares two keys of plain bytes over `length` bytes: -1, 0, 1. Inlined into the
// searches, where it runs once for every probe of a page, and into the range check of
// the leaf a change reaches.
[[gnu::always_inline]] inline std::int32_t compare_plain_keys(const std::uint8_t* a, const std::uint8_t* b,
                                                              std::int32_t length) {
  using plain_key::compare_words;
  // Integer keys of 4 and 8 bytes are the common case: compared as one word each
  // rather than through a library call.
  if (length == 4) return compare_words<std::uint32_t>(a, b);
  if (length == 8) return compare_words<std::uint64_t>(a, b);
  if (length > 32) {
    const int c = std::memcmp(a, b, static_cast<std::size_t>(length));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Short keys (a transaction cache key is a base key and a 12-byte tag) go 8 bytes at
  // a time, the last word overlapping the one before it; keys of 5 to 7 bytes in two
  // 4-byte words overlapping so; below 4 bytes, byte by byte. Where the words overlap, the
  // bytes they share are equal once the first compares equal.
  if (length >= 8) {
    std::int32_t at = 0;
    for (; at + 8 < length; at += 8) {
      if (const std::int32_t c = compare_words<std::uint64_t>(a + at, b + at); c != 0) return c;
    }
    return compare_words<std::uint64_t>(a + length - 8, b + length - 8);
  }
  if (length > 4) return plain_key::compare_two_words(a, b, length);
  for (std::int32_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// The bytes a key description's segments cover together, or -1 when a segment has an
// unknown kind or a length outside 1..max_record_bytes, the segments reach past
// max_record_bytes, or the end mark is missing: descriptions are read from disk.
std::int32_t key_description_width(const std::int32_t* description);

// Compares two plain keys over `length` bytes: -1, 0, 1. Bytes unsigned without a key
// description (null), else segment by segment (a bad kind or a failed collation
// comparison stops the process).
std::int32_t compare_keys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t length,
                          const std::int32_t* description);

// Compares compressed record `record` (its bytes up to the end of its page or record) with
// a plain key over `length` bytes: -1, 0, 1, or err::corrupt when the record does not
// decode to `length` bytes within its bytes.
std::int32_t compare_compressed_key(std::span<const std::uint8_t> record, const std::uint8_t* key,
                                    std::int32_t length, std::int32_t method, const std::int32_t* description);

// A data page reached through an index entry holds keys of that entry's range only: its
// first key after `lower` (the entry before the chosen one, nullptr at the tree's left
// edge or where no key before is known) and its last key at most `upper` (the chosen
// entry's key, nullptr where none is known). A sound page of another range (pages
// swapped, a child id or a chain link changed) would otherwise answer "no key here" and
// its records would be passed over or changed in the wrong place. Keys of `key_length`
// bytes under the table's key description (SQL pool index, 0 none); `method` 0 for
// fixed entries, else the compression method. False for a page whose header or record
// does not hold, or a key outside the range. Two comparisons at most.
bool leaf_keys_in_range(std::span<const std::uint8_t> page, std::int32_t key_length, std::int32_t method,
                        std::int32_t key_description, const std::uint8_t* lower, const std::uint8_t* upper);

// leaf_keys_in_range of a fixed-entry data page whose caller has checked its header
// (fixed_page_ok) and found it not empty: `first` and `last` are its first and last
// entries. The change checks every leaf it reaches so; plain keys are compared in line.
bool described_leaf_keys_in_range(const std::uint8_t* first, const std::uint8_t* last,
                                  std::int32_t key_length, std::int32_t key_description,
                                  const std::uint8_t* lower, const std::uint8_t* upper);
inline bool fixed_leaf_keys_in_range(const std::uint8_t* first, const std::uint8_t* last,
                                     std::int32_t key_length, std::int32_t key_description,
                                     const std::uint8_t* lower, const std::uint8_t* upper) {
  if (key_description > 0) {
    return described_leaf_keys_in_range(first, last, key_length, key_description, lower, upper);
  }
  return (lower == nullptr || compare_plain_keys(first, lower, key_length) > 0) &&
         (upper == nullptr || compare_plain_keys(last, upper, key_length) <= 0);
}

// dkfnd0_c for a page whose lines the caller's thread has just read (the leaf of its last
// lookup): the page's lines are not asked for ahead of the search.
std::int32_t find_in_cached_fixed_page(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                       std::int32_t key_description);

// The mapping of a search failure to the kernel code the callers report: the
// corrupt index (-63) or data page (-65) for a bad entry length, -42 for a damaged page.
constexpr std::int32_t search_failure_code(std::int32_t result, bool data_level) {
  if (result == search_bad_page) return data_level ? -65 : -63;
  return result;
}

}  // namespace tavik::kernel

// --- Key comparison ------------------------------------------------------------------------
// -1, 0, 1 for a before, equal to or after b over `length` bytes.
TAVIK_API std::int32_t dkccr0_c(const std::uint8_t* a, std::int32_t a_offset, const std::uint8_t* b,
                                std::int32_t b_offset, std::int32_t length, std::int32_t key_description);
// The same with a the compressed record at page + record offset (method 2), decoded only
// as far as the compared segments reach; the record's bytes end at the page's fill at
// most (`page` is the page start; its size is the largest page, 65536 bytes, unless the
// record offset says less).
TAVIK_API std::int32_t dkczr0_c(const std::uint8_t* page, std::int32_t record_offset, const std::uint8_t* key,
                                std::int32_t key_offset, std::int32_t length, std::int32_t key_description);

// --- Searches in one page ----------------------------------------------------------------------
// Block: the search block (btree_page_layout.h). Results: the entry length when the key
// is found, 0 when not (position = the insertion point), search_bad_page (-1), or
// err::corrupt (-42) for a page whose fill, count or slots lie outside it.
TAVIK_API std::int32_t dkfnd0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description);
TAVIK_API std::int32_t dkfnv0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description);
// The key against the page's first entry: -1 when the key is after it; else the block
// gets entry length, position 16 or slot 1 and the fill, and the result is the entry
// length when equal, else 0 (or -42 for a damaged page).
TAVIK_API std::int32_t dkffd0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description);
TAVIK_API std::int32_t dkffv0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description);

// --- Key fill --------------------------------------------------------------------------------
// Bytes [from, to) of the key at buffer + offset become the lowest (mode 0) or highest
// (mode 1) fill; 0, -86 for a bad mode, -55 for an unknown segment kind.
TAVIK_API std::int32_t dkigr0_c(std::int32_t mode, std::int32_t key_description, std::uint8_t* buffer,
                                std::int32_t offset, std::int32_t from, std::int32_t to);
// Statement-machine entry: handle in words 9-10, mode in / result out word 5, from word 1,
// to word 11, key from word 15.
TAVIK_API void dkigr1(std::int32_t* block);

// --- Handle-based comparisons ------------------------------------------------------------------
// The record held in the block (from word 10; key length word 6; handle words 4-5)
// against `key`: 2 before, 3 equal, 4 after; -46 for an invalid handle.
TAVIK_API std::int32_t dkctk1(std::int32_t* block, const std::uint8_t* key);
// The table's collation value into *value; block word 0 = 0 or -46.
TAVIK_API void dkgcv1(std::int32_t* block, std::int32_t* value);
