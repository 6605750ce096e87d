// Forward stubs of the execution driver's neighbours (see the header).
#include "server/requests/forward_stubs.h"

#include <array>

#include "exec/records/request_layout.h"
#include "services/messages/messages.h"
#include "services/stmtpool/pool_support.h"

TAVIK_API void dsbreak2_c(std::int32_t* done, std::int32_t* record, std::int32_t) {  // STUB
  // No debugger can be attached yet: the stop is the error of a missing debugger.
  constexpr std::int32_t debugger_deallocated = -19088;
  *done = 0;
  record[0] = debugger_deallocated;
  tavik::services::stmtpool::w(record[1], tavik::exec::usr_block::rvec_rcode) = record[0];
}

TAVIK_API void dsgma3(std::int32_t* record, std::uint8_t* tag, std::uint8_t* function,
                      std::int32_t* severity) {  // STUB
  namespace mr = tavik::services::message_request;
  std::array<std::int32_t, mr::words> request{record[1], 1, record[2], 0};
  dsbma2(request.data(), tag, function, severity);
  record[0] = request[mr::kind];
}

TAVIK_API void dsgmt3(std::int32_t* record, std::uint8_t* text) {  // STUB
  namespace mr = tavik::services::message_request;
  std::array<std::int32_t, mr::words> request{record[1], 1, record[2], record[0]};
  std::int32_t flag = 0;
  dsbmt2_c(request.data(), text, 0, &flag);
  record[0] = request[mr::kind];
}
