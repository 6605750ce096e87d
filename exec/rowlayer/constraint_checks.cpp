// The constraint checks of row changes (see the header). The lookups run with the session's
// TRANSACTION_VIEW at 2 and its CURSOR_ORDER_NUMBER at the largest value, so that every
// change the transaction made so far counts; both are restored before a check returns.
#include "exec/rowlayer/constraint_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::exec::rowlayer {

namespace {

namespace ws = kernel::ws;

// Record kinds of the read set and the check set.
constexpr std::int32_t kind_row = ws::read_code::by_key;
constexpr std::int32_t kind_key_absent = ws::read_code::by_key_only;
constexpr std::int32_t kind_range_empty = ws::read_code::prefix;
// The kinds from -10 to -13 go only into the check set, through check_record; the three above go
// only into the read set, through read_record.
constexpr std::int32_t kind_unique_present = -10;
constexpr std::int32_t kind_parent_missing = -11;
constexpr std::int32_t kind_child_present = -12;
constexpr std::int32_t kind_primary_present = -13;

// dkcht1 answers and its mode; dkchk1's answer for a present key.
constexpr std::int32_t pending_mode = kernel::txn::read_mode::pending_check;
constexpr std::int32_t pending_none = kernel::txn::check_status::nothing;
constexpr std::int32_t pending_present = kernel::txn::check_status::image;
constexpr std::int32_t pending_deleted = kernel::txn::check_status::deleted;
// Shares its value with a fetch's not-found code, yet from dkchk1 it means that the key exists;
// by_committed takes 0 as absent.
constexpr std::int32_t committed_present = kernel::fetch_not_found;
constexpr std::int32_t dkctk1_equal = 3;

// Get function and modes of the lookups.
constexpr std::int32_t get_committed_next = 11;
constexpr std::int32_t get_range_start = 15;
constexpr std::int32_t mode_at = 1;
constexpr std::int32_t mode_equal = 2;
constexpr std::int32_t mode_after = -2;
// A continuation code above this one: a committed row, a cache row nobody's statement
// changed, or nothing found (the negative codes read as unsigned).
constexpr std::uint32_t last_own_code = 6;

constexpr std::int32_t view_own = full_view;
constexpr std::int32_t view_committed = 3;
constexpr std::int32_t doomed = 2;
constexpr std::uint8_t null_indicator = 0xFF;
constexpr std::uint8_t low_fill = 0;  // dscsp2 byte 8, the binary fill

// The cast folds two tests into one: -1 becomes 4294967295 and 7 stays 7, both above 6, while 0 to
// 6 answer false. The checks use the answer to decide whether a lookup's result belongs in the
// read set.
bool continuation_committed(std::int32_t code) { return static_cast<std::uint32_t>(code) > last_own_code; }

// The index record's leading columns of `row` (the items before the first of kind 1 or 2)
// into `out`; answers their length, or -1 when one of them is NULL and `nulls` says so.
std::int32_t leading_columns(std::int32_t icb_index, const std::uint8_t* row, std::uint8_t* out, bool stop_at_null,
                             bool invert = true) {
  std::array<IndexItem, max_index_items> items;
  const std::int32_t n = index_items(icb_index, items);
  std::int32_t leading = 0;
  while (leading < n && xd::is_leading(items[leading].kind)) ++leading;
  for (std::int32_t i = 0; i < leading; ++i) {
    // A first byte of 0xFF marks the column NULL. The test runs over all leading columns before
    // anything is written, so `out` is untouched when -1 is returned.
    if (stop_at_null && row[items[i].offset] == null_indicator) return -1;
  }
  // The plain form takes the column bytes as the row holds them. Each copy is `length` bytes but
  // the position advances by item_width, so any gap between the two keeps the caller's bytes;
  // callers therefore fill the buffer with low_fill first.
  if (!invert) {
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < leading; ++i) {
      std::memcpy(out + at, row + items[i].offset, static_cast<std::size_t>(items[i].length));
      at += item_width(items[i]);
    }
    return at;
  }
  // The span is cut to the leading items, so the table's key columns that follow them in an index
  // record are not written and the caller's fill stands in their place.
  return build_index_record(std::span<const IndexItem>(items.data(), static_cast<std::size_t>(leading)), row, out);
}

// Appends the area's image as a read-set record of `kind` (an empty key range with its
// `range` length): 0 or a re-based error (the transaction doomed).
std::int32_t read_record(AccessArea& area, std::int32_t* tp, std::int32_t kind, std::int32_t range = 0) {
  // Without a transaction there is no read set to extend, and the check goes on as if the record
  // had been written.
  if (tp == nullptr) return 0;
  if (kind == kind_range_empty) area.after_key() = range;
  // The status word, which elsewhere carries a lookup's mode and answer, holds the record's kind
  // here, so a lookup's answer must be read out before its area is recorded.
  area[tda::status] = kind;
  // A key range's record includes the word after the key, which holds the range's length.
  area[tda::row_buffer_words] = key_record_words(area[tda::key_length]) + (kind == kind_range_empty ? 1 : 0);
  area[tda::read_set_transaction] = tp[tp::transaction_number];
  area[tda::cache_sequence] = tp[tp::tss];
  const std::int32_t r = append_tda(area.data(), tp, tp::rs_queue);
  if (r < 0) {
    // A read that could not be recorded can no longer be validated, so the transaction is marked
    // before the error is handed back. Callers must still pass the negative result on.
    tp[tp::transaction_state] = doomed;
    return rebase(r);
  }
  return 0;
}

// Appends the area's image as a check-set record of `kind`. A constraint's record carries
// its ICB in the word after the key (one word longer); the evaluation puts the key-range
// length there once it has read the ICB. 0 or the error.
std::int32_t check_record(AccessArea& area, std::int32_t* session, std::int32_t kind, std::int32_t icb_index) {
  area[tda::status] = kind;
  std::int32_t words = key_record_words(area[tda::key_length]);
  if (icb_index != 0) {
    // This overwrites whatever follows the key in the row buffer. The area must therefore be a
    // scratch copy and not the caller's TDA.
    area.after_key() = icb_index;
    ++words;
  }
  area[tda::row_buffer_words] = words;
  duwcs0(area.data(), session);
  // The append leaves its answer in this word. It is returned as it stands, without rebase, and
  // callers treat only a negative value as an error.
  return area[tda::append_block];
}

// The TDA-shaped areas of a table and one of its indexes for a lookup through the index.
struct IndexPair {
  AccessArea table;
  AccessArea index;
  // An `icb_index` of 0 is allowed: duche0_c passes it when the parent is found by its primary
  // key, and the index area then stays without identification and unused.
  IndexPair(std::int32_t table_block, std::int32_t icb_index, std::int32_t flag, bool index_only)
      : table(table_block, flag), index(icb_index, flag) {
    // The same word has two uses: in the table's area it carries `index_only` as 1 or 0, in the
    // index's area the table's TNAME. Callers pass index_only when the ICB's dirty word is 0.
    table[tda::base_tname] = index_only ? 1 : 0;
    table[tda::get_function] = get_committed_next;
    const std::int32_t* t = record(table_block);
    index[tda::base_tname] = t != nullptr ? t[tcb::tname] : 0;
  }
};

void set_result(std::int32_t* tda, std::int32_t result) { tda[tda::status] = result; }

void raise_read_count(std::int32_t* session) {
  // Outside a transaction there is no counter and nothing is counted.
  if (std::int32_t* tp = transaction_of(session); tp != nullptr) ++tp[tp::transaction_read_count];
}

// dkcht1 on the TDA's cache block with order limit `limit`: the answer and the change's
// order number.
std::int32_t pending(std::int32_t* t, std::int32_t tss, std::int32_t limit, std::int32_t& order) {
  // All three inputs are set on every call because the status word is both the mode going in and
  // the answer coming out. A second call with another limit, as duchp0_c makes, would otherwise
  // pass the first answer as its mode.
  t[tda::cache_sequence] = tss;
  t[tda::cursor_order_limit] = limit;
  t[tda::status] = pending_mode;
  dkcht1(t + tda::cache_block);
  order = t[tda::change_order_number];
  return t[tda::status];
}

// dkchk1 of the committed table with the TDA's key.
std::int32_t committed(std::int32_t* t) {
  t[tda::status] = -1;
  // The kernel block starts at the status word here, not at cache_block as in `pending`, so this
  // call too replaces the status word with its answer.
  dkchk1(t + tda::status);
  return t[tda::status];
}

}  // namespace

std::int32_t own_key_bytes(const std::int32_t* icb_record) {
  const std::int32_t* t = record(icb_record[icb::tcb]);
  // An index key ends with the table's key, so the difference is the length of the index's own
  // columns: with an index key of 8 bytes over a table key of 4, the answer is 4. It is the range
  // length recorded for an empty key range.
  return icb_record[icb::keylen] - (t != nullptr ? t[tcb::keylen] : 0);
}

// --- Access areas ---------------------------------------------------------------------------------

AccessArea::AccessArea(std::int32_t block, std::int32_t transaction_flag) {
  // `block` may be a TCB or an ICB: both are read through the tcb offsets, so LID to RECLEN must
  // lie at the same place in both records. An index naming no record gives an area with record
  // length 0 and no identification.
  const std::int32_t* b = record(block);
  const std::int32_t reclen = b != nullptr ? b[tcb::reclen] : 0;
  // The four spare words cover the rounding of the division and the word that after_key addresses.
  // A record of 10 bytes gets 2 + 4 words from key_area on, of which the row fills 3; with a key
  // as long as the record, after_key is the fourth.
  std::int32_t* w = words_.assign(static_cast<std::size_t>(tda::key_area + std::max(reclen, 0) / 4 + 4));
  w[tda::control_record] = block;
  w[tda::transaction_flag] = transaction_flag;
  if (b != nullptr) std::copy(b + tcb::lid, b + tcb::reclen + 1, w + tda::lid);
  w[tda::row_buffer_words] = tda::row_buffer_size(reclen);
}

AccessArea::AccessArea(const std::int32_t* t) {
  const std::int32_t reclen = std::max(t[tda::record_length], 0);
  std::int32_t* w = words_.assign(static_cast<std::size_t>(tda::key_area + reclen / 4 + 4));
  // The copy takes the header words and the row, so a record can be made from the image while the
  // caller's TDA keeps its status, row and buffer length.
  std::copy(t, t + tda::key_area + (reclen + 3) / 4, w);
}

std::int32_t& AccessArea::after_key() {
  std::int32_t* w = words_.data();
  // The key is rounded up to whole words: a key of 10 bytes fills 3, so this is word key_area + 3.
  // With a key shorter than the record it lies on the row's next columns, and writing it destroys
  // them in this area.
  return w[tda::key_area + (w[tda::key_length] + 3) / 4];
}

}  // namespace tavik::exec::rowlayer

using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

// --- Primary key ------------------------------------------------------------------------------------

TAVIK_API void duchp0_c(std::int32_t mode, std::int32_t* t, std::int32_t* session, std::int32_t* flag) {
  *flag = 0;
  // `free` is answered with 0 and recorded as an absent key, `free_unrecorded` with 0 and no
  // record. `present` and `present_gone` differ only for check_insert, which answers them with
  // different codes; the other modes put both into the check set.
  enum class Outcome { free, free_unrecorded, present, present_gone };
  const std::int32_t tss = tss_of(session);
  // The lookups run on blocks inside the caller's TDA, so these two words are saved first and put
  // back by `done`. Every exit has to go through `done`, or the caller loses its read position.
  const std::int32_t kept_page = t[tda::kernel_block];
  const std::int32_t kept_position = t[tda::block_word_1];
  const auto done = [&](std::int32_t result) {
    t[tda::kernel_block] = kept_page;
    t[tda::block_word_1] = kept_position;
    set_result(t, result);
  };
  // Turns dkchk1's answer into an outcome chosen by the caller. A negative answer also yields
  // `other`, but `error` is then set and is tested before any outcome is used.
  const auto by_committed = [&](Outcome absent, Outcome present, Outcome other, std::int32_t& error) {
    const std::int32_t c = committed(t);
    if (c < 0) error = c;
    return c == committed_present ? present : c == 0 ? absent : other;
  };
  std::int32_t error = 0;
  std::int32_t order = 0;
  Outcome outcome = Outcome::free;
  // The first look has no order limit, so it sees every change in the cache, including those of
  // the running statement.
  const std::int32_t r = pending(t, tss, all_changes, order);
  if (r < 0) return done(rebase(r));
  if (r == pending_none) {
    // The cache knows nothing of the key, so the committed table alone decides.
    outcome = by_committed(Outcome::free, Outcome::present, Outcome::free, error);
  } else if (r == pending_present) {
    // A present image with order number 0 counts as present outright and leaves *flag at 0. Any
    // other order number sets the flag and needs the distinctions below.
    if (order == 0) {
      outcome = Outcome::present;
    } else {
      *flag = 1;
      // The key was written under the session's current order number, thus by the statement now
      // running, which has an answer of its own.
      if (order == session[usr::cursor_order_number]) return done(key_same_statement);
      // At this view the transaction's own changes count in full, so no second look is needed.
      if (session[usr::transaction_view] == view_own) {
        outcome = Outcome::present;
      } else {
        std::int32_t ignored = 0;
        // The second look, with order limit 0, leaves the numbered changes out and asks how the
        // key stood without them. If the cache then has nothing, the committed table is asked; a
        // key absent there or deleted in the cache becomes `present_gone`.
        const std::int32_t r2 = pending(t, tss, 0, ignored);
        if (r2 < 0) return done(rebase(r2));
        if (r2 == pending_none) {
          outcome = by_committed(Outcome::present_gone, Outcome::present, Outcome::free, error);
        } else if (r2 == pending_deleted) {
          outcome = Outcome::present_gone;
        } else if (r2 == pending_present) {
          outcome = Outcome::present;
        }
      }
    }
  } else if (r == pending_deleted && order != 0) {
    *flag = 1;
    // The key is free because of a numbered deletion, so the answer does not rest on a committed
    // absence and nothing goes into the read set.
    outcome = Outcome::free_unrecorded;
    // Only an insert at view 3 looks behind the deletion: if the committed table still holds the
    // key, the insert finds it present. In the other cases the deletion stands and the key is
    // free.
    if (session[usr::transaction_view] == view_committed && mode == check_insert) {
      std::int32_t ignored = 0;
      const std::int32_t r2 = pending(t, tss, 0, ignored);
      if (r2 < 0) return done(rebase(r2));
      if (r2 == pending_none) outcome = by_committed(outcome, Outcome::present, outcome, error);
    }
  }
  if (error < 0) return done(rebase(error));
  std::int32_t* tp = transaction_of(session);
  if (outcome == Outcome::free) {
    // The image is taken before `done` writes the result, and read_record changes the copy only.
    AccessArea image(t);
    const std::int32_t w = read_record(image, tp, kind_key_absent);
    return done(w);
  }
  if (outcome == Outcome::free_unrecorded) return done(0);
  // An insert gets its answer at once and nothing is recorded.
  if (mode == check_insert) return done(outcome == Outcome::present ? key_present : key_present_gone);
  AccessArea image(t);
  const std::int32_t w = check_record(image, session, kind_primary_present, 0);
  // key_present is answered even though the check was recorded, so the caller still learns of the
  // duplicate; only a failed append replaces that answer.
  done(w < 0 ? w : key_present);
}

// --- UNIQUE ------------------------------------------------------------------------------------------

TAVIK_API void duchu0_c(std::int32_t* t, std::int32_t icb_index, std::int32_t* session, std::int32_t entry) {
  const std::int32_t* c = record(icb_index);
  if (c == nullptr) return set_result(t, code::du_inconsistent);
  const std::int32_t* table = record(t[tda::control_record]);
  // True only when the session's load control block is set and the locked table is the one being
  // checked; a check of another table during a load takes the normal path.
  const bool load = session[usr::loadcb] != 0 && session[usr::locked_tcb] == t[tda::control_record] &&
                    table != nullptr && session[usr::locked_tcb] != 0;
  IndexPair pair(t[tda::control_record], icb_index, load ? 0 : t[tda::transaction_flag], c[icb::dirty] == 0);
  // LOAD: the lookup runs on the work tables that take the loaded rows.
  if (load) {
    const std::int32_t* control = record(session[usr::loadcb]);
    std::int32_t k = 0;
    // Counts the ICBs ahead of this one in the table's chain, since the control block lists the
    // index work tables in chain order: for the third index k is 2 and the block is read at
    // first_index_block + 2.
    for (std::int32_t i = table[tcb::icb]; i != 0 && i != icb_index; i = record(i)[icb::next]) ++k;
    const std::int32_t* table_work = record(control[loadcb::table_block]);
    const std::int32_t* index_work = record(control[loadcb::first_index_block + k]);
    if (table_work == nullptr || index_work == nullptr) return set_result(t, code::du_inconsistent);
    // Only the identification words are exchanged, so the same lookup reads the work tables while
    // the areas keep the real control records.
    std::copy(table_work + ktb::lid, table_work + ktb::reclen + 1, pair.table.data() + tda::lid);
    std::copy(index_work + ktb::lid, index_work + ktb::reclen + 1, pair.index.data() + tda::lid);
  }
  // The fill makes everything after the leading columns the lowest value, so the search key sorts
  // at or before each entry with the same unique columns, whatever table key follows them.
  std::vector<std::uint8_t> key(static_cast<std::size_t>(std::max(c[icb::keylen], 0) + 8), low_fill);
  const std::int32_t n = leading_columns(icb_index, row_of(t), key.data(), c[icb::ixtype] == icb::kind_unique_constraint);
  // Only a UNIQUE constraint stops at NULL: a row with a NULL in one of its columns cannot violate
  // it, so nothing is looked up or recorded.
  if (n < 0) return set_result(t, 0);
  key.resize(static_cast<std::size_t>(std::max(c[icb::keylen], 0)));
  std::copy(key.begin(), key.end(), pair.index.row());
  std::int32_t found = 0;
  {
    // FullView covers the lookup only; the records below are written with the session's own view
    // restored.
    FullView view(session);
    dugux1_c(pair.table.data(), pair.index.data(), session, entry);
    found = pair.table[tda::status];
  }
  if (found < 0) return set_result(t, found);
  // The search key is put back because the lookup works in this area and the records below must
  // carry the key, not an entry it found.
  std::copy(key.begin(), key.end(), pair.index.row());
  if (found == 0) {
    // A set_mark_flag of 0 or more means the check is immediate, and a load is never deferred.
    // Otherwise the duplicate goes into the check set and the row passes for now.
    if (session[usr::set_mark_flag] >= 0 || load) return set_result(t, code::unique_violation);
    const std::int32_t w = check_record(pair.index, session, kind_unique_present, icb_index);
    if (w < 0) return set_result(t, w);
  }
  if (!load && continuation_committed(pair.table[tda::get_function])) {
    const std::int32_t w = read_record(pair.index, transaction_of(session), kind_range_empty, own_key_bytes(c));
    if (w < 0) return set_result(t, w);
  }
  set_result(t, 0);
}

// --- Parent of a foreign key -----------------------------------------------------------------------------

TAVIK_API void duche0_c(std::int32_t* t, std::int32_t* session, std::int32_t child_icb, std::int32_t entry) {
  const std::int32_t* c = record(child_icb);
  const std::int32_t* ref = c != nullptr ? record(c[icb::refcb]) : nullptr;
  if (ref == nullptr) return set_result(t, code::du_inconsistent);
  std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(c[icb::reclen], 0) + 8), low_fill);
  const std::int32_t n = leading_columns(child_icb, row_of(t), value.data(), true);
  // A foreign key with a NULL column refers to nothing, so no parent is needed.
  if (n < 0) return set_result(t, 0);
  // REFCB names either the ICB of a UNIQUE constraint or the parent's TCB itself. In the first
  // case the parent table is reached through that ICB.
  const bool unique = ref[icb::ixtype] == icb::kind_unique_constraint;
  const std::int32_t parent_index = unique ? ref[icb::tcb] : c[icb::refcb];
  const std::int32_t* parent = record(parent_index);
  if (parent == nullptr) return set_result(t, code::du_inconsistent);
  // A row that refers to itself.
  if (parent_index == t[tda::control_record]) {
    std::vector<std::uint8_t> own(value.size() + static_cast<std::size_t>(std::max(t[tda::record_length], 0)), low_fill);
    // Builds the key under which this very row could be referenced: its UNIQUE columns, or its
    // primary key from the start of the row. If length and bytes equal the foreign key, the row is
    // its own parent; it is not stored yet, so a lookup could miss it.
    const std::int32_t m = unique ? leading_columns(c[icb::refcb], row_of(t), own.data(), false)
                                  : (std::memcpy(own.data(), row_of(t), static_cast<std::size_t>(t[tda::key_length])),
                                     t[tda::key_length]);
    if (m == n && std::memcmp(own.data(), value.data(), static_cast<std::size_t>(n)) == 0) return set_result(t, 0);
  }
  std::int32_t* tp = transaction_of(session);
  IndexPair pair(parent_index, unique ? c[icb::refcb] : 0, t[tda::transaction_flag], c[icb::dirty] == 0);
  AccessArea& looked = unique ? pair.index : pair.table;
  const std::int32_t key_bytes = looked[tda::key_length];
  // The value is brought to the full key length of the area searched. With 4 bytes of columns and
  // a UNIQUE index key of 8, the last 4 bytes are low_fill; `n` in the maximum keeps the fill's
  // start inside the vector.
  value.resize(static_cast<std::size_t>(std::max(key_bytes, n)), low_fill);
  std::fill(value.begin() + n, value.end(), low_fill);
  std::copy_n(value.begin(), key_bytes, looked.row());
  std::int32_t found = 0;
  {
    FullView view(session);
    if (unique) {
      dugux1_c(pair.table.data(), pair.index.data(), session, entry);
    } else {
      if (std::int32_t* e = record(entry); e != nullptr) e[touched::merge_state] = touched::merge_start;
      pair.table[tda::get_function] = get_committed_next;
      // A primary key is complete, so the row is read by equality; a UNIQUE key is only the front
      // of an index key and needs the index lookup above.
      pair.table[tda::status] = mode_equal;
      dugrt0_c(pair.table.data(), session, entry);
    }
    found = pair.table[tda::status];
  }
  if (found < 0) return set_result(t, found);
  if (found == 0) {
    raise_read_count(session);
  } else {
    std::copy_n(value.begin(), key_bytes, looked.row());
    // With deferred checks the missing parent is recorded with the child's ICB and the row passes.
    // This returns before the read set is touched.
    if (session[usr::set_mark_flag] < 0) {
      const std::int32_t w = check_record(looked, session, kind_parent_missing, child_icb);
      return set_result(t, w < 0 ? w : 0);
    }
  }
  if (continuation_committed(pair.table[tda::get_function])) {
    std::int32_t w = 0;
    // The record follows from how the answer was reached: a parent found is a row read by key, a
    // missing primary key is one absent key, and a missing UNIQUE value is an empty range over the
    // constraint's own columns.
    if (found == 0 || !unique) {
      if (found != 0) std::copy_n(value.begin(), key_bytes, pair.table.row());
      w = read_record(pair.table, tp, found == 0 ? kind_row : kind_key_absent);
    } else {
      w = read_record(pair.index, tp, kind_range_empty, own_key_bytes(ref));
    }
    if (w < 0) return set_result(t, w);
  }
  set_result(t, found == 0 ? 0 : code::parent_missing);
}

// --- Children of a referenced key ---------------------------------------------------------------------------

TAVIK_API void duchn0_c(std::int32_t* t, std::int32_t* session, std::int32_t child_icb, std::int32_t entry,
                        std::int32_t mode, std::int32_t operation) {
  const std::int32_t* c = record(child_icb);
  const std::int32_t* ref = c != nullptr ? record(c[icb::refcb]) : nullptr;
  const std::int32_t* child = c != nullptr ? record(c[icb::tcb]) : nullptr;
  if (ref == nullptr || child == nullptr) return set_result(t, code::du_inconsistent);
  const bool unique = ref[icb::ixtype] == icb::kind_unique_constraint;
  const std::int32_t parent_index = unique ? ref[icb::tcb] : c[icb::refcb];
  const std::int32_t* parent = record(parent_index);
  if (parent == nullptr) return set_result(t, code::du_inconsistent);
  if (std::int32_t* e = record(entry); e != nullptr) e[touched::merge_state] = touched::merge_start;
  // Length of the child index's own columns, the foreign key without the child table's key that
  // follows it.
  const std::int32_t own = c[icb::keylen] - child[tcb::keylen];
  IndexPair pair(c[icb::tcb], child_icb, t[tda::transaction_flag], c[icb::dirty] == 0);
  // The search key: the child index's key, or a UNIQUE key's columns and the parent's key.
  std::vector<std::uint8_t> key(
      static_cast<std::size_t>(std::max({c[icb::reclen], c[icb::keylen], ref[icb::keylen], parent[tcb::keylen]}) + 8),
      low_fill);
  std::int32_t range = 0;
  // Outside the recorded mode `t` holds the parent row, and the UNIQUE columns are gathered from
  // it in plain form. In the recorded mode the row buffer already starts with the referenced key,
  // so its bytes are taken directly.
  if (unique && mode != child_check_recorded) {
    leading_columns(c[icb::refcb], row_of(t), key.data(), false, false);
    range = own;
  } else {
    range = unique ? own : parent[tcb::keylen];
    std::memcpy(key.data(), row_of(t), static_cast<std::size_t>(std::max(range, 0)));
  }
  std::copy_n(key.begin(), std::max(c[icb::keylen], 0), pair.index.row());
  pair.index[tda::get_function] = get_range_start;
  pair.index[tda::status] = mode_at;
  std::int32_t result = 0;
  bool checked = false;
  bool found = false;
  // The loop repeats only to step past the changed row itself; each other outcome leaves it.
  for (;;) {
    {
      FullView view(session);
      dugrx0_c(pair.table.data(), pair.index.data(), session, entry, key.data(), range);
    }
    const std::int32_t r = pair.index[tda::status];
    if (r < 0) return set_result(t, r);
    if (r != 0) break;
    found = true;
    const bool self = c[icb::tcb] == parent_index;
    // These cases are violations at once, whatever set_mark_flag says: a re-check of a recorded
    // key, and the deletion of a parent whose children are in another table.
    if (mode == child_check_recorded || (operation == operation_delete && !self)) {
      raise_read_count(session);
      result = code::child_present;
      break;
    }
    if (self && mode != child_check_plain) {
      // In a table that refers to itself, the child found may be the row being changed. It does
      // not count: the search goes on behind its entry, and `found` is reset so that a scan ending
      // there is treated as an empty range.
      const std::int32_t cmp = dkctk1(pair.table.data() + tda::status, row_of(t));
      if (cmp <= 1) return set_result(t, rebase(cmp));
      if (cmp == dkctk1_equal) {
        found = false;
        pair.index[tda::status] = mode_after;
        continue;
      }
    }
    // The violation may still be undone by the end of the statement, so it goes into the check
    // set. `checked` then keeps the read set out of it, and the result is 0 unless the append
    // fails.
    if (session[usr::set_mark_flag] < 0) {
      // The record names the referenced key where it lives (the parent table, or its UNIQUE
      // constraint's index), so that the evaluation lets it pass when the statement put
      // the key back.
      AccessArea referenced(unique ? c[icb::refcb] : parent_index, t[tda::transaction_flag]);
      std::copy_n(key.begin(), std::max(referenced[tda::key_length], 0), referenced.row());
      const std::int32_t w = check_record(referenced, session, kind_child_present, child_icb);
      checked = true;
      result = w < 0 ? w : 0;
      break;
    }
    raise_read_count(session);
    result = code::child_present;
    break;
  }
  // An empty range is recorded wherever the answer came from, a child only if it was a committed
  // one.
  if (!checked && (!found || continuation_committed(pair.table[tda::get_function]))) {
    // A child found is recorded as its own index entry, an empty range by its search key.
    if (!found) std::copy_n(key.begin(), std::max(c[icb::keylen], 0), pair.index.row());
    // read_record uses the length `own` only for the empty range. A failure here replaces even
    // child_present, because the transaction is then doomed.
    const std::int32_t w = read_record(pair.index, transaction_of(session), found ? kind_row : kind_range_empty, own);
    if (w < 0) result = w;
  }
  set_result(t, result);
}
