#include "psm/spiex3.h"

#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {

namespace {
constexpr std::int32_t iex_items_count = 3;
}  // namespace

void sppar3_c(std::int32_t* status, MemPool* pool, std::int32_t first, std::int32_t step, std::int32_t count,
              Parser* parser, std::int32_t* list) {
  *status = 0;
  if (*list == 0) {
    spbat3_c(status, pool, 0, attribute_kind::item_count, list, count);
    if (*status != 0) return;
  } else {
    std::int32_t counter = *list;
    while (counter != 0 && rd(pool, counter, attribute::kind) != attribute_kind::item_count) {
      counter = rd(pool, counter, attribute::next);
    }
    if (counter != 0) wr(pool, counter, iex_items_count, rd(pool, counter, iex_items_count) + count);
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::int32_t>(grgva3_c(parser, first + i * step));
    std::int32_t item = 0;
    spbat3_c(status, pool, 0, attribute_kind::item, &item, value);
    if (*status != 0) return;
    spale3_c(pool, *list, item);  // the chain after the first record
  }
}

}  // namespace tavik::psm
