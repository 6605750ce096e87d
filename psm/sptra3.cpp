#include "psm/sptra3.h"

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"

namespace tavik::psm {

namespace {
constexpr std::int32_t tra_label_kind = 7;
}  // namespace

void spasn2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t source, std::int32_t* result,
              std::int32_t kind, std::int32_t first, std::int32_t second, std::int32_t attribute_kind,
              std::int32_t attribute_value) {
  const std::int32_t n = new_record(pool, 4 * node::words);
  *result = n;
  if (n == 0) {
    *status = status_out_of_memory;
    return;
  }
  wr(pool, n, node::kind, kind);
  wr(pool, n, node::first, first);
  wr(pool, n, node::second, second);
  wr(pool, n, node::source, source);
  wr(pool, n, node::line, rd(pool, ccb, ccb::source_line));
  *status = 0;
  if (attribute_kind != 0) {
    sppta3_c(status, pool, source, n, attribute_kind, attribute_value);
  } else if (attribute_value != 0) {
    wr(pool, n, node::attributes, attribute_value);
  }
}

void spdtr3_c(MemPool* pool, std::int32_t node) { free_record(pool, node); }

void spcof3_c(MemPool* pool, std::int32_t a, std::int32_t b) {
  const std::int32_t from = rd(pool, a, node::attributes);
  const std::int32_t to = rd(pool, b, node::attributes);
  if (from != 0 && to != 0) wr(pool, to, attribute::source, rd(pool, from, attribute::source));
}

void spppv3_c(MemPool* pool, std::int32_t node, std::int32_t label) {
  std::int32_t a = 0;
  spgpa3_c(pool, node, tra_label_kind, &a);
  if (a != 0) wr(pool, a, attribute::value, label);
}

}  // namespace tavik::psm
