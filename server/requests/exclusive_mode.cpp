// The session's system-exclusive mode (request 62 and the dictionary's CREATE SHADOW of a
// system databank): the mode is switched by the session services and remembered on the
// session's clean-up list, so that the session's end switches it off again.
#include <array>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "server/requests/databank_requests.h"
#include "services/dbfiles/databank_files.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests {
namespace {

namespace exclusive_entry = exec::cln_record;

constexpr std::int32_t take = 1;

// Unlinks the first exclusive-mode entry of the session's clean-up list and frees it.
void drop_exclusive_entry(std::int32_t usr) {
  using services::stmtpool::w;
  std::int32_t* link = &w(usr, exec::usr_block::cln);
  while (*link != 0 && w(*link, exclusive_entry::kind) != exclusive_entry::kind_exclusive) {
    link = &w(*link, exclusive_entry::next);
  }
  if (*link == 0) return;
  const std::int32_t entry = *link;
  *link = w(entry, exclusive_entry::next);
  services::stmtpool::free_record(entry);
}

}  // namespace
}  // namespace tavik::server::requests

TAVIK_API void dsslm3(std::int32_t* status) {
  namespace ee = tavik::server::requests::exclusive_entry;
  using tavik::services::stmtpool::w;
  const std::int32_t mode = status[0];
  const std::int32_t usr = status[1];
  if (tavik::services::stmtpool::system_record() == 0 || usr <= 0) {
    std::array<std::int32_t, 2> s{0, usr};
    dssec2(s.data());
    status[0] = s[0];
    return;
  }
  std::int32_t entry = 0;
  if (mode == tavik::server::requests::take) {
    entry = tavik::services::stmtpool::allocate_bytes(4 * ee::exclusive_words);
    if (entry == 0) return tavik::services::stmtpool::fail(status, tavik::services::dbfiles::code::pool_exhausted);
    w(entry, ee::kind) = ee::kind_exclusive;
  } else {
    tavik::server::requests::drop_exclusive_entry(usr);
  }
  std::array<std::int32_t, 2> s{mode, usr};
  dsslm2(s.data());
  if (s[0] != 0) {
    tavik::services::stmtpool::free_record(entry);
    return tavik::services::stmtpool::fail(status, s[0]);
  }
  if (entry != 0) {
    w(entry, ee::next) = w(usr, tavik::exec::usr_block::cln);
    w(usr, tavik::exec::usr_block::cln) = entry;
  }
  status[0] = 0;
}
