// LOB page allocations at restart (dklpi0_c): the verification at open rebuilds a
// databank's bitmaps from the pages it can reach, and the runs of LOBs whose directory
// records still wait in the restart set are not reachable yet. Their pages are marked
// allocated again, and the pages of runs whose deletion waits there leave the list of
// doubly claimed pages (they are claimed once more only until that deletion is replayed).
#include <array>
#include <cstdint>
#include <span>

#include "kernel/dkcxts/restart.h"
#include "kernel/dkcxts/restart_layout.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkveds/verification_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"

namespace tavik::kernel {
namespace {

using databank_detail::dbw;
namespace hold = restart::bitmap_hold;
namespace dc = verify::double_claim;

std::int32_t& pool_word(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

std::span<std::uint8_t> buffer_bytes(std::int32_t buffer) {
  return {reinterpret_cast<std::uint8_t*>(&kw(buffer)), static_cast<std::size_t>(unit_bytes)};
}

std::int32_t corrupt(std::int32_t page, std::int32_t databank) {
  dkerr0_c(fn::dklpi0, err::corrupt, report_error, &page, databank);
  return err::corrupt;
}

// Holds bitmap page `n` in `h` (giving back the one held before): 0 or the error.
std::int32_t hold_bitmap(std::int32_t* h, std::int32_t n) {
  if (h[hold::buffer] > 0 && h[hold::page] == n) return 0;
  if (h[hold::buffer] > 0) dkput0_c(put_mode::changed_quiet, h[hold::buffer]);
  h[hold::buffer] = 0;
  std::array<std::int32_t, request::words> get{};
  get[request::databank] = h[hold::databank];
  get[request::page_id] = n;
  get[request::page_bytes] = unit_bytes;
  const std::int32_t buffer = dkget0_c(get.data(), get_mode::change);
  if (buffer <= 0) return get[request::code] != 0 ? get[request::code] : err::io_error;
  h[hold::buffer] = buffer;
  h[hold::page] = n;
  return 0;
}

// Removes bit number `bit` from the list of doubly claimed pages of databank entry `e`
// (one entry of it), freeing a record that becomes empty.
void drop_claim(std::int32_t e, std::int32_t bit) {
  std::int32_t* link = &dbw(e, dbce::double_claims);
  for (std::int32_t record = *link; record > 0; link = &pool_word(record, dc::link), record = *link) {
    const std::int32_t count = pool_word(record, dc::count);
    for (std::int32_t i = 0; i < count; ++i) {
      if (pool_word(record, dc::first + i) != bit) continue;
      pool_word(record, dc::first + i) = pool_word(record, dc::first + count - 1);
      pool_word(record, dc::count) = count - 1;
      if (count == 1) {
        *link = pool_word(record, dc::link);
        dgspc2_c(dbdyn2, &record, 0);
      }
      return;
    }
  }
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API std::int32_t dklpi0_c(std::int32_t* h, const std::int32_t* run, std::int32_t flag) {
  const std::int32_t e = h[hold::databank];
  const std::int32_t first = run[restart::run::first_page];
  const std::int32_t bytes = run[restart::run::page_bytes];
  const std::int32_t count = run[restart::run::page_count];
  if (bytes < unit_bytes || bytes % unit_bytes != 0 || count < 0 || first <= header_page_id)
    return corrupt(first, e);
  const std::int64_t units = static_cast<std::int64_t>(count) * (bytes / unit_bytes);
  if (first + units - 1 > h[hold::last_page]) return corrupt(first, e);
  for (std::int32_t p = first; p < first + units; ++p) {
    const std::int32_t n = bitmap_page_of(p);
    const std::int32_t bit = p - n;
    if (flag == restart::drop_double_claim) {
      drop_claim(e, bit);
      continue;
    }
    if (const std::int32_t r = hold_bitmap(h, n); r != 0) return r;
    auto page = buffer_bytes(h[hold::buffer]);
    const std::int32_t next = page_field(page, bitmap::next);
    const std::int32_t limit = next == n + bitmap::pages_covered ? next - 1 : next;
    if (p > limit || is_bitmap_page(p)) return corrupt(p, e);
    std::int32_t was = 0;
    mdrsbt_c(&was, page.data() + bitmap::bits, bit);
    if (was != 0) continue;
    const std::int32_t free = page_field(page, bitmap::free_count) - 1;
    if (free < 0) return corrupt(n, e);
    set_page_field(page, bitmap::free_count, free);
  }
  return 0;
}
