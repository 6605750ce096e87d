// Forward stubs of the execution driver's neighbours (see the header).
#include "server/requests/forward_stubs.h"

#include "exec/records/request_layout.h"
#include "services/stmtpool/pool_support.h"

TAVIK_API void dsbreak2_c(std::int32_t* done, std::int32_t* record, std::int32_t) {  // STUB
  // No debugger can be attached yet: the stop is the error of a missing debugger.
  constexpr std::int32_t debugger_deallocated = -19088;
  *done = 0;
  record[0] = debugger_deallocated;
  tavik::services::stmtpool::w(record[1], tavik::exec::usr_block::rvec_rcode) = record[0];
}
