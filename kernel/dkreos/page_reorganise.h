// Page split and merge, and careful page reorganisation: the routines that keep a
// table's B-tree balanced while a change descends it. A change (record_change.h) calls
// one of them for a page it is about to enter: a page that cannot take one more entry or
// record is split or relieved by a neighbour, a page less than half full is merged with
// or refilled from a neighbour, a full root grows the tree by a level and a root index
// page with a single entry is removed. Every page is treated on the way down, so the
// held parent always has room for one more entry and a change never climbs back up.
//
// Four routines share the decisions and the moves and differ in page format (fixed
// entries, or compressed records with a slot directory) and write protocol: the work
// routines only mark pages changed; the careful routines never overwrite in place a page
// that the tree on disk refers to. At a leaf level they move the changed pages to new
// page ids and register them with the parent (write dependencies, deferred release of
// the old ids); at index levels, and when no release record is left, they move and write
// the pages at once, children before the parent, and free the old ids afterwards. A
// shift's right page whose move has to be completed alone (the left page found no page to
// move to) is registered with the parent and written with it at once, at either level.
//
// This header owns the descent block, the caller's record of the state of one descent
// that the change routines fill and these routines read and update. Its word numbers are
// the kernel's calling contract between these routines and their callers.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "runtime/platform/api.h"

namespace tavik::kernel {

// Function numbers under which these routines report.
namespace fn {
inline constexpr std::int32_t dkreo0 = -113;
inline constexpr std::int32_t dkrev0 = -114;
inline constexpr std::int32_t dkwre0 = -147;
inline constexpr std::int32_t dkwrv0 = -149;
}  // namespace fn

// Descent block: a page request block in front, the search block's words, and the state
// of the descent. Words are numbered from 0.
namespace descent {
inline constexpr std::int32_t databank = request::databank;  // databank control entry
inline constexpr std::int32_t page_id = request::page_id;    // the current page; set before every get
inline constexpr std::int32_t page_bytes = search_block::page_bytes;  // page size of the current level
inline constexpr std::int32_t code = request::code;                   // result of the last page operation
inline constexpr std::int32_t os_error = request::os_error;
inline constexpr std::int32_t key_length = search_block::key_length;
inline constexpr std::int32_t entry_length = search_block::entry_length;  // of the page last searched
inline constexpr std::int32_t position =
    search_block::position;                               // in the page last searched: the entry leading down
inline constexpr std::int32_t fill = search_block::fill;  // of the page last searched
inline constexpr std::int32_t parent_page = 12;  // page id of the parent (printed with index-page errors)
inline constexpr std::int32_t directory_word =
    13;                                     // kernel-area word of the directory record in the held root page
inline constexpr std::int32_t level = 14;   // level of the current page, 1 = the tree's root
inline constexpr std::int32_t height = 15;  // levels of the tree, 1 = the root is a leaf
inline constexpr std::int32_t record_bytes = 16;  // compressed length of the record inserted or grown
inline constexpr std::int32_t index_page_bytes = 17;
inline constexpr std::int32_t data_page_bytes = 18;
inline constexpr std::int32_t compression = search_block::compression;  // 0 = records stored plain
inline constexpr std::int32_t key_description = 23;                     // SQL pool index, 0 = plain bytes
inline constexpr std::int32_t words = 24;
}  // namespace descent

// Words of the directory record that descent::directory_word names, relative to it.
namespace directory_word {
inline constexpr std::int32_t root_page = 0;
inline constexpr std::int32_t height = 1;
}  // namespace directory_word

// A compressed page of page.size() bytes whose header lies in its bounds and whose slots
// start at 16, ascend and end before the fill: every record of it can be moved safely.
bool compressed_page_sound(std::span<const std::uint8_t> page);

// A held page buffer of a known size, read and written through the B-tree page format.
// Offsets are byte offsets in the page; the caller has checked them against its bounds.
class BtreePage {
 public:
  BtreePage(std::int32_t buffer, std::int32_t bytes) : buffer_(buffer), bytes_(bytes) {}

  std::int32_t size() const { return bytes_; }
  std::span<std::uint8_t> bytes() const {
    return {reinterpret_cast<std::uint8_t*>(&kw(buffer_)), static_cast<std::size_t>(bytes_)};
  }
  std::uint8_t* at(std::int32_t offset) const { return bytes().data() + offset; }
  std::int32_t word(std::int32_t offset) const {
    return page_field(bytes(), static_cast<std::size_t>(offset));
  }
  void set_word(std::int32_t offset, std::int32_t value) const {
    set_page_field(bytes(), static_cast<std::size_t>(offset), value);
  }

  std::int32_t entry_length() const { return word(btree_page::entry_length); }
  std::int32_t fill() const { return word(btree_page::fill); }
  void set_fill(std::int32_t fill) const { set_word(btree_page::fill, fill); }
  // Compressed pages: the record count and the slot directory.
  std::int32_t count() const { return page_field(bytes(), btree_page::record_count_offset(bytes_)); }
  void set_count(std::int32_t n) const {
    set_page_field(bytes(), btree_page::record_count_offset(bytes_), n);
  }
  std::int32_t slot_start(std::int32_t i) const {
    return page_field(bytes(), btree_page::slot_offset(bytes_, i));
  }
  void set_slot_start(std::int32_t i, std::int32_t start) const {
    set_page_field(bytes(), btree_page::slot_offset(bytes_, i), start);
  }
  // Where record i ends: the next record's start, or the fill for the last one.
  std::int32_t record_end(std::int32_t i) const { return i < count() ? slot_start(i + 1) : fill(); }

 private:
  std::int32_t buffer_;
  std::int32_t bytes_;
};

}  // namespace tavik::kernel

// --- Reorganise a page before the descent enters it -----------------------------------------
// Arguments: the descent block; the key of the change (its first key-length bytes); the
// caller's parent and current buffer variables. On entry the parent (the databank root
// page for the tree's root) and the current page are held for change; on success the
// parent is still held and the current variable holds the page where the descent goes
// on (its id in block word 1). 0, or a negative kernel error with every page released.
TAVIK_API std::int32_t dkreo0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current);  // fixed pages, careful
TAVIK_API std::int32_t dkrev0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current);  // compressed leaves, careful
TAVIK_API std::int32_t dkwre0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current);  // fixed pages, work databanks
TAVIK_API std::int32_t dkwrv0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current);  // compressed leaves, work databanks
