// The executors of CREATE and ALTER DATABANK and CREATE and ALTER SHADOW (databanks.h).
//
// Choices:
// - File names are taken as the statement gives them; a creation never replaces a file, and
//   a creation that fails leaves no file it made (the kernel removes it).
// - CREATE SHADOW gives the system back its exclusive mode, and the session its open of the
//   databank, on every failure after it took them, also a failed commit or begin.
// - The shadow file takes the size of the databank's file.
// - A CREATE SHADOW that fails after it made the shadow file (the copy, the catalog rows or
//   their commit) closes that file and removes it, so that a failed statement leaves no file
//   of its own behind. Making a shadow the master gives up the file's block also when the
//   transaction for the change cannot begin.
#include "dictionary/executors/databanks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/schemata.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "exec/rowlayer/storage_operations.h"
#include "kernel/dkdbfs/databank_open.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/statement_clock.h"
#include "runtime/text/bytes.h"
#include "server/requests/databank_requests.h"
#include "server/requests/statement_close.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/ddlwork/ddl_record.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::executors::databank_steps {

namespace fb = services::dbfiles::file_block;
namespace dr = exec::databank_request;
namespace hr = exec::handler;
namespace ub = exec::usr_block;
namespace pr = primitives;
namespace dd = pr::records::databank_description;
namespace sf = pr::records::shadow_file;
namespace sc = pr::records::shadow_change;
namespace so = exec::storage_op;
namespace rq = server::requests;

// Object kinds of the OBJECTS rows and usage kinds of the privileges.
constexpr std::int32_t databank_usage = 1;
constexpr std::int32_t table_usage = 5;
constexpr std::int32_t shadow_usage = 11;
// Databank types as the catalog readers report them.
constexpr std::int32_t null_type = 1;
constexpr std::int32_t trans_type = 2;
constexpr std::int32_t log_type = 3;
constexpr std::int32_t logdb = 3;
// The transaction steps.
constexpr std::int32_t begin_kind = 1;
constexpr std::int32_t ddl_scope = 3;
constexpr std::int32_t shadow_change_type = 129;
constexpr std::int32_t conflict = services::transactions::code::conflict;
// Functions of the databank file block.
namespace function {
constexpr std::int32_t open = 1;
constexpr std::int32_t create = 3;
constexpr std::int32_t resize = 4;
constexpr std::int32_t open_shadow = 7;
constexpr std::int32_t open_shared_shadow = 8;
constexpr std::int32_t open_old = 11;
}  // namespace function
constexpr std::int32_t shadow_kind = services::dbfiles::file_kind::shadow;
constexpr std::int32_t old_version = services::dbfiles::code::old_version;
// Close modes of dscdb2 and close codes of dscdb3.
constexpr std::int32_t release_one = 0;
constexpr std::int32_t discard = 1;
constexpr std::int32_t close_plain = 0;
constexpr std::int32_t close_ddl = 1;
// dsodb3 modes and dsslm3 modes.
constexpr std::int32_t open_exclusive = services::databanks::open_mode::exclusive;
constexpr std::int32_t look_up = services::databanks::open_mode::look_up;
constexpr std::int32_t take_system = 1;
constexpr std::int32_t give_system_back = 3;
// dsssd3's mode that writes the databank's state mark, and the bit of RVEC_BITVEC that an
// OFFLINE failure sets.
constexpr std::int32_t state_mark = rq::shadow_record::set_state;
constexpr std::int32_t offline_bit = 2;
// File failures in this band leave the session's RVEC_RCODE clear.
constexpr std::int32_t cleared_band_low = -16149;
constexpr std::int32_t cleared_band_high = -16140;

std::int32_t* session_words(std::int32_t usr) { return pool_record(usr); }

// --- Transaction steps around a file operation ---------------------------------------------

std::int32_t end_transaction(std::int32_t usr, bool rollback) {
  std::array<std::int32_t, 2> s{rollback ? 1 : 0, usr};
  dsetr3(s.data());
  return s[0];
}
std::int32_t commit(std::int32_t usr) { return end_transaction(usr, false); }
std::int32_t rollback(std::int32_t usr) { return end_transaction(usr, true); }

std::int32_t begin_ddl(std::int32_t usr) {
  std::array<std::int32_t, hr::words> b{begin_kind, usr, 0, 0};
  dsbtr3(b.data());
  if (b[hr::status] != 0) return b[hr::status];
  std::int32_t r = 0;
  dstpsetscope2_c(&r, usr, ddl_scope);
  return r;
}

// A commit followed by a new DDL transaction, begun also after a failed commit: the
// commit's failure, else the begin's.
std::int32_t commit_and_begin(std::int32_t usr) {
  const std::int32_t c = commit(usr);
  const std::int32_t b = begin_ddl(usr);
  return c != 0 ? c : b;
}

// The failure `error` returned after a new DDL transaction has begun.
std::int32_t after_begin(std::int32_t usr, std::int32_t error) {
  begin_ddl(usr);
  return error;
}

// --- Databanks and files ---------------------------------------------------------------------

// The databank named `name`: 0, 1 when there is none, or an error.
std::int32_t read_databank(std::int32_t usr, const Name& name, Databank& out) {
  std::int32_t id = 0;
  Name asked = name;
  Status s(usr);
  ddgdm1(s.data(), &id, asked.bytes.data(), &asked.length, out.description.data(), out.name.bytes.data(),
         out.shadow.bytes.data(), out.file.bytes.data(), out.owner.bytes.data());
  out.name.length = out.description[dd::name_length];
  out.shadow.length = out.description[dd::shadow_length];
  out.file.length = out.description[dd::file_length];
  out.owner.length = out.description[dd::owner_length];
  return s.result();
}

FileRecord::FileRecord(std::int32_t usr, std::int32_t lid, std::int32_t seqno, std::int32_t kind,
                       std::int32_t size, const Name& databank, const Name& shadow, const FileName& file) {
  block_[fb::session] = usr;
  block_[fb::lid] = lid;
  block_[fb::seqno] = seqno;
  block_[fb::kind] = kind;
  block_[fb::size] = size;
  auto* names = reinterpret_cast<std::uint8_t*>(&block_[fb::dname]);
  std::fill_n(names, 4 * (fb::words - fb::dname), ' ');
  std::copy_n(databank.bytes.begin(), databank.length, names);
  std::copy_n(shadow.bytes.begin(), shadow.length, reinterpret_cast<std::uint8_t*>(&block_[fb::shadow_name]));
  std::copy_n(file.bytes.begin(), file.length, reinterpret_cast<std::uint8_t*>(&block_[fb::file_name]));
}
std::int32_t FileRecord::run(std::int32_t function) {
  block_[fb::function] = function;
  dscrd2(block_.data());
  return block_[fb::function];
}
std::int32_t FileRecord::request(std::int32_t function) {
  block_[fb::function] = function;
  dscrd3(block_.data());
  return block_[fb::function];
}
std::int32_t FileRecord::lid() const { return block_[fb::lid]; }

// A file operation's result where the warning of an old version counts as success.
std::int32_t old_version_passes(std::int32_t r) { return r == old_version ? 0 : r; }

// A file operation's failure as the executor returns it: in the band of the kernel's open
// failures the session's RVEC_RCODE is cleared first.
std::int32_t file_failure(std::int32_t usr, std::int32_t r) {
  if (r >= cleared_band_low && r <= cleared_band_high) session_words(usr)[ub::rvec_rcode] = 0;
  return r;
}

void close_block(std::int32_t mode, std::int32_t lid) {
  std::array<std::int32_t, services::databanks::close_block::words> c{mode, lid,
                                                                      services::databanks::close_block::release_one};
  dscdb2(c.data());
}

// The session's use of a databank: dsodb3 and dscdb3.
std::int32_t open_for_session(std::int32_t usr, std::int32_t mode, std::int32_t lid, std::int32_t* dcb) {
  std::array<std::int32_t, dr::open_words> r{mode, usr, lid, 0, 0};
  dsodb3(r.data());
  if (dcb != nullptr) *dcb = r[dr::dcb];
  return r[dr::mode];
}
std::int32_t close_for_session(std::int32_t usr, std::int32_t code, std::int32_t lid, std::int32_t seqno) {
  std::array<std::int32_t, dr::close_words> r{code, usr, lid, seqno};
  dscdb3(r.data());
  return r[dr::mode];
}
std::int32_t system_mode(std::int32_t usr, std::int32_t mode) {
  std::array<std::int32_t, 2> s{mode, usr};
  dsslm3(s.data());
  return s[0];
}

// The diagnostics of a failure on a file: RVEC_RCODE, the databank and the file, and the bit
// of the databank class.
std::int32_t diagnosed(std::int32_t usr, std::int32_t code, std::int32_t lid, std::int32_t seqno) {
  std::int32_t* u = session_words(usr);
  u[ub::rvec_rcode] = code;
  u[ub::rvec_lid] = lid;
  u[ub::rvec_seqno] = seqno;
  mdrsbts0_c(&u[ub::rvec_bitvec], offline_bit, 1, 1);
  return code;
}

// The databank's state mark of the running transaction, dated now.
std::int32_t write_state_mark(std::int32_t usr, std::int32_t lid, std::int32_t seqno = -1) {
  namespace sh = rq::shadow_record;
  std::array<std::int32_t, sh::words> r{state_mark, usr, lid, 0, seqno};
  std::array<char, 4 * sh::state_words> date{};
  std::array<char, 16> no_stamp{};
  dgpds1_c(date.data(), 0, no_stamp.data());
  std::memcpy(&r[sh::state], date.data(), date.size());
  dsssd3(r.data());
  return r[sh::mode];
}

// Pushes the databank on the DDL transaction's list, which releases it at the end.
std::int32_t stack_databank(std::int32_t usr, std::int32_t lid, const Name& name) {
  std::array<std::int32_t, name_bytes / 4> words{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
  std::fill_n(bytes, name_bytes, ' ');
  std::copy_n(name.bytes.begin(), name.length, bytes);
  std::array<std::int32_t, hr::words> handler{0, usr, 0, 0};
  dstpstackdb2_c(handler.data(), lid, words.data());
  return handler[hr::status] < 0 ? handler[hr::status] : 0;
}

// Whether the ident holds usage privilege `kind` (a system privilege): 0 held, `refusal`, or
// an error.
std::int32_t privilege_test(std::int32_t usr, const std::int32_t* area, std::int32_t kind, std::int32_t refusal) {
  const Name ident = ident_name(area);
  std::int32_t held = 0;
  Status s(usr);
  ddcpr1_c(s.data(), kind, 0, ident.bytes.data(), ident.length, &held);
  if (s.result() != 0) return s.result();
  return held == pr::held::no ? refusal : 0;
}

// The storage operation that records a databank's or a shadow's file in the transaction:
// the TDA's words and the file record's names.
std::array<std::int32_t, exec::tda::header_words> name_record(std::int32_t operation) {
  std::array<std::int32_t, exec::tda::header_words> tda{};
  tda[exec::tda::status] = operation;
  return tda;
}

// --- CREATE DATABANK ------------------------------------------------------------------------

std::int32_t run_create_databank(std::int32_t usr, const std::int32_t* area, const Name& name, const FileName& file,
                             std::int32_t size, std::int32_t type) {
  namespace cd = create_databank;
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  if (const std::int32_t r = privilege_test(usr, area, databank_usage, cd::no_privilege); r != 0) return r;
  const Name ident = ident_name(area);
  if (const std::int32_t r = insert_object(usr, ident, name, catalog_object::databank, id); r != 0)
    return r == duplicate ? cd::name_taken : r;
  {
    namespace df = pr::records::databank_file;
    std::array<std::int32_t, df::words> row{};
    row[df::id] = id;
    row[df::kind] = type;
    row[df::master] = 1;
    row[df::name_length] = name.length;
    row[df::shadow_length] = name.length;
    row[df::file_length] = file.length;
    Status s(usr);
    ddidb1(s.data(), row.data(), name.bytes.data(), name.bytes.data(), file.bytes.data());
    if (s.result() != 0) return s.result() == duplicate ? cd::name_taken : s.result();
  }
  {
    Status s(usr);
    ddipr1_c(s.data(), table_usage, id, ident.bytes.data(), ident.length, bytes_of(system_grantor),
             length_of(system_grantor), 1);
    if (s.result() != 0 && s.result() != duplicate) return s.result();
  }
  FileRecord record(usr, id, -1, type, size, name, name, file);
  if (const std::int32_t r = record.run(function::create); r != 0) return r;
  // The new block is given up and the file opened once more, as every later open finds it.
  close_block(discard, id);
  if (record.run(function::open) == 0) close_block(release_one, id);
  auto tda = name_record(so::op::databank_text);
  tda[0] = id;
  tda[1] = 0;
  tda[2] = size;
  tda[so::text_length_tda_word] = file.length;
  dulpo1(tda.data(), &session_words(usr)[ub::trv_cond], record.names());
  const std::int32_t r = tda[exec::tda::status];
  return r < 0 ? r : 0;
}

// --- ALTER DATABANK -------------------------------------------------------------------------

// The file steps of a new type or file name of an online databank: the file opened, the
// transaction committed, the session's use released, a new DDL transaction, the file opened
// again for it and the databank on its list.
std::int32_t reopen_databank(std::int32_t usr, const Databank& db, const FileName& file) {
  FileRecord record(usr, db.id(), db.sequence(), db.type(), 0, db.name, db.shadow, file);
  if (const std::int32_t r = old_version_passes(record.run(function::open_old)); r < 0) return file_failure(usr, r);
  dstpsynch2_c(usr, shadow_change_type);
  if (const std::int32_t c = commit(usr); c != 0) return after_begin(usr, c);
  close_for_session(usr, close_ddl, db.id());
  if (const std::int32_t b = begin_ddl(usr); b != 0) return b;
  if (const std::int32_t r = old_version_passes(record.run(function::open_old)); r < 0) return file_failure(usr, r);
  return stack_databank(usr, db.id(), db.name);
}

std::int32_t new_type(std::int32_t usr, const Databank& db, std::int32_t type) {
  namespace ad = alter_databank;
  if (type == db.type()) return 0;
  if (type < null_type || type > log_type) return code::invalid_parameter;
  if (type == null_type) {
    Status s(usr, 0);
    ddcfk1_c(s.data(), db.id());
    if (s.result() == 3 || s.result() == 4) return ad::cannot_be_null;
    if (s.result() == no_row) return ad::no_databank;
    if (s.result() != 0) return s.result();
  }
  if (db.online()) {
    if (const std::int32_t r = reopen_databank(usr, db, db.file); r != 0) return r;
  }
  {
    Status s(usr);
    ddudb1_c(s.data(), db.id(), type, nullptr, 0, 0);
    if (s.result() != 0) return s.result() == no_row ? ad::no_databank : s.result();
  }
  if (type != null_type) return 0;
  Status s(usr);
  ddutl1_c(s.data(), db.id());
  return s.result() == no_row ? ad::no_databank : s.result();
}

std::int32_t new_file_name(std::int32_t usr, const Databank& db, const FileName& file) {
  if (db.online()) {
    if (const std::int32_t r = reopen_databank(usr, db, file); r != 0) return r;
  }
  Status s(usr);
  ddudb1_c(s.data(), db.id(), 0, file.bytes.data(), file.length, 0);
  return s.result() == no_row ? alter_databank::no_databank : s.result();
}

std::int32_t new_size(std::int32_t usr, const Databank& db, std::int32_t size) {
  if (!db.online()) return diagnosed(usr, databank_code::offline_databank, db.id(), -1);
  FileRecord record(usr, db.id(), db.sequence(), db.type(), size, db.name, db.shadow, db.file);
  if (const std::int32_t r = old_version_passes(record.run(function::resize)); r < 0) return file_failure(usr, r);
  close_block(release_one, db.id());
  return 0;
}

std::int32_t run_alter_databank(std::int32_t usr, const std::int32_t* area, const Name& name, const FileName& file,
                            std::int32_t size, std::int32_t type) {
  namespace ad = alter_databank;
  Databank db;
  if (const std::int32_t r = read_databank(usr, name, db); r != 0) return r == no_row ? ad::no_databank : r;
  if (!db.owner.same_as(ident_name(area))) return ad::no_databank;
  if (type != 0) return new_type(usr, db, type);
  if (!file.empty()) return new_file_name(usr, db, file);
  if (size > 0) return new_size(usr, db, size);
  return code::invalid_parameter;
}

// --- CREATE SHADOW --------------------------------------------------------------------------

// Closes shadow file `seqno` of the databank whose block is `dcb` and removes the file: 0 or
// the kernel's failure.
std::int32_t remove_shadow_file(std::int32_t dcb, std::int32_t lid, std::int32_t seqno) {
  namespace cr = kernel::close_request;
  std::array<std::int32_t, cr::words> r{};
  r[cr::mode] = kernel::databank_close::remove_file;
  r[cr::entry] = pool_record(dcb)[exec::dcb::did];
  r[cr::id] = lid;
  r[cr::sequence] = seqno;
  dkcld1(r.data());
  return r[cr::mode] < 0 ? services::dbfiles::code::rebase(r[cr::mode]) : 0;
}

// The databank held for the shadow's creation: opened for the session (a user databank) or
// reached in the system's exclusive mode (a system databank).
class HeldDatabank {
 public:
  HeldDatabank(std::int32_t usr, const Databank& db) : usr_(usr), db_(db) {}

  // 0, create_shadow::lob_directory, or the failure of the open.
  std::int32_t take() {
    if (!db_.system()) {
      if (const std::int32_t r = open_for_session(usr_, open_exclusive, db_.id(), &dcb_); r != 0) return r;
      held_ = true;
      if (pool_record(dcb_)[exec::dcb::lobdir_tcb] != 0) return create_shadow::lob_directory;
      return 0;
    }
    if (const std::int32_t r = open_for_session(usr_, look_up, logdb); r != 0) return r;
    if (const std::int32_t r = system_mode(usr_, take_system); r != 0) return r;
    held_ = true;
    return open_for_session(usr_, look_up, db_.id(), &dcb_);
  }
  // Closes the shadow file `seqno` that this statement made and removes it.
  void remove_file(std::int32_t seqno) const { remove_shadow_file(dcb_, db_.id(), seqno); }
  // The release after a failure.
  void give_up() {
    if (!held_) return;
    held_ = false;
    db_.system() ? system_mode(usr_, give_system_back) : close_for_session(usr_, close_plain, db_.id());
  }
  // The release after the shadow was made: 0 or the first failure. A system databank's
  // shadow file is opened again for the system before the exclusive mode ends.
  std::int32_t release(FileRecord& record, std::int32_t seqno) {
    held_ = false;
    if (!db_.system()) return close_for_session(usr_, close_plain, db_.id());
    std::int32_t r = close_for_session(usr_, close_plain, db_.id(), seqno);
    if (r == 0 && (r = std::min(record.request(function::open_shared_shadow), 0)) != 0) {
      diagnosed(usr_, databank_code::cannot_open, db_.id(), -1);
    }
    const std::int32_t given = system_mode(usr_, give_system_back);
    return r != 0 ? r : given;
  }

 private:
  std::int32_t usr_;
  const Databank& db_;
  std::int32_t dcb_ = 0;
  bool held_ = false;
};

// The databank's size in pages, as its file has them.
std::int32_t databank_pages(std::int32_t usr, const Databank& db, std::int32_t* pages) {
  namespace sr = rq::size_record;
  std::array<std::int32_t, sr::words> r{};
  r[sr::session] = usr;
  auto* name = reinterpret_cast<std::uint8_t*>(&r[sr::name]);
  std::fill_n(name, sr::name_bytes, ' ');
  std::copy_n(db.name.bytes.begin(), db.name.length, name);
  dssize3(r.data());
  *pages = r[sr::more_figures];
  return r[sr::status];
}

// Step 5, repeated on conflict: the shadow's catalog rows and its storage operation.
std::int32_t shadow_rows(std::int32_t usr, const Databank& db, const Name& shadow, const FileName& file,
                         std::int32_t seqno, FileRecord& record) {
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  {
    namespace df = pr::records::databank_file;
    std::array<std::int32_t, df::words> row{};
    row[df::id] = db.id();
    row[df::sequence] = seqno;
    row[df::kind] = db.type();
    row[df::name_length] = db.name.length;
    row[df::shadow_length] = shadow.length;
    row[df::file_length] = file.length;
    Status s(usr);
    ddidb1(s.data(), row.data(), db.name.bytes.data(), shadow.bytes.data(), file.bytes.data());
    if (s.result() != 0) return s.result();
  }
  if (const std::int32_t r = insert_object(usr, db.owner, shadow, catalog_object::shadow, id); r != 0) return r;
  {
    Status s(usr);
    ddisy1_c(s.data(), id, db.id());
    if (s.result() != 0) return s.result();
  }
  auto tda = name_record(so::op::file_text);
  tda[1] = seqno;
  tda[2] = 0;
  tda[so::text_length_tda_word] = file.length;
  tda[exec::tda::lid] = db.id();
  Status s(usr);
  dsloc2(s.data(), tda.data(), record.names());
  return s.result() < 0 ? s.result() : 0;
}

std::int32_t run_create_shadow(std::int32_t usr, const std::int32_t* area, const Name& shadow, const Name& name,
                           const FileName& file) {
  namespace cs = create_shadow;
  if (const std::int32_t r = privilege_test(usr, area, shadow_usage, cs::no_privilege); r != 0) return r;
  std::int32_t seqno = 0;
  {
    std::array<std::int32_t, sf::words> f{};
    f[sf::name_length] = name.length;
    f[sf::shadow_length] = shadow.length;
    Name n = name;
    Name sh = shadow;
    std::array<std::uint8_t, file_name_bytes> found_file{};
    Status s(usr, 2);
    ddgds1(s.data(), f.data(), n.bytes.data(), sh.bytes.data(), found_file.data());
    if (s.result() == duplicate) return cs::name_taken;
    if (s.result() == no_row) return cs::no_databank;
    if (s.result() != 0) return s.result();
    seqno = f[sf::sequence];
  }
  Databank db;
  if (const std::int32_t r = read_databank(usr, name, db); r != 0) return r == no_row ? cs::no_databank : r;
  if (!db.online()) return diagnosed(usr, databank_code::offline_databank, db.id(), -1);
  if (db.type() != trans_type && db.type() != log_type) return cs::not_logged;

  if (const std::int32_t c = commit(usr); c != 0) return after_begin(usr, c);
  HeldDatabank held(usr, db);
  // A failure from here on gives the databank up and begins a new DDL transaction.
  const auto failed = [&](std::int32_t error) {
    held.give_up();
    return after_begin(usr, error);
  };
  if (const std::int32_t r = held.take(); r != 0) return failed(r);
  if (const std::int32_t b = begin_ddl(usr); b != 0) return failed(b);
  dstpsynch2_c(usr, shadow_change_type);
  {
    Status s(usr);
    ddaob1_c(s.data(), db.id());
    if (s.result() != 0) {
      rollback(usr);
      return failed(s.result() == duplicate ? cs::name_taken : s.result());
    }
  }
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  std::int32_t pages = 0;
  if (const std::int32_t r = databank_pages(usr, db, &pages); r != 0) return failed(r);
  FileRecord record(usr, db.id(), seqno, shadow_kind, pages, db.name, shadow, file);
  if (const std::int32_t r = record.request(function::create); r != 0) {
    diagnosed(usr, databank_code::cannot_open, db.id(), -1);
    return failed(r);
  }
  // From here on a failure also takes the new shadow file away again.
  const auto failed_with_file = [&](std::int32_t error) {
    held.remove_file(seqno);
    return failed(error);
  };
  {
    namespace cr = rq::copy_record;
    std::array<std::int32_t, cr::words> copy{};
    copy[cr::session] = usr;
    copy[cr::source_lid] = db.id();
    copy[cr::source_seqno] = db.sequence();
    copy[cr::target_lid] = db.id();
    copy[cr::target_seqno] = seqno;
    dscpd3(copy.data());
    if (copy[cr::status] != 0) return failed_with_file(copy[cr::status]);
  }
  std::int32_t c = conflict;
  while (c == conflict) {
    if (const std::int32_t b = begin_ddl(usr); b != 0) return failed_with_file(b);
    if (db.system()) dstpsynch2_c(usr, shadow_change_type);
    if (const std::int32_t r = shadow_rows(usr, db, shadow, file, seqno, record); r != 0) {
      rollback(usr);
      return failed_with_file(r == duplicate ? cs::name_taken : r);
    }
    c = commit(usr);
  }
  if (c != 0) return failed_with_file(c);
  if (const std::int32_t r = held.release(record, seqno); r != 0) return after_begin(usr, r);
  return begin_ddl(usr);
}

// --- ALTER SHADOW ---------------------------------------------------------------------------

// A shadow as ddgds1 finds it by its name.
struct Shadow {
  std::array<std::int32_t, sf::words> record{};
  Name databank;
  Name name;
  FileName file;
  std::int32_t id() const { return record[sf::id]; }
  std::int32_t sequence() const { return record[sf::sequence]; }
};

// The shadow named `name`: 0, no_row when there is none or the name is a master file's, or
// an error.
std::int32_t read_shadow(std::int32_t usr, const Name& name, Shadow& shadow) {
  shadow.name = name;
  shadow.record[sf::shadow_length] = name.length;
  Name asked = name;
  Status s(usr);
  ddgds1(s.data(), shadow.record.data(), shadow.databank.bytes.data(), asked.bytes.data(), shadow.file.bytes.data());
  if (s.result() != 0) return s.result();
  shadow.databank.length = shadow.record[sf::found_name_length];
  shadow.file.length = shadow.record[sf::file_length];
  return shadow.record[sf::master] != 0 ? no_row : 0;
}

// One change of the shadow's row: 0, alter_shadow::no_shadow, or an error.
std::int32_t change_shadow(std::int32_t usr, const Shadow& shadow, std::int32_t online, const FileName* file) {
  std::array<std::int32_t, sc::words> change{shadow.id(), shadow.sequence(), shadow.name.length,
                                             file != nullptr ? file->length : 0};
  const FileName none;
  Status s(usr);
  ddush1(s.data(), change.data(), shadow.name.bytes.data(), &online, (file != nullptr ? *file : none).bytes.data());
  return s.result() == no_row ? alter_shadow::no_shadow : s.result();
}

std::int32_t shadow_file_name(std::int32_t usr, const Shadow& shadow, bool online, const FileName& file) {
  if (online) {
    FileRecord record(usr, shadow.id(), shadow.sequence(), shadow_kind, 0, shadow.databank, shadow.name, file);
    if (const std::int32_t r = old_version_passes(record.run(function::open_shadow)); r < 0)
      return file_failure(usr, r);
    if (const std::int32_t r = write_state_mark(usr, shadow.id()); r != 0) return r;
    if (const std::int32_t c = commit(usr); c != 0) return after_begin(usr, c);
    close_for_session(usr, close_ddl, shadow.id());
    if (const std::int32_t b = begin_ddl(usr); b != 0) return b;
    if (const std::int32_t r = old_version_passes(record.run(function::open_shadow)); r < 0)
      return file_failure(usr, r);
    if (const std::int32_t r = stack_databank(usr, shadow.id(), shadow.databank); r != 0) return r;
  }
  return change_shadow(usr, shadow, sc::online_unchanged, &file);
}

std::int32_t shadow_size(std::int32_t usr, const Shadow& shadow, std::int32_t size) {
  FileRecord record(usr, shadow.id(), shadow.sequence(), shadow_kind, size, shadow.databank, shadow.name,
                    shadow.file);
  if (const std::int32_t r = old_version_passes(record.run(function::resize)); r < 0) return file_failure(usr, r);
  close_block(discard, shadow.id());
  return 0;
}

std::int32_t shadow_becomes_master(std::int32_t usr, const Shadow& shadow, bool online) {
  if (!online) {
    if (const std::int32_t r = change_shadow(usr, shadow, sc::online, nullptr); r != 0) return r;
    if (const std::int32_t r = commit_and_begin(usr); r != 0) return r;
    FileRecord again(usr, shadow.id(), shadow.sequence(), shadow_kind, 0, shadow.databank, shadow.name,
                     shadow.file);
    again.block()[fb::function] = 1;
    dsrsd3(again.block());
    if (const std::int32_t failure = again.block()[fb::function]; failure < 0) {
      rollback(usr);
      if (const std::int32_t b = begin_ddl(usr); b != 0) return b;
      if (const std::int32_t r = change_shadow(usr, shadow, sc::offline, nullptr); r != 0) return r;
      if (const std::int32_t r = commit_and_begin(usr); r != 0) return r;
      return failure;
    }
  }
  if (const std::int32_t c = commit(usr); c != 0) return after_begin(usr, c);
  FileRecord record(usr, shadow.id(), shadow.sequence(), shadow_kind, 0, shadow.databank, shadow.name, shadow.file);
  if (const std::int32_t r = record.run(function::open_shadow); r < 0) return after_begin(usr, file_failure(usr, r));
  std::int32_t c = conflict;
  while (c == conflict) {
    std::int32_t r = begin_ddl(usr);
    if (r == 0) r = write_state_mark(usr, shadow.id());
    if (r == 0) r = change_shadow(usr, shadow, sc::online_unchanged, nullptr);
    if (r != 0) {
      close_block(discard, shadow.id());
      return r;
    }
    c = commit(usr);
  }
  close_block(discard, shadow.id());
  const std::int32_t b = begin_ddl(usr);
  return c != 0 ? c : b;
}

std::int32_t run_alter_shadow(std::int32_t usr, const std::int32_t* area, const Name& name, const FileName& file,
                          std::int32_t size) {
  namespace as = alter_shadow;
  if (const std::int32_t r = privilege_test(usr, area, shadow_usage, as::no_privilege); r != 0) return r;
  Shadow shadow;
  if (const std::int32_t r = read_shadow(usr, name, shadow); r != 0) return r == no_row ? as::no_shadow : r;
  if (shadow.id() <= last_system_databank) return databank_code::system_shadow;
  const bool online = shadow.record[sf::online] != 0;
  const bool resize = file.empty() && size > 0;
  if (resize && !online) return diagnosed(usr, databank_code::offline_shadow, shadow.id(), shadow.sequence());
  Databank db;
  if (const std::int32_t r = read_databank(usr, shadow.databank, db); r != 0) return r == no_row ? as::no_shadow : r;
  if (!db.online()) return diagnosed(usr, databank_code::offline_databank, db.id(), -1);
  if (!file.empty()) return shadow_file_name(usr, shadow, online, file);
  if (resize) return shadow_size(usr, shadow, size);
  return shadow_becomes_master(usr, shadow, online);
}


// --- DROP SHADOW ----------------------------------------------------------------------------

constexpr std::int32_t open_no_lobdir = services::databanks::open_mode::exclusive_no_lobdir;
constexpr std::int32_t shadow_removed_operation = so::op::clear_restart_18;

// The databank of a shadow being dropped, held while its file goes: a user databank opened
// for the session, a system databank in the system's exclusive mode. Without it only the
// catalog rows go.
class ShadowBank {
 public:
  ShadowBank(std::int32_t usr, std::int32_t lid) : usr_(usr), lid_(lid) {}
  // 0 (held or not), or the failure that ends the statement.
  std::int32_t take() {
    if (!system()) {
      const std::int32_t r = open_for_session(usr_, open_no_lobdir, lid_, &dcb_);
      if (r == drop_shadow::locked) return r;
      held_ = r == 0;
      return 0;
    }
    if (open_for_session(usr_, look_up, logdb) != 0) return 0;
    if (const std::int32_t r = system_mode(usr_, take_system); r != 0) return r;
    held_ = true;
    return open_for_session(usr_, look_up, lid_, &dcb_);
  }
  bool held() const { return held_; }
  std::int32_t remove_file(std::int32_t seqno) const { return remove_shadow_file(dcb_, lid_, seqno); }
  // 0 or the release's failure.
  std::int32_t release() {
    if (!held_) return 0;
    held_ = false;
    return system() ? system_mode(usr_, give_system_back) : close_for_session(usr_, close_plain, lid_);
  }

 private:
  bool system() const { return lid_ <= last_system_databank; }
  std::int32_t usr_;
  std::int32_t lid_;
  std::int32_t dcb_ = 0;
  bool held_ = false;
};

// The steps repeated on conflict: the state mark, the shadow's catalog rows and the storage
// operation that records the removal.
std::int32_t shadow_removal(std::int32_t usr, const Shadow& shadow, bool storage) {
  if (storage) {
    if (const std::int32_t r = write_state_mark(usr, shadow.id(), shadow.sequence()); r != 0) return r;
  }
  {
    Status s(usr);
    dddsh1_c(s.data(), shadow.id(), shadow.sequence(), shadow.name.bytes.data(), shadow.name.length);
    if (s.result() == no_row) return drop_shadow::not_found;
    if (s.result() != 0) return s.result();
  }
  if (!storage) return 0;
  FileRecord record(usr, shadow.id(), shadow.sequence(), shadow_kind, 0, shadow.databank, shadow.name, shadow.file);
  auto tda = name_record(shadow_removed_operation);
  tda[exec::tda::get_function] = shadow.sequence();
  tda[exec::tda::lid] = shadow.id();
  Status s(usr);
  dsloc2(s.data(), tda.data(), record.names());
  return s.result() < 0 ? s.result() : 0;
}

std::int32_t run_drop_shadow(std::int32_t usr, const std::int32_t* area, const Name& name) {
  namespace ds = drop_shadow;
  if (const std::int32_t r = privilege_test(usr, area, shadow_usage, ds::no_privilege); r != 0) return r;
  Shadow shadow;
  if (const std::int32_t r = read_shadow(usr, name, shadow); r != 0) return r == no_row ? ds::not_found : r;
  if (const std::int32_t c = commit(usr); c != 0) return after_begin(usr, c);
  ShadowBank bank(usr, shadow.id());
  if (const std::int32_t r = bank.take(); r != 0) return after_begin(usr, r);
  // A failure from here on gives the databank up and begins a new DDL transaction.
  const auto failed = [&](std::int32_t error) {
    bank.release();
    return after_begin(usr, error);
  };
  std::int32_t c = conflict;
  while (c == conflict) {
    if (const std::int32_t b = begin_ddl(usr); b != 0) {
      bank.release();
      return b;
    }
    if (const std::int32_t r = shadow_removal(usr, shadow, bank.held()); r != 0) {
      rollback(usr);
      return failed(r);
    }
    c = commit(usr);
  }
  if (c != 0) return failed(c);
  if (bank.held()) {
    if (const std::int32_t r = bank.remove_file(shadow.sequence()); r != 0) return failed(r);
    if (const std::int32_t r = bank.release(); r != 0) return after_begin(usr, r);
  }
  return begin_ddl(usr);
}

}  // namespace tavik::dictionary::executors::databank_steps

namespace ex = tavik::dictionary::executors;
namespace dbs = tavik::dictionary::executors::databank_steps;

TAVIK_API void v82_ddcdb3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* file, const std::int32_t* file_length, const std::int32_t* size,
                          const std::int32_t* type) {
  const auto n = ex::Name::of(name, name_length);
  const auto f = dbs::FileName::of(file, file_length);
  const bool valid = n && !n->empty() && f && !f->empty() && size != nullptr && type != nullptr &&
                     *type >= dbs::null_type && *type <= dbs::log_type;
  ex::execute(status, valid,
              [&](std::int32_t* area) { return dbs::run_create_databank(status[1], area, *n, *f, *size, *type); });
}

TAVIK_API void v82_ddadb3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* file, const std::int32_t* file_length, const std::int32_t* size,
                          const std::int32_t* type) {
  const auto n = ex::Name::of(name, name_length);
  const auto f = dbs::FileName::of(file, file_length);
  const bool valid = n && !n->empty() && f && size != nullptr && type != nullptr;
  ex::execute(status, valid,
              [&](std::int32_t* area) { return dbs::run_alter_databank(status[1], area, *n, *f, *size, *type); });
}

TAVIK_API void v82_ddcsh3(std::int32_t* status, const std::uint8_t* shadow, const std::int32_t* shadow_length,
                          const std::uint8_t* databank, const std::int32_t* databank_length,
                          const std::uint8_t* file, const std::int32_t* file_length) {
  const auto s = ex::Name::of(shadow, shadow_length);
  const auto d = ex::Name::of(databank, databank_length);
  const auto f = dbs::FileName::of(file, file_length);
  const bool valid = s && !s->empty() && d && !d->empty() && f && !f->empty();
  ex::execute(status, valid, [&](std::int32_t* area) { return dbs::run_create_shadow(status[1], area, *s, *d, *f); });
}

TAVIK_API void v82_ddash3(std::int32_t* status, const std::uint8_t* shadow, const std::int32_t* shadow_length,
                          const std::uint8_t* file, const std::int32_t* file_length, const std::int32_t* size) {
  const auto s = ex::Name::of(shadow, shadow_length);
  const auto f = dbs::FileName::of(file, file_length);
  const bool valid = s && !s->empty() && f && size != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) { return dbs::run_alter_shadow(status[1], area, *s, *f, *size); });
}

TAVIK_API void dddsh2_c(std::int32_t* status, const std::uint8_t* shadow, std::int32_t shadow_length) {
  const auto s = ex::Name::of(shadow, shadow_length);
  ex::execute(status, s && !s->empty(), [&](std::int32_t* area) { return dbs::run_drop_shadow(status[1], area, *s); });
}
