// Row reading: the merged scan of the committed B-tree and the transaction cache, the reads
// through an index, the unique lookup, the index-only read, the re-read, the refresh and the
// storage-order read (row_reading.h).
//
// Invariants of the merged scan: the TDA's row buffer holds the last delivered row (or, in
// state 43, the committed row that waits); the touched-table entry's buffer holds the
// waiting row of the other scan or the cache scan's position; the kernel's committed scan
// keeps its position in TDA words 14..16, the cache scan in the entry's area words 13..16.
#include "exec/rowlayer/row_reading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/character_keys.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dktcas/transaction_layout.h"

using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

namespace {

constexpr std::int32_t directed(std::int32_t forward_code, bool forward) { return forward ? forward_code : forward_code + 1; }
constexpr std::int32_t ended_code(bool forward) { return forward ? -1 : -2; }
constexpr bool other_scan_ended(std::int32_t code) {
  return code == 5 || code == 6 || code == 9 || code == 10 || code == 13 || code == 14;
}

// Get functions.
constexpr std::int32_t start_forward = 1;
constexpr std::int32_t start_backward = 2;
constexpr std::int32_t range_start = 15;
constexpr std::int32_t last_function = 15;
constexpr std::int32_t function_offset = 50;
// The index TDA's function word of a unique lookup handed to the index-only read.
constexpr std::int32_t lookup_function = 99;

// Positioning modes of the kernel's fetches (TDA word 19 on input).
constexpr std::int32_t mode_at = 1;
constexpr std::int32_t mode_equal = 2;
constexpr std::int32_t mode_after = -2;
constexpr std::int32_t mode_prefix = 4;
constexpr std::int32_t mode_after_prefix = -4;

// Scan kinds of the touched-table entry.
constexpr std::int32_t kind_started = 1;
constexpr std::int32_t kind_continued = 2;

// Results of the transaction-cache reads.
constexpr std::int32_t cache_image = tavik::kernel::txn::read_status::image;
constexpr std::int32_t cache_deleted = tavik::kernel::txn::read_status::deleted;
constexpr std::int32_t cache_nothing = tavik::kernel::txn::read_status::nothing;

// dkctk1: where the TDA's current record lies against a key.
constexpr std::int32_t record_before = 2;
constexpr std::int32_t record_equal = 3;
constexpr std::int32_t record_after = 4;

constexpr std::uint8_t invert_mask = 0xFF;
// Kernel types of an index-typed TDA: an index, and an index with its type status 12.
constexpr bool index_typed(std::int32_t type) { return type == icb::index_type || type == 12; }
constexpr std::int32_t transaction_view_own = 2;

std::int32_t* block_at(std::int32_t* area, std::int32_t word) { return area + word; }

std::int32_t order_limit(const std::int32_t* session) {
  return session[usr::transaction_view] == transaction_view_own ? session[usr::cursor_order_number] : 0;
}

void fail(std::int32_t* t, std::int32_t code, bool forward) {
  t[tda::status] = code;
  t[tda::get_function] = ended_code(forward);
}

// The length of the key prefix that a range start (function 15) on an index TDA compares:
// the index key without the base table's key.
std::int32_t range_prefix(const std::int32_t* t) {
  const std::int32_t* index = record(t[tda::control_record]);
  const std::int32_t* table = index != nullptr ? record(index[icb::tcb]) : nullptr;
  return table != nullptr ? t[tda::key_length] - table[tcb::keylen] : t[tda::key_length];
}

// Stores the prefix length of the cache modes 4 and -4 after the key in the area's buffer.
void store_prefix(std::int32_t* area, std::int32_t prefix) {
  area[tda::key_area + (area[tda::key_length] + 3) / 4] = prefix;
}

// Copies the kernel block words of a TDA (its function word up to the key area) into the
// same words of another TDA-shaped area: a fixed count, copied in line at every run of a
// merged scan. The two never overlap (a TDA and a touched-table entry's area).
void copy_kernel_block(const std::int32_t* from, std::int32_t* to) {
  constexpr auto bytes = static_cast<std::size_t>(tda::key_area - tda::function) * sizeof(std::int32_t);
  std::memcpy(to + tda::function, from + tda::function, bytes);
}

void fetch_committed(std::int32_t* t, bool forward) {
  forward ? dkfet1(block_at(t, tda::kernel_block)) : dkfep1(block_at(t, tda::kernel_block));
}
void fetch_cache(std::int32_t* area, bool forward) {
  forward ? dkfnt1(block_at(area, tda::cache_block)) : dkfpt1(block_at(area, tda::cache_block));
}

// --- The merged scan --------------------------------------------------------------------------

// A copy of a key, kept inline for the usual lengths: the scan remembers one per row.
class KeyCopy {
 public:
  void assign(const std::uint8_t* key, std::int32_t n) {
    n_ = std::max(n, 0);
    if (static_cast<std::size_t>(n_) > inline_.size()) {
      large_.assign(key, key + n_);
    } else {
      std::memcpy(inline_.data(), key, static_cast<std::size_t>(n_));
    }
  }
  void restore(std::uint8_t* to) const {
    std::memcpy(to, static_cast<std::size_t>(n_) > inline_.size() ? large_.data() : inline_.data(),
                static_cast<std::size_t>(n_));
  }

 private:
  std::int32_t n_ = 0;
  std::array<std::uint8_t, 256> inline_;
  std::vector<std::uint8_t> large_;
};

class MergedScan {
 public:
  MergedScan(std::int32_t* t, const std::int32_t* session, std::int32_t entry) : t_(t), session_(session) {
    std::int32_t* e = record(entry);
    if (e != nullptr) {
      state_ = &e[touched::merge_state];
      kind_ = &e[touched::scan_kind];
      area_ = e + touched::area;
      tcb_ = &e[touched::tcb];
    }
  }

  void run() {
    std::int32_t f = t_[tda::get_function];
    bool negative = false;
    if (f < 0) f = -f, negative = true;
    if (f >= function_offset) f -= function_offset;
    if (f < 1 || f > last_function) {
      t_[tda::get_function] = f;
      t_[tda::status] = code::invalid_get_function;
      return;
    }
    forward_ = f % 2 == 1;
    const bool transactional = t_[tda::transaction_flag] > 0;
    if (area_ == nullptr) {
      if (transactional) return fail(t_, code::du_inconsistent, forward_);
      state_ = &own_state_;
      kind_ = &own_kind_;
    }
    if (negative) {
      *kind_ = kind_continued;
    } else if (f == start_forward || f == range_start) {
      if (*kind_ == 0) *kind_ = kind_started;
    } else if (f == start_backward) {
      if (*kind_ != kind_continued) *kind_ = kind_started;
    } else if (*kind_ == 0) {
      *kind_ = kind_continued;
    }
    if (f == start_forward || f == start_backward || f == range_start) *state_ = touched::merge_start;
    if (!transactional) *state_ = touched::merge_start;

    entry_mode_ = t_[tda::status];
    t_[tda::cursor_order_limit] = order_limit(session_);
    tss_ = tss_of(session_);
    if (f == range_start) {
      prefix_ = range_prefix(t_);
      cache_restart_mode_ = mode_after_prefix;
    }
    cache_on_ = transactional && *state_ != touched::merge_cache_ended;
    committed_on_ = !transactional || *state_ != touched::merge_committed_ended;

    // A repositioned cursor: a waiting row behind the new position is of no use.
    if (*state_ != touched::merge_start && entry_mode_ != 0 && cache_on_ && committed_on_) {
      const std::int32_t r = dkctk1(block_at(t_, tda::status), row_of(area_));
      if (r <= 1) return fail(t_, rebase(r), forward_);
      if ((forward_ && r == record_after) || (!forward_ && r == record_before)) *state_ = touched::merge_start;
    }
    prepare(f, transactional);
    loop();
  }

 private:
  std::int32_t record_bytes() const { return t_[tda::record_length]; }
  std::int32_t key_bytes() const { return t_[tda::key_length]; }

  // Step 4: make the waiting rows and the cache scan's mode ready for the loop.
  void prepare(std::int32_t f, bool transactional) {
    switch (*state_) {
      case touched::merge_cache_waiting:
      case touched::merge_cache_ended:
        if (!transactional) break;
        *state_ = touched::merge_cache_waiting;
        remembered_.assign(row_of(t_), key_bytes());
        look_ahead_ = true;
        break;
      case touched::merge_committed_waiting:
        std::swap_ranges(row_of(t_), row_of(t_) + record_bytes(), row_of(area_));
        area_[tda::status] = t_[tda::status];
        break;
      case touched::merge_committed_ended:
        if (t_[tda::status] != 0) std::memcpy(row_of(area_), row_of(t_), static_cast<std::size_t>(key_bytes()));
        *state_ = touched::merge_committed_waiting;
        area_[tda::status] = t_[tda::status];
        break;
      default:
        if (cache_on_) start_cache(f);
        break;
    }
  }

  void start_cache(std::int32_t f) {
    // The entry names the table's TCB, also for a scan of one of its indexes.
    std::int32_t block = t_[tda::control_record];
    if (index_typed(t_[tda::table_kind])) {
      const std::int32_t* index = record(block);
      block = index != nullptr ? index[icb::tcb] : 0;
    }
    *tcb_ = block;
    copy_kernel_block(t_, area_);
    std::memcpy(row_of(area_), row_of(t_), static_cast<std::size_t>(key_bytes()));
    switch (f) {
      case 3: case 4: case 7: case 8:
        if (t_[tda::status] == 0) t_[tda::status] = mode_after;
        area_[tda::status] = t_[tda::status];
        break;
      case 5: case 6: case 9: case 10:
        if (t_[tda::status] == 0) t_[tda::status] = mode_after;
        area_[tda::status] = t_[tda::status];
        if (tss_ != 0) {
          committed_on_ = false;
          *state_ = touched::merge_committed_waiting;
        }
        break;
      case range_start:
        area_[tda::status] = t_[tda::status] == mode_at ? mode_prefix : mode_after_prefix;
        break;
      default:
        area_[tda::status] = t_[tda::status];
        break;
    }
  }

  void loop() {
    for (;;) {
      // a. The next committed row.
      if (*state_ != touched::merge_committed_waiting && committed_on_) {
        fetch_committed(t_, forward_);
        const std::int32_t r = t_[tda::status];
        if (look_ahead_) {
          look_ahead_ = false;
          const std::int32_t waiting = area_[tda::status];
          dkvtt1(block_at(area_, tda::cache_block));
          if (area_[tda::status] != 0) {
            // The cache changed since its row was read: read it again from the last position.
            cache_on_ = true;
            *state_ = touched::merge_committed_waiting;
            remembered_.restore(row_of(area_));
            area_[tda::status] = cache_restart_mode_;
          } else {
            area_[tda::status] = waiting;
          }
        }
        if (r < 0) return fail(t_, rebase(r), forward_);
        if (r > 0) {
          committed_on_ = false;
          if (!cache_on_) return end_of_data();
        }
      }
      // b. The next cache row.
      if (cache_on_ && *state_ != touched::merge_cache_waiting) {
        area_[tda::cache_sequence] = tss_;
        area_[tda::cursor_order_limit] = t_[tda::cursor_order_limit];
        if (area_[tda::status] == 0) area_[tda::status] = mode_after;
        if (area_[tda::status] == mode_prefix || area_[tda::status] == mode_after_prefix) store_prefix(area_, prefix_);
        fetch_cache(area_, forward_);
        const std::int32_t r = area_[tda::status];
        if (r < 0) return fail(t_, rebase(r), forward_);
        if (r == cache_nothing) {
          cache_on_ = false;
          if (!committed_on_) return end_of_data();
          return deliver_committed();
        }
      }
      // c. Which row comes first.
      bool equal = false;
      if (committed_on_) {
        if (!cache_on_) return deliver_committed();
        const std::int32_t r = dkctk1(block_at(t_, tda::status), row_of(area_));
        if (r <= 1) return fail(t_, rebase(r), forward_);
        if ((forward_ && r == record_before) || (!forward_ && r == record_after)) return deliver_committed();
        equal = r == record_equal;
      }
      // d. A deletion hides the row (and the committed row of the same key).
      if (area_[tda::status] == cache_deleted) {
        if (entry_mode_ == mode_equal) return end_of_data();
        *state_ = equal ? touched::merge_start : touched::merge_committed_waiting;
        area_[tda::status] = cache_restart_mode_;
        continue;
      }
      // e. The cache row is delivered.
      const auto n = static_cast<std::size_t>(record_bytes());
      if (committed_on_ && equal) {
        std::memcpy(row_of(t_), row_of(area_), n);
        *state_ = touched::merge_start;
      } else if (committed_on_) {
        std::swap_ranges(row_of(t_), row_of(t_) + n, row_of(area_));
        *state_ = touched::merge_committed_waiting;
      } else {
        std::memcpy(row_of(t_), row_of(area_), n);
        *state_ = touched::merge_committed_ended;
      }
      const bool own = area_[tda::change_order_number] != 0;
      const std::int32_t c = own ? (committed_on_ ? next_code::cache_own_active : next_code::cache_own_ended)
                                 : (committed_on_ ? next_code::cache_committed_active : next_code::cache_committed_ended);
      t_[tda::status] = 0;
      t_[tda::get_function] = directed(c, forward_);
      return;
    }
  }

  void deliver_committed() {
    t_[tda::get_function] =
        directed(cache_on_ ? next_code::committed_cache_active : next_code::committed_cache_ended, forward_);
    *state_ = cache_on_ ? touched::merge_cache_waiting : touched::merge_cache_ended;
    t_[tda::status] = 0;
  }

  void end_of_data() {
    *state_ = touched::merge_start;
    t_[tda::status] = code::end_of_data;
    t_[tda::get_function] = ended_code(forward_);
  }

  std::int32_t* t_;
  const std::int32_t* session_;
  std::int32_t* state_ = nullptr;
  std::int32_t* kind_ = nullptr;
  std::int32_t* area_ = nullptr;
  std::int32_t* tcb_ = nullptr;
  std::int32_t own_state_ = touched::merge_start;
  std::int32_t own_kind_ = 0;
  bool forward_ = true;
  bool cache_on_ = false;
  bool committed_on_ = true;
  bool look_ahead_ = false;
  std::int32_t entry_mode_ = 0;
  std::int32_t tss_ = 0;
  std::int32_t prefix_ = 0;
  std::int32_t cache_restart_mode_ = mode_after;
  KeyCopy remembered_;
};

// --- Base rows of index entries ------------------------------------------------------------------

// Room of `bytes` bytes, kept by the thread, for what a fetch holds while it asks the kernel's
// transaction cache (the committed row, and the key it asks with), and for the work bytes of
// the comparison of an index entry with its base row once the fetch is done (compare_leading).
// Taking it fresh for every row cost more than the copy; one room serves because only the
// kernel runs while it is held, and the kernel never reads rows through this layer. Not
// cleared: every byte read from it was written first.
std::span<std::uint8_t> held_fetch_room(std::size_t bytes) {
  thread_local std::vector<std::uint8_t> room;
  if (room.size() < std::max(bytes, std::size_t{1})) room.resize(std::max(bytes, std::size_t{1}));
  return std::span(room).first(bytes);
}

// Fetches the base row named by the index entry in the index TDA's buffer into the base
// TDA: the committed row, then its cache version. 0 present, 1 absent, or an error.
std::int32_t fetch_base(std::int32_t* base, const std::int32_t* index, std::int32_t tss) {
  // The base key ends the index entry, which the fetches into the base TDA leave as it is:
  // it is copied from there each time the base row buffer is to hold it.
  const std::size_t kb = static_cast<std::size_t>(base[tda::key_length]);
  const std::uint8_t* base_key =
      row_of(const_cast<std::int32_t*>(index)) + index[tda::key_length] - base[tda::key_length];
  std::memcpy(row_of(base), base_key, kb);
  base[tda::status] = mode_equal;
  dkfet1(block_at(base, tda::kernel_block));
  const std::int32_t committed = base[tda::status];
  if (committed < 0) return rebase(committed);
  base[tda::change_order_number] = 0;
  if (base[tda::transaction_flag] <= 0) return committed == 0 ? 0 : 1;
  std::span<std::uint8_t> found;
  if (committed == 0) {
    found = held_fetch_room(static_cast<std::size_t>(base[tda::record_length]));
    std::memcpy(found.data(), row_of(base), found.size());
  }
  std::memcpy(row_of(base), base_key, kb);
  base[tda::cache_sequence] = tss;
  base[tda::cursor_order_limit] = index[tda::cursor_order_limit];
  base[tda::status] = mode_equal;
  dkfnt1(block_at(base, tda::cache_block));
  const std::int32_t r = base[tda::status];
  if (r < 0) return rebase(r);
  if (r == cache_image) return 0;
  if (r == cache_deleted) return 1;
  base[tda::change_order_number] = 0;
  if (committed != 0) return 1;
  std::memcpy(row_of(base), found.data(), found.size());
  return 0;
}

// Compares the leading index columns of the index entry with the base row: 0 they match,
// 1 they differ, or an error. Called for every index entry a scan reads, after fetch_base.
std::int32_t compare_leading(const std::int32_t* base, const std::int32_t* index) {
  std::array<IndexItem, max_index_items> items;
  const std::int32_t n = index_items(index[tda::control_record], items);
  const std::span<std::uint8_t> work =
      held_fetch_room(static_cast<std::size_t>(std::max(base[tda::record_length], 1)));
  std::int32_t at = 0;
  for (std::int32_t i = 0; i < n && xd::is_leading(items[i].kind); ++i) {
    const std::array<std::int32_t, xd::item_words> words{items[i].offset, items[i].length, items[i].kind};
    std::int32_t result = 0;
    ducmp0_c(&result, row_of(const_cast<std::int32_t*>(index)), row_of(const_cast<std::int32_t*>(base)), work.data(),
             words.data(), at, index[tda::control_record]);
    if (result < -1) return result;
    if (result != 0) return 1;
    at += item_width(items[i]);
  }
  return 0;
}

void end_both(std::int32_t* base, std::int32_t* index, std::int32_t status, std::int32_t function) {
  base[tda::status] = index[tda::status] = status;
  base[tda::get_function] = index[tda::get_function] = function;
}

// The base TDA's continuation code after a row whose base row may come from the cache.
std::int32_t base_code(const std::int32_t* base, std::int32_t index_code) {
  if (base[tda::change_order_number] == 0) return index_code;
  const bool forward = index_code % 2 == 1;
  return directed(other_scan_ended(index_code) ? next_code::cache_own_ended : next_code::cache_own_active, forward);
}

void index_scan(std::int32_t* base, std::int32_t* index, std::int32_t* session, std::int32_t entry,
                const std::uint8_t* key, std::int32_t key_length) {
  if (base[tda::base_tname] != 0) {
    dugxl0_c(base, index, session, entry);
    if (index[tda::status] == 0 && key_length > 0 &&
        std::memcmp(row_of(index), key, static_cast<std::size_t>(key_length)) != 0) {
      end_both(base, index, code::end_of_data, ended_code(index[tda::get_function] % 2 != 0));
    }
    return;
  }
  const std::int32_t tss = tss_of(session);
  for (;;) {
    MergedScan(index, session, entry).run();
    const std::int32_t code = index[tda::get_function];
    const bool forward = code == -1 || code % 2 != 0;
    if (index[tda::status] != 0) return end_both(base, index, index[tda::status], code);
    if (key_length > 0 && std::memcmp(row_of(index), key, static_cast<std::size_t>(key_length)) != 0) {
      return end_both(base, index, code::end_of_data, ended_code(forward));
    }
    const std::int32_t present = fetch_base(base, index, tss);
    if (present < 0) return end_both(base, index, present, ended_code(forward));
    if (present != 0) continue;  // stale in this transaction
    const std::int32_t differs = compare_leading(base, index);
    if (differs < 0) return end_both(base, index, differs, ended_code(forward));
    if (differs != 0) continue;
    base[tda::status] = 0;
    base[tda::get_function] = base_code(base, code);
    return;
  }
}

}  // namespace

// --- Index descriptors -----------------------------------------------------------------------------

namespace tavik::exec::rowlayer {

std::int32_t index_items(std::int32_t icb, std::span<IndexItem> items) {
  const std::int32_t* c = record(icb);
  if (c == nullptr) return 0;
  const std::int32_t* d = c + icb::xd + xd::first_item;
  std::int32_t n = 0;
  while (static_cast<std::size_t>(n) < items.size() && d[xd::item_offset] != xd::end) {
    items[static_cast<std::size_t>(n++)] = {d[xd::item_offset], d[xd::item_length], d[xd::item_kind]};
    d += xd::item_words;
  }
  return n;
}

std::int32_t build_index_record(std::span<const IndexItem> items, const std::uint8_t* row, std::uint8_t* out) {
  std::int32_t at = 0;
  for (const IndexItem& item : items) {
    const std::int32_t n = std::min(item.length, item_width(item));
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint8_t b = row[item.offset + i];
      out[at + i] = item.kind == -1 ? static_cast<std::uint8_t>(b ^ invert_mask) : b;
    }
    at += item_width(item);
  }
  return at;
}

void read_own_changes(std::int32_t* a, std::int32_t* session) {
  const std::int32_t view = session[usr::transaction_view];
  const std::int32_t order = session[usr::cursor_order_number];
  session[usr::transaction_view] = transaction_view_own;
  session[usr::cursor_order_number] = all_changes;
  dugur1(a, session);
  session[usr::transaction_view] = view;
  session[usr::cursor_order_number] = order;
}

}  // namespace tavik::exec::rowlayer

// --- Exported routines -----------------------------------------------------------------------------

TAVIK_API void dugrt0_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry) {
  MergedScan(tda, session, entry).run();
}

TAVIK_API void dugnr1_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry) { dugrt0_c(tda, session, entry); }

TAVIK_API void dugpr1_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry) { dugrt0_c(tda, session, entry); }

TAVIK_API void dugrx0_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry,
                        const std::uint8_t* key, std::int32_t key_length) {
  index_scan(tda, index_tda, session, entry, key, key_length);
}

TAVIK_API void dugnx1_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry) {
  index_scan(tda, index_tda, session, entry, nullptr, 0);
}

TAVIK_API void dugpx1_c(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session, std::int32_t entry) {
  index_scan(tda, index_tda, session, entry, nullptr, 0);
}

TAVIK_API void dugux1_c(std::int32_t* base, std::int32_t* index, std::int32_t* session, std::int32_t entry) {
  if (base[tda::base_tname] != 0) {
    index[tda::status] = mode_at;
    index[tda::get_function] = lookup_function;
    dugxl0_c(base, index, session, entry);
    return;
  }
  const std::int32_t lookup = index[tda::key_length] - base[tda::key_length];
  const std::vector<std::uint8_t> key(row_of(index), row_of(index) + std::max(lookup, 0));
  const auto same_prefix = [&](const std::int32_t* area) {
    return std::memcmp(row_of(const_cast<std::int32_t*>(area)), key.data(), key.size()) == 0;
  };
  const std::int32_t tss = tss_of(session);
  index[tda::get_function] = next_code::committed_cache_active;
  index[tda::cursor_order_limit] = order_limit(session);
  bool from_cache = false;
  std::int32_t* e = record(entry);
  if (index[tda::transaction_flag] > 0 && e != nullptr) {
    std::int32_t* area = e + touched::area;
    copy_kernel_block(index, area);
    std::memcpy(row_of(area), row_of(index), static_cast<std::size_t>(index[tda::key_length]));
    area[tda::cache_sequence] = tss;
    area[tda::status] = mode_at;
    bool skipped = false;
    for (;;) {
      dkfnt1(block_at(area, tda::cache_block));
      const std::int32_t r = area[tda::status];
      if (r < 0) return end_both(base, index, rebase(r), -1);
      if (r == cache_nothing || !same_prefix(area)) break;
      if (r == cache_deleted) {
        skipped = true;
        area[tda::status] = mode_after;
        continue;
      }
      std::memcpy(row_of(index), row_of(area), static_cast<std::size_t>(index[tda::record_length]));
      from_cache = true;
      break;
    }
    if (!from_cache && skipped) return end_both(base, index, code::end_of_data, -1);
  }
  if (!from_cache) {
    index[tda::status] = mode_at;
    dkfet1(block_at(index, tda::kernel_block));
    const std::int32_t r = index[tda::status];
    if (r < 0) return end_both(base, index, rebase(r), -1);
    if (r > 0 || !same_prefix(index)) return end_both(base, index, code::end_of_data, -1);
  }
  const std::int32_t present = fetch_base(base, index, tss);
  if (present < 0) return end_both(base, index, present, -1);
  if (present != 0) return end_both(base, index, code::end_of_data, -1);
  const std::int32_t differs = compare_leading(base, index);
  if (differs < 0) return end_both(base, index, differs, -1);
  if (differs != 0) return end_both(base, index, code::end_of_data, -1);
  std::int32_t c = next_code::committed_cache_active;
  if (from_cache) {
    c = base[tda::change_order_number] != 0 ? next_code::cache_own_active : next_code::cache_committed_active;
  }
  end_both(base, index, 0, c);
}

TAVIK_API void dugxl0_c(std::int32_t* base, std::int32_t* index, std::int32_t* session, std::int32_t entry) {
  index[tda::transaction_flag] = base[tda::transaction_flag];
  std::array<IndexItem, max_index_items> items;
  const std::int32_t n = index_items(index[tda::control_record], items);
  std::int32_t leading = 0;
  while (leading < n && xd::is_leading(items[leading].kind)) ++leading;
  const bool lookup = index[tda::get_function] == lookup_function;
  std::uint8_t* b = row_of(base);
  std::uint8_t* x = row_of(index);
  const auto each_leading = [&](auto&& step) {
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < leading; ++i) {
      if (!step(items[i], at)) return false;
      at += item_width(items[i]);
    }
    return true;
  };
  if (lookup) {
    index[tda::get_function] = start_forward;
    each_leading([&](const IndexItem& item, std::int32_t at) {
      std::memcpy(b + item.offset, x + at, static_cast<std::size_t>(item.length));
      return true;
    });
  }
  MergedScan(index, session, entry).run();
  if (index[tda::status] == 0 && lookup) {
    const std::int32_t* c = record(index[tda::control_record]);
    std::int32_t error = 0;
    const bool match = each_leading([&](const IndexItem& item, std::int32_t at) {
      if (std::memcmp(x + at, b + item.offset, static_cast<std::size_t>(item.length)) != 0) {
        if (std::abs(item.kind) < 3 || c == nullptr) return false;
        const std::int32_t r = dkcmx1_c(x, 0, b, item.offset - at, c[icb::tname], c[icb::tbl], at, item.length);
        if (r < -1) error = rebase(r);
        if (r != 0) return false;
      }
      if (item.kind == -1) {
        for (std::int32_t i = 0; i < item.length; ++i) b[item.offset + i] ^= invert_mask;
      }
      return true;
    });
    if (error != 0) return end_both(base, index, error, -1);
    if (!match) {
      // A miss like the end of the index: the search key goes back below.
      index[tda::status] = code::end_of_data;
      index[tda::get_function] = -1;
    }
  }
  if (index[tda::status] == 0) {
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      const IndexItem& item = items[i];
      if ((!lookup || i >= leading) && item.length > 0) {
        if (item.kind == -1) {
          for (std::int32_t k = 0; k < item.length; ++k) {
            b[item.offset + k] = static_cast<std::uint8_t>(x[at + k] ^ invert_mask);
          }
        } else {
          std::memcpy(b + item.offset, x + at, static_cast<std::size_t>(item.length));
        }
      }
      at += item_width(item);
    }
  }
  base[tda::get_function] = index[tda::get_function];
  base[tda::cursor_order_limit] = index[tda::cursor_order_limit];
  base[tda::status] = index[tda::status];
  if (lookup && index[tda::status] > 0) {
    each_leading([&](const IndexItem& item, std::int32_t at) {
      std::memcpy(x + at, b + item.offset, static_cast<std::size_t>(item.length));
      return true;
    });
  }
}

TAVIK_API void dugur1(std::int32_t* tda, std::int32_t* session) {
  std::int32_t* t = tda;
  // The held room: the key the fetches ask with, then the committed row.
  const std::size_t kb = static_cast<std::size_t>(t[tda::key_length]);
  const std::size_t rb = static_cast<std::size_t>(t[tda::record_length]);
  const std::span<std::uint8_t> held = held_fetch_room(kb + rb);
  const std::span<std::uint8_t> key = held.first(kb);
  std::memcpy(key.data(), row_of(t), kb);
  t[tda::status] = mode_equal;
  dkfet1(block_at(t, tda::kernel_block));
  const std::int32_t committed = t[tda::status];
  if (committed < 0) {
    t[tda::status] = rebase(committed);
    return;
  }
  const std::int32_t tss = tss_of(session);
  if (t[tda::transaction_flag] > 0 && tss != 0) {
    const std::span<std::uint8_t> found = held.subspan(kb, rb);
    std::memcpy(found.data(), row_of(t), rb);
    std::memcpy(row_of(t), key.data(), kb);
    t[tda::cache_sequence] = tss;
    t[tda::cursor_order_limit] = order_limit(session);
    t[tda::status] = mode_equal;
    dkfnt1(block_at(t, tda::cache_block));
    const std::int32_t r = t[tda::status];
    if (r < 0) {
      t[tda::status] = rebase(r);
      return;
    }
    if (r == cache_image) {
      t[tda::get_function] =
          t[tda::change_order_number] != 0 ? next_code::cache_own_active : next_code::cache_committed_active;
      t[tda::status] = 0;
      return;
    }
    if (r == cache_deleted) {
      t[tda::status] = code::end_of_data;
      return;
    }
    std::memcpy(row_of(t), found.data(), rb);
  }
  if (committed != 0) {
    t[tda::status] = code::end_of_data;
    return;
  }
  t[tda::get_function] = next_code::committed_cache_active;
  t[tda::status] = 0;
}

TAVIK_API void durefresh1_c(std::int32_t* tda, std::int32_t* session) {
  std::int32_t* t = tda;
  const std::int32_t* connection = record(session[usr::cha]);
  const std::int32_t request = connection != nullptr ? connection[cha::reqno] : 0;
  if (t[tda::cursor_order_limit] >= session[usr::cursor_order_number] &&
      session[usr::reqno_for_last_pkupd] != request) {
    return;
  }
  const std::int32_t tss = tss_of(session);
  if (tss == 0) return;
  const std::vector<std::uint8_t> row(row_of(t), row_of(t) + t[tda::record_length]);
  t[tda::cache_sequence] = tss;
  t[tda::cursor_order_limit] = all_changes;
  t[tda::status] = mode_equal;
  dkfnt1(block_at(t, tda::cache_block));
  const std::int32_t r = t[tda::status];
  std::copy(row.begin(), row.end(), row_of(t));
  if (r < 0) {
    t[tda::status] = rebase(r);
    return;
  }
  if (r == cache_nothing) {
    t[tda::status] = 0;
    return;
  }
  if (r != cache_image) {
    t[tda::status] = code::record_gone;
    return;
  }
  const std::int32_t f = t[tda::get_function];
  const std::int32_t magnitude = f < 0 ? -f : f;
  const bool own = t[tda::change_order_number] != 0;
  const std::int32_t c = directed(own ? next_code::cache_own_active : next_code::cache_committed_active, magnitude % 2 != 0);
  t[tda::get_function] = f < 0 ? -c : c;
  t[tda::status] = 0;
}

TAVIK_API void dufms1(std::int32_t* tda) {
  tda[tda::status] = mode_after;
  dkfms1(block_at(tda, tda::cache_block));
  const std::int32_t r = tda[tda::status];
  if (r > 0) tda[tda::status] = code::end_of_data;
  if (r < 0) tda[tda::status] = rebase(r);
}

TAVIK_API void ducmp0_c(std::int32_t* result, const std::uint8_t* key, const std::uint8_t* record_bytes,
                        std::uint8_t* work, const std::int32_t* item, std::int32_t key_offset, std::int32_t icb_index) {
  const IndexItem it{item[xd::item_offset], item[xd::item_length], item[xd::item_kind]};
  if (std::abs(it.kind) < 3) {
    const std::uint8_t* r = record_bytes + it.offset;
    if (it.kind == -1) {
      for (std::int32_t i = 0; i < it.length; ++i) work[i] = static_cast<std::uint8_t>(r[i] ^ invert_mask);
      r = work;
    }
    const int c = std::memcmp(r, key + key_offset, static_cast<std::size_t>(std::max(it.length, 0)));
    *result = c < 0 ? -1 : c > 0 ? 1 : 0;
    return;
  }
  const std::int32_t* c = record(icb_index);
  if (c == nullptr) {
    *result = code::du_inconsistent;
    return;
  }
  const std::int32_t r =
      dkcmx1_c(record_bytes, it.offset - key_offset, key, 0, c[icb::tname], c[icb::tbl], key_offset, it.length);
  *result = r < -1 ? rebase(r) : r;
}
