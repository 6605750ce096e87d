// RESTORE of a databank (databank_restore.h).
//
// Choices:
// - The incremental file is taken as the statement names it.
// - A bound shorter than its form gives the digits it has; the missing ones are those of a
//   missing bound ("0" below, "9" above).
#include "dictionary/executors/databank_restore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/schemata.h"
#include "server/requests/databank_requests.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/restore/restore.h"
#include "services/restore/restore_layout.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::executors::restore_steps {

namespace rs = restore;
namespace ut = services::dbfiles::utility_block;
namespace rb = services::restore::restore_block;
namespace sf = primitives::records::shadow_file;
namespace cb = services::databanks::close_block;
namespace om = services::databanks::open_mode;
using namespace databank_steps;

constexpr std::int32_t sysdb = services::dbfiles::sysdb;
constexpr std::int32_t logdb = services::dbfiles::logdb;
constexpr std::int32_t backup_privilege = 10;
constexpr std::int32_t old_version = services::dbfiles::code::old_version;
constexpr std::int32_t restore_synchronisation = 128;
constexpr std::int32_t take_system = 1;
constexpr std::int32_t give_system_back = 3;
constexpr std::int32_t close_copy = 3;
constexpr std::int32_t close_ddl = 1;
constexpr std::int32_t existing_file = 2;
constexpr std::int32_t shadow_file = 9;
constexpr std::int32_t plain_kind = 1;
// Mode words for dsres2. For dsrst2 the same word carries the length of the upper bound instead.
constexpr std::int32_t from_file = 1;
constexpr std::int32_t from_log = 0;
constexpr std::string_view incremental_name = "incrementalbackup";

// A file request's failure, or 0.
std::int32_t file_request(FileRecord& record, std::int32_t function) {
  // Positive results become 0, so callers can test for != 0: 5 gives 0, -3 stays -3.
  return std::min(record.request(function), 0);
}

// The result is dropped, so a failed close changes neither a restore's success nor the error being
// returned.
void close_block(std::int32_t lid) {
  std::array<std::int32_t, cb::words> c{close_ddl, lid, cb::release_one};
  dscdb2(c.data());
}

// A copy of the databank as its catalog row gives it.
struct Copy {
  std::int32_t sequence = 0;
  bool master = false;
  Name shadow;
  FileName file;
};

// The copies of the databank in copy-number order: 0 or the error. They are read while the
// statement's transaction runs, before the restore ends it.
std::int32_t read_copies(std::int32_t usr, const Databank& db, std::vector<Copy>& out) {
  for (std::int32_t first = 1;; first = 0) {
    std::array<std::int32_t, sf::words> row{};
    row[sf::name_length] = db.name.length;
    Name name = db.name;
    Copy copy;
    Status s(usr, first);
    // The names are written straight into the copy, but their lengths come back in the row and
    // must be taken over afterwards.
    ddgds1(s.data(), row.data(), name.bytes.data(), copy.shadow.bytes.data(), copy.file.bytes.data());
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    copy.shadow.length = row[sf::found_shadow_length];
    copy.file.length = row[sf::file_length];
    copy.sequence = row[sf::sequence];
    copy.master = row[sf::master] != 0;
    // Master and offline copies are kept as well; the users of the list pick out what they need.
    out.push_back(copy);
  }
}

// The shadows of the databank made again from its restored master.
std::int32_t rebuild_shadows(std::int32_t usr, const Databank& db, const std::vector<Copy>& copies) {
  // Asked after the restore, so the shadows are made with the page count of the restored databank.
  std::array<std::int32_t, 4> q{0, usr, db.id(), -1};
  std::int32_t used = 0;
  std::int32_t pages = 0;
  dssiz2(q.data(), &used, &pages);
  if (q[0] < 0) return q[0];
  for (const Copy& c : copies) {
    if (c.master) continue;
    // Each shadow file is made under its catalog name and copy number before pages are copied into
    // it. The first failure stops the loop and leaves the later shadows not rebuilt.
    FileRecord record(usr, db.id(), c.sequence, services::dbfiles::file_kind::shadow, pages, db.name,
                      c.shadow, c.file);
    if (const std::int32_t r = file_request(record, shadow_file); r != 0) return r;
    namespace cr = server::requests::copy_record;
    std::array<std::int32_t, cr::words> copy{};
    copy[cr::session] = usr;
    // Source and target share the databank's id; the copy number alone tells them apart, which is
    // why the master is skipped above.
    copy[cr::source_lid] = db.id();
    copy[cr::source_seqno] = db.sequence();
    copy[cr::target_lid] = db.id();
    copy[cr::target_seqno] = c.sequence;
    dscpd3(copy.data());
    if (copy[cr::status] != 0) return copy[cr::status];
  }
  return 0;
}

// A missing bound is nullopt. The views point into the caller's texts, which must outlive the
// restore.
struct Bounds {
  std::optional<std::string_view> lower;
  std::optional<std::string_view> upper;
  bool any() const { return lower || upper; }
};

// Checks the request and reads the copies within the statement's transaction, then ends that
// transaction, because the restore runs outside it. SYSDB is taken through system mode, any other
// databank through an exclusive open and a DDL lock. After the sequence check come the restore,
// the shadows if the log was the source, the release, and a new transaction for the caller.
std::int32_t run_restore(std::int32_t usr, std::int32_t* area, const Name& name,
                         const std::optional<FileName>& incremental, const Bounds& bounds) {
  Databank db;
  if (const std::int32_t r = read_databank(usr, name, db); r != 0) return r == no_row ? rs::no_databank : r;
  if (!db.owner.same_as(ident_name(area))) {
    if (const std::int32_t r = privilege_test(usr, area, backup_privilege, rs::no_privilege); r != 0) return r;
  }
  // Time bounds apply to a restore from the log alone.
  if (incremental && bounds.any()) return rs::not_implemented;
  std::vector<Copy> copies;
  if (const std::int32_t r = read_copies(usr, db, copies); r != 0) return r;
  const bool system = db.id() == sysdb;
  bool system_taken = false;
  bool databank_open = false;
  std::int32_t incremental_lid = 0;
  // Releases whatever the flags show as held at the time of the call, then lets after_begin deal
  // with the transaction and the error. Each new resource needs its flag set right after it is
  // taken.
  const auto failed = [&](std::int32_t error) {
    if (databank_open) close_block(db.id());
    if (incremental_lid != 0) close_block(incremental_lid);
    if (system_taken) system_mode(usr, give_system_back);
    return after_begin(usr, error);
  };
  // The copy number that dsgds2 reports for SYSDB, if any. old_version is accepted as well, since
  // a file put back from a backup may be older than expected. For other results db.sequence() is
  // used further down.
  std::optional<std::int32_t> kept_copy;
  if (system) {
    std::array<std::int32_t, 5> q{0, usr, sysdb, 0, -1};
    dsgds2(q.data());
    if (q[0] >= 0 || q[0] == old_version) kept_copy = q[4];
    rollback(usr);
  } else {
    // The file in place may be older than the log's registry knows it (a backup copied
    // back), which only the file request opens: it takes the file again from the catalog
    // row and holds the databank alone, as the restore services want it. The lock for DDL
    // then takes the open databank into the transaction.
    FileRecord record(usr, db.id(), -1, db.type(), 0, db.name, db.shadow.empty() ? db.name : db.shadow,
                      db.file);
    // databank_open is still false here, so the failure handler does not close a databank that was
    // never opened.
    if (const std::int32_t r = file_request(record, existing_file); r != 0) {
      rollback(usr);
      return failed(r);
    }
    databank_open = true;
    std::array<std::int32_t, ut::values> lock{};
    lock[ut::session] = usr;
    lock[ut::lid] = db.id();
    dslom2(lock.data());
    if (lock[ut::mode] < 0) {
      rollback(usr);
      return failed(lock[ut::mode]);
    }
    // The synchronisation is requested before the commit, while the transaction is still there.
    // The commit ends the transaction but not the open: databank_open stays true until the release
    // at the end.
    dstpsynch2_c(usr, restore_synchronisation);
    if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  }
  if (system) {
    // LOGDB is opened before the system is taken, and system_taken is set after that succeeds, so
    // a failure in either step gives nothing back.
    if (const std::int32_t r = open_for_session(usr, om::look_up, logdb); r != 0) return failed(r);
    if (const std::int32_t r = system_mode(usr, take_system); r != 0) return failed(r);
    system_taken = true;
    // Shadows other than the kept one are closed; the master is always passed over. With a master
    // and shadows 1 and 2, and 1 kept, just 2 is closed.
    const std::int32_t keep = kept_copy.value_or(db.sequence());
    for (const Copy& c : copies) {
      if (c.master || c.sequence == keep) continue;
      if (const std::int32_t r = close_for_session(usr, close_copy, db.id(), c.sequence); r != 0) return failed(r);
    }
  }
  {
    std::int32_t first = 0;
    std::int32_t second = 0;
    Status s(usr);
    const std::int32_t offset = 0;
    dsidb2(s.data(), &first, &second, db.name.bytes.data(), &offset, &db.name.length);
    if (s.result() < 0) return failed(s.result());
    // With first = 10, a second of 8 is refused for both kinds of restore, since 9 < 10. A second
    // of 9 or 10 passes for the log but is refused for an incremental file, and 11 passes for
    // both.
    if (second + 1 < first || (incremental && second <= first)) return failed(rs::wrong_sequence);
  }
  if (incremental) {
    // An existing file is opened here, not made. Its id is unknown beforehand, so -1 goes in and
    // lid() gives it afterwards; once non-zero, it also makes the failure handler close the file.
    FileRecord record(usr, -1, -1, plain_kind, 0, Name::of(incremental_name), Name{}, *incremental);
    if (const std::int32_t r = file_request(record, existing_file); r != 0) return failed(r);
    incremental_lid = record.lid();
  }
  {
    std::array<std::int32_t, rb::words> r{};
    r[rb::mode] = incremental ? from_file : from_log;
    r[rb::session] = usr;
    r[rb::lid] = db.id();
    r[rb::seqno] = db.sequence();
    r[rb::backup_lid] = incremental_lid;
    // An absent bound becomes sixteen "0" or sixteen "9" digits, so that side of the range stays
    // open. A lower bound of "2024-05" gives 2024050000000000.
    const Stamp low = restore::bound_digits(bounds.lower.value_or(""), '0');
    const Stamp high = restore::bound_digits(bounds.upper.value_or(""), '9');
    std::copy(low.begin(), low.end(), reinterpret_cast<std::uint8_t*>(&r[rb::low]));
    std::copy(high.begin(), high.end(), reinterpret_cast<std::uint8_t*>(&r[rb::high]));
    if (bounds.any()) {
      // Replaces the mode set above with the length of the upper text: 22 for a full time stamp, 0
      // when just a lower bound is given.
      r[rb::mode] = static_cast<std::int32_t>(bounds.upper.value_or("").size());
      dsrst2(r.data());
    } else {
      dsres2(r.data());
    }
    // Both services return their result in the mode word, so it must be read before the block is
    // used again.
    if (r[rb::mode] < 0) return failed(r[rb::mode]);
  }
  // Shadows are rebuilt while the databank is still held, since its pages are the source of the
  // copy. An incremental restore leaves them alone and just closes its file.
  if (!incremental) {
    if (const std::int32_t r = rebuild_shadows(usr, db, copies); r != 0) return failed(r);
  } else {
    close_block(incremental_lid);
    incremental_lid = 0;
  }
  // The flags are cleared along with the release, so they keep matching what is held. The results
  // of the release are not looked at.
  if (system) {
    system_taken = false;
    system_mode(usr, give_system_back);
  } else {
    databank_open = false;
    close_block(db.id());
  }
  // The statement's transaction ended before the restore, so a new one is needed for the catalog
  // change below and for the caller to end.
  if (const std::int32_t b = begin_ddl(usr); b != 0) return b;
  // A restore cut off at a time bound may leave the constraints out of step with the data, so
  // ddutl1_c marks them. Negative results alone are errors.
  if (bounds.any()) {
    Status s(usr);
    ddutl1_c(s.data(), db.id());
    if (s.result() < 0) return s.result();
  }
  return 0;
}

// A null pointer or a length of 0 or less means not given. The view does not copy the text.
std::optional<std::string_view> text_of(const std::uint8_t* text, const std::int32_t* length) {
  if (text == nullptr || length == nullptr || *length <= 0) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(*length));
}

}  // namespace tavik::dictionary::executors::restore_steps

namespace tavik::dictionary::executors::restore {

std::array<std::uint8_t, 16> bound_digits(std::string_view text, char fill) {
  std::array<std::uint8_t, 16> s{};
  s.fill(static_cast<std::uint8_t>(fill));
  // Positions of the digits in the text, passing over the separators at 4, 7, 10, 13, 16 and 19.
  // "2024-05-17 09" with fill '9' gives 2024051709999999.
  constexpr std::array<std::size_t, 16> from = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21};
  for (std::size_t k = 0; k < from.size(); ++k) {
    // Characters are taken as they are, without a test for digits. Text beyond position 21 is
    // ignored.
    if (from[k] < text.size()) s[k] = static_cast<std::uint8_t>(text[from[k]]);
  }
  return s;
}

}  // namespace tavik::dictionary::executors::restore

TAVIK_API void v82_ddres3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* incremental_file, const std::int32_t* incremental_length,
                          const std::uint8_t* lower, const std::int32_t* lower_length, const std::uint8_t* upper,
                          const std::int32_t* upper_length) {
  namespace ex = tavik::dictionary::executors;
  namespace steps = ex::restore_steps;
  const auto n = ex::Name::of(name, name_length);
  std::optional<ex::databank_steps::FileName> file;
  // run_restore is handed *n, so the lambda below must not run when this is false; execute
  // receives it for that purpose.
  bool valid = n && !n->empty();
  // A length of 0 or less means no incremental file, while a name that is given but cannot be read
  // makes the whole call invalid.
  if (incremental_length != nullptr && *incremental_length > 0) {
    file = ex::databank_steps::FileName::of(incremental_file, incremental_length);
    valid = valid && file.has_value();
  }
  const steps::Bounds bounds{steps::text_of(lower, lower_length), steps::text_of(upper, upper_length)};
  ex::execute(status, valid,
              [&](std::int32_t* area) { return steps::run_restore(status[1], area, *n, file, bounds); });
}
