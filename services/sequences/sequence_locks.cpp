// Sequences locked for the data dictionary: a DDL statement that hands out values itself (the
// default of a column added to a table that holds rows) locks the cache entry, computes the
// values from the definition it gets back, and releases the entry with where it stopped.
// While the entry is locked NEXT VALUE is refused (-14722), so no value is handed out twice.
//
// Choices:
// - A lock refused because the sequence is used up (-14720) leaves the entry unlocked: the
//   dictionary gives up on such a sequence and has nothing to release.
// - The release empties the entry's reserved block: the catalog row then holds the value the
//   dictionary stopped at, so the next NEXT VALUE reserves a new block in the catalog before it
//   hands out a value beyond it.
// - A release that reports no value handed out (state -1, the value still the initial one)
//   writes nothing and leaves the entry and the session's CURRENT VALUE as they were: the next
//   value is still the initial one.
#include <array>
#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "services/sequences/sequences.h"

namespace tavik::services::sequences::dictionary_locks {

// The state word the lock hands out and the release takes back.
constexpr std::int32_t no_value_yet = -1;
constexpr std::int32_t active = 0;
constexpr std::int32_t used_up = 1;

struct Held {
  std::int32_t* entry = nullptr;
  std::int32_t* session = nullptr;
  std::int32_t lock = 0;
};

// The entry of sequence `id` in mode `m`, its bucket's lock held; record[0] the init's answer.
Held find(std::int32_t* record, std::int32_t id, std::int32_t m) {
  std::array<std::int32_t, 2> init{m, record[1]};
  std::int32_t e = 0;
  std::int32_t s = 0;
  std::int32_t bucket = 0;
  std::int32_t lock = 0;
  dssequenceinit3_c(init.data(), id, &e, &s, &bucket, &lock);
  record[0] = init[0];
  if (init[0] != 0) return {};
  return {pool_record(e), pool_record(s), lock};
}

void note_error(std::int32_t usr, std::int32_t error) {
  if (std::int32_t* u = pool_record(usr); u != nullptr && error < 0) u[exec::usr_block::rvec_rcode] = error;
}

}  // namespace tavik::services::sequences::dictionary_locks

TAVIK_API void dssequencelock3_c(std::int32_t* record, std::int32_t id, std::int32_t* initial, std::int32_t* limit,
                                 std::int32_t* increment, std::int32_t* cycles, std::int32_t* state,
                                 std::int32_t* value, std::int32_t* cycle_count) {
  namespace sq = tavik::services::sequences;
  namespace dl = sq::dictionary_locks;
  namespace en = sq::entry;
  const dl::Held h = dl::find(record, id, sq::mode::lock);
  if (h.entry == nullptr) return;
  const std::int32_t* e = h.entry;
  *initial = e[en::initial];
  *limit = e[en::limit];
  *increment = e[en::increment];
  *cycles = e[en::cycles];
  *cycle_count = e[en::cycle_count];
  *value = e[en::has_value] != 0 ? e[en::current] : e[en::initial];
  *state = e[en::has_value] != 0 ? dl::active : dl::no_value_yet;
  if (e[en::exhausted] != 0) {
    *state = dl::used_up;
    h.entry[en::state] = 0;
    record[0] = sq::code::no_further_value;
    dl::note_error(record[1], record[0]);
  }
  mdrdeq(tavik::pool_record(h.lock));
}

TAVIK_API void dssequenceunlock3_c(std::int32_t* record, std::int32_t id, std::int32_t state, std::int32_t value,
                                   std::int32_t cycle_count) {
  namespace sq = tavik::services::sequences;
  namespace dl = sq::dictionary_locks;
  namespace en = sq::entry;
  const bool changed = record[0] == 0;
  const dl::Held h = dl::find(record, id, sq::mode::release);
  if (h.entry == nullptr) return;
  std::int32_t* e = h.entry;
  std::int32_t result = 0;
  if (changed) {
    const bool delivered_before = e[en::has_value] != 0;
    if (state >= dl::used_up) {
      e[en::exhausted] = 1;
    } else {
      e[en::current] = value;
      e[en::cycle_count] = cycle_count;
    }
    const bool untouched = e[en::exhausted] == 0 && e[en::current] == e[en::initial] &&
                           (delivered_before || state != dl::active);
    if (!untouched || state != dl::no_value_yet) {
      std::array<std::int32_t, 2> save{0, record[1]};
      dssequencesave3_c(save.data(), id, e[en::current], e[en::exhausted], e[en::cycle_count]);
      result = save[0];
      e[en::left] = 0;
    }
    if (result == 0 && !untouched) {
      e[en::has_value] = 1;
      h.session[sq::session_entry::value] = value;
      h.session[sq::session_entry::present] = 1;
    }
  }
  e[en::state] = 0;
  mdrdeq(tavik::pool_record(h.lock));
  dl::note_error(record[1], result);
  record[0] = result;
}
