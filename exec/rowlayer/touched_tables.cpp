// The thread's touched-table list: one entry per table descriptor of the statement the
// thread runs, chained from THR TCC and reused from one program to the next (entries are
// freed, not given back, at a program's start). An entry carries a second access area laid
// out like a TDA, in which the merged reads and the constraint checks keep their own
// position, and the scan kind the serializable read set asks for at the program's end.
#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::exec::rowlayer {
namespace {

constexpr std::int32_t scan_started = 1;
constexpr std::int32_t scan_continued = 2;
// A serializable transaction reads whole tables: their scans go into the read set.
constexpr std::int32_t serializable = kernel::ws::whole_table_isolation;
constexpr std::int32_t read_only = 31;
// Transaction modes of databanks whose tables are read under transaction control.
constexpr std::int32_t trans_mode_low = 2;
constexpr std::int32_t trans_mode_high = 3;
// The scan's read-set record: a whole-table read without key.
constexpr std::int32_t whole_table_words = kernel::ws::record::key;
// An entry that continues a scan over the table another entry started (its area's word
// `scan_owner`, compared with the other entry's `scan_table`) takes that scan's place.
constexpr std::int32_t scan_owner = touched::area_word(tda::handle_second);
constexpr std::int32_t scan_table = touched::area_word(tda::lid);

std::int32_t* thread_record(std::intptr_t thread) { return record(static_cast<std::int32_t>(thread)); }

void take(std::int32_t* e, std::int32_t key) {
  e[touched::key] = key;
  e[touched::merge_state] = touched::merge_start;
  e[touched::scan_kind] = 0;
}

}  // namespace
}  // namespace tavik::exec::rowlayer

using namespace tavik;
using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

TAVIK_API void dustc1_c(std::int32_t* tda, std::int32_t key, std::intptr_t thread, std::int32_t* entry) {
  *entry = 0;
  std::int32_t* thr = thread_record(thread);
  if (thr == nullptr) {
    tda[tda::status] = code::thread_variable;
    return;
  }
  std::int32_t* link = &thr[thr::tcc];
  for (; *link != 0; link = &record(*link)[touched::next]) {
    std::int32_t* e = record(*link);
    // A free entry is taken afresh, also for key 0 (any free entry as a work area).
    if (e[touched::key] == 0) {
      take(e, key);
      break;
    }
    if (e[touched::key] == key) break;
  }
  if (*link == 0) {
    std::int32_t added = 0;
    if (dgspa2_c(dbdyn2, &added, touched::header_bytes + largest_record_bytes()) == 0) {
      tda[tda::status] = code::pool_exhausted;
      return;
    }
    std::int32_t* e = record(added);
    e[touched::next] = 0;
    e[touched::key] = 0;
    e[touched::cleared_at_link] = 0;
    take(e, key);
    *link = added;
  }
  *entry = *link;
  tda[tda::status] = 0;
}

TAVIK_API void duitc1_c(std::intptr_t thread) {
  std::int32_t* thr = thread_record(thread);
  if (thr == nullptr) return;
  for (std::int32_t* e = record(thr[thr::tcc]); e != nullptr; e = record(e[touched::next])) {
    e[touched::key] = 0;
    e[touched::scan_kind] = 0;
  }
}

TAVIK_API void duetc1_c(std::int32_t* session, std::intptr_t thread) {
  std::int32_t& result = session[usr::trv_cond];
  result = 0;
  std::int32_t* ctx = record(session[usr::tp]);
  const std::int32_t* thr = thread_record(thread);
  if (ctx == nullptr || thr == nullptr || ctx[tp::transaction_state] == 0 ||
      ctx[tp::read_write_mode] == read_only || ctx[tp::isolation_level] != serializable) {
    return;
  }
  const std::int32_t first = thr[thr::tcc];
  for (std::int32_t* e = record(first); e != nullptr; e = record(e[touched::next])) {
    const std::int32_t* table = record(e[touched::tcb]);
    if (e[touched::scan_kind] != scan_started || table == nullptr ||
        (table[tcb::trans_mode] != trans_mode_low && table[tcb::trans_mode] != trans_mode_high)) {
      continue;
    }
    bool continued_elsewhere = false;
    for (const std::int32_t* o = record(first); o != nullptr && !continued_elsewhere;
         o = record(o[touched::next])) {
      continued_elsewhere =
          o != e && o[touched::scan_kind] == scan_continued && o[scan_owner] == e[scan_table];
    }
    if (continued_elsewhere) continue;
    std::int32_t* area = e + touched::area;
    area[tda::status] = kernel::ws::read_code::whole_table;
    area[tda::row_buffer_words] = whole_table_words;
    duwsr0(area, ctx + tp::rs_queue);
    if (const std::int32_t r = area[tda::append_block]; r != 0 && result == 0) result = r < 0 ? rebase(r) : r;
  }
}

void tavik::exec::rowlayer::register_again(std::int32_t* tda, std::int32_t key, std::intptr_t thread,
                                           std::int32_t* entry) {
  // An entry is always taken at the first free place of the list and entries are freed only
  // all together, so no free entry lies before a taken one and a key other than 0 names one
  // entry at most: the walk would stop at the earlier entry too while it carries the key.
  if (key != 0) {
    if (const std::int32_t* e = record(*entry); e != nullptr && e[touched::key] == key) {
      tda[tda::status] = 0;
      return;
    }
  }
  dustc1_c(tda, key, thread, entry);
}

std::int32_t tavik::exec::rowlayer::register_alone(std::int32_t* tda, std::int32_t key, std::int32_t& entry) {
  const std::intptr_t thread = current_thread_record();
  if (thread == 0) return code::thread_variable;
  duitc1_c(thread);
  dustc1_c(tda, key, thread, &entry);
  return tda[tavik::exec::tda::status] < 0 ? tda[tavik::exec::tda::status] : 0;
}
