#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/login_password.h"
#include "server/requests/called_programs.h"
#include "server/requests/compile_unit.h"
#include "server/requests/statement_attach.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::server::requests::statement_attach {
namespace {

namespace cu = compile_unit;
namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
using services::stmtpool::w;

constexpr std::int32_t pool_exhausted = -11002;
constexpr std::int32_t not_compilable_together = -18021;
constexpr std::int32_t taken_from_pool = 5;
constexpr std::int32_t option_no_publish_own = 6;

using compile_unit::unit_field;

// A further frame linked at the end of the statement's chain of frames; 0 when the pool is
// exhausted.
std::int32_t new_last_frame(std::int32_t s) {
  // The frame's own words behind its command record (the saved ATOMIC and the savepoint)
  // are written while its program runs.
  const std::int32_t f = pool_allocate(com::frame_words);
  if (f == 0) return 0;
  std::fill_n(pool_record(f), com::frame_words, 0);
  std::int32_t last = s + stm::com;
  while (w(last, com::next_com) != 0) last = w(last, com::next_com);
  w(last, com::next_com) = f;
  return f;
}

// Clears a pool copy of an SQL text before its area goes back to the pool, so that no
// password of the text stays readable in freed memory.
void wipe_and_free(std::int32_t area) {
  const auto words = static_cast<std::size_t>(sql_pool_record_words(dbdyn2, area));
  login::wipe({reinterpret_cast<std::uint8_t*>(pool_record(area)), 4 * words});
  pool_free(area);
}

std::int32_t fail(std::int32_t* status, std::int32_t usr, std::int32_t error) {
  status[0] = error;
  w(usr, ub::rvec_rcode) = error;
  return error;
}

namespace csd = exec::csd;
namespace sdl = exec::section_descriptor;

// The call list of a unit's program (word index in its descriptor), -1 when it has none or
// names a place outside the record.
std::int32_t call_list_of(std::int32_t sd) {
  if (sd == 0) return -1;
  const std::int32_t at = w(sd, sdl::call_status);
  return at < sdl::image_words || at >= sql_pool_record_words(dbdyn2, sd) ? -1 : at;
}

// Gives a sub-unit with a statement object of its own the data area of its called program,
// and the statement's frame the program.
std::int32_t take_called_program(std::int32_t usr, std::int32_t u, std::int32_t entry) {
  std::array<std::int32_t, exec::program_ref::words> reference{};
  std::int32_t handed[2] = {0, usr};
  dsgsp2_c(handed, reference.data(), entry);
  if (handed[0] < 0) return handed[0];
  const std::int32_t sd = reference[exec::program_ref::sd];
  unit_field(u, cu::sd) = sd;
  unit_field(u, cu::pgm) = sd + w(sd, sdl::program_start);
  unit_field(u, cu::stg) = reference[exec::program_ref::stg];
  unit_field(u, cu::shp) = entry;
  const std::int32_t frame = unit_field(u, cu::statement) + stm::com;
  w(frame, com::sd) = unit_field(u, cu::sd);
  w(frame, com::pgm) = unit_field(u, cu::pgm);
  w(frame, com::stg) = unit_field(u, cu::stg);
  w(frame, com::snd) = reference[exec::program_ref::snd];
  w(frame, com::shp) = entry;
  w(frame, com::dbginf) = reference[exec::program_ref::dbginf];
  return 0;
}

// The statement of the first unit of `chain` that runs program `program_id`, 0 when none does.
std::int32_t statement_of_program(std::int32_t chain, std::int32_t program_id) {
  for (std::int32_t u = chain; u != 0 && program_id > 0; u = unit_field(u, cu::next)) {
    if (unit_field(u, cu::program_id) == program_id && unit_field(u, cu::statement) > 0) {
      return unit_field(u, cu::statement);
    }
  }
  return 0;
}

}  // namespace

// A new statement object at the head of the session's current level; 0 when the pool is
// exhausted.
std::int32_t new_statement(std::int32_t usr) {
  const std::int32_t s = pool_allocate(stm::words);
  if (s == 0) return 0;
  std::fill_n(pool_record(s), stm::words, 0);
  const std::int32_t level = w(usr, ub::lvl);
  w(s, stm::status) = stm::status_loaded;
  w(s, stm::lvl) = level;
  w(s, stm::active_com) = s + stm::com;
  if (level != 0) {
    w(s, stm::next) = w(level, exec::lvl::stm);
    w(level, exec::lvl::stm) = s;
  }
  if (const std::int32_t system = services::stmtpool::system_record(); system != 0) {
    std::atomic_ref(w(system, exec::sys::st_statements)).fetch_add(1);
  }
  return s;
}

// A sub-unit called from `caller` through reference entry `entry` of its program, linked at
// the end of the chain; 0 when the pool is exhausted.
std::int32_t new_sub_unit(std::int32_t chain, std::int32_t caller, std::int32_t sd, std::int32_t entry) {
  const std::int32_t* from = pool_record(caller);
  if (from == nullptr) return 0;
  const std::int32_t u = pool_allocate(cu::words);
  if (u == 0) return 0;
  std::fill_n(pool_record(u), cu::words, 0);
  std::copy_n(from + cu::path, cu::text - cu::path, pool_record(u) + cu::path);
  unit_field(u, cu::caller) = caller;
  unit_field(u, cu::kind) = unit_field(caller, cu::kind);
  unit_field(u, cu::statement) = -1;
  unit_field(u, cu::mark) = cu::mark_sub_unit;
  unit_field(u, cu::program_id) = w(sd, entry + csd::called_program);
  unit_field(u, cu::reference_kind) = w(sd, entry + csd::type);
  std::int32_t last = chain;
  while (unit_field(last, cu::next) != 0) last = unit_field(last, cu::next);
  unit_field(last, cu::next) = u;
  return u;
}

std::int32_t running_unit(std::int32_t unit, std::int32_t program_id) {
  // An embedded statement or a statement's call names no program by number (0), as the
  // top unit does not: they must not count as a recursion, or the statements of a program
  // taken from the pool would keep the statements of its first run.
  if (program_id <= 0) return 0;
  for (std::int32_t u = unit; u != 0; u = unit_field(u, cu::caller)) {
    if (unit_field(u, cu::program_id) == program_id) return u;
  }
  return 0;
}

void give_callee(std::int32_t* slot, std::int32_t statement, bool recursive) {
  slot[csd::csdstg_original_stm] = statement;
  slot[csd::csdstg_recursive] = recursive ? 1 : 0;
}

void name_callers(std::int32_t chain) {
  for (std::int32_t v = chain; v != 0; v = unit_field(v, cu::next)) {
    const std::int32_t s = unit_field(v, cu::statement);
    const std::int32_t sd = unit_field(v, cu::sd);
    const std::int32_t stg = unit_field(v, cu::stg);
    const std::int32_t list = call_list_of(sd);
    if (s <= 0 || list < 0 || stg == 0) continue;
    const std::int32_t sd_words = sql_pool_record_words(dbdyn2, sd);
    for (std::int32_t e = list; e + csd::words <= sd_words && w(sd, e + csd::type) != csd::end;
         e += csd::words) {
      const std::int32_t* slot = pool_record(stg) + w(sd, e + csd::csdstg);
      const std::int32_t callee = slot[csd::csdstg_original_stm];
      if (callee <= 0 || callee == s || slot[csd::csdstg_recursive] != 0 ||
          sql_pool_record_words(dbdyn2, callee) < stm::words || w(callee, stm::calling_stm) != 0) {
        continue;
      }
      w(callee, stm::calling_stm) = s;
      w(callee, stm::calling_csd) = e;
    }
  }
}

bool share_earlier_statement(std::int32_t chain, std::int32_t u) {
  const std::int32_t program = unit_field(u, cu::program_id);
  std::int32_t earlier = chain;
  while (earlier != 0 && (earlier == u || unit_field(earlier, cu::program_id) != program)) {
    earlier = unit_field(earlier, cu::next);
  }
  // A program taken from the pool is opened again for each call, as before.
  if (earlier == 0 || unit_field(earlier, cu::mark) != cu::mark_to_publish) return false;
  dqcheckreuse3_c(program, chain, u);
  if (unit_field(u, cu::reuse) == 0) return false;
  unit_field(u, cu::shp) = unit_field(earlier, cu::shp);
  services::stmtpool::add_use(unit_field(u, cu::shp));
  return true;
}

}  // namespace tavik::server::requests::statement_attach

void dqesc2_c(std::int32_t* status, std::int32_t* work, std::int32_t start, std::int32_t end, std::int32_t* unit,
              std::int32_t* chain, std::int32_t debug, std::int32_t option) {
  namespace sa = tavik::server::requests::statement_attach;
  namespace cu = tavik::server::requests::compile_unit;
  namespace cw = tavik::server::requests::compile_work;
  namespace stm = tavik::exec::stm;
  namespace com = tavik::exec::com;
  namespace sdl = tavik::exec::section_descriptor;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  const std::int32_t u = *unit;
  status[0] = 0;

  const bool pooled = work[cw::status] == sa::taken_from_pool;
  if (pooled) {
    const std::int32_t e = work[cw::shp];
    work[cw::program] = w(e, tavik::exec::shp::sd);
    work[cw::descriptor] = w(e, tavik::exec::shp::snd);
    work[cw::status] = 0;
  }
  const std::int32_t sd = work[cw::program];
  if (sd == 0) {
    if (start != end) sa::fail(status, usr, sa::not_compilable_together);
    return;
  }
  sa::unit_field(u, cu::sd) = sd;
  sa::unit_field(u, cu::pgm) = sd + w(sd, sdl::program_start);
  sa::unit_field(u, cu::stg) = pooled ? work[cw::data_area] : sd + w(sd, sdl::storage_offset);
  sa::unit_field(u, cu::shp) = work[cw::shp];

  std::int32_t frame = 0;
  // A further statement of the text adds a frame to the first one's object even when an
  // earlier statement's triggers or functions put units of their own into the chain: an
  // object of its own would never run.
  if (status[2] == 0 || sa::unit_field(u, cu::caller) != 0) {
    const std::int32_t own = sa::unit_field(u, cu::reuse) != 0 ? sa::unit_field(u, cu::statement) : 0;
    const std::int32_t s = own > 0 ? own : sa::new_statement(usr);
    if (s == 0) {
      sa::fail(status, usr, sa::pool_exhausted);
      return;
    }
    if (status[2] == 0) status[2] = s;
    sa::unit_field(u, cu::statement) = s;
    sa::unit_field(u, cu::created) = own > 0 ? 0 : 1;
    frame = s + stm::com;
  } else {
    frame = sa::new_last_frame(status[2]);
    if (frame == 0) {
      sa::fail(status, usr, sa::pool_exhausted);
      return;
    }
    sa::unit_field(u, cu::statement) = status[2];
  }

  if (debug != 0 && !pooled) {
    namespace di = tavik::exec::dbginf;
    const std::int32_t information = tavik::pool_allocate(di::words);
    if (information == 0) {
      sa::fail(status, usr, sa::pool_exhausted);
      return;
    }
    std::int32_t* record = tavik::pool_record(information);
    record[di::variables] = work[cw::debugger_variables];
    record[di::lines] = work[cw::debugger_positions];
    record[di::watches] = 0;
    w(frame, com::dbginf) = information;
  }
  w(frame, com::sd) = sa::unit_field(u, cu::sd);
  w(frame, com::pgm) = sa::unit_field(u, cu::pgm);
  w(frame, com::stg) = sa::unit_field(u, cu::stg);
  w(frame, com::snd) = work[cw::descriptor];
  w(frame, com::shp) = sa::unit_field(u, cu::shp);
  // The frame holds the program, its descriptor and its pool use from here on: whatever
  // fails after this point gives them back through the statement object, and the work
  // record must not give them back a second time.
  for (const std::int32_t field : {cw::program, cw::descriptor, cw::shp, cw::data_area}) work[field] = 0;
  if (pooled) {
    sa::unit_field(u, cu::mark) = cu::mark_published;
    if (sa::unit_field(u, cu::reuse) == 0) {
      dqosp2_c(status, *chain, u);
      if (status[0] < 0) return;
    }
  }
  sa::name_callers(*chain);

  for (std::int32_t v = *chain; v != 0; v = sa::unit_field(v, cu::next)) {
    if (sa::unit_field(v, cu::mark) != cu::mark_to_publish) continue;
    const std::int32_t s = sa::unit_field(v, cu::statement);
    if (!(option == sa::option_no_publish_own && s == status[2]) && s > 0 && sa::unit_field(v, cu::shp) != 0) {
      std::int32_t published[2] = {0, usr};
      dsbsh2_c(published, v == u ? frame : s + stm::com);
      if (published[0] < 0) {
        sa::fail(status, usr, published[0]);
        return;
      }
    }
    sa::unit_field(v, cu::mark) = cu::mark_published;
  }
}

void dqend2(std::int32_t* status, std::int32_t* work, std::int32_t* chain) {
  namespace sa = tavik::server::requests::statement_attach;
  namespace cu = tavik::server::requests::compile_unit;
  namespace stm = tavik::exec::stm;
  using tavik::services::stmtpool::w;
  static_cast<void>(work);
  const std::int32_t usr = status[1];
  const bool failed = status[0] < 0;
  // A sub-unit sharing an earlier unit's statement took a use of its own of that unit's entry,
  // which only its caller's program in the pool gives back. The use goes first, while the
  // earlier unit's own use, given back with its statement below, still keeps the entry.
  for (std::int32_t u = *chain; failed && u != 0; u = sa::unit_field(u, cu::next)) {
    const std::int32_t caller = sa::unit_field(u, cu::caller);
    if (sa::unit_field(u, cu::reuse) != 0 && caller != 0 && sa::unit_field(u, cu::shp) != 0 &&
        sa::unit_field(caller, cu::mark) != cu::mark_published) {
      tavik::services::stmtpool::drop_use(sa::unit_field(u, cu::shp));
    }
  }
  // Each statement the compile created is released below on its own: none is to be taken
  // again by the release of a caller that the attach named.
  for (std::int32_t u = *chain; failed && u != 0; u = sa::unit_field(u, cu::next)) {
    if (const std::int32_t s = sa::unit_field(u, cu::statement);
        s > 0 && sa::unit_field(u, cu::created) != 0) {
      w(s, stm::calling_stm) = 0;
    }
  }
  for (std::int32_t u = *chain; u != 0;) {
    const std::int32_t following = sa::unit_field(u, cu::next);
    if (failed) {
      const std::int32_t s = sa::unit_field(u, cu::statement);
      if (s > 0 && sa::unit_field(u, cu::created) != 0) {
        std::int32_t release[3] = {0, usr, s};
        dsrst3(release);
        if (s == status[2]) status[2] = 0;
      } else if (s <= 0 && sa::unit_field(u, cu::shp) == 0 && sa::unit_field(u, cu::sd) != 0) {
        tavik::pool_free(sa::unit_field(u, cu::sd));
      }
    }
    if (const std::int32_t copy = sa::unit_field(u, cu::text); copy != 0) sa::wipe_and_free(copy);
    tavik::pool_free(u);
    u = following;
  }
  *chain = 0;
}

void dqosp2_c(std::int32_t* status, std::int32_t chain, std::int32_t unit) {
  namespace sa = tavik::server::requests::statement_attach;
  namespace cu = tavik::server::requests::compile_unit;
  namespace csd = tavik::exec::csd;
  namespace cp = tavik::server::requests::called_programs;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  status[0] = 0;
  // Callers whose reference entries are still to be walked: the unit, then each sub-unit
  // that got a program of its own, so that the statements a called routine calls are
  // attached too.
  std::vector<std::int32_t> callers{unit};
  for (std::size_t next_caller = 0; next_caller < callers.size(); ++next_caller) {
    const std::int32_t caller = callers[next_caller];
    const std::int32_t sd = sa::unit_field(caller, cu::sd);
    const std::int32_t stg = sa::unit_field(caller, cu::stg);
    const std::int32_t list = sa::call_list_of(sd);
    if (list < 0 || stg == 0) continue;
    const std::int32_t sd_words = tavik::sql_pool_record_words(dbdyn2, sd);
    std::vector<std::int32_t> slots_seen;
    std::vector<std::int32_t> fresh;  // sub-units with a statement object of their own
    for (std::int32_t e = list; e + csd::words <= sd_words && w(sd, e + csd::type) != csd::end; e += csd::words) {
      const std::int32_t slot = w(sd, e + csd::csdstg);
      const std::int32_t entry = w(sd, e + csd::shp);
      // Several entries of one call (a cursor's open, fetch and close) share its slot and
      // its statement; an entry without a pooled program has nothing to attach.
      if (std::ranges::find(slots_seen, slot) != slots_seen.end()) continue;
      slots_seen.push_back(slot);
      std::int32_t* const callee_slot = tavik::pool_record(stg) + slot;
      const std::int32_t called = w(sd, e + csd::called_program);
      if (const std::int32_t running = sa::running_unit(caller, called); running != 0) {
        sa::give_callee(callee_slot, sa::unit_field(running, cu::statement), true);
        continue;
      }
      if (entry == 0 || w(sd, e + csd::recursive) != 0) {
        // A routine's call without a pool entry was recursive where the program was compiled,
        // and this open reaches it outside that recursion. It runs a copy of a statement of
        // the routine that this open attached, as the compile's run does, or, when none is,
        // a statement of its own: the slot must not keep a statement of an earlier run.
        if (!csd::routine_type(w(sd, e + csd::type)) || called <= 0) continue;
        if (const std::int32_t attached = sa::statement_of_program(chain, called); attached != 0) {
          sa::give_callee(callee_slot, attached, true);
          continue;
        }
        std::int32_t own = 0;
        if (const std::int32_t error = cp::attach_outside_recursion(usr, chain, caller, sd, e, &own);
            error != 0) {
          sa::fail(status, usr, error);
          return;
        }
        sa::give_callee(tavik::pool_record(stg) + slot, own, false);
        continue;
      }
      const std::int32_t u = sa::new_sub_unit(chain, caller, sd, e);
      if (u == 0) {
        sa::fail(status, usr, sa::pool_exhausted);
        return;
      }
      dqcheckreuse3_c(sa::unit_field(u, cu::program_id), chain, u);
      if (sa::unit_field(u, cu::reuse) == 0) {
        const std::int32_t s = sa::new_statement(usr);
        if (s == 0) {
          sa::fail(status, usr, sa::pool_exhausted);
          return;
        }
        sa::unit_field(u, cu::statement) = s;
        sa::unit_field(u, cu::created) = 1;
        fresh.push_back(u);
        sa::unit_field(u, cu::shp) = entry;
      }
      sa::give_callee(tavik::pool_record(stg) + slot, sa::unit_field(u, cu::statement), false);
    }
    for (const std::int32_t u : fresh) {
      if (const std::int32_t taken = sa::take_called_program(usr, u, sa::unit_field(u, cu::shp)); taken < 0) {
        sa::fail(status, usr, taken);
        return;
      }
      callers.push_back(u);
    }
  }
}
