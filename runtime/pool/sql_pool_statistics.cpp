// Statistics of the SQL pool (see sql_pool.h). The counters are read without
// semaphores; the results are 64-bit, since byte counts of a large pool (and the
// budget of an unlimited one) exceed a 32-bit word.
#include <algorithm>

#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_layout.h"

namespace tavik {
namespace {

using namespace sql_pool;

enum StatisticCode : std::int32_t {
  pool_bytes = 30,
  bytes_in_use = 31,
  reachable_bytes = 47,
  allocation_count = 48,
  free_count = 49,
};

constexpr std::int32_t max_reported_classes = 50;
// Words counted in use besides the records: the header before the class descriptors.
constexpr std::int32_t header_in_use = 12;

std::int64_t class_sum(const std::int32_t* p, std::int32_t element) {
  std::int64_t sum = 0;
  for (std::int32_t c = 1; c <= class_count; ++c) sum += static_cast<std::uint32_t>(peek(p, descriptor(c) + element));
  return sum;
}

// A record of class c still in use, or 0.
std::int32_t record_in_use(const std::int32_t* p, std::int32_t c) {
  std::int32_t found = 0;
  for_each_block(p, c, [&](std::int32_t h) {
    if (found == 0 && p[h] < 0) found = h + record_offset;
  });
  return found;
}

}  // namespace
}  // namespace tavik

TAVIK_API std::int64_t dgsta2_c(const std::int32_t* pool, std::int32_t code) {
  using namespace tavik;
  using namespace tavik::sql_pool;
  switch (code) {
    case pool_bytes: return std::int64_t{peek(pool, at_total)} * 4;
    case bytes_in_use: return (header_in_use + class_sum(pool, d_in_use)) * 4;
    case reachable_bytes: return (std::int64_t{peek(pool, at_total)} + peek(pool, at_budget)) * 4;
    case allocation_count: return class_sum(pool, d_allocations);
    case free_count: return class_sum(pool, d_frees);
    default: return 0;
  }
}

TAVIK_API void dgspd2(std::int32_t* pool, std::int32_t* classes, std::int32_t* allocations, std::int32_t* frees,
                      std::int32_t* in_use, std::int32_t* leak) {
  using namespace tavik;
  using namespace tavik::sql_pool;
  *classes = pool[at_class_count];
  const std::int32_t n = std::clamp(pool[at_class_count], 0, std::min(max_reported_classes, class_count));
  std::int64_t allocated = 0;
  std::int64_t freed = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t c = i + 1;
    const std::int32_t d = descriptor(c);
    Hold hold(pool + d + d_semaphore);
    allocations[i] = pool[d + d_allocations];
    frees[i] = pool[d + d_frees];
    allocated += static_cast<std::uint32_t>(allocations[i]);
    freed += static_cast<std::uint32_t>(frees[i]);
    in_use[i] = allocated == freed ? 0 : record_in_use(pool, c);
  }
  *leak = allocated != freed ? 1 : 0;
}
