// Application of single write-set records (dkptr1_c): each function code runs the kernel
// operation it stands for, on the table and every usable copy of it, with the execution
// number as the operation's commit group; records that a copy cannot take now go to the
// databank's restart set. Routing to the log (dkptl1_c, dkptl0_c) and appends to restart
// sets (dkars1_c).
#include <algorithm>
#include <array>
#include <vector>

#include "kernel/dkalrs/alter_conversion.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkcxts/restart.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkdbfs/forward_stubs.h"
#include "kernel/dkonls/databank_copies.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/transaction_internal.h"
#include "kernel/dktras/transactions.h"
#include "runtime/files/compress_format.h"
#include "runtime/platform/clock.h"

namespace tavik::kernel {
namespace {

using databank_detail::dbw;
using txn::detail::raise_error;
namespace rc = ws::code;

// Databank kind of a logged databank, and of a copy that takes no ordinary writes.
constexpr std::int32_t logged_kind = 3;
constexpr std::int32_t copy_kind_excluded = 7;
// Status passed to an ALTER TABLE conversion.
constexpr std::int32_t conversion_status = -2;

}  // namespace

txn::detail::TableOperation txn::detail::table_operation(std::int32_t code) {
  switch (code) {
    case rc::insert:
      return dkins1;
    case rc::update:
      return dkupd1;
    case rc::erase:
      return dkdel1;
    case rc::drop_tree:
      return dkdrp1;
    case rc::rewrite_dropped_columns:
      return dkdct1;
    case rc::rewrite_added_column:
      return dkact1;
    case rc::create_index:
      return dkcrx1;
    case rc::rebuild_index:
      return dkrcx1;
    case rc::alter_conversion:
      return dkalr1;
    default:
      return nullptr;
  }
}

namespace {

bool passive_code(std::int32_t code) {
  return code == rc::old_image || code == rc::nothing_12 || code == rc::nothing_15 ||
         code == rc::nothing_20 || code == rc::end || code == rc::mark ||
         (code >= rc::superseded_first && code <= rc::superseded_last) || code == rc::cancelled;
}

// The head databank entry of identifier `id`; not found is an internal error.
std::int32_t databank_of_id(std::int32_t function, std::int32_t id) {
  const std::int32_t d = txn::detail::databank_by_id(id);
  if (d == 0) raise_error(function, err::invalid_databank_id, report_internal, id);
  return d;
}

// Keeps the worse of two apply statuses: the first one that keeps the record.
void keep_worse(std::int32_t& worst, std::int32_t status) {
  if (worst == 0 && classify_apply_status(status) == ApplyOutcome::kept_for_restart) worst = status;
}

// Calls visit(e) for open-table entry `first` and each copy chained after it whose
// databank copy is online and without error.
template <typename Visit>
void for_each_usable_copy(std::int32_t first, Visit&& visit) {
  for (std::int32_t e = first; e > 0; e = kw(e + table_entry::next_copy)) {
    if (txn::detail::copy_usable(kw(e + table_entry::databank))) visit(e);
  }
}

static_assert(ws::restart::compression == tavik::compress_format::method_rle);

// Runs a table operation on the record's table and every usable copy of it.
std::int32_t apply_to_copies(std::int32_t* rec, std::int32_t code, std::int32_t execution) {
  const std::int32_t first = rec[ws::record::entry];
  if (!valid_table_handle(first, rec[ws::record::check])) {
    const std::int32_t d = databank_of_id(fn::dkptr1, rec[ws::record::databank_id]);
    raise_error(fn::dkptr1, err::invalid_table_id, report_error, rec[ws::record::check], d);
    return 0;
  }
  const txn::detail::TableOperation operation = txn::detail::table_operation(code);
  std::int32_t worst = 0;
  for_each_usable_copy(first, [&](std::int32_t e) {
    rec[ws::record::code] =
        code == rc::alter_conversion ? conversion_status : txn::detail::commit_group(execution);
    rec[ws::record::entry] = e;
    operation(rec);
    const std::int32_t status = rec[ws::record::code];
    if (status == err::invalid_table_id) {
      raise_error(fn::dkptr1, status, report_error, rec[ws::record::check], kw(e + table_entry::databank));
    }
    keep_worse(worst, status);
  });
  rec[ws::record::code] = code;
  rec[ws::record::entry] = first;
  return worst;
}

// The pending-flag word of the transaction's cache entries of a LOB directory record.
void adjust_lob_cache(const std::int32_t* rec, std::int32_t code, std::int32_t execution,
                      std::int32_t length) {
  constexpr std::int32_t lob_inserted = 0;
  constexpr std::int32_t lob_deleted = 1;
  // Room for any record: a short one leaves the block's later words (and a key its
  // length word claims) inside the block.
  std::vector<std::int32_t> block(
      static_cast<std::size_t>(txn::cache_block::record + txn::detail::Cursor::largest_record_words), 0);
  std::copy_n(rec, std::clamp(length, 0, txn::detail::Cursor::largest_record_words),
              block.begin() + txn::cache_block::record);
  block[txn::cache_block::mode] = code;
  block[txn::cache_block::execution] = execution;
  block[txn::cache_block::lob_value] = code == rc::insert ? lob_inserted : lob_deleted;
  dkupt0(block.data());
}

// Creates the table of a code 6 or 9 record and closes it: 0 or the create's status.
std::int32_t create_table(std::int32_t* rec, std::int32_t execution) {
  rec[ws::record::code] = txn::detail::commit_group(execution);
  dkcrt1(rec);
  const std::int32_t status = rec[create_block::mode];
  if (status == 0 && rec[create_block::entry] > 0) {
    std::array<std::int32_t, close_block::words> close{};
    close[close_block::databank_id] = rec[create_block::databank_id];
    close[close_block::entry] = rec[create_block::entry];
    close[close_block::check] = rec[create_block::table_id];
    dkclt1(close.data());
  }
  return status;
}

// A code 6 record is the block of the key-description services as it stands.
static_assert(store_keys_block::entry == create_block::entry &&
              store_keys_block::check == create_block::table_id &&
              attach_keys_block::entry == create_block::entry &&
              collation_block::entry == create_block::entry &&
              attach_keys_block::check == create_block::table_id &&
              collation_block::check == create_block::table_id);
static_assert(store_keys_block::key_width == create_block::key_length);
static_assert(store_keys_block::count == ws::create_record::key_description &&
              attach_keys_block::description == ws::create_record::key_description &&
              collation_block::collation == store_keys_block::collation);
static_assert(ws::create_record::key_description >= create_block::words);

// The key description of a code 6 record on every usable copy of the table just created
// (left in the record's words 4-5): its rows stored and, when they are, the description
// attached to the open table and the table's collation value raised. 0 or the first
// status that keeps the record.
std::int32_t describe_keys(std::int32_t* rec, std::int32_t execution) {
  const std::int32_t first = rec[create_block::entry];
  const std::int32_t group = txn::detail::commit_group(execution);
  std::int32_t worst = 0;
  for_each_usable_copy(first, [&](std::int32_t e) {
    rec[store_keys_block::entry] = e;
    rec[store_keys_block::mode] = group;
    dkmtc1(rec);
    const std::int32_t stored = rec[store_keys_block::mode];
    keep_worse(worst, stored);
    if (stored != 0) return;
    dkatc1(rec);
    keep_worse(worst, rec[attach_keys_block::result]);
    rec[collation_block::mode] = group;
    dkscv1(rec);
    keep_worse(worst, rec[collation_block::mode]);
  });
  rec[create_block::entry] = first;
  return worst;
}

// The databank registry for each copy of the record's databank, then once without one.
void update_registry(std::int32_t* rec, std::int32_t code) {
  const std::int32_t entry = rec[ws::record::entry];
  if (txn::detail::valid_databank_entry(entry)) {
    const std::int32_t head = txn::detail::databank_by_id(dbw(entry, dbce::id));
    for (std::int32_t c = head; c > 0; c = dbw(c, dbce::next_copy)) {
      if (dbw(c, dbce::kind) == copy_kind_excluded) continue;
      rec[ws::record::code] = code;
      rec[ws::record::entry] = c;
      dkilt1_c(rec, 0);
    }
  }
  rec[ws::record::code] = code;
  rec[ws::record::entry] = 0;
  dkilt1_c(rec, 0);
  rec[ws::record::entry] = entry;
  rec[ws::record::code] = code;
  if (code == rc::registry_and_io) dkiot0();
}

// Appends the cursor's record to the restart set of its databank `d` when a copy of it
// cannot take the record now.
std::int32_t route_to_restart(std::int32_t* cursor, std::int32_t d, std::int32_t execution) {
  std::int32_t sequence = -1;
  std::int32_t pending = 0;
  const std::int32_t state = dkads0_c(d, &sequence, &pending);
  const bool logging_off = kw(area_sysdb::registry_table) == 0;
  const bool needed =
      (state == availability_one_out && pending == 1) ||
      (state == availability_several_out && (pending >= 2 || logging_off)) ||
      (state == availability_none_usable && (pending >= 2 || (pending == 1 && sequence != -1)));
  if (!needed) return 0;
  cursor[seq::block::mode] = execution;
  return dkars1_c(cursor, dbw(d, dbce::id), sequence);
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;
using databank_detail::dbw;
using txn::detail::raise_error;
namespace rc = ws::code;

TAVIK_API std::int32_t dkptr1_c(std::int32_t* cursor, std::int32_t execution) {
  std::int32_t* rec = cursor + ws::cursor::record;
  const std::int32_t code = rec[ws::record::code];
  if (passive_code(code)) return 0;
  std::int32_t worst = 0;
  std::int32_t databank = 0;  // the databank whose restart set may need the record
  if (txn::detail::table_operation_code(code)) {
    const std::int32_t entry = rec[ws::record::entry];
    databank = valid_table_handle(entry, rec[ws::record::check]) ? kw(entry + table_entry::databank) : 0;
    worst = apply_to_copies(rec, code, execution);
    if (rec[ws::record::table_kind] == ws::lob_directory_kind &&
        ((code == rc::insert && rec[ws::record::lob_pending] > 0) || code == rc::erase)) {
      adjust_lob_cache(rec, code, execution, cursor[seq::block::length]);
    }
  } else {
    switch (code) {
      case rc::create_keyed_table:
      case rc::create_table: {
        const std::int32_t id = rec[create_block::databank_id];
        const std::int32_t created = create_table(rec, execution);
        keep_worse(worst, created);
        // A create met again (a replay) finds the table there and leaves its description.
        if (created == 0 && code == rc::create_keyed_table && rec[create_block::entry] > 0)
          keep_worse(worst, describe_keys(rec, execution));
        rec[ws::record::code] = code;
        databank = databank_of_id(fn::dkptr1, id);
        break;
      }
      case rc::mark_dropped:
        rec[ws::record::code] = txn::detail::commit_group(execution);
        rec[mark_dropped_block::copies] = -1;
        dkdrt1(rec);
        keep_worse(worst, rec[ws::record::code]);
        databank = databank_of_id(fn::dkptr1, rec[ws::record::databank_id]);
        break;
      case rc::registry:
      case rc::registry_and_io:
        databank = rec[ws::record::entry];
        update_registry(rec, code);
        if (!txn::detail::valid_databank_entry(databank)) databank = 0;
        break;
      case rc::shadow_state:
        dksud1(rec);
        databank = databank_of_id(fn::dkptr1, rec[ws::record::databank_id]);
        break;
      case rc::reread_databank:
        dkred1(rec);
        if (rec[ws::record::code] >= 0) dkrsd1(rec);
        databank = databank_of_id(fn::dkptr1, rec[ws::record::databank_id]);
        break;
      case rc::clear_restart_18:
      case rc::clear_restart_19:
        dktsc1(rec);
        databank = databank_of_id(fn::dkptr1, rec[ws::record::databank_id]);
        break;
      case rc::copy_start:
        dksdc1(rec);
        break;
      case rc::copy_end:
        rec[ws::record::code] = execution;
        dkedc1(rec);
        break;
      default:
        return raise_error(fn::dkptr1, err::write_set_corrupt, report_internal, code);
    }
    rec[ws::record::code] = code;
  }
  if (databank > 0) {
    if (const std::int32_t s = route_to_restart(cursor, databank, execution); s < 0) keep_worse(worst, s);
  }
  return worst;
}

TAVIK_API std::int32_t dkars1_c(std::int32_t* cursor, std::int32_t id, std::int32_t sequence) {
  std::int32_t* rec = cursor + ws::cursor::record;
  const std::int32_t transdb = kw(area::transdb_entry);
  if (transdb <= 0)
    return raise_error(fn::dkars1, err::invalid_databank_id, report_error, databank_id::transdb);
  std::int32_t set = 0;
  {
    MultiUserHold hold(area::table_hash_semaphore);
    for (std::int32_t e = kw(area::first_table_entry); e > 0 && e <= kw(area::last_table_entry);
         e += table_entry_words) {
      if (kw(e + table_entry::key) == id && kw(e + table_entry::databank) == transdb &&
          kw(e + table_entry::type_digit) == seq::table_type) {
        set = e;
        break;
      }
    }
  }
  const bool is_marker = rec[ws::record::code] == ws::restart::marker_one_copy ||
                         rec[ws::record::code] == ws::restart::marker_all_copies;
  // The record keeps its function code for the replay; the execution number in the
  // cursor's status word makes the pages join that commit's group, flushed with it.
  const std::int32_t execution = cursor[seq::block::mode];
  const std::int32_t mode = execution > 0 ? txn::detail::commit_group(execution) : 0;
  if (set == 0) {
    std::array<std::int32_t, create_block::words> create{};
    create[create_block::mode] = 2;
    create[create_block::databank_id] = databank_id::transdb;
    create[create_block::type_status] = ws::restart::type_status;
    create[create_block::compression] = ws::restart::compression;
    create[create_block::table_id] = id;
    create[create_block::data_page_bytes] = ws::restart::data_page_bytes;
    create[create_block::index_page_bytes] = ws::restart::index_page_bytes;
    dkcrt1(create.data());
    if (create[create_block::mode] != 0 && create[create_block::mode] != change_key_exists) {
      return create[create_block::mode];
    }
    const bool created = create[create_block::mode] == 0 && create[create_block::entry] > 0;
    set = create[create_block::entry];
    if (!created) {
      std::array<std::int32_t, open_block::words> open{};
      open[open_block::mode] = 1;
      open[open_block::databank_id] = databank_id::transdb;
      open[open_block::type] = seq::table_type;
      open[open_block::table_id] = id;
      dkopt1(open.data());
      if (open[open_block::mode] != 0) return open[open_block::mode];
      set = open[open_block::entry];
    }
    std::int32_t marked = 0;
    if (created && !is_marker) {
      txn::detail::Cursor marker(set);
      marker.rec(ws::record::code) =
          sequence == -1 ? ws::restart::marker_all_copies : ws::restart::marker_one_copy;
      marker.rec(ws::restart::marker_databank_id) = id;
      marker.rec(ws::restart::marker_sequence) = sequence;
      marked = marker.append_to(set, ws::restart::marker_words, mode, nullptr, nullptr);
    }
    // The create (or open) took the restart set for itself. Given back, its entry stays
    // cached, unused: later records find it and join the segment its marker opened,
    // and the replay at the databank's open can take it. A restart set met again after
    // its entry is gone starts a new segment with a new marker.
    std::array<std::int32_t, close_block::words> close{};
    close[close_block::entry] = set;
    close[close_block::check] = id;
    dkclt1(close.data());
    if (marked != 0) return marked;
    if (close[close_block::mode] != 0) return close[close_block::mode];
  }
  // Appended from a copy: the cursor keeps its own table and position.
  const std::int32_t length = cursor[seq::block::length];
  txn::detail::Cursor out{txn::detail::Cursor::AppendOnly{length}};
  std::copy_n(rec, length, out.record());
  return out.append_to(set, length, mode, nullptr, nullptr);
}

TAVIK_API std::int32_t dkptl0_c(std::int32_t* cursor, std::int32_t execution) {
  std::int32_t* rec = cursor + ws::cursor::record;
  // Log records keep their function code; word 1 carries the execution number.
  cursor[seq::block::mode] = execution;
  rec[ws::record::transaction] = execution;
  const std::int32_t logdb = kw(area::logdb_entry);
  const std::int32_t log = kw(area_sysdb::registry_table);
  if (logdb <= 0 || log <= 0) return dkars1_c(cursor, ws::restart::logdb_table, -1);
  // A record the log did not take is missing from it: the caller counts that against the
  // apply, so that the commit stays in the commit set and a restart logs it again. The
  // restart set is still offered the record, which its copies need all the same.
  const std::int32_t length = cursor[seq::block::length];
  txn::detail::Cursor writer{txn::detail::Cursor::AppendOnly{length}};
  std::copy_n(rec, length, writer.record());
  const std::int32_t logged =
      writer.append_to(log, length, txn::detail::commit_group(execution), nullptr, nullptr);
  std::int32_t sequence = -1;
  std::int32_t pending = 0;
  const std::int32_t state = dkads0_c(logdb, &sequence, &pending);
  std::int32_t routed = 0;
  if ((state == availability_one_out && pending == 1) ||
      (state == availability_several_out && pending >= 2) ||
      (state == availability_none_usable && (pending >= 2 || (pending == 1 && sequence != -1)))) {
    routed = dkars1_c(cursor, ws::restart::logdb_table, sequence);
  }
  return logged != 0 ? logged : routed;
}

TAVIK_API std::int32_t dkptl1_c(std::int32_t* cursor, std::int32_t execution, std::int32_t* logged) {
  std::int32_t* rec = cursor + ws::cursor::record;
  const std::int32_t code = rec[ws::record::code];
  if (code == rc::mark || (code >= rc::superseded_first && code <= rc::superseded_last) ||
      code == rc::cancelled) {
    return 0;
  }
  auto kind_of = [](std::int32_t d) { return d > 0 ? dbw(d, dbce::kind) : 0; };
  bool log = false;
  if (code == rc::end && *logged != 0) {
    if (kind_of(kw(area_sysdb::system_entry)) != logged_kind) return 0;
    pdtmd0(ws::end_record::time_stamp_digits(rec));
    log = true;
  } else if (txn::detail::table_operation_code(code)) {
    const std::int32_t entry = rec[ws::record::entry];
    if (!valid_table_handle(entry, rec[ws::record::check])) {
      raise_error(fn::dkptl1, err::invalid_table_id, report_error, rec[ws::record::check]);
      return 0;
    }
    log = kind_of(kw(entry + table_entry::databank)) == logged_kind;
  } else if (code >= 1 && code <= rc::last) {
    log = kind_of(kw(area::transdb_entry)) == logged_kind;
  } else {
    log = kind_of(kw(area_sysdb::system_entry)) == logged_kind;
  }
  if (!log) return 0;
  const std::int32_t length = cursor[seq::block::length];
  cursor[seq::block::length] = txn::detail::logged_length(rec, length);
  const std::int32_t status = dkptl0_c(cursor, execution);
  cursor[seq::block::length] = length;
  *logged = 1;
  return status;
}
