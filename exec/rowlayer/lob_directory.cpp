// LOB directories (see the header).
//
// The directory's access area is a TDA-shaped area over the directory's TCB with the user
// table's transaction flag: through it the entries are read and changed by the row layer's
// own routines, so that the entries of a transactional table are locked, logged and rolled
// back with the rows that refer to them.
#include "exec/rowlayer/lob_directory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/da2/row_access_layer.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_layer_events.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_update.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/text/event_log.h"

namespace tavik::exec::rowlayer {
namespace {

namespace le = lob_entry;
namespace seq = kernel::seq;

// The touched-table key under which the directory's own reads register.
constexpr std::int32_t directory_key = -4;
// The keys under which a dropped LOB column's table registers (the scan's entry first).
constexpr std::int32_t column_scan_key = 1;
constexpr std::int32_t column_work_key = 0;

constexpr std::int32_t get_current_key = 11;  // the get function of a keyed read
// The get function that starts a forward scan at the area's key: the scans share the
// thread's entry under directory_key, whose merge state an earlier scan left behind.
constexpr std::int32_t scan_from_key = 1;
constexpr std::int32_t own_changes_view = 2;  // TRANSACTION_VIEW that shows the transaction's changes
constexpr std::uint8_t lob_null_byte = 0xFF;
constexpr std::int32_t lob_null_offset = 12;  // the value's NULL indicator after its 12-byte id

// Block word k of the kernel's sequential block at TDA word 4.
constexpr std::int32_t in_cursor(std::int32_t block_word) { return tda::append_block + block_word; }
static_assert(in_cursor(kernel::ws::cursor::tss) == tda::cache_sequence);
static_assert(in_cursor(kernel::txn::cursor_block::adjustment) == tda::status);
static_assert(in_cursor(kernel::ws::cursor::record + kernel::ws::record::statement) ==
              tda::cursor_order_limit);

std::int32_t* system_words() { return record(sql_pool_system_record(dbdyn2)); }

// The DCB of the TDA's table, 0 when it has none.
std::int32_t table_dcb(const std::int32_t* t) {
  const std::int32_t* table = record(t[tda::control_record]);
  return table != nullptr ? table[tcb::dcb] : 0;
}
// The directory TCB of a DCB, 0 when none.
std::int32_t directory_of(std::int32_t dcb) {
  const std::int32_t* d = record(dcb);
  return d != nullptr ? d[dcb::lobdir_tcb] : 0;
}

std::uint8_t* entry_of(AccessArea& a) { return a.row(); }

// The key {id, master sequence number, part} into the area's row buffer.
void put_key(AccessArea& a, const std::int32_t* id, std::int32_t master, std::int32_t part) {
  std::uint8_t* e = entry_of(a);
  for (std::int32_t w = 0; w < le::id_words; ++w) le::set_key_word(e, w, id[w]);
  le::set_key_word(e, le::master_seqno, master);
  le::set_key_word(e, le::part, part);
}

bool same_id(const std::uint8_t* entry, const std::int32_t* id) {
  for (std::int32_t w = 0; w < le::id_words; ++w) {
    if (le::key_word(entry, w) != id[w]) return false;
  }
  return true;
}

// A session's TP whose transaction runs, or null.
std::int32_t* running_transaction(const std::int32_t* session) {
  std::int32_t* tp = transaction_of(session);
  return tp != nullptr && tp[tp::transaction_state] != 0 ? tp : nullptr;
}

// The directory of the TDA's databank and the session's TP as a change of a reference
// needs them: `error` is `missing` without a directory, or -14012 for a transactional
// table without a TP (whose transaction runs, when `running`).
struct DirectoryUse {
  std::int32_t dcb = 0;
  std::int32_t directory = 0;
  std::int32_t* tp = nullptr;
  std::int32_t error = 0;
};
DirectoryUse directory_use(const std::int32_t* t, const std::int32_t* session, std::int32_t missing,
                           bool running) {
  DirectoryUse use;
  use.dcb = table_dcb(t);
  use.directory = directory_of(use.dcb);
  use.tp = running ? running_transaction(session) : transaction_of(session);
  if (use.directory == 0) {
    use.error = missing;
  } else if (t[tda::transaction_flag] > 0 && use.tp == nullptr) {
    use.error = code::transaction_required;
  }
  return use;
}

// Frees the run of a deleted entry in the databank `lid` at once: 0 or a re-based error.
std::int32_t free_run(const std::uint8_t* entry, std::int32_t lid) {
  std::array<std::int32_t, kernel::run_block::runs + kernel::lob_run::words> runs{};
  runs[kernel::run_block::run_count] = 1;
  for (std::int32_t k = 0; k < le::run_words; ++k) {
    runs[kernel::run_block::runs + k] = le::field(entry, le::first_page + k);
  }
  dkflo1(runs.data(), &lid);
  const std::int32_t r = runs[kernel::run_block::status];
  return r < 0 ? rebase(r) : 0;
}

// Adds `adjustment` to the reference counts of the id's entries that the transaction
// changed (the kernel's adjustment inside the write set and cache): 0 or a re-based error.
std::int32_t adjust_in_transaction(std::int32_t directory, const std::int32_t* id, const std::int32_t* tp,
                                   const std::int32_t* session, std::int32_t adjustment) {
  AccessArea a(directory, 1);
  std::copy_n(tp + tp::ws_queue, tp::queue_words, a.data() + in_cursor(seq::block::page_bytes));
  a[tda::cache_sequence] = tp[tp::tss];
  a[tda::status] = adjustment;
  a[tda::cursor_order_limit] = session[usr::cursor_order_number];
  put_key(a, id, 0, 0);
  a[tda::append_block] = 0;
  dkuld1(a.data() + tda::append_block);
  const std::int32_t r = a[tda::append_block];
  return r < 0 ? rebase(r) : 0;
}

// Raises the reference count of every entry of the id in the directory at once: 0 or a
// re-based error.
std::int32_t count_at_once(std::int32_t directory, const std::int32_t* id) {
  AccessArea a(directory, 0);
  put_key(a, id, 0, 0);
  a[tda::status] = kernel::fetch_mode::at_or_after;
  for (;;) {
    dkfet1(a.data() + tda::kernel_block);
    const std::int32_t r = a[tda::status];
    if (r < 0) return rebase(r);
    if (r != 0 || !same_id(entry_of(a), id)) return 0;
    std::uint8_t* e = entry_of(a);
    const std::vector<std::uint8_t> key(e, e + le::key_bytes);
    a[tda::status] = 0;
    dkpfu1(a.data() + tda::status);
    if (a[tda::status] < 0) return rebase(a[tda::status]);
    le::set_field(e, le::references, le::field(e, le::references) + 1);
    a[tda::status] = kernel::change_mode::synchronous;
    dkupd1(a.data() + tda::status);
    if (a[tda::status] != 0) return a[tda::status] < 0 ? rebase(a[tda::status]) : code::record_gone;
    std::copy(key.begin(), key.end(), e);
    a[tda::status] = kernel::fetch_mode::after;
  }
}

// Holds the session's update scratch area as it is: a reference dropped in the middle of
// a row's update changes directory entries through the same scratch area.
class ScratchKeeper {
 public:
  explicit ScratchKeeper(const std::int32_t* session, std::int32_t words)
      : at_(record(session[usr::pfurec])) {
    if (at_ != nullptr) {
      const std::int32_t n = std::min(words, sql_pool_record_words(dbdyn2, session[usr::pfurec]));
      kept_.assign(at_, at_ + std::max(n, 0));
    }
  }
  ~ScratchKeeper() {
    if (at_ != nullptr) std::copy(kept_.begin(), kept_.end(), at_);
  }
  ScratchKeeper(const ScratchKeeper&) = delete;
  ScratchKeeper& operator=(const ScratchKeeper&) = delete;

 private:
  std::int32_t* at_;
  std::vector<std::int32_t> kept_;
};

// Puts the session's cursor order number back after a read that set it.
class OrderNumberKeeper {
 public:
  OrderNumberKeeper(std::int32_t* session, std::int32_t value)
      : session_(session), kept_(session[usr::cursor_order_number]) {
    session[usr::cursor_order_number] = value;
  }
  ~OrderNumberKeeper() { session_[usr::cursor_order_number] = kept_; }
  OrderNumberKeeper(const OrderNumberKeeper&) = delete;
  OrderNumberKeeper& operator=(const OrderNumberKeeper&) = delete;

 private:
  std::int32_t* session_;
  std::int32_t kept_;
};

// Raises the counts of an object whose entries the transaction has not changed yet, which
// the kernel's adjustment does not reach: its committed entries are updated one by one in
// the transaction. 0 or an error.
std::int32_t count_committed(std::int32_t directory, const std::int32_t* id, std::int32_t flag,
                             std::int32_t* session) {
  const std::intptr_t thread = current_thread_record();
  AccessArea a(directory, flag);
  a[tda::cache_sequence] = tss_of(session);
  a[tda::cursor_order_limit] = session[usr::cursor_order_number];
  put_key(a, id, 0, 0);
  std::int32_t entry = 0;
  dustc1_c(a.data(), directory_key, thread, &entry);
  if (a[tda::status] < 0) return a[tda::status];
  a[tda::get_function] = scan_from_key;
  a[tda::cache_word_4] = 0;
  a[tda::status] = 1;
  const ScratchKeeper kept(session, tda::key_area + le::bytes / 4 + 4);
  for (;;) {
    dugnr1_c(a.data(), session, entry);
    const std::int32_t r = a[tda::status];
    if (r != 0 || !same_id(entry_of(a), id)) return r > 0 ? 0 : r;
    dupfu1(a.data(), session);
    if (a[tda::status] != 0) return a[tda::status];
    le::set_field(entry_of(a), le::references, le::field(entry_of(a), le::references) + 1);
    duupd1_c(a.data(), session, thread);
    if (a[tda::status] != 0) return a[tda::status];
  }
}

// Counts a reference in the transaction: the kernel adjusts the entries the transaction
// wrote; entries it has not changed are updated through the row layer.
std::int32_t count_in_transaction(std::int32_t directory, const std::int32_t* id, const std::int32_t* tp,
                                  std::int32_t flag, std::int32_t* session) {
  const std::int32_t r = adjust_in_transaction(directory, id, tp, session, 1);
  return r == rebase(kernel::err::bad_parameter) ? count_committed(directory, id, flag, session) : r;
}

// The first gap in the conversion entries of a dropped column: its byte offset.
std::int32_t dropped_offset(const std::int32_t* d) {
  namespace cv = conversion;
  std::int32_t end = 0;
  for (std::int32_t e = cv::first_entry_base + d[cv::entry_list]; d[e + cv::entry_kind] != cv::entry_end;
       e += cv::entry_words) {
    if (d[e + cv::entry_offset] > end) break;
    end = d[e + cv::entry_offset] + d[e + cv::entry_length];
  }
  return end;
}

// Reads the directory from its lowest key through the area registered for the thread,
// handing each entry to `visit` (which answers 0 to go on); the end of the directory
// gives 0.
template <typename Visit>
std::int32_t scan_directory(AccessArea& a, std::int32_t* session, std::intptr_t thread, Visit visit) {
  std::int32_t entry = 0;
  dustc1_c(a.data(), directory_key, thread, &entry);
  if (a[tda::status] < 0) return a[tda::status];
  a[tda::get_function] = scan_from_key;
  a[tda::cache_word_4] = 2;
  a[tda::status] = 1;
  for (;;) {
    dugnr1_c(a.data(), session, entry);
    const std::int32_t r = a[tda::status];
    if (r > 0) return 0;
    if (r < 0) return r;
    if (const std::int32_t v = visit(entry); v != 0) return v;
  }
}

}  // namespace

std::int32_t lob_databank_of(std::int32_t* t, std::int32_t copy) {
  const std::int32_t* d = record(table_dcb(t));
  if (d == nullptr) return 0;
  if (copy == 0) return d[dcb::lid];
  if (copy != 1 || d[dcb::trans_mode] != lob_second_copy::trans_mode) return 0;
  const std::int32_t* log = record(find_dcb(lob_second_copy::lid));
  return log != nullptr && log[dcb::lobdir_tcb] != 0 ? log[dcb::lid] : 0;
}

void insert_interpreter_lob_run(std::int32_t* status, std::int32_t* t, std::int32_t* session,
                                std::intptr_t thread, const std::int32_t* row) {
  std::array<std::int32_t, lob_part::words> part{};
  std::copy_n(row + lob_run_row::lob_id, le::id_words, part.begin() + lob_part::id);
  part[lob_part::part] = row[lob_run_row::run_sequence];
  part[lob_part::first_page] = row[lob_run_row::first_page];
  part[lob_part::piece_bytes] = row[lob_run_row::page_bytes];
  part[lob_part::pieces] = row[lob_run_row::page_count];
  const std::int32_t databank = row[lob_run_row::databank_id];
  for (const std::int32_t d : {table_dcb(t), find_dcb(lob_second_copy::lid)}) {
    if (d != 0 && record(d)[dcb::lid] == databank) part[lob_part::dcb] = d;
  }
  if (part[lob_part::dcb] == 0) {
    status[0] = code::no_internal_key;
    return;
  }
  duinslobdir1_c(status, t, session, thread, part.data());
}

}  // namespace tavik::exec::rowlayer

using namespace tavik;
using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

TAVIK_API void dugetlobid1(std::int32_t* status, std::int32_t* lob_id, std::int32_t* tda) {
  const std::int32_t directory = directory_of(table_dcb(tda));
  if (directory == 0) {
    status[0] = code::no_internal_key;
    return;
  }
  AccessArea a(directory, tda[tda::transaction_flag]);
  a[tda::status] = 0;
  dkggk1(a.data() + tda::kernel_block);
  if (a[tda::status] < 0) {
    status[0] = rebase(a[tda::status]);
    return;
  }
  lob_id[le::id_high] = a[tda::key_area];
  lob_id[le::id_low] = a[tda::key_area + 1];
  lob_id[le::id_tname] = record(tda[tda::control_record])[tcb::tname];
  status[0] = 0;
}

TAVIK_API void duinslobdir1_c(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                              std::intptr_t thread, const std::int32_t* part) {
  const std::int32_t dcb = part[lob_part::dcb] != 0 ? part[lob_part::dcb] : table_dcb(tda);
  const std::int32_t directory = directory_of(dcb);
  if (directory == 0) {
    status[0] = code::no_internal_key;
    return;
  }
  AccessArea a(directory, tda[tda::transaction_flag]);
  put_key(a, part + lob_part::id, record(dcb)[dcb::master_seqno], part[lob_part::part]);
  std::uint8_t* e = entry_of(a);
  for (std::int32_t k = 0; k < le::run_words; ++k)
    le::set_field(e, le::first_page + k, part[lob_part::run + k]);
  le::set_field(e, le::references, 0);
  le::set_field(e, le::kernel_word, 0);
  insert_row(a.data(), session, directory_key, thread);
  const std::int32_t r = a[tda::status];
  status[0] = r;
  if (r > 0) {
    // A run entered twice is an inconsistency of the caller's, not of the engine: it is
    // logged and answered, and the engine goes on.
    post_event("DUInsLobdir1", code::du_inconsistent, event_error);
    return;
  }
  if (r == 0 && tda[tda::transaction_flag] > 0) {
    if (std::int32_t* tp = transaction_of(session); tp != nullptr) tp[tp::flush_lob_flag] = 1;
  }
}

TAVIK_API void dugetlobdir1(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                            std::int32_t* part) {
  std::int32_t dcb = part[lob_part::dcb];
  if (dcb == 0 && tda[tda::handle_second] == tcb::unnamed) {
    if (tcb_list() == 0) {
      status[0] = code::invalid_system;
      return;
    }
    const std::int32_t tname = part[lob_part::id + le::id_tname];
    std::int32_t owner = 0;
    {
      Hold hold(bucket_lock_of_tname(tname));
      owner = find_tcb(tname);
    }
    if (owner == 0) {
      status[0] = code::invalid_parameter;
      return;
    }
    dcb = record(owner)[tcb::dcb];
  } else if (dcb == 0) {
    dcb = table_dcb(tda);
  }
  const std::int32_t directory = directory_of(dcb);
  if (directory == 0) {
    status[0] = code::invalid_parameter;
    return;
  }
  AccessArea a(directory, tda[tda::transaction_flag]);
  put_key(a, part + lob_part::id, record(dcb)[dcb::master_seqno], part[lob_part::part]);
  a[tda::get_function] = get_current_key;
  a[tda::cache_word_4] = 0;
  a[tda::status] = 1;
  dugur1(a.data(), session);
  if (a[tda::status] != 0) {
    status[0] = a[tda::status];
    return;
  }
  for (std::int32_t k = 0; k < le::run_words; ++k)
    part[lob_part::run + k] = le::field(entry_of(a), le::first_page + k);
  status[0] = 0;
}

TAVIK_API void duupdlobdir1_c(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                              std::int32_t offset) {
  // A value without an object needs no directory, also in a databank that has none.
  const std::uint8_t* value = row_of(tda) + offset;
  std::array<std::int32_t, le::id_words> id{};
  std::memcpy(id.data(), value, sizeof id);
  if (value[lob_null_offset] == lob_null_byte || (id[0] == 0 && id[1] == 0 && id[2] == 0)) {
    status[0] = 0;
    return;
  }
  const DirectoryUse use = directory_use(tda, session, code::invalid_parameter, true);
  if (use.error != 0 || tda[tda::transaction_flag] <= 0) {
    status[0] = use.error != 0 ? use.error : count_at_once(use.directory, id.data());
    return;
  }
  const std::int32_t flag = tda[tda::transaction_flag];
  status[0] = count_in_transaction(use.directory, id.data(), use.tp, flag, session);
  if (status[0] != 0 || record(use.dcb)[dcb::trans_mode] != lob_second_copy::trans_mode) return;
  if (const std::int32_t log_directory = system_words()[sys::logdb_lobdir_tcb]; log_directory != 0) {
    status[0] = count_in_transaction(log_directory, id.data(), use.tp, flag, session);
  }
}

TAVIK_API void dudellobdir1(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                            std::intptr_t* thread, const std::int32_t* lob_id) {
  const DirectoryUse use = directory_use(tda, session, code::no_internal_key, false);
  if (use.error != 0) {
    status[0] = use.error;
    return;
  }
  const std::int32_t dcb = use.dcb;
  const std::int32_t directory = use.directory;
  const std::int32_t* tp = use.tp;
  const bool transactional = tda[tda::transaction_flag] > 0;
  const std::int32_t order = session[usr::cursor_order_number];
  AccessArea a(directory, tda[tda::transaction_flag]);
  a[tda::cache_sequence] = tp != nullptr && transactional ? tp[tp::tss] : tda[tda::cache_sequence];
  a[tda::cursor_order_limit] = order;
  const std::array<std::int32_t, le::id_words> id{lob_id[0], lob_id[1], lob_id[2]};
  const std::array<std::int32_t, le::id_words> start{lob_id[0], lob_id[1],
                                                     record(tda[tda::control_record])[tcb::tname]};
  put_key(a, start.data(), 0, 0);
  std::int32_t entry = 0;
  dustc1_c(a.data(), directory_key, *thread, &entry);
  if (a[tda::status] < 0) {
    status[0] = a[tda::status];
    return;
  }
  a[tda::get_function] = scan_from_key;
  a[tda::cache_word_4] = 0;
  a[tda::status] = 1;
  const std::int32_t lid = record(dcb)[dcb::lid];
  for (;;) {
    {
      OrderNumberKeeper all(session, all_changes);
      dugnr1_c(a.data(), session, entry);
    }
    const std::int32_t r = a[tda::status];
    if (r != 0) {
      status[0] = r > 0 ? 0 : r;
      return;
    }
    std::uint8_t* e = entry_of(a);
    if (!same_id(e, id.data())) {
      status[0] = 0;
      return;
    }
    const std::int32_t continuation = a[tda::get_function] < 0 ? -a[tda::get_function] : a[tda::get_function];
    if (transactional && tp != nullptr && a[tda::change_order_number] == order &&
        (continuation == next_code::cache_own_active || continuation == next_code::cache_own_ended)) {
      // Made by the running statement itself: the kernel lowers the counts of all the
      // object's entries of this statement at once, in the write set and the cache.
      status[0] = adjust_in_transaction(directory, id.data(), tp, session, -1);
      return;
    }
    std::int32_t result = 0;
    if (le::field(e, le::references) < 2) {
      le::set_field(e, le::kernel_word, 0);
      const std::vector<std::uint8_t> deleted(e, e + le::bytes);
      delete_row(a.data(), session, directory_key, *thread);
      result = a[tda::status];
      if (result == 0 && a[tda::transaction_flag] <= 0) result = free_run(deleted.data(), lid);
    } else {
      const ScratchKeeper kept(session, tda::key_area + le::bytes / 4 + 4);
      dupfu1(a.data(), session);
      result = a[tda::status];
      if (result == 0) {
        le::set_field(e, le::references, le::field(e, le::references) - 1);
        duupd1_c(a.data(), session, *thread);
        result = a[tda::status];
      }
    }
    if (result != 0) {
      status[0] = result;
      return;
    }
  }
}

TAVIK_API void dudroplobdir1_c(std::int32_t* status, std::int32_t* tda, std::int32_t* session,
                               std::intptr_t thread) {
  const std::int32_t dcb = table_dcb(tda);
  const std::int32_t directory = directory_of(dcb);
  if (directory == 0) {
    status[0] = 1;
    return;
  }
  const std::int32_t dropped = tda[tda::handle_second];
  const std::int32_t lid = record(dcb)[dcb::lid];
  AccessArea a(directory, tda[tda::transaction_flag]);
  a[tda::cache_sequence] = tss_of(session);
  a[tda::cursor_order_limit] = session[usr::cursor_order_number];
  status[0] = scan_directory(a, session, thread, [&](std::int32_t) {
    std::uint8_t* e = entry_of(a);
    if (le::key_word(e, le::id_tname) != dropped || le::field(e, le::kernel_word) != 0) return 0;
    const std::vector<std::uint8_t> deleted(e, e + le::bytes);
    delete_row(a.data(), session, directory_key, thread);
    std::int32_t r = a[tda::status];
    // The dropped table's rows are gone with it: nothing else returns the runs. A
    // transactional delete hands its run to the commit, as a last reference does.
    if (r == 0 && a[tda::transaction_flag] <= 0) r = free_run(deleted.data(), lid);
    return r;
  });
}

TAVIK_API void dudroplobcolumn0(std::int32_t* tda, std::int32_t* session, const std::int32_t* descriptor) {
  std::int32_t* t = tda;
  const std::int32_t offset = dropped_offset(descriptor);
  const std::int32_t n =
      descriptor[conversion::old_record_length] - descriptor[conversion::new_record_length];
  const std::intptr_t thread = current_thread_record();
  if (thread == 0) {
    t[tda::status] = code::thread_variable;
    return;
  }
  duitc1_c(thread);
  std::int32_t entry = 0;
  std::int32_t work_entry = 0;
  dustc1_c(t, column_scan_key, thread, &entry);
  if (t[tda::status] < 0) return;
  dustc1_c(t, column_work_key, thread, &work_entry);
  if (t[tda::status] < 0) return;
  std::int32_t* table = record(t[tda::control_record]);
  std::int32_t temporary = 0;
  if (table[tcb::lobcols] == 0) {
    dgspc2_c(dbdyn2, &temporary, 4 * 2);
    if (temporary == 0) {
      t[tda::status] = code::pool_exhausted;
      return;
    }
    record(temporary)[lob_columns::count] = 1;
    record(temporary)[lob_columns::first] = offset;
    table[tcb::lobcols] = temporary;
  }
  t[tda::get_function] = 1;
  t[tda::status] = 1;
  t[tda::cache_word_4] = 2;
  std::memset(row_of(t), dscsp2_byte(sp::zero_fill_byte),
              static_cast<std::size_t>(std::max(t[tda::key_length], 0)));
  const std::int32_t kept_order = session[usr::cursor_order_number];
  const std::int32_t kept_view = session[usr::transaction_view];
  session[usr::cursor_order_number] = all_changes;
  session[usr::transaction_view] = own_changes_view;
  for (;;) {
    dugrt0_c(t, session, entry);
    if (t[tda::status] != 0) break;
    dupfu1(t, session);
    if (t[tda::status] != 0) break;
    std::memset(row_of(t) + offset, dscsp2_byte(sp::high_fill_byte),
                static_cast<std::size_t>(std::max(n, 0)));
    duupd1_c(t, session, thread);
    if (t[tda::status] != 0) break;
  }
  if (t[tda::status] >= 0) t[tda::status] = 0;
  session[usr::cursor_order_number] = kept_order;
  session[usr::transaction_view] = kept_view;
  if (temporary != 0) {
    table[tcb::lobcols] = 0;
    dgspc2_c(dbdyn2, &temporary, 0);
  }
}
