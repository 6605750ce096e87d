// SET DATABASE (database_state.h).
#include "dictionary/executors/database_state.h"

#include <array>
#include <cstdint>

#include "dictionary/executors/databank_state.h"
#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/schemata.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_layout.h"
#include "server/requests/databank_requests.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::dictionary::executors::database_state_steps {

namespace sd = set_database;
namespace sy = exec::sys;
namespace ut = services::dbfiles::utility_block;
namespace sc = primitives::records::shadow_change;
namespace dd = primitives::records::databank_description;
namespace om = services::databanks::open_mode;
using namespace databank_steps;

constexpr std::int32_t sysdb = services::dbfiles::sysdb;
constexpr std::int32_t transdb = services::dbfiles::transdb;
constexpr std::int32_t logdb = services::dbfiles::logdb;
constexpr std::int32_t sqldb = 4;
constexpr std::int32_t backup_privilege = 10;
constexpr std::int32_t mark_only = server::requests::shadow_record::set_state;
// mode word that reset_log puts in the block for dsdrl2; the call overwrites the same word with
// its result.
constexpr std::int32_t drop_whole_log = 3;
constexpr std::int32_t system_mark = 1;
constexpr std::int32_t close_use = 0;
constexpr std::int32_t close_discard = 1;

std::int32_t* system_words() { return pool_record(services::stmtpool::system_record()); }

// take_offline raises the flag by writing the word itself, inside the hold under which it tested
// it; the other changes of the flag go through here.
void set_offline_flag(bool on) { set_system_flag(sy::database_offline, on); }
bool offline_flag() { return system_flag(sy::database_offline); }

// The refusal of a database found in the state asked for, or the error of a system
// databank's state that replaces it.
std::int32_t found_in_state(std::int32_t usr, std::int32_t refusal) {
  // The first of the three with a non-zero result decides what is returned, so the plain refusal
  // comes back only when all three checks give 0.
  for (const std::int32_t id : {sysdb, transdb, logdb}) {
    if (const std::int32_t r = online_copy_state(usr, id, -1); r != 0) return r;
  }
  return refusal;
}

// LOGDB's master row: IS_ONLINE "YES" or "NO ".
std::int32_t set_log_online(std::int32_t usr, std::int32_t seqno, const Name& copy, bool online) {
  std::array<std::int32_t, sc::words> change{logdb, seqno, copy.length, 0};
  const std::int32_t value = online ? sc::online : sc::offline;
  const std::array<std::uint8_t, 4> no_file{};
  Status s(usr);
  ddush1(s.data(), change.data(), copy.bytes.data(), &value, no_file.data());
  return unexpected(s.result());
}

// Every databank's master row: `each` for every online one other than the system databanks
// it skips; LOGDB's copy number and copy name kept.
template <typename Each>
std::int32_t every_databank(std::int32_t usr, bool skip_sysdb, std::int32_t* log_seqno, Name* log_copy,
                            Each each) {
  // The first call asks for the start of the scan and each later one for the next row; no_row is
  // the normal end and gives 0.
  for (std::int32_t first = 1;; first = 0) {
    Databank db;
    std::int32_t none = 0;
    Name no_name;
    Status s(usr, first);
    ddgdm1(s.data(), &none, no_name.bytes.data(), &no_name.length, db.description.data(),
           db.name.bytes.data(), db.shadow.bytes.data(), db.file.bytes.data(), db.owner.bytes.data());
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    db.name.length = db.description[dd::name_length];
    db.shadow.length = db.description[dd::shadow_length];
    // LOGDB is never handed to `each`, online or not. Its copy is known by the shadow name when
    // the row has one, else by the databank's own name; the callers need number and name for
    // set_log_online after the scan.
    if (db.id() == logdb) {
      *log_seqno = db.sequence();
      *log_copy = db.shadow.empty() ? db.name : db.shadow;
      continue;
    }
    // With skip_sysdb false, SYSDB is visited like a user databank. TRANSDB and databank 4 are
    // passed over in both cases.
    if (!db.online() || db.id() == transdb || db.id() == sqldb || (skip_sysdb && db.id() == sysdb)) continue;
    // The first failure ends the scan, possibly before LOGDB's row was met, so callers must test
    // the result before they use the log values.
    if (const std::int32_t r = each(db.id()); r != 0) return r;
  }
}

// What was done so far becomes permanent, and a later rollback reaches only the work after this
// point. When the commit fails, no new transaction is begun.
std::int32_t commit_and_begin(std::int32_t usr) {
  if (const std::int32_t c = commit(usr); c != 0) return c;
  return begin_accepting(usr);
}

std::int32_t take_offline(std::int32_t usr) {
  {
    std::int32_t* sys = system_words();
    // Test and set happen under one hold, so two sessions cannot both find the flag down. A use
    // count of 1 passes, 2 is refused. Both refusals return directly and not through `failed`,
    // which would lower a flag that this call did not raise.
    sql_pool::Hold hold(&sys[sy::s]);
    if (sys[sy::usecount] >= 2) return sd::others_connected;
    if (sys[sy::database_offline] != 0) return sd::already_offline;
    sys[sy::database_offline] = 1;
  }
  // Lowers the flag raised above and rolls back the open transaction; steps already committed
  // stay, such as the SYSDB state request when the scan fails.
  const auto failed = [&](std::int32_t error) {
    set_offline_flag(false);
    rollback(usr);
    return error;
  };
  if (const std::int32_t r = begin_accepting(usr); r != 0) return failed(r);
  if (const std::int32_t r = state_request(usr, mark_only, sysdb, -1, mark_stamp(usr)); r != 0)
    return failed(r);
  if (const std::int32_t r = commit_and_begin(usr); r != 0) return failed(r);
  std::int32_t log_seqno = 0;
  Name log_copy;
  // Each online databank is opened exclusively and closed again with the discard mode. SYSDB is
  // left out here, and a failed open returns before the close.
  const std::int32_t scanned = every_databank(usr, true, &log_seqno, &log_copy, [&](std::int32_t id) {
    if (const std::int32_t r = open_for_session(usr, om::exclusive, id); r != 0) return r;
    return close_for_session(usr, close_discard, id);
  });
  if (scanned != 0) return failed(scanned);
  if (const std::int32_t r = commit_and_begin(usr); r != 0) return failed(r);
  // LOGDB's row is marked offline last, in a transaction of its own, after the scan has succeeded
  // for every databank visited.
  if (const std::int32_t r = set_log_online(usr, log_seqno, log_copy, false); r != 0) return failed(r);
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  return 0;
}

std::int32_t bring_online(std::int32_t usr) {
  if (!offline_flag()) return found_in_state(usr, sd::already_online);
  // Unlike in take_offline, the flag is not touched on failure: the database stays offline and the
  // request can be made again.
  const auto failed = [&](std::int32_t error) {
    rollback(usr);
    return error;
  };
  if (const std::int32_t r = begin_accepting(usr); r != 0) return failed(r);
  Databank log;
  {
    // A databank number selects LOGDB's row directly, where every_databank passes 0 to walk
    // through the rows.
    std::int32_t id = logdb;
    Name no_name;
    Status s(usr);
    ddgdm1(s.data(), &id, no_name.bytes.data(), &no_name.length, log.description.data(),
           log.name.bytes.data(), log.shadow.bytes.data(), log.file.bytes.data(), log.owner.bytes.data());
    if (s.result() != 0) return failed(unexpected(s.result()));
    log.name.length = log.description[dd::name_length];
    log.shadow.length = log.description[dd::shadow_length];
  }
  if (const std::int32_t r =
          set_log_online(usr, log.sequence(), log.shadow.empty() ? log.name : log.shadow, true);
      r != 0)
    return failed(r);
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  // The flag goes down only after the commit, so no session sees the database online while LOGDB's
  // row could still be rolled back.
  set_offline_flag(false);
  return 0;
}

std::int32_t reset_log(std::int32_t usr) {
  if (!offline_flag()) return found_in_state(usr, sd::online);
  // Tested before the transaction begins, so this return has nothing to roll back.
  if (work_area_of(usr) == nullptr) return primitives::code::no_work_area;
  const auto failed = [&](std::int32_t error) {
    rollback(usr);
    return error;
  };
  if (const std::int32_t r = begin_accepting(usr); r != 0) return failed(r);
  const Stamp stamp = mark_stamp(usr);
  if (const std::int32_t r = state_request(usr, mark_only, sysdb, -1, stamp); r != 0) return failed(r);
  {
    // The mode word is both input and result, negative for an error. The block is therefore
    // cleared and filled again before the second call.
    std::array<std::int32_t, ut::values> b{};
    b[ut::mode] = drop_whole_log;
    b[ut::session] = usr;
    b[ut::lid] = logdb;
    dsdrl2(b.data());
    if (b[ut::mode] < 0) return failed(b[ut::mode]);
    b = {};
    b[ut::mode] = system_mark;
    b[ut::session] = usr;
    b[ut::lid] = sysdb;
    dsilt2(b.data());
    if (b[ut::mode] < 0) return failed(b[ut::mode]);
  }
  if (const std::int32_t r = commit_and_begin(usr); r != 0) return failed(r);
  std::int32_t log_seqno = 0;
  Name log_copy;
  // SYSDB takes part this time. The opens are shared and the closes plain, and LOGDB is marked
  // online only when all of them have succeeded.
  const std::int32_t scanned = every_databank(usr, false, &log_seqno, &log_copy, [&](std::int32_t id) {
    if (const std::int32_t r = open_for_session(usr, om::shared, id); r != 0) return r;
    return close_for_session(usr, close_use, id);
  });
  if (scanned != 0) return failed(scanned);
  if (const std::int32_t r = set_log_online(usr, log_seqno, log_copy, true); r != 0) return failed(r);
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  set_offline_flag(false);
  return 0;
}

template <typename Work>
void state_change(std::int32_t* status, Work work) {
  // Without a system record there is no flag or use count to work on, so the error is set without
  // entering execute.
  if (services::stmtpool::system_record() == 0) {
    status[0] = services::dbfiles::code::invalid_system;
    return;
  }
  execute(status, true, [&](std::int32_t*) { return work(status[1]); });
}

std::int32_t set_database_state(std::int32_t usr, std::int32_t* area, std::int32_t state) {
  // The privilege is tested before the commit, so a refused caller keeps its transaction as it
  // was.
  if (privilege_test(usr, area, backup_privilege, sd::no_privilege) != 0) return sd::no_privilege;
  if (const std::int32_t c = commit(usr); c != 0) return c;
  std::int32_t r = 0;
  switch (state) {
    case copy_state::offline:
      r = take_offline(usr);
      break;
    case copy_state::online:
      r = bring_online(usr);
      break;
    default:
      r = reset_log(usr);
      break;
  }
  // A transaction is begun whether or not the change succeeded, because the steps end their own by
  // commit or rollback. An error of the change takes precedence over one of this begin.
  const std::int32_t b = begin_accepting(usr);
  return r != 0 ? r : b;
}

}  // namespace tavik::dictionary::executors::database_state_steps

namespace database_steps = tavik::dictionary::executors::database_state_steps;

TAVIK_API void ddsds3(std::int32_t* status) {
  namespace ex = tavik::dictionary::executors;
  // status[0] carries the requested state in and the result out, so it is read before execute
  // runs.
  const std::int32_t state = status[0];
  const bool valid = state >= ex::copy_state::online && state <= ex::copy_state::offline;
  database_steps::state_change(status, [&](std::int32_t usr) -> std::int32_t {
    if (!valid) return tavik::dictionary::primitives::code::invalid_parameter;
    return database_steps::set_database_state(usr, ex::work_area_of(usr), state);
  });
}

// Runs take_offline alone: the leading commit and the closing begin of set_database_state do not
// take place, and status[0] is not read as a state.
TAVIK_API void ddsed2(std::int32_t* status) {
  database_steps::state_change(status, database_steps::take_offline);
}
TAVIK_API void ddred2(std::int32_t* status) {
  database_steps::state_change(status, database_steps::bring_online);
}
TAVIK_API void ddrel2(std::int32_t* status) {
  database_steps::state_change(status, database_steps::reset_log);
}
