// Databank file format and the databank control entry.
//
// Every databank is one file of 2048-byte pages, page p at byte 2048 p, numbered from 0.
// This header owns what every kernel routine reads of such a file: the bitmap pages
// (page 0 and every 16256th page after it), the header page (page 1) with the first
// part of the table directory and the key-description table's slot, the table directory
// record, the identifiers of the system databanks, and the control entry in the kernel
// area that describes an open databank or one of its shadows.
//
// Page fields are 32-bit little-endian integers at fixed byte offsets, read and written
// byte by byte (page_field/set_page_field), never through a struct overlay; bytes 0-3 of
// every page belong to the buffer pool. These offsets and values are the stored format
// of databank files: they cannot change without a conversion of every databank.
//
// Control entry words are numbered from 0 at the entry's first word: word k of the entry
// at kernel-area word e is kernel-area word e + k. Words 0 to 13 are the same in both
// builds; from the open state on, the multi-user entry is one word later and carries an
// ENQ/DEQ semaphore (dbce_layout). No caller writes a bare entry word number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavik::kernel {

// --- Pages -------------------------------------------------------------------------------

inline constexpr std::int32_t databank_page_bytes = 2048;
// Bytes 0-3 of every page are not the format's: in memory they hold the buffer's frame
// number and are written out as they stand. The format's fields start after them.
inline constexpr std::size_t page_frame_word_bytes = 4;

// The 32-bit little-endian field at byte `offset` of a page.
constexpr std::int32_t page_field(std::span<const std::uint8_t> page, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(page[offset]) |
                                   static_cast<std::uint32_t>(page[offset + 1]) << 8 |
                                   static_cast<std::uint32_t>(page[offset + 2]) << 16 |
                                   static_cast<std::uint32_t>(page[offset + 3]) << 24);
}

constexpr void set_page_field(std::span<std::uint8_t> page, std::size_t offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  page[offset] = static_cast<std::uint8_t>(v);
  page[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  page[offset + 2] = static_cast<std::uint8_t>(v >> 16);
  page[offset + 3] = static_cast<std::uint8_t>(v >> 24);
}

// --- Bitmap pages --------------------------------------------------------------------------
// Bitmap page n covers pages n to n + 16255; bit k (page n + k) is set while the page is
// in use, most significant bit first: bit 7 - (k mod 8) of byte bits + k / 8.
namespace bitmap {
inline constexpr std::size_t free_count = 4;     // free pages in the range
inline constexpr std::size_t search_hint = 8;    // lowest bit that may be clear; 0 at creation
inline constexpr std::size_t next = 12;          // next bitmap page, or in the last one the last page of the file
inline constexpr std::size_t bits = 16;          // bytes 16-2047
inline constexpr std::int32_t pages_covered = 16256;
inline constexpr std::int32_t new_free_count = pages_covered - 1;        // itself in use
inline constexpr std::int32_t first_new_free_count = pages_covered - 2;  // and the header page
}  // namespace bitmap

constexpr bool is_bitmap_page(std::int32_t page) { return page >= 0 && page % bitmap::pages_covered == 0; }
// The bitmap page that covers a page (page >= 0).
constexpr std::int32_t bitmap_page_of(std::int32_t page) { return page - page % bitmap::pages_covered; }
// Byte offset and mask of bit k (0 <= k < pages_covered) in a bitmap page.
constexpr std::size_t bitmap_byte(std::int32_t k) { return bitmap::bits + static_cast<std::size_t>(k / 8); }
constexpr std::uint8_t bitmap_mask(std::int32_t k) { return static_cast<std::uint8_t>(0x80u >> (k % 8)); }

// Formats a new bitmap page at page number n of a file whose last page (or next bitmap
// page) is `next`: free count, hint 0, bit 0 set; page 0 also marks the header page.
void format_bitmap_page(std::span<std::uint8_t> page, std::int32_t n, std::int32_t next);

// --- Header page (page 1) -----------------------------------------------------------------
inline constexpr std::int32_t header_page_id = 1;

// A page id read from disk (an index entry, a directory record, a chain link) can name a
// page of a table, or of a chain: not a bitmap or the header page, and not `held`, a page
// that the walk holds already (the directory page, a parent, the page beside it), which
// a second hold would take twice. Anything else is a damaged page. 0 names no page held.
constexpr bool child_id_ok(std::int32_t child, std::int32_t held, std::int32_t also_held = 0) {
  return child > header_page_id && !is_bitmap_page(child) && child != held && child != also_held;
}

// A directory record's height 0 marks an empty table, which names no root page. A root
// kept beside it is damage: the table would read as empty, and a first insert would
// build a second tree while the pages of the first stay in use.
constexpr bool empty_mark_ok(std::int32_t height, std::int32_t root_page) {
  return height != 0 || root_page == 0;
}

namespace header {
inline constexpr std::size_t mark = 4;                // databank_mark
inline constexpr std::size_t zero_8 = 8;
inline constexpr std::size_t next_directory = 12;     // next table directory page, 0 when none
inline constexpr std::size_t registry_page = 16;      // log databank: first registry page; else 0
inline constexpr std::size_t created_release = 20;
inline constexpr std::size_t converted_release = 24;  // 0 when never converted
inline constexpr std::size_t structure_level = 28;
inline constexpr std::size_t system_stamp = 32;       // identifies the database
inline constexpr std::size_t databank_id = 36;
inline constexpr std::size_t check_flag = 40;
inline constexpr std::size_t registry_stamp = 44;     // registry timestamp + 1; 0 at creation
inline constexpr std::size_t sequence = 48;           // the databank's incarnation
inline constexpr std::size_t zero_52 = 52;
inline constexpr std::size_t cleared_first = 56;      // bytes 56-67, cleared with the directory
inline constexpr std::size_t cleared_end = 68;
inline constexpr std::size_t directory_area = 68;     // bytes 68-2047: directory records
}  // namespace header

inline constexpr std::int32_t databank_mark = 8;
inline constexpr std::int32_t databank_release = 921;
inline constexpr std::int32_t structure_level_current = 10;
inline constexpr std::int32_t structure_level_oldest = 3;
inline constexpr std::int32_t structure_level_short_records = 9;  // 10-word directory records

// Values of header::check_flag.
namespace check_flag {
inline constexpr std::int32_t closed = 1;          // properly closed
inline constexpr std::int32_t open = 0;            // open, or not closed properly: full check
inline constexpr std::int32_t rebuild_bitmap = -1;
inline constexpr std::int32_t check_data = -2;     // bitmap sound, data pages need checking
}  // namespace check_flag

// --- Table directory records ---------------------------------------------------------------
// 45 records of 44 bytes per directory page, filled from the end: record i (0-based) at
// byte 2004 - 44 i, the last (i = 44) at byte 68. Continuation pages (header::next_directory)
// have the same record area. Byte offsets within a record:
namespace tdr {
inline constexpr std::size_t root_page = 0;
inline constexpr std::size_t height = 4;           // 0 for an empty table
inline constexpr std::size_t key_length = 8;
inline constexpr std::size_t record_length = 12;
inline constexpr std::size_t table_id = 16;        // 0 marks a free record
inline constexpr std::size_t type_digit = 20;
inline constexpr std::size_t status_digit = 24;
inline constexpr std::size_t data_page_bytes = 28;
inline constexpr std::size_t index_page_bytes = 32;
inline constexpr std::size_t compression = 36;
inline constexpr std::size_t collation = 40;       // 0 none; absent at structure level 9
inline constexpr std::size_t bytes = 44;
inline constexpr std::size_t level9_bytes = 40;
inline constexpr std::int32_t per_page = 45;
inline constexpr std::size_t first_record = 2004;
inline constexpr std::int32_t free_id = 0;
inline constexpr std::int32_t status_normal = 1;
inline constexpr std::int32_t status_dropped = 3;
// A status of this or more found at open counts as dropped: such a table (a transaction's
// write or read set, a temporary table) never outlives a restart, nor do its records.
inline constexpr std::int32_t status_dropped_at_open = 2;
}  // namespace tdr

// Byte offset of directory record i (0 <= i < tdr::per_page) in a directory page.
constexpr std::size_t directory_record_offset(std::int32_t i) {
  return tdr::first_record - tdr::bytes * static_cast<std::size_t>(i);
}
constexpr bool directory_record_free(std::span<const std::uint8_t> page, std::int32_t i) {
  return page_field(page, directory_record_offset(i) + tdr::table_id) == tdr::free_id;
}

// The key-description table, kept in the header page's last record slot.
namespace key_table {
inline constexpr std::int32_t slot = tdr::per_page - 1;
inline constexpr std::int32_t table_id = -1;
inline constexpr std::int32_t type_digit = 7;
inline constexpr std::int32_t key_length = 12;
inline constexpr std::int32_t record_length = 24;
}  // namespace key_table

// --- Registry pages (log databank) ---------------------------------------------------------
// One record per databank ever registered. The first registry page is named by the header
// page's header::registry_page, each further one by its bytes 12-15 (0 ends the chain).
namespace registry {
inline constexpr std::size_t next = 12;
inline constexpr std::size_t first_record = 16;
inline constexpr std::size_t record_bytes = 16;
inline constexpr std::int32_t per_page = 127;      // the last at byte 2032
// Byte offsets within a record:
inline constexpr std::size_t id = 0;               // 0: free record
inline constexpr std::size_t timestamp = 4;
inline constexpr std::size_t shadow_sequence = 8;  // a shadow that has not yet taken the timestamp; -1 none
inline constexpr std::size_t state = 12;
inline constexpr std::int32_t settled = 1;
inline constexpr std::int32_t pending = 2;
}  // namespace registry

constexpr std::size_t registry_record_offset(std::int32_t i) {
  return registry::first_record + registry::record_bytes * static_cast<std::size_t>(i);
}

// --- System databank identifiers ---------------------------------------------------------
namespace databank_id {
inline constexpr std::int32_t system = 1;
inline constexpr std::int32_t transdb = 2;
inline constexpr std::int32_t logdb = 3;
inline constexpr std::int32_t sqldb = 4;       // the work databank
inline constexpr std::int32_t first_user = 5;
inline constexpr std::int32_t none = -1;       // a databank opened without an identifier
}  // namespace databank_id

// --- Databank control entry ----------------------------------------------------------------
// Words 0 to 13, the same in both builds.
namespace dbce {
inline constexpr std::int32_t hash_link = 0;        // chain of the databank hash area
inline constexpr std::int32_t id = 1;               // databank identifier, the hash key
inline constexpr std::int32_t next_copy = 2;        // next entry of the same databank (shadows), 0 at the end
inline constexpr std::int32_t use_count = 3;
inline constexpr std::int32_t access_state = 4;     // most restrictive open mode in force
inline constexpr std::int32_t file_slot = 5;        // slot of the open file, 0 when closed
inline constexpr std::int32_t sequence = 6;
inline constexpr std::int32_t kind = 7;
inline constexpr std::int32_t error = 8;            // first kernel error recorded, 0 when none
inline constexpr std::int32_t offline = 9;
inline constexpr std::int32_t check_pending = 10;
inline constexpr std::int32_t alloc_bitmap = 11;    // bitmap page where allocation continues; 0 at open
inline constexpr std::int32_t double_claims = 12;   // chain of doubly claimed pages, 0 when empty
inline constexpr std::int32_t pending_release = 13;

// Counters (offsets from DbceLayout::counters): the bufferpool dump's columns.
inline constexpr std::int32_t count_read = 0;
inline constexpr std::int32_t count_write = 1;
inline constexpr std::int32_t count_swap = 2;
inline constexpr std::int32_t count_allocate = 3;
inline constexpr std::int32_t count_dealloc = 4;
inline constexpr std::int32_t count_extend = 5;
inline constexpr std::int32_t counter_words = 6;

inline constexpr std::int32_t name_bytes = 128;     // blank padded
inline constexpr std::int32_t name_words = name_bytes / 4;
}  // namespace dbce

// Values of dbce::access_state, dbce::kind and dbce::offline.
inline constexpr std::int32_t access_unused = 5;
inline constexpr std::int32_t kind_shadow = 5;
inline constexpr std::int32_t offline_accessible = 0;
inline constexpr std::int32_t offline_shadow_unused = 1;
inline constexpr std::int32_t offline_being_created = 4;

// Values of the open state word.
namespace open_state {
inline constexpr std::int32_t opening = 14;
inline constexpr std::int32_t full_check = 15;
inline constexpr std::int32_t check_in_background = 16;  // multi-user build
inline constexpr std::int32_t checking_data = 17;
inline constexpr std::int32_t abandon_check = 18;        // set by close
inline constexpr std::int32_t failed = 19;
inline constexpr std::int32_t open = 20;
}  // namespace open_state

// The words of an entry that move with the build.
struct DbceLayout {
  std::int32_t words;           // entry size
  std::int32_t open_state;
  std::int32_t key_table_entry; // open-table entry of the key-description table
  std::int32_t counters;        // dbce::counter_words counters
  std::int32_t name;            // dbce::name_words words
  std::int32_t semaphore;       // two words; -1 in the single-user build
};

inline constexpr DbceLayout single_user_dbce{54, 14, 15, 16, 22, -1};
// One word (14) inserted before the open state; words 55 and 58-63 unused.
inline constexpr DbceLayout multi_user_dbce{64, 15, 16, 17, 23, 56};

constexpr const DbceLayout& dbce_layout(bool multi_user) {
  return multi_user ? multi_user_dbce : single_user_dbce;
}

}  // namespace tavik::kernel
