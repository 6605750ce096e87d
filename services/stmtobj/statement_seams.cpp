// The seams of the statement objects (see the header).
#include "services/stmtobj/statement_seams.h"

#include <array>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/databanks/databanks.h"
#include "services/messages/messages.h"

namespace tavik::services::stmtobj::seams {

namespace {
// The handler record of the table descriptor services: +0 in 0, out the result; +1 the session.
std::array<std::int32_t, 2> handler(const std::int32_t* block) { return {0, block[1]}; }
}  // namespace

std::int32_t open_private_section(std::int32_t* block, std::int32_t com) {
  auto h = handler(block);
  dsosd2_c(h.data(), com);
  return h[0];
}

std::int32_t open_storage(std::int32_t* block, std::int32_t com) {
  auto h = handler(block);
  dsostg2(h.data(), &com);
  const std::int32_t error = h[0];
  if (error == 0 || dbdyn2[com - 1 + exec::com::shp] != 0) return error;
  // A failed open leaves none of its private section's tables open: callers that give the
  // statement up without closing it (the image loaders) would otherwise keep their uses.
  std::array<std::int32_t, 12> kept{};
  dserr2_c(0, block[1], kept.data());
  h = handler(block);
  dscsd2_c(h.data(), com, 0, 0);
  dserr2_c(1, block[1], kept.data());
  return error;
}

std::int32_t close_tables(std::int32_t* block, std::int32_t com) {
  // A shared command's permanent tables belong to its pool entry, which closes them.
  const bool shared = dbdyn2[com - 1 + exec::com::shp] != 0;
  std::array<std::int32_t, 12> first{};
  auto h = handler(block);
  if (!shared) {
    dscsd2_c(h.data(), com, 0, 0);
    if (h[0] < 0) dserr2_c(0, block[1], first.data());
  }
  dscstg2_c(h.data(), com);
  if (h[0] < 0) dserr2_c(0, block[1], first.data());
  if (first[0] == 0) return 0;
  dserr2_c(1, block[1], first.data());
  return first[0];
}

}  // namespace tavik::services::stmtobj::seams
