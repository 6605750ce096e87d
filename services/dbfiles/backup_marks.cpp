// Storage operations of DDL in the session's transaction (dsloc2), backup marks (dslom2,
// dsilt2), dropping log records (dsdrl2), copying a databank's log records into a backup
// (dscrb2) and the online copy of databanks (dsocd2).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/storage_operations.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkonls/databank_copies.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/dbfiles_support.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::services::dbfiles {

namespace {

namespace ub = exec::usr_block;
namespace ut = utility_block;
namespace tb = table_block;
namespace lr = log_record;
using stmtpool::w;

// The TRS status dsloc2 raises to with max, so a databank already used at a higher level keeps
// that level.
inline constexpr std::int32_t changed = 3;
inline constexpr std::int32_t ddl_transaction_type = 128;
inline constexpr std::int32_t exclusive = 1;
inline constexpr std::int32_t shared = 3;
inline constexpr std::int32_t log_drop_all = 3;
inline constexpr std::int32_t log_drop_to_mark = 1;
inline constexpr std::int32_t truncate = 1;
// Fills each word of the removal position until a matching mark supplies the real one.
inline constexpr std::int32_t no_position = -1;

// The session's TRS for the DCB, made when it has none: the TRS, or 0 when the pool is exhausted.
std::int32_t databank_use(std::int32_t usr, std::int32_t d) {
  // The session's list is searched before anything is allocated, so repeated operations on one
  // databank share a single TRS and its status accumulates in one place.
  for (std::int32_t t = w(usr, ub::trs); t != 0; t = w(t, exec::trs::next)) {
    if (w(t, exec::trs::dcb) == d) return t;
  }
  const std::int32_t t = stmtpool::allocate_bytes(4 * exec::trs::words);
  if (t == 0) return 0;
  w(t, exec::trs::dcb) = d;
  // The old head is stored in the new TRS before the head is replaced; the other way round the
  // rest of the session's list would be lost.
  w(t, exec::trs::next) = w(usr, ub::trs);
  w(usr, ub::trs) = t;
  return t;
}

// Writes storage operation `operation` of databank `lid` through dsloc2: 0 or the error.
std::int32_t write_operation(std::int32_t usr, std::int32_t operation, std::int32_t lid,
                             std::span<const std::int32_t> parameters) {
  std::array<std::int32_t, exec::tda::header_words> tda{};
  // The status word carries the operation code in and the error out, so this local TDA is good for
  // one call.
  tda[exec::tda::status] = operation;
  tda[exec::tda::lid] = lid;
  std::array<std::int32_t, 2> status{0, usr};
  // dsloc2 takes a writable pointer while the caller's span is read-only, hence the copy.
  std::vector<std::int32_t> p(parameters.begin(), parameters.end());
  dsloc2(status.data(), tda.data(), p.data());
  return status[0];
}

// Common start of the marks: a transaction and the open databank. 0 or the error; the DCB in *d.
std::int32_t mark_start(std::int32_t usr, std::int32_t lid, std::int32_t* d) {
  // The transaction is tested before the databank, so a call lacking both answers
  // transaction_required and leaves *d untouched.
  if (dstpstate2_c(usr) == 0) return code::transaction_required;
  *d = open_dcb(lid);
  return *d == 0 ? code::not_opened : 0;
}

// The error words of a databank service: RVEC_LID names the databank, RVEC_ATTRIBUTE its
// option code (0 when it is not open).
void databank_error(std::int32_t usr, std::int32_t error, std::int32_t lid, std::int32_t seqno) {
  // Without a session there is no USR to hold the error words; the caller still gets its error in
  // the block.
  if (usr <= 0) return;
  session_error(usr, error, lid, seqno);
  // The DCB is looked up again because the error being reported may be that the databank is not
  // open.
  const std::int32_t d = open_dcb(lid);
  w(usr, ub::rvec_attribute) = d == 0 ? 0 : w(d, exec::dcb::trans_mode);
}

// The databank a mark is written for: SYSDB for dsilt2's mark of the registry and I/O.
std::int32_t marked_databank(const std::int32_t* block, bool registry) {
  // With registry true, mode 1 and LID 7 give sysdb, while mode 0 gives 7. With registry false the
  // mode is ignored and the block's own LID is the answer.
  return registry && block[ut::mode] != 0 ? sysdb : block[ut::lid];
}

// Puts the error in the block's mode word, overwriting the input flag kept there, so the databank
// must be worked out before this is called. Seqno -1 goes into the session's error words.
void mark_error(std::int32_t* block, std::int32_t error, std::int32_t lid) {
  block[ut::mode] = error;
  databank_error(block[ut::session], error, lid, -1);
}

// Writes the state mark as eight words: DID, LID and seqno, then the mark fields copied from the
// block starting at its number. Those fields must fit the five words left.
std::int32_t state_mark(std::int32_t* block) {
  std::int32_t d = 0;
  if (const std::int32_t e = mark_start(block[ut::session], block[ut::lid], &d); e != 0) return e;
  std::array<std::int32_t, 8> p{w(d, exec::dcb::did), block[ut::lid], block[ut::seqno]};
  std::copy_n(block + ut::number, ut::mark_fields, p.begin() + 3);
  return write_operation(block[ut::session], operation::state_mark, block[ut::lid], p);
}

// Works out the mark's number from the databank's header, stores it in the block for the caller
// and writes the mark through dsloc2. The number is in the block even when the write then fails.
std::int32_t registry_mark(std::int32_t* block) {
  const bool sysdb_mark = block[ut::mode] != 0;
  const std::int32_t lid = marked_databank(block, true);
  std::int32_t d = 0;
  if (const std::int32_t e = mark_start(block[ut::session], lid, &d); e != 0) return e;
  const std::int32_t did = w(d, exec::dcb::did);
  std::int32_t value = 0;
  std::int32_t n = 0;
  // Three outcomes matter: 0 means the answered value can be used, a positive answer means the
  // header has to be read instead, and a negative one is a kernel error.
  const std::int32_t registry = header_operation(header_registry, did, lid, &value);
  if (registry == 0) {
    // A registry value of 40 gives number 42. If the registry answers positive and the header read
    // gives 40, the number is 41.
    n = value + 2;
  } else if (registry > 0) {
    value = 0;
    const std::int32_t read = header_operation(header_read, did, lid, &value);
    if (read != 0) return code::rebase(read);
    n = value + 1;
  } else {
    return code::rebase(registry);
  }
  block[ut::number] = n;
  std::array<std::int32_t, 8> p{did, lid, 0, n};
  if (sysdb_mark) {
    // The SYSDB form carries no identifier from the block; its field is filled with blanks rather
    // than left as zero words.
    std::memset(&p[4], ' ', 4 * ut::ident_words);
  } else {
    std::copy_n(block + ut::ident, ut::ident_words, p.begin() + 4);
  }
  return write_operation(block[ut::session], sysdb_mark ? operation::registry_io_mark : operation::registry_mark,
                         lid, p);
}

// Compares the identifiers byte by byte, so padding counts: a blank-padded and a zero-padded name
// differ.
bool same_ident(const std::int32_t* a, const std::int32_t* b) {
  return std::memcmp(a, b, 4 * ut::ident_words) == 0;
}

// Drops the tree of LOGDB's LOB directory and gives its table back: 0 or the kernel's
// error. A directory that is not there has nothing to drop.
std::int32_t drop_log_lob_directory() {
  const FixedTable& lobs = logdb_tables[1];
  namespace o = kernel::open_block;
  // The zeroed block is filled from the second entry of logdb_tables, so the order of that table
  // matters here.
  std::array<std::int32_t, o::words> open{};
  open[o::mode] = shared;
  open[o::databank_id] = logdb;
  open[o::type] = kernel::open_any_type;
  open[o::table_id] = lobs.tname;
  open[o::key_length] = lobs.keylen;
  open[o::record_length] = lobs.reclen;
  dkopt1(open.data());
  // The kernel answers in the mode word that carried the lock mode in. A missing root entry is
  // told apart from the other errors, as there is then neither a tree to drop nor a table to
  // close.
  if (open[o::mode] == kernel::err::root_entry_missing) return 0;
  if (open[o::mode] != 0) return open[o::mode];
  namespace db = kernel::drop_block;
  std::array<std::int32_t, db::words> drop{};
  drop[db::databank_id] = logdb;
  // The entry answered by the open identifies the table for both the drop and the close; the table
  // name goes along as the check.
  drop[db::entry] = open[o::entry];
  drop[db::check] = lobs.tname;
  dkdrp1(drop.data());
  namespace c = kernel::close_block;
  std::array<std::int32_t, c::words> close{};
  close[c::databank_id] = logdb;
  close[c::entry] = open[o::entry];
  close[c::check] = lobs.tname;
  dkclt1(close.data());
  // The table is closed even when the drop failed, and a drop error takes precedence over the
  // close's answer.
  return drop[db::mode] < 0 ? drop[db::mode] : close[c::mode];
}

// Handles three modes: log_drop_all truncates the log, log_drop_to_mark searches the log for its
// bound, and any other mode takes the bound from the block's identifier. Answers 0 or the error.
std::int32_t drop_log_records(std::int32_t* block) {
  if (open_dcb(logdb) == 0) return code::not_opened;
  KernelTableBlock k;
  if (!k.ok()) return code::pool_exhausted;
  if (open_table(k.data(), logdb, log_tname, sequential_open_type, shared) != 0) return code::log_not_found;
  std::int32_t answer = 0;
  std::array<std::int32_t, ut::ident_words> position{};
  const std::int32_t mode = block[ut::mode];
  if (mode == log_drop_all) {
    const std::int32_t system = stmtpool::system_record();
    // Emptying the whole log is refused unless the system record exists and its database_offline
    // word is set. The refusal still runs through the close at the end.
    if (system == 0 || w(system, exec::sys::database_offline) == 0) {
      answer = code::logdb_not_offline;
    } else {
      k[kernel::seq::block::mode] = truncate;
      dkdrs1(k.data());
      if (k[kernel::seq::block::mode] < 0) answer = code::rebase(k[kernel::seq::block::mode]);
      // The LOB directory is dropped only after the truncation succeeded, so a failed truncation
      // leaves the directory in place.
      if (answer == 0) {
        if (const std::int32_t e = drop_log_lob_directory(); e != 0) answer = code::rebase(e);
      }
    }
  } else {
    if (mode == log_drop_to_mark) {
      // If the search ends without a match, the position stays at -1 in each word and the removal
      // is still called with it.
      position.fill(no_position);
      const std::int32_t* rec = k.data() + tb::record;
      for (;;) {
        // Mode and length serve as input and answer, so both are set again on each pass; the
        // length tells the kernel how much room the record buffer has.
        k[kernel::seq::block::mode] = kernel::seq::read_advance;
        k[tb::length] = tb::read_buffer_words;
        dkgps1(k.data());
        if (k[kernel::seq::block::mode] != 0) break;
        if (rec[lr::lid] != block[ut::lid]) continue;
        // The first matching record ends the search: a registry mark of this databank with any
        // number, or a state mark with the block's seqno. For seqno 5, a state mark numbered 4 is
        // passed over.
        if (rec[lr::code] == operation::registry_mark ||
            (rec[lr::code] == operation::state_mark && rec[lr::mark_seqno] == block[ut::seqno])) {
          std::copy_n(rec + lr::ident, ut::ident_words, position.begin());
          break;
        }
      }
      // A positive status is the end of the log and no error; only a negative one stops the
      // removal below.
      if (k[kernel::seq::block::mode] < 0) answer = code::rebase(k[kernel::seq::block::mode]);
    } else {
      std::copy_n(block + ut::ident, ut::ident_words, position.begin());
    }
    // The IDs are copied into the same fixed table block that holds the open log, so the count is
    // limited to the words left after the header. A negative count becomes 0.
    const std::int32_t count = std::clamp(block[ut::count], 0, tb::words - kernel::seq::log_removal::ids);
    if (answer == 0) {
      namespace rm = kernel::seq::log_removal;
      // From here the block carries the removal's request over its earlier content, which is why
      // the mark's position was copied out of the record first.
      std::copy(position.begin(), position.end(), k.data() + rm::bound);
      k[rm::count] = count;
      std::copy_n(block + ut::values, count, k.data() + rm::ids);
      k[kernel::seq::block::mode] = 0;
      dkdds1(k.data());
      if (k[kernel::seq::block::mode] < 0) answer = code::rebase(k[kernel::seq::block::mode]);
    }
  }
  // The log is closed whatever happened above, and a close error is reported only when no earlier
  // error would be hidden by it.
  if (const std::int32_t e = close_table(k.data(), 0); e != 0 && answer == 0) answer = code::rebase(e);
  return answer;
}

// Copies the source databank's log records, up to the state mark with the block's identifier, into
// a new log table in the backup. Answers the count kept by the loop, or a negative error.
std::int32_t copy_to_backup(std::int32_t* block) {
  const std::int32_t backup_lid = block[ut::lid];
  const std::int32_t source_lid = block[ut::source_lid];
  const std::int32_t backup = open_dcb(backup_lid);
  const std::int32_t source = open_dcb(source_lid);
  if (backup == 0 || source == 0) return code::not_opened;
  // The backup's DCB must be held exclusively, since a table is about to be created and filled in
  // it.
  if (w(backup, exec::dcb::access_mode) != exclusive) return code::exclusive_required;
  std::int32_t stamp = 0;
  // The stamp answered for the source is what the backup's header is checked against next, so the
  // two calls must stay in this order. A positive answer passes; only a negative one is an error.
  if (const std::int32_t e = header_operation(header_registry, w(source, exec::dcb::did), source_lid, &stamp); e < 0)
    return code::rebase(e);
  if (const std::int32_t e = header_operation(header_sequence_check, w(backup, exec::dcb::did), backup_lid, &stamp);
      e < 0)
    return code::rebase(e);
  if (open_dcb(logdb) == 0) return code::not_opened;
  KernelTableBlock log;
  KernelTableBlock copy;
  if (!log.ok() || !copy.ok()) return code::pool_exhausted;
  // The kernel's create takes an existing table as it is: one there already is refused.
  if (open_table(copy.data(), backup_lid, backup_log_table.tname, sequential_open_type, exclusive) == 0) {
    close_table(copy.data(), 0);
    return code::backup_log_locked;
  }
  {
    namespace cb = kernel::create_block;
    std::int32_t* c = copy.data();
    // The failed open has used this block, so the words of the create request are cleared before
    // they are filled.
    std::fill_n(c, cb::words, 0);
    c[cb::mode] = kernel::create_mode::synchronous;
    c[cb::databank_id] = backup_lid;
    c[cb::type_status] = backup_log_table.type_status;
    c[cb::table_id] = backup_log_table.tname;
    c[cb::compression] = backup_log_table.compression;
    dkcrt1(c);
    if (c[cb::mode] != 0) return c[cb::mode] > 0 ? code::backup_log_locked : code::rebase(c[cb::mode]);
    // The block now changes from create request to table handle for the appends: page and position
    // start at zero and the name is set where the table calls look for it.
    c[tb::page] = 0;
    c[tb::position] = 0;
    c[tb::tname] = backup_log_table.tname;
  }
  std::int32_t answer = 0;
  // A failure here must not return at once, because the backup table just created is open and is
  // closed at the end.
  if (open_table(log.data(), logdb, log_tname, sequential_open_type, shared) != 0) {
    answer = code::log_not_found;
  } else {
    const std::int32_t* rec = log.data() + tb::record;
    std::int32_t count = 0;
    std::int32_t s = read_next(log.data(), kernel::seq::read_at);
    for (; s == 0; s = read_next(log.data(), kernel::seq::read_advance)) {
      // The log holds records of several databanks; those of others are neither copied nor
      // counted.
      if (rec[lr::lid] != source_lid) continue;
      if (rec[lr::code] == operation::state_mark) {
        // The mark itself is not copied. Leaving here keeps s at 0, and reaching the end of the
        // log gives a positive s, so both count as success.
        if (same_ident(rec + lr::ident, block + ut::ident)) break;
      } else {
        // The length answered by the read is handed to the append, so each record keeps its own
        // size.
        const std::int32_t length = log[tb::length];
        std::copy_n(rec, length, copy.data() + tb::record);
        copy[tb::length] = length;
        copy[kernel::seq::block::mode] = 0;
        dkaps1(copy.data());
        if (copy[kernel::seq::block::mode] != 0) {
          s = copy[kernel::seq::block::mode];
          break;
        }
      }
      ++count;
    }
    if (s < 0) answer = code::rebase(s);
    if (const std::int32_t e = close_table(log.data(), 0); e != 0 && answer == 0) answer = code::rebase(e);
    if (answer == 0) answer = count;
  }
  // A count of zero or more is success here, so the test is answer >= 0; a close error replaces
  // the count but not an earlier error.
  if (const std::int32_t e = close_table(copy.data(), 0); e != 0 && answer >= 0) answer = code::rebase(e);
  return answer;
}

// Checks the listed databanks in two passes and then hands the list to dkocd1 in one call. Answers
// 0 or the error, which is also recorded in the session.
std::int32_t online_copy(std::int32_t* block) {
  // The list is cut to what a table block could hold. A count of -2 gives n = 2 here, while the
  // sign is put back in the request as -2.
  const std::int32_t n = std::min(std::abs(block[ut::count]), tb::words - kernel::copy_block::ids);
  const auto fail = [&](std::int32_t error, std::int32_t lid) {
    databank_error(block[ut::session], error, lid, block[ut::seqno]);
    return error;
  };
  // Every databank is checked open before any copy's header is written.
  const std::span<const std::int32_t> lids(block + ut::values, static_cast<std::size_t>(n));
  for (const std::int32_t lid : lids) {
    if (open_dcb(lid) == 0) return fail(code::not_opened, lid);
  }
  for (const std::int32_t lid : lids) {
    const std::int32_t did = w(open_dcb(lid), exec::dcb::did);
    std::int32_t value = 0;
    std::int32_t e = header_operation(header_read, did, lid, &value);
    // The value read from the header is the input of the sequence check, which is therefore
    // skipped when the read did not answer 0.
    if (e == 0) e = header_operation(header_sequence_check, did, lid, &value, block[ut::seqno]);
    if (e < 0) return fail(code::rebase(e), lid);
  }
  std::vector<std::int32_t> c(static_cast<std::size_t>(kernel::copy_block::ids + n), 0);
  // The count's sign goes on: a negative count has the kernel convert the copies.
  c[kernel::copy_block::count] = block[ut::count] < 0 ? -n : n;
  c[kernel::copy_block::sequence] = block[ut::seqno];
  std::copy_n(block + ut::values, n, c.begin() + kernel::copy_block::ids);
  dkocd1(c.data());
  // A failure of the kernel's copy is reported with LID -1, as it comes from the call for the
  // whole list and not from one databank.
  return c[kernel::copy_block::status] < 0 ? fail(code::rebase(c[kernel::copy_block::status]), -1) : 0;
}

}  // namespace

}  // namespace tavik::services::dbfiles

namespace df = tavik::services::dbfiles;

// Status word 1 brings the session in and word 0 takes the error out. The databank's use is
// registered before dulpo1 runs the operation, so the session's TRS already shows the change if
// the operation fails.
TAVIK_API void dsloc2(std::int32_t* status, std::int32_t* tda, std::int32_t* parameters) {
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  const auto fail = [&](std::int32_t error) {
    status[0] = error;
    df::session_error(usr, error);
  };
  const std::int32_t d = df::open_dcb(tda[tavik::exec::tda::lid]);
  if (d == 0) return fail(df::code::no_dcb);
  const std::int32_t t = df::databank_use(usr, d);
  if (t == 0) return fail(df::code::pool_exhausted);
  w(t, tavik::exec::trs::status) = std::max(w(t, tavik::exec::trs::status), df::changed);
  // Only a transaction whose type is still 0 becomes a DDL transaction; a type already set is
  // kept.
  if (const std::int32_t tp = w(usr, ub::tp);
      tp != 0 && w(tp, tavik::exec::tp::transaction_type) == 0) {
    w(tp, tavik::exec::tp::transaction_type) = df::ddl_transaction_type;
  }
  dulpo1(tda, &w(usr, ub::trv_cond), parameters);
  status[0] = tda[tavik::exec::tda::status];
  if (status[0] != 0) df::session_error(usr, status[0]);
}

TAVIK_API void dslom2(std::int32_t* block) {
  const std::int32_t lid = df::marked_databank(block, false);
  const std::int32_t e = df::state_mark(block);
  e != 0 ? df::mark_error(block, e, lid) : void(block[df::utility_block::mode] = 0);
}

TAVIK_API void dsilt2(std::int32_t* block) {
  // The mode word is the input flag and later the answer, so the databank is derived from it
  // before either outcome overwrites it.
  const std::int32_t lid = df::marked_databank(block, true);
  const std::int32_t e = df::registry_mark(block);
  e != 0 ? df::mark_error(block, e, lid) : void(block[df::utility_block::mode] = 0);
}

// Any nonzero answer is an error here and is recorded against LOGDB, whichever databank the block
// names.
TAVIK_API void dsdrl2(std::int32_t* block) {
  namespace ut = df::utility_block;
  const std::int32_t e = df::drop_log_records(block);
  block[ut::mode] = e;
  if (e != 0) df::session_error(block[ut::session], e, df::logdb, -1);
}

TAVIK_API void dscrb2(std::int32_t* block) {
  namespace ut = df::utility_block;
  const std::int32_t e = df::copy_to_backup(block);
  block[ut::mode] = e;
  // Only negative answers are errors: a positive one is the count from the copy and must not reach
  // the session as an error.
  if (e < 0) df::session_error(block[ut::session], e, block[ut::lid], -1);
}

TAVIK_API void dsocd2(std::int32_t* block) { block[df::utility_block::mode] = df::online_copy(block); }
