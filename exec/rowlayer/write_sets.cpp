// Read-set, write-set and check-set records of a transaction, and the check-set evaluation
// (see the header). A failed append to any of the queues dooms the transaction (state 2),
// so that it cannot commit without the records its validation needs.
#include "exec/rowlayer/write_sets.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::exec::rowlayer {
namespace {

namespace seq = kernel::seq;
namespace ws = kernel::ws;

// TDA word k is word k - 4 of the append block at TDA word 4.
constexpr std::int32_t in_append(std::int32_t block_word) { return tda::append_block + block_word; }
static_assert(in_append(seq::block::data) == tda::write_set_record &&
              in_append(seq::block::length) == tda::row_buffer_words);
static_assert(in_append(ws::cursor::tss) == tda::cache_sequence);
// A record image's word k is TDA word 19 + k.
constexpr std::int32_t image_word(std::int32_t record_word) { return tda::write_set_record + record_word; }
static_assert(image_word(ws::record::databank_id) == tda::lid &&
              image_word(ws::record::key) == tda::key_area);
static_assert(image_word(ws::record::statement) == tda::cursor_order_limit);

// Read-set and check-set record kinds (the kind word of a queued TDA image).
constexpr std::int32_t kind_row = ws::read_code::by_key;           // a committed row read
constexpr std::int32_t kind_cache_row = ws::read_code::unchecked;  // a row read from the transaction cache
constexpr std::int32_t kind_key_range = ws::read_code::prefix;     // an empty key range
constexpr std::int32_t kind_unique_present = -10;
constexpr std::int32_t kind_parent_missing = -11;
constexpr std::int32_t kind_child_present = -12;
constexpr std::int32_t kind_primary_present = -13;
constexpr std::int32_t kind_mark = ws::code::mark;
static_assert(kind_unique_present == kernel::txn::statement_check::both &&
              kind_parent_missing == kernel::txn::statement_check::inserted &&
              kind_primary_present == kernel::txn::statement_check::deleted);

// Continuation codes below this one are rows of the transaction cache that the
// transaction itself changed.
constexpr std::int32_t first_committed_code = 7;
// READ_WRITE_MODE of a read-only transaction.
constexpr std::int32_t read_only = 31;
// TRANSACTION_STATE of a doomed transaction.
constexpr std::int32_t doomed = 2;
// TDA word 6 of a table whose changes go through the transaction.
constexpr std::int32_t transactional_flag = 2;
// Words of a check-set mark entry {next, mark}.
constexpr std::int32_t mark_next = 0;
constexpr std::int32_t mark_value = 1;
constexpr std::int32_t mark_entry_bytes = 8;
// Collation lists from this many segments on are refused.
constexpr std::int32_t too_many_segments = 253;
// Key bytes of a descriptor item of kind 5 or -5, whatever its length.
constexpr std::int32_t seven_byte_width = 7;
// The touched-table key under which the check-set evaluation registers a child table.
constexpr std::int32_t check_set_key = -2;

std::int32_t* tp_of(const std::int32_t* session) { return record(session[usr::tp]); }

void doom(std::int32_t* tp) { tp[tp::transaction_state] = doomed; }

// The chain CHECK_SET_MARKS holds an entry for `mark`.
bool has_mark(const std::int32_t* tp, std::int32_t mark) {
  for (const std::int32_t* e = record(tp[tp::check_set_marks]); e != nullptr; e = record(e[mark_next])) {
    if (e[mark_value] == mark) return true;
  }
  return false;
}

// Bytes of the leading columns of an index descriptor (kinds 0 and below; kind ±5 counts 7).
std::int32_t leading_key_bytes(const std::int32_t* icb_record) {
  const std::int32_t* d = icb_record + icb::xd;
  std::int32_t bytes = 0;
  for (const std::int32_t* item = d + xd::first_item; item[xd::item_offset] != xd::end;
       item += xd::item_words) {
    const std::int32_t kind = item[xd::item_kind];
    if (kind > 0) break;
    bytes += std::abs(kind) == xd::seven_byte_kind ? seven_byte_width : item[xd::item_length];
  }
  return bytes;
}

// The referenced key of a linked foreign key is an ICB when the parent's primary key is not
// the one referenced.
bool references_index(const std::int32_t* child_icb) {
  const std::int32_t* ref = record(child_icb[icb::refcb]);
  return ref != nullptr && child_icb[icb::fk_xname] != child_icb[icb::fk_tname];
}
const std::int32_t* parent_table(const std::int32_t* child_icb) {
  const std::int32_t* ref = record(child_icb[icb::refcb]);
  if (ref == nullptr) return nullptr;
  return references_index(child_icb) ? record(ref[icb::tcb]) : ref;
}
// Key-range length of the referenced key of a foreign key: the parent's key, or the
// UNIQUE constraint's own columns.
std::int32_t referenced_range(const std::int32_t* child_icb) {
  if (references_index(child_icb)) return own_key_bytes(record(child_icb[icb::refcb]));
  const std::int32_t* parent = parent_table(child_icb);
  return parent != nullptr ? parent[tcb::keylen] : 0;
}

// A control block named by a word read back from a queue: the record when the index
// names one in use, else null.
const std::int32_t* queued_block(std::int32_t index) {
  return sql_pool_record_words(dbdyn2, index) > 0 ? record(index) : nullptr;
}

// Appends a record image of the TDA as a read-set record of `kind` with `words` words; the
// TDA's row buffer size and status words are its own again afterwards. 0 or re-based.
std::int32_t write_read_record(std::int32_t* tda, std::int32_t* tp, std::int32_t kind, std::int32_t words) {
  const std::int32_t row_words = tda[tda::row_buffer_words];
  tda[tda::status] = kind;
  tda[tda::row_buffer_words] = words;
  tda[tda::read_set_transaction] = tp[tp::transaction_number];
  const std::int32_t r = append_tda(tda, tp, tp::rs_queue);
  tda[tda::row_buffer_words] = row_words;
  if (r < 0) {
    doom(tp);
    return rebase(r);
  }
  ++tp[tp::transaction_read_count];
  return 0;
}

}  // namespace

// --- Queue appends ----------------------------------------------------------------------------------

std::int32_t append_tda(std::int32_t* tda, std::int32_t* tp, std::int32_t queue) {
  std::int32_t* block = tda + tda::append_block;
  std::copy_n(tp + queue, tp::queue_words, block + seq::block::page_bytes);
  block[seq::block::mode] = 0;
  dkaps1(block);
  const std::int32_t r = block[seq::block::mode];
  if (r == 0) {
    tp[queue + tp::queue_page] = block[seq::block::page];
    tp[queue + tp::queue_pos] = block[seq::block::position];
  }
  return r;
}

std::int32_t append_words(std::int32_t* tp, std::int32_t queue, std::span<const std::int32_t> words) {
  QueueBlock b(tp, queue, static_cast<std::int32_t>(words.size()));
  b[seq::block::length] = static_cast<std::int32_t>(words.size());
  std::copy(words.begin(), words.end(), b.record());
  dkaps1(b.data());
  if (b[seq::block::mode] != 0) return b[seq::block::mode];
  b.store_end(tp, queue);
  return 0;
}

std::int32_t append_mark(std::int32_t* tp, std::int32_t queue, std::int32_t mark) {
  std::array<std::int32_t, seq::mark_value_word + 1> words{};
  words[seq::mark_code_word] = kind_mark;
  words[ws::record::transaction] = tp[tp::transaction_number];
  words[seq::mark_value_word] = mark;
  return append_words(tp, queue, words);
}

std::optional<std::int32_t> newest_check_set_mark(const std::int32_t* tp) {
  const std::int32_t* newest = record(tp[tp::check_set_marks]);
  if (newest == nullptr) return std::nullopt;
  return newest[mark_value];
}

std::int32_t roll_back_check_set(std::int32_t* tp, std::int32_t mark) {
  std::int32_t& head = tp[tp::check_set_marks];
  const std::int32_t* newest = record(head);
  if (newest == nullptr || newest[mark_value] != mark) return 0;
  dgspc2_c(dbdyn2, &head, 0);
  if (tp[tp::cs_qtbl] == 0) return 0;
  const std::int32_t r = head == 0 ? empty_queue(tp, tp::cs_queue) : roll_back_queue(tp, tp::cs_queue, mark);
  return r < 0 ? rebase(r) : 0;
}

}  // namespace tavik::exec::rowlayer

using namespace tavik;
using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

TAVIK_API void duwsr0(std::int32_t* tda, std::int32_t* queue) {
  std::int32_t* block = tda + tda::append_block;
  std::copy_n(queue, tp::queue_words, block + kernel::seq::block::page_bytes);
  block[kernel::seq::block::mode] = 0;
  dkaps1(block);
  if (block[kernel::seq::block::mode] == 0) {
    queue[tp::queue_page] = block[kernel::seq::block::page];
    queue[tp::queue_pos] = block[kernel::seq::block::position];
  }
}

TAVIK_API void duwsr1(std::int32_t* tda, std::int32_t* queue) { duwsr0(tda, queue); }

TAVIK_API void duwcs0(std::int32_t* tda, std::int32_t* session) {
  std::int32_t& result = tda[tda::append_block];
  std::int32_t* tp = tp_of(session);
  if (tp == nullptr) {
    result = code::transaction_required;
    return;
  }
  const auto fail = [&](std::int32_t r) {
    doom(tp);
    result = r;
  };
  if (tp[tp::cs_qtbl] == 0) {
    if (const std::int32_t r =
            create_queue(tp, tp::cs_queue, tp[tp::rs_queue + tp::queue_lid], queue_compressed);
        r != 0) {
      return fail(rebase(r));
    }
  }
  const std::int32_t mark = session[usr::set_mark_flag];
  if (!has_mark(tp, mark)) {
    if (const std::int32_t r = append_mark(tp, tp::cs_queue, mark); r != 0) return fail(rebase(r));
    std::int32_t entry = 0;
    if (dgspc2_c(dbdyn2, &entry, mark_entry_bytes) == 0) return fail(code::pool_exhausted);
    record(entry)[mark_next] = tp[tp::check_set_marks];
    record(entry)[mark_value] = mark;
    tp[tp::check_set_marks] = entry;
  }
  tda[tda::cache_sequence] = tp[tp::tss];
  tda[tda::cursor_order_limit] = session[usr::cursor_order_number];
  if (const std::int32_t r = append_tda(tda, tp, tp::cs_queue); r != 0) return fail(rebase(r));
  result = 0;
}

TAVIK_API void duwrr1_c(std::int32_t* tda, std::int32_t* session, std::int32_t entry) {
  std::int32_t* tp = tp_of(session);
  if (tp == nullptr || tp[tp::transaction_state] == 0) {
    tda[tda::status] = code::transaction_required;
    return;
  }
  const std::int32_t continuation = std::abs(tda[tda::get_function]);
  const std::int32_t kind = continuation < first_committed_code ? kind_cache_row : kind_row;
  if (const std::int32_t r = write_read_record(tda, tp, kind, key_record_words(tda[tda::key_length]));
      r != 0) {
    tda[tda::status] = r;
    return;
  }
  tda[tda::get_function] = -continuation;
  if (std::int32_t* e = record(entry); e != nullptr) e[touched::scan_kind] = 2;
  tda[tda::status] = 0;
}

TAVIK_API void duwfr1(std::int32_t* tda, std::int32_t* session) {
  std::int32_t* tp = tp_of(session);
  const std::int32_t* index = record(tda[tda::control_record]);
  if (tp == nullptr || tp[tp::transaction_state] == 0 || tp[tp::read_write_mode] == read_only ||
      tda[tda::transaction_flag] <= 0 || index == nullptr) {
    tda[tda::status] = code::transaction_required;
    return;
  }
  // The range length goes into the word after the key, which holds row bytes meanwhile.
  const std::int32_t key_length = tda[tda::key_length];
  std::int32_t& range_word = tda[tda::key_area + (key_length + 3) / 4];
  const std::int32_t row_word = range_word;
  range_word = leading_key_bytes(index);
  tda[tda::status] = write_read_record(tda, tp, kind_key_range, key_record_words(key_length) + 1);
  range_word = row_word;
}

TAVIK_API void duwmw1_c(std::int32_t* status, std::int32_t mark) {
  const std::int32_t* user = record(status[session_status::usr]);
  std::int32_t* tp = user != nullptr ? record(user[usr_block::tp]) : nullptr;
  if (tp == nullptr) {
    status[session_status::code] = code::transaction_required;
    return;
  }
  for (const std::int32_t queue : {tp::ws_queue, tp::rs_queue}) {
    if (const std::int32_t r = append_mark(tp, queue, mark); r != 0) {
      doom(tp);
      status[session_status::code] = rebase(r);
      return;
    }
  }
  status[session_status::code] = 0;
}

// --- Check-set evaluation ---------------------------------------------------------------------------

namespace {

// One evaluation of the check set down to a mark.
class CheckSetEvaluation {
 public:
  CheckSetEvaluation(std::int32_t* session, std::int32_t* tp, std::int32_t* lid, std::int32_t* table)
      : session_(session), tp_(tp), lid_(lid), table_(table) {}

  std::int32_t run(std::int32_t mark, std::intptr_t thread);

 private:
  std::int32_t violation(std::int32_t code, std::int32_t lid, std::int32_t table, std::int32_t constraint) {
    *lid_ = lid;
    *table_ = table;
    session_[usr::current_table_sysid] = table;
    session_[usr::current_constraint_sysid] = constraint;
    return code;
  }
  std::int32_t kernel_error(std::int32_t r, const std::int32_t* rec) {
    *lid_ = rec[ws::record::databank_id];
    *table_ = rec[ws::record::check];
    return rebase(r);
  }
  std::int32_t recheck(QueueBlock& b, std::int32_t kind);
  std::int32_t child_present(QueueBlock& b, const std::int32_t* child_icb, std::intptr_t thread);

  std::int32_t* session_;
  std::int32_t* tp_;
  std::int32_t* lid_;
  std::int32_t* table_;
};

// The primary-key constraint of table `tname`, through the TCB hash table; 0 when no TCB
// is open for it.
std::int32_t primary_key_constraint(std::int32_t tname) {
  std::int32_t* lock = bucket_lock_of_tname(tname);
  if (lock == nullptr) return 0;
  Hold hold(lock);
  const std::int32_t* t = record(find_tcb(tname));
  return t != nullptr ? t[tcb::constraint_sysid] : 0;
}

// Re-tests a -13, -11 or -10 record in the block against the current state: 0 holds.
std::int32_t CheckSetEvaluation::recheck(QueueBlock& b, std::int32_t kind) {
  std::int32_t* rec = b.record();
  rec[ws::record::code] = kind;
  b[ws::cursor::tss] = tp_[tp::tss];
  dkccs1(b.data());
  return b[seq::block::mode];
}

}  // namespace

TAVIK_API void duccs1_c(std::int32_t* session, std::int32_t mode, std::int32_t* result_lid,
                        std::int32_t* result_table, std::int32_t mark) {
  std::int32_t& result = session[usr::trv_cond];
  result = 0;
  std::int32_t* tp = record(session[usr::tp]);
  if (tp == nullptr || !has_mark(tp, mark)) return;
  if (mode >= 0) {
    std::array<std::int32_t, 2> status{};
    std::intptr_t thread = 0;
    mdrthg_c(status.data(), &thread, 1);
    result = status[0] != 0 || thread == 0
                 ? code::thread_variable
                 : CheckSetEvaluation(session, tp, result_lid, result_table).run(mark, thread);
  }
  const std::int32_t r = roll_back_check_set(tp, mark);
  if (result == 0) result = r;
}

namespace {

std::int32_t CheckSetEvaluation::run(std::int32_t mark, std::intptr_t thread) {
  QueueBlock b(tp_, tp::cs_queue, largest_record_words());
  std::int32_t* rec = b.record();
  for (;;) {
    b[seq::block::mode] = 0;
    dkgps1(b.data());
    if (const std::int32_t r = b[seq::block::mode]; r != 0) {
      if (r > 0) return 0;  // the queue's start: nothing left to test
      *lid_ = tp_[tp::cs_queue + tp::queue_lid];
      return rebase(r);
    }
    const std::int32_t kind = rec[ws::record::code];
    const std::int32_t key_length = rec[ws::record::key_length];
    // A constraint record carries its ICB after the key-range word.
    const auto constraint = [&]() -> const std::int32_t* {
      if (key_length < 1 || b[seq::block::length] <= key_record_words(key_length)) return nullptr;
      return queued_block(rec[key_record_words(key_length)]);
    };
    switch (kind) {
      case kind_mark:
        if (rec[seq::mark_value_word] == mark) return 0;
        break;
      case kind_primary_present: {
        const std::int32_t r = recheck(b, kind);
        if (r < 0) return kernel_error(r, rec);
        if (r != 0) {
          const std::int32_t lid = rec[ws::record::databank_id];
          const std::int32_t tname = rec[ws::record::check];
          return violation(code::primary_key_violation, lid, tname, primary_key_constraint(tname));
        }
        break;
      }
      case kind_unique_present:
      case kind_parent_missing: {
        const std::int32_t* constraint_icb = constraint();
        if (constraint_icb == nullptr) return code::du_inconsistent;
        rec[ws::record::key + (key_length + 3) / 4] =
            kind == kind_parent_missing ? referenced_range(constraint_icb) : own_key_bytes(constraint_icb);
        const std::int32_t r = recheck(b, kind);
        if (r < 0) return kernel_error(r, rec);
        if (r != 0) {
          const std::int32_t* table = record(constraint_icb[icb::tcb]);
          return violation(kind == kind_unique_present ? code::unique_violation : code::parent_missing,
                           table != nullptr ? table[tcb::lid] : 0, table != nullptr ? table[tcb::tname] : 0,
                           constraint_icb[icb::constraint_sysid]);
        }
        break;
      }
      case kind_child_present: {
        const std::int32_t* child_icb = constraint();
        if (child_icb == nullptr || parent_table(child_icb) == nullptr) return code::du_inconsistent;
        if (const std::int32_t r = child_present(b, child_icb, thread); r != 0) return r;
        break;
      }
      default:
        return code::invalid_function;
    }
  }
}

// A child row was present when the parent row of the record (the parent table's row, or
// its UNIQUE constraint's index entry) was deleted or changed: still a violation unless the
// statement put the referenced key back, and the child check finds a referencing row.
std::int32_t CheckSetEvaluation::child_present(QueueBlock& b, const std::int32_t* child_icb,
                                               std::intptr_t thread) {
  std::int32_t* rec = b.record();
  const std::int32_t key_length = rec[ws::record::key_length];
  const std::int32_t child_icb_index = rec[key_record_words(key_length)];
  const std::int32_t* parent = parent_table(child_icb);
  // The record as a TDA, its row buffer padded with the low fill byte to the child index's
  // record length, on which the touched-table registration and the child check run.
  const std::int32_t row_bytes = std::max(child_icb[icb::reclen], key_length);
  std::vector<std::int32_t> image(static_cast<std::size_t>(tda::key_area + row_bytes / 4 + 2), 0);
  std::int32_t* t = image.data();
  std::copy(rec, rec + key_record_words(key_length), t + tda::write_set_record);
  std::memset(reinterpret_cast<std::uint8_t*>(t + tda::key_area) + key_length,
              dscsp2_byte(sp::zero_fill_byte), static_cast<std::size_t>(row_bytes - key_length));
  t[tda::control_record] = child_icb[icb::refcb];
  // The check reads through the transaction, as the delete that wrote the record did.
  t[tda::transaction_flag] = transactional_flag;
  std::int32_t entry = 0;
  dustc1_c(t, check_set_key, thread, &entry);
  if (t[tda::status] < 0) return t[tda::status];
  rec[ws::record::key + (key_length + 3) / 4] = referenced_range(child_icb);
  const std::int32_t r = recheck(b, kind_parent_missing);
  if (r < 0) return kernel_error(r, rec);
  if (r == 0) return 0;
  duchn0_c(t, session_, child_icb_index, entry, child_check_recorded, operation_delete);
  const std::int32_t c = t[tda::status];
  if (c == 0) return 0;
  // The violation itself names no databank; any other error of the check names the parent's.
  return violation(c, c == code::child_present ? 0 : parent[tcb::lid], parent[tcb::tname],
                   child_icb[icb::constraint_sysid]);
}

}  // namespace

TAVIK_API void duatc1_c(std::int32_t* status, std::int32_t tda_index, const std::int32_t* collations) {
  namespace kd = kernel::key_desc;
  namespace ab = kernel::attach_keys_block;
  const std::int32_t segments = collations[kd::segment_count];
  const std::int32_t* t = record(tda_index);
  if (segments >= too_many_segments || t == nullptr) {
    status[0] = code::du_inconsistent;
    return;
  }
  const std::int32_t words = segments > 0 ? kd::record_words(segments) : 1;
  std::vector<std::int32_t> block(static_cast<std::size_t>(ab::description + words), 0);
  block[ab::entry] = t[tda::handle];
  block[ab::check] = t[tda::handle_second];
  block[ktb::keylen] = t[tda::key_length];
  if (segments > 0) std::copy_n(collations, words, block.begin() + ab::description);
  dkatc1(block.data());
  const std::int32_t r = block[ab::result];
  status[0] = r < 0 ? rebase(r) : 0;
}
