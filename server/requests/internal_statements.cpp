// The engine's internal statements (see the header).
#include "server/requests/internal_statements.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/transactions.h"

TAVIK_API void dslmo3_c(std::int32_t* record, std::int32_t internal_id, const std::int16_t* section,
                        std::int32_t n, const std::int32_t* storage, std::int32_t m) {
  namespace ub = tavik::exec::usr_block;
  namespace sp = tavik::services::stmtpool;
  const std::int32_t mode = record[0];
  const std::int32_t usr = record[1];
  record[2] = 0;
  std::int32_t load[3] = {mode, usr, 0};
  dslmp2_c(load, internal_id, section, n, storage, m);
  if (load[0] != 0) {
    record[0] = load[0];
    return;
  }
  std::int32_t open[3] = {mode, usr, load[2]};
  dsost3(open);
  record[2] = load[2];
  if (open[0] == 0 || open[0] == tavik::server::requests::internal::open_kept) {
    record[0] = open[0];
    return;
  }
  // The release must not hide the open's error: the client's message request reads the
  // context words the open left.
  std::array<std::int32_t, 12> kept{};
  std::copy_n(&sp::w(usr, ub::rvec_rcode), kept.size(), kept.begin());
  std::int32_t release[3] = {0, usr, load[2]};
  dsrst3(release);
  if (release[0] < 0) {
    constexpr std::string_view source = "DSLMO3";
    sp::post_event(source, release[0], 1);
  }
  std::copy(kept.begin(), kept.end(), &sp::w(usr, ub::rvec_rcode));
  record[0] = kept[0];
  record[2] = 0;
}

TAVIK_API void dsopi3_c(std::int32_t* record, std::int32_t session) {
  namespace stm = tavik::exec::stm;
  namespace sp = tavik::services::stmtpool;
  sp::w(record[2], stm::status) = 2;
  // The number comes from the one counter every statement of the transaction takes its number
  // from, so that no two statements share one (a change is told from the statement's own by it).
  sp::w(record[2], stm::cursor_order_number) = dstpinccon2_c(session);
  record[0] = 0;
}
