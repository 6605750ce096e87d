// Debugger session records (see sessions.h).
//
// A record's USECOUNT says who is attached: 0 nobody (the record is free), 1 the debuggee,
// 2 both. A side that detaches marks the record terminated and wakes its partner through
// the two signals; the last one out frees the breakpoint chain and leaves the record free
// for the next debuggee.
#include <string_view>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"

namespace tavik::services {
namespace {

namespace dbs = exec::dbs;
namespace ub = exec::usr_block;

std::int32_t* record(std::int32_t p) { return dbdyn2 + (p - 1); }

// Holds a two-word ENQ/DEQ semaphore for a scope.
class Hold {
 public:
  explicit Hold(std::int32_t* semaphore) : semaphore_(semaphore) { mdrenq(semaphore_); }
  ~Hold() { mdrdeq(semaphore_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  std::int32_t* semaphore_;
};

void free_record(std::int32_t p) {
  if (p != 0) dgspc2_c(dbdyn2, &p, 0);
}
void free_chain(std::int32_t head) {
  while (head != 0) dgspc2_c(dbdyn2, &head, 0);
}

// A refusal: the code into the status and the session's error record; the codes that tell
// of misuse or a shortage are also posted as events.
void refuse(std::int32_t* status, std::int32_t code) {
  status[0] = code;
  if (status[1] > 0) record(status[1])[ub::rvec_rcode] = code;
  if (code == code::invalid_parameter || code == code::debugger_allocated || code == code::access_denied ||
      code == code::pool_exhausted) {
    constexpr std::string_view source = "DSDBG2";
    dsevl2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()),
             code, event_error);
  }
}

// The debugger information of a program (exec::dbginf): the root's variable list of pairs
// (each pair's second word heads a tree whose records chain their level by +0 and their
// first child by +2, the list ending with a first word of -1), its line table (one record of
// {address, line, third word} entries, not a chain: its first word is an address) and its
// watch list (a chain by +0).
void free_information(std::int32_t root) {
  namespace di = exec::dbginf;
  constexpr std::int32_t first_child = 2;
  std::vector<std::int32_t> trees;
  if (const std::int32_t list = record(root)[di::variables]; list != 0) {
    for (const std::int32_t* pair = record(list); pair[0] != -1; pair += 2) trees.push_back(pair[1]);
    free_record(list);
  }
  while (!trees.empty()) {
    std::int32_t p = trees.back();
    trees.pop_back();
    while (p != 0) {
      if (const std::int32_t child = record(p)[first_child]; child != 0) trees.push_back(child);
      dgspc2_c(dbdyn2, &p, 0);  // p becomes the next record of the level
    }
  }
  free_record(record(root)[di::lines]);
  free_chain(record(root)[di::watches]);
  free_record(root);
}

bool in_list(const std::int32_t* sys, std::int32_t r) {
  for (std::int32_t p = sys[exec::sys::dbs]; p != 0; p = record(p)[dbs::next]) {
    if (p == r) return true;
  }
  return false;
}

// Functions 1 and 2: the calling session attaches as debuggee (of the first free record)
// or as debugger of record v. Answers 0 or the refusal.
std::int32_t attach(std::int32_t* sys, std::int32_t session, std::int32_t f, std::int32_t* v) {
  if (sys[exec::sys::system_status] != 0) return code::access_denied;
  std::int32_t* u = record(session);
  if (u[ub::cha] == 0) return code::invalid_parameter;
  std::int32_t* connection = record(u[ub::cha]);
  if (connection[exec::cha::dbs] != 0) return code::debugger_allocated;
  Hold hold(sys + exec::sys::s);
  if (f == debugger::attach_debuggee) {
    std::int32_t r = sys[exec::sys::dbs];
    while (r != 0 && record(r)[dbs::usecount] != 0) r = record(r)[dbs::next];
    if (r == 0) return code::no_debugger_thread;
    std::int32_t* d = record(r);
    d[dbs::usecount] = 1;
    d[dbs::usr_debuggee] = session;
    d[dbs::status] = 1;
    d[dbs::terminate_flag] = 0;
    for (const std::int32_t signal : {dbs::e_s, dbs::ic_s}) {
      d[signal] = 0;  // held: the partner waits until the other side gives it
      d[signal + 1] = 0;
    }
    connection[exec::cha::dbs] = r;
    *v = r;
    return 0;
  }
  const std::int32_t r = *v;
  if (r <= 0 || !in_list(sys, r)) return code::debugger_deallocated;
  std::int32_t* d = record(r);
  if (d[dbs::usecount] != 1 || d[dbs::usr_debugger] != 0 || d[dbs::usr_debuggee] == 0) {
    return code::invalid_parameter;
  }
  // Only the ident the debuggee is connected as may watch its programs and values.
  constexpr std::int32_t not_connected = -1;
  if (u[ub::id] == not_connected || record(d[dbs::usr_debuggee])[ub::id] != u[ub::id])
    return code::invalid_parameter;
  d[dbs::usecount] = 2;
  d[dbs::usr_debugger] = session;
  connection[exec::cha::dbs] = r;
  return 0;
}

// Function 5. Answers 1 while the partner stays attached, 0 (and the partner in *v) once
// the record is free again, or the refusal.
std::int32_t detach(std::int32_t* sys, std::int32_t session, std::int32_t* v) {
  std::int32_t* u = record(session);
  std::int32_t* connection = u[ub::cha] != 0 ? record(u[ub::cha]) : nullptr;
  const std::int32_t r = connection != nullptr ? connection[exec::cha::dbs] : 0;
  if (r == 0) return code::invalid_parameter;
  std::int32_t* d = record(r);
  std::int32_t partner = 0;
  {
    Hold hold(sys + exec::sys::s);
    if (session == d[dbs::usr_debuggee]) {
      partner = d[dbs::usr_debugger];
    } else if (session == d[dbs::usr_debugger]) {
      partner = d[dbs::usr_debuggee];
    } else {
      return code::invalid_parameter;
    }
    d[dbs::terminate_flag] = 1;
  }
  mdrdeq(d + dbs::ic_s);
  mdrdeq(d + dbs::e_s);
  std::int32_t breakpoints = 0;
  {
    Hold hold(sys + exec::sys::s);
    connection[exec::cha::dbs] = 0;
    if (--d[dbs::usecount] > 0) {
      *v = 0;
      return 1;
    }
    d[dbs::usr_debuggee] = 0;
    d[dbs::usr_debugger] = 0;
    breakpoints = d[dbs::bis];
    d[dbs::bis] = 0;
  }
  {
    Hold hold(sys + exec::sys::s);
    debugger::free_breakpoints(sys, breakpoints);
  }
  *v = partner;
  return 0;
}

}  // namespace
}  // namespace tavik::services

namespace tavik::services::debugger {

std::int32_t* breakpoint_word(std::int32_t shp, std::int32_t address) {
  namespace sd = exec::section_descriptor;
  if (shp <= 0 || address < 1) return nullptr;
  const std::int32_t d = record(shp)[exec::shp::sd];
  if (d <= 0) return nullptr;
  const std::int32_t* image = record(d);
  const std::int32_t start = image[sd::program_start];
  const std::int32_t end = image[sd::storage_offset];
  if (start < 1 || address > end - start) return nullptr;
  return record(d) + start + address - 1;
}

bool breakpoint_listed(const std::int32_t* sys, std::int32_t program, std::int32_t address) {
  namespace bis = exec::bis;
  for (std::int32_t b = sys[exec::sys::dbs]; b != 0; b = record(b)[exec::dbs::next]) {
    for (std::int32_t i = record(b)[exec::dbs::bis]; i != 0; i = record(i)[bis::next]) {
      if (record(i)[bis::program] == program && record(i)[bis::address] == address) return true;
    }
  }
  return false;
}

void free_breakpoints(const std::int32_t* sys, std::int32_t head) {
  namespace bis = exec::bis;
  while (head != 0) {
    const std::int32_t* i = record(head);
    const std::int32_t program = i[bis::program];
    const std::int32_t address = i[bis::address];
    bool shared = breakpoint_listed(sys, program, address);
    for (std::int32_t j = i[bis::next]; j != 0 && !shared; j = record(j)[bis::next]) {
      shared = record(j)[bis::program] == program && record(j)[bis::address] == address;
    }
    if (std::int32_t* word = breakpoint_word(program, address); word != nullptr && !shared) *word = i[bis::saved];
    dgspc2_c(dbdyn2, &head, 0);
  }
}

}  // namespace tavik::services::debugger

TAVIK_API void dsdbg2_c(std::int32_t* status, std::int32_t f, std::int32_t* v) {
  using namespace tavik::services;
  namespace sys_ = tavik::exec::sys;
  const std::int32_t system = tavik::sql_pool_system_record(dbdyn2);
  if (system == 0) return refuse(status, code::invalid_system);
  std::int32_t* sys = record(system);
  std::int32_t result = 0;
  switch (f) {
    case debugger::attach_debuggee:
    case debugger::attach_debugger:
      result = attach(sys, status[1], f, v);
      break;
    case debugger::detach:
      result = detach(sys, status[1], v);
      break;
    case debugger::create_record: {
      std::int32_t r = 0;
      if (dgspc2_c(dbdyn2, &r, 4 * tavik::exec::dbs::words) == 0) {
        result = code::pool_exhausted;
        break;
      }
      Hold hold(sys + sys_::s);
      record(r)[tavik::exec::dbs::next] = sys[sys_::dbs];
      sys[sys_::dbs] = r;
      break;
    }
    case debugger::remove_record: {
      std::int32_t r = 0;
      {
        Hold hold(sys + sys_::s);
        for (std::int32_t* link = &sys[sys_::dbs]; *link != 0;
             link = &record(*link)[tavik::exec::dbs::next]) {
          if (record(*link)[tavik::exec::dbs::usecount] == 0) {
            r = *link;
            *link = record(r)[tavik::exec::dbs::next];
            break;
          }
        }
      }
      if (r != 0) {
        {
          Hold hold(sys + sys_::s);
          debugger::free_breakpoints(sys, record(r)[tavik::exec::dbs::bis]);
        }
        free_record(r);
      }
      break;
    }
    case debugger::wake_all: {
      // Giving a signal never waits, so it may be given under the system semaphore.
      Hold hold(sys + sys_::s);
      for (std::int32_t r = sys[sys_::dbs]; r != 0; r = record(r)[tavik::exec::dbs::next]) {
        mdrdeq(record(r) + tavik::exec::dbs::ic_s);
        mdrdeq(record(r) + tavik::exec::dbs::e_s);
      }
      break;
    }
    case debugger::free_information:
      if (*v != 0) free_information(*v);
      *v = 0;
      break;
    case debugger::remove_all: {
      std::int32_t r = 0;
      {
        Hold hold(sys + sys_::s);
        r = sys[sys_::dbs];
        sys[sys_::dbs] = 0;
      }
      while (r != 0) {
        {
          Hold hold(sys + sys_::s);
          debugger::free_breakpoints(sys, record(r)[tavik::exec::dbs::bis]);
        }
        dgspc2_c(dbdyn2, &r, 0);
      }
      break;
    }
    default:
      result = code::invalid_parameter;
  }
  if (result < 0) return refuse(status, result);
  status[0] = result;
}

TAVIK_API void dsdbg2(std::int32_t* status, const std::int32_t* f, std::int32_t* v) {
  dsdbg2_c(status, *f, v);
}
