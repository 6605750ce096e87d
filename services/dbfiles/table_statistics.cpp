// dsstt2: the kernel's figures of a table turned into estimates of its row count, from
// half-full pages (low) to full pages (high).
#include <algorithm>
#include <array>
#include <climits>

#include "exec/records/engine_services_layout.h"
#include "kernel/dkbtrs/table_handle.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/dbfiles_support.h"

namespace tavik::services::dbfiles {

namespace {

inline constexpr std::int32_t compressed_types = 10;  // a reported type above this is compressed
inline constexpr std::int32_t compressed_spread = 20;

// a × b held within a word: the estimates of a very large table do not wrap around.
std::int32_t times(std::int32_t a, std::int32_t b) {
  // The product is formed in 64 bits and then clamped: 100000 × 100000 gives 2147483647. A clamped
  // value stays at that limit under further factors of one or more.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} * b, INT32_MIN, INT32_MAX));
}

}  // namespace

void estimate(const std::int32_t* k, std::int32_t* out) {
  namespace sb = kernel::status_block;
  namespace st = statistics;
  // Not negative here, since dsstt2 returns before this call on a kernel error; it serves below as
  // the rows-per-page factor of a compressed table's middle estimate.
  const std::int32_t r = k[sb::result];
  const std::int32_t type = k[sb::type];
  const std::int32_t a = k[sb::key_length];
  const std::int32_t b = k[sb::record_length];
  const std::int32_t c = k[sb::index_page_bytes];
  const std::int32_t d = k[sb::data_page_bytes];
  const std::int32_t levels = k[sb::height];
  std::int32_t low = k[sb::root_entries];
  std::int32_t high = low;
  std::int32_t mid = low;
  // With one level the root's entries are the rows, and all three estimates equal them. With two,
  // the loop does not run and the root entries count data pages.
  if (levels > 1) {
    const std::int32_t key_entry = exec::dscsp2[exec::sp::bytes_per_word] + a;
    for (std::int32_t level = 0; level < levels - 2; ++level) {
      // Example: c = 4096 and key_entry = 12 give half = 4105 / 24 = 171 and full = 4080 / 12 =
      // 340, so mid grows by 255.
      const std::int32_t half = (c + 2 * key_entry - 15) / (2 * key_entry);
      const std::int32_t full = (c - 16) / key_entry;
      low = times(low, half);
      high = times(high, full);
      mid = times(mid, (half + full) / 2);
    }
    // A zero record length gives zero rows per page instead of a division by zero. With d = 4096
    // and b = 100, p is 21 and q is 40; 10 root entries, three levels and the index figures above
    // then give low 35910, mid 76500 and high 136000.
    const std::int32_t p = b == 0 ? 0 : (d + 2 * b - 15) / (2 * b);
    const std::int32_t q = b == 0 ? 0 : (d - 16) / b;
    low = times(low, p);
    if (type > compressed_types) {
      high = times(high, times(q, compressed_spread));
      mid = times(mid, r);
    } else {
      high = times(high, q);
      mid = times(mid, (p + q) / 2);
    }
  }
  out[st::index_page_bytes] = c;
  out[st::data_page_bytes] = d;
  out[st::levels] = levels;
  out[st::key_length] = a;
  out[st::record_length] = b;
  out[st::low] = low;
  out[st::high] = high;
  out[st::mid] = mid;
}

}  // namespace tavik::services::dbfiles

TAVIK_API void dsstt2(std::int32_t* status, const std::int32_t* table, std::int32_t* out) {
  namespace df = tavik::services::dbfiles;
  namespace sb = tavik::kernel::status_block;
  namespace tt = df::statistics_table;
  std::array<std::int32_t, sb::words> k{};
  k[sb::databank_id] = table[tt::lid];
  k[sb::table_id] = table[tt::tname];
  k[sb::type] = table[tt::type];
  dkgts1(k.data());
  // On a kernel error `out` is left untouched; the rebased code goes to the caller and to the
  // session named in status[1].
  if (k[sb::result] < 0) {
    status[0] = df::code::rebase(k[sb::result]);
    df::session_error(status[1], status[0]);
    return;
  }
  df::estimate(k.data(), out);
  status[0] = 0;
}
