// Releasing statement objects (see the header): the nested release of the statements that
// compound statements called, the release of command storage and shared-pool entries, and
// the freeing of the object itself.
//
// A called statement lives in a slot of its caller's data area: the call status descriptor
// (CSD) list of the caller's section names, per entry, the storage word that holds the
// called statement object, the word behind it the statement as the caller's open attached it
// (the only one until the first call) and, seven words behind it, the mark of a recursive
// invocation.
#include <array>
#include <atomic>
#include <string_view>
#include <utility>
#include <vector>

#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/text/event_log.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtobj/statement_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::services::stmtobj {

void free_statement_records(std::int32_t sd_index, std::int32_t stg) {
  namespace sd = exec::section_descriptor;
  if (sd_index == 0 || stg == 0) return;
  const std::int32_t* d = record(sd_index);
  const std::int32_t size = record_words(sd_index);
  const std::int32_t start = d[sd::dynamic_start];
  const std::int32_t count = d[sd::dynamic_size];
  if (start <= 0 || count <= 0 || start + count > size) return;
  for (std::int32_t i = 0; i < count && d[start + i] >= 0; ++i) {
    std::int32_t& slot = record(stg)[d[start + i]];
    if (slot != 0 && slot != -1) free_record(slot);
    slot = 0;
  }
}

namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace com = exec::com;
namespace sd = exec::section_descriptor;
namespace csd = exec::csd;

using ErrorRecord = std::array<std::int32_t, 12>;

void end_debugging(std::int32_t usr, std::int32_t& dbginf) {
  if (dbginf == 0) return;
  std::int32_t status[2] = {0, usr};
  dsdbg2_c(status, debugger::free_information, &dbginf);
  dbginf = 0;
}

// Takes the statement off the chain that starts at `head`; false when it is not there.
bool unlink(std::int32_t& head, std::int32_t s) {
  for (std::int32_t* link = &head; *link != 0; link = &record(*link)[stm::next]) {
    if (*link == s) {
      *link = record(s)[stm::next];
      return true;
    }
  }
  return false;
}

// dsrsa3 (full, with the caller's close flag) and dsrsa2 (pushed records and debugger
// information only) share everything after the command walk.
void free_object(std::int32_t* block, std::int32_t* close_flag) {
  namespace lvl = exec::lvl;
  const std::int32_t usr = block[1];
  const std::int32_t s = block[2];
  std::int32_t* st = record(s);
  std::int32_t result = 0;
  free_chain(std::exchange(st[stm::push], 0));
  std::vector<std::int32_t> chained;
  for (std::int32_t c = s + stm::com; c != 0; c = record(c)[com::next_com]) {
    if (c != s + stm::com) chained.push_back(c);
    if (result < 0) continue;
    std::int32_t* command = record(c);
    if (close_flag == nullptr) {
      end_debugging(usr, command[com::dbginf]);
      continue;
    }
    free_statement_records(command[com::sd], command[com::stg]);
    if (command[com::shp] == 0) {
      free_record(command[com::sd]);
      free_record(command[com::snd]);
      end_debugging(usr, command[com::dbginf]);
      continue;
    }
    std::int32_t status[2] = {0, usr};
    if (*close_flag == 1) {
      dscsh2_c(status, c);
      *close_flag = status[0] == 0 ? 1 : 0;
    } else {
      dsusp2_c(status, c);
    }
    if (status[0] < 0) result = status[0];
  }
  for (std::int32_t c : chained) free_record(c);
  free_record(st[stm::lrid]);

  const std::int32_t level = st[stm::lvl];
  bool counted = true;
  if (level != 0 && !unlink(record(level)[lvl::stm], s)) {
    // A Level-2 cursor block hangs on the level's cursor chain and is not counted.
    if (record(level)[lvl::cucb] != 0) release_cursor_area(s);
    if (unlink(record(level)[lvl::cucb], s)) counted = false;
  }
  if (counted) {
    if (const std::int32_t system = sql_pool_system_record(dbdyn2); system != 0) {
      std::atomic_ref(record(system)[exec::sys::st_statements]).fetch_sub(1);
    }
  }
  st[stm::lvl] = 0;
  std::int32_t freed = s;
  free_record(freed);
  block[2] = 0;
  block[0] = result;
}

// Releases a shared-pool entry and then the evictions the release owes; the entry becomes 0.
void release_entry(std::int32_t usr, std::int32_t& entry) {
  std::int32_t status[2] = {0, usr};
  dsrsh3_c(status, 1, &entry);
  entry = 0;
}

// Keeps the session's error record of the first failing step.
void keep_error(std::int32_t code, std::int32_t usr, ErrorRecord& first) {
  if (code < 0) dserr2_c(0, usr, first.data());
}

// The answer of a release: the first error with the session's error record as it was then.
void answer_kept(std::int32_t* block, ErrorRecord& first) {
  if (first[0] != 0) {
    dserr2_c(1, block[1], first.data());
    block[0] = first[0];
    return;
  }
  block[0] = 0;
}

// The CSD list of a section (word index in its record), or -1 when it has none.
std::int32_t call_list(std::int32_t sd_index) {
  const std::int32_t at = record(sd_index)[sd::call_status];
  return at < sd::image_words || at >= record_words(sd_index) ? -1 : at;
}
bool list_ends(std::int32_t sd_index, std::int32_t at) {
  return at < 0 || at + csd::words > record_words(sd_index) || record(sd_index)[at + csd::type] == csd::end;
}

void post_internal_error(std::int32_t code) {
  constexpr std::string_view source = "DSRSS3";
  dsevl2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()), code,
           event_internal_error);
}
[[noreturn]] void inconsistent_areas() {
  constexpr std::string_view text = "Inconsistent internal areas encountered in DSRSS3";
  dgass1_c(0, text.data(), static_cast<std::int32_t>(text.size()));
}

// Where the walk stands: a statement, its active command's section and storage, and the
// place in the section's CSD list.
struct Place {
  std::int32_t s;
  std::int32_t sd;
  std::int32_t stg;
  std::int32_t at;
};

Place enter(std::int32_t s) {
  const std::int32_t c = record(s)[stm::active_com];
  const std::int32_t d = record(c)[com::sd];
  return {s, d, record(c)[com::stg], call_list(d)};
}

// Closes a called statement at the end of its list and frees it; returns to its caller's
// place after the entry it was called from.
Place leave(const Place& done, std::int32_t usr, ErrorRecord& first) {
  std::int32_t* st = record(done.s);
  const std::int32_t caller = st[stm::calling_stm];
  const std::int32_t entry = st[stm::calling_csd];
  std::int32_t block[3] = {0, usr, done.s};
  if (!idle(st[stm::status])) {
    dscst3(block);
    keep_error(block[0], usr, first);
  }
  std::int32_t shared = st[stm::com + com::shp];
  std::int32_t flag = 0;
  block[2] = done.s;
  dsrsa3(block, &flag);
  keep_error(block[0], usr, first);
  Place back = enter(caller);
  // A shared caller's program holds a use of each entry its call entries name, given back
  // when the program leaves the pool; any other use goes back with the called statement (a
  // call that was recursive where the program was compiled names no entry).
  const bool held_by_program =
      record(record(caller)[stm::active_com])[com::shp] != 0 && record(entry)[csd::shp] == shared;
  if (shared != 0 && !held_by_program) release_entry(usr, shared);
  back.at = entry - back.sd + csd::words;
  return back;
}

// The word of a call slot that holds the statement to release with its caller `s`: the
// statement attached by a call, else the original a caller's open opened before any call (a
// cursor never opened, a routine never called), once the open has made `s` its caller.
std::int32_t& held_statement(std::int32_t* slot, std::int32_t s) {
  std::int32_t& original = slot[csd::csdstg_original_stm];
  if (slot[csd::csdstg_stm] != 0 || original <= 0 || slot[csd::csdstg_recursive] != 0) {
    return slot[csd::csdstg_stm];
  }
  const bool opened_by_s = record_words(original) >= stm::words && record(original)[stm::calling_stm] == s;
  return opened_by_s ? original : slot[csd::csdstg_stm];
}

// The statements called from the CSD entry at `p`: takes the statement out of its slot and,
// unless the call was recursive, descends into it.
bool descend(Place& p) {
  const std::int32_t slot = record(p.sd)[p.at + csd::csdstg];
  // The data area may lie inside its program's record: its size is the section's.
  const std::int32_t storage = record(p.sd)[sd::storage_size];
  if (slot <= 0 || slot + csd::csdstg_recursive >= storage) return false;
  std::int32_t& held = held_statement(&record(p.stg)[slot], p.s);
  const std::int32_t n = held;
  if (n <= 0 || record_words(n) < stm::words) return false;
  held = 0;
  std::int32_t* called = record(n);
  called[stm::active_com] = n + stm::com;
  if (record(p.stg)[slot + csd::csdstg_recursive] != 0) return false;
  if (called[stm::calling_stm] != p.s) {
    post_internal_error(code::invalid_parameter);
    return false;
  }
  called[stm::calling_csd] = p.sd + p.at;
  if (called[stm::sd] == 0 || called[stm::stg] == 0) inconsistent_areas();
  p = enter(n);
  return true;
}

void nested_release(std::int32_t* block) {
  const std::int32_t usr = block[1];
  const std::int32_t top = block[2];
  ErrorRecord first{};
  for (const std::int32_t c : CommandChain(top)) {
    if (record(c)[com::sd] == 0 || record(c)[com::stg] == 0) continue;
    std::int32_t* st = record(top);
    st[stm::active_com] = c;
    st[stm::calling_stm] = 0;
    st[stm::calling_csd] = 0;
    Place p = enter(top);
    while (true) {
      if (list_ends(p.sd, p.at)) {
        if (p.s == top) break;
        p = leave(p, usr, first);
        continue;
      }
      if (!descend(p)) p.at += csd::words;
    }
  }
  std::int32_t own[3] = {0, usr, top};
  if (!idle(record(top)[stm::status])) {
    dscst3(own);
    keep_error(own[0], usr, first);
  }
  dsrss2(own);
  keep_error(own[0], usr, first);
  answer_kept(block, first);
}

// Whether statement s is held by one of the session's scopes that has a session.
bool held_by_session(std::int32_t usr, std::int32_t s) {
  namespace lvl = exec::lvl;
  if (usr <= 0 || s <= 0 || record_words(s) < stm::words) return false;
  const std::int32_t level = record(s)[stm::lvl];
  for (std::int32_t l = record(usr)[ub::lvl]; l != 0; l = record(l)[lvl::next]) {
    if (l == level) return record(l)[lvl::usr] != 0;
  }
  return false;
}

}  // namespace
}  // namespace tavik::services::stmtobj

TAVIK_API void dsrsa3(std::int32_t* block, std::int32_t* flag) { tavik::services::stmtobj::free_object(block, flag); }

TAVIK_API void dsrsa2(std::int32_t* block) { tavik::services::stmtobj::free_object(block, nullptr); }

TAVIK_API void dsrsh3_c(std::int32_t* status, std::int32_t mode, std::int32_t* entry) {
  tavik::services::stmtpool::release_with_evictions(status, mode, entry);
}

TAVIK_API void dsrss2(std::int32_t* block) {
  using namespace tavik::services::stmtobj;
  for (const std::int32_t c : CommandChain(block[2])) {
    std::int32_t* command = record(c);
    free_statement_records(command[com::sd], command[com::stg]);
    if (const std::int32_t entry = command[com::shp]; entry != 0) {
      std::int32_t status[2] = {0, block[1]};
      dsusp2_c(status, c);
      command[com::shp] = entry;
    } else {
      free_record(command[com::sd]);
      free_record(command[com::snd]);
    }
  }
  block[0] = 0;
}

TAVIK_API void dsrss3(std::int32_t* block) { tavik::services::stmtobj::nested_release(block); }

TAVIK_API void dsrst3(std::int32_t* block) {
  using namespace tavik::services::stmtobj;
  const std::int32_t usr = block[1];
  const std::int32_t s = block[2];
  if (!held_by_session(usr, s)) return dssec2(block);
  const std::int32_t state = dstpstate2_c(usr);
  if ((state == 1 || state == 2) && dstpscope2_c(usr) == 1) {
    std::int32_t question[3] = {0, usr, s};
    dsctu2(question);
    if (question[0] < 0) return answer(block, question[0]);
    if (question[0] == 0) {
      std::int32_t& status = record(s)[stm::status];
      status = status == 6 || status == 1 ? 9 : 8;
      record(usr)[ub::stm_pending_close] = 1;
      block[0] = 0;
      return;
    }
  }
  ErrorRecord first{};
  std::int32_t step[3] = {0, usr, s};
  dsrss3(step);
  keep_error(step[0], usr, first);
  for (const std::int32_t c : CommandChain(s)) {
    if (record(c)[com::shp] != 0) release_entry(usr, record(c)[com::shp]);
  }
  step[2] = s;
  dsrsa2(step);
  block[2] = 0;
  answer_kept(block, first);
}
