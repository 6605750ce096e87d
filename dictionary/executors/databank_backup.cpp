// CREATE BACKUP of one databank (databank_backup.h).
//
// Choices:
// - File names are taken as the statement gives them and compared as blank-padded texts.
// - The backup and incremental files are new databank files of their own; after a failure a
//   file that was made is closed and left on disk.
#include "dictionary/executors/databank_backup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/databank_state.h"
#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/online_backup.h"
#include "dictionary/primitives/schemata.h"
#include "server/requests/databank_requests.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::executors::backup_steps {

namespace bk = backup;
namespace ut = services::dbfiles::utility_block;
namespace sf = primitives::records::shadow_file;
namespace cb = services::databanks::close_block;
using namespace databank_steps;

// When dstpscope2_c reports this scope, create_backup passes the databank to the running online
// backup and makes no file itself.
constexpr std::int32_t backup_scope = 4;
constexpr std::int32_t backup_privilege = 10;
constexpr std::int32_t sysdb = services::dbfiles::sysdb;
constexpr std::int32_t create_file = 3;
constexpr std::int32_t plain_file = 1;
// Finished backup files are closed with close_discard. The failure path uses close_release, both
// for the databank and for a file left open.
constexpr std::int32_t close_discard = 1;
constexpr std::int32_t close_release = 0;
constexpr std::string_view backup_name = "backupdb";
constexpr std::string_view incremental_name = "incrementalbackup";

// The range starts at 2, so an id of 1 is not caught here; run_backup tests sysdb on its own
// because that databank may be backed up under conditions.
bool system_id(std::int32_t id) { return id >= 2 && id <= last_system_databank; }

// Compared as blank-padded texts.
bool same_file(const FileName& a, const FileName& b) {
  // Trailing blanks are dropped from both names before the bytes are compared, so "A.BAK" equals
  // "A.BAK  ", and a name of blanks alone becomes empty. Letter case counts. The views point into
  // the arguments, so no copy is made.
  const auto trimmed = [](const FileName& f) {
    std::int32_t n = f.length;
    while (n > 0 && f.bytes[n - 1] == ' ') --n;
    return std::string_view(reinterpret_cast<const char*>(f.bytes.data()), n);
  };
  return trimmed(a) == trimmed(b);
}

// The copy that a full backup is taken from: the master, or the databank's last online
// shadow in copy-number order.
struct Source {
  std::int32_t sequence = 0;
  Name name;
  bool shadow = false;
  bool last_offline = false;  // the last copy read is offline
};

// One pass over the copy rows does two jobs: it refuses a backup or incremental file that already
// belongs to a copy, and it picks the copy to read from. With a master, shadow 1 online and shadow
// 2 offline, the result is shadow 1 with last_offline set.
std::int32_t find_source(std::int32_t usr, const Databank& db, const std::optional<FileName>& backup_file,
                         const std::optional<FileName>& incremental_file, Source& source) {
  // The master is the starting choice and stays so if no online shadow turns up. Its name falls
  // back to the databank name when the shadow name is empty.
  source.sequence = db.sequence();
  source.name = db.shadow.empty() ? db.name : db.shadow;
  // `first` is 1 for the opening request and 0 for those that continue the scan. The row and names
  // are set up afresh each round because the request writes its results into them.
  for (std::int32_t first = 1;; first = 0) {
    std::array<std::int32_t, sf::words> row{};
    row[sf::name_length] = db.name.length;
    Name name = db.name;
    Name shadow;
    FileName file;
    Status s(usr, first);
    ddgds1(s.data(), row.data(), name.bytes.data(), shadow.bytes.data(), file.bytes.data());
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    shadow.length = row[sf::found_shadow_length];
    file.length = row[sf::file_length];
    // Offline copies are checked too, since their files also belong to the databank. This comes
    // before the choice below, so a clash on a later row still refuses the backup.
    if ((backup_file && same_file(*backup_file, file)) ||
        (incremental_file && same_file(*incremental_file, file)))
      return bk::file_in_use;
    // Overwritten on every row, so after the scan it tells the state of the last copy, which is
    // the master when there are no shadows.
    source.last_offline = row[sf::online] == 0;
    // There is no early exit: a later online shadow replaces an earlier one, which makes the last
    // in copy-number order win.
    if (row[sf::master] == 0 && row[sf::online] != 0) {
      source.sequence = row[sf::sequence];
      source.name = shadow;
      source.shadow = true;
    }
  }
}

// A new databank file for the backup: its id, or the failure.
std::int32_t new_file(std::int32_t usr, std::string_view databank, std::int32_t seqno, std::int32_t size,
                      const FileName& file, std::int32_t* id) {
  // The id goes in as -1 because the file has none yet; it is read back from the record after the
  // request.
  FileRecord record(usr, -1, seqno, plain_file, size, Name::of(databank), Name{}, file);
  // Negative results alone are failures. A positive one counts as success, and *id stays untouched
  // on failure.
  if (const std::int32_t r = record.request(create_file); r < 0) return r;
  *id = record.lid();
  return 0;
}

// The result of the close is not passed on, so a close that fails does not change what the caller
// returns.
void close_file(std::int32_t mode, std::int32_t lid) {
  std::array<std::int32_t, cb::words> c{mode, lid, cb::release_one};
  dscdb2(c.data());
}

// The incremental backup: the databank's log records up to the mark of `stamp`.
std::int32_t incremental_backup(std::int32_t usr, const Databank& db, const FileName& file,
                                const Stamp& stamp, std::int32_t* open_file) {
  // *open_file tells run_backup which file still needs closing. It is set as soon as the file
  // exists and cleared after the close, so an error return in between leaves the close to the
  // failure handler there.
  std::int32_t lid = 0;
  if (const std::int32_t r = new_file(usr, incremental_name, 0, 0, file, &lid); r != 0) return r;
  *open_file = lid;
  std::array<std::int32_t, ut::values> b{};
  b[ut::session] = usr;
  b[ut::lid] = lid;
  b[ut::source_lid] = db.id();
  // The 16 stamp bytes are laid over four consecutive words of the block, starting at ident,
  // without any conversion to numbers.
  std::copy_n(stamp.begin(), stamp.size(), reinterpret_cast<std::uint8_t*>(&b[ut::ident]));
  dscrb2(b.data());
  // The mode word also carries the result back; a negative value is the error.
  if (b[ut::mode] < 0) return b[ut::mode];
  close_file(close_discard, lid);
  *open_file = 0;
  return 0;
}

// The full backup: the source copy, page by page.
std::int32_t full_backup(std::int32_t usr, const Databank& db, const Source& source, const FileName& file,
                         std::int32_t* open_file) {
  std::array<std::int32_t, 4> q{0, usr, db.id(), source.sequence};
  std::int32_t used = 0;
  std::int32_t pages = 0;
  // The pages of the chosen source copy are counted first, because the new file is created with
  // that size.
  dssiz2(q.data(), &used, &pages);
  if (q[0] < 0) return q[0];
  std::int32_t lid = 0;
  if (const std::int32_t r = new_file(usr, backup_name, db.sequence(), pages, file, &lid); r != 0) return r;
  *open_file = lid;
  namespace cr = server::requests::copy_record;
  std::array<std::int32_t, cr::words> copy{};
  copy[cr::session] = usr;
  // Source and target differ in file id and perhaps in copy number. The target number must match
  // the one given to new_file, which is the databank's own, even when the pages come from a
  // shadow.
  copy[cr::source_lid] = db.id();
  copy[cr::source_seqno] = source.sequence;
  copy[cr::target_lid] = lid;
  copy[cr::target_seqno] = db.sequence();
  dscpd3(copy.data());
  if (copy[cr::status] != 0) return copy[cr::status];
  close_file(close_discard, lid);
  *open_file = 0;
  return 0;
}

// The steps inside the dictionary work: 0, a refusal, or an error.
std::int32_t run_backup(std::int32_t usr, std::int32_t* area, const Name& name,
                        const std::optional<FileName>& backup_file,
                        const std::optional<FileName>& incremental_file) {
  // All refusals come before the copy list, the databank's state or any file is touched. Their
  // order decides the answer: a user without the privilege gets no_privilege for LOGDB too, not
  // not_supported.
  if (!backup_file && !incremental_file) return bk::no_privilege;
  if (backup_file && incremental_file && same_file(*backup_file, *incremental_file)) return bk::same_file;
  Databank db;
  if (const std::int32_t r = read_databank(usr, name, db); r != 0) return r == no_row ? bk::no_databank : r;
  if (!db.owner.same_as(ident_name(area))) {
    if (const std::int32_t r = privilege_test(usr, area, backup_privilege, bk::no_privilege); r != 0)
      return r;
  }
  Source source;
  if (const std::int32_t r = find_source(usr, db, backup_file, incremental_file, source); r != 0) return r;
  if (system_id(db.id())) return bk::not_supported;
  // An incremental backup alone passes here, so SYSDB needs an online shadow just for a full one.
  if (db.id() == sysdb && backup_file && !source.shadow) return bk::sysdb_needs_shadow;

  free_copy_list(area);
  std::int32_t open_file = 0;
  bool marked = false;
  // Undoes what has been done so far, judged by `marked` and `open_file` at the time of the call.
  // The caller's error is returned unchanged, whatever the cleanup steps report.
  const auto failed = [&](std::int32_t error) {
    free_copy_list(area);
    if (marked) {
      if (source.shadow) {
        // The list was emptied above, so it now holds the source copy alone for ddrsd2. If listing
        // fails, that step is skipped, but the databank is still released.
        if (list_copy(area, db.id(), source.sequence, source.name, db.name) == 0) {
          std::array<std::int32_t, 2> s{0, usr};
          ddrsd2(s.data());
        }
        free_copy_list(area);
      }
      close_for_session(usr, close_release, db.id());
    }
    // Non-zero just for an unfinished file. When both files are wanted and the full backup fails,
    // the incremental file has already been closed.
    if (open_file != 0) close_file(close_release, open_file);
    begin_ddl(usr);
    return error;
  };
  // The copy must be listed before ddusd2, whose arguments carry a mode, a session and a stamp but
  // no databank.
  if (const std::int32_t r = list_copy(area, db.id(), source.sequence, source.name, db.name); r != 0)
    return failed(r);
  // A full backup marks the shadow if it reads from one and takes the master exclusively
  // otherwise. An incremental backup alone shares the databank, unless the last copy is offline,
  // which calls for exclusive use.
  std::int32_t mode = offline_mode::mark_shared;
  if (backup_file) {
    mode = source.shadow ? offline_mode::mark_shadow : offline_mode::mark_exclusive;
  } else if (source.last_offline) {
    mode = offline_mode::mark_exclusive;
  }
  // The same stamp serves the marking, the incremental file and the final ddurd2 call, so the log
  // records saved end at the very mark that is recorded.
  const Stamp stamp = mark_stamp(usr);
  {
    std::array<std::int32_t, 2> s{mode, usr};
    ddusd2(s.data(), stamp.data());
    if (s[0] != 0) return failed(s[0]);
    // Set after ddusd2 succeeds, so a failed marking is not undone.
    marked = true;
  }
  if (incremental_file) {
    if (const std::int32_t r = incremental_backup(usr, db, *incremental_file, stamp, &open_file); r != 0)
      return failed(r);
  }
  if (backup_file) {
    if (const std::int32_t r = full_backup(usr, db, source, *backup_file, &open_file); r != 0)
      return failed(r);
  }
  // This comes last because it makes old log records obsolete: both files must be complete by
  // then. online_first is used in exactly the case that was marked with mark_shadow.
  std::array<std::int32_t, 2> s{
      backup_file && source.shadow ? mark_mode::online_first : mark_mode::keep_offline, usr};
  ddurd2_c(s.data(), stamp.data());
  free_copy_list(area);
  return s[0];
}

// Takes one of two paths. Inside an online backup the databank is handed to ddcob3_c; otherwise
// run_backup is bracketed by ddbtr3 and ddetr3.
std::int32_t create_backup(std::int32_t usr, const Name& name, const std::optional<FileName>& backup_file,
                           const std::optional<FileName>& incremental_file) {
  if (dstpscope2_c(usr) == backup_scope) {
    // Tested first, so an incremental file is refused here even when a backup file comes with it.
    if (incremental_file) return bk::incremental_in_backup;
    if (!backup_file) return bk::no_privilege;
    std::array<std::int32_t, 2> s{online_backup::from_create_backup, usr};
    ddcob3_c(s.data(), name.bytes.data(), name.length, backup_file->bytes.data(), backup_file->length);
    return s[0];
  }
  {
    // If the work cannot be started there is nothing to end, so this returns without ddetr3.
    std::array<std::int32_t, 2> s{0, usr};
    ddbtr3(s.data());
    if (s[0] != 0) return s[0];
  }
  std::int32_t* area = work_area_of(usr);
  const std::int32_t r = area == nullptr ? primitives::code::no_work_area
                                         : run_backup(usr, area, name, backup_file, incremental_file);
  // Runs even without a work area. Any non-zero r, including positive refusals such as
  // no_databank, ends the work with 1. The first error wins; a failure of the ending itself shows
  // when r is 0.
  std::array<std::int32_t, 2> end{r != 0 ? 1 : 0, usr};
  ddetr3(end.data());
  return r != 0 ? r : end[0];
}

// A file name given: nullopt for a length of 0 or less; an invalid one is reported apart.
std::optional<FileName> given(const std::uint8_t* text, const std::int32_t* length, bool* valid) {
  if (length == nullptr || *length <= 0) return std::nullopt;
  auto f = FileName::of(text, length);
  // An invalid name also yields nullopt, so the flag tells it from one not given. It is never set
  // back to true, which lets one flag serve both file names.
  if (!f) *valid = false;
  return f;
}

}  // namespace tavik::dictionary::executors::backup_steps

TAVIK_API void v82_ddbck3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* backup_file, const std::int32_t* backup_length,
                          const std::uint8_t* incremental_file, const std::int32_t* incremental_length) {
  namespace ex = tavik::dictionary::executors;
  namespace steps = ex::backup_steps;
  bool valid = true;
  const auto n = ex::Name::of(name, name_length);
  const auto b = steps::given(backup_file, backup_length, &valid);
  const auto i = steps::given(incremental_file, incremental_length, &valid);
  // The system record is tested before the parameters, so a missing one hides an invalid name.
  if (tavik::services::stmtpool::system_record() == 0) {
    status[0] = tavik::services::dbfiles::code::invalid_system;
  } else if (!valid || !n || n->empty()) {
    status[0] = tavik::dictionary::primitives::code::invalid_parameter;
  } else {
    status[0] = steps::create_backup(status[1], *n, b, i);
  }
}
