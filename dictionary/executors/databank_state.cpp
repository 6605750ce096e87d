// SET DATABANK, SET SHADOW and the state changes of databank copies (databank_state.h).
//
// Choices:
// - The copy list is freed at the end of every SET statement, also after a refusal or an
//   error, so that no descriptor outlives the statement that made it.
// - The state of a copy found already online is asked of the kernel only when the databank
//   is open; a databank that nobody has open has no state to report beyond its catalog row.
// - The log records of a databank are dropped up to its own last backup mark one databank a
//   call, since the mark is each databank's own; up to a time stamp in batches of 100.
// - A shadow brought online is attached in the transaction, which reads it from its master
//   at the commit; its state is checked after that commit.
#include "dictionary/executors/databank_state.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/databanks.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/schemata.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_layout.h"
#include "runtime/term/statement_clock.h"
#include "server/requests/databank_requests.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::executors::databank_steps {

// Takes the stamp for usr from dgpds1_c, which is given the session's simulation mode and time.
// The copy reads s.size() bytes out of a 16-byte buffer, so Stamp must not grow beyond 16 bytes.
Stamp mark_stamp(std::int32_t usr) {
  namespace ub = exec::usr_block;
  std::int32_t* u = pool_record(usr);
  std::array<char, 16> out{};
  dgpds1_c(out.data(), u[ub::simulation_mode], reinterpret_cast<char*>(&u[ub::simulation_time]));
  Stamp s{};
  std::memcpy(s.data(), out.data(), s.size());
  return s;
}

// Sends one dsdrl2 request per batch, with the first id of the batch also in the lid word. 250 ids
// make three requests with counts 100, 100 and 50; an empty span makes none and gives 0. The first
// negative answer ends the loop, so the batches before it have already been carried out when the
// caller sees the error.
std::int32_t drop_log_to(std::int32_t usr, std::span<const std::int32_t> ids, const Stamp& stamp) {
  namespace ut = services::dbfiles::utility_block;
  constexpr std::int32_t drop_to_stamp = 2;
  constexpr std::size_t batch = 100;
  for (std::size_t from = 0; from < ids.size(); from += batch) {
    const std::size_t n = std::min(batch, ids.size() - from);
    std::array<std::int32_t, ut::values + batch> b{};
    b[ut::mode] = drop_to_stamp;
    b[ut::session] = usr;
    b[ut::lid] = ids[from];
    std::memcpy(&b[ut::ident], stamp.data(), stamp.size());
    b[ut::count] = static_cast<std::int32_t>(n);
    std::copy_n(ids.begin() + static_cast<std::ptrdiff_t>(from), n, b.begin() + ut::values);
    dsdrl2(b.data());
    if (b[ut::mode] < 0) return b[ut::mode];
  }
  return 0;
}

// Reads word k of the system record while holding its lock word. The answer can be out of date
// once the hold ends, so a test followed by a change needs a single hold around both, as in
// take_sysdb_offline. The system record must exist; state_change checks that for its callers.
bool system_flag(std::int32_t k) {
  std::int32_t* sys = pool_record(services::stmtpool::system_record());
  sql_pool::Hold hold(&sys[exec::sys::s]);
  return sys[k] != 0;
}
void set_system_flag(std::int32_t k, bool on) {
  std::int32_t* sys = pool_record(services::stmtpool::system_record());
  sql_pool::Hold hold(&sys[exec::sys::s]);
  sys[k] = on ? 1 : 0;
}

// Makes sure a transaction is running: the code for one already started counts as success, and
// every other result of begin_ddl is passed on. Callers may therefore use it without knowing
// whether an earlier step left a transaction open.
std::int32_t begin_accepting(std::int32_t usr) {
  constexpr std::int32_t already_started = -14011;
  const std::int32_t r = begin_ddl(usr);
  return r == already_started ? 0 : r;
}

// The kernel's status of copy `seqno` of databank `lid`: negative when the copy is unusable.
std::int32_t copy_status(std::int32_t usr, std::int32_t lid, std::int32_t seqno) {
  // The first word goes in as 0 and comes back as the answer. Positive answers are folded into 0,
  // so callers can treat every nonzero result as an error.
  std::array<std::int32_t, 5> q{0, usr, lid, 0, seqno};
  dsgds2(q.data());
  return q[0] < 0 ? q[0] : 0;
}

// The state of a copy that the catalog has online, asked of the kernel when the databank is
// open: 0, or the error that makes the copy unusable.
std::int32_t online_copy_state(std::int32_t usr, std::int32_t lid, std::int32_t seqno) {
  namespace ob = services::databanks::open_block;
  // A look-up open only asks whether the databank is open. Any nonzero answer, whatever its cause,
  // ends in 0 here, so the copy's status is requested only after a successful look-up.
  std::array<std::int32_t, ob::words> look{services::databanks::open_mode::look_up, lid};
  dsodl2(look.data());
  if (look[ob::mode] != 0) return 0;
  return copy_status(usr, lid, seqno);
}

// The databank state request of the running transaction for a copy.
std::int32_t state_request(std::int32_t usr, std::int32_t kind, std::int32_t lid, std::int32_t seqno,
                           const Stamp& stamp) {
  // The first word carries the kind on the way in and the result on the way out. The stamp is
  // copied in as raw bytes from the state word on, so the record must have room for a whole Stamp
  // there.
  std::array<std::int32_t, server::requests::shadow_record::words> r{kind, usr, lid, 0, seqno};
  std::memcpy(&r[server::requests::shadow_record::state], stamp.data(), stamp.size());
  dsssd3(r.data());
  return r[server::requests::shadow_record::mode];
}

}  // namespace tavik::dictionary::executors::databank_steps

namespace tavik::dictionary::executors::copy_state_steps {

namespace cd = ddwork::copy_descriptor;
namespace wa = ddwork::work_area;
namespace ub = exec::usr_block;
namespace sy = exec::sys;
namespace ut = services::dbfiles::utility_block;
namespace fb = services::dbfiles::file_block;
namespace sf = primitives::records::shadow_file;
namespace sc = primitives::records::shadow_change;
namespace om = services::databanks::open_mode;
namespace sh = server::requests::shadow_record;
using namespace databank_steps;

constexpr std::int32_t sysdb = services::dbfiles::sysdb;
constexpr std::int32_t logdb = services::dbfiles::logdb;
constexpr std::int32_t in_use = services::databanks::code::databank_locked;
constexpr std::int32_t pool_exhausted = -11002;
// The usage kinds of the system privileges.
constexpr std::int32_t backup_privilege = 10;
constexpr std::int32_t shadow_privilege = 11;
// The close codes of dscdb3 and the modes of dsslm3.
constexpr std::int32_t release_use = 0;
constexpr std::int32_t close_ddl = 1;
constexpr std::int32_t take_system = 1;
constexpr std::int32_t give_system_back = 3;
// The kinds of the databank state request.
constexpr std::int32_t usage_and_mark = 1;
constexpr std::int32_t close_copy = sh::close;
constexpr std::int32_t mark_only = sh::set_state;
// dsilt2's backup mark of one databank; dsdrl2's drops.
constexpr std::int32_t databank_mark = 0;
constexpr std::int32_t drop_to_mark = 1;
// The recovery action from which SET SHADOW OFFLINE leaves the copies unopened.
constexpr std::int32_t recovery_start = 2;

// Both ends of the range are included. Ids below 2 are not counted, and the steps that treat sysdb
// in a way of its own compare with it separately.
bool system_id(std::int32_t id) { return id >= 2 && id <= last_system_databank; }

// A null pointer gives a stamp of '0' characters, not of zero bytes. Otherwise a full Stamp is
// read from the pointer without any length check, so the caller must supply that many bytes.
Stamp stamp_of(const std::uint8_t* bytes) {
  Stamp s{};
  s.fill('0');
  if (bytes != nullptr) std::copy_n(bytes, s.size(), s.begin());
  return s;
}

std::int32_t* system_words() { return pool_record(services::stmtpool::system_record()); }

// --- The copy list -----------------------------------------------------------------------------

class CopyList {
 public:
  // A CopyList is only a view of the chain whose head is in the work area: several may stand on
  // the same area, and destroying one frees nothing. Descriptors are pool records joined through
  // their link words, with 0 as the end, and they live until free() is called.
  explicit CopyList(std::int32_t* area) : area_(area) {}

  // Returns a snapshot of the descriptor addresses, not of their contents. Relinking the chain
  // leaves the snapshot usable, which reorder() and mark_and_drop rely on; freeing the list makes
  // its addresses invalid.
  std::vector<std::int32_t> copies() const {
    std::vector<std::int32_t> out;
    for (std::int32_t d = area_[wa::copy_list]; d != 0; d = pool_record(d)[cd::link]) out.push_back(d);
    return out;
  }
  bool empty() const { return area_[wa::copy_list] == 0; }
  // A descriptor at the end of the list: 0, or -11002 when the pool has no room.
  std::int32_t add(std::int32_t id, std::int32_t seqno, const Name& copy, const Name& databank) {
    // The record is filled before it is linked, so a failed allocation leaves the list as it was.
    // Both names are copied at their full length, so they must fit the descriptor's name fields.
    // The link word is not written here: the new record has to arrive with 0 in it to end the
    // list.
    const std::int32_t d = pool_allocate(cd::words);
    if (d == 0) return pool_exhausted;
    std::int32_t* r = pool_record(d);
    r[cd::databank] = id;
    r[cd::sequence] = seqno;
    r[cd::copy_name_length] = copy.length;
    r[cd::name_length] = databank.length;
    std::copy_n(copy.bytes.begin(), copy.length, reinterpret_cast<std::uint8_t*>(&r[cd::copy_name]));
    std::copy_n(databank.bytes.begin(), databank.length, reinterpret_cast<std::uint8_t*>(&r[cd::name]));
    // Walks the link words themselves, beginning with the head, so that an empty list needs no
    // case of its own: the new address goes into whichever word held the 0.
    std::int32_t* link = &area_[wa::copy_list];
    while (*link != 0) link = &pool_record(*link)[cd::link];
    *link = d;
    return 0;
  }
  // The system databanks' copies that follow a user databank's go to the head of the list,
  // each in front of the one moved before it, so that they are changed first.
  void reorder() {
    // A system copy A, a user copy U and a system copy B, listed in that order, become B, A, U: B
    // follows a user copy and moves to the front, while A was already ahead of U and keeps its
    // place among the rest. User copies keep their order among themselves.
    std::vector<std::int32_t> moved;
    std::vector<std::int32_t> kept;
    bool user_seen = false;
    for (const std::int32_t d : copies()) {
      const std::int32_t id = databank(d);
      if (id >= last_system_databank) user_seen = true;
      if (user_seen && id >= sysdb && id < last_system_databank) {
        moved.insert(moved.begin(), d);
      } else {
        kept.push_back(d);
      }
    }
    moved.insert(moved.end(), kept.begin(), kept.end());
    // Every link is written anew from the head on. The closing 0 is needed because the descriptor
    // that is now last may still point at one that has moved in front of it, which would make the
    // chain a loop.
    std::int32_t* link = &area_[wa::copy_list];
    for (const std::int32_t d : moved) {
      *link = d;
      link = &pool_record(d)[cd::link];
    }
    *link = 0;
  }
  void free() {
    // The loop variable is a reference to the head word itself, so the head ends at 0 and a second
    // call does nothing. The next address is read before the record goes back to the pool, since
    // its link may not be read afterwards.
    for (std::int32_t& link = area_[wa::copy_list]; link != 0;) {
      const std::int32_t next = pool_record(link)[cd::link];
      pool_free(link);
      link = next;
    }
  }

  static std::int32_t databank(std::int32_t d) { return pool_record(d)[cd::databank]; }
  static std::int32_t sequence(std::int32_t d) { return pool_record(d)[cd::sequence]; }
  static Name copy_name(std::int32_t d) { return name_at(d, cd::copy_name, cd::copy_name_length); }
  static Name databank_name(std::int32_t d) { return name_at(d, cd::name, cd::name_length); }

 private:
  static Name name_at(std::int32_t d, std::int32_t at, std::int32_t length_at) {
    const std::int32_t* r = pool_record(d);
    Name n;
    // The stored length is held between 0 and the size of the name field, so the copy stays inside
    // both the descriptor and the Name; a negative length gives an empty name.
    n.length = std::clamp(r[length_at], 0, cd::name_bytes);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&r[at]), n.length, n.bytes.begin());
    return n;
  }
  std::int32_t* area_;
};

// --- Requests of one copy ------------------------------------------------------------------

// The copy's DATABANKS row: IS_ONLINE "YES" or "NO ".
std::int32_t set_catalog_online(std::int32_t usr, std::int32_t d, bool online) {
  // The row is addressed by databank id, sequence and copy name, all taken from the descriptor.
  // The change belongs to the running transaction, so callers begin one first and can still roll
  // it back until their commit.
  const Name copy = CopyList::copy_name(d);
  std::array<std::int32_t, sc::words> change{CopyList::databank(d), CopyList::sequence(d), copy.length, 0};
  const std::int32_t value = online ? sc::online : sc::offline;
  const std::array<std::uint8_t, 4> no_file{};
  Status s(usr);
  ddush1(s.data(), change.data(), copy.bytes.data(), &value, no_file.data());
  return unexpected(s.result());
}

// A copy's DATABANKS row found by its copy name.
struct CopyRow {
  // The record serves as both request and reply of ddgds1: the name length goes in, and the
  // lengths, sequence and flags are read from it afterwards.
  std::array<std::int32_t, sf::words> record{};
  Name databank;
  Name name;
  FileName file;
  bool master() const { return record[sf::master] != 0; }
  bool online() const { return record[sf::online] != 0; }
};
std::int32_t read_copy(std::int32_t usr, const Name& name, CopyRow& row) {
  // The length of the name has to be in the record before the call. The call gets its own copy of
  // the name, so row.name stays as the caller gave it. The returned lengths are stored before the
  // result is known, so the row may be used only when the result is 0.
  row.record[sf::shadow_length] = name.length;
  row.name = name;
  Name asked = name;
  Status s(usr);
  ddgds1(s.data(), row.record.data(), row.databank.bytes.data(), asked.bytes.data(), row.file.bytes.data());
  row.databank.length = row.record[sf::found_name_length];
  row.file.length = row.record[sf::file_length];
  return s.result();
}

void set_sysdb_offline(bool on) { set_system_flag(sy::sysdb_offline, on); }
// Sets SYSDB_OFFLINE unless it is set: whether it was set here.
bool take_sysdb_offline() {
  // The test and the change share one hold, so of two sessions arriving together only one gets
  // true. Calling system_flag and then set_system_flag would let the other in between. Only the
  // caller that got true may clear the flag when its work fails.
  std::int32_t* sys = system_words();
  sql_pool::Hold hold(&sys[sy::s]);
  if (sys[sy::sysdb_offline] != 0) return false;
  sys[sy::sysdb_offline] = 1;
  return true;
}

// --- Taking copies offline ------------------------------------------------------------------

// What the first step took, given back after a failure.
struct Taken {
  // Belongs to one run of take_offline. usr stays first because the object is made by aggregate
  // initialization with the session as its first value.
  std::int32_t usr;
  std::vector<std::int32_t> opened;
  bool system_exclusive = false;
  bool sysdb_flag = false;

  // Each item is reset once it is given back, so a second call does nothing. Nothing is released
  // by a destructor: after a successful run, what was taken stays taken until a later step
  // releases it.
  void give_back() {
    for (const std::int32_t lid : opened) close_for_session(usr, release_use, lid);
    opened.clear();
    if (system_exclusive) system_mode(usr, give_system_back);
    system_exclusive = false;
    if (sysdb_flag) set_sysdb_offline(false);
    sysdb_flag = false;
  }
};

// The open of one copy for its mode: 0 or the failure.
std::int32_t take_copy(std::int32_t mode, std::int32_t id, Taken& taken) {
  // A copy is taken in one of three ways. For sysdb, mark_exclusive reserves the whole system and
  // databank sets only the SYSDB_OFFLINE flag; neither adds an id to the opened list. Everything
  // else is opened for the session, exclusively for mark_exclusive and databank and shared for the
  // other modes.
  const std::int32_t usr = taken.usr;
  const bool exclusive = mode == offline_mode::mark_exclusive || mode == offline_mode::databank;
  if (id == sysdb && mode == offline_mode::mark_exclusive) {
    // logdb has to pass the look-up before the system is reserved, so a failure here leaves
    // nothing to give back.
    if (const std::int32_t r = open_for_session(usr, om::look_up, logdb); r != 0) return r;
    if (const std::int32_t r = system_mode(usr, take_system); r != 0) return r;
    taken.system_exclusive = true;
    return 0;
  }
  if (id == sysdb && mode == offline_mode::databank) {
    // With the flag already set the request is refused, and the flag is left alone because it
    // belongs to whoever set it. set_databank_state reports this refusal as already_offline.
    if (!take_sysdb_offline()) return state_code::sysdb_offline;
    taken.sysdb_flag = true;
    return 0;
  }
  if (const std::int32_t r = open_for_session(usr, exclusive ? om::exclusive_offline : om::shared, id);
      r != 0)
    return r;
  // Recorded only after the open succeeded, so give_back closes nothing that was never opened.
  taken.opened.push_back(id);
  return 0;
}

// Opens and checks the listed copies, then changes their state and, where the mode asks for it,
// their catalog rows in one transaction, and closes files only after its commit. The modes are
// compared by their order: from databank on the rows change too. In the mark modes the databanks
// stay open on return, for mark_and_drop to close.
std::int32_t take_offline(std::int32_t usr, std::int32_t* area, std::int32_t mode, const Stamp& stamp) {
  if (mode < offline_mode::mark_shared || mode > offline_mode::shadow_recovery)
    return code::invalid_parameter;
  CopyList list(area);
  // Whatever transaction the caller had is ended first, so the rollback in failed undoes only the
  // work done below. Nothing has been taken yet, so an error here returns directly.
  if (const std::int32_t c = commit(usr); c != 0) return c;
  Taken taken{usr, {}};
  // In shadow mode an unusable copy does not stop the statement: the first such error is kept and
  // returned after everything else is done. With copy states 0, -5 and -7 the result is -5
  // although the copies have been taken offline, so a nonzero result does not always mean that
  // nothing changed.
  std::int32_t remembered = 0;
  // The rollback comes before the release, so the databanks are still held while the transaction's
  // changes are undone.
  const auto failed = [&](std::int32_t error) {
    rollback(usr);
    taken.give_back();
    return error;
  };
  // In shadow_recovery mode no databank is opened and no copy's state is asked, so there is
  // nothing to release for it at the end either.
  if (mode != offline_mode::shadow_recovery) {
    for (const std::int32_t d : list.copies()) {
      const std::int32_t id = CopyList::databank(d);
      if (system_id(id)) continue;
      if (const std::int32_t r = take_copy(mode, id, taken); r != 0) return failed(r);
      if (const std::int32_t r = copy_status(usr, id, CopyList::sequence(d)); r != 0) {
        if (mode != offline_mode::shadow) return failed(r);
        if (remembered == 0) remembered = r;
      }
    }
  }
  list.reorder();
  if (const std::int32_t b = begin_accepting(usr); b != 0) return failed(b);
  const bool shadow_state = mode == offline_mode::mark_shadow || mode == offline_mode::shadow;
  for (const std::int32_t d : list.copies()) {
    // In shadow_recovery mode every request is addressed to sysdb, while the sequence is still
    // that of the listed copy. The shadow modes send the usage_and_mark kind, the others
    // mark_only.
    const std::int32_t lid = mode == offline_mode::shadow_recovery ? sysdb : CopyList::databank(d);
    const std::int32_t kind = shadow_state ? usage_and_mark : mark_only;
    if (const std::int32_t r = state_request(usr, kind, lid, CopyList::sequence(d), stamp); r != 0)
      return failed(r);
  }
  if (mode >= offline_mode::databank) {
    for (const std::int32_t d : list.copies()) {
      if (const std::int32_t r = set_catalog_online(usr, d, false); r != 0) return failed(r);
    }
  }
  // The last point at which the changes can be undone: what follows only closes files, and errors
  // there do not change the result.
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  const std::vector<std::int32_t> copies = list.copies();
  // In databank mode only the head of the list, as it stands after reorder, decides the close, and
  // it must be a user databank. sysdb was never opened in this mode, so it has no use to close.
  if (mode == offline_mode::databank && !copies.empty()) {
    const std::int32_t first = CopyList::databank(copies.front());
    if (first > last_system_databank) close_for_session(usr, close_ddl, first);
  } else if (mode >= offline_mode::shadow) {
    for (const std::int32_t d : copies) {
      const std::int32_t id = CopyList::databank(d);
      // The close request goes out for each copy in both shadow modes, now that the new state is
      // committed. Only shadow mode then releases the shared use taken in the first loop, because
      // recovery took none.
      state_request(usr, close_copy, id, CopyList::sequence(d), stamp);
      if (mode == offline_mode::shadow && !system_id(id)) close_for_session(usr, release_use, id);
    }
  }
  return remembered;
}

// --- Bringing copies online -------------------------------------------------------------------

std::int32_t bring_online(std::int32_t usr, std::int32_t* area) {
  // Works in two transactions. The first opens the user masters exclusively and sets the rows
  // online; the second closes those masters and attaches the shadows to them. Each copy's row is
  // read again in the second, and its master flag decides which way the copy goes.
  CopyList list(area);
  list.reorder();
  if (const std::int32_t b = begin_accepting(usr); b != 0) return b;
  std::vector<std::int32_t> opened;
  // Closes the masters that are still open. A failure in the second transaction rolls back only
  // that one: the rows set online by the first are already committed and stay so.
  const auto failed = [&](std::int32_t error) {
    rollback(usr);
    for (const std::int32_t lid : opened) close_for_session(usr, release_use, lid);
    return error;
  };
  bool sysdb_listed = false;
  for (const std::int32_t d : list.copies()) {
    CopyRow row;
    if (const std::int32_t r = read_copy(usr, CopyList::copy_name(d), row); r != 0)
      return failed(unexpected(r));
    const std::int32_t id = CopyList::databank(d);
    if (row.master()) {
      if (id == sysdb) {
        sysdb_listed = true;
      } else if (!system_id(id)) {
        // The exclusive use is kept across the first commit, so the databank remains reserved
        // while its row goes from offline to online. sysdb and the other system databanks are not
        // opened here.
        if (const std::int32_t r = open_for_session(usr, om::exclusive_offline, id); r != 0) return failed(r);
        opened.push_back(id);
      }
    }
    if (const std::int32_t r = set_catalog_online(usr, d, true); r != 0) return failed(r);
  }
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  // The flag is cleared only after the row that says online is committed, so a failure before this
  // point leaves SYSDB marked offline.
  if (sysdb_listed) set_sysdb_offline(false);
  if (const std::int32_t b = begin_accepting(usr); b != 0) return failed(b);
  for (const std::int32_t d : list.copies()) {
    CopyRow row;
    if (const std::int32_t r = read_copy(usr, CopyList::copy_name(d), row); r != 0)
      return failed(unexpected(r));
    const std::int32_t id = CopyList::databank(d);
    if (row.master()) {
      // std::erase returns how many entries it removed, so a close follows only for a master
      // opened above, and failed cannot close it a second time. For user databank 20, opened holds
      // 20, one entry is removed and the databank is closed; for sysdb nothing is removed and
      // nothing is closed.
      if (std::erase(opened, id) != 0) close_for_session(usr, release_use, id);
      continue;
    }
    // Only copies that are not masters get here. The record names the shadow, its file and its
    // databank from the row just read, and dsrsd3 leaves its result in the function word, where a
    // negative value is an error.
    FileRecord record(usr, id, CopyList::sequence(d), 0, 0, row.databank, row.name, row.file);
    dsrsd3(record.block());
    if (const std::int32_t r = record.block()[fb::function]; r < 0) return failed(r);
  }
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  // A shadow attached again is read from its master at the commit: its state tells after it.
  for (const std::int32_t d : list.copies()) {
    // Copies with sequence 0 and those of system databanks are not asked about. An error returns
    // directly instead of through failed, since both transactions are committed and there is
    // nothing left to roll back.
    const std::int32_t id = CopyList::databank(d);
    if (id == sysdb || system_id(id) || CopyList::sequence(d) == 0) continue;
    if (const std::int32_t r = copy_status(usr, id, CopyList::sequence(d)); r != 0) return r;
  }
  return 0;
}

// --- The backup mark and the log ----------------------------------------------------------------

std::array<std::int32_t, ut::values + 1> utility_request(std::int32_t mode, std::int32_t usr,
                                                         std::int32_t lid, const Stamp& stamp) {
  // The block has a single value word because the requests built from it name at most one
  // databank. All words not set here are 0; callers fill in the sequence, the count and the value
  // as their request needs them.
  std::array<std::int32_t, ut::values + 1> b{};
  b[ut::mode] = mode;
  b[ut::session] = usr;
  b[ut::lid] = lid;
  std::memcpy(&b[ut::ident], stamp.data(), stamp.size());
  return b;
}

// ids and seqnos are filled side by side, so entry k of both describes the same copy. Only
// to_last_mark uses the sequences; every other mode drops up to the stamp for all ids together.
// With nothing but system databanks listed no request is made and the result is 0.
std::int32_t drop_log(std::int32_t usr, std::int32_t mode, std::span<const std::int32_t> copies,
                      const Stamp& stamp) {
  std::vector<std::int32_t> ids;
  std::vector<std::int32_t> seqnos;
  for (const std::int32_t d : copies) {
    if (system_id(CopyList::databank(d))) continue;
    ids.push_back(CopyList::databank(d));
    seqnos.push_back(CopyList::sequence(d));
  }
  if (mode == mark_mode::to_last_mark) {
    for (std::size_t k = 0; k < ids.size(); ++k) {
      auto b = utility_request(drop_to_mark, usr, ids[k], stamp);
      b[ut::seqno] = seqnos[k];
      b[ut::count] = 1;
      b[ut::values] = ids[k];
      dsdrl2(b.data());
      if (b[ut::mode] < 0) return b[ut::mode];
    }
    return 0;
  }
  return drop_log_to(usr, ids, stamp);
}

// Writes the backup marks, drops the log and closes the listed databanks. online_first brings the
// copies online before the log is dropped, reset_log and to_last_mark do so after the close, and
// keep_offline leaves them as they are. The session must already have the listed user databanks
// open, through take_offline or carry_out_shadows, because their use is released here on success
// and on failure.
std::int32_t mark_and_drop(std::int32_t usr, std::int32_t* area, std::int32_t mode, const Stamp& stamp) {
  if (mode < mark_mode::reset_log || mode > mark_mode::keep_offline) return code::invalid_parameter;
  CopyList list(area);
  // The snapshot outlives bring_online, which may reorder the chain: the descriptors stay where
  // they are, so close_listed still finds every copy.
  const std::vector<std::int32_t> copies = list.copies();
  const auto close_listed = [&] {
    for (const std::int32_t d : copies) {
      const std::int32_t id = CopyList::databank(d);
      // For reset_log, sysdb was taken by reserving the whole system and not by an open, so there
      // is no use of it to release. In the other modes it is closed like a user databank.
      if (system_id(id) || (id == sysdb && mode == mark_mode::reset_log)) continue;
      close_for_session(usr, release_use, id);
    }
  };
  const auto failed = [&](std::int32_t error) {
    rollback(usr);
    close_listed();
    return error;
  };
  if (const std::int32_t b = begin_accepting(usr); b != 0) return failed(b);
  bool sysdb_listed = false;
  for (const std::int32_t d : copies) {
    const std::int32_t id = CopyList::databank(d);
    if (system_id(id)) continue;
    sysdb_listed = sysdb_listed || id == sysdb;
    auto b = utility_request(databank_mark, usr, id, stamp);
    b[ut::seqno] = CopyList::sequence(d);
    dsilt2(b.data());
    if (b[ut::mode] < 0) return failed(b[ut::mode]);
  }
  // The marks are committed before any log is dropped, so no log goes on the strength of a mark
  // that could still be rolled back. Later failures leave the marks in place.
  if (const std::int32_t c = commit(usr); c != 0) return failed(c);
  if (mode == mark_mode::online_first) {
    if (const std::int32_t r = bring_online(usr, area); r != 0) return failed(r);
  }
  if (const std::int32_t r = drop_log(usr, mode, copies, stamp); r != 0) return failed(r);
  // The session's own use ends before bring_online opens the masters exclusively for itself.
  close_listed();
  if (mode == mark_mode::reset_log || mode == mark_mode::to_last_mark) {
    if (const std::int32_t r = bring_online(usr, area); r != 0) return r;
  }
  // Gives back the reservation that take_copy made for sysdb under mark_exclusive, and only after
  // the copies are online again.
  if (sysdb_listed && mode == mark_mode::reset_log) return system_mode(usr, give_system_back);
  return 0;
}

// --- SET DATABANK ---------------------------------------------------------------------------

// A copy found in the state asked for: the refusal, or the error of the copy's state.
std::int32_t found_online(std::int32_t usr, std::int32_t lid, std::int32_t seqno, std::int32_t refusal) {
  // An error in the copy's state outranks the refusal, so a user who asks for a state the copy
  // already has still learns that the copy is unusable.
  const std::int32_t r = online_copy_state(usr, lid, seqno);
  return r != 0 ? r : refusal;
}

// Checks existence first, then the system databanks, then ownership or the backup privilege, and
// touches the copy list only when all have passed. The caller frees the list through finish,
// whatever the result.
std::int32_t set_databank_state(std::int32_t usr, std::int32_t* area, std::int32_t state, const Name& name) {
  namespace sd = set_databank;
  Databank db;
  if (const std::int32_t r = read_databank(usr, name, db); r != 0) return r == no_row ? sd::no_databank : r;
  if (system_id(db.id())) return sd::no_privilege;
  if (!db.owner.same_as(ident_name(area))) {
    if (const std::int32_t r = privilege_test(usr, area, backup_privilege, sd::no_privilege); r != 0)
      return r;
  }
  CopyList list(area);
  // Drops whatever an earlier call left on the list, so the steps below work on exactly one copy.
  // That copy goes by its shadow name or, when it has none, by the databank's name.
  list.free();
  if (const std::int32_t r =
          list.add(db.id(), db.sequence(), db.shadow.empty() ? db.name : db.shadow, db.name);
      r != 0)
    return r;
  switch (state) {
    case copy_state::offline: {
      if (!db.online()) return sd::already_offline;
      const std::int32_t r = take_offline(usr, area, offline_mode::databank, mark_stamp(usr));
      // Two results of take_offline get the statement's own codes: a SYSDB_OFFLINE flag that was
      // already set becomes already_offline, and a locked databank becomes in_use. The others pass
      // unchanged.
      if (r == state_code::sysdb_offline) return sd::already_offline;
      return r == in_use ? sd::in_use : r;
    }
    case copy_state::online:
      if (db.online()) return found_online(usr, db.id(), db.sequence(), sd::already_online);
      return bring_online(usr, area);
    default: {
      if (db.online()) return found_online(usr, db.id(), db.sequence(), sd::online);
      // One stamp serves both steps, so the state set by take_offline and the backup mark written
      // by mark_and_drop carry the same time. If the first step fails it has already released what
      // it took; after its success mark_and_drop does the closing.
      const Stamp stamp = mark_stamp(usr);
      if (const std::int32_t r = take_offline(usr, area, offline_mode::mark_exclusive, stamp); r != 0)
        return r;
      return mark_and_drop(usr, area, mark_mode::reset_log, stamp);
    }
  }
}

// --- SET SHADOW -----------------------------------------------------------------------------

std::int32_t add_shadow(std::int32_t usr, std::int32_t* area, const Name& name) {
  namespace ss = set_shadow;
  // The state was stored by an earlier call of v82_ddssh3, so that call must come before the first
  // shadow is added; a value outside the range is refused here.
  const std::int32_t state = area[wa::shadow_state];
  if (state < copy_state::online || state > copy_state::offline) return code::invalid_parameter;
  // A negative result is an error and ends the call; a positive one only says that the backup
  // privilege is missing. For online and offline the shadow privilege then serves instead. For
  // reset_log ownership of the databank does, which can be tested only once its row has been read
  // below.
  const std::int32_t backup = privilege_test(usr, area, backup_privilege, ss::no_privilege);
  if (backup < 0) return backup;
  if (backup != 0 && state != copy_state::reset_log) {
    if (const std::int32_t r = privilege_test(usr, area, shadow_privilege, ss::no_privilege); r != 0)
      return r;
  }
  CopyRow row;
  if (const std::int32_t r = read_copy(usr, name, row); r != 0) return r == no_row ? ss::no_shadow : r;
  // A master can also be found by this name, but it is not a shadow, so the answer is the same as
  // for an unknown name.
  if (row.master()) return ss::no_shadow;
  Databank db;
  if (const std::int32_t r = read_databank(usr, row.databank, db); r != 0)
    return r == no_row ? ss::no_shadow : r;
  if (backup != 0 && state == copy_state::reset_log && !db.owner.same_as(ident_name(area)))
    return ss::no_privilege;
  const std::int32_t seqno = row.record[sf::sequence];
  CopyList list(area);
  // A statement may name one shadow of a databank at most. With databank 20, sequence 1 on the
  // list, naming that shadow again gives given_twice, and naming the one with sequence 2 gives
  // same_databank.
  for (const std::int32_t d : list.copies()) {
    if (CopyList::databank(d) != db.id()) continue;
    return CopyList::sequence(d) == seqno ? ss::given_twice : ss::same_databank;
  }
  // From here on the descriptor is on the list, so the refusals below leave it there until finish
  // or free_copy_list releases it.
  if (const std::int32_t r = list.add(db.id(), seqno, name, db.name); r != 0) return r;
  // The databank itself has to be online before the shadow's own state is compared with the one
  // asked for.
  if (!db.online()) return diagnosed(usr, databank_code::offline_databank, db.id(), -1);
  if (state == copy_state::offline && !row.online()) return ss::already_offline;
  if (state == copy_state::online && row.online())
    return found_online(usr, db.id(), seqno, ss::already_online);
  if (state == copy_state::reset_log && row.online()) return found_online(usr, db.id(), seqno, ss::online);
  return 0;
}

std::int32_t carry_out_shadows(std::int32_t usr, std::int32_t* area) {
  CopyList list(area);
  if (list.empty()) return 0;
  switch (area[wa::shadow_state]) {
    case copy_state::offline: {
      const std::int32_t* sys = system_words();
      // From the recovery action on, the mode that opens no databank is used, and its state
      // requests go to sysdb.
      const bool recovery = sys != nullptr && sys[sy::gbs_action] >= recovery_start;
      return take_offline(usr, area, recovery ? offline_mode::shadow_recovery : offline_mode::shadow,
                          mark_stamp(usr));
    }
    case copy_state::online:
      return bring_online(usr, area);
    case copy_state::reset_log: {
      // mark_and_drop releases a use of each listed databank, so every one is opened shared first.
      // If one cannot be opened, those before it are closed here, because mark_and_drop is then
      // never reached.
      std::vector<std::int32_t> opened;
      for (const std::int32_t d : list.copies()) {
        const std::int32_t id = CopyList::databank(d);
        if (const std::int32_t r = open_for_session(usr, om::shared, id); r != 0) {
          for (const std::int32_t lid : opened) close_for_session(usr, release_use, lid);
          return r;
        }
        opened.push_back(id);
      }
      return mark_and_drop(usr, area, mark_mode::to_last_mark, mark_stamp(usr));
    }
    default:
      return code::invalid_parameter;
  }
}

// The statement's end: the copy list freed and a transaction begun for the dictionary work.
std::int32_t finish(std::int32_t usr, std::int32_t* area, std::int32_t result) {
  // Runs after a refusal too, so the caller has a transaction in either case; one still running is
  // accepted. The statement's own error outranks a failure to begin: the result of the begin is
  // returned only when the statement gave 0.
  CopyList(area).free();
  const std::int32_t b = begin_accepting(usr);
  return result != 0 ? result : b;
}

// The common entry of the state changes: -19040 without a valid system record.
template <typename Work>
void state_change(std::int32_t* status, Work work) {
  // Tested before execute is entered, because the work goes straight to the system record's words
  // for its flags.
  if (services::stmtpool::system_record() == 0) {
    status[0] = state_code::invalid_system;
    return;
  }
  execute(status, true, work);
}

}  // namespace tavik::dictionary::executors::copy_state_steps

namespace tavik::dictionary::executors::databank_steps {

// Lets other executors build the list that take_offline, bring_online and mark_and_drop work on.
// They also have to call free_copy_list, since those three never free it.
std::int32_t list_copy(std::int32_t* area, std::int32_t id, std::int32_t seqno, const Name& copy,
                       const Name& databank) {
  return copy_state_steps::CopyList(area).add(id, seqno, copy, databank);
}
void free_copy_list(std::int32_t* area) { copy_state_steps::CopyList(area).free(); }

}  // namespace tavik::dictionary::executors::databank_steps

namespace copy_steps = tavik::dictionary::executors::copy_state_steps;
namespace ex = tavik::dictionary::executors;

TAVIK_API void v82_ddsdb3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length) {
  // The first status word holds the requested state on entry and the result on return, so it is
  // read before anything else; the second holds the session.
  const std::int32_t state = status[0];
  const auto n = ex::Name::of(name, name_length);
  const bool valid = n && !n->empty() && state >= ex::copy_state::online && state <= ex::copy_state::offline;
  // The work dereferences n, so it may run only when valid is true, which includes a name that is
  // present and not empty.
  ex::execute(status, valid, [&](std::int32_t* area) {
    return copy_steps::finish(status[1], area, copy_steps::set_databank_state(status[1], area, state, *n));
  });
}

// Serves one SET SHADOW statement over several calls: first the state, stored in the work area,
// then one add for each shadow, and last carry_out, which acts on the whole list and frees it. The
// list and the state are kept in the work area between the calls.
TAVIK_API void v82_ddssh3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  const std::int32_t step = status[0];
  const auto n = ex::Name::of(name, name_length);
  // A name is required only for the add step; the other steps ignore it, so it may be missing
  // there.
  const bool valid = step >= ex::copy_state::online && step <= ex::shadow_step::carry_out &&
                     (step != ex::shadow_step::add || (n && !n->empty()));
  ex::execute(status, valid, [&](std::int32_t* area) -> std::int32_t {
    const std::int32_t usr = status[1];
    if (step == ex::shadow_step::add) return copy_steps::add_shadow(usr, area, *n);
    if (step == ex::shadow_step::carry_out)
      return copy_steps::finish(usr, area, copy_steps::carry_out_shadows(usr, area));
    // Only the copy states remain after the two tests above, and the value is stored for
    // add_shadow and carry_out_shadows to read.
    area[wa::shadow_state] = step;
    return 0;
  });
}

// Works on the list already in the work area and leaves it there, so ddrsd2 or ddurd2_c can follow
// on the same copies. The mode is taken from the status before the work starts, and a null stamp
// stands for sixteen or fewer '0' characters, as many as a Stamp holds.
TAVIK_API void ddusd2(std::int32_t* status, const std::uint8_t* stamp) {
  const std::int32_t mode = status[0];
  copy_steps::state_change(status, [&](std::int32_t* area) {
    return copy_steps::take_offline(status[1], area, mode, copy_steps::stamp_of(stamp));
  });
}

TAVIK_API void ddrsd2(std::int32_t* status) {
  copy_steps::state_change(status,
                           [&](std::int32_t* area) { return copy_steps::bring_online(status[1], area); });
}

// The closing counterpart of ddusd2 in the mark modes: it releases the databanks left open there.
// It neither frees the list nor begins a transaction at the end, unlike the SET statements, which
// go through finish.
TAVIK_API void ddurd2_c(std::int32_t* status, const std::uint8_t* stamp) {
  const std::int32_t mode = status[0];
  copy_steps::state_change(status, [&](std::int32_t* area) {
    return copy_steps::mark_and_drop(status[1], area, mode, copy_steps::stamp_of(stamp));
  });
}
