// The scroll position of a scrollable cursor: parameter 1 of the statement's active program
// holds the target row as an internal decimal of precision 10 (7 bytes).
#include <algorithm>
#include <cstring>
#include <limits>

#include "services/sessions/session_support.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtobj/statement_support.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/numeric_status.h"

TAVIK_API void dsops2(std::int32_t* block, std::int32_t* buffer) {
  using namespace tavik::services::stmtobj;
  namespace sessions = tavik::services::sessions;
  const std::int32_t delta = block[0];
  const auto slot = sessions::scroll_slot(block[2]);
  if (!slot) return answer(block, scroll_program_corrupt);
  std::uint8_t* area = slot->area;
  const std::int32_t* desc = slot->descriptor.data();
  if (delta == 0) {
    std::int32_t& count = buffer[0];
    std::memcpy(area + desc[0], buffer + (count - 2), sessions::scroll_row_bytes);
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
  if (status != 0) return answer(block, status - sessions::scroll_conversion_base);
  block[0] = 0;
}
