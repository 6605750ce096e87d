// Shared helpers of the transaction routines (transaction_internal.h).
#include "kernel/dktras/transaction_internal.h"

#include <atomic>

#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel::txn::detail {

using databank_detail::dbw;

std::int32_t Cursor::next(std::int32_t mode) {
  // An append-only buffer holds just its `room_` record words, while a read may deliver a record
  // of up to `largest_record_words` and would write past the end. A cursor made for 8 words is
  // refused here with its block untouched.
  if (room_ < largest_record_words) return err::bad_parameter;  // an append-only cursor
  words_[seq::block::mode] = mode;
  dkgxn0(words_.get());
  return words_[seq::block::mode];
}

std::int32_t Cursor::previous() {
  if (room_ < largest_record_words) return err::bad_parameter;  // an append-only cursor
  words_[seq::block::mode] = 0;
  dkgxp0(words_.get());
  return words_[seq::block::mode];
}

// Borrows this cursor's own block for the append, so the record goes out without a copy and a scan
// under way can continue afterwards. The mode and length words are not put back: length() no
// longer tells the length of the record last read.
std::int32_t Cursor::append_to(std::int32_t entry, std::int32_t length, std::int32_t mode,
                               std::int32_t* end_page, std::int32_t* end_word) {
  const std::int32_t own_entry = words_[seq::block::entry];
  const std::int32_t own_page = words_[seq::block::page];
  const std::int32_t own_position = words_[seq::block::position];
  const std::int32_t own_bytes = words_[seq::block::page_bytes];
  set_table(entry);
  words_[seq::block::mode] = mode;
  words_[seq::block::length] = length;
  dkaps1(words_.get());
  const std::int32_t status = words_[seq::block::mode];
  // Taken before the restore below, because set_table clears page and position.
  if (end_page != nullptr) *end_page = words_[seq::block::page];
  if (end_word != nullptr) *end_word = words_[seq::block::position];
  set_table(own_entry);
  // Has to follow set_table, which would otherwise leave the scan without a position and restart
  // it.
  at(own_page, own_position);
  words_[seq::block::page_bytes] = own_bytes;
  return status;
}

std::int32_t empty_table(std::int32_t entry) {
  std::vector<std::int32_t> block(static_cast<std::size_t>(seq::block::data), 0);
  block[seq::block::mode] = 1;  // truncate: one empty data page stays
  block[seq::block::entry] = entry;
  block[seq::block::check] = kw(entry + table_entry::key);
  dkdrs1(block.data());
  return block[seq::block::mode];
}

bool valid_databank_entry(std::int32_t e) {
  // The id is read only once `e` is known to be an entry.
  return databank_detail::is_databank_entry(e) && dbw(e, dbce::id) != 0;
}

std::int32_t databank_by_id(std::int32_t id) {
  if (id == 0) return 0;
  const std::int32_t e = databank_detail::head_entry(id);
  // Negative results become 0 too, so callers need a single test.
  return e > 0 ? e : 0;
}

bool copy_usable(std::int32_t e) {
  return dbw(e, dbce::offline) == offline_accessible && dbw(e, dbce::error) == 0;
}

std::int32_t raise_error(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t value,
                         std::int32_t databank) {
  dkerr0_c(function, code, kind, &value, databank > 0 ? databank : csp_word(csp::no_databank));
  return code;
}

std::int32_t raise_counter(std::int32_t word) {
  if (!multi_user()) return kw(word) = counter_next(kw(word));
  // If another process changes the word between load and swap, the swap fails and the loop starts
  // from the fresh value. When two callers both load 5, one stores its successor and the other
  // reloads, so they return different numbers.
  for (;;) {
    const std::int32_t old = std::atomic_ref<std::int32_t>(kw(word)).load();
    const std::int32_t next = counter_next(old);
    if (mdrcas_c(&kw(word), old, next) == 0) return next;
  }
}

// A plain sum, unlike raise_counter: it passes over no value, and a negative `delta` lowers the
// word.
void count(std::int32_t word, std::int32_t delta) {
  if (multi_user()) {
    mdrali_c(&kw(word), delta);
  } else {
    kw(word) += delta;
  }
}

}  // namespace tavik::kernel::txn::detail
