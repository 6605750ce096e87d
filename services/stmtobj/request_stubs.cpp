// Forward stubs of the request layer (see the header).
#include "services/stmtobj/request_stubs.h"

#include "exec/records/engine_services_layout.h"
#include "services/stmtobj/statement_support.h"

TAVIK_API void dscls3(std::int32_t* request) {  // STUB
  tavik::services::stmtobj::record(request[2])[tavik::exec::stm::status] = 5;
  request[0] = 0;
}
