// START BACKUP, the databanks named for it, and its end (online_backup.h).
//
// Choices:
// - The backup file is taken as the statement names it.
// - A session that has a dictionary work area already keeps it: the naming and the end use
//   it and leave it to its owner.
// - A failure of the end leaves the entries not yet given back in the session, for an
//   abandon or the session's end.
#include "dictionary/executors/online_backup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/executor_frame.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/databank_requests.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::executors::online_backup_steps {

namespace ob = online_backup;
namespace be = server::requests::backup_entry;
namespace ub = exec::usr_block;
namespace ut = services::dbfiles::utility_block;
namespace dr = exec::databank_request;
namespace ek = services::transactions::end_kind;
namespace hr = exec::handler;
using namespace databank_steps;

constexpr std::int32_t backup_scope = 4;
constexpr std::int32_t kept_scope = 2;
constexpr std::int32_t statement_scope = 1;
constexpr std::int32_t ddl_scope = 3;
constexpr std::int32_t begin_kind = 1;
constexpr std::int32_t synchronised_copy = 129;
constexpr std::int32_t backup_copy = server::requests::backup_copy;
constexpr std::int32_t transdb = services::dbfiles::transdb;
constexpr std::int32_t logdb = services::dbfiles::logdb;
constexpr std::int32_t backup_privilege = 10;
constexpr std::int32_t pool_exhausted = -11002;
// The backup file: created new, as a copy of kind 8, at most 640 pages above those in use.
constexpr std::int32_t create_file = 3;
constexpr std::int32_t backup_file_kind = services::dbfiles::file_kind::copy_8;
constexpr std::int32_t spare_pages = 640;
// The failures of the exclusive-access word and the bits of RVEC_BITVEC they set.
constexpr std::int32_t table_locked = -16001;
constexpr std::int32_t databank_locked = services::databanks::code::databank_locked;
constexpr std::int32_t holder_bit = 8;
constexpr std::int32_t databank_bit = 4;
// Modes of the session's use of a databank, and of its end.
constexpr std::int32_t open_shared = services::databanks::open_mode::shared;
constexpr std::int32_t open_exclusive = services::databanks::open_mode::exclusive;
constexpr std::int32_t look_up = services::databanks::open_mode::look_up;
constexpr std::int32_t close_use = 0;
constexpr std::int32_t close_copy = 1;
// The mark requests of dsilt2 and the kernel's TRANSDB-mode request.
constexpr std::int32_t databank_mark = 0;
constexpr std::int32_t system_mark = 1;
constexpr std::int32_t transdb_mode_request = 12;
constexpr std::size_t online_batch = 100;
constexpr std::int32_t no_dcb = services::dbfiles::code::no_dcb;

std::int32_t& usr_word(std::int32_t usr, std::int32_t k) { return pool_record(usr)[k]; }

std::int32_t end_with(std::int32_t usr, std::int32_t kind) {
  std::array<std::int32_t, hr::words> r{kind, usr, 0, 0};
  dstpendtrans2(r.data());
  return r[hr::status];
}
std::int32_t begin_transaction(std::int32_t usr) {
  std::array<std::int32_t, hr::words> r{begin_kind, usr, 0, 0};
  dsbtr3(r.data());
  return r[0];
}
std::int32_t set_scope(std::int32_t usr, std::int32_t scope) {
  std::int32_t r = 0;
  dstpsetscope2_c(&r, usr, scope);
  return r;
}

// The session's dictionary work area for the naming and the end, freed with the object; an
// area the session has already is used as it is and kept.
class OwnWorkArea {
 public:
  explicit OwnWorkArea(std::int32_t usr) : usr_(usr), released_(usr_word(usr, ub::dducom) != 0) {
    if (released_) return;
    std::array<std::int32_t, 2> s{0, usr};
    ddbdd3(s.data());
    result_ = s[0];
  }
  ~OwnWorkArea() { release(); }
  OwnWorkArea(const OwnWorkArea&) = delete;
  OwnWorkArea& operator=(const OwnWorkArea&) = delete;
  std::int32_t result() const { return result_; }
  void release() {
    if (released_) return;
    released_ = true;
    std::array<std::int32_t, 2> s{0, usr_};
    ddedd3(s.data());
  }

 private:
  std::int32_t usr_;
  std::int32_t result_ = 0;
  bool released_;
};

// The entries of BACKUP_BFC, newest first.
std::vector<std::int32_t> entries(std::int32_t usr) {
  std::vector<std::int32_t> out;
  for (std::int32_t e = usr_word(usr, ub::backup_bfc); e != 0; e = pool_record(e)[be::link]) out.push_back(e);
  return out;
}
std::int32_t entry_word(std::int32_t e, std::int32_t k) { return pool_record(e)[k]; }

// A storage operation of the backup copy of the entry's databank, in the transaction.
std::int32_t copy_operation(std::int32_t usr, std::int32_t operation, std::int32_t e, std::int32_t mode) {
  std::array<std::int32_t, exec::tda::header_words> tda{};
  tda[exec::tda::status] = operation;
  tda[exec::tda::lid] = entry_word(e, be::databank);
  std::array<std::int32_t, 8> p{0, entry_word(e, be::databank), entry_word(e, be::backup_sequence),
                                entry_word(e, be::master_sequence), mode};
  Status s(usr);
  dsloc2(s.data(), tda.data(), p.data());
  return s.result() < 0 ? s.result() : 0;
}

// The failure of the exclusive-access word in the session's error words: the code.
std::int32_t access_failure(std::int32_t usr, std::int32_t code, std::int32_t lid, std::int32_t holder) {
  usr_word(usr, ub::rvec_rcode) = code;
  usr_word(usr, ub::rvec_lid) = lid;
  usr_word(usr, ub::rvec_seqno) = -1;
  usr_word(usr, ub::rvec_bitvec) = 0;
  if (code == table_locked && holder != 0) {
    usr_word(usr, ub::rvec_tname) = holder;
    usr_word(usr, ub::rvec_bitvec) = holder_bit;
  } else if (code == databank_locked) {
    usr_word(usr, ub::rvec_bitvec) = databank_bit;
  }
  return code;
}

// --- START BACKUP -------------------------------------------------------------------------------

std::int32_t start_backup(std::int32_t usr) {
  switch (dstpscope2_c(usr)) {
    case kept_scope:
      if (const std::int32_t c = end_with(usr, ek::commit); c != 0) return c;
      break;
    case statement_scope:
      return ob::mixed;
    case backup_scope:
      return ob::started;
    default:
      break;
  }
  if (const std::int32_t b = begin_transaction(usr); b != 0) return b;
  return set_scope(usr, backup_scope);
}

// --- One databank named -----------------------------------------------------------------------

// The databank's master row and the ident's right to back it up: 0, a refusal or an error.
std::int32_t backup_databank(std::int32_t usr, const Name& name, Databank& db) {
  OwnWorkArea area(usr);
  if (area.result() != 0) return area.result();
  if (const std::int32_t r = set_scope(usr, ddl_scope); r != 0) return r;
  if (const std::int32_t r = read_databank(usr, name, db); r != 0) return r == no_row ? ob::no_databank : r;
  const std::int32_t* words = work_area_of(usr);
  if (db.owner.same_as(ident_name(words))) return 0;
  return privilege_test(usr, words, backup_privilege, ob::no_privilege);
}

// The backup file of the databank: 0 or the failure.
std::int32_t create_backup_file(std::int32_t usr, const Databank& db, const FileName& file) {
  std::array<std::int32_t, 4> q{0, usr, db.id(), db.sequence()};
  std::int32_t used = 0;
  std::int32_t pages = 0;
  dssiz2(q.data(), &used, &pages);
  if (q[0] < 0) return q[0];
  FileRecord record(usr, db.id(), backup_copy, backup_file_kind, std::min(pages, used + spare_pages), db.name,
                    Name{}, file);
  return std::min(record.request(create_file), 0);
}

std::int32_t name_databank(std::int32_t usr, std::int32_t kind, const Name& name, const FileName& file) {
  if (dstpscope2_c(usr) != backup_scope) return ob::not_started;
  Databank db;
  std::int32_t r = backup_databank(usr, name, db);
  if (r != 0) return r;
  const std::int32_t e = pool_allocate(be::words);
  if (e == 0) return pool_exhausted;
  std::int32_t* entry = pool_record(e);
  entry[be::databank] = db.id();
  entry[be::master_sequence] = db.sequence();
  entry[be::backup_sequence] = backup_copy;
  entry[be::name_length] = db.name.length;
  std::copy_n(db.name.bytes.begin(), db.name.length, reinterpret_cast<std::uint8_t*>(&entry[be::name]));
  std::int32_t dcb = 0;
  bool opened = false;
  bool taken = false;
  r = open_for_session(usr, kind == ob::from_statement ? open_shared : open_exclusive, db.id(), &dcb);
  if (r == 0) {
    opened = true;
    std::array<std::int32_t, 2> access{1, 0};
    dulat1_c(access.data(), dcb);
    if (access[0] != 0) {
      r = access_failure(usr, access[0], db.id(), access[1]);
    } else {
      taken = true;
      r = create_backup_file(usr, db, file);
    }
  }
  if (r == 0) {
    entry[be::link] = usr_word(usr, ub::backup_bfc);
    usr_word(usr, ub::backup_bfc) = e;
  } else {
    pool_free(e);
    if (taken) {
      std::array<std::int32_t, 2> access{0, 0};
      dulat1_c(access.data(), dcb);
    }
    if (opened) close_for_session(usr, close_use, db.id());
  }
  return r;
}

// --- The end ----------------------------------------------------------------------------------

std::int32_t release_entries(std::int32_t usr) {
  std::array<std::int32_t, 2> s{0, usr};
  dsrbs2_c(s.data(), usr);
  return s[0];
}

std::int32_t abandon(std::int32_t usr) {
  const std::int32_t rolled = end_with(usr, ek::rollback);
  const std::int32_t released = release_entries(usr);
  return rolled != 0 ? rolled : released;
}

// The copies made: started in the transaction, taken at its commit, ended in the next one.
std::int32_t copy_databanks(std::int32_t usr, std::int32_t mode, const std::vector<std::int32_t>& list) {
  namespace op = exec::storage_op::op;
  for (const std::int32_t e : list) {
    if (const std::int32_t r = copy_operation(usr, op::copy_start, e, mode); r != 0) return r;
  }
  dstpsynch2_c(usr, synchronised_copy);
  if (const std::int32_t c = end_with(usr, ek::commit); c != 0) return c;
  std::vector<std::int32_t> ids;
  for (const std::int32_t e : list) {
    const std::int32_t id = entry_word(e, be::databank);
    if (id != transdb && id != logdb) ids.push_back(id);
  }
  for (std::size_t from = 0; from < ids.size(); from += online_batch) {
    const std::size_t n = std::min(online_batch, ids.size() - from);
    std::array<std::int32_t, ut::values + online_batch> b{};
    b[ut::session] = usr;
    b[ut::seqno] = backup_copy;
    b[ut::count] = static_cast<std::int32_t>(mode == ob::complete_converted ? -n : n);
    std::copy_n(ids.begin() + static_cast<std::ptrdiff_t>(from), n, b.begin() + ut::values);
    dsocd2(b.data());
    if (b[ut::mode] < 0) return b[ut::mode];
  }
  if (const std::int32_t b = begin_transaction(usr); b != 0) return b;
  std::optional<std::int32_t> trans_entry;
  for (const std::int32_t e : list) {
    if (entry_word(e, be::databank) == transdb) {
      trans_entry = e;
      continue;
    }
    if (const std::int32_t r = copy_operation(usr, op::copy_end, e, mode); r != 0) return r;
  }
  if (trans_entry) return copy_operation(usr, op::copy_end, *trans_entry, mode);
  return 0;
}

// The marks of a completed backup: the system-wide mark when LOGDB is backed up with the
// others, else each databank's backup mark, whose obsolete log records are then dropped.
std::int32_t mark_backup(std::int32_t usr, const std::vector<std::int32_t>& list) {
  const Stamp stamp = mark_stamp(usr);
  std::vector<std::int32_t> ids;
  bool with_log = false;
  for (const std::int32_t e : list) {
    const std::int32_t id = entry_word(e, be::databank);
    with_log = with_log || id == logdb;
    if (id < transdb || id > last_system_databank) ids.push_back(id);
  }
  const auto mark = [&](std::int32_t kind, std::int32_t lid) {
    std::array<std::int32_t, ut::values> b{};
    b[ut::mode] = kind;
    b[ut::session] = usr;
    b[ut::lid] = lid;
    std::memcpy(&b[ut::ident], stamp.data(), stamp.size());
    dsilt2(b.data());
    return std::min(b[ut::mode], 0);
  };
  if (with_log) {
    if (const std::int32_t r = mark(system_mark, services::dbfiles::sysdb); r != 0) return r;
  } else {
    for (const std::int32_t id : ids) {
      if (const std::int32_t r = mark(databank_mark, id); r != 0) return r;
    }
    if (!ids.empty()) {
      std::array<std::int32_t, ut::values> b{};
      b[ut::session] = usr;
      b[ut::lid] = ids.back();
      dslom2(b.data());
      if (b[ut::mode] < 0) return b[ut::mode];
    }
  }
  dstpsynch2_c(usr, synchronised_copy);
  if (const std::int32_t c = end_with(usr, ek::commit); c != 0) return c;
  return with_log ? 0 : drop_log_to(usr, ids, stamp);
}

// Each backup copy closed and the databank given back; the entries freed.
std::int32_t close_backups(std::int32_t usr, std::int32_t mode, const std::vector<std::int32_t>& list) {
  for (const std::int32_t e : list) {
    const std::int32_t id = entry_word(e, be::databank);
    if (mode == ob::complete_converted) {
      namespace cm = server::requests::copy_mode_record;
      std::array<std::int32_t, cm::words> r{transdb_mode_request, usr, id, backup_copy};
      dstdb3(r.data());
      if (r[cm::status] != 0) return r[cm::status];
    }
    // The end of the transaction may have closed the databank already: nothing is left open.
    // TRANSDB and LOGDB stay open for every session: the close takes their backup copy away
    // and keeps their block.
    if (const std::int32_t r = close_for_session(usr, close_copy, id, backup_copy); r != 0 && r != no_dcb)
      return r;
    // A databank that closing its copy left open is given back: its word and its use.
    std::int32_t dcb = 0;
    if (open_for_session(usr, look_up, id, &dcb) == 0 && dcb != 0) {
      std::array<std::int32_t, 2> access{0, 0};
      dulat1_c(access.data(), dcb);
      if (const std::int32_t r = close_for_session(usr, close_use, id); r != 0) return r;
    }
  }
  usr_word(usr, ub::backup_bfc) = 0;
  for (const std::int32_t e : list) pool_free(e);
  return 0;
}

std::int32_t end_backup(std::int32_t usr, std::int32_t mode) {
  if (dstpscope2_c(usr) != backup_scope) return ob::not_started;
  OwnWorkArea area(usr);
  if (area.result() != 0) return area.result();
  const std::vector<std::int32_t> list = entries(usr);
  if (mode >= ob::abandon || list.empty()) return abandon(usr);
  if (const std::int32_t r = copy_databanks(usr, mode, list); r != 0) return r;
  if (mode == ob::complete) {
    if (const std::int32_t r = mark_backup(usr, list); r != 0) return r;
  } else {
    dstpsynch2_c(usr, synchronised_copy);
    if (const std::int32_t c = end_with(usr, ek::commit); c != 0) return c;
  }
  return close_backups(usr, mode, list);
}

}  // namespace tavik::dictionary::executors::online_backup_steps

namespace backup_steps = tavik::dictionary::executors::online_backup_steps;

TAVIK_API void ddsba3(std::int32_t* status) {
  if (tavik::services::stmtpool::system_record() == 0) {
    status[0] = tavik::services::dbfiles::code::invalid_system;
    return;
  }
  status[0] = backup_steps::start_backup(status[1]);
}

TAVIK_API void ddcob3_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        const std::uint8_t* file, std::int32_t file_length) {
  namespace ex = tavik::dictionary::executors;
  const std::int32_t kind = status[0];
  const std::int32_t usr = status[1];
  const bool in_backup = dstpscope2_c(usr) == backup_steps::backup_scope;
  const auto n = ex::Name::of(name, name_length);
  const auto f = ex::databank_steps::FileName::of(file, &file_length);
  if (tavik::services::stmtpool::system_record() == 0) {
    status[0] = tavik::services::dbfiles::code::invalid_system;
  } else if (!n || n->empty() || !f || f->empty() ||
             (kind != ex::online_backup::from_statement && kind != ex::online_backup::from_create_backup)) {
    status[0] = tavik::dictionary::primitives::code::invalid_parameter;
  } else {
    status[0] = backup_steps::name_databank(usr, kind, *n, *f);
  }
  // The backup transaction goes on whatever the naming gave.
  if (in_backup) backup_steps::set_scope(usr, backup_steps::backup_scope);
}

TAVIK_API void ddeba3(std::int32_t* status) {
  if (tavik::services::stmtpool::system_record() == 0) {
    status[0] = tavik::services::dbfiles::code::invalid_system;
    return;
  }
  status[0] = backup_steps::end_backup(status[1], status[0]);
}
