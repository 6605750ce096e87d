// Shared helpers of the transaction routines: write-set cursors, databank lookups and the
// reporting of their errors. Not exported.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::kernel::txn::detail {

static_assert(ws::cursor::record == seq::block::data, "a cursor's record is the sequential block's data");

// A cursor over a sequential table of write-set records: a sequential-table caller
// block whose buffer takes the largest record a data page can hold.
class Cursor {
 public:
  // Largest page of any pool, in words: a stored record never exceeds it.
  static constexpr std::int32_t largest_record_words = pgsize.back() / 4;

  explicit Cursor(std::int32_t entry = 0) : words_(std::make_unique<std::int32_t[]>(buffer_words)) {
    set_table(entry);
  }
  // A cursor whose user reads no word of its record area that was not written since the
  // cursor was made: a read (next, previous, and the sequential reads given data()) writes
  // the words up to the length it delivers and none past them, an append reads the words up
  // to the length given to append_to, which its user writes first, and the user reads past
  // a delivered length only words it wrote itself. Its block words are cleared, the
  // page-sized record area is not. Log and restart-set records are appended one per row a
  // commit applies, and every commit reads its write set's end record: clearing a 64K
  // page's worth each time cost more than the append or the commit's own work.
  struct WrittenOnly {};
  explicit Cursor(WrittenOnly, std::int32_t entry = 0)
      : words_(std::make_unique_for_overwrite<std::int32_t[]>(buffer_words)) {
    std::fill_n(words_.get(), ws::cursor::record, 0);
    set_table(entry);
  }
  // A cursor that only appends records of at most `record_words` words, which its user writes
  // first (as for WrittenOnly): its buffer holds the block words and those alone. A log or
  // restart-set record of a few words is appended for every row a commit applies, and a
  // page-sized buffer taken from the heap and given back each time cost more than the
  // append's own copy. It reads nothing: next and previous refuse it.
  struct AppendOnly {
    std::int32_t record_words;
  };
  explicit Cursor(AppendOnly append, std::int32_t entry = 0)
      : room_(std::max(append.record_words, 0)),
        words_(std::make_unique_for_overwrite<std::int32_t[]>(
            static_cast<std::size_t>(ws::cursor::record + room_))) {
    std::fill_n(words_.get(), ws::cursor::record, 0);
    set_table(entry);
  }
  std::int32_t* data() { return words_.get(); }
  std::int32_t& operator[](std::int32_t w) { return words_[static_cast<std::size_t>(w)]; }
  // Word w of the record in the buffer.
  std::int32_t& rec(std::int32_t w) { return words_[static_cast<std::size_t>(ws::cursor::record + w)]; }
  std::int32_t* record() { return words_.get() + ws::cursor::record; }

  // Names the table (its open-table entry and check word) and forgets the position.
  void set_table(std::int32_t entry) {
    words_[seq::block::entry] = entry;
    words_[seq::block::check] = entry > 0 ? kw(entry + table_entry::key) : 0;
    words_[seq::block::page] = 0;
    words_[seq::block::position] = 0;
  }
  void at(std::int32_t page, std::int32_t position) {
    words_[seq::block::page] = page;
    words_[seq::block::position] = position;
  }
  // The next record (from the start without a position; `mode` read_at reads the record
  // at the position): 0, seq::end_of_table or an error.
  std::int32_t next(std::int32_t mode = seq::read_advance);
  // The previous record (from the end without a position).
  std::int32_t previous();
  // Appends `length` words of this cursor's record to table `entry` with write mode
  // `mode`; the end position is in `end_page`/`end_word`: 0 or an error.
  std::int32_t append_to(std::int32_t entry, std::int32_t length, std::int32_t mode, std::int32_t* end_page,
                         std::int32_t* end_word);
  std::int32_t length() const { return words_[seq::block::length]; }

 private:
  static constexpr std::size_t buffer_words =
      static_cast<std::size_t>(ws::cursor::record + largest_record_words);
  // The record words the buffer holds: largest_record_words but for an append-only cursor.
  std::int32_t room_ = largest_record_words;
  std::unique_ptr<std::int32_t[]> words_;
};

// Truncates sequential table `entry` on every copy to one empty data page.
std::int32_t empty_table(std::int32_t entry);

// True when `e` is the first word of a databank control entry in use.
bool valid_databank_entry(std::int32_t e);
// The databank control entry of databank `id` (its head copy), 0 when it is not open.
std::int32_t databank_by_id(std::int32_t id);
// True when copy `e` is online and without error.
bool copy_usable(std::int32_t e);

// The words of a write-set record that the log keeps: an end record without an XID is
// logged without its databank list.
inline std::int32_t logged_length(const std::int32_t* rec, std::int32_t length) {
  return rec[ws::record::code] == ws::code::end && rec[ws::end_record::xid_length] < 1
             ? ws::end_record::logged_words
             : length;
}

// The kernel operation (dkins1, dkupd1, ...) that a function code applied to a table (the
// record's handle names it) runs: insert, update, delete, drop tree, the column rewrites,
// index create and rebuild, ALTER TABLE conversion; nullptr for every other code.
using TableOperation = void (*)(std::int32_t*);
TableOperation table_operation(std::int32_t code);
// True for the function codes applied as an operation on a table.
inline bool table_operation_code(std::int32_t code) { return table_operation(code) != nullptr; }
// True for every function code a write set may hold.
constexpr bool write_set_code(std::int32_t code) {
  return (code >= ws::code::insert && code <= ws::code::copy_end) ||
         (code >= ws::code::superseded_first && code <= ws::code::superseded_last) || code == ws::code::cancelled;
}

// Hands `code` to the kernel error reporter under `function` with `kind` and returns it.
std::int32_t raise_error(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t value,
                         std::int32_t databank = 0);

// The state entries in use, siblings included (a scan of the entries themselves).
template <typename F>
void for_each_state_entry(F&& visit) {
  const std::int32_t step = state_entry_words();
  for (std::int32_t e = kw(area::first_state_entry); e > 0 && e <= kw(area::last_state_entry); e += step) {
    if (state_word(e, state_entry::number) != 0) visit(e);
  }
}

// The commit group that pages changed for execution number `execution` join: a positive
// sequence also past the counter's wrap (the page routines take positive values as groups).
constexpr std::int32_t commit_group(std::int32_t execution) {
  const std::int32_t g = execution & 0x7FFFFFFF;
  return g != 0 ? g : 1;
}
// Flushes every page waiting in a commit group, of whatever sequence.
inline constexpr std::int32_t all_commit_groups = 0x7FFFFFFF;

// Raises a kernel-area counter (wrap-safe, passing over 0 and -1) and returns its new value.
std::int32_t raise_counter(std::int32_t word);
// Adds `delta` to a kernel-area statistic (atomically in the multi-user build).
void count(std::int32_t word, std::int32_t delta = 1);

}  // namespace tavik::kernel::txn::detail

// The short names the transaction sources share, taken with
// `using namespace txn::detail::names;` inside and outside their anonymous namespace.
namespace tavik::kernel::txn::detail::names {
using databank_detail::dbw;
using txn::state_word;
using txn::detail::Cursor;
using txn::detail::raise_error;
namespace se = txn::state_entry;
namespace st = txn::state;
namespace at = txn::area_txn;
}  // namespace tavik::kernel::txn::detail::names
