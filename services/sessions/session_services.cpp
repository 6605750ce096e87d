// The invalid-statement answer and the question whether a table is used by the session's
// open statements (see sessions.h). Both read only the calling session's own records.
#include <initializer_list>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/messages.h"
#include "services/sessions/session_support.h"
#include "services/sessions/sessions.h"

namespace tavik::services {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
using sessions::answer;
using sessions::record;

// Statement states whose tables are not open: loaded, closed, released.
bool idle(std::int32_t state) { return state == 1 || state == 6 || state == 9; }

// An open table also uses its own indexes (its ICBs), each counting only as itself: taking
// any index as a use of every table would answer "used" for any table whenever a table with
// an index is open.
bool index_uses(std::int32_t tcb, std::int32_t tname) {
  for (std::int32_t i = record(tcb)[exec::tcb::icb]; i != 0; i = record(i)[exec::icb::next]) {
    if (record(i)[exec::icb::tname] == tname) return true;
  }
  return false;
}

// An open table in a referential constraint also uses the tables its control blocks name:
// its parent tables (ICBs) and its child tables (FICBs).
bool partner_uses(std::int32_t tcb, std::int32_t tname) {
  const std::int32_t* t = record(tcb);
  if (t[exec::tcb::fk_access_mode] != exec::tcb::in_constraint) return false;
  for (std::int32_t i = t[exec::tcb::icb]; i != 0; i = record(i)[exec::icb::next]) {
    if (record(i)[exec::icb::fk_tname] == tname) return true;
  }
  for (std::int32_t f = t[exec::tcb::ficb]; f != 0; f = record(f)[exec::ficb::next]) {
    if (record(f)[exec::ficb::fk_tname] == tname) return true;
  }
  return false;
}

bool statement_uses(std::int32_t s, std::int32_t tname) {
  const std::int32_t* st = record(s);
  if (idle(st[stm::status]) || st[stm::pgm] == 0) return false;
  return sessions::find_table(sessions::own_command(s), [tname](std::int32_t t) {
           const std::int32_t* tda = record(t);
           const std::int32_t tcb = tda[exec::tda::control_record];
           return tda[exec::tda::handle_second] == tname ||
                  (tcb != 0 && (index_uses(tcb, tname) || partner_uses(tcb, tname)));
         }) != 0;
}

}  // namespace
}  // namespace tavik::services

TAVIK_API void dssec2(std::int32_t* status) {
  using namespace tavik::services;
  if (tavik::sql_pool_system_record(dbdyn2) == 0) {
    status[0] = code::invalid_system;
    return;
  }
  answer(status, code::invalid_statement);
}

TAVIK_API void dsuse2_c(std::int32_t* status, std::int32_t mode, std::int32_t tname) {
  using namespace tavik::services;
  namespace lvl = tavik::exec::lvl;
  if (mode != 1) return answer(status, code::invalid_parameter);
  for (std::int32_t level = record(status[1])[ub::lvl]; level != 0; level = record(level)[lvl::next]) {
    for (const std::int32_t chain : {lvl::stm, lvl::cucb}) {
      for (std::int32_t s = record(level)[chain]; s != 0; s = record(s)[stm::next]) {
        if (statement_uses(s, tname)) {
          status[0] = 0;
          return;
        }
      }
    }
  }
  status[0] = 1;
}

TAVIK_API void dsuse2(std::int32_t* status, const std::int32_t* mode, const std::int32_t* tname) {
  dsuse2_c(status, *mode, *tname);
}
