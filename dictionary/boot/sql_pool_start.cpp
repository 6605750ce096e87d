// The SQL pool of the process (`dsmop0_c`) and its ENQ/DEQ lock area.
//
// The pool is a reserved word array, so that its extension areas are carved from the
// same reservation and stay within reach of a 32-bit index from its base; the lock area
// therefore lives in an allocation of its own instead of in front of the pool's words,
// which would move the pool's base away from the reservation's.
#include <cstddef>
#include <memory>

#include "dictionary/boot/boot.h"
#include "dictionary/boot/boot_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/status.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::boot {
namespace {

// The extension budget of a new pool: unlimited.
constexpr std::int32_t unlimited_budget = 0x7FFFFFFF;
constexpr std::int32_t lock_area_granule = 16;
// Slot 1 is the creating thread's; slot 0 ends a waiter list.
constexpr std::int32_t lock_slots = 1;
constexpr std::int32_t own_slot = 1;

struct ProcessPool {
  ReservedWordArray words;
  std::unique_ptr<std::max_align_t[]> lock_area;
};
ProcessPool process_pool;

std::int32_t create_pool(std::int32_t words) {
  release_sql_pool();
  const std::int32_t lock_bytes = enqdeq_size(lock_slots);
  if (lock_bytes < 0) return code::lock_area_init;
  const auto rounded =
      static_cast<std::size_t>((lock_bytes + lock_area_granule - 1) / lock_area_granule * lock_area_granule);
  ProcessPool pool;
  pool.words.reset(reserve_word_array(words));
  if (!pool.words) return code::pool_exhausted;
  pool.lock_area = std::make_unique<std::max_align_t[]>(rounded / sizeof(std::max_align_t) + 1);
  if (enqdeq_init(pool.lock_area.get(), lock_slots, nullptr, nullptr, 0) != 0) return code::lock_area_init;
  if (enqdeq_attach(nullptr, own_slot) != 0) {
    enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
    return code::lock_area_attach;
  }
  std::int32_t* const base = pool.words.get();
  base[0] = unlimited_budget;
  std::int32_t size = words;
  if (dgspc2_c(base, &size, -4) < 0) {
    enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
    return code::pool_exhausted;
  }
  lrsetspacefunc0(base, dgspc2_c);
  process_pool = std::move(pool);
  dbdyn2 = base;
  return 0;
}

}  // namespace

void release_sql_pool() {
  if (!process_pool.words) return;
  if (dbdyn2 == process_pool.words.get()) dbdyn2 = nullptr;
  // Unregistering is an init without an area.
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);
  process_pool = {};
}

}  // namespace tavik::dictionary::boot

TAVIK_API void dsmop0_c(std::int32_t* status, std::int32_t words) {
  tavik::set_status(status, tavik::dictionary::boot::create_pool(words));
}

TAVIK_API void dsmop0(std::int32_t* status, const std::int32_t* words) { dsmop0_c(status, *words); }
