// Restore of a databank from the log: dsrst2 and dsres2 check the databank's place in the
// sequence of its backups, open the log (LOGDB's or a backup's copy), mark the databank and
// run dsrtl2_c, which picks the databank's committed transactions and replays each through
// dsrrt2_c; dsrch2_c closes what the replay opened and grades what went wrong. Everything
// lives for one call: the kernel table block, the open-table table, the transaction list.
#include "services/restore/restore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "kernel/dkalrs/alter_conversion.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/dbfiles_support.h"
#include "services/restore/restore_layout.h"

namespace tavik::services::restore {

namespace {

namespace rb = restore_block;
namespace ot = open_tables;
namespace oe = open_tables::entry;
namespace te = transaction_entry;
namespace tb = dbfiles::table_block;
namespace lr = dbfiles::log_record;
namespace ub = exec::usr_block;
using dbfiles::pool_word;
namespace dcode = dbfiles::code;

inline constexpr std::int32_t exclusive = 1;
// The replay opens its tables in shared mode, although the databank itself has to be held
// exclusively, apart from SYSDB.
inline constexpr std::int32_t shared = 3;
inline constexpr std::int32_t log_open_mode = 4;
inline constexpr std::int32_t lob_record_kind = 6;
inline constexpr std::int32_t quiet = kernel::change_mode::quiet;

// The operation codes of log records are the write-set codes the kernel logs.
namespace op {
using namespace kernel::ws::code;
// An old image changes nothing when replayed. run answers 0 for it, so the record still counts as
// applied.
inline constexpr std::int32_t nothing = old_image;
inline constexpr std::int32_t drop = drop_tree;
inline constexpr std::int32_t create_keyed = create_keyed_table;
inline constexpr std::int32_t create = create_table;
inline constexpr std::int32_t rewrite_dropped = rewrite_dropped_columns;
inline constexpr std::int32_t rewrite_added = rewrite_added_column;
inline constexpr std::int32_t alter = alter_conversion;
// These codes are valid in a log but have nothing to replay. They are tested apart from
// table_operation so that dsrrt2_c can drop them silently, while a code that neither test knows
// raises the level to invalid_record.
constexpr bool passed_over(std::int32_t code) {
  return (code >= nothing_12 && code <= nothing_20) || code == copy_start || code == copy_end;
}
}  // namespace op

std::int32_t usr_of(const std::int32_t* block) { return block[rb::session]; }

// The level raised to `to` with `error` in the session's RVEC_RCODE (only when it rises).
void raise(const std::int32_t* block, std::int32_t* level, std::int32_t to, std::int32_t error) {
  // An equal level returns too, so the first error of the highest level reached stays in the
  // session. dsrtl2_c reads that word back as its answer, which is why level and error must change
  // together.
  if (*level >= to) return;
  *level = to;
  dbfiles::session_error(usr_of(block), error);
}

void set_interrupt_mode(const std::int32_t* block, std::int32_t mode) {
  const std::int32_t usr = usr_of(block);
  // A restore may run without a session, and a session may have no cha block. In both cases there
  // is no mode word to set, and the call does nothing.
  if (usr <= 0) return;
  if (const std::int32_t cha = pool_word(usr, ub::cha); cha != 0) pool_word(cha, exec::cha::interrupt_mode) = mode;
}

std::int32_t* bucket_head(std::int32_t* open_tables, std::int32_t tname) {
  // The remainder takes the sign of tname, so abs is needed to stay inside the array. With 10
  // buckets, -7 would give -7 and then bucket 7. Taking the remainder first also keeps abs away
  // from the smallest integer, whose absolute value does not fit.
  return &open_tables[std::abs(tname % ot::buckets)];
}

// The search goes by table number alone. That is enough because one call replays a single databank
// and dsrrt2_c drops records of other databanks before it looks up a table.
std::int32_t find_table(std::int32_t* open_tables, std::int32_t tname) {
  for (std::int32_t e = *bucket_head(open_tables, tname); e != 0; e = pool_word(e, oe::next)) {
    if (pool_word(e, oe::tname) == tname) return e;
  }
  return 0;
}

// Unlinks the entry before its storage is given back. The entry must be in its bucket's list,
// since the walk stops only on finding it. Walking by the address of the link lets the first entry
// and a later one be removed in the same way.
void remove_table(std::int32_t* open_tables, std::int32_t entry) {
  std::int32_t* link = bucket_head(open_tables, pool_word(entry, oe::tname));
  while (*link != entry) link = &pool_word(*link, oe::next);
  *link = pool_word(entry, oe::next);
  dgspc2_c(dbdyn2, &entry, 0);
}

// Closes a table the replay opened: SYSDB's stay cached, other databanks' entries go.
std::int32_t close_kernel_table(std::int32_t lid, std::int32_t entry, std::int32_t tname) {
  namespace c = kernel::close_block;
  // The mode word carries the request in and the kernel's answer out, so it is read again after
  // the call.
  std::array<std::int32_t, c::words> r{};
  r[c::mode] = lid == dbfiles::sysdb || lid == dbfiles::logdb ? 0 : kernel::table_close_remove;
  r[c::databank_id] = lid;
  r[c::entry] = entry;
  r[c::check] = tname;
  dkclt1(r.data());
  return r[c::mode];
}

// Opens table `tname` of `lid` for the replay with the lengths the log names: the kernel's
// answer, the entry in *entry.
std::int32_t open_for_replay(std::int32_t lid, std::int32_t tname, std::int32_t keylen, std::int32_t reclen,
                             std::int32_t* entry) {
  namespace o = kernel::open_block;
  std::array<std::int32_t, o::words> r{};
  r[o::mode] = shared;
  r[o::databank_id] = lid;
  // The log record names lengths but no table type, so a table of any type is accepted here.
  r[o::type] = kernel::open_any_type;
  r[o::table_id] = tname;
  r[o::key_length] = keylen;
  r[o::record_length] = reclen;
  dkopt1(r.data());
  *entry = r[o::mode] == 0 ? r[o::entry] : 0;
  return r[o::mode];
}

// The open-table entry of the record's table, made (and the table opened) when new: 0 with
// the entry in *entry, or the error that ends the replay.
std::int32_t table_of(std::int32_t* block, std::int32_t* kernel_block, std::int32_t* level,
                      std::int32_t* open_tables, const std::int32_t* rec, std::int32_t* entry) {
  // Both values are read before anything is opened, because the retry below repeats the same open
  // for the same table.
  const std::int32_t lid = rec[lr::lid];
  const std::int32_t tname = rec[lr::tname];
  *entry = find_table(open_tables, tname);
  if (*entry != 0) return 0;
  const auto open = [&](std::int32_t* handle) {
    return open_for_replay(lid, tname, rec[lr::keylen], rec[lr::reclen], handle);
  };
  std::int32_t handle = 0;
  std::int32_t r = open(&handle);
  // The kernel has no room for another open table. dsrch2_c closes the tables opened so far and
  // empties the open-table table, then the open is tried once more. Tables closed here are opened
  // again when a later record names them. The skipped counts held so far are graded at this point.
  if (r == kernel::err::table_area_exhausted) {
    dsrch2_c(block, kernel_block, level, open_tables);
    r = open(&handle);
  }
  // These answers do not end the replay. The table gets an entry with a marker below 1 instead of
  // a handle, so its later records are skipped and counted without another open. dsrch2_c grades
  // the two markers differently: missing gives table_missing, not_opened gives records_skipped.
  if (r == kernel::err::root_entry_missing || r == kernel::err::collation_load) {
    handle = ot::missing;
  } else if (r == kernel::err::record_length_invalid) {
    handle = ot::not_opened;
  } else if (r != 0) {
    return dcode::rebase(r);
  }
  std::int32_t e = 0;
  dgspc2_c(dbdyn2, &e, 4 * oe::words);
  if (e == 0) {
    // Without an entry nothing would remember the handle, and dsrch2_c could not close the table
    // later, so it is closed here. The markers are not open tables and are left alone.
    if (handle > 0) close_kernel_table(lid, handle, tname);
    return dcode::pool_exhausted;
  }
  pool_word(e, oe::tname) = tname;
  pool_word(e, oe::handle) = handle;
  // The new entry goes to the front of its bucket. The old head must be stored in its next word
  // before the head is overwritten, or the rest of the bucket would be lost.
  std::int32_t* head = bucket_head(open_tables, tname);
  pool_word(e, oe::next) = *head;
  *head = e;
  *entry = e;
  return 0;
}

// Creates the table of a logged create and closes it: the kernel's answer.
std::int32_t create_table(std::int32_t* rec) {
  namespace cb = kernel::create_block;
  rec[cb::mode] = kernel::create_mode::synchronous;
  dkcrt1(rec);
  const std::int32_t r = rec[cb::mode];
  // The create leaves the new table open. It is closed at once, and the next record that names it
  // opens it through table_of like any other table. A failed close replaces the create's answer
  // only when it is negative.
  if (r >= 0 && rec[cb::entry] > 0) {
    if (const std::int32_t e = close_kernel_table(rec[cb::databank_id], rec[cb::entry], rec[cb::table_id]); e < 0)
      return e;
  }
  return r;
}

// Runs one logged operation on its open table: the kernel's answer.
std::int32_t run(std::int32_t code, std::int32_t* rec, std::int32_t* lob_context) {
  // Row operations on records of the LOB kind go to dkclo1 with the replay's LOB context instead
  // of the plain row calls. A positive answer from it is reported as an exhausted pool, so the
  // caller sees a negative value and ends the replay.
  if (rec[lr::kind] == lob_record_kind && (code == op::insert || code == op::update || code == op::erase)) {
    namespace ld = kernel::logged_directory;
    rec[ld::operation] = code;
    dkclo1(rec, lob_context);
    return rec[ld::operation] > 0 ? dcode::pool_exhausted : rec[ld::operation];
  }
  // The logged record itself serves as the kernel's parameter block. Its code word is overwritten
  // with the change mode and comes back holding the answer, so the caller must keep the operation
  // code in a variable of its own.
  rec[lr::code] = code == op::update || code == op::alter ? quiet : kernel::change_mode::plain;
  switch (code) {
    case op::insert:
      dkins1(rec);
      break;
    case op::update:
      dkupd1(rec);
      break;
    case op::nothing:
      // No kernel call fills in an answer here, so the mode just stored is replaced by 0 for
      // success.
      rec[lr::code] = 0;
      break;
    case op::erase:
      dkdel1(rec);
      break;
    case op::drop:
      dkdrp1(rec);
      break;
    case op::rewrite_dropped:
      dkdct1(rec);
      break;
    case op::mark_dropped:
      rec[kernel::mark_dropped_block::copies] = -1;
      dkdrt1(rec);
      break;
    case op::rewrite_added:
      dkact1(rec);
      break;
    case op::create_index:
      dkcrx1(rec);
      break;
    case op::rebuild_index:
      dkrcx1(rec);
      break;
    case op::alter:
      dkalr1(rec);
      break;
    default:
      break;
  }
  return rec[lr::code];
}

// True when the record read into the kernel table block holds the words its operation
// needs: a shorter record would take its missing words from the record read before it.
bool complete_record(const std::int32_t* table_block) {
  const std::int32_t length = table_block[tb::length];
  const std::int32_t* rec = table_block + tb::record;
  // The words up to the databank id must be present before any of them is looked at. The upper
  // limit rejects a length that the read buffer could not hold.
  if (length < lr::lid + 1 || length > tb::read_buffer_words) return false;
  const std::int32_t code = rec[lr::code];
  // An end record is judged by its time stamp alone, because within_bounds reads all of it. It may
  // be shorter than the records of table operations.
  if (code == op::end) return length >= kernel::ws::end_record::time_stamp + kernel::ws::end_record::time_stamp_words;
  if (op::passed_over(code)) return true;
  if (length < lr::reclen + 1) return false;
  // A create is handed to the kernel as a whole create block, so every word of that block must
  // have been read.
  if (code == op::create_keyed || code == op::create) return length >= kernel::create_block::words;
  const bool row = code == op::insert || code == op::update || code == op::erase;
  if (row && rec[lr::kind] == lob_record_kind) return length >= kernel::logged_directory::words;
  if (!row) return true;
  // The row's length in bytes is rounded up to words: 10 bytes need (10 + 3) / 4 = 3 words, 8
  // bytes need 2. The clamp keeps a damaged length from going negative or overflowing in the sum.
  // A length cut to the upper limit still asks for a full buffer behind the block's head, so it is
  // not accepted by accident.
  const std::int32_t bytes = std::clamp(rec[lr::reclen], 0, 4 * tb::read_buffer_words);
  return length >= kernel::change_block::record + (bytes + 3) / 4;
}

// Keep this list in step with the cases of run. A code accepted here without a case there would do
// nothing, and its change mode would be returned as if it were the kernel's answer. Creates are
// absent because dsrrt2_c handles them before it needs an open table.
constexpr bool table_operation(std::int32_t code) {
  return (code >= op::insert && code <= op::erase) || code == op::drop || code == op::rewrite_dropped ||
         code == op::mark_dropped || code == op::rewrite_added || code == op::create_index ||
         code == op::rebuild_index || code == op::alter;
}

// True when the time stamp of the logged end record `end` lies within the block's bounds
// (each applied when given). Stamps are digits, most significant first: as text they
// compare in time order.
bool within_bounds(const std::int32_t* block, const std::int32_t* end) {
  const auto bound = [&](std::int32_t word) {
    return std::string_view(reinterpret_cast<const char*>(block + word),
                            static_cast<std::size_t>(kernel::ws::end_record::time_stamp_bytes));
  };
  const std::string_view stamp = kernel::ws::end_record::time_stamp_text(end);
  // Both bounds are inclusive: a stamp equal to the low or the high bound is accepted. A bound
  // that holds the special text is not compared at all.
  if (bound(rb::low) != no_low_bound && stamp < bound(rb::low)) return false;
  if (bound(rb::high) != no_high_bound && stamp > bound(rb::high)) return false;
  return true;
}

// Stores the texts that within_bounds recognises as no bound, so that every committed transaction
// qualifies whatever the caller left in these words.
void set_no_bounds(std::int32_t* block) {
  std::memcpy(block + rb::low, no_low_bound, 4 * rb::ident_words);
  std::memcpy(block + rb::high, no_high_bound, 4 * rb::ident_words);
}

// The kernel table block's log is closed at the end of a restore.
std::int32_t close_log(std::int32_t* kernel_block) {
  const std::int32_t e = dbfiles::close_table(kernel_block, 0);
  return e == 0 ? 0 : dcode::rebase(e);
}

// The LOB replay context of a restore from LOGDB: the log's LOB directory, when it opens.
struct LobContext {
  // These words are handed to dkclo1 on each call of a replay and keep its state from one record
  // to the next. They must therefore live as long as the replay, and one context serves one
  // restore.
  std::array<std::int32_t, kernel::replay_work::words> work{};
  std::int32_t directory = 0;
  LobContext() {
    const dbfiles::FixedTable& t = dbfiles::logdb_tables[1];
    // A directory that does not open is no error: 0 then stands for no directory, and the
    // destructor has nothing to close.
    if (open_for_replay(dbfiles::logdb, t.tname, t.keylen, t.reclen, &directory) != 0) directory = 0;
    work[kernel::replay_work::log_directory] = directory;
  }
  ~LobContext() {
    if (directory > 0) close_kernel_table(dbfiles::logdb, directory, dbfiles::log_lobdir_tname);
  }
  // A copy would close the same directory a second time.
  LobContext(const LobContext&) = delete;
  LobContext& operator=(const LobContext&) = delete;
};

// The databank restored: checked open and held; 0 or the error, its DCB in *d.
std::int32_t restored_databank(std::int32_t* block, std::int32_t* d) {
  *d = dbfiles::open_dcb(block[rb::lid]);
  // A zero DCB must be refused before its words are read. SYSDB is exempt from the exclusive hold
  // that every other databank needs.
  if (*d == 0) return dcode::not_opened;
  if (block[rb::lid] != dbfiles::sysdb && pool_word(*d, exec::dcb::access_mode) != exclusive)
    return dcode::exclusive_required;
  // The header operations of both restores take the databank's did from the block, so this has to
  // run before the first of them.
  block[rb::did] = pool_word(*d, exec::dcb::did);
  return 0;
}

// Steps 4 to 6 of both restores: the restore mark, the replay and the finish. The answer
// for the block's word 0.
std::int32_t mark_and_replay(std::int32_t* block, std::int32_t* kernel_block, std::int32_t finish_value,
                             bool finish_always, bool finish_on_success) {
  std::int32_t mark_value = 0;
  const std::int32_t m = dbfiles::header_operation(dbfiles::header_restore_mark, block[rb::did], block[rb::lid],
                                                   &mark_value, block[rb::seqno]);
  // Without the mark nothing is replayed. The session's error also names the databank and the
  // sequence number.
  if (m < 0) {
    const std::int32_t e = dcode::rebase(m);
    dbfiles::session_error(usr_of(block), e, block[rb::lid], block[rb::seqno]);
    return e;
  }
  std::int32_t level = level::clean;
  std::int32_t answer = 0;
  {
    // The inner scope closes the LOB directory before the finish below writes the header.
    LobContext lobs;
    answer = dsrtl2_c(block, kernel_block, &level, lobs.work.data());
  }
  // With finish_always the header is finished even when the replay failed. With finish_on_success
  // it needs an answer of exactly 0, so a mere warning also leaves it out. A failing finish is
  // reported only when the replay itself had nothing to report.
  if (finish_always || (finish_on_success && answer == 0)) {
    std::int32_t value = finish_value;
    const std::int32_t f = dbfiles::header_operation(dbfiles::header_finish, block[rb::did], block[rb::lid], &value);
    if (f < 0 && answer == 0) answer = dcode::rebase(f);
  }
  return answer;
}

std::int32_t restore_from_logdb(std::int32_t* block) {
  dbfiles::KernelTableBlock k;
  if (!k.ok()) return dcode::pool_exhausted;
  std::int32_t d = 0;
  if (const std::int32_t e = restored_databank(block, &d); e != 0) return e;
  std::int32_t h1 = 0;
  std::int32_t h4 = 0;
  if (const std::int32_t e = dbfiles::header_operation(dbfiles::header_read, block[rb::did], block[rb::lid], &h1);
      e < 0)
    return dcode::rebase(e);
  // LOGDB holds both the registry and the log read below, so it must be open before either is
  // asked for.
  if (dbfiles::open_dcb(dbfiles::logdb) == 0) return dcode::not_opened;
  if (const std::int32_t e =
          dbfiles::header_operation(dbfiles::header_registry, block[rb::did], block[rb::lid], &h4);
      e < 0)
    return dcode::rebase(e);
  // The mode is copied now because dsrtl2_c reuses the block's mode word as the counter of applied
  // records.
  std::int32_t mode = block[rb::mode];
  // h1 is the databank's own number and h4 the one in the registry. With h4 = 5, an h1 of 6 is
  // accepted under any mode and the header is not finished afterwards. An h1 of 5 is accepted only
  // with mode 1 or more, and then a clean replay finishes the header with 5. Any other h1 is out
  // of sequence.
  if (h1 == h4 + 1) {
    mode = 0;
  } else if (mode < 1 || h1 != h4) {
    return code::wrong_sequence;
  }
  if (dbfiles::open_table(k.data(), dbfiles::logdb, dbfiles::log_tname, dbfiles::sequential_open_type,
                          log_open_mode) != 0)
    return dcode::log_not_found;
  std::int32_t answer = mark_and_replay(block, k.data(), h4, false, mode >= 1);
  // A failed close may replace a clean answer or a warning, but never an error from the replay,
  // which tells more about what went wrong.
  if (const std::int32_t e = close_log(k.data()); e != 0 && answer >= 0) answer = e;
  return answer;
}

std::int32_t restore_from_backup(std::int32_t* block) {
  // A backup is restored whole, so bounds left in the block by the caller are overwritten before
  // the replay can compare against them.
  set_no_bounds(block);
  dbfiles::KernelTableBlock k;
  if (!k.ok()) return dcode::pool_exhausted;
  std::int32_t d = 0;
  if (const std::int32_t e = restored_databank(block, &d); e != 0) return e;
  std::int32_t own = 0;
  if (const std::int32_t e = dbfiles::header_operation(dbfiles::header_read, block[rb::did], block[rb::lid], &own);
      e < 0)
    return dcode::rebase(e);
  std::int32_t source = 0;
  std::int32_t source_lid = dbfiles::logdb;
  std::int32_t tname = dbfiles::log_tname;
  std::int32_t type = dbfiles::sequential_open_type;
  // A nonzero mode takes the log from the databank named in backup_lid, and zero takes it from
  // LOGDB. Each branch sets source, the number to compare with the databank's own. The first one
  // also sets where the log is found and how it is opened.
  if (block[rb::mode] != 0) {
    source_lid = block[rb::backup_lid];
    const std::int32_t b = dbfiles::open_dcb(source_lid);
    if (b == 0) return dcode::not_opened;
    // The backup databank must be held exclusively as well, with no exception for SYSDB here.
    if (pool_word(b, exec::dcb::access_mode) != exclusive) return dcode::exclusive_required;
    dbfiles::BackupLog log;
    if (const std::int32_t e = dbfiles::backup_log(pool_word(b, exec::dcb::did), source_lid, &log); e < 0)
      return dcode::rebase(e);
    source = log.number;
    tname = log.tname;
    type = log.type;
    // A copy of LOGDB knows each databank's place by its registry.
    if (log.whole_log) {
      // This replaces log.number, which was stored in source above: for a copy of the whole log,
      // only the registry entry of the restored databank is compared.
      const std::int32_t e = dbfiles::header_operation(dbfiles::header_registry_of, pool_word(b, exec::dcb::did),
                                                       block[rb::lid], &source);
      if (e < 0) return dcode::rebase(e);
    }
  } else {
    if (dbfiles::open_dcb(dbfiles::logdb) == 0) return dcode::not_opened;
    const std::int32_t e =
        dbfiles::header_operation(dbfiles::header_registry, block[rb::did], block[rb::lid], &source);
    if (e < 0) return dcode::rebase(e);
  }
  // Here the numbers must be equal. The case of a databank one ahead, which restore_from_logdb
  // accepts, is refused.
  if (own != source) return code::wrong_sequence;
  if (dbfiles::open_table(k.data(), source_lid, tname, type, log_open_mode) != 0) return dcode::log_not_found;
  std::int32_t answer = mark_and_replay(block, k.data(), source, true, false);
  if (const std::int32_t e = close_log(k.data()); e != 0 && answer >= 0) answer = e;
  return answer;
}

// The answer of a restore into the block: the error or warning, else the count applied.
void finish(std::int32_t* block, std::int32_t answer) {
  // On an answer of 0 the mode word is left alone, since it already holds the count of records
  // applied by the replay. A positive answer goes into the block without touching the session's
  // error.
  if (answer != 0) {
    block[rb::mode] = answer;
    if (answer < 0) dbfiles::session_error(usr_of(block), answer);
  }
}

}  // namespace

}  // namespace tavik::services::restore

namespace rs = tavik::services::restore;

TAVIK_API void dsrst2(std::int32_t* block) { rs::finish(block, rs::restore_from_logdb(block)); }

TAVIK_API void dsres2(std::int32_t* block) { rs::finish(block, rs::restore_from_backup(block)); }

TAVIK_API std::int32_t dsrtl2_c(std::int32_t* block, std::int32_t* table_block, std::int32_t* level,
                                std::int32_t* lob_context) {
  namespace rb = rs::restore_block;
  namespace tb = tavik::services::dbfiles::table_block;
  namespace lr = tavik::services::dbfiles::log_record;
  namespace te = rs::transaction_entry;
  namespace seq = tavik::kernel::seq;
  using tavik::services::dbfiles::pool_word;
  // From here on the mode word counts applied records, so callers must have read their mode before
  // this call.
  block[rb::mode] = 0;
  *level = rs::level::clean;
  rs::set_interrupt_mode(block, tavik::exec::interrupt_cancel_only);
  // The buckets start empty. dsrrt2_c fills them across transactions, so a table stays open from
  // one transaction to the next.
  std::array<std::int32_t, rs::open_tables::buckets> open_tables{};
  std::int32_t transactions = 0;  // the list's head
  std::int32_t answer = 0;
  {
    namespace ld = tavik::kernel::logged_directory;
    // The LOB context is told to drop its lists before the first record, and the matching release
    // follows after the last.
    std::array<std::int32_t, ld::words> forget{};
    forget[ld::operation] = tavik::kernel::replay_operation::forget_lists;
    dkclo1(forget.data(), lob_context);
  }
  const std::int32_t* rec = table_block + tb::record;
  const std::int32_t lid = block[rb::lid];
  // A backup's own log is replayed in one pass in the order it was written. Transaction 0 makes
  // dsrrt2_c take the records of every transaction, without looking for their ends or comparing
  // time bounds.
  if (table_block[tb::tname] == tavik::services::dbfiles::backup_log_tname) {
    answer = dsrrt2_c(block, table_block, 0, level, open_tables.data(), lob_context);
  } else {
    // Transactions are replayed in the order of their end records. If the log holds a first record
    // of 1, a first record of 2, the end of 2 and the end of 1, then 2 is replayed before 1. A
    // transaction without an end record is never replayed.
    std::int32_t s = tavik::services::dbfiles::read_next(table_block, seq::read_at);
    for (; s == 0 && answer == 0; s = tavik::services::dbfiles::read_next(table_block, seq::read_advance)) {
      if (!rs::complete_record(table_block)) {
        rs::raise(block, level, rs::level::invalid_record, rs::code::invalid_log_record);
        continue;
      }
      const std::int32_t transaction = rec[lr::transaction];
      // link ends up at the word that points to the transaction's entry, or at the zero word
      // ending the list. The same pointer therefore serves to append a new entry and to unlink a
      // finished one.
      std::int32_t* link = &transactions;
      while (*link != 0 && pool_word(*link, te::transaction) != transaction) link = &pool_word(*link, te::next);
      if (rec[lr::code] != rs::op::end) {
        // Only the first record of a transaction that touches this databank makes an entry. Later
        // ones add nothing, since the replay reads forward from the first.
        if (rec[lr::lid] != lid || *link != 0) continue;
        std::int32_t e = 0;
        dgspc2_c(dbdyn2, &e, 4 * te::words);
        if (e == 0) {
          answer = tavik::services::dbfiles::code::pool_exhausted;
          break;
        }
        pool_word(e, te::transaction) = transaction;
        // This is the place from which dsrrt2_c will start reading once the end record turns up.
        pool_word(e, te::page) = table_block[tb::page];
        pool_word(e, te::position) = table_block[tb::position];
        *link = e;
        continue;
      }
      // The transaction did nothing in this databank, so there is nothing to replay.
      if (*link == 0) continue;
      const std::int32_t e = *link;
      if (rs::within_bounds(block, rec)) {
        // The replay reads through the same kernel table block and moves its position. The place
        // of the end record is put back afterwards, so that the next advance goes on behind it and
        // no transaction is missed or read twice.
        const std::array<std::int32_t, 2> here{table_block[tb::page], table_block[tb::position]};
        table_block[tb::page] = pool_word(e, te::page);
        table_block[tb::position] = pool_word(e, te::position);
        answer = dsrrt2_c(block, table_block, transaction, level, open_tables.data(), lob_context);
        table_block[tb::page] = here[0];
        table_block[tb::position] = here[1];
      }
      *link = pool_word(e, te::next);
      // The entry is already unlinked, also when its stamp lay outside the bounds, so a later
      // record with the same transaction number starts a new entry.
      std::int32_t freed = e;
      dgspc2_c(dbdyn2, &freed, 0);
    }
    // A positive status is simply the end of the log. A negative one is a failed read, and the
    // session names the databank of the log, not the one being restored.
    if (s < 0 && answer == 0) {
      answer = tavik::services::dbfiles::code::rebase(s);
      tavik::services::dbfiles::session_error(block[rb::session], answer, table_block[tb::lid], -1);
    }
  }
  // Every way out of the loops above comes through here, errors included, so that the opened
  // tables are closed and the interrupt mode is reset. It also has to come before the level is
  // examined, since grading the skipped records can raise it.
  dsrch2_c(block, table_block, level, open_tables.data());
  while (transactions != 0) dgspc2_c(dbdyn2, &transactions, 0);
  {
    namespace ld = tavik::kernel::logged_directory;
    std::array<std::int32_t, ld::words> release{};
    release[ld::operation] = tavik::kernel::replay_operation::release_lists;
    dkclo1(release.data(), lob_context);
  }
  // An error that ended the replay takes precedence over the level. Otherwise a raised level is
  // answered with the code that raise left in the session, or with a fixed code when there is no
  // session to hold one.
  if (answer != 0) return answer;
  if (*level == rs::level::clean) return 0;
  const std::int32_t usr = block[rb::session];
  return usr > 0 ? pool_word(usr, tavik::exec::usr_block::rvec_rcode) : rs::code::invalid_log_record;
}

TAVIK_API std::int32_t dsrrt2_c(std::int32_t* block, std::int32_t* table_block, std::int32_t transaction,
                                std::int32_t* level, std::int32_t* open_tables, std::int32_t* lob_context) {
  namespace rb = rs::restore_block;
  namespace tb = tavik::services::dbfiles::table_block;
  namespace lr = tavik::services::dbfiles::log_record;
  namespace oe = rs::open_tables::entry;
  namespace seq = tavik::kernel::seq;
  using tavik::services::dbfiles::pool_word;
  namespace dcode = tavik::services::dbfiles::code;
  std::int32_t* rec = table_block + tb::record;
  const std::int32_t lid = block[rb::lid];
  // The first read takes the position set in the table block, and later reads advance from there.
  // For a single transaction dsrtl2_c has set it to that transaction's first record.
  std::int32_t s = tavik::services::dbfiles::read_next(table_block, seq::read_at);
  for (; s == 0; s = tavik::services::dbfiles::read_next(table_block, seq::read_advance)) {
    // This must come first: the words tested below could otherwise be left over from the previous
    // record. A short record is skipped and raises the level, but the replay goes on.
    if (!rs::complete_record(table_block)) {
      rs::raise(block, level, rs::level::invalid_record, rs::code::invalid_log_record);
      continue;
    }
    const std::int32_t code = rec[lr::code];
    if (transaction != 0 && rec[lr::transaction] != transaction) continue;
    // The end is recognised before the databank is compared, so it stops the replay whatever
    // databank the record names. With transaction 0 an end is just another record to pass, and
    // reading goes on to the end of the log.
    if (code == rs::op::end) {
      if (transaction != 0) break;
      continue;
    }
    if (rec[lr::lid] != lid) continue;
    if (code == rs::op::create_keyed || code == rs::op::create) {
      const std::int32_t r = rs::create_table(rec);
      // create_table passes the record to the kernel as its parameter block, so the operation code
      // is put back afterwards.
      rec[lr::code] = code;
      if (r < 0) {
        const std::int32_t e = dcode::rebase(r);
        tavik::services::dbfiles::session_error(block[rb::session], e, lid, -1);
        return e;
      }
      ++block[rb::mode];
      continue;
    }
    if (rs::op::passed_over(code)) continue;
    if (!rs::table_operation(code)) {
      rs::raise(block, level, rs::level::invalid_record, rs::code::invalid_log_record);
      continue;
    }
    std::int32_t entry = 0;
    if (const std::int32_t e =
            rs::table_of(block, table_block, level, open_tables, rec, &entry);
        e != 0) {
      tavik::services::dbfiles::session_error(block[rb::session], e, lid, -1);
      return e;
    }
    const std::int32_t handle = pool_word(entry, oe::handle);
    if (handle < 1) {
      // The log drops a table that could not be opened. Its entry goes together with its skipped
      // count, so records lost for a table that would be gone anyway give no warning.
      if (code == rs::op::mark_dropped) {
        rs::remove_table(open_tables, entry);
      } else {
        ++pool_word(entry, oe::skipped);
      }
      continue;
    }
    // The kernel calls find the table through this word, so the handle of this replay has to
    // replace what was logged there.
    rec[lr::handle] = handle;
    const std::int32_t r = rs::run(code, rec, lob_context);
    if (r >= 0) {
      ++block[rb::mode];
    } else if (r == tavik::kernel::err::record_length_invalid) {
      // A row whose length does not fit the table is counted as skipped and does not end the
      // replay. The count becomes a warning in dsrch2_c.
      ++pool_word(entry, oe::skipped);
    } else {
      // An exhausted pool is already a code of this layer, while kernel answers still have to be
      // rebased.
      const std::int32_t e = r == dcode::pool_exhausted ? r : dcode::rebase(r);
      tavik::services::dbfiles::session_error(block[rb::session], e, rec[lr::lid], -1);
      return e;
    }
    if (code == rs::op::mark_dropped) {
      rs::close_kernel_table(lid, handle, rec[lr::tname]);
      // The handle is closed, so the entry must not keep it, or dsrch2_c would close it again.
      // Later records for this table number find the marker and are counted as skipped.
      pool_word(entry, oe::handle) = rs::open_tables::not_opened;
    }
  }
  if (s < 0) {  // the log's read fails: its databank is named
    const std::int32_t e = dcode::rebase(s);
    tavik::services::dbfiles::session_error(block[rb::session], e, table_block[tb::lid], -1);
    return e;
  }
  return 0;
}

TAVIK_API void dsrch2_c(std::int32_t* block, std::int32_t*, std::int32_t* level, std::int32_t* open_tables) {
  namespace rb = rs::restore_block;
  namespace oe = rs::open_tables::entry;
  using tavik::services::dbfiles::pool_word;
  const std::int32_t lid = block[rb::lid];
  for (std::int32_t b = 0; b < rs::open_tables::buckets; ++b) {
    // The loop moves on through the value that dgspc2_c leaves in e when it gives the entry back.
    // Handle and table number are therefore read out before that call.
    while (open_tables[b] != 0) {
      std::int32_t e = open_tables[b];
      const std::int32_t handle = pool_word(e, oe::handle);
      const std::int32_t tname = pool_word(e, oe::tname);
      if (handle > 0) {
        if (const std::int32_t c = rs::close_kernel_table(lid, handle, tname); c != 0) {
          rs::raise(block, level, rs::level::invalid_record, tavik::services::dbfiles::code::rebase(c));
        }
      }
      if (pool_word(e, oe::skipped) > 0) {
        // Skipped records of a missing table weigh as table_missing, those of any other table as
        // records_skipped. An entry without skipped records gives no warning.
        if (handle == rs::open_tables::missing) {
          rs::raise(block, level, rs::level::table_missing, rs::code::table_missing);
        } else if (*level < rs::level::records_skipped) {
          // The test of the level guards the table name as well: the session names the first table
          // that caused this warning, and neither a later table nor a level already higher changes
          // it.
          rs::raise(block, level, rs::level::records_skipped, rs::code::records_skipped);
          if (block[rb::session] > 0) pool_word(block[rb::session], tavik::exec::usr_block::rvec_tname) = tname;
        }
      }
      dgspc2_c(dbdyn2, &e, 0);
      open_tables[b] = e;
    }
  }
  rs::set_interrupt_mode(block, tavik::exec::interrupt_none);
}
