// Row insert and delete (see the header).
//
// A transactional change of one B-tree (the row, or one index entry) goes through the
// TDA-shaped area that carries it: the area's words 4..18 are the kernel's append block
// while its record image (from word 19) is appended to the write set, then its words
// 13..28 are the cache block with which the change enters the transaction cache; words 14
// and 15 (the committed scan's position) are kept across. A failed append or cache entry
// dooms the transaction (state 2).
#include "exec/rowlayer/row_changes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/bulk_loads.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_layer_events.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/text/event_log.h"
#include "types/decimal/decimal_text.h"

namespace tavik::exec::rowlayer {

namespace {

namespace ws = kernel::ws;
namespace seq = kernel::seq;

// TDA word k is word k - 4 of the append block at TDA word 4.
constexpr std::int32_t in_append(std::int32_t block_word) { return tda::append_block + block_word; }
// write_change appends straight from the area, without copying the record, so the append block's
// data must begin exactly where the record image does.
static_assert(in_append(seq::block::data) == tda::write_set_record);
static_assert(in_append(ws::cursor::tss) == tda::cache_sequence);

constexpr std::int32_t op_insert = ws::code::insert;
constexpr std::int32_t op_delete = ws::code::erase;
constexpr std::int32_t doomed = 2;
constexpr std::int32_t lob_directory_type = ws::lob_directory_kind;
// The applied flag of a LOB directory row (its last word): the cache entry of a new row
// carries it set. The word before it is the entry's use count and stays as the row has it.
constexpr std::int32_t lob_applied_flag =
    tda::key_area + static_cast<std::int32_t>(kernel::lob_directory::applied_flag) / 4;
// The flag's byte offset is turned into a word index, which is exact only for a multiple of 4.
static_assert(kernel::lob_directory::applied_flag % 4 == 0);
// A kernel table block names its table where a change block takes the handle and length.
static_assert(ktb::tbl == kernel::change_block::entry && ktb::tname == kernel::change_block::check &&
              ktb::reclen == kernel::change_block::record_length);
constexpr std::int32_t thread_record_variable = 1;

// Continuation codes of rows that the transaction changed itself (3..6 either sign).
constexpr bool own_cache_row(std::int32_t code) {
  // The sign is dropped first, so -4 and 4 both count as own rows while 2 and -7 do not.
  const std::int32_t c = code < 0 ? -code : code;
  return c >= 3 && c <= 6;
}
// From this code on, by absolute value, dudla1_c passes a scanned row through duwrr1_c before
// deleting it.
constexpr std::int32_t first_committed_code = next_code::cache_committed_active;
// TRANSACTION_VIEW of a session that does not see its transaction's own changes.
constexpr std::int32_t view_committed = 3;

// Generated keys: DECIMAL(20) from two words of ten digits each.
constexpr std::int32_t generated_digits = 20;
constexpr std::int32_t half_digits = 10;

constexpr std::uint8_t null_indicator = 0xFF;
constexpr std::int32_t lob_null_at = 12;  // the LOB value's NULL indicator after its 12-byte id
constexpr std::int32_t lob_id_words = 3;

void doom(std::int32_t* tp) { tp[tp::transaction_state] = doomed; }

// The violated constraint into the session's diagnostics words.
void note_violation(std::int32_t* session, std::int32_t table, std::int32_t constraint) {
  session[usr::current_table_sysid] = table;
  session[usr::current_constraint_sysid] = constraint;
}

// The transaction a transactional change needs: its TP, or null (-14012 to answer).
std::int32_t* active_transaction(std::int32_t* session) {
  // A TP whose state is 0 counts as no transaction, so callers need only test for null.
  std::int32_t* tp = transaction_of(session);
  return tp != nullptr && tp[tp::transaction_state] != 0 ? tp : nullptr;
}

// Registers the TDA's touched-table entry: the entry, or 0 with the error in TDA word 19.
std::int32_t touched_entry(std::int32_t* t, std::int32_t number, std::intptr_t thread) {
  // On failure the error stays in the status word, which is why callers just return on 0 instead
  // of setting a status.
  std::int32_t entry = 0;
  dustc1_c(t, number, thread, &entry);
  return t[tda::status] < 0 ? 0 : entry;
}

// A transactional change of `operation` of the area's B-tree into the write set and the
// cache; `combine` first brings the key's earlier change of the transaction up to date.
// 0 or a re-based error.
std::int32_t write_change(std::int32_t* a, std::int32_t* tp, const std::int32_t* session, std::int32_t operation,
                          bool combine, std::int32_t queue = tp::ws_queue) {
  // The order number, transaction number and sequence are stamped into the area first, because the
  // append and the cache entry both read from it. The write set comes before the cache, since the
  // cache entry needs the page and position at which the record was appended.
  a[tda::cursor_order_limit] = session[usr::cursor_order_number];
  a[tda::write_set_record] = operation;
  a[tda::read_set_transaction] = tp[tp::transaction_number];
  a[tda::cache_sequence] = tp[tp::tss];
  const auto failed = [tp](std::int32_t r) {
    doom(tp);
    return rebase(r);
  };
  // dkafc1 works on the same append block, so the write set's queue words are laid over it first.
  // It runs before the append, so that the earlier change is taken into account in the record
  // written.
  if (combine) {
    std::copy_n(tp + tp::ws_queue, tp::queue_words, a + in_append(seq::block::page_bytes));
    a[tda::append_block] = 0;
    dkafc1(a + tda::append_block);
    if (a[tda::append_block] < 0) return failed(a[tda::append_block]);
  }
  if (const std::int32_t r = append_tda(a, tp, queue); r < 0) return failed(r);
  // Set only after the append, so the write-set record keeps the flag as the row had it and the
  // cache entry alone carries 1.
  if (a[tda::table_kind] == lob_directory_type && operation == op_insert) a[lob_applied_flag] = 1;
  // These two words hold the committed scan's position, but dkint1 expects the appended record's
  // page and position there. They are borrowed for the call and put back before the result is
  // tested, so a failure does not lose the scan position either.
  const std::int32_t kept_page = a[tda::kernel_block];
  const std::int32_t kept_position = a[tda::block_word_1];
  a[tda::kernel_block] = a[in_append(seq::block::page)];
  a[tda::block_word_1] = a[in_append(seq::block::position)];
  a[tda::write_set_record] = operation;
  dkint1(a + tda::cache_block);
  const std::int32_t r = a[tda::status];
  a[tda::kernel_block] = kept_page;
  a[tda::block_word_1] = kept_position;
  return r < 0 ? failed(r) : 0;
}

// A change of the area's B-tree at once: the kernel's answer (not re-based).
std::int32_t change_now(std::int32_t* a, std::int32_t mode, void (*routine)(std::int32_t*)) {
  // The mode goes in and the answer comes out through the same word, so the mode must be set anew
  // before each call. A positive answer is not an error here; callers decide what it means.
  a[tda::status] = mode;
  routine(a + tda::status);
  return a[tda::status];
}

// The ICBs of a table in chain order.
std::vector<std::int32_t> indexes_of(const std::int32_t* table) {
  // The chain is gathered into a list of its own, so callers can loop over it, test it for
  // emptiness and walk it again in the same order. A first link of 0 gives an empty list.
  std::vector<std::int32_t> out;
  for (std::int32_t i = table[tcb::icb]; i != 0; i = record(i)[icb::next]) out.push_back(i);
  return out;
}

// The index image of the TDA's row for ICB `index` in an access area: the whole index
// record, or (`key_only`) the items before the first of kind 2.
AccessArea index_image(const std::int32_t* t, std::int32_t index, bool key_only) {
  // The image is built in a separate area with the TDA's transaction flag, so it can be written
  // like a row without disturbing the TDA. A delete asks for the key only, as the key is enough to
  // find the index entry.
  AccessArea x(index, t[tda::transaction_flag]);
  std::array<IndexItem, max_index_items> items;
  std::int32_t n = index_items(index, items);
  if (key_only) {
    std::int32_t k = 0;
    while (k < n && items[k].kind != xd::kind_rest) ++k;
    // Items past the first kind_rest are cut off even if they are of another kind: with that kind
    // in third place, two items remain.
    n = k;
  }
  build_index_record(std::span<const IndexItem>(items.data(), static_cast<std::size_t>(n)),
                     row_of(const_cast<std::int32_t*>(t)), x.row());
  return x;
}

// The table's generated key into the start of the row buffer: 0 or an error.
std::int32_t generate_key(std::int32_t* t) {
  // dkggk1 leaves the number as two words at the start of the row buffer. They are passed by
  // value, so the DECIMAL can be written over the same place.
  t[tda::status] = 0;
  dkggk1(t + tda::kernel_block);
  if (t[tda::status] < 0) return rebase(t[tda::status]);
  return put_generated_key(row_of(t), t[tda::key_area], t[tda::key_area + 1]) ? 0 : code::no_internal_key;
}

}  // namespace

bool put_generated_key(std::uint8_t* at, std::int32_t high, std::int32_t low) {
  std::array<char, generated_digits + 1> text{};
  // The high half is padded with blanks and the low half with zeros, so the digits join up: 12 and
  // 345 give eight blanks, \"12\" and \"0000000345\", that is 120000000345. A half wider than ten
  // characters makes the length differ from 20 and the key is refused.
  if (std::snprintf(text.data(), text.size(), "%*d%0*d", half_digits, high, half_digits, low) != generated_digits) {
    return false;
  }
  const std::array<std::int32_t, 3> descriptor{0, generated_digits, 0};
  std::int32_t status = 0;
  mdrcxc_c(&status, at, descriptor.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0, generated_digits);
  return status == 0;
}

namespace {

// Parent and UNIQUE checks of a new row, ICB by ICB: 0 or the error (the constraint noted).
std::int32_t check_new_row(std::int32_t* t, std::int32_t* session, const std::int32_t* table, std::int32_t entry) {
  // For each index the parent row is checked before uniqueness, and the first failure ends the
  // walk, so the constraint noted is the first one violated in chain order. Both checks answer
  // through the TDA's status, and any value but 0, positive or negative, is handed on.
  for (const std::int32_t i : indexes_of(table)) {
    const std::int32_t* c = record(i);
    std::int32_t r = 0;
    // Only an index with a referenced control block has a parent to look for.
    if (c[icb::refcb] != 0) {
      duche0_c(t, session, i, entry);
      r = t[tda::status];
    }
    if (r == 0 && (c[icb::ixtype] == icb::kind_unique_constraint || c[icb::ixtype] == icb::kind_unique_index)) {
      duchu0_c(t, i, session, entry);
      r = t[tda::status];
    }
    if (r != 0) {
      note_violation(session, t[tda::handle_second], c[icb::constraint_sysid]);
      return r;
    }
  }
  return 0;
}

// The LOB columns of the table: their byte offsets in the row.
std::vector<std::int32_t> lob_offsets(const std::int32_t* table) {
  const std::int32_t* list = record(table[tcb::lobcols]);
  if (list == nullptr) return {};
  // The list holds its count in one word and the offsets from `first` on, so the two iterators
  // span exactly `count` entries.
  return {list + lob_columns::first, list + lob_columns::first + list[lob_columns::count]};
}

// The existing row of a duplicate key into the TDA (IND): 0, or -19074.
std::int32_t deliver_existing(std::int32_t* t, std::int32_t* session, std::int32_t* tp) {
  // The key is saved because the cache read works in the same row buffer and may leave another row
  // there; the committed fetch below needs the original key.
  const std::vector<std::uint8_t> key(row_of(t), row_of(t) + t[tda::key_length]);
  // The transaction cache is asked first, as a change held there takes precedence over the
  // committed row. With all_changes as the limit, changes of the running statement are seen too.
  t[tda::cache_sequence] = tss_of(session);
  t[tda::cursor_order_limit] = all_changes;
  t[tda::status] = kernel::txn::read_mode::next_key;
  dkfnt1(t + tda::cache_block);
  if (t[tda::status] == kernel::txn::read_status::image) {
    // A change order number other than 0 marks the image as the transaction's own change; 0 means
    // it came from a committed one. Later operations on the row rely on this code.
    t[tda::get_function] =
        t[tda::change_order_number] != 0 ? next_code::cache_own_active : next_code::cache_committed_active;
    return 0;
  }
  // Not in the cache, so the row must be in the committed table: restore the key and fetch by
  // equality.
  std::copy(key.begin(), key.end(), row_of(t));
  t[tda::status] = kernel::fetch_mode::equal;
  dkfet1(t + tda::kernel_block);
  if (t[tda::status] == 0) {
    t[tda::get_function] = next_code::committed_cache_active;
    return 0;
  }
  // The check reported the key as present, yet neither place has it. The cache and the table
  // disagree, so the transaction can no longer go on.
  if (tp != nullptr) doom(tp);
  return code::tcache_inconsistent;
}

// Inserts `bytes` bytes of `rec` into the LOAD work table named by the pool block `block`.
// The block only names the table (an index's block keeps the index's TNAME in its word 10),
// so the insert runs on a change block of its own. The kernel's answer (not re-based).
std::int32_t insert_into_work_table(std::int32_t block, const std::uint8_t* rec, std::int32_t bytes) {
  const std::int32_t* b = record(block);
  // The record is rounded up to whole words: 10 bytes take (10 + 3) / 4 = 3 words after the
  // block's header.
  std::vector<std::int32_t> change(static_cast<std::size_t>(kernel::change_block::record + (bytes + 3) / 4), 0);
  // Copies the words from LID through the record length, both included; the asserts at the top
  // hold the two layouts together.
  std::copy(b + ktb::lid, b + ktb::reclen + 1, change.begin() + ktb::lid);
  std::memcpy(change.data() + kernel::change_block::record, rec, static_cast<std::size_t>(std::max(bytes, 0)));
  change[kernel::change_block::mode] = kernel::change_mode::plain;
  dkins1(change.data());
  return change[kernel::change_block::mode];
}

// Shared body of INS and IND, `deliver` telling them apart. The order is: generated key, parent
// and UNIQUE checks, primary key check, index entries, LOB directory, then the row itself. All
// checks come before the first write, except that an insert outside a transaction learns of a
// duplicate primary key only from the kernel's answer to the row insert.
void insert(std::int32_t* t, std::int32_t* session, std::int32_t number, std::intptr_t thread, bool deliver) {
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) {
    t[tda::status] = code::base_not_open;
    return;
  }
  // While this session is loading this very table, the row goes to the load's work tables instead.
  if (session[usr::loadcb] != 0 && session[usr::locked_tcb] == t[tda::control_record]) {
    duinl0_c(t, session, number);
    return;
  }
  // The flag has three cases: above 0 the change goes through the write set and cache, 0 changes
  // the B-tree at once, and below 0 does so synchronously.
  const bool transactional = t[tda::transaction_flag] > 0;
  std::int32_t* tp = active_transaction(session);
  const auto finish = [t](std::int32_t result) { t[tda::status] = result; };
  if (transactional && tp == nullptr) return finish(code::transaction_required);
  // The key must be in the row buffer before any check or index image is made, since these are
  // built from the row.
  if (table[tcb::ixtype] == tcb::generated_key) {
    if (const std::int32_t r = generate_key(t); r != 0) return finish(r);
  }
  const std::vector<std::int32_t> indexes = indexes_of(table);
  if (!indexes.empty()) {
    const std::int32_t entry = touched_entry(t, number, thread);
    if (entry == 0) return;
    if (const std::int32_t r = check_new_row(t, session, table, entry); r != 0) return finish(r);
  }
  // The other changes are made directly in the B-tree, where the kernel itself reports a
  // duplicate.
  if (transactional && table[tcb::ixtype] == tcb::primary_key) {
    std::int32_t flag = 0;
    duchp0_c(check_insert, t, session, &flag);
    const std::int32_t r = t[tda::status];
    if (r == key_present || r == key_same_statement) {
      note_violation(session, t[tda::handle_second], table[tcb::constraint_sysid]);
      // Only key_present delivers the existing row; a key inserted by the same statement is
      // reported without it. A successful delivery still answers key_present, so the caller can
      // tell it from an insert.
      if (deliver && r == key_present) {
        const std::int32_t d = deliver_existing(t, session, tp);
        return finish(d != 0 ? d : key_present);
      }
      return finish(r);
    }
    // This answer ends the insert with status 0 and without writing a row or an index entry.
    if (r == key_present_gone) return finish(0);
    if (r < 0) return finish(r);
  }
  const std::vector<std::int32_t> lobs = lob_offsets(table);
  const std::int32_t mode = t[tda::transaction_flag] < 0 ? kernel::change_mode::synchronous : kernel::change_mode::plain;
  for (const std::int32_t i : indexes) {
    AccessArea x = index_image(t, i, false);
    if (transactional) {
      // A failure has already been re-based and has doomed the transaction, so entries written
      // before it need no undoing here.
      if (const std::int32_t r = write_change(x.data(), tp, session, op_insert, false); r != 0) return finish(r);
    } else if (const std::int32_t r = change_now(x.data(), mode, dkins1); r < 0) {
      return finish(rebase(r));
    }
  }
  if (!deliver) {
    for (const std::int32_t offset : lobs) {
      std::int32_t status = 0;
      duupdlobdir1_c(&status, t, session, offset);
      if (status != 0) return finish(status);
    }
  }
  if (transactional) return finish(write_change(t, tp, session, op_insert, false));
  // Rows with LOB columns and LOB directory rows are written synchronously even when the flag asks
  // for a plain change.
  const bool synchronous = mode != 0 || !lobs.empty() || t[tda::table_kind] == lob_directory_type;
  const std::int32_t r = change_now(t, synchronous ? kernel::change_mode::synchronous : 0, deliver ? dkind1 : dkins1);
  if (r < 0) return finish(rebase(r));
  // A positive answer is the duplicate key, not a kernel error, so it is turned into key_present
  // and not re-based.
  if (r > 0) {
    note_violation(session, t[tda::handle_second], table[tcb::constraint_sysid]);
    if (deliver) {
      // dkind1 left the existing record in the block's record area, which is the row buffer.
      t[tda::get_function] = next_code::committed_cache_active;
    }
    return finish(key_present);
  }
  finish(0);
}

// The order is: own earlier change, child rows, the row, its index entries, then its LOBs. The
// child checks come before the first write, so a refused delete has changed nothing.
void remove(std::int32_t* t, std::int32_t* session, std::int32_t number, std::intptr_t thread) {
  const std::int32_t* table = record(t[tda::control_record]);
  const auto finish = [t](std::int32_t result) { t[tda::status] = result; };
  if (table == nullptr) return finish(code::base_not_open);
  const bool transactional = t[tda::transaction_flag] > 0;
  std::int32_t* tp = active_transaction(session);
  if (transactional && tp == nullptr) return finish(code::transaction_required);
  // In this view the session was shown the committed row, although its transaction may already
  // have changed or deleted it. The cache is asked for the newest state before anything is
  // written.
  if (transactional && tp[tp::tss] != 0 && session[usr::transaction_view] == view_committed) {
    // The cache read uses the words that hold the committed scan's position, so they are kept and
    // put back even if it fails.
    const std::int32_t kept_page = t[tda::kernel_block];
    const std::int32_t kept_position = t[tda::block_word_1];
    t[tda::cache_sequence] = tp[tp::tss];
    t[tda::cursor_order_limit] = all_changes;
    t[tda::status] = kernel::txn::read_mode::next_key;
    dkfnt1(t + tda::cache_block);
    const std::int32_t r = t[tda::status];
    t[tda::kernel_block] = kept_page;
    t[tda::block_word_1] = kept_position;
    if (r < 0) {
      doom(tp);
      return finish(rebase(r));
    }
    const bool own = t[tda::change_order_number] != 0;
    // The transaction has already deleted the row, so there is nothing left to do and the delete
    // succeeds. An own image instead changes the continuation code, which makes the write below
    // combine with that earlier change.
    if (r == kernel::txn::read_status::deleted && own) return finish(0);
    if (r == kernel::txn::read_status::image && own) t[tda::get_function] = next_code::cache_own_active;
  }
  if (table[tcb::ficb] != 0) {
    const std::int32_t entry = touched_entry(t, number, thread);
    if (entry == 0) return;
    for (std::int32_t f = table[tcb::ficb]; f != 0; f = record(f)[ficb::next]) {
      const std::int32_t child = record(f)[ficb::icb];
      const std::int32_t* c = record(child);
      // Foreign keys declared NO ACTION are not checked row by row here.
      if (c == nullptr || c[icb::ixtype] == icb::kind_foreign_key_no_action) continue;
      duchn0_c(t, session, child, entry, child_check_row, operation_delete);
      if (const std::int32_t r = t[tda::status]; r != 0) {
        // The violation is noted against the child table, whose foreign key blocks the delete, and
        // not against the table being deleted from.
        const std::int32_t* child_table = record(c[icb::tcb]);
        note_violation(session, child_table != nullptr ? child_table[tcb::tname] : 0, c[icb::constraint_sysid]);
        return finish(r);
      }
    }
  }
  // Decided once, from the code as the cache lookup may have changed it, and used for the row and
  // its index entries alike.
  const bool combine = own_cache_row(t[tda::get_function]);
  const std::int32_t mode = t[tda::transaction_flag] < 0 ? kernel::change_mode::synchronous : kernel::change_mode::plain;
  const std::vector<std::int32_t> lobs = lob_offsets(table);
  // The write may alter the TDA's row buffer, while the index keys and LOB ids below must come
  // from the row as it was. It is therefore copied here and put back after the write.
  std::vector<std::uint8_t> row(row_of(t), row_of(t) + t[tda::record_length]);
  if (transactional) {
    if (const std::int32_t r = write_change(t, tp, session, op_delete, combine); r != 0) return finish(r);
  } else {
    const bool synchronous = mode != 0 || !lobs.empty() || t[tda::table_kind] == lob_directory_type;
    const std::int32_t r = change_now(t, synchronous ? kernel::change_mode::synchronous : 0, dkdel1);
    // A row that has vanished gets its own code instead of a re-based kernel error.
    if (r == kernel_no_record) return finish(code::record_gone);
    if (r != 0) return finish(rebase(r));
  }
  std::copy(row.begin(), row.end(), row_of(t));
  for (const std::int32_t i : indexes_of(table)) {
    AccessArea x = index_image(t, i, true);
    if (transactional) {
      if (const std::int32_t r = write_change(x.data(), tp, session, op_delete, combine); r != 0) return finish(r);
    } else {
      change_now(x.data(), mode, dkdel1);
    }
  }
  for (const std::int32_t offset : lobs) {
    const std::uint8_t* v = row.data() + offset;
    std::array<std::int32_t, lob_id_words> id{};
    std::memcpy(id.data(), v, sizeof id);
    // A NULL value or an all-zero id refers to no stored LOB, so there is no directory entry to
    // release. The indicator is byte 12 of the value, right after the three id words.
    if (v[lob_null_at] == null_indicator || (id[0] == 0 && id[1] == 0 && id[2] == 0)) continue;
    std::int32_t status = 0;
    dudellobdir1(&status, t, session, &thread, id.data());
    // The row is already deleted at this point, so a failed LOB release is only logged as a
    // warning and the delete still answers 0.
    if (status != 0) post_event("DUDEL1", status, event_warning);
  }
  finish(0);
}

}  // namespace

std::intptr_t current_thread_record() {
  std::array<std::int32_t, 2> status{};
  std::intptr_t value = 0;
  mdrthg_c(status.data(), &value, thread_record_variable);
  // A failed lookup gives 0, which callers pass on like any other value.
  return status[0] == 0 ? value : 0;
}

void insert_row(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::intptr_t thread) {
  insert(tda, session, number, thread, false);
}

void insert_or_deliver_row(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::intptr_t thread) {
  insert(tda, session, number, thread, true);
}

void delete_row(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::intptr_t thread) {
  remove(tda, session, number, thread);
}

std::int32_t queue_change(std::int32_t* area, std::int32_t* tp, const std::int32_t* session, std::int32_t operation,
                          std::int32_t queue, bool check) {
  return write_change(area, tp, session, operation, check, queue);
}

std::int32_t change_at_once(std::int32_t* area, std::int32_t mode, void (*routine)(std::int32_t*)) {
  return change_now(area, mode, routine);
}

std::vector<std::int32_t> chained_indexes(const std::int32_t* table) { return indexes_of(table); }

std::vector<std::int32_t> chained_lob_offsets(const std::int32_t* table) { return lob_offsets(table); }

AccessArea index_record_area(const std::int32_t* tda, std::int32_t icb, bool key_only) {
  return index_image(tda, icb, key_only);
}

}  // namespace tavik::exec::rowlayer

using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

TAVIK_API void duins1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number) {
  insert_row(tda, session, number, current_thread_record());
}

TAVIK_API void duind1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number) {
  insert_or_deliver_row(tda, session, number, current_thread_record());
}

TAVIK_API void dudel1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number) {
  delete_row(tda, session, number, current_thread_record());
}

// A row of a running LOAD goes into work tables, one for the row and one for each index, and not
// through the write set or cache. It needs no transaction, but the parent and UNIQUE checks are
// the same as for an ordinary insert.
TAVIK_API void duinl0_c(std::int32_t* tda, std::int32_t* session, std::int32_t number) {
  std::int32_t* t = tda;
  const std::int32_t* table = record(t[tda::control_record]);
  const std::int32_t* load = record(session[usr::loadcb]);
  const std::int32_t table_work = load != nullptr ? load[loadcb::table_block] : 0;
  if (table == nullptr || record(table_work) == nullptr) {
    t[tda::status] = code::du_inconsistent;
    return;
  }
  const auto finish = [t](std::int32_t result) { t[tda::status] = result; };
  if (table[tcb::ixtype] == tcb::generated_key) {
    if (const std::int32_t r = generate_key(t); r != 0) return finish(r);
  }
  const std::vector<std::int32_t> indexes = indexes_of(table);
  if (!indexes.empty()) {
    const std::int32_t entry = touched_entry(t, number, current_thread_record());
    if (entry == 0) return;
    if (const std::int32_t r = check_new_row(t, session, table, entry); r != 0) return finish(r);
  }
  // The row goes in before its index records, so a duplicate primary key stops the insert while
  // the index work tables are still untouched.
  const std::int32_t r = insert_into_work_table(table_work, row_of(t), t[tda::record_length]);
  if (r < 0) return finish(rebase(r));
  if (r > 0) {
    session[usr::current_constraint_sysid] = table[tcb::constraint_sysid];
    return finish(key_present);
  }
  // The load block lists the index work tables in the order of the ICB chain, so `k` must advance
  // once per index. The first missing block ends the loop.
  std::int32_t k = loadcb::first_index_block;
  for (const std::int32_t i : indexes) {
    const std::int32_t block = load[k++];
    if (record(block) == nullptr) break;
    std::array<IndexItem, max_index_items> items;
    const std::int32_t n = index_items(i, items);
    // Eight bytes of slack are added to the index's record length, and a negative length counts as
    // 0.
    std::vector<std::uint8_t> x(static_cast<std::size_t>(std::max(record(i)[icb::reclen], 0)) + 8);
    const std::int32_t bytes =
        build_index_record(std::span<const IndexItem>(items.data(), static_cast<std::size_t>(n)), row_of(t), x.data());
    if (const std::int32_t e = insert_into_work_table(block, x.data(), bytes); e < 0) return finish(rebase(e));
  }
  for (const std::int32_t offset : lob_offsets(table)) {
    std::int32_t status = 0;
    duupdlobdir1_c(&status, t, session, offset);
    if (status != 0) return finish(status);
  }
  finish(0);
}

// Deletes by scanning: each turn reads the next row and deletes it through delete_row, so
// constraints, indexes and LOBs are handled as in a single delete. The first error stops the scan,
// and `count` then holds the rows deleted before it.
TAVIK_API void dudla1_c(std::int32_t* tda, std::int32_t* session, std::int32_t* count, std::int32_t number,
                        std::int32_t entry) {
  std::int32_t* t = tda;
  *count = 0;
  const bool transactional = t[tda::transaction_flag] > 0;
  if (transactional) {
    const std::int32_t* tp = transaction_of(session);
    if (tp == nullptr || tp[tp::transaction_state] == 0) {
      t[tda::status] = code::transaction_required;
      return;
    }
  }
  // The scan uses these two words for itself; the caller gets them back on every way out of the
  // loop.
  const std::int32_t kept_10 = t[10];
  const std::int32_t kept_11 = t[11];
  std::memset(row_of(t), dscsp2_byte(sp::zero_fill_byte), static_cast<std::size_t>(std::max(t[tda::key_length], 0)));
  t[tda::get_function] = 1;  // start forward, at or after the lowest key
  t[tda::status] = 1;
  const std::intptr_t thread = current_thread_record();
  std::int32_t result = 0;
  for (;;) {
    dugrt0_c(t, session, entry);
    if (t[tda::status] != 0) {
      // Running out of rows is the normal end of the loop, not an error.
      result = t[tda::status] == code::end_of_data ? 0 : t[tda::status];
      break;
    }
    const std::int32_t c = t[tda::get_function];
    // A row that came from committed data goes through duwrr1_c first; one the transaction changed
    // itself goes straight to the delete.
    if (transactional && (c < 0 ? -c : c) >= first_committed_code) {
      duwrr1_c(t, session, entry);
      if (t[tda::status] != 0) {
        result = t[tda::status];
        break;
      }
    }
    delete_row(t, session, number, thread);
    if (t[tda::status] != 0) {
      result = t[tda::status];
      break;
    }
    ++*count;
  }
  t[10] = kept_10;
  t[11] = kept_11;
  // An error wins over the count. Without one, three deleted rows give 0 and none at all gives
  // end_of_data.
  t[tda::status] = result != 0 ? result : *count > 0 ? 0 : code::end_of_data;
}

// Within a transaction the table is emptied row by row, so the change can still be rolled back.
// Otherwise the kernel drops the table and then each of its indexes, after calling off a load or
// merge that is still pending.
TAVIK_API void dudrp1_c(std::int32_t* tda, std::int32_t* session, std::int32_t number, std::int32_t entry) {
  std::int32_t* t = tda;
  const std::int32_t* table = record(t[tda::control_record]);
  if (t[tda::transaction_flag] > 0) {
    std::int32_t count = 0;
    dudla1_c(t, session, &count, number, entry);
    // For a drop, a table that was already empty is a success.
    if (t[tda::status] == code::end_of_data) t[tda::status] = 0;
    return;
  }
  const auto finish = [t](std::int32_t result) { t[tda::status] = result; };
  if (t[tda::get_function] == tda::load_pending || t[tda::get_function] == tda::merge_pending) {
    const bool merge = t[tda::get_function] == tda::merge_pending;
    // The loads of the indexes are discarded first, then the table's own is ended with mode -1.
    discard_index_loads(t[tda::control_record]);
    t[tda::status] = -1;
    merge ? dkmrg1(t + tda::cache_block) : dkloa1(t + tda::cache_block);
    std::int32_t r = t[tda::status];
    if (merge && r > 0) r = 0;
    // Cleared before the result is tested, so the load no longer counts as pending even when
    // ending it failed.
    t[tda::get_function] = 0;
    if (r < 0) return finish(rebase(r));
  } else {
    t[tda::status] = 0;
    dkdrp1(t + tda::status);
    if (t[tda::status] < 0) return finish(rebase(t[tda::status]));
  }
  if (table != nullptr) {
    // The ICBs stay readable while their B-trees are dropped: each drop runs on a block of its
    // own, filled with the ICB's words from LID through the record length.
    for (const std::int32_t* c = record(table[tcb::icb]); c != nullptr; c = record(c[icb::next])) {
      std::array<std::int32_t, ktb::words> block{};
      std::copy(c + icb::lid, c + icb::reclen + 1, block.begin() + ktb::lid);
      dkdrp1(block.data());
      if (block[ktb::result] < 0) return finish(rebase(block[ktb::result]));
    }
  }
  finish(0);
}

TAVIK_API std::int32_t duipv1_c(std::int32_t selector) {
  // dkipv1 overwrites the selector with the value, so it works on a copy.
  std::int32_t item = selector;
  dkipv1(&item);
  return item;
}
