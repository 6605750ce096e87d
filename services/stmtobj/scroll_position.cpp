// The scroll position of a scrollable cursor: parameter 1 of the statement's active program
// holds the target row as an internal decimal of precision 10 (7 bytes).
#include <algorithm>
#include <cstring>
#include <limits>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtobj/statement_support.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/numeric_status.h"

namespace tavik::services::stmtobj {
namespace {

constexpr std::int32_t row_precision = 10;
constexpr std::int32_t row_bytes = 7;
constexpr std::int32_t conversion_base = 10300;  // a conversion error c is answered as c - 10300

}  // namespace
}  // namespace tavik::services::stmtobj

TAVIK_API void dsops2(std::int32_t* block, std::int32_t* buffer) {
  using namespace tavik::services::stmtobj;
  namespace sd = tavik::exec::section_descriptor;
  const std::int32_t delta = block[0];
  const std::int32_t* command = record(record(block[2])[tavik::exec::stm::active_com]);
  const std::int32_t d = command[tavik::exec::com::sd];
  const std::int32_t stg = command[tavik::exec::com::stg];
  const std::int32_t start = d == 0 ? 0 : record(d)[sd::input_start];
  const bool present = d != 0 && stg != 0 && start > 0 && record(d)[sd::input_size] > 0 &&
                       start + 2 <= tavik::sql_pool_record_words(dbdyn2, d) && record(d)[start] >= 0;
  if (!present || record(d)[start + 1] < row_bytes ||
      record(d)[start] + row_bytes > 4 * record(d)[sd::storage_size]) {
    return answer(block, scroll_program_corrupt);
  }
  auto* area = reinterpret_cast<std::uint8_t*>(record(stg));
  const std::int32_t desc[3] = {record(d)[start], row_precision, 0};
  if (delta == 0) {
    std::int32_t& count = buffer[0];
    std::memcpy(area + desc[0], buffer + (count - 2), row_bytes);
    count -= 2;
    block[0] = 0;
    return;
  }
  std::int32_t row = 0;
  std::int32_t status = 0;
  mdrcix(&status, &row, area, desc);
  if (status == 0) {
    // In 64 bits: a row near the top of the word range plus a delta must not wrap.
    const std::int64_t next = std::max<std::int64_t>(std::int64_t{row} + delta, 1);
    if (next > std::numeric_limits<std::int32_t>::max()) {
      status = tavik::num_over_pos;
    } else {
      mdrcxi_c(&status, area, desc, static_cast<std::int32_t>(next));
    }
  }
  if (status != 0) return answer(block, status - conversion_base);
  block[0] = 0;
}
