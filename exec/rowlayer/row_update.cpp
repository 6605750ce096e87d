// Row update (see the header).
//
// The scratch area doubles as a TDA on the same table: its row buffer holds the old row,
// and its header is filled in whenever the old row's index entries, the old row itself or
// the rows referring to it are handled.
#include "exec/rowlayer/row_update.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkdbfs/character_keys.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::exec::rowlayer {

namespace {

namespace ws = kernel::ws;

constexpr std::int32_t op_insert = ws::code::insert;
constexpr std::int32_t op_update = ws::code::update;
constexpr std::int32_t op_old_image = ws::code::old_image;
constexpr std::int32_t op_delete = ws::code::erase;
constexpr std::int32_t doomed = 2;
constexpr std::int32_t lob_directory_type = ws::lob_directory_kind;

// Update operations.
constexpr std::int32_t operation_step = 50;
constexpr std::int32_t first_named_operation = 50;
constexpr std::int32_t last_named_operation = 400;
constexpr std::int32_t first_no_operation = 250;
constexpr std::int32_t first_own_row_operation = 150;
constexpr bool own_rows(std::int32_t u) { return u >= first_own_row_operation && u < first_no_operation; }
constexpr bool checked(std::int32_t u) { return u % operation_step >= 3 && u % operation_step <= 6; }

// Key states of an update.
enum class KeyState { same, changed, collated_equal };

// dkctk1's answer for equal keys.
constexpr std::int32_t keys_equal = 3;
// The primary-key check of a changed key, and the child check of an update.
constexpr std::int32_t check_update_key = 3;
constexpr std::int32_t operation_update = 3;
constexpr std::int32_t children_change_too = -1;
// The scratch TDA's get function while it stands for the old row.
constexpr std::int32_t get_current = 11;
// DCB TRANS_MODE values whose tables are under transaction control.
constexpr bool transactional_mode(std::int32_t m) { return m == 2 || m == 3; }

// LOB column values: a 12-byte id and the NULL indicator.
constexpr std::int32_t lob_compared_bytes = 13;
constexpr std::int32_t lob_null_at = 12;
constexpr std::uint8_t null_indicator = 0xFF;
constexpr std::int32_t lob_id_words = 3;

void doom(std::int32_t* tp) { tp[tp::transaction_state] = doomed; }

void note_violation(std::int32_t* session, std::int32_t table, std::int32_t constraint) {
  session[usr::current_table_sysid] = table;
  session[usr::current_constraint_sysid] = constraint;
}

// The session's scratch area, allocated on its first update: null when the pool is exhausted.
std::int32_t* scratch_area(std::int32_t* session) {
  if (session[usr::pfurec] == 0) {
    std::int32_t p = 0;
    dgspa2_c(dbdyn2, &p, scratch_header_bytes + duipv1_c(1));
    if (p == 0) return nullptr;
    std::memset(record(p), 0, scratch_header_bytes);
    session[usr::pfurec] = p;
  }
  return record(session[usr::pfurec]);
}

// Sets up a TDA-shaped area over the old row of table `table` (whose TCB is `tcb_index`).
void as_old_row_tda(std::int32_t* a, const std::int32_t* table, std::int32_t tcb_index) {
  std::copy(table + tcb::lid, table + tcb::reclen + 1, a + tda::lid);
  a[tda::get_function] = get_current;
  a[tda::control_record] = tcb_index;
  a[tda::row_buffer_words] = tda::row_buffer_size(table[tcb::reclen]);
  a[tda::append_block] = 0;
  a[tda::status] = 1;
  a[tda::transaction_flag] = transactional_mode(table[tcb::trans_mode]) ? 2 : 0;
}

// The position of `icb_index` in the table's chain, -1 when it is not there.
std::int32_t position_of(const std::vector<std::int32_t>& indexes, std::int32_t icb_index) {
  const auto at = std::find(indexes.begin(), indexes.end(), icb_index);
  return at == indexes.end() ? -1 : static_cast<std::int32_t>(at - indexes.begin());
}

// The LOB directory work of an update, column by column: 0 or an error.
std::int32_t update_lob_references(std::int32_t* t, std::int32_t* scratch, std::int32_t* session, std::intptr_t thread,
                                   const std::int32_t* tp, const std::vector<std::int32_t>& offsets, std::int32_t u) {
  if (offsets.empty()) return 0;
  if (own_rows(u)) {
    std::copy(t + tda::function, t + tda::key_area, scratch + tda::function);
    scratch[tda::get_function] = get_current;
    scratch[tda::control_record] = t[tda::control_record];
    scratch[tda::cache_sequence] = tp != nullptr ? tp[tp::tss] : 0;
    scratch[tda::cursor_order_limit] = all_changes;
    scratch[tda::status] = 2;
    scratch[tda::transaction_flag] = t[tda::transaction_flag];
    scratch[tda::row_buffer_words] = t[tda::row_buffer_words];
    scratch[tda::cache_word_4] = 0;
    std::memcpy(row_of(scratch), row_of(t), static_cast<std::size_t>(std::max(t[tda::key_length], 0)));
    read_own_changes(scratch, session);
    if (scratch[tda::status] < 0) return scratch[tda::status];
    if (scratch[tda::status] > 0) return code::du_inconsistent;
  }
  for (const std::int32_t offset : offsets) {
    const std::uint8_t* now = row_of(t) + offset;
    const std::uint8_t* before = row_of(scratch) + offset;
    if (std::memcmp(now, before, lob_compared_bytes) == 0) continue;
    if (now[lob_null_at] != null_indicator) {
      t[tda::status] = 1;
      if (t[tda::transaction_flag] > 0 && tp != nullptr) t[tda::cache_sequence] = tp[tp::tss];
      std::int32_t status = 0;
      duupdlobdir1_c(&status, t, session, offset);
      if (status < 0) return status;
    }
    if (before[lob_null_at] != null_indicator) {
      std::array<std::int32_t, lob_id_words> id{};
      std::memcpy(id.data(), before, sizeof id);
      std::int32_t status = 0;
      std::intptr_t thread_record = thread;
      dudellobdir1(&status, t, session, &thread_record, id.data());
    }
  }
  return 0;
}

// The new row under a key taken by a deferred-check row replaces that row (an unchecked
// change): 0 or an error.
std::int32_t replace_deferred_row(std::int32_t* t, std::int32_t* session, std::intptr_t thread, std::int32_t tp_index,
                                  bool transactional, const std::int32_t* table) {
  AccessArea local(t);
  as_old_row_tda(local.data(), table, t[tda::control_record]);
  read_own_changes(local.data(), session);
  if (local[tda::status] != 0) return local[tda::status];
  std::vector<std::int32_t> flags(table_indexes(table).size(), 0);
  std::int32_t status = 0;
  ducmx0_c(&status, t[tda::control_record], row_of(t), local.row(), flags.data());
  if (status != 0) return status;
  const bool bytes_differ = std::memcmp(row_of(t), local.row(), static_cast<std::size_t>(t[tda::key_length])) != 0;
  duupd0_c(t, local.data(), session, thread, tp_index, 0, transactional ? 1 : 0, flags.data(), bytes_differ ? 1 : 0);
  return t[tda::status];
}

// Removes the old row of a key update, whose row is in `scratch`. When another row of this
// statement has already been moved into the old key (replacing this row there and leaving
// the decision to its deferred check), the key now holds that row: the delete goes out
// (it is what settles the check) and that row is entered again, so that it survives.
std::int32_t remove_old_row(std::int32_t* scratch, std::int32_t* session, std::int32_t tp_index, bool check,
                            bool transactional, const std::int32_t* table) {
  const std::int32_t length = std::max(scratch[tda::record_length], 0);
  AccessArea current(scratch);
  as_old_row_tda(current.data(), table, scratch[tda::control_record]);
  read_own_changes(current.data(), session);
  if (current[tda::status] < 0) {
    // The new row is in and the old one not yet out: the transaction must not commit both.
    if (std::int32_t* tp = record(tp_index); transactional && tp != nullptr) doom(tp);
    return current[tda::status];
  }
  // Only a change of this statement can have moved a row in: a row changed by an earlier
  // statement differs from the old row too when the cursor read with those changes out of
  // view, and it is that very row, which goes.
  const bool displaced = current[tda::status] == 0 &&
                         current[tda::change_order_number] == session[usr::cursor_order_number] &&
                         std::memcmp(current.row(), row_of(scratch), static_cast<std::size_t>(length)) != 0;
  if (!displaced) {
    dudel0_c(scratch, session, tp_index, check ? 1 : 0, transactional ? 1 : 0);
    return scratch[tda::status];
  }
  // The delete takes the index entries the key holds now: those of the displaced row went
  // with its replacement. It works on a copy, so that the scratch area keeps the old row
  // whose LOB values the update still compares with the new ones.
  AccessArea gone(scratch);
  std::copy(current.row(), current.row() + length, gone.row());
  dudel0_c(gone.data(), session, tp_index, check ? 1 : 0, transactional ? 1 : 0);
  if (gone[tda::status] != 0) return gone[tda::status];
  as_old_row_tda(current.data(), table, scratch[tda::control_record]);
  duins0_c(current.data(), session, tp_index, check ? 1 : 0, transactional ? 1 : 0);
  return current[tda::status];
}

void update(std::int32_t* t, std::int32_t* session, std::intptr_t thread) {
  const std::int32_t marker = t[tda::status];
  const auto finish = [t](std::int32_t result) { t[tda::status] = result; };
  const std::int32_t op = t[tda::get_function];
  const std::int32_t u = op < 0 ? -op : op;
  t[tda::get_function] = op < 0 ? -(u % operation_step) : u % operation_step;
  std::int32_t* scratch = scratch_area(session);
  if (scratch == nullptr) return finish(code::pool_exhausted);
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) return finish(code::base_not_open);

  const std::int32_t tp_index = session[usr::tp];
  std::int32_t* tp = record(tp_index);
  const bool active = tp != nullptr && tp[tp::transaction_state] != 0;
  if (!active && t[tda::transaction_flag] > 0) return finish(code::transaction_required);
  const bool transactional = active && t[tda::transaction_flag] > 0;

  const std::vector<std::int32_t> indexes = table_indexes(table);
  std::int32_t entry = 0;
  if (!indexes.empty() || table[tcb::ficb] != 0) {
    dustc1_c(t, 0, thread, &entry);
    if (t[tda::status] < 0) return;
  }

  const std::int32_t keylen = std::max(t[tda::key_length], 0);
  const std::int32_t reclen = std::max(t[tda::record_length], 0);
  const std::uint8_t* old_row = row_of(scratch);
  KeyState key = KeyState::same;
  bool key_taken = false;
  const bool check = checked(u);
  if (t[tda::handle_second] != tcb::unnamed) {
    if (u < first_named_operation || u > last_named_operation) return finish(code::update_not_prepared);
    if (u >= first_no_operation) return finish(0);
    if (std::memcmp(row_of(t), old_row, static_cast<std::size_t>(keylen)) != 0) {
      const std::int32_t r = dkctk1(t + tda::status, old_row);
      if (r < 0) return finish(rebase(r));
      key = r == keys_equal ? KeyState::collated_equal : KeyState::changed;
    }
    if (key == KeyState::same && transactional &&
        std::memcmp(row_of(t) + keylen, old_row + keylen, static_cast<std::size_t>(reclen - keylen)) == 0) {
      return finish(0);
    }
    if (key == KeyState::changed) {
      if (marker == level2_marker) return finish(code::key_update_level2);
      if (table[tcb::ixtype] == tcb::generated_key) return finish(code::rowid_update);
      if (!transactional) return finish(code::key_update_outside_transaction);
      std::int32_t flag = 0;
      duchp0_c(check_update_key, t, session, &flag);
      const std::int32_t r = t[tda::status];
      if (r != 0 && r != key_present && r != key_present_gone) {
        note_violation(session, t[tda::handle_second], table[tcb::constraint_sysid]);
        return finish(code::primary_key_violation);
      }
      key_taken = r != 0;
      // A checked change is folded into the transaction's earlier change of its key, and
      // that folding cannot follow a key through the replacement, delete and re-entry
      // that keep a displaced row (remove_old_row): a checked key update needs a free key.
      if (key_taken && check) {
        note_violation(session, t[tda::handle_second], table[tcb::constraint_sysid]);
        return finish(code::primary_key_violation);
      }
      if (const std::int32_t* connection = record(session[usr::cha]); connection != nullptr) {
        session[usr::reqno_for_last_pkupd] = connection[cha::reqno];
      }
    }
  }

  std::vector<std::int32_t> flags(indexes.size(), 0);
  if (!indexes.empty()) {
    std::int32_t status = 0;
    ducmx0_c(&status, t[tda::control_record], row_of(t), old_row, flags.data());
    if (status != 0) return finish(status);
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      if (flags[k] != index_change::moved) continue;
      const std::int32_t* c = record(indexes[k]);
      std::int32_t r = 0;
      if (c[icb::refcb] != 0) {
        duche0_c(t, session, indexes[k], entry);
        r = t[tda::status];
      }
      if (r >= 0 && (c[icb::ixtype] == icb::kind_unique_constraint || c[icb::ixtype] == icb::kind_unique_index)) {
        duchu0_c(t, indexes[k], session, entry);
        r = t[tda::status];
      }
      if (r < 0) {
        note_violation(session, t[tda::handle_second], c[icb::constraint_sysid]);
        return finish(r);
      }
    }
  }

  for (std::int32_t f = table[tcb::ficb]; f != 0; f = record(f)[ficb::next]) {
    const std::int32_t* fk = record(f);
    const std::int32_t child = fk[ficb::icb];
    const std::int32_t* c = record(child);
    if (c == nullptr) continue;
    const std::int32_t referenced = position_of(indexes, fk[ficb::refcb]);
    const bool own_key = fk[ficb::refcb] == t[tda::control_record] && key == KeyState::changed &&
                         u < first_own_row_operation;
    const bool unique_key = referenced >= 0 && flags[static_cast<std::size_t>(referenced)] == index_change::moved &&
                            (record(fk[ficb::refcb])[icb::ixtype] == icb::kind_unique_constraint ||
                             record(fk[ficb::refcb])[icb::ixtype] == icb::kind_unique_index);
    if (!own_key && !unique_key) continue;
    as_old_row_tda(scratch, table, t[tda::control_record]);
    const std::int32_t own_child = position_of(indexes, child);
    const std::int32_t mode = own_child >= 0 && u < first_own_row_operation &&
                                      flags[static_cast<std::size_t>(own_child)] == index_change::moved
                                  ? children_change_too
                                  : child_check_plain;
    duchn0_c(scratch, session, child, entry, mode, operation_update);
    if (const std::int32_t r = scratch[tda::status]; r < 0) {
      const std::int32_t* child_table = record(c[icb::tcb]);
      note_violation(session, child_table != nullptr ? child_table[tcb::tname] : 0, c[icb::constraint_sysid]);
      return finish(r);
    }
  }

  // The cursor ends at the old key; the scratch area's row does not keep it to the end (the
  // LOB work of an own row reads the row again into it). An update that keeps its key, the
  // common one, needs no copy.
  std::vector<std::uint8_t> old_key;
  if (key != KeyState::same) old_key.assign(old_row, old_row + keylen);
  if (key != KeyState::changed) {
    duupd0_c(t, scratch, session, thread, tp_index, check ? 1 : 0, transactional ? 1 : 0, flags.data(),
             key == KeyState::collated_equal ? 1 : 0);
    if (t[tda::status] != 0) return;
  } else {
    if (key_taken) {
      if (const std::int32_t r = replace_deferred_row(t, session, thread, tp_index, transactional, table);
          r != 0) {
        return finish(r);
      }
    } else {
      duins0_c(t, session, tp_index, check ? 1 : 0, transactional ? 1 : 0);
      if (t[tda::status] != 0) return;
    }
    as_old_row_tda(scratch, table, t[tda::control_record]);
    if (own_rows(u)) {
      dutcdel0_c(scratch, session, tp_index);
      if (scratch[tda::status] != 0) return finish(scratch[tda::status]);
    } else if (const std::int32_t r = remove_old_row(scratch, session, tp_index, check, transactional, table); r != 0) {
      return finish(r);
    }
  }

  if (const std::int32_t r = update_lob_references(t, scratch, session, thread, tp, table_lob_offsets(table), u);
      r != 0) {
    return finish(r);
  }
  if (key != KeyState::same) std::copy(old_key.begin(), old_key.end(), row_of(t));
  finish(0);
}

// The kernel change mode of an entry of the index of `block` for the row of `row_tda`.
std::int32_t index_mode(const std::int32_t* block, const std::int32_t* row_tda) {
  const std::int32_t* index = record(block[tda::control_record]);
  const std::int32_t* table = index != nullptr ? record(index[icb::tcb]) : nullptr;
  const bool lobs = table != nullptr && table[tcb::lobcols] != 0;
  return row_tda[tda::transaction_flag] < 0 || lobs || row_tda[tda::table_kind] == lob_directory_type
             ? tavik::kernel::change_mode::synchronous
             : tavik::kernel::change_mode::plain;
}

// --- Update preparation (PFU) -------------------------------------------------------------

// The prepared operation: the get function's magnitude beyond this marks a prepared update.
constexpr std::int32_t prepared_offset = 50;
// The live change of a row the transaction changed: 3 for a forward, 4 for a backward read;
// plus 100 when the current cursor made it, and 200 added for a deleted row.
constexpr std::int32_t live_forward = 3;
constexpr std::int32_t live_backward = 4;
constexpr std::int32_t own_cursor = 100;
constexpr std::int32_t deleted_row = 200;
constexpr std::int32_t view_hidden = 3;

void prepare_update(std::int32_t* t, std::int32_t* session) {
  const std::int32_t op = t[tda::get_function];
  std::int32_t f = op < 0 ? -op : op;
  if (f > prepared_offset) f %= prepared_offset;
  std::int32_t* scratch = scratch_area(session);
  if (scratch == nullptr) {
    t[tda::status] = code::pool_exhausted;
    return;
  }
  // The area holds the longest row the kernel allows; a TDA claiming more is refused.
  const std::int32_t reclen = std::max(t[tda::record_length], 0);
  if (sql_pool_record_words(dbdyn2, session[usr::pfurec]) < tda::key_area + (reclen + 3) / 4) {
    t[tda::status] = code::invalid_descriptor;
    return;
  }
  bool save_row = true;
  const std::int32_t tss = tss_of(session);
  const std::int32_t* connection = record(session[usr::cha]);
  const bool key_updated = connection != nullptr && session[usr::reqno_for_last_pkupd] == connection[cha::reqno];
  if (tss != 0 && (session[usr::transaction_view] == view_hidden || key_updated)) {
    std::copy(t + tda::function, t + tda::key_area, scratch + tda::function);
    scratch[tda::cache_sequence] = tss;
    scratch[tda::cursor_order_limit] = all_changes;
    scratch[tda::status] = kernel::txn::read_mode::next_key;
    scratch[tda::cache_word_4] = 0;
    std::copy_n(row_of(t), std::max(t[tda::key_length], 0), row_of(scratch));
    dkfnt1(scratch + tda::cache_block);
    const std::int32_t r = scratch[tda::status];
    if (r < 0) {
      t[tda::status] = rebase(r);
      return;
    }
    const std::int32_t order = scratch[tda::change_order_number];
    if (r == kernel::txn::read_status::image && order != 0) {
      f = (f % 2 == 1 ? live_forward : live_backward) + (order == session[usr::cursor_order_number] ? own_cursor : 0);
      save_row = false;
    } else if (r == kernel::txn::read_status::deleted && order != 0) {
      f += deleted_row;
    }
  }
  if (save_row) std::copy_n(row_of(t), reclen, row_of(scratch));
  t[tda::get_function] = op < 0 ? -(f + prepared_offset) : f + prepared_offset;
  t[tda::status] = 0;
}

}  // namespace

}  // namespace tavik::exec::rowlayer

using namespace tavik::exec;
using namespace tavik::exec::rowlayer;

TAVIK_API void duupd1_c(std::int32_t* tda, std::int32_t* session, std::intptr_t thread) {
  update(tda, session, thread);
}

TAVIK_API void dupfu1(std::int32_t* tda, std::int32_t* session) { prepare_update(tda, session); }

TAVIK_API void duupd0_c(std::int32_t* t, std::int32_t* old, std::int32_t* session, std::intptr_t,
                        std::int32_t tp_index, std::int32_t check, std::int32_t transactional,
                        const std::int32_t* flags, std::int32_t all_indexes) {
  // The change hands the kernel the stored length of the old row in the word where a read
  // leaves the data page size; the TDA gets its own value back, which a scan standing on
  // the row needs for its next step.
  const std::int32_t read_page_size = t[tda::stored_length];
  const auto finish = [t, read_page_size](std::int32_t result) {
    t[tda::stored_length] = read_page_size;
    t[tda::status] = result;
  };
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) return finish(code::base_not_open);
  std::int32_t* tp = record(tp_index);
  if (transactional != 0 && tp == nullptr) return finish(code::transaction_required);
  const std::vector<std::int32_t> indexes = table_indexes(table);
  const auto changed = [&](std::size_t k) { return all_indexes != 0 || flags[k] != index_change::none; };

  for (std::size_t k = 0; k < indexes.size(); ++k) {
    if (!changed(k)) continue;
    const bool moves = flags[k] == index_change::moved;
    if (moves) {
      AccessArea x(indexes[k], t[tda::transaction_flag]);
      x[tda::status] = op_insert;
      duexx0_c(x.data(), t, session, tp_index, check, transactional);
      if (x[tda::status] != 0) return finish(x[tda::status]);
      continue;
    }
    if (check == 0) {
      AccessArea x(indexes[k], t[tda::transaction_flag]);
      x[tda::status] = op_old_image;
      duexx0_c(x.data(), old, session, tp_index, check, transactional);
      if (x[tda::status] != 0) return finish(x[tda::status]);
    }
    AccessArea x(indexes[k], t[tda::transaction_flag]);
    x[tda::status] = op_update;
    duexx0_c(x.data(), t, session, tp_index, check, transactional);
    if (x[tda::status] != 0) return finish(x[tda::status]);
  }

  // The new image carries the stored length of the old row, which the kernel's update (now
  // or at the commit) takes as the length before; finish puts back what the last read left.
  std::copy(t + tda::function, t + tda::key_area, old + tda::function);
  old[tda::row_buffer_words] = t[tda::row_buffer_words];
  old[tda::status] = 0;
  dkpfu1(old + tda::status);
  if (old[tda::status] < 0) {
    if (transactional != 0) doom(tp);
    return finish(rebase(old[tda::status]));
  }
  t[tda::stored_length] = old[tda::stored_length];
  if (transactional == 0) {
    const std::int32_t mode =
        t[tda::transaction_flag] < 0 ? tavik::kernel::change_mode::synchronous : tavik::kernel::change_mode::plain;
    const std::int32_t r = change_at_once(t, mode, dkupd1);
    if (r == tavik::kernel::change_no_record) return finish(code::record_gone);
    if (r != 0) return finish(rebase(r));
  } else {
    if (check == 0) {
      if (const std::int32_t r = queue_change(old, tp, session, op_old_image, tp::rs_queue, false); r != 0) {
        return finish(r);
      }
    }
    if (const std::int32_t r = queue_change(t, tp, session, op_update, tp::ws_queue, check != 0); r != 0) {
      return finish(r);
    }
  }

  for (std::size_t k = 0; k < indexes.size(); ++k) {
    if (flags[k] != index_change::moved) continue;
    AccessArea x(indexes[k], t[tda::transaction_flag]);
    x[tda::status] = op_delete;
    duexx0_c(x.data(), old, session, tp_index, check, transactional);
    if (x[tda::status] != 0) return finish(x[tda::status]);
  }
  finish(0);
}

TAVIK_API void duexx0_c(std::int32_t* block, std::int32_t* row_tda, std::int32_t* session, std::int32_t tp_index,
                        std::int32_t check, std::int32_t transactional) {
  const std::int32_t function = block[tda::status];
  const auto finish = [block](std::int32_t result) { block[tda::status] = result; };
  const std::int32_t icb_index = block[tda::control_record];
  // Not cleared: index_items writes every item it counts, and only those are read.
  std::array<IndexItem, max_index_items> items;
  const std::int32_t n = index_items(icb_index, items);
  build_index_record(std::span(items).first(static_cast<std::size_t>(n)), row_of(row_tda), row_of(block));
  block[tda::row_buffer_words] = tda::row_buffer_size(block[tda::record_length]);
  if (transactional == 0) {
    const std::int32_t mode = index_mode(block, row_tda);
    std::int32_t r = 0;
    switch (function) {
      case op_insert: r = change_at_once(block, mode, dkins1); break;
      case op_update: r = change_at_once(block, mode, dkupd1); break;
      case op_delete: r = change_at_once(block, mode, dkdel1); break;
      case op_old_image: break;
      default: return finish(code::transaction_required);
    }
    return finish(r < 0 ? rebase(r) : 0);
  }
  std::int32_t* tp = record(tp_index);
  if (tp == nullptr) return finish(code::transaction_required);
  finish(queue_change(block, tp, session, function, tp::ws_queue, check != 0));
}

TAVIK_API void ducmx0_c(std::int32_t* status, std::int32_t tcb_index, const std::uint8_t* new_row,
                        const std::uint8_t* old_row, std::int32_t* flags) {
  *status = 0;
  const std::int32_t* table = record(tcb_index);
  if (table == nullptr) return;
  std::size_t k = 0;
  std::array<IndexItem, max_index_items> items;  // each index's items written before they are read
  for (const std::int32_t i : table_indexes(table)) {
    const std::int32_t* c = record(i);
    std::int32_t& flag = flags[k++];
    flag = index_change::none;
    std::int32_t position = 0;
    const std::int32_t n = index_items(i, items);
    for (const IndexItem& item : std::span(items).first(static_cast<std::size_t>(n))) {
      const std::int32_t at = position;
      position += item_width(item);
      if (item.kind == xd::kind_base_key) continue;
      if (std::memcmp(new_row + item.offset, old_row + item.offset, static_cast<std::size_t>(item.length)) == 0) {
        continue;
      }
      flag = index_change::in_place;
      if ((item.kind < 0 ? -item.kind : item.kind) < 3) {
        if (item.kind != xd::kind_rest) flag = index_change::moved;
        break;
      }
      // The kernel finds the item at its place `at` in the index key; the rows hold it at
      // item.offset.
      const std::int32_t shift = item.offset - at;
      const std::int32_t r = dkcmx1_c(new_row, shift, old_row, shift, c[icb::tname], c[icb::tbl], at, item.length);
      if (r < -1) {
        *status = rebase(r);
        return;
      }
      if (r != 0) {
        flag = index_change::moved;
        break;
      }
    }
  }
}

TAVIK_API void duins0_c(std::int32_t* t, std::int32_t* session, std::int32_t tp_index, std::int32_t check,
                        std::int32_t transactional) {
  const auto finish = [t](std::int32_t result) { t[tda::status] = result; };
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) return finish(code::base_not_open);
  std::int32_t* tp = record(tp_index);
  if (transactional != 0 && tp == nullptr) return finish(code::transaction_required);
  const std::int32_t mode = t[tda::transaction_flag] < 0 ? tavik::kernel::change_mode::synchronous : tavik::kernel::change_mode::plain;
  for (const std::int32_t i : table_indexes(table)) {
    AccessArea x = index_record_area(t, i, false);
    if (transactional != 0) {
      if (const std::int32_t r = queue_change(x.data(), tp, session, op_insert, tp::ws_queue, check != 0); r != 0) {
        return finish(r);
      }
    } else if (const std::int32_t r = change_at_once(x.data(), mode, dkins1); r < 0) {
      return finish(rebase(r));
    }
  }
  if (transactional != 0) return finish(queue_change(t, tp, session, op_insert, tp::ws_queue, check != 0));
  const std::int32_t r = change_at_once(t, mode, dkins1);
  if (r < 0) return finish(rebase(r));
  if (r > 0) {
    session[usr::current_constraint_sysid] = table[tcb::constraint_sysid];
    return finish(key_present);
  }
  finish(0);
}

TAVIK_API void dudel0_c(std::int32_t* t, std::int32_t* session, std::int32_t tp_index, std::int32_t check,
                        std::int32_t transactional) {
  const auto finish = [t](std::int32_t result) { t[tda::status] = result; };
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) return finish(code::base_not_open);
  std::int32_t* tp = record(tp_index);
  if (transactional != 0 && tp == nullptr) return finish(code::transaction_required);
  const bool lobs = table[tcb::lobcols] != 0;
  const std::int32_t index_mode_value =
      t[tda::transaction_flag] < 0 ? tavik::kernel::change_mode::synchronous : tavik::kernel::change_mode::plain;
  const std::int32_t row_mode = index_mode_value != 0 || lobs || t[tda::table_kind] == lob_directory_type
                                    ? tavik::kernel::change_mode::synchronous
                                    : tavik::kernel::change_mode::plain;
  const std::vector<std::uint8_t> row(row_of(t), row_of(t) + std::max(t[tda::record_length], 0));
  if (transactional != 0) {
    if (const std::int32_t r = queue_change(t, tp, session, op_delete, tp::ws_queue, check != 0); r != 0) {
      return finish(r);
    }
  } else {
    const std::int32_t r = change_at_once(t, row_mode, dkdel1);
    if (r == tavik::kernel::change_no_record) return finish(code::record_gone);
    if (r != 0) return finish(rebase(r));
  }
  std::copy(row.begin(), row.end(), row_of(t));
  for (const std::int32_t i : table_indexes(table)) {
    AccessArea x = index_record_area(t, i, true);
    if (transactional != 0) {
      if (const std::int32_t r = queue_change(x.data(), tp, session, op_delete, tp::ws_queue, check != 0); r != 0) {
        return finish(r);
      }
    } else {
      change_at_once(x.data(), index_mode_value, dkdel1);  // a missing entry is no reason to stop
    }
  }
  finish(0);
}

TAVIK_API void dutcdel0_c(std::int32_t* t, std::int32_t* session, std::int32_t tp_index) {
  std::int32_t* tp = record(tp_index);
  if (tp == nullptr) {
    t[tda::status] = code::transaction_required;
    return;
  }
  t[tda::cursor_order_limit] = session[usr::cursor_order_number];
  t[tda::write_set_record] = op_delete;
  t[tda::read_set_transaction] = tp[tp::transaction_number];
  t[tda::cache_sequence] = tp[tp::tss];
  // The entry has no write-set record to point at.
  const std::int32_t kept_page = t[tda::kernel_block];
  const std::int32_t kept_position = t[tda::block_word_1];
  t[tda::kernel_block] = 0;
  t[tda::block_word_1] = 0;
  dkint1(t + tda::cache_block);
  t[tda::kernel_block] = kept_page;
  t[tda::block_word_1] = kept_position;
  if (t[tda::status] < 0) {
    doom(tp);
    t[tda::status] = rebase(t[tda::status]);
    return;
  }
  t[tda::status] = 0;
}
