// Databank open, close and services: the helpers they share (control entries and their
// copy chains, pages held through the buffer pool, the bitmap chain, the check flag on
// close). Not exported.
//
// Every field read from a databank page is checked before it steers a walk: a bitmap
// chain or a directory chain that leaves the file or loops is a corrupt databank.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"

namespace tavik::kernel::databank_detail {

// --- Control entries ---------------------------------------------------------------------

inline const DbceLayout& entry_layout() { return dbce_layout(multi_user()); }
// Word `word` of the databank control entry `e`.
inline std::int32_t& dbw(std::int32_t e, std::int32_t word) { return kw(e + word); }
inline std::int32_t& open_state_of(std::int32_t e) { return kw(e + entry_layout().open_state); }
inline std::int32_t& key_table_of(std::int32_t e) { return kw(e + entry_layout().key_table_entry); }

// --- Multi-user build ----------------------------------------------------------------------
// Open, create, close and the services that look entries up hold the databank control
// area's semaphore for the whole call: entries are found, joined, set up and given back
// under it, and an entry cannot leave while a call works on it. An open re-reads a
// databank and runs the registry check inside itself, so a thread that already holds the
// semaphore passes through; a routine of another module that an open or close calls
// must not take it. A control entry's own semaphore guards its pending release list
// (the pool takes it when pages are allocated and released) and the calls' changes of
// its open state and error word; it is held only for those words, never across page
// work. A background data-page check holds no semaphore of the entry: it and the close
// that stops it agree through the open state, changed atomically (abandon_check).
class DatabankAreaHold {
 public:
  // In line: the single-user build takes no semaphore, and a read-set append passes here
  // for every row it records.
  DatabankAreaHold() {
    if (multi_user()) take();
  }
  ~DatabankAreaHold() {
    if (taken_) give_back();
  }
  DatabankAreaHold(const DatabankAreaHold&) = delete;
  DatabankAreaHold& operator=(const DatabankAreaHold&) = delete;

 private:
  void take();
  void give_back();
  bool taken_ = false;
};

// The first word of the ENQ/DEQ semaphore of entry `e` (multi-user build).
inline std::int32_t entry_semaphore(std::int32_t e) { return e + entry_layout().semaphore; }

// Adds `delta` to a counter word that other threads change too: atomically in the
// multi-user build.
void count_up(std::int32_t& word, std::int32_t delta = 1);

// True when `e` is the first word of a databank control entry of the area.
bool is_databank_entry(std::int32_t e);
// The first entry of the databank with identifier `id`, 0 when it is not open.
std::int32_t head_entry(std::int32_t id);
// From `e` along the copy chain: the first copy with that sequence number (any with -1),
// 0 when none.
std::int32_t copy_with_sequence(std::int32_t e, std::int32_t sequence);
// The copy of an identifier and sequence number, or -45 (not open) or -47 (no such
// copy); reported to the caller only under `function`.
std::int32_t find_copy(std::int32_t function, std::int32_t id, std::int32_t sequence);

// A report of `code` with a value (or nothing) for the databank of `entry`.
void report_value(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t value,
                  std::int32_t entry);

// --- Pages -------------------------------------------------------------------------------

// A 2048-byte page of a databank held through the buffer pool while the object lives;
// released unchanged unless written. A read hold is released as one (the multi-user
// pool's semaphores tell the two apart).
class HeldPage {
 public:
  HeldPage(std::int32_t databank, std::int32_t page, std::int32_t mode);
  ~HeldPage();
  HeldPage(const HeldPage&) = delete;
  HeldPage& operator=(const HeldPage&) = delete;

  // 0, or the pool's kernel error when the page could not be held.
  std::int32_t result() const { return buffer_ > 0 ? 0 : block_[request::code]; }
  std::int32_t os_error() const { return block_[request::os_error]; }
  std::span<std::uint8_t> bytes();
  // Writes the page at once and releases it: 0 or the pool's kernel error.
  std::int32_t write();

 private:
  std::array<std::int32_t, request::words> block_{};
  std::int32_t buffer_ = 0;
  bool read_hold_ = false;
};

// --- Header page ---------------------------------------------------------------------------

// Writes the key-description table's record into the header page's last record slot, as
// a new databank carries it.
void write_key_table_record(std::span<std::uint8_t> page);

// --- Bitmap chain ------------------------------------------------------------------------

// The bitmap pages of a databank, read in turn.
struct BitmapChain {
  std::int32_t last_bitmap = 0;       // the last bitmap page
  std::int32_t last_page = 0;         // its bytes 12-15: the file's last page
  std::int32_t pages_in_use = 0;      // over all bitmap pages
  std::int32_t highest_in_use = 0;    // the last set bit of the last bitmap page (as a page id)
  std::int32_t previous_bitmap = -1;  // the bitmap page before the last, -1 when none
  std::int32_t result = 0;            // 0 or a kernel error (-49 for a damaged chain)
};
// A damaged chain is reported under `function` as -49.
BitmapChain walk_bitmaps(std::int32_t databank, std::int32_t function);
// The highest page id whose bit is set in bitmap page `n`, n itself when none but it.
std::int32_t highest_set(std::span<const std::uint8_t> bitmap_page, std::int32_t n);

// --- Files -------------------------------------------------------------------------------

// Closes the file slot; with `remove` the file goes too. The file layer's status.
std::int32_t close_file(std::int32_t slot, bool remove, std::int32_t* os_error);
// Cuts the databank's file after page `last`: the file layer's status.
std::int32_t cut_file(std::int32_t databank, std::int32_t last);
// Writes and forgets the buffered pages of the databank.
void flush_and_forget(std::int32_t databank);

}  // namespace tavik::kernel::databank_detail
