// Tables and record fetch: the helpers their routines share (pages held through the
// buffer pool, databank control entries and their copy chains, the walk of a databank's
// table directory along its root page chain, open-table entries). Not exported.
//
// Every field read from a page is checked before it steers a walk: a directory chain
// that leaves the file or loops, or a tree page whose figures lie outside the page, is
// a damaged page (err::corrupt), never followed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"

namespace tavik::kernel::table_detail {

// --- Pages -----------------------------------------------------------------------------

// A page held through the buffer pool while the object lives (or until released); a
// page still held at the end is released with the object's release mode.
class Page {
 public:
  Page() = default;
  ~Page() { release(); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Holds the page: 0, or the pool's kernel error (nothing held). Get mode 5 may hold
  // nothing with result 0 (held() tells). Inline: a scan holds a page for every row it
  // steps to, and a read-set append another for every row it records.
  std::int32_t get(std::int32_t databank, std::int32_t page, std::int32_t bytes, std::int32_t mode) {
    release();
    block_ = {};
    block_[request::databank] = databank;
    block_[request::page_id] = page;
    block_[request::page_bytes] = bytes;
    const std::int32_t b = dkget0_c(block_.data(), mode);
    buffer_ = b > 0 ? b : 0;
    if (b < 0) return b;
    release_mode_ = mode == get_mode::read || mode == get_mode::read_if_held ? put_mode::read_release
                                                                             : put_mode::change_release;
    return 0;
  }
  bool held() const { return buffer_ > 0; }
  std::int32_t buffer() const { return buffer_; }
  std::int32_t id() const { return block_[request::page_id]; }
  std::int32_t size() const { return block_[request::page_bytes]; }
  std::int32_t change_count() const { return block_[request::change_count]; }
  std::int32_t* request_block() { return block_.data(); }
  // Inline, as release below: every field of every page held goes through them.
  std::span<std::uint8_t> bytes() const {
    return {reinterpret_cast<std::uint8_t*>(&kw(buffer_)),
            static_cast<std::size_t>(block_[request::page_bytes])};
  }
  std::int32_t field(std::size_t offset) const { return page_field(bytes(), offset); }
  void set_field(std::size_t offset, std::int32_t value) { set_page_field(bytes(), offset, value); }
  // Releases with `mode` (put modes); nothing when nothing is held.
  void release(std::int32_t mode) {
    if (buffer_ > 0) dkput0_c(mode, buffer_);
    buffer_ = 0;
  }
  void release() { release(release_mode_); }
  // The put mode used when the object ends still holding the page.
  void set_release_mode(std::int32_t mode) { release_mode_ = mode; }
  // Writes the held page with a write mode: 0, 1 or the pool's error; a page written
  // with write_mode::through, or whose write failed, is no longer held.
  std::int32_t write(std::int32_t mode);
  // Forgets the buffer (after a routine that released or freed it).
  void forget() { buffer_ = 0; }

 private:
  std::array<std::int32_t, request::words> block_{};
  std::int32_t buffer_ = 0;
  std::int32_t release_mode_ = put_mode::read_release;
};

// --- Databank control entries ------------------------------------------------------------

inline std::int32_t& dbce_word(std::int32_t e, std::int32_t word) { return kw(e + word); }
inline std::int32_t dbce_key_table(std::int32_t e) { return kw(e + dbce_layout(multi_user()).key_table_entry); }
inline bool is_databank(std::int32_t e) {
  return e > 0 && e >= kw(area::first_databank_entry) && e <= kw(area::last_databank_entry);
}
// The first control entry of the databank with this identifier, 0 when it is not open.
std::int32_t databank_by_id(std::int32_t id);
// Usable for reading and writing: open, no error, online.
inline bool databank_usable(std::int32_t e) {
  return is_databank(e) && dbce_word(e, dbce::file_slot) != 0 && dbce_word(e, dbce::error) == 0 &&
         dbce_word(e, dbce::offline) == offline_accessible;
}
// The databank kind word that marks a work databank.
inline constexpr std::int32_t kind_work = 4;
inline constexpr std::int32_t kind_special = 7;

// --- Table directory ------------------------------------------------------------------------

// Where a directory record lies: its root page and its word offset there.
struct DirectorySlot {
  std::int32_t page = 0;
  std::int32_t word = 0;
};

inline constexpr std::int32_t root_page_bytes = databank_page_bytes;
// The longest root page chain a walk follows before it calls the chain a loop.
inline constexpr std::int32_t max_root_pages = 4096;

// Byte offset of a directory record from its word offset, and back.
constexpr std::size_t record_bytes_at(std::int32_t word) { return static_cast<std::size_t>(word) * 4; }
constexpr std::int32_t record_word_at(std::int32_t i) {
  return static_cast<std::int32_t>(directory_record_offset(i) / 4);
}
// A field of the directory record at word offset `word` of a held root page.
inline std::int32_t record_field(const Page& p, std::int32_t word, std::size_t field) {
  return p.field(record_bytes_at(word) + field);
}
inline void set_record_field(Page& p, std::int32_t word, std::size_t field, std::int32_t value) {
  p.set_field(record_bytes_at(word) + field, value);
}

// The four bytes at p as a big-endian signed word (the order keys are stored in).
inline std::int32_t big_endian_word(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                                   static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]));
}

// Walks the root page chain of a databank from `first_page` (get mode `mode`), calling
// visit(page, record word offset) for every record slot; visit returns true to stop
// with the page still held in `page` (or in `held_first`). Result: 1 stopped, 0 at the
// end (nothing held), or an error (-15 unknown structure level, -42 a chain leaving the
// file or looping, a pool error). A caller that already holds the first page passes it
// as `held_first`: it is visited in place and stays held.
template <typename Visit>
std::int32_t walk_directory(std::int32_t databank, std::int32_t first_page, std::int32_t mode, Page& page,
                            Visit visit, Page* held_first = nullptr) {
  std::int32_t id = first_page;
  for (std::int32_t pages = 0; id != 0; ++pages) {
    if (pages >= max_root_pages || id < header_page_id) return err::corrupt;
    const bool own = held_first == nullptr || id != first_page;
    Page& p = own ? page : *held_first;
    if (own) {
      if (const std::int32_t r = page.get(databank, id, root_page_bytes, mode); r != 0) return r;
    }
    // Older structure levels are converted when the databank is opened.
    if (id == header_page_id && p.field(header::structure_level) < structure_level_current) {
      p.release();
      return err::incompatible_version;
    }
    for (std::int32_t i = 0; i < tdr::per_page; ++i) {
      if (visit(p, record_word_at(i))) return 1;
    }
    id = p.field(header::next_directory);
    if (own) page.release();
  }
  return 0;
}

// --- Open-table entries ------------------------------------------------------------------

inline std::int32_t& te(std::int32_t entry, std::int32_t word) { return kw(entry + word); }
// The first usable copy along the entry's chain, the entry itself when there is none.
std::int32_t usable_copy(std::int32_t entry);
// The copy a read of `entry` takes (dksat0_c): the entry itself, or usable_copy while its
// own databank is in error (outside TRANSDB). In line for the usual answer: a scan asks
// for every row it steps to.
inline std::int32_t read_copy(std::int32_t entry) {
  const std::int32_t databank = te(entry, table_entry::databank);
  if (!is_databank(databank) || dbce_word(databank, dbce::error) == 0 ||
      dbce_word(databank, dbce::id) == databank_id::transdb) {
    return entry;
  }
  return usable_copy(entry);
}
// The root page and directory record of the entry (databank, page, word), read from a
// root page held with `mode`: 0, or an error (-50 when the entry has no root page).
std::int32_t hold_directory(std::int32_t entry, std::int32_t mode, Page& root);

// Where an equal-key fetch found its record: the open-table entry read from, the data page
// and the byte offset in it (uncompressed tables only), the table's key and record lengths,
// and table_shape_epoch and the entry's change count as the fetch read them before its
// descent (the epoch before the root page was held, the count with it held). While both
// stand, the tree is the one the fetch read: a change of it moves the count before it
// touches a page (with the root page held for it, so that a descent that read the count
// after it follows behind it on every page), and a page leaves it only through a change
// or through what moves the epoch (a free, a file copied over, an entry given back or
// detached). An update of the same record may then change it where it lies (dkupd1).
// Kept per thread for the last few entries; never more than a hint, taken only with both
// counts and the record's key checked in the page.
struct RememberedPosition {
  // Keys up to this long have the leaf's first and last keys kept with the finding.
  static constexpr std::int32_t bound_bytes = 16;

  std::int32_t entry = 0;  // 0: an empty slot
  std::int32_t page_id = 0;
  std::int32_t position = 0;
  std::int32_t data_page_bytes = 0;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::uint64_t epoch = 0;
  std::uint64_t changes = 0;
  // The leaf's first and last keys as the fetch found them (`bounded`): while both counts
  // stand they are the leaf's, so that a key outside them is sent down at once.
  bool bounded = false;
  std::array<std::uint8_t, bound_bytes> first_key{};
  std::array<std::uint8_t, bound_bytes> last_key{};
};
void remember_position(const RememberedPosition& found);
// The thread's finding for `entry`, or null. Its holder may move the position within the
// page, or take its own update in place into the change count.
RememberedPosition* remembered_position(std::int32_t entry);
// Frees the entry's key description (SQL pool record) and clears the word.
void free_key_description(std::int32_t entry);
// Gives an entry back to the open-table area's free list, with its key description.
void give_back_entry(std::int32_t entry);
// Gives back a replacement entry (a transaction cache) taken off its table's entry: its
// tree dropped and its directory record cleared when it is marked dropped, so that a
// replacement made later under the same id starts from a record of its own lengths. The
// LOB runs its records name lie in `runs_databank`.
void give_back_replacement(std::int32_t replacement, std::int32_t runs_databank);

// --- Collations -----------------------------------------------------------------------------

// Looks a collation up in the collation pool, loading it from the collation table when it
// is not there yet: 0 with its pool index, or the lookup's status (-10361 not loaded,
// -19040 no collation pool).
std::int32_t find_collation(std::int32_t id, std::int32_t& index);

// The key width a type description list (count, collation value, segments, end mark)
// covers when the key-description rows can hold it: at least one segment, kinds 1 to 3
// of either sign, positive lengths, a collation id for the character kinds and none for
// bytes, the end mark after the last segment. -1 for any violation. A description is
// checked with it before anything is built under it.
std::int32_t stored_description_width(const std::int32_t* list);

}  // namespace tavik::kernel::table_detail
