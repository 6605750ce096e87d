#include <algorithm>
#include <atomic>
#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/login_password.h"
#include "server/requests/compile_unit.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtobj/statement_objects.h"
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

std::int32_t& unit_field(std::int32_t unit, std::int32_t field) { return pool_record(unit)[field]; }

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

// A further frame linked at the end of the statement's chain of frames; 0 when the pool is
// exhausted.
std::int32_t new_last_frame(std::int32_t s) {
  const std::int32_t f = pool_allocate(com::words);
  if (f == 0) return 0;
  std::fill_n(pool_record(f), com::words, 0);
  std::int32_t last = s + stm::com;
  while (w(last, com::next_com) != 0) last = w(last, com::next_com);
  w(last, com::next_com) = f;
  return f;
}

std::int32_t units_in(std::int32_t chain) {
  std::int32_t n = 0;
  for (std::int32_t u = chain; u != 0; u = unit_field(u, cu::next)) ++n;
  return n;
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

}  // namespace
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
  if (status[2] == 0 || sa::units_in(*chain) > 1) {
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
    const std::int32_t words = tavik::pool_allocate(2);
    if (words == 0) {
      sa::fail(status, usr, sa::pool_exhausted);
      return;
    }
    tavik::pool_record(words)[0] = work[cw::debugger_variables];
    tavik::pool_record(words)[1] = work[cw::debugger_positions];
    w(frame, com::dbginf) = words;
  }
  w(frame, com::sd) = sa::unit_field(u, cu::sd);
  w(frame, com::pgm) = sa::unit_field(u, cu::pgm);
  w(frame, com::stg) = sa::unit_field(u, cu::stg);
  w(frame, com::snd) = work[cw::descriptor];
  w(frame, com::shp) = sa::unit_field(u, cu::shp);
  if (pooled) sa::unit_field(u, cu::mark) = cu::mark_published;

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
  static_cast<void>(work);
  const std::int32_t usr = status[1];
  const bool failed = status[0] < 0;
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
