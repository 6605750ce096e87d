/*
 * Two steps around the compile of a statement. dqcheckreuse3_c decides whether a sub-unit may run
 * on the statement object of another unit with the same program id, by walking the chain and the
 * caller links in the pool records. dqecp2_c ends the compile: it settles the error, puts a
 * default, single or joined descriptor into the reply area, releases a single descriptor it has
 * copied and adapts the result to the client. It writes its status word last, because the later
 * steps can still replace the compile's own status.
 */
#include <cstdint>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_unit.h"
#include "server/requests/descriptor_reply.h"
#include "server/requests/diagnostics.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::compile_unit {
namespace {

std::int32_t& unit_word(std::int32_t unit, std::int32_t field) { return pool_record(unit)[field]; }

bool outermost(std::int32_t unit) { return unit_word(unit, caller) == 0; }

// From `from` up the callers to the first unit whose reference kind is not a cursor kind;
// 0 when the outermost unit is reached first and `outermost_ends` is false.
std::int32_t climb_cursor_callers(std::int32_t from, bool outermost_ends) {
  // The outermost test comes before the kind test, so the outermost unit's own reference kind
  // plays no part. A cursor called by a routine climbs to that routine; a cursor called by the
  // outermost unit climbs to that unit or to 0, as `outermost_ends` asks.
  for (std::int32_t u = from; u != 0; u = unit_word(u, caller)) {
    if (outermost(u)) return outermost_ends ? u : 0;
    if (!cursor_reference(unit_word(u, reference_kind))) return u;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit

// Sharing overwrites two words of the unit, its statement and its reuse mark; on each early return
// the unit keeps the object it came with.
void dqcheckreuse3_c(std::int32_t program_id, std::int32_t chain, std::int32_t unit) {
  namespace cu = tavik::server::requests::compile_unit;
  std::int32_t earlier = 0;
  for (std::int32_t u = chain; u != 0; u = cu::unit_word(u, cu::next)) {
    if (u != unit && cu::unit_word(u, cu::program_id) == program_id) {
      earlier = u;
      break;
    }
  }
  if (earlier == 0) return;
  // A statement that (indirectly) calls itself needs an object of its own at each depth.
  for (std::int32_t u = cu::unit_word(unit, cu::caller); u != 0; u = cu::unit_word(u, cu::caller)) {
    if (cu::unit_word(u, cu::program_id) == program_id) return;
  }
  if (cu::cursor_reference(cu::unit_word(unit, cu::reference_kind))) {
    // The two climbs treat the outermost unit differently: for this cursor it gives 0 and ends the
    // sharing, for the earlier one it gives the unit itself, which cannot equal `own`. Two cursors
    // under routine A both give A and stay apart; under routines A and B they differ and share.
    const std::int32_t own = cu::climb_cursor_callers(cu::unit_word(unit, cu::caller), false);
    if (own == 0) return;
    const std::int32_t earlier_caller = cu::unit_word(earlier, cu::caller);
    const std::int32_t other = earlier_caller == 0 ? 0 : cu::climb_cursor_callers(earlier_caller, true);
    if (own == other) return;
  }
  cu::unit_word(unit, cu::statement) = cu::unit_word(earlier, cu::statement);
  cu::unit_word(unit, cu::reuse) = 1;
}

namespace tavik::server::requests::compile_unit {
namespace {

namespace ub = exec::usr_block;
using services::stmtpool::w;

// A descriptor in the SQL pool as the words its size word covers.
std::span<const std::int32_t> descriptor_words(std::int32_t d) {
  // The size word itself stays in view: a size of 0 or less gives a span of one word instead of an
  // enormous length from the cast.
  return {pool_record(d), static_cast<std::size_t>(std::max(pool_record(d)[0], 1))};
}

// The compile's error as the session's first condition: the condition it already reported,
// or a new one made from the error code.
std::int32_t enter_compile_error(std::int32_t usr, std::int32_t error) {
  if (w(usr, ub::total_error_count) == 0) {
    const std::int32_t first = usr + ub::dia_next;
    // The session's own return code goes before the compile's status. The chosen code is both
    // stored and returned, so that the diagnostics and the reply name the same error.
    const std::int32_t code = w(usr, ub::rvec_rcode) != 0 ? w(usr, ub::rvec_rcode) : error;
    w(first, exec::dia::native_error) = code;
    w(first, exec::dia::error_number) = 1;
    w(first, exec::dia::position) = -1;
    w(usr, ub::total_error_count) = 1;
    return code;
  }
  const std::int32_t c = diagnostics::condition_numbered(usr, 1);
  return c != 0 ? w(c, exec::dia::native_error) : error;
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit

void dqecp2_c(std::int32_t* status, std::int32_t* work, std::int32_t* reply, std::int32_t start, std::int32_t end) {
  namespace cw = tavik::server::requests::compile_work;
  namespace dr = tavik::server::requests::descriptor_reply;
  namespace ub = tavik::exec::usr_block;
  namespace stm = tavik::exec::stm;
  namespace com = tavik::exec::com;
  namespace rpl = tavik::server::requests::compile_reply;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  const std::int32_t s = status[2];
  if (work[cw::status] < 0) work[cw::status] = tavik::server::requests::compile_unit::enter_compile_error(usr, work[cw::status]);

  const std::span<std::int32_t> area(reply, static_cast<std::size_t>(std::max(reply[rpl::capacity], rpl::capacity + 1)));
  std::int32_t needed = 0;
  std::int32_t written = 0;
  const std::int32_t first_frame = s == 0 ? 0 : s + stm::com;
  const bool several = first_frame != 0 && w(first_frame, com::next_com) != 0;
  if (several) {
    std::vector<std::span<const std::int32_t>> parts;
    for (std::int32_t f = first_frame; f != 0; f = w(f, com::next_com)) {
      if (w(f, com::snd) != 0) parts.push_back(tavik::server::requests::compile_unit::descriptor_words(w(f, com::snd)));
    }
    written = dr::join(area, parts, &needed);
  } else {
    // A reference, so that zeroing it below empties the very field the descriptor came from, in
    // the work record or in the first frame.
    std::int32_t& sent = s == 0 ? work[cw::descriptor] : w(first_frame, com::snd);
    if (sent == 0) {
      written = dr::write_default(area, work[cw::statement_class], start, end, &needed);
    } else {
      const std::int32_t d = sent;
      written = dr::copy_single(area, tavik::server::requests::compile_unit::descriptor_words(d), &needed);
      // The compiler describes an ALTER TABLE it handed back by its statement type; the
      // reply names the class of the hand-back, on which the row check follows.
      if (const std::int32_t at = area[tavik::statement_descriptor::at_first_section];
          written == 0 && work[cw::statement_class] == cw::executed_alter_class && at > 0 &&
          static_cast<std::size_t>(at) < area.size()) {
        area[static_cast<std::size_t>(at) + tavik::statement_descriptor::at_type_code] =
            cw::executed_alter_class;
      }
      // The reply now carries the descriptor; only a shared-pool entry still needs it.
      sent = 0;
      const std::int32_t shared = s == 0 ? work[cw::shp] : w(first_frame, com::shp);
      if (shared == 0) tavik::pool_free(d);
    }
  }
  if (area.size() > static_cast<std::size_t>(rpl::cleared_last)) {
    area[rpl::cleared_first] = 0;
    area[rpl::cleared_last] = 0;
  }

  const std::int32_t cha = usr > 0 ? w(usr, ub::cha) : 0;
  if (const std::int32_t dbs = cha != 0 ? w(cha, tavik::exec::cha::dbs) : 0; dbs != 0) {
    namespace db = tavik::exec::dbs;
    if (w(dbs, db::status) == 1 || w(dbs, db::status) == 3) {
      w(dbs, db::current_stm) = s;
      w(dbs, db::start_stm) = s;
      if (w(dbs, db::status) == 3) w(dbs, db::status) = 2;
    }
  }

  // The caller learns how much room to bring: 28 words needed in an area of 20 give the overflow
  // code as status and 28 in rvec_pc.
  if (written == dr::code::does_not_fit) {
    work[cw::status] = written;
    work[cw::descriptor] = 0;
    work[cw::program] = 0;
    w(usr, ub::rvec_rcode) = written;
    w(usr, ub::rvec_pc) = needed;
    w(usr, ub::rvec_bitvec) = tavik::exec::dscsu2[tavik::exec::su::class_16];
  } else if (written != 0) {
    work[cw::status] = written;
    w(usr, ub::rvec_rcode) = written;
  } else if (!several && cha != 0) {
    // The adaptation works on the copy in the reply, so it has to follow the copying; a joined
    // reply is left as it is. The status goes in and comes back, and just a changed one reaches
    // the session's return code.
    const std::int32_t adapted =
        dr::adapt_for_protocol(area, w(cha, tavik::exec::cha::protocol_version), work[cw::statement_class], work[cw::status]);
    if (adapted != work[cw::status]) {
      work[cw::status] = adapted;
      w(usr, ub::rvec_rcode) = adapted;
    }
  }
  status[0] = work[cw::status];
}
