// Forward stubs of the request layer (see the header).
#include "services/stmtobj/request_stubs.h"

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"

namespace {
std::int32_t* record_at(std::int32_t p) { return dbdyn2 + (p - 1); }
}  // namespace

TAVIK_API void dsopi3_c(std::int32_t* record, std::int32_t session) {  // STUB
  namespace tp = tavik::exec::tp;
  std::int32_t* st = record_at(record[2]);
  st[tavik::exec::stm::status] = 2;
  const std::int32_t t = record_at(session)[tavik::exec::usr_block::tp];
  st[tavik::exec::stm::cursor_order_number] = t == 0 ? 0 : ++record_at(t)[tp::cursor_order_counter];
  record[0] = 0;
}

TAVIK_API void dscls3(std::int32_t* record) {  // STUB
  record_at(record[2])[tavik::exec::stm::status] = 5;
  record[0] = 0;
}
