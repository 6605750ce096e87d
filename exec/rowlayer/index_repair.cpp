// Index repair scans (see the header).
//
// The scans keep their positions in the touched-table entries of the thread: the TDA that
// scans (T in the table phase, X in the index phase) under key 1, the table's lookups in the
// index phase under key 2, and the lookups in an index under the index's ICB. A re-read that
// must not move a scan runs on a copy of the scanning TDA.
#include "exec/rowlayer/index_repair.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::exec::rowlayer::index_repair_steps {

namespace ws = kernel::ws;

// Touched-table keys.
constexpr std::int32_t scan_key = 1;
constexpr std::int32_t lookup_key = 2;
// TDA word 17 (the fetch's prefetch kind) of the TDA that scans, and of one that looks up.
constexpr std::int32_t prefetch_scan = 2;
constexpr std::int32_t prefetch_none = 0;
// The get function and positioning modes before a get.
constexpr std::int32_t start_forward = 1;
constexpr std::int32_t mode_from_key = 1;
constexpr std::int32_t mode_equal = 2;
// X's word 19 after the index phase's preparation found no dirty index.
constexpr std::int32_t none_dirty = 4;
// T's word 19 in the deletion of a stale entry: what was found of the entry's row.
constexpr std::int32_t row_agrees = 0;
constexpr std::int32_t row_differs = 1;
constexpr std::int32_t row_missing = 4;
constexpr std::int32_t doomed = 2;

std::vector<std::int32_t> dirty_indexes(const std::int32_t* t) {
  std::vector<std::int32_t> out;
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) return out;
  for (const std::int32_t i : table_indexes(table)) {
    if (record(i)[icb::dirty] != 0) out.push_back(i);
  }
  return out;
}

// Points X at ICB `index` of T's table.
void point_at(std::int32_t* x, const std::int32_t* t, std::int32_t index) {
  const std::int32_t* c = record(index);
  if (c == nullptr) {
    x[tda::control_record] = 0;
    return;
  }
  x[tda::control_record] = index;
  std::copy(c + icb::lid, c + icb::reclen + 1, x + tda::lid);
  x[tda::row_buffer_words] = c[icb::qreclen];
  x[tda::transaction_flag] = t[tda::transaction_flag];
}

void set_scan(std::int32_t* a) {
  std::memset(row_of(a), dscsp2_byte(sp::zero_fill_byte), static_cast<std::size_t>(std::max(a[tda::key_length], 0)));
  a[tda::cache_word_4] = prefetch_scan;
  a[tda::get_function] = start_forward;
  a[tda::status] = mode_from_key;
}
void set_lookup(std::int32_t* a) {
  a[tda::cache_word_4] = prefetch_none;
  a[tda::get_function] = start_forward;
  a[tda::status] = mode_equal;
}

// A get on `a` through the touched-table entry of `key` (into *entry): 0, 100 or an error.
std::int32_t get(std::int32_t* a, std::int32_t* session, std::intptr_t thread, std::int32_t key,
                 std::int32_t* entry) {
  const std::int32_t mode = a[tda::status];
  dustc1_c(a, key, thread, entry);
  if (a[tda::status] < 0) return a[tda::status];
  a[tda::status] = mode;
  dugrt0_c(a, session, *entry);
  return a[tda::status];
}
std::int32_t look_up(std::int32_t* a, std::int32_t* session, std::intptr_t thread, std::int32_t key,
                     std::int32_t* entry) {
  set_lookup(a);
  return get(a, session, thread, key, entry);
}

// The session's transaction when it has begun one, else null.
std::int32_t* running_transaction(const std::int32_t* session) {
  std::int32_t* tp = transaction_of(session);
  return tp != nullptr && tp[tp::transaction_state] != 0 ? tp : nullptr;
}

// The table key at the end of X's index key into T's key.
void table_key_from_entry(const std::int32_t* x, std::int32_t* t) {
  const std::int32_t n = std::max(t[tda::key_length], 0);
  std::memcpy(row_of(t), row_of(const_cast<std::int32_t*>(x)) + x[tda::key_length] - n, static_cast<std::size_t>(n));
}

// X's entry against T's row, item by item (the appended table key aside): 0 they agree, 1 they
// differ, or a comparison's error.
std::int32_t differs(std::int32_t* x, std::int32_t* t) {
  std::array<IndexItem, max_index_items> items;
  const std::int32_t n = index_items(x[tda::control_record], items);
  std::vector<std::uint8_t> work(static_cast<std::size_t>(std::max(t[tda::record_length], 1)));
  std::int32_t at = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const IndexItem& item = items[static_cast<std::size_t>(i)];
    if (item.kind != xd::kind_base_key) {
      const std::array<std::int32_t, xd::item_words> words{item.offset, item.length, item.kind};
      std::int32_t result = 0;
      ducmp0_c(&result, row_of(x), row_of(t), work.data(), words.data(), at, x[tda::control_record]);
      if (result < -1) return result;
      if (result != 0) return 1;
    }
    at += item_width(item);
  }
  return 0;
}

// The read-set record of a key the table does not hold (T's key): 0 or the re-based error.
std::int32_t record_missing_key(std::int32_t* t, std::int32_t* tp) {
  const std::int32_t row_words = t[tda::row_buffer_words];
  t[tda::status] = ws::read_code::by_key_only;
  t[tda::row_buffer_words] = key_record_words(t[tda::key_length]);
  t[tda::read_set_transaction] = tp[tp::transaction_number];
  t[tda::cache_sequence] = tp[tp::tss];
  const std::int32_t r = append_tda(t, tp, tp::rs_queue);
  t[tda::row_buffer_words] = row_words;
  if (r < 0) {
    tp[tp::transaction_state] = doomed;
    return rebase(r);
  }
  return 0;
}

// Points X at ICB `index` with the index record of the row in `row` and looks the entry up
// (on a copy of X, whose record stays): 0 present, 100 missing, or an error.
std::int32_t probe_entry(std::int32_t* x, std::int32_t* row, std::int32_t index, std::int32_t* session,
                         std::intptr_t thread) {
  point_at(x, row, index);
  AccessArea probe = index_record_area(row, index, false);
  std::memcpy(row_of(x), probe.row(), static_cast<std::size_t>(std::max(x[tda::record_length], 0)));
  std::int32_t entry = 0;
  return look_up(probe.data(), session, thread, index, &entry);
}

void prepare(std::int32_t* x, std::int32_t* t, std::intptr_t thread) {
  duitc1_c(thread);
  if (x[tda::status] == 0) {
    set_scan(t);
    set_lookup(x);
    return;
  }
  const std::vector<std::int32_t> dirty = dirty_indexes(t);
  if (dirty.empty()) {
    x[tda::status] = none_dirty;
    return;
  }
  point_at(x, t, dirty.front());
  set_scan(x);
  set_lookup(t);
}

void next_missing(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  x[tda::cache_word_4] = prefetch_none;
  x[tda::status] = 0;
  for (;;) {
    std::int32_t entry = 0;
    if (const std::int32_t r = get(t, session, thread, scan_key, &entry); r != 0) {
      x[tda::status] = r;
      return;
    }
    for (const std::int32_t i : dirty_indexes(t)) {
      const std::int32_t r = probe_entry(x, t, i, session, thread);
      if (r < 0) {
        x[tda::status] = r;
        return;
      }
      if (r != 0) {
        x[tda::status] = 0;
        return;
      }
    }
  }
}

void insert_missing(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  std::int32_t* tp = running_transaction(session);
  if (tp == nullptr) {
    x[tda::status] = code::transaction_required;
    return;
  }
  AccessArea row(t);
  std::int32_t entry = 0;
  const std::int32_t found = look_up(row.data(), session, thread, lookup_key, &entry);
  if (found != 0) {
    x[tda::status] = found < 0 ? found : 0;  // a row gone meanwhile needs no entry
    return;
  }
  if (t[tda::transaction_flag] > 0) {
    duwrr1_c(row.data(), session, entry);
    if (row[tda::status] != 0) {
      x[tda::status] = row[tda::status];
      return;
    }
  }
  for (const std::int32_t i : dirty_indexes(t)) {
    const std::int32_t r = probe_entry(x, row.data(), i, session, thread);
    if (r < 0) {
      x[tda::status] = r;
      return;
    }
    if (r != 0) {
      if (const std::int32_t e = queue_change(x, tp, session, ws::code::insert, tp::ws_queue, false); e != 0) {
        x[tda::status] = e;
        return;
      }
    }
  }
  x[tda::status] = 0;
}

void next_stale(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  for (;;) {
    std::int32_t entry = 0;
    const std::int32_t r = get(x, session, thread, scan_key, &entry);
    if (r == code::end_of_data) {
      if (std::int32_t* c = record(x[tda::control_record]); c != nullptr) c[icb::dirty] = 0;
      return;
    }
    if (r != 0) return;
    table_key_from_entry(x, t);
    const std::int32_t found = look_up(t, session, thread, lookup_key, &entry);
    if (found != 0) {
      x[tda::status] = found < 0 ? found : 0;
      return;
    }
    if (const std::int32_t d = differs(x, t); d != 0) {
      x[tda::status] = d < 0 ? d : 0;
      return;
    }
    x[tda::status] = 0;  // the scan goes on
  }
}

void delete_stale(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  std::int32_t* tp = running_transaction(session);
  if (tp == nullptr) {
    x[tda::status] = code::transaction_required;
    return;
  }
  std::int32_t entry = 0;
  {
    AccessArea current(x);
    const std::int32_t r = look_up(current.data(), session, thread, x[tda::control_record], &entry);
    if (r != 0) {
      x[tda::status] = r < 0 ? r : 0;  // an entry gone meanwhile is nothing to delete
      return;
    }
  }
  table_key_from_entry(x, t);
  const std::int32_t found = look_up(t, session, thread, lookup_key, &entry);
  if (found < 0) {
    x[tda::status] = found;
    return;
  }
  if (found != 0) {
    if (const std::int32_t r = record_missing_key(t, tp); r != 0) {
      x[tda::status] = r;
      return;
    }
    t[tda::status] = row_missing;
  } else {
    const std::int32_t d = differs(x, t);
    if (d < 0) {
      x[tda::status] = d;
      return;
    }
    if (d != 0 && t[tda::transaction_flag] > 0) {
      duwrr1_c(t, session, entry);
      if (t[tda::status] != 0) {
        x[tda::status] = t[tda::status];
        return;
      }
    }
    t[tda::status] = d != 0 ? row_differs : row_agrees;
  }
  if (t[tda::status] != row_agrees) {
    if (const std::int32_t r = queue_change(x, tp, session, ws::code::erase, tp::ws_queue, false); r != 0) {
      x[tda::status] = r;
      return;
    }
  }
  x[tda::status] = 0;
}

}  // namespace tavik::exec::rowlayer::index_repair_steps

namespace du_index_repair = tavik::exec::rowlayer::index_repair_steps;

TAVIK_API void duiii1_c(std::int32_t* x, std::int32_t* t, std::int32_t*, std::intptr_t thread) {
  du_index_repair::prepare(x, t, thread);
}

TAVIK_API void duiit1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  du_index_repair::next_missing(x, t, session, thread);
}

TAVIK_API void duiif1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  du_index_repair::insert_missing(x, t, session, thread);
}

TAVIK_API void duiiv1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  du_index_repair::next_stale(x, t, session, thread);
}

TAVIK_API void duiic1_c(std::int32_t* x, std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  du_index_repair::delete_stale(x, t, session, thread);
}

TAVIK_API void duidc1_c(std::int32_t* tda, std::int32_t flag) {
  namespace x = tavik::exec;
  std::int32_t count = 0;
  const std::int32_t* table = tavik::exec::rowlayer::record(tda[x::tda::control_record]);
  if (tda[x::tda::transaction_flag] > 0 && table != nullptr) {
    for (const std::int32_t i : tavik::exec::rowlayer::table_indexes(table)) {
      if (flag >= 1 || tavik::exec::rowlayer::record(i)[x::icb::dirty] != 0) ++count;
    }
  }
  tda[x::tda::status] = count;
}
