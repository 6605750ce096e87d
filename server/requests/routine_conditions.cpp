// Conditions of programs and the diagnostics area (see the header).
#include "server/requests/routine_conditions.h"

#include <array>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/brackets.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/diagnostics.h"
#include "server/requests/execution_driver.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::conditions {
namespace {

constexpr std::int32_t scope_quiet = 3;
constexpr std::string_view user_state = "45000";

}  // namespace
}  // namespace tavik::server::requests::conditions

TAVIK_API void dsexeerror3_c(std::int32_t* done, std::int32_t* r, std::int32_t kind, std::int32_t object) {
  namespace trc = tavik::server::requests::conditions;
  namespace drv = tavik::server::requests::driver;
  namespace er = drv::execution_record;
  namespace stm = tavik::exec::stm;
  namespace com = tavik::exec::com;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  *done = 0;
  const std::int32_t usr = r[er::session];
  const std::int32_t s = r[er::statement];
  std::array<char, 6> state{};
  if (kind == 1 || kind == 3) {
    std::copy(trc::user_state.begin(), trc::user_state.end(), state.begin());
    r[er::status] = drv::code::user_condition;
  } else {
    state = tavik::server::requests::diagnostics::sqlstate_of(r[er::status]);
  }
  if (std::string_view(state.data(), 5) == "00000") {
    tavik::services::stmtpool::post_event("The SQLSTATE 00000 was sent to the exception handler. This is not expected.",
                                          r[er::status], 1);
    *done = 1;
    return;
  }
  const std::string_view condition_class(state.data(), 2);
  const bool exception = condition_class != "02" && condition_class != "01";
  if (exception) w(s, stm::pc) = 0;
  // STUB: the handler search along the compound statement hierarchy; until it exists a
  // routine's condition is taken as one that no handler takes.
  if (exception) {
    w(usr, ub::rvec_rcode) = r[er::status];
    *done = 1;
    const std::int32_t f = w(s, stm::active_com);
    std::int32_t& mark = w(f, drv::frame_mark_id);
    if (mark != 0 && w(f, com::recursive_depth) == 0) {
      durol1_c(&w(usr, ub::trv_cond), mark);
      mark = 0;
      if (w(usr, ub::trv_cond) < 0) r[er::status] = w(usr, ub::rvec_rcode) = w(usr, ub::trv_cond);
    }
    if (dstpscope2_c(usr) != trc::scope_quiet && !(kind == 5 && w(usr, ub::total_error_count) != 0)) {
      dssdi3_c(r, kind, kind == 2 || kind == 3 ? 1 : 0, object);
    }
    return;
  }
  r[er::status] = 0;
}

namespace {
// The answer of the routines still to be built: not served.
void not_served(std::int32_t* r) {
  r[0] = tavik::services::code::invalid_parameter;
  tavik::services::stmtpool::w(r[1], tavik::exec::usr_block::rvec_rcode) = r[0];
}
}  // namespace

TAVIK_API void dsexecrsropen3_c(std::int32_t* r, std::int32_t*) { not_served(r); }      // STUB
TAVIK_API void dsexecrsrclose3_c(std::int32_t* r, std::int32_t*) { not_served(r); }     // STUB
TAVIK_API void dsexeendcomp3_c(std::int32_t*, std::int32_t, std::int32_t) {}             // STUB
TAVIK_API void dsexeleave3_c(std::int32_t* r, std::int32_t, std::int32_t) { not_served(r); }  // STUB
